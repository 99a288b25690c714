#include "platform/xbase/XbTable.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsString.h"
#include "platform/xbase/XbCdxFormat.h"
#include "platform/xbase/XbIndexFile.h"

namespace {

constexpr size_t kMapSlack = 1 << 20;
// Side files of cut bytes with one time stamp (repairs within one second).
constexpr int kMaxCutFiles = 1000;
// Between the steps of a timed index write, in ms: the loop serves what waits meanwhile.
constexpr int kIndexStepInterval = 1;

size_t PageRound(uint64_t n)
{
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    return static_cast<size_t>((n + page - 1) / page * page);
}

// Room for the file to grow before the mapping has to move.
size_t MapLengthFor(uint64_t size) { return PageRound(size + size / 2 + kMapSlack); }

std::string SystemError(const char* what, const std::string& path)
{
    return Format("%s %s: %s", what, path.c_str(), std::strerror(errno));
}

} // namespace

// ---- TXbField

bool TXbField::Valid() const { return FTable && FTable->IsOpen() && FIndex < FTable->FFields.size(); }

const uint8_t* TXbField::Data() const
{
    if (!Valid())
        return nullptr;
    return FTable->Current() + FTable->FFields[FIndex].Offset;
}

template <typename T>
T TXbField::ReadNumber(char type) const
{
    const uint8_t* p = Data();
    if (!p || FTable->FFields[FIndex].Type != type)
        return 0;
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

int32_t TXbField::AsInt() const { return ReadNumber<int32_t>('I'); }

int64_t TXbField::AsCurrency() const { return ReadNumber<int64_t>('Y'); }

char TXbField::AsChar() const
{
    const uint8_t* p = Data();
    return p ? static_cast<char>(p[0]) : ' ';
}

std::string_view TXbField::Bytes() const
{
    const uint8_t* p = Data();
    if (!p)
        return {};
    return {reinterpret_cast<const char*>(p), FTable->FFields[FIndex].Length};
}

bool TXbField::Store(const uint8_t* bytes) const
{
    if (!Valid())
        return FTable ? FTable->Fail("no such field, or the table is not open") : false;
    return FTable->WriteField(FIndex, bytes);
}

template <typename T>
bool TXbField::StoreNumber(char type, T value) const
{
    if (Valid() && FTable->FFields[FIndex].Type != type)
        return FTable->Fail(Format("field %s is not of type '%c'", FTable->FFields[FIndex].Name.c_str(), type));
    uint8_t b[sizeof value];
    std::memcpy(b, &value, sizeof value);
    return Store(b);
}

bool TXbField::AssignInt(int32_t value) { return StoreNumber('I', value); }

bool TXbField::AssignCurrency(int64_t value) { return StoreNumber('Y', value); }

bool TXbField::AssignChar(char c) { return Assign(std::string_view(&c, 1)); }

bool TXbField::Assign(std::string_view bytes)
{
    if (!Valid())
        return Store(nullptr);
    const TXbFieldDesc& f = FTable->FFields[FIndex];
    if (f.Type != 'C' && f.Type != 'Z')
        return FTable->Fail(Format("field %s is not a character field", f.Name.c_str()));
    uint8_t b[256];
    const size_t n = std::min<size_t>(bytes.size(), f.Length);
    std::memcpy(b, bytes.data(), n);
    std::memset(b + n, ' ', f.Length - n);
    return Store(b);
}

// ---- TXbTable: open and close

TXbTable::TXbTable(TXbEngine& engine) : FEngine(engine) {}

TXbTable::~TXbTable() { Close(); }

bool TXbTable::Fail(std::string reason)
{
    FError = std::move(reason);
    return false;
}

bool TXbTable::Open(const std::string& path, const std::vector<TXbFieldInfo>* expected)
{
    Close();
    FRepairs.clear();
    const TXbSettings& s = FEngine.Settings;
    // A pipe or a folder at the name is refused at once, never waited on; a writer follows
    // no link either.
    std::string error;
    const int fd = s.ReadOnly ? OpenFileToRead(path, error) : OpenRegularFile(path, O_RDWR, error);
    if (fd < 0)
        return Fail("cannot open " + error);
    // Writers do not share: there is no record locking to keep two in step.
    const bool exclusive = !s.ReadOnly || s.AccessMode == kXbAccessExclusive;
    if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        if (busy)
            return Fail(Format("%s is in use by another opener", path.c_str()));
        return Fail(SystemError("cannot lock", path));
    }
    FWritable = !s.ReadOnly;
    return Attach(fd, path, expected);
}

