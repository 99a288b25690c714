/*
 * Keeps one engine handle for the whole process (TCbData). EnsureEngine creates it the first time
 * it is needed and CbData returns it. TTableBase opens or creates a .dbf table and its .cdx index
 * on that shared handle, and reports a failed open or any repair as a single warning line.
 * OpenOrCreate calls EnsureEngine before it uses CbData, and it closes any table already open
 * first. The rounding helpers do currency arithmetic in __int128 and clamp the result to int64.
 */
#include "store/KxCBDatabase.h"

#include <filesystem>

#include "foundation/KxLogLine.h"
#include "foundation/KxUtilsDir.h"
#include "platform/xbase/XbIndexFile.h"

namespace {

// A function-local static, so the slot exists from the first call and holds null until
// EnsureEngine fills it.
std::unique_ptr<TCbData>& CbDataSlot()
{
    static std::unique_ptr<TCbData> data;
    return data;
}

} // namespace

TCbData::TCbData() { Setup(); }

TCbData::~TCbData()
{
    Handle.Settings.AccessMode = kXbAccessShared;
    Handle.CloseAll();
}

void TCbData::Setup()
{
    // FoxPro 3.0 files with the Windows ANSI mark, writable. The engine has no record
    // locks, so the lock attempts, delays and automatic unlocking have nothing to set:
    // a table held by another opener fails at once.
    Handle.Settings.CodePage = kXbCodePageAnsi;
    Handle.Settings.ReadOnly = false;
}

TCbData* CbData() { return CbDataSlot().get(); }

TTableBase::TTableBase() = default;

TTableBase::~TTableBase() { Close(); }

void TTableBase::EnsureEngine()
{
    // Once made, the engine stays for the life of the process, so later calls return here.
    if (CbDataSlot())
        return;
    // A constructor that throws is swallowed: the slot stays null and OpenOrCreate then fails with
    // "no engine".
    try {
        CbDataSlot() = std::make_unique<TCbData>();
    } catch (...) {
    }
}

void TTableBase::SetPath(const std::string& path) { Path = path; }

void TTableBase::Warn(const std::string& line) const
{
    if (OnWarning)
        OnWarning(line);
    else
        WriteLogLine(line);
}

int32_t TTableBase::OpenOrCreate(const std::string& name, const std::vector<TXbFieldInfo>& fields,
                                 const std::vector<TXbTagInfo>& tags)
{
    // FileName is Path plus name plus ".dbf", so Path must already end in a separator: Path
    // "D:\x\" and name "RTData" give "D:\x\RTData.dbf".
    Close();
    Name = name;
    FileName = Path + name + ".dbf";
    OpenError.clear();
    EnsureEngine();
    if (!CbData())
        return FailOpen("no engine");
    try {
        TXbEngine& engine = CbData()->Handle;
        // Only deny-write and exclusive are passed through; every other value, including ones out
        // of range, becomes shared. These settings belong to the shared engine, so they are set
        // again on every open.
        engine.Settings.AccessMode =
            AccessMode == kXbAccessDenyWrite || AccessMode == kXbAccessExclusive ? AccessMode : kXbAccessShared;
        engine.Settings.ReadOnly = ReadOnly;
        // The table object is made once and reused across Close and later opens; its warnings go
        // through Warn.
        if (!TableHandle) {
            TableHandle = std::make_unique<TXbTable>(engine);
            TableHandle->OnWarning = [this](const std::string& line) { Warn(line); };
        }
        // The table's fields must be the rows given. A table created here, or one whose
        // index file is missing, is closed once its index is written and opened again, so
        // that it is attached as every existing table is.
        const std::string file = VolumePath(FileName);
        const std::string index = VolumePath(IndexFileName());
        std::error_code ec;
        // With an error code, exists returns false when the check itself fails, so an unreadable
        // path counts as missing.
        const bool exists = std::filesystem::exists(file, ec);
        // For example, a .dbf that exists with a missing .cdx opens the existing table (exists
        // true), builds the index, and then is closed and reopened.
        const bool created = !exists || (UseIndex && !std::filesystem::exists(index, ec));
        const auto open = [&](bool create) {
            return (create ? TableHandle->Create(file, fields) : TableHandle->Open(file, &fields)) &&
                   (!UseIndex || TableHandle->OpenIndex(tags, index));
        };
        bool ok = open(!exists);
        // Repairs from the first open and from the reopen are joined with "; ".
        std::string repairs = ok ? TableHandle->Repairs() : std::string();
        if (ok && created) {
            TableHandle->Close();
            ok = open(false);
            if (ok && !TableHandle->Repairs().empty())
                repairs += (repairs.empty() ? "" : "; ") + TableHandle->Repairs();
        }
        if (!ok)
            TableHandle->Close();
        if (!TableHandle->IsOpen())
            return FailOpen(TableHandle->Error());
        if (!repairs.empty())
            Warn("Repaired " + FileName + ": " + repairs);
        IsOpen = true;
        return 0;
    } catch (const std::exception& e) {
        Close();
        return FailOpen(e.what());
    }
}

