#include "platform/xbase/XbTag.h"

#include <algorithm>
#include <cstring>

TXbTag::TXbTag(std::string name, std::string expression, TXbKeyExpr key)
    : FName(std::move(name)), FExpression(std::move(expression)), FKey(std::move(key)),
      FEntryLength(FKey.Length() + 4)
{
}

uint32_t TXbTag::RecNoAt(TPos p) const
{
    return XbGet32BigEndian(Entry(p) + FKey.Length());
}

void TXbTag::Build(const uint8_t* records, uint32_t recordLength, uint32_t count)
{
    Clear();
    if (count == 0)
        return;
    const size_t e = FEntryLength;
    std::vector<uint8_t> entries(static_cast<size_t>(count) * e);
    std::vector<uint8_t> key(FKey.Length());
    bool sorted = true;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* entry = entries.data() + i * e;
        FKey.Build(records + static_cast<size_t>(i) * recordLength, key.data());
        MakeEntry(key.data(), i + 1, entry);
        if (i && sorted && std::memcmp(entry - e, entry, e) > 0)
            sorted = false;
    }
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i)
        order[i] = i;
    if (!sorted) {
        const uint8_t* base = entries.data();
        std::sort(order.begin(), order.end(), [base, e](uint32_t a, uint32_t b) {
            return std::memcmp(base + a * e, base + b * e, e) < 0;
        });
    }
    FBlocks.resize((count + kBlockFill - 1) / kBlockFill);
    for (size_t b = 0; b < FBlocks.size(); ++b) {
        const uint32_t from = static_cast<uint32_t>(b * kBlockFill);
        const uint32_t n = std::min(kBlockFill, count - from);
        std::vector<uint8_t>& data = FBlocks[b].Data;
        data.reserve(kBlockMax * e);
        data.resize(n * e);
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(data.data() + i * e, entries.data() + order[from + i] * e, e);
    }
    FFences.resize(FBlocks.size());
    for (uint32_t b = 0; b < FBlocks.size(); ++b)
        SetFence(b);
}

TXbTag::TProbe TXbTag::MakeProbe(const uint8_t* probe, uint32_t n) const
{
    const uint32_t m = std::min<uint32_t>(n, 8);
    return {probe, n, Prefix(probe, m), m == 0 ? 0 : ~uint64_t{0} << (64 - 8 * m)};
}

bool TXbTag::Below(const uint8_t* entry, uint64_t head, const TProbe& probe)
{
    const uint64_t h = head & probe.Mask;
    if (h != probe.Head)
        return h < probe.Head;
    return probe.Length > 8 && std::memcmp(entry + 8, probe.Bytes + 8, probe.Length - 8) < 0;
}

void TXbTag::SetFence(uint32_t block)
{
    const std::vector<uint8_t>& d = FBlocks[block].Data;
    FFences[block] = Head(d.data() + d.size() - FEntryLength);
}

uint32_t TXbTag::FindBlock(const TProbe& probe) const
{
    uint32_t lo = 0;
    uint32_t hi = static_cast<uint32_t>(FBlocks.size());
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const std::vector<uint8_t>& d = FBlocks[mid].Data;
        if (Below(d.data() + d.size() - FEntryLength, FFences[mid], probe))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

uint32_t TXbTag::FindInBlock(uint32_t block, const TProbe& probe) const
{
    const uint8_t* d = FBlocks[block].Data.data();
    uint32_t lo = 0;
    uint32_t hi = BlockCount(block);
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const uint8_t* entry = d + static_cast<size_t>(mid) * FEntryLength;
        if (Below(entry, Head(entry), probe))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

TXbTag::TPos TXbTag::LowerBound(const uint8_t* key, uint32_t n) const
{
    const TProbe probe = MakeProbe(key, std::min(n, FEntryLength));
    const uint32_t b = FindBlock(probe);
    if (b >= FBlocks.size())
        return End();
    return TPos{b, FindInBlock(b, probe)};
}

TXbTag::TPos TXbTag::Find(const uint8_t* key, uint32_t recNo) const
{
    uint8_t entry[256];
    MakeEntry(key, recNo, entry);
    const TPos p = LowerBound(entry, FEntryLength);
    if (AtEnd(p) || std::memcmp(Entry(p), entry, FEntryLength) != 0)
        return End();
    return p;
}

void TXbTag::Insert(const uint8_t* key, uint32_t recNo)
{
    uint8_t entry[256];
    MakeEntry(key, recNo, entry);
    const size_t e = FEntryLength;
    if (FBlocks.empty()) {
        FBlocks.emplace_back();
        FBlocks.back().Data.reserve(kBlockMax * e);
        FBlocks.back().Data.assign(entry, entry + e);
        FFences.assign(1, Head(entry));
        return;
    }
    const TProbe probe = MakeProbe(entry, FEntryLength);
    uint32_t b = FindBlock(probe);
    if (b >= FBlocks.size())
        b = static_cast<uint32_t>(FBlocks.size() - 1); // above every entry: the last block
    std::vector<uint8_t>& data = FBlocks[b].Data;
    const uint32_t at = FindInBlock(b, probe);
    data.insert(data.begin() + static_cast<ptrdiff_t>(at * e), entry, entry + e);
    if (BlockCount(b) < kBlockMax) {
        if (at + 1 == BlockCount(b))
            SetFence(b);
        return;
    }
    TBlock upper;
    upper.Data.reserve(kBlockMax * e);
    const size_t half = (kBlockMax / 2) * e;
    upper.Data.assign(data.begin() + static_cast<ptrdiff_t>(half), data.end());
    data.resize(half);
    FBlocks.insert(FBlocks.begin() + b + 1, std::move(upper));
    FFences.insert(FFences.begin() + b + 1, 0);
    SetFence(b);
    SetFence(b + 1);
}

bool TXbTag::Remove(const uint8_t* key, uint32_t recNo)
{
    const TPos p = Find(key, recNo);
    if (AtEnd(p))
        return false;
    std::vector<uint8_t>& data = FBlocks[p.Block].Data;
    const size_t at = static_cast<size_t>(p.Index) * FEntryLength;
    data.erase(data.begin() + static_cast<ptrdiff_t>(at),
               data.begin() + static_cast<ptrdiff_t>(at + FEntryLength));
    if (data.empty()) {
        FBlocks.erase(FBlocks.begin() + p.Block);
        FFences.erase(FFences.begin() + p.Block);
    } else if (at == data.size()) {
        SetFence(p.Block);
    }
    return true;
}

TXbTag::TPos TXbTag::Last() const
{
    if (FBlocks.empty())
        return End();
    const uint32_t b = static_cast<uint32_t>(FBlocks.size() - 1);
    return TPos{b, BlockCount(b) - 1};
}

TXbTag::TPos TXbTag::Next(TPos p) const
{
    if (AtEnd(p))
        return p;
    if (++p.Index < BlockCount(p.Block))
        return p;
    return TPos{p.Block + 1, 0};
}

bool TXbTag::Prev(TPos& p) const
{
    if (p.Index > 0) {
        --p.Index;
        return true;
    }
    if (p.Block == 0 || FBlocks.empty())
        return false;
    p.Block = std::min(p.Block, static_cast<uint32_t>(FBlocks.size())) - 1;
    p.Index = BlockCount(p.Block) - 1;
    return true;
}
