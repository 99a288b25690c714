// UnzipToDriveRoot: extracts a zip archive onto the root of its drive (the volume), as the
// masters download and the restore of old files need.
//
// Nothing is written outside the root: an entry whose name is absolute, carries a drive or
// has a ".." part, and a link entry, refuse the whole archive before anything is written, as
// does an entry whose folder leads out of the root through a link. An existing file is
// replaced only inside the folder the caller allows (the masters folder for the masters);
// elsewhere only new files are made. Each file is written beside its target and renamed
// over it, so a damaged entry leaves the old file whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TFrameMemo;

// The parts of an entry's stored name below the root ('\' and '/' both separate; "." and
// empty parts drop out); false when the name may not be written (absolute, a drive, "..",
// control characters, nothing left).
bool ZipEntryParts(std::string_view name, std::vector<std::string>& parts);

// Lists "unzipping ... " + the archive and every entry in the memo when one is given.
// overwriteFolder: the system or real folder in which existing files may be replaced ("" :
// anywhere below the root). False, with the reason in the memo, when the archive is not a
// ".zip" (memo untouched), cannot be read, or holds an entry the rules refuse.
bool UnzipToDriveRoot(const std::string& archive, TFrameMemo* memo, const std::string& overwriteFolder);
