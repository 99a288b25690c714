#include "platform/xbase/XbCdxWriter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/xbase/XbCdxFormat.h"

namespace {

// Streams (key, value) pairs in ascending order into leaf pages appended to the file, then
// puts the interior levels above them.
class TTreeWriter {
public:
    TTreeWriter(std::vector<uint8_t>& out, uint32_t keyLength, uint8_t pad, uint32_t maxValue)
        : FOut(out), FKeyLength(keyLength), FPad(pad), FLayout(CdxLeafLayout(keyLength, maxValue)),
          FInteriorCapacity((kCdxPage - kCdxNodeHead) / (keyLength + 8)), FPrev(keyLength, 0)
    {
    }

    void Add(const uint8_t* key, uint32_t value);
    // The root page's offset; false when the file grew past what offsets reach.
    bool Finish(uint32_t& root);

private:
    uint8_t* Page(uint32_t offset) { return FOut.data() + offset; }
    uint32_t NewPage();
    void StartLeaf();
    void CloseLeaf();
    void AddChild(const uint8_t* key, uint32_t value, uint32_t page);
    void BuildInteriorLevel();

    std::vector<uint8_t>& FOut;
    const uint32_t FKeyLength;
    const uint8_t FPad;
    const TCdxLeafLayout FLayout;
    const uint32_t FInteriorCapacity;
    bool FTooLarge = false;

    // The leaf being filled, and the last key written to it.
    bool FLeafOpen = false;
    uint32_t FLeaf = 0;
    uint32_t FCount = 0;
    uint32_t FKeyPos = 0;
    uint32_t FLastLeaf = kCdxNone;
    std::vector<uint8_t> FPrev;
    uint32_t FPrevValue = 0;
    uint32_t FPrevTrail = 0;

    // The pages of the level below the one being built: their last keys, values, offsets.
    std::vector<uint8_t> FChildKeys;
    std::vector<uint32_t> FChildValues;
    std::vector<uint32_t> FChildPages;
};

uint32_t TTreeWriter::NewPage()
{
    const size_t at = FOut.size();
    if (at > UINT32_MAX - kCdxPage)
        FTooLarge = true;
    FOut.resize(at + kCdxPage, 0);
    return static_cast<uint32_t>(at);
}

void TTreeWriter::StartLeaf()
{
    FLeaf = NewPage();
    uint8_t* p = Page(FLeaf);
    XbPut32(p + 4, FLastLeaf);
    XbPut32(p + 8, kCdxNone);
    if (FLastLeaf != kCdxNone)
        XbPut32(Page(FLastLeaf) + 8, FLeaf);
    FLeafOpen = true;
    FCount = 0;
    FKeyPos = kCdxPage;
}

void TTreeWriter::CloseLeaf()
{
    uint8_t* p = Page(FLeaf);
    XbPut16(p, kCdxLeaf);
    XbPut16(p + 2, FCount);
    XbPut16(p + 12, FKeyPos - (kCdxLeafHead + FCount * FLayout.Bytes));
    CdxStoreLeafLayout(p, FLayout);
    AddChild(FPrev.data(), FPrevValue, FLeaf);
    FLastLeaf = FLeaf;
    FLeafOpen = false;
}

void TTreeWriter::AddChild(const uint8_t* key, uint32_t value, uint32_t page)
{
    FChildKeys.insert(FChildKeys.end(), key, key + FKeyLength);
    FChildValues.push_back(value);
    FChildPages.push_back(page);
}

void TTreeWriter::Add(const uint8_t* key, uint32_t value)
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
    uint8_t* p = Page(FLeaf);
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

void TTreeWriter::BuildInteriorLevel()
{
    std::vector<uint8_t> keys;
    std::vector<uint32_t> values;
    std::vector<uint32_t> pages;
    const size_t n = FChildPages.size();
    const uint32_t entryLength = FKeyLength + 8;
    uint32_t last = kCdxNone;
    for (size_t i = 0; i < n; i += FInteriorCapacity) {
        const uint32_t m = static_cast<uint32_t>(std::min<size_t>(FInteriorCapacity, n - i));
        const uint32_t offset = NewPage();
        uint8_t* p = Page(offset);
        XbPut16(p, kCdxInterior);
        XbPut16(p + 2, m);
        XbPut32(p + 4, last);
        XbPut32(p + 8, kCdxNone);
        if (last != kCdxNone)
            XbPut32(Page(last) + 8, offset);
        for (uint32_t j = 0; j < m; ++j) {
            uint8_t* e = p + kCdxNodeHead + j * entryLength;
            std::memcpy(e, FChildKeys.data() + (i + j) * FKeyLength, FKeyLength);
            XbPut32BigEndian(e + FKeyLength, FChildValues[i + j]);
            XbPut32BigEndian(e + FKeyLength + 4, FChildPages[i + j]);
        }
        const size_t end = i + m - 1;
        keys.insert(keys.end(), FChildKeys.begin() + static_cast<ptrdiff_t>(end * FKeyLength),
                    FChildKeys.begin() + static_cast<ptrdiff_t>((end + 1) * FKeyLength));
        values.push_back(FChildValues[end]);
        pages.push_back(offset);
        last = offset;
    }
    FChildKeys = std::move(keys);
    FChildValues = std::move(values);
    FChildPages = std::move(pages);
}

bool TTreeWriter::Finish(uint32_t& root)
{
    if (!FLeafOpen && FChildPages.empty())
        StartLeaf(); // an empty tag is one empty leaf
    if (FLeafOpen)
        CloseLeaf();
    while (FChildPages.size() > 1)
        BuildInteriorLevel();
    root = FChildPages[0];
    Page(root)[0] |= kCdxRoot;
    return !FTooLarge;
}

std::string TagNameKey(const std::string& name)
{
    std::string key(kCdxTagNameLength, ' ');
    std::memcpy(key.data(), name.data(), std::min<size_t>(name.size(), kCdxTagNameLength));
    return key;
}

} // namespace