bool TXbTable::Create(const std::string& path, const std::vector<TXbFieldInfo>& rows)
{
    Close();
    FRepairs.clear();
    std::vector<TXbFieldDesc> fields;
    uint32_t recordLength = 0;
    std::string error;
    if (!XbLayoutFields(rows, fields, recordLength, error))
        return Fail(path + ": " + error);
    int year, month, day;
    DecodeDate(Now(), year, month, day);
    const std::vector<uint8_t> bytes = XbBuildTable(
        fields, recordLength, static_cast<uint8_t>(FEngine.Settings.CodePage), year, month, day);

    // Written under a temporary name and linked into place, so the table appears whole
    // or not at all, and never over an existing file.
    static std::atomic<unsigned> serial{0};
    const std::string temp = Format("%s.%d.%u.tmp", path.c_str(), static_cast<int>(getpid()), serial++);
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return Fail(SystemError("cannot create", temp));
    bool ok = flock(fd, LOCK_EX | LOCK_NB) == 0 && WriteAllAt(fd, bytes.data(), bytes.size(), 0);
    if (!ok)
        error = SystemError("cannot write", temp);
    else if (link(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        const std::string there = errno == EEXIST ? NonFileAt(path) : std::string();
        error = errno != EEXIST ? SystemError("cannot create", path) : there.empty() ? path + " exists already" : there;
    }
    unlink(temp.c_str());
    if (!ok) {
        ::close(fd);
        return Fail(error);
    }
    FWritable = true;
    return Attach(fd, path, &rows);
}

bool TXbTable::Attach(int fd, const std::string& path, const std::vector<TXbFieldInfo>* expected)
{
    FFd = fd;
    FFileName = path;
    struct stat st{};
    if (fstat(fd, &st) != 0) {
        const std::string reason = SystemError("cannot read", path);
        Detach();
        return Fail(reason);
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(size, kXbMaxHeaderLength)));
    TXbHeader header;
    std::string error;
    if (ReadAllAt(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()))
        error = SystemError("cannot read", path);
    else if (!XbParseHeader(head.data(), static_cast<size_t>(size), header, error))
        error = path + ": " + error;
    if (!error.empty()) {
        Detach();
        return Fail(error);
    }
    FHeaderLength = header.HeaderLength;
    FRecordLength = header.RecordLength;
    FFields = std::move(header.Fields);
    if (expected && !MatchFields(*expected)) {
        Detach();
        return false;
    }
    if (!Repair(header.RecordCount, size)) {
        Detach();
        return false;
    }

    FBlank.assign(FRecordLength, ' ');
    for (const TXbFieldDesc& f : FFields) {
        if (f.Type == 'I' || f.Type == 'Y')
            std::memset(FBlank.data() + f.Offset, 0, f.Length);
    }
    FAppendBuffer.assign(FRecordLength + 1, ' ');
    FAppendBuffer[FRecordLength] = kXbEofMark;
    FKeyField.assign(FFields.size(), 0);
    FEngine.Register(this);
    FError.clear();
    Top();
    return true;
}

