#include "platform/xbase/XbCdxReader.h"

#include <algorithm>
#include <cstring>

#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsString.h"
#include "platform/xbase/XbCdxFormat.h"

namespace {

// More levels than an index of 2^32 keys needs at two keys per interior page.
constexpr uint32_t kMaxDepth = 40;

class TReader {
public:
    TReader(const uint8_t* data, size_t size) : FData(data), FTaken(size / kCdxPage, 0) {}

    const std::string& Why() const { return FWhy; }
    bool Fail(std::string why)
    {
        FWhy = std::move(why);
        return false;
    }

    // The header at the offset, taken with its two pages.
    bool Header(uint32_t offset, TCdxHeader& h);

    // Walks the tree below the root, handing each leaf entry to visit(key, value) in order;
    // visit returns false (after Fail) to stop. The key is followed by the value, most
    // significant byte first: a tag's entry as a whole.
    template <typename TVisit>
    bool Walk(uint32_t root, uint32_t keyLength, uint8_t pad, TVisit& visit);

private:
    struct TLevel {
        uint32_t Last = kCdxNone;  // the level's last page so far
        uint32_t Right = kCdxNone; // and its right sibling
    };

    // A page in the file, on a page boundary, not taken before; null (after Fail) otherwise.
    const uint8_t* Take(uint32_t offset);
    template <typename TVisit>
    bool Node(uint32_t offset, uint32_t depth, TVisit& visit);
    template <typename TVisit>
    bool Leaf(const uint8_t* p, uint32_t offset, uint32_t n, TVisit& visit);
    // Whether the key made of FKey's first dup bytes, the stored bytes and the pad, with
    // its value, lies above FKey and FValue. The bytes differ mostly at dup: few compares.
    bool Rises(uint32_t dup, const uint8_t* stored, uint32_t n, uint32_t value) const
    {
        for (uint32_t j = dup; j < FKeyLength; ++j) {
            const uint8_t b = j - dup < n ? stored[j - dup] : FPad;
            if (b != FKey[j])
                return b > FKey[j];
        }
        return value > FValue;
    }

    const uint8_t* FData;
    std::vector<uint8_t> FTaken;
    std::string FWhy;

    // The tree being walked.
    uint32_t FKeyLength = 0;
    uint8_t FPad = 0;
    TLevel FLevels[kMaxDepth];
    uint32_t FLeafDepth = 0;
    bool FSeenLeaf = false;
    std::vector<uint8_t> FKey; // the last leaf key read and its value, as one entry
    uint32_t FValue = 0;
    uint32_t FTrail = 0;       // the pad at its end
    bool FHasKey = false;
};

const uint8_t* TReader::Take(uint32_t offset)
{
    const uint32_t page = offset / kCdxPage;
    if (offset % kCdxPage != 0 || page >= FTaken.size()) {
        Fail(Format("page %u lies outside the file", offset));
        return nullptr;
    }
    if (FTaken[page]) {
        Fail(Format("page %u is reached twice", offset));
        return nullptr;
    }
    FTaken[page] = 1;
    return FData + offset;
}

bool TReader::Header(uint32_t offset, TCdxHeader& h)
{
    if (offset > UINT32_MAX - kCdxPage)
        return Fail(Format("the header at %u lies outside the file", offset));
    const uint8_t* p = Take(offset);
    if (!p || !Take(offset + kCdxPage))
        return Fail(Format("the header at %u: %s", offset, FWhy.c_str()));
    if (!CdxParseHeader(p, h))
        return Fail(Format("the header at %u has expression lengths past its pool", offset));
    return true;
}

template <typename TVisit>
bool TReader::Walk(uint32_t root, uint32_t keyLength, uint8_t pad, TVisit& visit)
{
    FKeyLength = keyLength;
    FPad = pad;
    for (TLevel& level : FLevels)
        level = TLevel{};
    FSeenLeaf = false;
    FKey.assign(keyLength + 4, pad);
    FTrail = keyLength;
    FHasKey = false;
    if (!Node(root, 0, visit))
        return false;
    for (uint32_t d = 0; d <= FLeafDepth; ++d) {
        if (FLevels[d].Right != kCdxNone)
            return Fail(Format("the last page of level %u links to a right sibling", d));
    }
    return true;
}

template <typename TVisit>
bool TReader::Node(uint32_t offset, uint32_t depth, TVisit& visit)
{
    if (depth >= kMaxDepth)
        return Fail(Format("the tree is deeper than %u levels", kMaxDepth));
    const uint8_t* p = Take(offset);
    if (!p)
        return false;
    const uint16_t attributes = XbGet16(p);
    const uint32_t n = XbGet16(p + 2);
    if ((attributes & ~(kCdxRoot | kCdxLeaf)) != 0 || ((attributes & kCdxRoot) != 0) != (depth == 0))
        return Fail(Format("page %u has attributes %u at level %u", offset, attributes, depth));
    TLevel& level = FLevels[depth];
    const uint32_t left = XbGet32(p + 4);
    if (left != level.Last || (level.Last != kCdxNone && level.Right != offset))
        return Fail(Format("page %u is not linked to its left sibling", offset));
    level.Last = offset;
    level.Right = XbGet32(p + 8);

    if (attributes & kCdxLeaf) {
        if (FSeenLeaf && depth != FLeafDepth)
            return Fail(Format("leaf %u lies at level %u, others at %u", offset, depth, FLeafDepth));
        if (n == 0 && depth != 0)
            return Fail(Format("leaf %u below the root holds no key", offset));
        FSeenLeaf = true;
        FLeafDepth = depth;
        return Leaf(p, offset, n, visit);
    }
    const uint32_t entryLength = FKeyLength + 8;
    if (n == 0 || n > (kCdxPage - kCdxNodeHead) / entryLength)
        return Fail(Format("interior page %u holds %u keys", offset, n));
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = p + kCdxNodeHead + i * entryLength;
        if (!Node(XbGet32BigEndian(e + FKeyLength + 4), depth + 1, visit))
            return false;
        // An interior key names the last entry below it: searches go by it.
        if (!FHasKey || std::memcmp(FKey.data(), e, FKeyLength) != 0 ||
            FValue != XbGet32BigEndian(e + FKeyLength))
            return Fail(Format("key %u of interior page %u is not the last entry below it", i + 1, offset));
    }
    return true;
}

