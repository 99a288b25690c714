// UnzipToDriveRoot: extracts a zip archive onto the root of its drive (the volume), as the
// masters download and the restore of old files need.
//
// Every entry is checked before anything is written, and one the rules refuse refuses the
// whole archive: a name that is absolute, carries a drive or has a ".." part, a link entry,
// a folder on the way that leads out through a link, a target outside the folder the
// caller allows (for a masters archive, the masters folder: every spelling of its names is
// that one folder), the self-update's addresses file wherever it is allowed, and more
// entries or bytes than the limits below, counted on what the entries announce (the
// extraction never writes more than an entry announced).
// Each file is written as a new file beside its target (exclusively, following no link)
// and renamed over it, so a damaged entry leaves the old file whole and nothing planted in
// the folder is written through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TFrameMemo;

// The parts of an entry's stored name below the root ('\' and '/' both separate; "." and
// empty parts drop out); false when the name may not be written (absolute, a drive, "..",
// control characters, nothing left).
bool ZipEntryParts(std::string_view name, std::vector<std::string>& parts);

// What one archive may hold: master files are a few MB each.
inline constexpr size_t kMaxZipEntries = 10'000;
inline constexpr uint64_t kMaxZipEntryBytes = uint64_t{64} << 20;
inline constexpr uint64_t kMaxZipArchiveBytes = uint64_t{256} << 20;

// What an extraction came to. Refused: the rules refused the archive, and they refuse the same
// bytes again. Failed: it could not be read whole (damaged, cut short, missing) or a file or
// folder could not be written, which another copy or another try may mend; the files written
// before the failing one stay.
enum class TUnzipResult { Done, Refused, Failed };

// Lists "unzipping ... " + the archive and every entry in the memo when one is given.
// writeBelow: the system or real folder below which every entry must land, in any spelling
// of its names; "" allows the whole root, which only the operator's restore of the old files
// asks for. The reason of anything but Done goes to the memo; an archive whose name does not
// end in ".zip" is refused with the memo untouched.
TUnzipResult UnzipToDriveRoot(const std::string& archive, TFrameMemo* memo, const std::string& writeBelow);