bool TXbTable::MatchFields(const std::vector<TXbFieldInfo>& rows)
{
    std::vector<TXbFieldDesc> want;
    uint32_t recordLength = 0;
    std::string error;
    if (!XbLayoutFields(rows, want, recordLength, error))
        return Fail(FFileName + ": " + error);
    for (size_t i = 0; i < std::max(want.size(), FFields.size()); ++i) {
        if (i >= want.size() || i >= FFields.size() || want[i].Name != FFields[i].Name ||
            want[i].Type != FFields[i].Type || want[i].Length != FFields[i].Length) {
            const auto show = [](const std::vector<TXbFieldDesc>& v, size_t k) {
                return k < v.size() ? Format("%s %c(%u)", v[k].Name.c_str(), v[k].Type, v[k].Length)
                                    : std::string("nothing");
            };
            return Fail(Format("%s: field %zu is %s where %s is expected", FFileName.c_str(), i + 1,
                               show(FFields, i).c_str(), show(want, i).c_str()));
        }
        FFields[i].Unsigned = want[i].Unsigned;
    }
    return true;
}

bool TXbTable::Repair(uint32_t count, uint64_t size)
{
    // The header checks found the counted records and a byte after them in the file.
    const uint64_t end = FHeaderLength + static_cast<uint64_t>(count) * FRecordLength;
    FRecordCount = count;
    FFileRecords = count;
    if (!EnsureMapped(size))
        return false;
    const uint8_t* tail = FMap + end;
    const uint64_t length = size - end;
    if (length == 1 && tail[0] == kXbEofMark)
        return true;

    // What a writer killed in an append leaves after the counted records: the records (at
    // most kMaxAppendRecords) and the end mark go out in one write and the count follows,
    // and an append that failed put the end mark back where its records began. So each
    // record's first byte is a deletion byte, but the first may be the end mark and the
    // file may end with it.
    if (length > static_cast<uint64_t>(kMaxAppendRecords) * FRecordLength + 1)
        return Fail(Format("%s: the %llu bytes after record %u are more than an append writes (%u records of %u "
                           "bytes and the end mark)",
                           FFileName.c_str(), static_cast<unsigned long long>(length), count, kMaxAppendRecords,
                           FRecordLength));
    for (uint64_t at = 0; at < length; at += FRecordLength) {
        const uint8_t b = tail[at];
        if (b != kXbActive && b != kXbDeleted && !(b == kXbEofMark && (at == 0 || at == length - 1)))
            return Fail(Format("%s: the %llu bytes after record %u are not an unfinished append (byte 0x%02X at "
                               "offset %llu)",
                               FFileName.c_str(), static_cast<unsigned long long>(length), count, b,
                               static_cast<unsigned long long>(end + at)));
    }
    const std::string what = Format("%llu bytes after record %u, an append that did not finish",
                                     static_cast<unsigned long long>(length), count);
    if (!FWritable) {
        // Read only: the file stays as it is and the table shows the counted records.
        FRepairs = "not repaired (read only): " + what;
        return true;
    }
    // The cut bytes are kept beside the table, on the disk, before the file loses them.
    const std::string stem = FFileName + ".cut-" + FormatDateTime("yymmdd_hhnnss", Now());
    std::string kept = stem;
    for (int n = 2; access(kept.c_str(), F_OK) == 0; ++n) {
        if (n > kMaxCutFiles)
            return Fail(Format("%s: no free name for the cut bytes beside it", FFileName.c_str()));
        kept = Format("%s-%d", stem.c_str(), n);
    }
    if (!ReplaceFile(kept, tail, static_cast<size_t>(length), true))
        return Fail(SystemError("cannot keep the cut bytes in", kept));
    if (ftruncate(FFd, static_cast<off_t>(end + 1)) != 0 || !WriteAllAt(FFd, &kXbEofMark, 1, end))
        return Fail(SystemError("cannot repair", FFileName));
    FRepairs = what + ", cut and kept in " + kept;
    return true;
}

bool TXbTable::EnsureMapped(uint64_t size)
{
    if (FMap && size <= FMapLength)
        return true;
    const size_t length = MapLengthFor(size);
    void* p;
    if (!FMap)
        p = mmap(nullptr, length, FWritable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, FFd, 0);
    else
        p = mremap(FMap, FMapLength, length, MREMAP_MAYMOVE);
    if (p == MAP_FAILED)
        return Fail(SystemError("cannot map", FFileName));
    FMap = static_cast<uint8_t*>(p);
    FMapLength = length;
    return true;
}