template <typename TVisit>
bool TReader::Leaf(const uint8_t* p, uint32_t offset, uint32_t n, TVisit& visit)
{
    TCdxLeafLayout layout;
    if (!CdxParseLeafLayout(p, layout))
        return Fail(Format("leaf %u has a broken entry layout", offset));
    const uint32_t entriesEnd = kCdxLeafHead + n * layout.Bytes;
    if (entriesEnd > kCdxPage)
        return Fail(Format("leaf %u holds %u keys", offset, n));
    const uint64_t recNoMask = (uint64_t{1} << layout.RecNoBits) - 1;
    const uint64_t entryMask = layout.Bytes >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * layout.Bytes)) - 1;
    const uint32_t dupMask = (1u << layout.DupBits) - 1;
    const uint32_t trailMask = (1u << layout.TrailBits) - 1;
    uint32_t keyPos = kCdxPage;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = kCdxLeafHead + i * layout.Bytes;
        uint64_t packed = 0;
        if (at + 8 <= kCdxPage) {
            // Eight bytes at once, the entry's own kept: they all lie inside the page.
            std::memcpy(&packed, p + at, 8);
            packed &= entryMask;
        } else {
            for (uint32_t b = 0; b < layout.Bytes; ++b)
                packed |= static_cast<uint64_t>(p[at + b]) << (8 * b);
        }
        const uint32_t value = static_cast<uint32_t>(packed & recNoMask);
        const uint32_t dup = static_cast<uint32_t>(packed >> layout.RecNoBits) & dupMask;
        const uint32_t trail = static_cast<uint32_t>(packed >> (layout.RecNoBits + layout.DupBits)) & trailMask;
        if (dup + trail > FKeyLength || (i == 0 && dup != 0))
            return Fail(Format("entry %u of leaf %u has counts %u and %u", i + 1, offset, dup, trail));
        const uint32_t stored = FKeyLength - dup - trail;
        if (stored > keyPos - entriesEnd)
            return Fail(Format("the keys of leaf %u run into its entries", offset));
        keyPos -= stored;
        if (FHasKey && !Rises(dup, p + keyPos, stored, value))
            return Fail(Format("entry %u of leaf %u is not above the one before", i + 1, offset));
        std::memcpy(FKey.data() + dup, p + keyPos, stored);
        // Only the pad the key before did not have is written.
        if (trail > FTrail)
            std::memset(FKey.data() + FKeyLength - trail, FPad, trail - FTrail);
        FTrail = trail;
        XbPut32BigEndian(FKey.data() + FKeyLength, value);
        FValue = value;
        FHasKey = true;
        if (!visit(FKey.data(), value))
            return false;
    }
    if (XbGet16(p + 12) != keyPos - entriesEnd)
        return Fail(Format("leaf %u counts %u free bytes of %u", offset, XbGet16(p + 12), keyPos - entriesEnd));
    return true;
}

