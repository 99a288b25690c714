// The settings store: integer and string settings by key in "PersonalDetails_Reg.sdc"
// beside the executable, integers in section "MUSR", strings in "MUSRS". The file is kept
// parsed (TCachedIniFile) and parsed again only when it changed, whoever changed it; a write
// saves the file at once. A missing file or key gives the caller's default; a file that
// cannot be written raises EIniFileError "Cannot free " + the file name and why.
//
// One-time migration: the first run after installation reads its settings from the
// registry's stand-in (KxRegistryFile: integers under the current user, strings under the
// local machine, key path kSettingsRegistryKey) and copies each into the settings file. A
// key the settings file already holds wins, so a value the operator changed during that
// first run is never overwritten. "Conversion.dat" beside the executable records that the
// migration is done.
//
// The first access of the store checks the settings file (so nothing writes it unchecked):
// a missing file is a first start; a file that exists but cannot be read as settings is kept
// untouched: with windows it is set aside and the store goes on as without one, without
// windows it stays where it is and is refused, so every start ends on it until it is mended
// (see TSettingsFileCheck).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kApplicationTitle = "ZiDEZozizu";
inline constexpr const char* kSettingsRegistryKey = "SOFTWARE\\Varnholt\\Corvane\\User";

std::string SettingsFileName();
// "Conversion.dat" beside the executable.
std::string ConversionFileName();

// What the check of the settings file found. The file reads as settings when it can be read,
// holds a section "MUSR" or "MUSRS", and fewer of its lines cannot be read than can (see
// TIniFile for what a line that cannot be read is); those lines are skipped, named in
// SkippedLines, and kept when the file is written. A file that does not read as settings is
// refused where it stands without windows: reads give the defaults and writes raise "Cannot
// free". With windows it is renamed beside itself to its name + ".unreadable-" + the time as
// yymmddhhnnss (with "-2", "-3", ... after it when that name is taken), never replacing a
// file; when even that fails, it is refused as without windows.
struct TSettingsFileCheck {
    enum class TState { Read, SetAside, Refused };
    std::string FileName;
    TState State = TState::Read;
    // Why the file does not read as settings.
    std::string Reason;
    // The name the file is kept under.
    std::string SetAsideName;
    // "line <n>: <text>", the text with control bytes as \xNN.
    std::vector<std::string> SkippedLines;
};
// Runs the check on the first access to a settings file of this run; its finding after.
const TSettingsFileCheck& CheckSettingsFile();
// What the check found of a file that does not read as settings, as one line.
std::string SettingsFileCheckText(const TSettingsFileCheck& check);

void WriteUserInt(std::string_view key, int32_t value);
// The same write for a value rewritten several times a second (the broadcast number):
// while the file is the one last seen and the value keeps its number of digits, only the
// digits are rewritten where they stand; otherwise the file is written whole, without
// waiting for the disk. A power cut may take back the last few values (the start-up clamps
// the broadcast number to the store anyway).
void WriteUserIntInPlace(std::string_view key, int32_t value);
int32_t ReadUserInt(std::string_view key, int32_t def);
void WriteUserString(std::string_view key, std::string_view value);
std::string ReadUserString(std::string_view key, std::string_view def);

// At the main form's first activation: this run migrates unless "Conversion.dat" says the
// migration was done (section kApplicationTitle, "Conversion" true).
void CheckSettingsConversion();
bool SettingsConversionMode();
// At the end of the start-up: records the migration as done when "Conversion.dat" has no
// section of the title yet, once the copies (written without waiting for the disk) are on
// it. The mode stays as it is for the rest of the run.
void MarkSettingsConverted();
