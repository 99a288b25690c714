// One open FoxPro table: its file, its fields, its index tags and a record pointer.
//
// The file is mapped shared, so a change to an existing record is in the kernel's page
// cache as soon as the assignment returns; an append writes the record and the end mark
// with one pwrite, then raises the header's record count. A process killed at any moment
// therefore leaves every completed record, and the next open cuts what an unfinished append
// left after the counted records (at most kMaxAppendRecords whole records the count does
// not cover, a torn one), keeping the cut bytes in a file beside the table. A table whose
// header does not hold together, or whose bytes after the counted records are not such an
// append, is refused and left as it is. Nothing is synced to the disk: that is the
// kernel's business.
//
// Inside a batch (BeginBatch .. EndBatch) appends gather in memory, where they are read,
// changed and sought like the others, and EndBatch writes them kMaxAppendRecords at a time,
// each step with the end mark in one pwrite and the count raised after it: a batch is
// completed when EndBatch returns.
//
// Opening takes a file lock: exclusive for a writable table or exclusive access mode, shared
// for a read-only one, never waiting, so a second opener in this or another process fails
// at once.
//
// Tags live in memory and are kept on disk as the table's compound index file (.cdx). The
// file is read at OpenIndex when it agrees with the records, else the tags are built from
// the records and the file written anew. Appends and key changes mark it out of date; at
// the engine's index interval it is then written in steps of IndexStepEntries entries, a
// millisecond apart, so no step holds the loop long whatever the table's size, and whole at
// Reindex and at Close. Either way it is a new file renamed into place. A file that is out
// of date when the writer is killed is found out at the next open (see XbIndexFile.h) and
// rebuilt.
//
// Every operation on a closed table returns its failure value; Error() tells the reason of
// the last failure.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Timer.h"
#include "platform/xbase/XbEngine.h"
#include "platform/xbase/XbFormat.h"
#include "platform/xbase/XbIndexFile.h"
#include "platform/xbase/XbTag.h"

class TXbTable;

// A tag row: its name (a valid field name) and its key expression (ascending, not unique,
// no filter).
struct TXbTagInfo {
    std::string Name;
    std::string Expression;
};

// A field of a table, read and assigned on the current record, or on the append buffer
// between AppendStart and Append. A field of a closed table, or one that was not found,
// reads blank and refuses assignments.
class TXbField {
public:
    TXbField() = default;
    bool Valid() const;

    int32_t AsInt() const;
    uint32_t AsUInt() const { return static_cast<uint32_t>(AsInt()); }
    int64_t AsCurrency() const;
    // The first byte.
    char AsChar() const;
    // The field's bytes, full width; valid until the table next changes or moves.
    std::string_view Bytes() const;

    bool AssignInt(int32_t value);
    bool AssignUInt(uint32_t value) { return AssignInt(static_cast<int32_t>(value)); }
    bool AssignCurrency(int64_t value);
    // The character, then blanks.
    bool AssignChar(char c);
    // Text or bytes, cut to the width or padded with blanks.
    bool Assign(std::string_view bytes);

private:
    friend class TXbTable;
    TXbField(TXbTable* table, uint32_t index) : FTable(table), FIndex(index) {}
    const uint8_t* Data() const;
    bool Store(const uint8_t* bytes) const;
    template <typename T>
    T ReadNumber(char type) const;
    template <typename T>
    bool StoreNumber(char type, T value) const;

    TXbTable* FTable = nullptr;
    uint32_t FIndex = 0;
};

class TXbTable {
public:
    // The most records one write appends; a larger batch goes in steps of this many, the
    // count raised after each, so a kill never leaves more uncounted whole records.
    static constexpr uint32_t kMaxAppendRecords = 256;

    explicit TXbTable(TXbEngine& engine);
    TXbTable(const TXbTable&) = delete;
    TXbTable& operator=(const TXbTable&) = delete;
    ~TXbTable();

    // Creates the file (failing when it exists) and opens it as Open does.
    bool Create(const std::string& path, const std::vector<TXbFieldInfo>& fields);
    // Opens under the engine's settings. With `expected`, the file's fields must be those
    // rows (names, types, widths, in order), whose Unsigned readings then apply.
    bool Open(const std::string& path, const std::vector<TXbFieldInfo>* expected = nullptr);
    void Close();
    bool IsOpen() const { return FFd >= 0; }
    const std::string& FileName() const { return FFileName; }
    const std::string& Error() const { return FError; }
    // What the last open mended (an unfinished append cut, with the name of the file that
    // keeps its bytes; the index); empty when nothing.
    const std::string& Repairs() const { return FRepairs; }
    // Told of each failed write of the index file at its interval or at Close; the table
    // goes on with its tags in memory, and the interval tries again.
    std::function<void(const std::string&)> OnWarning;

    size_t FieldCount() const { return FFields.size(); }
    const TXbFieldDesc& FieldDesc(size_t i) const { return FFields[i]; }
    // By name, ignoring case; an invalid field when there is none.
    TXbField Field(std::string_view name);

    // Makes these tags the table's index, kept in the file at indexPath: read from it when
    // it holds them for the records as they are, else built from the records and the file
    // written (noted in Repairs, unless the table never had an index). False, with the
    // index unchanged, when a row is not valid, or when something other than a regular file
    // stands at indexPath of a writable table (the index could not be kept there). A
    // writable open removes the unfinished files a killed write left beside indexPath (noted
    // in Repairs). The selection goes back to record order.
    bool OpenIndex(const std::vector<TXbTagInfo>& tags, const std::string& indexPath);
    // Writes the index file whole, now, when the tags changed since it was last written (a
    // timed write under way starts again as this one).
    bool FlushIndex();
    // Empty name: record-number order. False (selection unchanged) for an unknown tag.
    bool SelectTag(std::string_view name);
    const TXbTag* SelectedTag() const;
    // Rebuilds every tag from the records and writes the index file.
    bool Reindex();