void TXbTable::Detach()
{
    if (FMap)
        munmap(FMap, FMapLength);
    FMap = nullptr;
    FMapLength = 0;
    if (FFd >= 0)
        ::close(FFd); // releases the lock
    FFd = -1;
    FWritable = false;
    FFields.clear();
    FIndexSave.Discard();
    FTags.clear();
    FIndexPath.clear();
    FIndexChanged = false;
    FIndexTimer.reset();
    FKeyField.clear();
    FSelected = -1;
    FRecordCount = 0;
    FFileRecords = 0;
    FPending.clear();
    FBatchDepth = 0;
    FAppending = false;
    FTouched = false;
    StandAtEof();
}

void TXbTable::Close()
{
    if (FFd < 0)
        return;
    // The batch's records, then the index that counts them.
    if (!FlushIndex() && OnWarning)
        OnWarning(FError);
    FEngine.Unregister(this);
    Detach();
}

void TXbTable::AddRepair(const std::string& what)
{
    if (!FRepairs.empty())
        FRepairs += "; ";
    FRepairs += what;
}

TXbField TXbTable::Field(std::string_view name)
{
    const std::string upper = UpperCase(name);
    for (size_t i = 0; i < FFields.size(); ++i) {
        if (FFields[i].Name == upper)
            return TXbField(this, static_cast<uint32_t>(i));
    }
    Fail(Format("%s: no field %s", FFileName.c_str(), upper.c_str()));
    return TXbField(this, UINT32_MAX);
}

// ---- tags

bool TXbTable::OpenIndex(const std::vector<TXbTagInfo>& rows, const std::string& indexPath)
{
    if (!IsOpen())
        return FailClosed();
    std::vector<std::unique_ptr<TXbTag>> tags;
    std::vector<TXbTag*> filled;
    for (const TXbTagInfo& info : rows) {
        const std::string name = UpperCase(info.Name);
        const auto same = [&](const std::unique_ptr<TXbTag>& t) { return t->Name() == name; };
        if (!XbValidName(name) || std::any_of(tags.begin(), tags.end(), same))
            return Fail(Format("%s: tag name \"%s\" is not valid or is taken", FFileName.c_str(), info.Name.c_str()));
        if (info.Expression.size() > kCdxMaxExpression)
            return Fail(Format("%s: the key of tag %s is longer than %zu characters", FFileName.c_str(),
                               name.c_str(), kCdxMaxExpression));
        TXbKeyExpr key;
        std::string error;
        if (!key.Compile(info.Expression, FFields, error))
            return Fail(FFileName + ": " + error);
        tags.push_back(std::make_unique<TXbTag>(name, info.Expression, std::move(key)));
        filled.push_back(tags.back().get());
    }
    // The index is kept in that file: whatever else stands there is refused, not worked
    // around, as a table's own name is.
    if (FWritable) {
        const std::string there = NonFileAt(indexPath);
        if (!there.empty())
            return Fail(there);
    }
    // The tags are built over the mapped records, so a batch's records go to the file first.
    if (!WritePending())
        return false;

    const uint8_t* records = FRecordCount ? RecordAt(1) : nullptr;
    std::string why;
    const TXbIndexLoad load = XbLoadIndex(indexPath, records, FRecordLength, FRecordCount, filled, why);
    if (load != TXbIndexLoad::Loaded) {
        for (TXbTag* tag : filled)
            tag->Build(records, FRecordLength, FRecordCount);
        // A new index is no repair; one that was lost or does not fit the records is.
        if (load == TXbIndexLoad::Rejected || HasStructuralFlag()) {
            const std::string what =
                load == TXbIndexLoad::Missing ? "index file missing" : "index file not used (" + why + ")";
            AddRepair(FWritable ? what + ", rebuilt from the records" : "not repaired (read only): " + what);
        }
    }
    FIndexSave.Discard();
    // A writer killed during a write left its new file; this table's lock makes it ours.
    if (FWritable) {
        const TNewFile::TLeftovers leftovers = TNewFile::RemoveLeftovers(indexPath);
        for (const std::string& name : leftovers.Removed)
            AddRepair("unfinished index file " + name + " removed");
        for (const std::string& name : leftovers.Kept)
            AddRepair("file " + name + " kept: named as an older version's unfinished index file, it may be a copy");
    }
    FTags = std::move(tags);
    FKeyField.assign(FFields.size(), 0);
    size_t keys = 0;
    for (const auto& tag : FTags) {
        for (uint32_t f = 0; f < FFields.size(); ++f) {
            if (tag->Key().Uses(f))
                FKeyField[f] = 1;
        }
        keys += tag->KeyLength();
    }
    // Room for every tag's key before and after a change of a key field.
    FKeyScratch.assign(2 * keys, 0);
    FSelected = -1;
    FIndexPath = indexPath;
    FIndexChanged = false;
    if (FWritable) {
        if (load == TXbIndexLoad::Loaded) {
            FMap[kXbFlagsOffset] |= kXbFlagStructural;
        } else {
            FIndexChanged = true;
            if (!FlushIndex())
                AddRepair("index kept in memory only: " + FError);
        }
    }
    return true;
}