int32_t TTableBase::FailOpen(const std::string& reason)
{
    // For example: "Error in Opening File D:\x\RTData.dbf (no engine)".
    OpenError = "Error in Opening File " + FileName + " (" + reason + ")";
    Warn(OpenError);
    return -1;
}

void TTableBase::Close()
{
    if (IsOpen && TableHandle) {
        IsOpen = false;
        TableHandle->Close();
    }
    IsOpen = false;
}

std::string TTableBase::IndexFileName() const { return Path + Name + ".cdx"; }

bool TTableBase::CloseAndDeleteIndex()
{
    Close();
    // The table is closed first, and both the index path and the table path are passed to the
    // delete.
    return XbDeleteIndex(VolumePath(IndexFileName()), VolumePath(FileName));
}

int32_t TTableBase::RecordCount() const
{
    if (!IsOpen || !TableHandle)
        return 0;
    // The engine's count is narrowed to int32.
    return static_cast<int32_t>(TableHandle->RecordCount());
}

void TTableBase::BeginBatch()
{
    if (IsOpen && TableHandle)
        TableHandle->BeginBatch();
}

void TTableBase::EndBatch()
{
    // A failed write is reported only while the table is open.
    if (IsOpen && TableHandle && !TableHandle->EndBatch())
        Warn("Cannot write " + FileName + " (" + TableHandle->Error() + ")");
}

TXbField TTableBase::FieldByName(const char* name) const
{
    return IsOpen && TableHandle ? TableHandle->Field(name) : TXbField();
}

void SetCurrencyField(TXbField field, int64_t value) { field.AssignCurrency(value); }

int64_t GetCurrencyField(TXbField field) { return field.AsCurrency(); }

int64_t RoundDiv(__int128 numerator, __int128 denominator)
{
    // Making the denominator positive means the remainder takes the numerator's sign, because C++
    // division truncates toward zero.
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    __int128 q = numerator / denominator;
    __int128 r = numerator % denominator;
    const bool negative = r < 0;
    if (negative)
        r = -r;
    // Halves go to even: 7/2 gives q=3 and r=1, and since q is odd the result is 4. 5/2 gives 2.
    // -7/2 gives q=-3 and r=-1, which rounds to -4.
    if (2 * r > denominator || (2 * r == denominator && (q & 1) != 0))
        q += negative ? -1 : 1;
    if (q > INT64_MAX)
        return INT64_MAX;
    if (q < INT64_MIN)
        return INT64_MIN;
    return static_cast<int64_t>(q);
}

int64_t AverageRate(uint32_t before, int64_t average, uint32_t added, int64_t rate, uint32_t after)
{
    // An empty total returns the old average and avoids dividing by zero.
    if (after == 0)
        return average;
    // Both products are taken in __int128, so no uint32 times int64 product can overflow. For
    // example, 100 at 10000 plus 50 at 13000, with after 150, gives 1,650,000 / 150 = 11000.
    const __int128 sum = static_cast<__int128>(before) * average + static_cast<__int128>(added) * rate;
    return RoundDiv(sum, after);
}