bool Read(TReader& r, size_t size, uint32_t recordCount, const std::vector<TXbTag*>& tags,
          std::vector<uint64_t>& sums)
{
    if (size < kCdxHeaderSize)
        return r.Fail(Format("a file of %zu bytes is too short for a compound index", size));
    TCdxHeader top;
    if (!r.Header(0, top))
        return false;
    const uint8_t compound = kCdxCompact | kCdxCompound;
    if (top.KeyLength != kCdxTagNameLength || (top.Options & compound) != compound)
        return r.Fail("not a compound index file");

    // The directory: tag names in order, each with its header's offset.
    std::vector<std::pair<std::string, uint32_t>> directory;
    auto visitName = [&](const uint8_t* key, uint32_t header) {
        std::string name(reinterpret_cast<const char*>(key), kCdxTagNameLength);
        name.erase(name.find_last_not_of(' ') + 1);
        if (!directory.empty() && name == directory.back().first)
            return r.Fail("the tag " + name + " appears twice");
        if (directory.size() == tags.size())
            return r.Fail(Format("the file holds more than the %zu tags expected", tags.size()));
        directory.emplace_back(std::move(name), header);
        return true;
    };
    if (!r.Walk(top.Root, kCdxTagNameLength, ' ', visitName))
        return false;
    if (directory.size() != tags.size())
        return r.Fail(Format("the file holds %zu tags, %zu expected", directory.size(), tags.size()));

    sums.assign(tags.size(), 0);
    for (size_t t = 0; t < tags.size(); ++t) {
        TXbTag& tag = *tags[t];
        const auto found = std::find_if(directory.begin(), directory.end(),
                                        [&](const auto& d) { return d.first == tag.Name(); });
        if (found == directory.end())
            return r.Fail("the file has no tag " + tag.Name());
        TCdxHeader h;
        if (!r.Header(found->second, h))
            return false;
        const uint8_t options = h.Options & ~kCdxStructural;
        if (h.KeyLength != tag.KeyLength() || options != (kCdxCompact | kCdxCompound) || h.Descending ||
            !h.ForExpression.empty() || !SameText(h.Expression, tag.Expression()))
            return r.Fail(Format("tag %s of the file is \"%s\" (key of %u bytes, options %u%s), not \"%s\"",
                                 tag.Name().c_str(), h.Expression.c_str(), h.KeyLength, h.Options,
                                 h.Descending ? ", descending" : "", tag.Expression().c_str()));
        uint32_t count = 0;
        uint64_t& sum = sums[t];
        auto visitEntry = [&](const uint8_t* key, uint32_t recNo) {
            if (recNo < 1 || recNo > recordCount)
                return r.Fail(Format("tag %s names record %u of %u", tag.Name().c_str(), recNo, recordCount));
            if (++count > recordCount)
                return r.Fail(Format("tag %s holds more entries than the %u records", tag.Name().c_str(), recordCount));
            tag.PushBack(key);
            sum += tag.EntryHash(key, recNo);
            return true;
        };
        if (!r.Walk(h.Root, tag.KeyLength(), tag.Key().Pad(), visitEntry))
            return false;
        if (count != recordCount)
            return r.Fail(Format("tag %s holds %u entries for %u records", tag.Name().c_str(), count, recordCount));
    }
    return true;
}

} // namespace

bool XbReadCdx(const uint8_t* data, size_t size, uint32_t recordCount, const std::vector<TXbTag*>& tags,
               std::vector<uint64_t>& sums, std::string& why)
{
    TReader r(data, size);
    if (Read(r, size, recordCount, tags, sums))
        return true;
    why = r.Why();
    for (TXbTag* tag : tags)
        tag->Clear();
    return false;
}