bool TXbTable::FlushIndex()
{
    if (!IsOpen())
        return FailClosed();
    // The index never counts records the file does not hold yet.
    if (!WritePending())
        return false;
    DiscardIndexSave();
    if (!FIndexChanged)
        return true;
    std::string error;
    if (!XbSaveIndex(FIndexPath, IndexTags(), FRecordCount, error)) {
        ArmIndexTimer();
        return Fail(error);
    }
    FIndexChanged = false;
    FMap[kXbFlagsOffset] |= kXbFlagStructural;
    if (FIndexTimer)
        FIndexTimer->SetEnabled(false);
    return true;
}

std::vector<const TXbTag*> TXbTable::IndexTags() const
{
    std::vector<const TXbTag*> tags;
    for (const auto& tag : FTags)
        tags.push_back(tag.get());
    return tags;
}

void TXbTable::DiscardIndexSave()
{
    if (!FIndexSave.Active())
        return;
    FIndexSave.Discard();
    FIndexChanged = true;
}

void TXbTable::IndexChanged()
{
    if (FIndexChanged)
        return;
    FIndexChanged = true;
    // A write under way took the tags before this change: its end arms the interval.
    if (!FIndexSave.Active())
        ArmIndexTimer();
}

void TXbTable::ArmIndexTimer()
{
    if (!FIndexTimer) {
        FIndexTimer = CreateTimer();
        FIndexTimer->OnTimer = [this] { IndexTimerTimer(); };
    }
    FIndexTimer->SetInterval(FEngine.Settings.IndexWriteInterval);
    FIndexTimer->SetEnabled(true);
}

void TXbTable::IndexTimerTimer()
{
    std::string error;
    if (!FIndexSave.Active()) {
        if (!FIndexChanged) {
            FIndexTimer->SetEnabled(false);
            return;
        }
        // The file counts the records the table file holds when it starts; what comes
        // after marks the tags changed again, for the next write.
        if (!WritePending() || !FIndexSave.Start(FIndexPath, IndexTags(), FRecordCount, error)) {
            if (!error.empty())
                Fail(error);
            if (OnWarning)
                OnWarning(FError);
            return;
        }
        FIndexChanged = false;
        FIndexTimer->SetInterval(kIndexStepInterval);
    }
    const TXbIndexSave::TStep step = FIndexSave.Step(std::max<uint32_t>(FEngine.Settings.IndexStepEntries, 1), error);
    if (step == TXbIndexSave::TStep::More)
        return;
    if (step == TXbIndexSave::TStep::Done)
        FMap[kXbFlagsOffset] |= kXbFlagStructural;
    else
        FIndexChanged = true;
    FIndexTimer->SetInterval(FEngine.Settings.IndexWriteInterval);
    FIndexTimer->SetEnabled(FIndexChanged);
    if (step == TXbIndexSave::TStep::Failed) {
        Fail(error);
        if (OnWarning)
            OnWarning(FError);
    }
}

