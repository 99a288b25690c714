#include "platform/xbase/XbCdxWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <utility>

#include "foundation/KxUtilsFile.h"
#include "platform/xbase/XbCdxFormat.h"

namespace {

// The pages gathered before one write.
constexpr size_t kBufferBytes = 1 << 20;
// The last page that offsets of 32 bits reach.
constexpr uint64_t kMaxPage = UINT32_MAX - kCdxPage;

std::string TagNameKey(const std::string& name)
{
    std::string key(kCdxTagNameLength, ' ');
    std::memcpy(key.data(), name.data(), std::min<size_t>(name.size(), kCdxTagNameLength));
    return key;
}

} // namespace

// The file's pages, appended at its end and written in runs. The last page stays in memory
// until the next one is made, so that its right sibling link can still be set; a reserved
// area (a header) is written on its own once the pages before it are out.
class TXbCdxWriter::TPages {
public:
    explicit TPages(int fd) : FFd(fd) { FBuffer.reserve(kBufferBytes + kCdxPage); }

    // A failed write or a file past the 4 GiB offsets reach; the reason.
    bool Failed() const { return !FError.empty(); }
    const std::string& Error() const { return FError; }

    // Room for bytes written later with WriteAt; every page before it is written first.
    uint64_t Reserve(uint32_t bytes)
    {
        Flush(false);
        const uint64_t at = FEnd;
        FEnd += bytes;
        FStart = FEnd;
        return at;
    }

    uint64_t NewPage()
    {
        if (FBuffer.size() >= kBufferBytes)
            Flush(true);
        // Past that, pages are still made in memory until the step stops, never written.
        if (FEnd > kMaxPage)
            Fail("the index would pass the 4 GiB a compound index file can hold", 0);
        const uint64_t at = FEnd;
        FEnd += kCdxPage;
        FBuffer.resize(FBuffer.size() + kCdxPage, 0);
        return at;
    }

    uint8_t* Page(uint64_t offset) { return FBuffer.data() + (offset - FStart); }

    // Writes the buffered pages: all, or all but the last.
    void Flush(bool keepLast)
    {
        const size_t n = keepLast && !FBuffer.empty() ? FBuffer.size() - kCdxPage : FBuffer.size();
        if (n > 0 && !Failed() && !WriteAllAt(FFd, FBuffer.data(), n, FStart))
            Fail("cannot write", errno);
        // The pages start for the disk as they are written (nothing waits for them): else
        // the kernel's throttling of writers, and the rename that replaces the old file
        // (which has the file system place what is still in memory), would fall on a step.
        if (n > 0 && !Failed())
            sync_file_range(FFd, static_cast<off_t>(FStart), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
        FBuffer.erase(FBuffer.begin(), FBuffer.begin() + static_cast<std::ptrdiff_t>(n));
        FStart += n;
    }

    void WriteAt(uint64_t offset, const uint8_t* data, size_t n)
    {
        if (!Failed() && !WriteAllAt(FFd, data, n, offset))
            Fail("cannot write", errno);
    }

private:
    void Fail(const char* what, int err)
    {
        if (FError.empty())
            FError = err ? std::string(what) + ": " + std::strerror(err) : what;
    }

    const int FFd;
    // The file's length so far, and the offset of the buffer's first page.
    uint64_t FEnd = 0;
    uint64_t FStart = 0;
    std::vector<uint8_t> FBuffer;
    std::string FError;
};

// One tree: (key, value) pairs in ascending order packed into leaf pages, then the interior
// levels above them, a level at a time and in slices.
class TXbCdxWriter::TTree {
public:
    TTree(TPages& pages, uint32_t keyLength, uint8_t pad, uint32_t maxValue)
        : FPages(pages), FKeyLength(keyLength), FPad(pad), FLayout(CdxLeafLayout(keyLength, maxValue)),
          FInteriorCapacity((kCdxPage - kCdxNodeHead) / (keyLength + 8)), FPrev(keyLength, 0)
    {
    }

    void Add(const uint8_t* key, uint32_t value);
    // Closes the last leaf (an empty tree is one empty leaf).
    void EndLeaves();
    // Builds interior pages for up to `budget` children; true once the root is made.
    bool BuildLevels(uint64_t& budget);
    uint32_t Root() const { return static_cast<uint32_t>(FRoot); }

private:
    void StartLeaf();
    void CloseLeaf();
    void AddChild(const uint8_t* key, uint32_t value, uint64_t page);

    TPages& FPages;
    const uint32_t FKeyLength;
    const uint8_t FPad;
    const TCdxLeafLayout FLayout;
    const uint32_t FInteriorCapacity;

    // The leaf being filled, and the last key written to it.
    bool FLeafOpen = false;
    uint64_t FLeaf = 0;
    uint32_t FCount = 0;
    uint32_t FKeyPos = 0;
    uint64_t FLastLeaf = kCdxNone;
    std::vector<uint8_t> FPrev;
    uint32_t FPrevValue = 0;
    uint32_t FPrevTrail = 0;