    // On the selected tag: stands on the first entry whose key starts with the n bytes
    // given (marked records included) and returns true; else on the next greater key, or
    // at the end, and returns false.
    bool SeekN(const void* key, uint32_t n);
    // The same for a tag on an integer field, by number.
    bool SeekDouble(double value);
    // Moves by n records in the current order. Past the last: Eof. Before the first: Bof,
    // standing on the first. Backwards from Eof: the last record.
    void Skip(int32_t n = 1);
    void Top();
    void Bottom();
    // By record number from 1; false (and Eof) when there is no such record.
    bool Go(uint32_t recNo);
    bool Bof() const { return FBof; }
    bool Eof() const { return FEof; }
    // 0 at Eof.
    uint32_t RecNo() const { return FRecNo; }
    // Marked records included.
    uint32_t RecordCount() const { return FRecordCount; }

    // The append buffer starts as a copy of the current record (blank at Eof), unmarked.
    bool AppendStart();
    // Blanks the append buffer: text blank, numbers 0.
    bool Blank();
    // Writes the append buffer as a new last record and stands on it.
    bool Append();
    // Batches nest; the outermost EndBatch writes what the batch appended. When that
    // fails the records stay in memory, in the table, and the next EndBatch (or Close)
    // tries again.
    void BeginBatch() { ++FBatchDepth; }
    bool EndBatch();
    // Appended records not yet in the file.
    uint32_t PendingRecords() const { return FRecordCount - FFileRecords; }
    bool Delete();
    bool Deleted() const;

private:
    friend class TXbEngine;
    friend class TXbField;

    bool Fail(std::string reason);
    bool FailClosed() { return Fail("table is not open"); }
    bool CheckWritable();
    bool Attach(int fd, const std::string& path, const std::vector<TXbFieldInfo>* expected);
    // Maps the file and cuts an unfinished append after the counted records into a file
    // named "<table>.cut-yymmdd_hhnnss" beside it; anything else there (more than one
    // append's records included) is refused.
    bool Repair(uint32_t count, uint64_t size);
    bool EnsureMapped(uint64_t size);
    bool MatchFields(const std::vector<TXbFieldInfo>& rows);
    void Detach();
    void AddRepair(const std::string& what);
    // The tags changed: the file is out of date until the next write.
    void IndexChanged();
    void ArmIndexTimer();
    // The index timer: starts a write of the file when the tags changed, or takes its next
    // step; a failure is one warning and the interval tries again.
    void IndexTimerTimer();
    // Ends a timed write under way; the file it was to replace is then out of date.
    void DiscardIndexSave();
    std::vector<const TXbTag*> IndexTags() const;
    bool HasStructuralFlag() const { return (FMap[kXbFlagsOffset] & kXbFlagStructural) != 0; }

    uint8_t* RecordAt(uint32_t recNo) const
    {
        if (recNo > FFileRecords)
            return const_cast<uint8_t*>(FPending.data()) + static_cast<size_t>(recNo - FFileRecords - 1) * FRecordLength;
        return FMap + FHeaderLength + static_cast<size_t>(recNo - 1) * FRecordLength;
    }
    // Writes the batch's records; true when none wait.
    bool WritePending();
    const uint8_t* Current() const;
    bool WriteField(uint32_t index, const uint8_t* bytes);
    void Touch();
    void StandOn(uint32_t recNo);
    void StandAtEof();
    // On the first (or last) record of the current order.
    void StandAtEnd(bool last);
    void SyncCursor();
    TXbTag* Selected() const { return FSelected < 0 ? nullptr : FTags[static_cast<size_t>(FSelected)].get(); }

    TXbEngine& FEngine;
    int FFd = -1;
    bool FWritable = false;
    std::string FFileName;
    std::string FError;
    std::string FRepairs;

    uint8_t* FMap = nullptr;
    size_t FMapLength = 0;
    uint32_t FHeaderLength = 0;
    uint32_t FRecordLength = 0;
    uint32_t FRecordCount = 0;
    // Records in the file; those after it wait in FPending, followed by room for the end mark.
    uint32_t FFileRecords = 0;
    std::vector<uint8_t> FPending;
    int FBatchDepth = 0;
    std::vector<TXbFieldDesc> FFields;
    std::vector<uint8_t> FBlank;
    // The record being appended, followed by the end mark, so one pwrite writes both.
    std::vector<uint8_t> FAppendBuffer;
    bool FAppending = false;
    bool FTouched = false;

    std::vector<std::unique_ptr<TXbTag>> FTags;
    std::string FIndexPath;
    // The tags changed since the file (or the timed write under way) took them.
    bool FIndexChanged = false;
    std::unique_ptr<Timer> FIndexTimer;
    TXbIndexSave FIndexSave;
    // Per field: whether some tag's key uses it.
    std::vector<uint8_t> FKeyField;
    std::vector<uint8_t> FKeyScratch;
    int FSelected = -1;
    TXbTag::TPos FPos;
    uint32_t FRecNo = 0;
    bool FEof = true;
    bool FBof = true;
};
