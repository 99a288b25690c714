// Folder and path rules.
//
// The executable's drive is a folder, the volume: ZIDEZOZIZU_VOLUME, else the user's home.
// Its name in setting keys and server names is a letter and colon: ZIDEZOZIZU_DRIVE, else
// "C:". The roots of the folder rules are given as the system writes them, with backslashes
// and no drive ("\VarnholtSoftware\Data"); VolumePath turns such a path, with or without a
// drive in front, into the real path below the volume. The executable's own folder is
// where the running binary lies, and GetExeDir/GetExePath give it as a real path.
//
// Tests and the application may point the volume and the executable elsewhere with
// SetVolumeFolder and SetExeFileName; both are read once and kept otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The real folder standing for the executable's drive, without a trailing '/'.
std::string GetVolumeFolder();
// Empty: back to ZIDEZOZIZU_VOLUME or the home folder.
void SetVolumeFolder(std::string_view folder);

// The running executable's real full name (/proc/self/exe as first read).
std::string GetExeFileName();
// Empty: back to the running binary.
void SetExeFileName(std::string_view fileName);

// The drive's name, "C:" unless ZIDEZOZIZU_DRIVE says otherwise.
std::string GetExeDrive();
// The executable's folder without and with the trailing '/'.
std::string GetExeDir();
std::string GetExePath();

// "\Harnel7" when the executable lies below the volume's top-level folder "Harnel7" (case
// counts), else "\VarnholtSoftware\Data" and "\VarnholtSoftware".
std::string GetDataRootFolder();
std::string GetAppRootFolder();
// The day's folder of the day tables and tick files: data root + "\ServerData\" + today as
// yymmdd + "\".
std::string GetServerDataDayFolder();

// The real path of a path the system builds: a leading drive ("C:") is dropped and a path
// that then starts with '\' lies below the volume; every '\' becomes '/'. A path starting
// with '/' is real already. "C:\VarnholtSoftware\logs\261212\" and
// "\VarnholtSoftware\logs\261212\" both give "<volume>/VarnholtSoftware/logs/261212/".
// Below the volume each part names what exists whatever its letter case, as on the system's
// own drives: "\Logs\" finds "logs"; a part that does not exist keeps its spelling. Where a
// name exists in several spellings ("Masters" and "masters") the one that holds most of the
// rest of the path is taken, then one that holds anything, then the first in name order: a
// file is found in whichever spelling holds it, and nothing is made in a second spelling.
std::string VolumePath(std::string_view path);

// Where the resolution says, once per run for each, that a name exists in several
// spellings; lines met before a log is planted wait for it. Empty: lines wait again.
void SetSpellingsLog(std::function<void(const std::string&)> log);

// Creates every missing folder of the path (through VolumePath); a last part without a
// separator after it is a file name and is not created. The first folder that cannot be
// made ends the walk quietly; the caller finds out when it opens its file.
void CheckOrMakeFullPath(std::string_view path);

// Called before files are overwritten or deleted. There are no attributes to clear here.
inline void ClearFileAttributes(std::string_view) {}

// Whether a regular file of that real name exists (readable or not).
bool FileExists(std::string_view fileName);
// Size of a regular file in bytes, at most INT32_MAX; -1 when it cannot be opened (anything
// but a regular file, a named pipe too, is never waited on).
int32_t FileSizeByName(std::string_view fileName);

// Name parts of real or system paths; both '/' and '\' separate folders.
std::string ExtractFileName(std::string_view path);
// The folder with its trailing separator ("" for a bare name).
std::string ExtractFilePath(std::string_view path);
// The extension with its dot, "" when the name has none.
std::string ExtractFileExt(std::string_view path);
// The name with its extension replaced by ext, or ext added when it has none.
std::string ChangeFileExt(std::string_view path, std::string_view ext);
