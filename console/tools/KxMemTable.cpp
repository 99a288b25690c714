#include "console/tools/KxMemTable.h"

#include <algorithm>
#include <cstring>

#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsString.h"

TMemTable::TMemTable(std::string tableName) : TableName(std::move(tableName)) {}

TMemTable::~TMemTable() = default;

void TMemTable::Notify(TTableChange change)
{
    if (FUpdateDepth > 0) {
        // Structure says more than Rows, Rows more than Current.
        if (!FDeferred || change < *FDeferred)
            FDeferred = change;
        return;
    }
    // An observer may unsubscribe while it is told.
    const auto observers = FObservers;
    for (const auto& [id, observer] : observers)
        observer(change);
}

void TMemTable::EndUpdate()
{
    if (FUpdateDepth == 0 || --FUpdateDepth > 0 || !FDeferred)
        return;
    const TTableChange change = *FDeferred;
    FDeferred.reset();
    Notify(change);
}

int TMemTable::Subscribe(TObserver observer)
{
    FObservers.emplace_back(FNextObserver, std::move(observer));
    return FNextObserver++;
}

void TMemTable::Unsubscribe(int id)
{
    std::erase_if(FObservers, [id](const auto& o) { return o.first == id; });
}

// ---- Fields ----

void TMemTable::DefineFields(std::vector<TMemField> fields)
{
    FFields = std::move(fields);
    FCells.clear();
    FIndexDefs.clear();
    FIndexName.clear();
    FIndexField = -1;
    FFilterText.clear();
    FFilter.reset();
    FFiltered = false;
    FCurrentRow = -1;
    FStale = true;
    Notify(TTableChange::Structure);
}

int32_t TMemTable::FindField(std::string_view name) const
{
    for (size_t i = 0; i < FFields.size(); ++i)
        if (SameText(FFields[i].FieldName, name))
            return static_cast<int32_t>(i);
    return -1;
}

void TMemTable::SetFieldVisible(int32_t field, bool visible)
{
    FFields[static_cast<size_t>(field)].Visible = visible;
    Notify(TTableChange::Structure);
}

void TMemTable::SetDisplayLabel(int32_t field, std::string label)
{
    FFields[static_cast<size_t>(field)].DisplayLabel = std::move(label);
    Notify(TTableChange::Structure);
}

void TMemTable::MoveField(int32_t from, int32_t to)
{
    const auto n = static_cast<int32_t>(FFields.size());
    to = std::clamp(to, 0, n - 1);
    if (from < 0 || from >= n || from == to)
        return;
    auto rotate = [from, to](auto first) {
        if (from < to)
            std::rotate(first + from, first + from + 1, first + to + 1);
        else
            std::rotate(first + to, first + from, first + from + 1);
    };
    rotate(FFields.begin());
    for (size_t at = 0; at < FCells.size(); at += FFields.size())
        rotate(FCells.begin() + static_cast<ptrdiff_t>(at));
    // Field numbers moved: the index and the filter find theirs again.
    SetIndexName(FIndexName);
    if (FFilter)
        FFilter = std::make_unique<TFilterExpr>(FFilterText, FFields);
    FStale = true;
    Notify(TTableChange::Structure);
}

// ---- Rows ----

void TMemTable::AppendRecord(std::vector<TFieldValue> values)
{
    if (FFields.empty())
        return;
    values.resize(FFields.size());
    const int32_t row = RowCount();
    for (size_t i = 0; i < values.size(); ++i)
        FCells.push_back(FieldValueOf(FFields[i], std::move(values[i])));
    // In a bulk change the view is built once, when it is next read.
    if (FUpdateDepth > 0)
        FStale = true;
    if (!FStale) {
        // The new row has the highest number, so it goes after the rows of an equal key.
        auto place = [this, row](std::vector<int32_t>& rows) {
            const auto at = FIndexField < 0 ? rows.end()
                                            : std::upper_bound(rows.begin(), rows.end(), row,
                                                               [this](int32_t a, int32_t b) { return Before(a, b); });
            const auto inserted = rows.insert(at, row);
            return static_cast<int32_t>(inserted - rows.begin());
        };
        place(FOrder);
        if (RowPasses(row)) {
            FCurrentPos = place(FView);
            FCurrentRow = row;
        }
    } else if (RowPasses(row)) {
        FCurrentRow = row;
    }
    Notify(TTableChange::Rows);
}