bool TXbTable::SelectTag(std::string_view name)
{
    if (!IsOpen())
        return FailClosed();
    int found = -1;
    if (!name.empty()) {
        const std::string upper = UpperCase(name);
        for (size_t i = 0; i < FTags.size(); ++i) {
            if (FTags[i]->Name() == upper)
                found = static_cast<int>(i);
        }
        if (found < 0)
            return Fail(Format("%s: no tag %s", FFileName.c_str(), upper.c_str()));
    }
    FSelected = found;
    SyncCursor();
    return true;
}

const TXbTag* TXbTable::SelectedTag() const { return Selected(); }

bool TXbTable::Reindex()
{
    if (!IsOpen())
        return FailClosed();
    if (!WritePending())
        return false;
    for (auto& tag : FTags)
        tag->Build(FRecordCount ? RecordAt(1) : nullptr, FRecordLength, FRecordCount);
    SyncCursor();
    if (!FWritable || FIndexPath.empty())
        return true;
    FIndexChanged = true;
    return FlushIndex();
}

// ---- moving

const uint8_t* TXbTable::Current() const
{
    if (FAppending)
        return FAppendBuffer.data();
    return FRecNo ? RecordAt(FRecNo) : FBlank.data();
}

void TXbTable::StandAtEof()
{
    FRecNo = 0;
    FEof = true;
    FBof = FRecordCount == 0;
    FAppending = false;
    if (const TXbTag* tag = Selected())
        FPos = tag->End();
}

void TXbTable::StandOn(uint32_t recNo)
{
    FRecNo = recNo;
    FEof = false;
    FBof = false;
    FAppending = false;
}

void TXbTable::SyncCursor()
{
    const TXbTag* tag = Selected();
    if (!tag)
        return;
    if (FRecNo == 0) {
        FPos = tag->End();
        return;
    }
    uint8_t* key = FKeyScratch.data();
    tag->Key().Build(RecordAt(FRecNo), key);
    FPos = tag->Find(key, FRecNo);
}

void TXbTable::StandAtEnd(bool last)
{
    if (const TXbTag* tag = Selected()) {
        FPos = last ? tag->Last() : tag->First();
        if (tag->AtEnd(FPos))
            return StandAtEof();
        return StandOn(tag->RecNoAt(FPos));
    }
    if (FRecordCount == 0)
        return StandAtEof();
    StandOn(last ? FRecordCount : 1);
}

void TXbTable::Top() { StandAtEnd(false); }

void TXbTable::Bottom() { StandAtEnd(true); }

void TXbTable::Skip(int32_t n)
{
    if (!IsOpen())
        return;
    FAppending = false;
    const TXbTag* tag = Selected();
    for (; n > 0 && !FEof; --n) {
        if (tag) {
            FPos = tag->Next(FPos);
            if (tag->AtEnd(FPos))
                StandAtEof();
            else
                StandOn(tag->RecNoAt(FPos));
        } else if (FRecNo >= FRecordCount) {
            StandAtEof();
        } else {
            StandOn(FRecNo + 1);
        }
    }
    for (; n < 0; ++n) {
        if (FEof) {
            Bottom();
            if (FEof) {
                FBof = true;
                return;
            }
            continue;
        }
        TXbTag::TPos p = FPos;
        if (tag ? !tag->Prev(p) : FRecNo <= 1) {
            FBof = true;
            return;
        }
        if (tag) {
            FPos = p;
            StandOn(tag->RecNoAt(p));
        } else {
            StandOn(FRecNo - 1);
        }
    }
}