    // The pages of the level below the one being built: their last keys, values, offsets;
    // the level being built alike, how far it got, and its last page.
    std::vector<uint8_t> FChildKeys;
    std::vector<uint32_t> FChildValues;
    std::vector<uint64_t> FChildPages;
    std::vector<uint8_t> FLevelKeys;
    std::vector<uint32_t> FLevelValues;
    std::vector<uint64_t> FLevelPages;
    size_t FDone = 0;
    uint64_t FLevelLast = kCdxNone;
    uint64_t FRoot = 0;
};

void TXbCdxWriter::TTree::StartLeaf()
{
    FLeaf = FPages.NewPage();
    uint8_t* p = FPages.Page(FLeaf);
    XbPut32(p + 4, static_cast<uint32_t>(FLastLeaf));
    XbPut32(p + 8, kCdxNone);
    if (FLastLeaf != kCdxNone)
        XbPut32(FPages.Page(FLastLeaf) + 8, static_cast<uint32_t>(FLeaf));
    FLeafOpen = true;
    FCount = 0;
    FKeyPos = kCdxPage;
}

void TXbCdxWriter::TTree::CloseLeaf()
{
    uint8_t* p = FPages.Page(FLeaf);
    XbPut16(p, kCdxLeaf);
    XbPut16(p + 2, FCount);
    XbPut16(p + 12, FKeyPos - (kCdxLeafHead + FCount * FLayout.Bytes));
    CdxStoreLeafLayout(p, FLayout);
    AddChild(FPrev.data(), FPrevValue, FLeaf);
    FLastLeaf = FLeaf;
    FLeafOpen = false;
}

void TXbCdxWriter::TTree::AddChild(const uint8_t* key, uint32_t value, uint64_t page)
{
    FChildKeys.insert(FChildKeys.end(), key, key + FKeyLength);
    FChildValues.push_back(value);
    FChildPages.push_back(page);
}

void TXbCdxWriter::TTree::Add(const uint8_t* key, uint32_t value)
{
    uint32_t trail = 0;
    while (trail < FKeyLength && key[FKeyLength - 1 - trail] == FPad)
        ++trail;
    // What is shared with the key before stops where either key's pad begins, so that a
    // reader that rebuilds the pad with another byte still reads every key right.
    uint32_t dup = 0;
    if (FLeafOpen) {
        const uint32_t limit = FKeyLength - std::max(trail, FPrevTrail);
        while (dup < limit && key[dup] == FPrev[dup])
            ++dup;
    }
    uint32_t stored = FKeyLength - dup - trail;
    if (!FLeafOpen || kCdxLeafHead + (FCount + 1) * FLayout.Bytes + stored > FKeyPos) {
        if (FLeafOpen)
            CloseLeaf();
        StartLeaf();
        dup = 0;
        stored = FKeyLength - trail;
    }
    uint8_t* p = FPages.Page(FLeaf);
    const uint64_t packed = FLayout.Pack(value, dup, trail);
    uint8_t* entry = p + kCdxLeafHead + FCount * FLayout.Bytes;
    for (uint32_t i = 0; i < FLayout.Bytes; ++i)
        entry[i] = static_cast<uint8_t>(packed >> (8 * i));
    FKeyPos -= stored;
    std::memcpy(p + FKeyPos, key + dup, stored);
    ++FCount;
    std::memcpy(FPrev.data(), key, FKeyLength);
    FPrevValue = value;
    FPrevTrail = trail;
}

void TXbCdxWriter::TTree::EndLeaves()
{
    if (!FLeafOpen && FChildPages.empty())
        StartLeaf();
    if (FLeafOpen)
        CloseLeaf();
}

bool TXbCdxWriter::TTree::BuildLevels(uint64_t& budget)
{
    const uint32_t entryLength = FKeyLength + 8;
    while (FChildPages.size() > 1) {
        const size_t n = FChildPages.size();
        for (; FDone < n && budget > 0; FDone += FInteriorCapacity) {
            const uint32_t m = static_cast<uint32_t>(std::min<size_t>(FInteriorCapacity, n - FDone));
            budget -= std::min<uint64_t>(budget, m);
            const uint64_t offset = FPages.NewPage();
            uint8_t* p = FPages.Page(offset);
            XbPut16(p, kCdxInterior);
            XbPut16(p + 2, m);
            XbPut32(p + 4, static_cast<uint32_t>(FLevelLast));
            XbPut32(p + 8, kCdxNone);
            if (FLevelLast != kCdxNone)
                XbPut32(FPages.Page(FLevelLast) + 8, static_cast<uint32_t>(offset));
            for (uint32_t j = 0; j < m; ++j) {
                uint8_t* e = p + kCdxNodeHead + j * entryLength;
                std::memcpy(e, FChildKeys.data() + (FDone + j) * FKeyLength, FKeyLength);
                XbPut32BigEndian(e + FKeyLength, FChildValues[FDone + j]);
                XbPut32BigEndian(e + FKeyLength + 4, static_cast<uint32_t>(FChildPages[FDone + j]));
            }
            const size_t last = FDone + m - 1;
            FLevelKeys.insert(FLevelKeys.end(), FChildKeys.begin() + static_cast<ptrdiff_t>(last * FKeyLength),
                              FChildKeys.begin() + static_cast<ptrdiff_t>((last + 1) * FKeyLength));
            FLevelValues.push_back(FChildValues[last]);
            FLevelPages.push_back(offset);
            FLevelLast = offset;
        }
        if (FDone < n)
            return false;
        FChildKeys = std::move(FLevelKeys);
        FChildValues = std::move(FLevelValues);
        FChildPages = std::move(FLevelPages);
        FLevelKeys.clear();
        FLevelValues.clear();
        FLevelPages.clear();
        FDone = 0;
        FLevelLast = kCdxNone;
    }
    // The root is the page made last, so it is still in memory.
    FRoot = FChildPages[0];
    FPages.Page(FRoot)[0] |= kCdxRoot;
    return true;
}

TXbCdxWriter::TXbCdxWriter(int fd, std::vector<const TXbTag*> tags, uint32_t recordCount)
    : FTags(std::move(tags)), FRecordCount(recordCount), FPages(std::make_unique<TPages>(fd))
{
    FPages->Reserve(kCdxHeaderSize);
}

TXbCdxWriter::~TXbCdxWriter() = default;

void TXbCdxWriter::StartTag()
{
    const TXbKeyExpr& key = FTags[FTag]->Key();
    FHeader = static_cast<uint32_t>(FPages->Reserve(kCdxHeaderSize));
    FTree = std::make_unique<TTree>(*FPages, key.Length(), key.Pad(), std::max<uint32_t>(FRecordCount, 1));
    FWalking = true;
    FStarted = false;
    FLastEntry.assign(key.Length() + 4, 0);
}

TXbCdxWriter::TStep TXbCdxWriter::Step(uint64_t budget, std::string& error)
{
    if (FFinished)
        return TStep::Done;
    while (budget > 0 && FTag < FTags.size() && !FPages->Failed()) {
        if (!FTree)
            StartTag();
        if (FWalking) {
            Walk(budget);
        } else if (FTree->BuildLevels(budget)) {
            FinishTag();
            ++FTag;
            FTree.reset();
        }
    }
    if (!FPages->Failed() && FTag == FTags.size()) {
        FinishDirectory();
        FFinished = !FPages->Failed();
    }
    if (FPages->Failed()) {
        error = FPages->Error();
        return TStep::Failed;
    }
    return FFinished ? TStep::Done : TStep::More;
}

void TXbCdxWriter::Walk(uint64_t& budget)
{
    const TXbTag& tag = *FTags[FTag];
    // On after the entry the last step ended on, wherever the changes since moved it.
    const uint32_t entryLength = tag.KeyLength() + 4;
    TXbTag::TPos p = tag.First();
    if (FStarted) {
        p = tag.LowerBound(FLastEntry.data(), entryLength);
        if (!tag.AtEnd(p) && std::memcmp(tag.KeyAt(p), FLastEntry.data(), entryLength) == 0)
            p = tag.Next(p);
    }
    TXbTag::TPos last = p;
    bool moved = false;
    for (; budget > 0 && !tag.AtEnd(p) && !FPages->Failed(); p = tag.Next(p), --budget) {
        const uint32_t recNo = tag.RecNoAt(p);
        if (recNo <= FRecordCount)
            FTree->Add(tag.KeyAt(p), recNo);
        last = p;
        moved = true;
    }
    if (moved) {
        std::memcpy(FLastEntry.data(), tag.KeyAt(last), entryLength);
        FStarted = true;
    }
    if (tag.AtEnd(p)) {
        FWalking = false;
        FTree->EndLeaves();
    }
}

void TXbCdxWriter::FinishTag()
{
    const TXbTag& tag = *FTags[FTag];
    TCdxHeader h;
    h.Root = FTree->Root();
    h.KeyLength = tag.KeyLength();
    h.Options = kCdxCompact | kCdxCompound;
    h.Expression = tag.Expression();
    WriteHeader(FHeader, h);
    FDirectory.emplace_back(TagNameKey(tag.Name()), FHeader);
}

void TXbCdxWriter::FinishDirectory()
{
    // The headers lie in the order of the tags, so the last one lies furthest.
    const uint32_t lastHeader = FDirectory.empty() ? 1 : FDirectory.back().second;
    std::sort(FDirectory.begin(), FDirectory.end());
    TTree tree(*FPages, kCdxTagNameLength, ' ', lastHeader);
    for (const auto& [name, header] : FDirectory)
        tree.Add(reinterpret_cast<const uint8_t*>(name.data()), header);
    tree.EndLeaves();
    uint64_t unbounded = UINT64_MAX;
    tree.BuildLevels(unbounded);
    TCdxHeader h;
    h.Root = tree.Root();
    h.KeyLength = kCdxTagNameLength;
    h.Options = kCdxCompact | kCdxCompound | kCdxStructural;
    FPages->Flush(false);
    WriteHeader(0, h);
}

void TXbCdxWriter::WriteHeader(uint32_t offset, const TCdxHeader& h)
{
    uint8_t header[kCdxHeaderSize] = {};
    CdxStoreHeader(header, h);
    FPages->WriteAt(offset, header, sizeof header);
}