bool XbBuildCdx(const std::vector<const TXbTag*>& tags, uint32_t recordCount, std::vector<uint8_t>& out,
                std::string& error)
{
    out.assign(kCdxHeaderSize, 0);
    bool fits = true;
    std::vector<std::pair<std::string, uint32_t>> directory;
    for (const TXbTag* tag : tags) {
        const uint32_t header = static_cast<uint32_t>(out.size());
        out.resize(out.size() + kCdxHeaderSize, 0);
        const TXbKeyExpr& key = tag->Key();
        TTreeWriter tree(out, key.Length(), key.Pad(), std::max<uint32_t>(recordCount, 1));
        for (TXbTag::TPos p = tag->First(); !tag->AtEnd(p); p = tag->Next(p))
            tree.Add(tag->KeyAt(p), tag->RecNoAt(p));
        TCdxHeader h;
        fits = tree.Finish(h.Root) && fits;
        h.KeyLength = key.Length();
        h.Options = kCdxCompact | kCdxCompound;
        h.Expression = tag->Expression();
        CdxStoreHeader(out.data() + header, h);
        directory.emplace_back(TagNameKey(tag->Name()), header);
    }
    // The headers lie in the order of the tags, so the last one lies furthest.
    const uint32_t lastHeader = directory.empty() ? 1 : directory.back().second;
    std::sort(directory.begin(), directory.end());
    TTreeWriter tree(out, kCdxTagNameLength, ' ', lastHeader);
    for (const auto& [name, header] : directory)
        tree.Add(reinterpret_cast<const uint8_t*>(name.data()), header);
    TCdxHeader h;
    fits = tree.Finish(h.Root) && fits;
    h.KeyLength = kCdxTagNameLength;
    h.Options = kCdxCompact | kCdxCompound | kCdxStructural;
    CdxStoreHeader(out.data(), h);
    if (!fits)
        error = "the index would pass the 4 GiB a compound index file can hold";
    return fits;
}