bool TXbTable::Go(uint32_t recNo)
{
    if (!IsOpen())
        return FailClosed();
    if (recNo < 1 || recNo > FRecordCount) {
        StandAtEof();
        return Fail(Format("%s: no record %u", FFileName.c_str(), recNo));
    }
    StandOn(recNo);
    SyncCursor();
    return true;
}

bool TXbTable::SeekN(const void* key, uint32_t n)
{
    if (!IsOpen())
        return FailClosed();
    const TXbTag* tag = Selected();
    if (!tag)
        return Fail(FFileName + ": seek without a selected tag");
    n = std::min(n, tag->KeyLength());
    FPos = tag->LowerBound(static_cast<const uint8_t*>(key), n);
    if (tag->AtEnd(FPos)) {
        StandAtEof();
        return false;
    }
    StandOn(tag->RecNoAt(FPos));
    return std::memcmp(tag->KeyAt(FPos), key, n) == 0;
}

bool TXbTable::SeekDouble(double value)
{
    if (!IsOpen())
        return FailClosed();
    const TXbTag* tag = Selected();
    if (!tag || !tag->Key().Numeric())
        return Fail(FFileName + ": numeric seek without a numeric tag");
    const bool isUnsigned = tag->Key().NumericUnsigned();
    const double lo = isUnsigned ? 0.0 : -2147483648.0;
    const double hi = isUnsigned ? 4294967295.0 : 2147483647.0;
    if (std::isnan(value) || value > hi) {
        StandAtEof();
        return false;
    }
    const double target = value < lo ? lo : std::ceil(value);
    const uint32_t bits = isUnsigned ? static_cast<uint32_t>(target)
                                     : static_cast<uint32_t>(static_cast<int32_t>(target));
    uint8_t key[4];
    XbNumberKey(bits, isUnsigned, key);
    return SeekN(key, 4) && target == value;
}

// ---- changing

void TXbTable::Touch()
{
    if (FTouched)
        return;
    FTouched = true;
    int year, month, day;
    DecodeDate(Now(), year, month, day);
    XbStoreDate(FMap, year, month, day);
}

bool TXbTable::CheckWritable()
{
    if (!IsOpen())
        return FailClosed();
    if (!FWritable)
        return Fail(FFileName + " is open read only");
    return true;
}

bool TXbTable::WriteField(uint32_t index, const uint8_t* bytes)
{
    if (!CheckWritable())
        return false;
    const TXbFieldDesc& f = FFields[index];
    if (FAppending) {
        std::memcpy(FAppendBuffer.data() + f.Offset, bytes, f.Length);
        return true;
    }
    if (FRecNo == 0)
        return Fail(FFileName + ": no current record to change");
    uint8_t* record = RecordAt(FRecNo);
    if (std::memcmp(record + f.Offset, bytes, f.Length) == 0)
        return true;
    Touch();
    if (!FKeyField[index]) {
        std::memcpy(record + f.Offset, bytes, f.Length);
        return true;
    }
    // A key field: move the record's entry in every tag whose key changes.
    uint8_t* before = FKeyScratch.data();
    uint8_t* after = before + FKeyScratch.size() / 2;
    size_t at = 0;
    for (auto& tag : FTags) {
        if (tag->Key().Uses(index)) {
            tag->Key().Build(record, before + at);
            at += tag->KeyLength();
        }
    }
    std::memcpy(record + f.Offset, bytes, f.Length);
    at = 0;
    for (auto& tag : FTags) {
        if (!tag->Key().Uses(index))
            continue;
        tag->Key().Build(record, after + at);
        if (std::memcmp(before + at, after + at, tag->KeyLength()) != 0) {
            tag->Remove(before + at, FRecNo);
            tag->Insert(after + at, FRecNo);
            IndexChanged();
        }
        at += tag->KeyLength();
    }
    SyncCursor();
    return true;
}

bool TXbTable::AppendStart()
{
    if (!CheckWritable())
        return false;
    std::memcpy(FAppendBuffer.data(), Current(), FRecordLength);
    FAppendBuffer[0] = kXbActive;
    FAppending = true;
    return true;
}

