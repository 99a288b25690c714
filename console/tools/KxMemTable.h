// TMemTable: the in-memory table behind every grid of the operator's tools (the error log,
// the file picker's lists, the masters list). It holds fields and rows, and a view of them:
// the rows in the order of the index in force (none: the order they came in) that pass the
// filter, with a current record. Grids, exports, the record view and the keys of the file
// picker all read that one view, so what the operator sees is what they act on.
//
// Windows follow it through Subscribe. Rows keep their values as given, cut to the fields'
// types (FieldValueOf).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/tools/KxMemField.h"
#include "console/tools/KxMemTableFilter.h"

struct TIndexDef {
    std::string Name;
    std::string FieldName;
    bool Descending = false;
};

enum class TTableChange {
    Structure, // fields defined anew, or a field moved, shown or hidden, or retitled
    Rows,      // rows added, removed, reordered or filtered
    Current,   // only the current record moved
};

class TMemTable {
public:
    explicit TMemTable(std::string tableName = {});
    ~TMemTable();
    TMemTable(const TMemTable&) = delete;
    TMemTable& operator=(const TMemTable&) = delete;

    std::string TableName;

    // ---- Fields ----
    // Drops every field, row, index and the filter, then defines these fields.
    void DefineFields(std::vector<TMemField> fields);
    int32_t FieldCount() const { return static_cast<int32_t>(FFields.size()); }
    const TMemField& Field(int32_t i) const { return FFields[static_cast<size_t>(i)]; }
    const std::vector<TMemField>& Fields() const { return FFields; }
    // The field of that name (ASCII case ignored); -1 when none.
    int32_t FindField(std::string_view name) const;
    void SetFieldVisible(int32_t field, bool visible);
    void SetDisplayLabel(int32_t field, std::string label);
    // Moves a field to another position; the values move with it.
    void MoveField(int32_t from, int32_t to);
    // A table with fields can hold rows.
    bool Active() const { return !FFields.empty(); }

    // ---- Rows ----
    // Every row, in the order they came in, whatever the view.
    int32_t RowCount() const { return FFields.empty() ? 0 : static_cast<int32_t>(FCells.size() / FFields.size()); }
    // Appends a row (values in field order; missing ones null) and makes it current.
    void AppendRecord(std::vector<TFieldValue> values);
    // Makes room for that many rows in all, so appends up to them move no row already there.
    void Reserve(int32_t rows);
    // A bulk change (a file's rows, a listing): observers are told once at the end of the
    // outermost one, and rows appended meanwhile take their place in the view then, not
    // one by one. TMemTableUpdate pairs the calls.
    void BeginUpdate() { ++FUpdateDepth; }
    void EndUpdate();
    // Replaces one value (cut to the field's type); the view follows.
    void SetCell(int32_t row, int32_t field, TFieldValue value);
    // Removes every row.
    void EmptyTable();
    // Removes the current record; the next one becomes current.
    void DeleteRecord();
    // Removes the rows of the view for which the test holds.
    void DeleteWhere(const std::function<bool(int32_t row)>& test);
    const TFieldValue& Cell(int32_t row, int32_t field) const
    {
        return FCells[static_cast<size_t>(row) * FFields.size() + static_cast<size_t>(field)];
    }
    std::string DisplayText(int32_t row, int32_t field) const;
    // The text of the named field, wherever column settings have moved it; empty when the
    // table has no such field.
    std::string DisplayText(int32_t row, std::string_view fieldName) const;

    // ---- The view ----
    int32_t RecordCount() const;
    // The row at a position of the view.
    int32_t RowAt(int32_t position) const;
    // The position of the current record; -1 when the view is empty.
    int32_t RecNo() const;
    // The row of the current record; -1 when the view is empty.
    int32_t CurrentRow() const;
    // Moves to a position (kept inside the view).
    void SetRecNo(int32_t position);
    void First() { SetRecNo(0); }

    // ---- Indexes ----
    const std::vector<TIndexDef>& IndexDefs() const { return FIndexDefs; }
    void AddIndex(std::string name, std::string fieldName, bool descending);
    const std::string& IndexName() const { return FIndexName; }
    // Puts the index of that name (ASCII case ignored) in force; empty: the order rows came
    // in. An unknown name is refused (false).
    bool SetIndexName(const std::string& name);

    // ---- Filter ----
    // The filter text, compiled at once: EFilterError when it does not compile (the text and
    // the view stay as they were). Applies while Filtered.
    void SetFilter(const std::string& text);
    const std::string& Filter() const { return FFilterText; }
    // Switching on with an empty filter text shows every row.
    void SetFiltered(bool on);
    bool Filtered() const { return FFiltered; }
    bool RowPasses(int32_t row) const;

    // ---- Observers ----
    using TObserver = std::function<void(TTableChange)>;
    int Subscribe(TObserver observer);
    void Unsubscribe(int id);

    // ---- The table file (".ds2") ----
    // Fields, titles, visibility and rows; the view is not kept.
    std::string SaveToBytes() const;
    // Replaces the table with the file's; false with the reason for anything that is not a
    // whole table file (the table is then unchanged).
    bool LoadFromBytes(std::string_view bytes, std::string& error);
    bool SaveToFile(const std::string& fileName, std::string& error) const;
    bool LoadFromFile(const std::string& fileName, std::string& error);

private:
    void Notify(TTableChange change);
    // The view once more from the rows (after removals, a new index or filter).
    void Rebuild() const;
    // Whether row a comes before row b in the index in force.
    bool Before(int32_t a, int32_t b) const;
    // Every row (0..n-1) in the order of the index in force.
    void SortRows(std::vector<int32_t>& rows) const;
    const TIndexDef* ActiveIndex() const;

    std::vector<TMemField> FFields;
    std::vector<TFieldValue> FCells;
    std::vector<TIndexDef> FIndexDefs;
    std::string FIndexName;
    std::string FFilterText;
    std::unique_ptr<TFilterExpr> FFilter;
    bool FFiltered = false;
    // The view: rows in order, then those that pass the filter. Rebuilt when stale.
    mutable std::vector<int32_t> FOrder;
    mutable std::vector<int32_t> FView;
    mutable bool FStale = false;
    // The current record as a row, so it stays on its row while the view changes.
    int32_t FCurrentRow = -1;
    mutable int32_t FCurrentPos = -1;
    std::vector<std::pair<int, TObserver>> FObservers;
    int FNextObserver = 1;
    int FUpdateDepth = 0;
    // What a bulk change has to tell at its end: the widest change seen.
    std::optional<TTableChange> FDeferred;
    // The index field and direction in force: -1 none.
    int32_t FIndexField = -1;
    bool FIndexDescending = false;
};

// One bulk change of a table, for as long as it lives.
class TMemTableUpdate {
public:
    explicit TMemTableUpdate(TMemTable& table) : FTable(table) { FTable.BeginUpdate(); }
    ~TMemTableUpdate() { FTable.EndUpdate(); }
    TMemTableUpdate(const TMemTableUpdate&) = delete;
    TMemTableUpdate& operator=(const TMemTableUpdate&) = delete;

private:
    TMemTable& FTable;
};
