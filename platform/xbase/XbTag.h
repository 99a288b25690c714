// One index tag held in memory: entries (key, record number) in ascending order, kept in
// sorted blocks so that an insert moves at most one block's bytes. An entry is the key
// followed by the record number big-endian, so comparing whole entries byte-wise orders
// them by key and then by record number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/xbase/XbKey.h"

class TXbTag {
public:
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
    void MakeEntry(const uint8_t* key, uint32_t recNo, uint8_t* entry) const;
    // A probe of n bytes and its first eight (or fewer) as a number, for quick comparisons.
    struct TProbe {
        const uint8_t* Bytes;
        uint32_t Length;
        uint64_t Head;
        uint64_t Mask;
    };
    TProbe MakeProbe(const uint8_t* probe, uint32_t n) const;
    // The first eight bytes of an entry as a big-endian number.
    uint64_t Head(const uint8_t* entry) const;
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