void TMemTable::SetCell(int32_t row, int32_t field, TFieldValue value)
{
    FCells[static_cast<size_t>(row) * FFields.size() + static_cast<size_t>(field)] =
        FieldValueOf(FFields[static_cast<size_t>(field)], std::move(value));
    // The row may move in the order, or pass the filter no longer.
    if (field == FIndexField || FFiltered)
        FStale = true;
    Notify(TTableChange::Rows);
}

void TMemTable::Reserve(int32_t rows)
{
    FCells.reserve(static_cast<size_t>(std::max(rows, 0)) * FFields.size());
}

void TMemTable::EmptyTable()
{
    FCells.clear();
    FOrder.clear();
    FView.clear();
    FStale = false;
    FCurrentRow = -1;
    FCurrentPos = -1;
    Notify(TTableChange::Rows);
}

void TMemTable::DeleteRecord()
{
    const int32_t pos = RecNo();
    if (pos < 0)
        return;
    const int32_t row = FCurrentRow;
    DeleteWhere([row](int32_t r) { return r == row; });
    SetRecNo(pos);
}

void TMemTable::DeleteWhere(const std::function<bool(int32_t row)>& test)
{
    Rebuild();
    std::vector<bool> gone(static_cast<size_t>(RowCount()), false);
    bool any = false;
    for (const int32_t row : FView) {
        if (test(row)) {
            gone[static_cast<size_t>(row)] = true;
            any = true;
        }
    }
    if (!any)
        return;
    const size_t width = FFields.size();
    size_t to = 0;
    for (size_t row = 0; row < gone.size(); ++row) {
        if (gone[row])
            continue;
        if (to != row)
            std::move(FCells.begin() + static_cast<ptrdiff_t>(row * width),
                      FCells.begin() + static_cast<ptrdiff_t>((row + 1) * width),
                      FCells.begin() + static_cast<ptrdiff_t>(to * width));
        ++to;
    }
    FCells.resize(to * width);
    FCurrentRow = -1;
    FStale = true;
    Notify(TTableChange::Rows);
}

std::string TMemTable::DisplayText(int32_t row, int32_t field) const
{
    return FieldDisplayText(FFields[static_cast<size_t>(field)], Cell(row, field));
}

std::string TMemTable::DisplayText(int32_t row, std::string_view fieldName) const
{
    const int32_t field = FindField(fieldName);
    return field < 0 ? std::string() : DisplayText(row, field);
}

// ---- The view ----

bool TMemTable::Before(int32_t a, int32_t b) const
{
    int c = CompareFieldValues(Cell(a, FIndexField), Cell(b, FIndexField));
    if (FIndexDescending)
        c = -c;
    return c != 0 ? c < 0 : a < b;
}

void TMemTable::SortRows(std::vector<int32_t>& rows) const
{
    // The keys side by side, so that the sort compares plain values (null: a flag first);
    // equal keys keep the order rows came in, whichever the direction.
    const size_t n = rows.size();
    std::vector<uint8_t> present(n);
    const bool text = FFields[static_cast<size_t>(FIndexField)].DataType == TFieldType::String;
    std::vector<std::string_view> texts(text ? n : 0);
    // The first 8 bytes of a text as a number that orders as the bytes do.
    std::vector<uint64_t> prefixes(text ? n : 0);
    std::vector<double> numbers(text ? 0 : n);
    for (size_t i = 0; i < n; ++i) {
        const TFieldValue& v = Cell(static_cast<int32_t>(i), FIndexField);
        present[i] = !std::holds_alternative<std::monostate>(v);
        if (text) {
            if (const auto* str = std::get_if<std::string>(&v)) {
                texts[i] = *str;
                uint64_t p = 0;
                for (size_t k = 0; k < 8; ++k)
                    p = p << 8 | (k < str->size() ? static_cast<uint8_t>((*str)[k]) : 0);
                prefixes[i] = p;
            }
        } else {
            numbers[i] = FieldValueNumber(v);
        }
    }
    const bool descending = FIndexDescending;
    auto compare = [&](int32_t a, int32_t b) {
        int c = present[static_cast<size_t>(a)] - present[static_cast<size_t>(b)];
        if (c == 0 && present[static_cast<size_t>(a)]) {
            if (text) {
                const uint64_t p = prefixes[static_cast<size_t>(a)], q = prefixes[static_cast<size_t>(b)];
                const int t = p != q ? (p < q ? -1 : 1) : texts[static_cast<size_t>(a)].compare(texts[static_cast<size_t>(b)]);
                c = t < 0 ? -1 : t > 0 ? 1 : 0;
            } else {
                const double x = numbers[static_cast<size_t>(a)], y = numbers[static_cast<size_t>(b)];
                c = x < y ? -1 : x > y ? 1 : 0;
            }
        }
        if (descending)
            c = -c;
        return c != 0 ? c < 0 : a < b;
    };
    std::sort(rows.begin(), rows.end(), compare);
}