bool TXbTable::Blank()
{
    if (!FAppending)
        return Fail(FFileName + ": blank outside an append");
    std::memcpy(FAppendBuffer.data(), FBlank.data(), FRecordLength);
    return true;
}

bool TXbTable::Append()
{
    if (!FAppending)
        return Fail(FFileName + ": append without AppendStart");
    if (FRecordCount == UINT32_MAX)
        return Fail(FFileName + " is full");
    if (FBatchDepth > 0) {
        // Kept in memory until the batch ends, where it is read and changed meanwhile.
        const size_t at = static_cast<size_t>(FRecordCount - FFileRecords) * FRecordLength;
        FPending.resize(at + FRecordLength);
        std::memcpy(FPending.data() + at, FAppendBuffer.data(), FRecordLength);
    } else {
        if (!WritePending())
            return false;
        const uint64_t end = FHeaderLength + static_cast<uint64_t>(FRecordCount) * FRecordLength;
        // Record and end mark in one write; the count follows only once both are there.
        if (!WriteAllAt(FFd, FAppendBuffer.data(), FAppendBuffer.size(), end)) {
            const std::string reason = SystemError("cannot append to", FFileName);
            WriteAllAt(FFd, &kXbEofMark, 1, end);
            return Fail(reason);
        }
        if (!EnsureMapped(end + FRecordLength + 1))
            return false;
        FFileRecords = FRecordCount + 1;
        XbStoreRecordCount(FMap, FFileRecords);
    }
    Touch();
    ++FRecordCount;
    const uint8_t* record = RecordAt(FRecordCount);
    for (auto& tag : FTags) {
        tag->Key().Build(record, FKeyScratch.data());
        tag->Insert(FKeyScratch.data(), FRecordCount);
    }
    if (!FTags.empty())
        IndexChanged();
    StandOn(FRecordCount);
    SyncCursor();
    return true;
}

bool TXbTable::EndBatch()
{
    if (FBatchDepth > 0 && --FBatchDepth > 0)
        return true;
    return WritePending();
}

bool TXbTable::WritePending()
{
    // In steps of at most kMaxAppendRecords, each with the end mark in one write and the
    // count raised once it is there, so a kill leaves no more than one step uncounted.
    if (FFileRecords == FRecordCount)
        return true;
    size_t written = 0;
    bool ok = true;
    FPending.push_back(kXbEofMark);
    while (FFileRecords < FRecordCount) {
        const uint32_t n = std::min(FRecordCount - FFileRecords, kMaxAppendRecords);
        const size_t bytes = static_cast<size_t>(n) * FRecordLength;
        const uint64_t end = FHeaderLength + static_cast<uint64_t>(FFileRecords) * FRecordLength;
        // The end mark in the byte after the step for the write, the record there after it.
        uint8_t& after = FPending[written + bytes];
        const uint8_t kept = after;
        after = kXbEofMark;
        const bool done = WriteAllAt(FFd, FPending.data() + written, bytes + 1, end);
        after = kept;
        if (!done) {
            const std::string reason = SystemError("cannot append to", FFileName);
            WriteAllAt(FFd, &kXbEofMark, 1, end);
            ok = Fail(reason);
            break;
        }
        if (!EnsureMapped(end + bytes + 1)) {
            ok = false;
            break;
        }
        FFileRecords += n;
        written += bytes;
        XbStoreRecordCount(FMap, FFileRecords);
    }
    FPending.pop_back();
    FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(written));
    return ok;
}

bool TXbTable::Delete()
{
    if (!CheckWritable())
        return false;
    if (FAppending) {
        FAppendBuffer[0] = kXbDeleted;
        return true;
    }
    if (FRecNo == 0)
        return Fail(FFileName + ": no current record to mark");
    Touch();
    RecordAt(FRecNo)[0] = kXbDeleted;
    return true;
}

bool TXbTable::Deleted() const { return IsOpen() && Current()[0] == kXbDeleted; }
