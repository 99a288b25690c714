/*
 * Loads, saves and deletes the compound index file beside a table. XbLoadIndex reads the whole
 * file only when its size is within a bound derived from the tag and record counts. XbReadCdx then
 * fills the tags and gives a digest sum per tag, and each record's own entry digest is subtracted;
 * any nonzero remainder rejects the file and clears every tag. TXbIndexSave drives a TXbCdxWriter
 * writing into a TNewFile: Start comes first, each Step forwards to the writer, the new file is
 * committed only on Done, and Done or Failed ends the save.
 */
#include "platform/xbase/XbIndexFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsString.h"
#include "platform/xbase/XbCdxFormat.h"
#include "platform/xbase/XbCdxReader.h"
#include "platform/xbase/XbFormat.h"

namespace {

// errno is read here, so this must be called before anything else can change it.
std::string SystemError(const char* what, const std::string& path)
{
    return Format("%s %s: %s", what, path.c_str(), std::strerror(errno));
}

// A short read counts as failure just like an error.
bool ReadAll(int fd, uint8_t* data, size_t n) { return ReadAllAt(fd, data, n, 0) == static_cast<ssize_t>(n); }

// The most pages a file of these tags can need: per tag its header, a leaf per entry at
// worst and as many interior pages; the directory alike.
uint64_t MaxIndexBytes(size_t tags, uint32_t count)
{
    // For 2 tags and 100 records: (2 × (200 + 8) + 8) = 424 pages.
    return (static_cast<uint64_t>(tags) * (2ull * count + 8) + 8) * kCdxPage;
}

// The whole file, when it is there and no larger than `limit`.
TXbIndexLoad ReadFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes, std::string& why)
{
    std::string error;
    const int fd = OpenFileToRead(path, error);
    if (fd < 0) {
        // Relies on errno still holding the failure of the open, so a missing file is told apart
        // from one that cannot be opened.
        if (errno == ENOENT)
            return TXbIndexLoad::Missing;
        why = "cannot open " + error;
        return TXbIndexLoad::Rejected;
    }
    struct stat st{};
    bool ok = fstat(fd, &st) == 0;
    if (!ok) {
        why = SystemError("cannot read", path);
    } else if (static_cast<uint64_t>(st.st_size) > limit) {
        ok = false;
        why = Format("%llu bytes are more than an index of this table can take",
                     static_cast<unsigned long long>(st.st_size));
    } else {
        bytes.resize(static_cast<size_t>(st.st_size));
        ok = ReadAll(fd, bytes.data(), bytes.size());
        if (!ok)
            why = SystemError("cannot read", path);
    }
    ::close(fd);
    return ok ? TXbIndexLoad::Loaded : TXbIndexLoad::Rejected;
}

} // namespace

std::string XbIndexPathFor(const std::string& tablePath)
{
    const size_t n = tablePath.size();
    // At least one character must precede ".dbf". The case of the new extension follows the first
    // extension letter: "x.Dbf" gives "x.CDX", "x.dBF" gives "x.cdx".
    if (n > 4 && tablePath[n - 4] == '.' && SameText(std::string_view(tablePath).substr(n - 3), "dbf"))
        return tablePath.substr(0, n - 3) + (tablePath[n - 3] == 'D' ? "CDX" : "cdx");
    return tablePath + ".cdx";
}

TXbIndexLoad XbLoadIndex(const std::string& path, const uint8_t* records, uint32_t recordLength, uint32_t count,
                         const std::vector<TXbTag*>& tags, std::string& why)
{
    std::vector<uint8_t> bytes;
    const TXbIndexLoad read = ReadFile(path, MaxIndexBytes(tags.size(), count), bytes, why);
    if (read != TXbIndexLoad::Loaded)
        return read;
    std::vector<uint64_t> sums;
    if (!XbReadCdx(bytes.data(), bytes.size(), count, tags, sums, why))
        return TXbIndexLoad::Rejected;

    // The records' own keys must give the same digest sums.
    std::vector<uint8_t> scratch(256);
    // Record numbers are 1-based, hence i + 1 in the digest.
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = records + static_cast<size_t>(i) * recordLength;
        for (size_t t = 0; t < tags.size(); ++t) {
            const TXbKeyExpr& expr = tags[t]->Key();
            // A key lying whole inside the record is used where it is; otherwise it is built in
            // scratch.
            const uint8_t* key = expr.InPlace(record);
            if (!key) {
                expr.Build(record, scratch.data());
                key = scratch.data();
            }
            // Unsigned subtraction wraps, so the order in which records are visited does not
            // change the final sums.
            sums[t] -= tags[t]->EntryHash(key, i + 1);
        }
    }
    for (size_t t = 0; t < tags.size(); ++t) {
        if (sums[t] != 0) {
            why = "tag " + tags[t]->Name() + " does not hold the keys of the records";
            // Every tag is cleared, not just the failing one, so tags hold entries only on Loaded.
            for (TXbTag* tag : tags)
                tag->Clear();
            return TXbIndexLoad::Rejected;
        }
    }
    return TXbIndexLoad::Loaded;
}

bool TXbIndexSave::Start(const std::string& path, std::vector<const TXbTag*> tags, uint32_t count,
                         std::string& error)
{
    // Any save under way is dropped first, its new file removed.
    Discard();
    if (!FFile.Create(path, error)) {
        error = "cannot replace " + error;
        return false;
    }
    FPath = path;
    FWriter = std::make_unique<TXbCdxWriter>(FFile.Fd(), std::move(tags), count);
    return true;
}

TXbIndexSave::TStep TXbIndexSave::Step(uint64_t budget, std::string& error)
{
    if (!FWriter) {
        error = "no index file save under way";
        return TStep::Failed;
    }
    std::string why;
    TStep result = FWriter->Step(budget, why);
    // Still under way: nothing is committed yet.
    if (result == TStep::More)
        return result;
    if (result == TStep::Failed) {
        error = FPath + ": " + why;
    } else if (!FFile.Commit(false, why)) {
        error = "cannot replace " + why;
        result = TStep::Failed;
    }
    // Done and Failed both end the save, so Active turns false.
    Discard();
    return result;
}

void TXbIndexSave::Discard()
{
    FWriter.reset();
    FFile.Discard();
}

bool XbSaveIndex(const std::string& path, const std::vector<const TXbTag*>& tags, uint32_t count,
                 std::string& error)
{
    TXbIndexSave save;
    // Asks for every entry in one step; any result other than Done counts as failure.
    return save.Start(path, tags, count, error) && save.Step(UINT64_MAX, error) == TXbIndexSave::TStep::Done;
}

bool XbDeleteIndex(const std::string& indexPath, const std::string& tablePath)
{
    // No file removed means no change to the table.
    if (unlink(indexPath.c_str()) != 0)
        return false;
    std::string error;
    const int fd = OpenRegularFile(tablePath, O_RDWR, error);
    // The index is gone even when the table cannot be opened, so the result is still true.
    if (fd < 0)
        return true;
    uint8_t head[kXbPrefixSize];
    // The flag is cleared only when the non-blocking exclusive lock succeeds, the header is a
    // table of this version, and the flag is set; closing the descriptor releases the lock.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && ReadAll(fd, head, sizeof head) && head[0] == kXbVersion &&
        (head[kXbFlagsOffset] & kXbFlagStructural)) {
        const uint8_t flags = head[kXbFlagsOffset] & ~kXbFlagStructural;
        WriteAllAt(fd, &flags, 1, kXbFlagsOffset);
    }
    ::close(fd);
    return true;
}
