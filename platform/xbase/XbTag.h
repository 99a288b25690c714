// One index tag held in memory: entries (key, record number) in ascending order, kept in
// sorted blocks so that an insert moves at most one block's bytes. An entry is the key
// followed by the record number big-endian, so comparing whole entries byte-wise orders
// them by key and then by record number.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/xbase/XbKey.h"

class TXbTag {
public:
    // A full block splits in two; a rebuild fills blocks to three quarters so that the
    // first inserts after an open do not split at once.
    static constexpr uint32_t kBlockMax = 512;
    static constexpr uint32_t kBlockFill = 384;

    // A place in the tag; Block == block count is the end.
    struct TPos {
        uint32_t Block = 0;
        uint32_t Index = 0;
    };

    TXbTag(std::string name, std::string expression, TXbKeyExpr key);

    const std::string& Name() const { return FName; }
    const std::string& Expression() const { return FExpression; }
    const TXbKeyExpr& Key() const { return FKey; }
    uint32_t KeyLength() const { return FKey.Length(); }

    // Replaces the entries with one per record of the area (records 1..count).
    void Build(const uint8_t* records, uint32_t recordLength, uint32_t count);
    // Empties the tag, for entries to be added in order with PushBack.
    void Clear()
    {
        FBlocks.clear();
        FFences.clear();
    }
    // Adds an entry (the key, then the record number most significant byte first) after
    // every other one: the caller keeps the order.
    void PushBack(const uint8_t* entry)
    {
        if (FBlocks.empty() || FBlocks.back().Data.size() >= static_cast<size_t>(kBlockFill) * FEntryLength) {
            FBlocks.emplace_back();
            FBlocks.back().Data.reserve(static_cast<size_t>(kBlockMax) * FEntryLength);
            FFences.emplace_back();
        }
        // Within the room reserved: no moving.
        FBlocks.back().Data.insert(FBlocks.back().Data.end(), entry, entry + FEntryLength);
        FFences.back() = Head(entry);
    }
    // A 64-bit digest of one entry. Sums of it over two sets of entries differ whenever
    // the sets do, but with a chance of about 2^-64, whatever order they were added in.
    uint64_t EntryHash(const uint8_t* key, uint32_t recNo) const
    {
        // Eight key bytes at a time through a multiply, the record number mixed in first,
        // then the finaliser of MurmurHash3 over the whole.
        uint64_t h = (recNo + 1) * 0x9E3779B97F4A7C15ULL;
        const uint32_t n = FKey.Length();
        uint32_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t word;
            std::memcpy(&word, key + i, 8);
            h = (h ^ word) * 0xff51afd7ed558ccdULL;
            h ^= h >> 32;
        }
        // The last 1 to 7 bytes, in two overlapping reads or three single ones: for a
        // given length every byte is taken, so different keys stay different.
        const uint32_t rest = n - i;
        uint64_t tail = static_cast<uint64_t>(n) << 56;
        if (rest >= 4) {
            uint32_t first, last;
            std::memcpy(&first, key + i, 4);
            std::memcpy(&last, key + n - 4, 4);
            tail ^= first | static_cast<uint64_t>(last) << 24;
        } else if (rest > 0) {
            tail ^= key[i] | key[i + rest / 2] << 8 | key[n - 1] << 16;
        }
        h ^= tail;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        return h ^ (h >> 33);
    }
    void Insert(const uint8_t* key, uint32_t recNo);
    // False when the entry is not there.
    bool Remove(const uint8_t* key, uint32_t recNo);

    // The first entry whose first n key bytes are not below the n bytes given.
    TPos LowerBound(const uint8_t* key, uint32_t n) const;
    // The entry of (key, recNo); End() when absent.
    TPos Find(const uint8_t* key, uint32_t recNo) const;

    TPos First() const { return TPos{}; }
    TPos Last() const;
    TPos End() const { return TPos{static_cast<uint32_t>(FBlocks.size()), 0}; }
    bool AtEnd(TPos p) const { return p.Block >= FBlocks.size(); }
    // Next entry, End() after the last.
    TPos Next(TPos p) const;
    // False at the first entry (p stays).
    bool Prev(TPos& p) const;

    const uint8_t* KeyAt(TPos p) const { return Entry(p); }
    uint32_t RecNoAt(TPos p) const;

private:
    struct TBlock {
        std::vector<uint8_t> Data; // whole entries of FEntryLength bytes
    };

    const uint8_t* Entry(TPos p) const
    {
        return FBlocks[p.Block].Data.data() + static_cast<size_t>(p.Index) * FEntryLength;
    }
    uint32_t BlockCount(uint32_t b) const
    {
        return static_cast<uint32_t>(FBlocks[b].Data.size() / FEntryLength);
    }
    void MakeEntry(const uint8_t* key, uint32_t recNo, uint8_t* entry) const
    {
        std::memcpy(entry, key, FKey.Length());
        XbPut32BigEndian(entry + FKey.Length(), recNo);
    }
    // A probe of n bytes and its first eight (or fewer) as a number, for quick comparisons.
    struct TProbe {
        const uint8_t* Bytes;
        uint32_t Length;
        uint64_t Head;
        uint64_t Mask;
    };
    TProbe MakeProbe(const uint8_t* probe, uint32_t n) const;
    // Up to eight bytes as a big-endian number, left-aligned: numbers compare as the bytes do.
    static uint64_t Prefix(const uint8_t* p, uint32_t n)
    {
        uint64_t v = 0;
        for (uint32_t i = 0; i < n && i < 8; ++i)
            v |= static_cast<uint64_t>(p[i]) << (56 - 8 * i);
        return v;
    }
    // The first eight bytes of an entry as a big-endian number.
    uint64_t Head(const uint8_t* entry) const
    {
        if (FEntryLength < 8)
            return Prefix(entry, FEntryLength);
        uint64_t v;
        std::memcpy(&v, entry, sizeof v);
        return __builtin_bswap64(v);
    }
    // Whether the entry, whose head is given, is below the probe in the probe's length.
    static bool Below(const uint8_t* entry, uint64_t head, const TProbe& probe);
    // The first block whose last entry is not below the probe; block count if none.
    uint32_t FindBlock(const TProbe& probe) const;
    uint32_t FindInBlock(uint32_t block, const TProbe& probe) const;
    void SetFence(uint32_t block);

    std::string FName;
    std::string FExpression;
    TXbKeyExpr FKey;
    uint32_t FEntryLength;
    std::vector<TBlock> FBlocks;
    // Per block, the head of its last entry: finding a block reads this small array, not a
    // block each step.
    std::vector<uint64_t> FFences;
};
