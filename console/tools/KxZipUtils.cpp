#include "console/tools/KxZipUtils.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "foundation/KxFrameMemo.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsString.h"
#include "foundation/KxUtilsSystem.h"
#include "platform/Zip.h"

namespace {

std::string RealPathOf(const std::string& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

bool IsBelow(const std::string& path, const std::string& folder)
{
    return !folder.empty() && (path == folder || path.rfind(folder + "/", 0) == 0);
}

// Whether path is folder or lies in it, both real paths below root. Below the root a name in
// several spellings is one folder ("Masters" and "masters"), so the names there compare
// whatever their letter case; the real paths have every link resolved, so no spelling leads
// elsewhere.
bool IsWithin(const std::string& path, const std::string& folder, const std::string& root)
{
    if (!IsBelow(path, root) || !IsBelow(folder, root))
        return false;
    const std::string_view p = std::string_view(path).substr(root.size());
    const std::string_view f = std::string_view(folder).substr(root.size());
    return p.size() >= f.size() && ::strncasecmp(p.data(), f.data(), f.size()) == 0 &&
           (p.size() == f.size() || p[f.size()] == '/');
}

bool SameFolder(const std::string& a, const std::string& b, const std::string& root)
{
    return IsWithin(a, b, root) && IsWithin(b, a, root);
}

// The real path of the deepest part of the path that exists: where the folders still to be
// made would lie, whatever links lead there.
std::string ExistingAncestor(std::filesystem::path path)
{
    std::error_code ec;
    while (path.has_relative_path() && !std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        path = path.parent_path();
    return RealPathOf(path.string());
}

struct TPlannedFile {
    size_t Index;
    std::string Target;
};

// An entry's name as the archive maker wrote it, made fit for one log line.
std::string Shown(const std::string& name) { return LogSafeText(CutOutsideText(name)); }
} // namespace

bool ZipEntryParts(std::string_view name, std::vector<std::string>& parts)
{
    parts.clear();
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;
    std::string part;
    auto flush = [&]() {
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
        return true;
    };
    for (char c : name) {
        if (static_cast<unsigned char>(c) < ' ')
            return false;
        if (c == '/' || c == '\\') {
            if (!flush())
                return false;
        } else {
            part += c;
        }
    }
    return flush() && !parts.empty();
}

TUnzipResult UnzipToDriveRoot(const std::string& archive, TFrameMemo* memo, const std::string& writeBelow)
{
    if (!SameText(ExtractFileExt(archive), ".zip"))
        return TUnzipResult::Refused;
    auto log = [memo](const std::string& line) {
        if (memo)
            memo->AddLine(line);
    };
    log("unzipping ... " + ExtractFileName(archive));

    std::string error;
    std::unique_ptr<ZipArchive> zip = OpenZipArchive(VolumePath(archive), error);
    if (!zip) {
        log(error);
        return TUnzipResult::Failed;
    }
    const std::string root = RealPathOf(GetVolumeFolder());
    std::string allowed = root;
    if (!writeBelow.empty()) {
        CheckOrMakeFullPath(VolumePath(writeBelow) + "/");
        allowed = RealPathOf(VolumePath(writeBelow));
    }
    if (root.empty() || allowed.empty()) {
        log("The target folder cannot be reached");
        return TUnzipResult::Failed;
    }
    if (!IsBelow(allowed, root)) {
        log("The target folder " + allowed + " lies outside " + root);
        return TUnzipResult::Refused;
    }
    const std::string updateFile = GetUpdateSettingsFileName();
    const std::string updateFolder = RealPathOf(ExtractFilePath(updateFile));

    // Every entry is checked before anything is written.
    const std::vector<TZipEntry>& entries = zip->Entries();
    if (entries.size() > kMaxZipEntries) {
        log("Refused archive: " + std::to_string(entries.size()) + " entries, more than " +
            std::to_string(kMaxZipEntries));
        return TUnzipResult::Refused;
    }
    // Each entry within its cap first, so the archive's total cannot wrap.
    uint64_t total = 0;
    for (const TZipEntry& e : entries) {
        if (e.Size > kMaxZipEntryBytes) {
            log("Refused entry: " + Shown(e.Name) + " of " + std::to_string(e.Size) + " bytes: an entry may hold " +
                std::to_string(kMaxZipEntryBytes));
            return TUnzipResult::Refused;
        }
        total += e.Size;
    }
    if (total > kMaxZipArchiveBytes) {
        log("Refused archive: its entries hold " + std::to_string(total) + " bytes, more than " +
            std::to_string(kMaxZipArchiveBytes));
        return TUnzipResult::Refused;
    }
    std::vector<TPlannedFile> files;
    std::vector<std::string> folders;
    for (size_t i = 0; i < entries.size(); ++i) {
        const TZipEntry& e = entries[i];
        std::vector<std::string> parts;
        if (e.Link || !ZipEntryParts(e.Name, parts)) {
            log("Refused entry: " + Shown(e.Name));
            return TUnzipResult::Refused;
        }
        std::string system;
        for (const std::string& p : parts)
            system += "\\" + p;
        const std::string target = VolumePath(system);
        // Where it would land, whatever links lead there.
        if (!IsWithin(ExistingAncestor(e.Directory ? target : ExtractFilePath(target)), allowed, root)) {
            if (e.Directory && IsWithin(allowed, RealPathOf(target), root))
                continue; // a folder on the way down to the allowed one
            log("Refused entry: " + Shown(e.Name) + " lies outside " + allowed);
            return TUnzipResult::Refused;
        }
        if (SameText(ExtractFileName(target), ExtractFileName(updateFile)) &&
            SameFolder(RealPathOf(ExtractFilePath(target)), updateFolder, root)) {
            log("Refused entry: " + Shown(e.Name) + " is the update addresses file");
            return TUnzipResult::Refused;
        }
        if (e.Directory) {
            folders.push_back(target);
            continue;
        }
        struct stat st{};
        if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            log("Refused entry: " + Shown(e.Name) + " would replace what is not a file");
            return TUnzipResult::Refused;
        }
        files.push_back({i, target});
    }

    for (const std::string& folder : folders)
        CheckOrMakeFullPath(folder + "/");
    for (const TPlannedFile& f : files) {
        const TZipEntry& e = entries[f.Index];
        log(Shown(e.Name));
        CheckOrMakeFullPath(f.Target);
        if (!zip->Extract(f.Index, f.Target, error)) {
            log(error);
            return TUnzipResult::Failed;
        }
    }
    return TUnzipResult::Done;
}