void TMemTable::Rebuild() const
{
    if (!FStale)
        return;
    FStale = false;
    const int32_t rows = RowCount();
    FOrder.resize(static_cast<size_t>(rows));
    for (int32_t i = 0; i < rows; ++i)
        FOrder[static_cast<size_t>(i)] = i;
    if (FIndexField >= 0)
        SortRows(FOrder);
    FView.clear();
    for (const int32_t row : FOrder)
        if (RowPasses(row))
            FView.push_back(row);
    const auto at = std::find(FView.begin(), FView.end(), FCurrentRow);
    FCurrentPos = at != FView.end() ? static_cast<int32_t>(at - FView.begin()) : FView.empty() ? -1 : 0;
}

int32_t TMemTable::RecordCount() const
{
    Rebuild();
    return static_cast<int32_t>(FView.size());
}

int32_t TMemTable::RowAt(int32_t position) const
{
    Rebuild();
    return FView[static_cast<size_t>(position)];
}

int32_t TMemTable::RecNo() const
{
    Rebuild();
    return FCurrentPos;
}

int32_t TMemTable::CurrentRow() const
{
    const int32_t pos = RecNo();
    return pos < 0 ? -1 : FView[static_cast<size_t>(pos)];
}

void TMemTable::SetRecNo(int32_t position)
{
    Rebuild();
    if (FView.empty()) {
        FCurrentPos = FCurrentRow = -1;
    } else {
        FCurrentPos = std::clamp(position, 0, static_cast<int32_t>(FView.size()) - 1);
        FCurrentRow = FView[static_cast<size_t>(FCurrentPos)];
    }
    Notify(TTableChange::Current);
}

// ---- Indexes ----

void TMemTable::AddIndex(std::string name, std::string fieldName, bool descending)
{
    FIndexDefs.push_back({std::move(name), std::move(fieldName), descending});
}

const TIndexDef* TMemTable::ActiveIndex() const
{
    for (const TIndexDef& d : FIndexDefs)
        if (SameText(d.Name, FIndexName))
            return &d;
    return nullptr;
}

bool TMemTable::SetIndexName(const std::string& name)
{
    const std::string before = FIndexName;
    FIndexName = name;
    const TIndexDef* def = name.empty() ? nullptr : ActiveIndex();
    const int32_t field = def ? FindField(def->FieldName) : -1;
    if (!name.empty() && field < 0) {
        FIndexName = before;
        return false;
    }
    FIndexField = field;
    FIndexDescending = def && def->Descending;
    FStale = true;
    Notify(TTableChange::Rows);
    return true;
}

// ---- Filter ----

void TMemTable::SetFilter(const std::string& text)
{
    std::unique_ptr<TFilterExpr> compiled;
    if (!Trim(text).empty())
        compiled = std::make_unique<TFilterExpr>(text, FFields);
    FFilter = std::move(compiled);
    FFilterText = text;
    if (FFiltered) {
        FStale = true;
        Notify(TTableChange::Rows);
    }
}

void TMemTable::SetFiltered(bool on)
{
    if (FFiltered == on)
        return;
    FFiltered = on;
    FStale = true;
    Notify(TTableChange::Rows);
}

bool TMemTable::RowPasses(int32_t row) const
{
    return !FFiltered || !FFilter || FFilter->Matches(&FCells[static_cast<size_t>(row) * FFields.size()]);
}

// ---- The table file ----
//
// "KXDS2" and a version byte 1; the field count (uint32), then per field its type byte,
// size (int32), visibility byte, name and title; the row count (uint32), then every value
// as a tag byte (0 null, 1 text, 2 whole number, 3 number, 4 flag) and its bytes. Texts are a
// uint32 length and the bytes. Little-endian throughout.

namespace {

constexpr char kMagic[] = "KXDS2";
constexpr uint8_t kVersion = 1;
constexpr uint32_t kMaxFields = 1024;

template <typename T>
void Put(std::string& out, T v)
{
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void PutText(std::string& out, std::string_view s)
{
    Put(out, static_cast<uint32_t>(s.size()));
    out += s;
}

class TReader {
public:
    explicit TReader(std::string_view bytes) : FBytes(bytes) {}

    template <typename T>
    bool Get(T& v)
    {
        if (FBytes.size() - FAt < sizeof v)
            return false;
        std::memcpy(&v, FBytes.data() + FAt, sizeof v);
        FAt += sizeof v;
        return true;
    }
    bool GetText(std::string& s)
    {
        uint32_t n;
        if (!Get(n) || FBytes.size() - FAt < n)
            return false;
        s.assign(FBytes.substr(FAt, n));
        FAt += n;
        return true;
    }
    bool AtEnd() const { return FAt == FBytes.size(); }
    size_t Left() const { return FBytes.size() - FAt; }

private:
    std::string_view FBytes;
    size_t FAt = 0;
};

} // namespace

std::string TMemTable::SaveToBytes() const
{
    std::string out(kMagic, sizeof kMagic - 1);
    Put(out, kVersion);
    Put(out, static_cast<uint32_t>(FFields.size()));
    for (const TMemField& f : FFields) {
        Put(out, static_cast<uint8_t>(f.DataType));
        Put(out, f.Size);
        Put(out, static_cast<uint8_t>(f.Visible));
        PutText(out, f.FieldName);
        PutText(out, f.DisplayLabel);
    }
    Put(out, static_cast<uint32_t>(RowCount()));
    for (const TFieldValue& v : FCells) {
        Put(out, static_cast<uint8_t>(v.index()));
        if (const auto* s = std::get_if<std::string>(&v))
            PutText(out, *s);
        else if (const auto* i = std::get_if<int64_t>(&v))
            Put(out, *i);
        else if (const auto* d = std::get_if<double>(&v))
            Put(out, *d);
        else if (const auto* b = std::get_if<bool>(&v))
            Put(out, static_cast<uint8_t>(*b));
    }
    return out;
}

bool TMemTable::LoadFromBytes(std::string_view bytes, std::string& error)
{
    error = "not a table file";
    if (bytes.substr(0, sizeof kMagic - 1) != std::string_view(kMagic, sizeof kMagic - 1))
        return false;
    TReader in(bytes.substr(sizeof kMagic - 1));
    uint8_t version;
    uint32_t fieldCount;
    if (!in.Get(version) || version != kVersion || !in.Get(fieldCount) || fieldCount == 0 || fieldCount > kMaxFields)
        return false;
    std::vector<TMemField> fields;
    for (uint32_t i = 0; i < fieldCount; ++i) {
        uint8_t type, visible;
        int32_t size;
        std::string name, label;
        if (!in.Get(type) || type > static_cast<uint8_t>(TFieldType::Boolean) || !in.Get(size) || !in.Get(visible) ||
            !in.GetText(name) || !in.GetText(label) || name.empty())
            return false;
        TMemField f = MakeField(std::move(name), static_cast<TFieldType>(type), std::max(size, 0));
        f.Visible = visible != 0;
        f.DisplayLabel = std::move(label);
        fields.push_back(std::move(f));
    }
    uint32_t rows;
    // Every value takes a byte at least.
    if (!in.Get(rows) || rows > in.Left() / fieldCount)
        return false;
    std::vector<TFieldValue> cells;
    cells.reserve(static_cast<size_t>(rows) * fieldCount);
    for (size_t i = 0; i < static_cast<size_t>(rows) * fieldCount; ++i) {
        const TMemField& f = fields[i % fieldCount];
        uint8_t tag;
        if (!in.Get(tag))
            return false;
        TFieldValue v;
        if (tag == 1) {
            std::string s;
            if (!in.GetText(s))
                return false;
            v = std::move(s);
        } else if (tag == 2) {
            int64_t n;
            if (!in.Get(n))
                return false;
            v = n;
        } else if (tag == 3) {
            double d;
            if (!in.Get(d))
                return false;
            v = d;
        } else if (tag == 4) {
            uint8_t b;
            if (!in.Get(b))
                return false;
            v = b != 0;
        } else if (tag != 0) {
            return false;
        }
        cells.push_back(FieldValueOf(f, std::move(v)));
    }
    if (!in.AtEnd())
        return false;
    DefineFields(std::move(fields));
    FCells = std::move(cells);
    FStale = true;
    error.clear();
    Notify(TTableChange::Rows);
    return true;
}

bool TMemTable::SaveToFile(const std::string& fileName, std::string& error) const
{
    return WriteWholeFile(fileName, SaveToBytes(), error);
}

bool TMemTable::LoadFromFile(const std::string& fileName, std::string& error)
{
    std::string bytes;
    return ReadWholeFile(fileName, bytes, error) && LoadFromBytes(bytes, error);
}
