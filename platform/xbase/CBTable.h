// The component set over the engine that the day table of the tick store goes through: a
// database component naming the engine handle, and a table component with its field and
// tag lists. Unlike the engine, the components raise EXbaseError on every failure, with
// the engine's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/XbEngine.h"
#include "platform/xbase/XbTable.h"

class EXbaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TCBDataBase {
public:
    explicit TCBDataBase(TXbEngine& engine) : Engine(engine) {}
    TXbEngine& Engine;
};

class TCBTable {
public:
    TCBTable();
    ~TCBTable();

    TCBDataBase* CBDataBase = nullptr;
    // The table's full path: a real path, or one the system builds, read below the volume.
    std::string FileNameOverride;
    std::string FileAlias;
    bool Exclusive = false;
    // The fields a new table gets and an opened one must have; the tags of its index.
    std::vector<TXbFieldInfo> FieldDefs;
    std::vector<TXbTagInfo> TagDefs;
    // Told when the index file could not be written at its interval or at Close.
    std::function<void(const std::string&)> OnWarning;

    // Creates the file from FieldDefs with its index of TagDefs; the table stays closed.
    void CreateTable();
    // Opens FileNameOverride (exclusive access when Exclusive), checks FieldDefs when set,
    // opens the index of TagDefs (the .cdx beside the table, rebuilt when it does not fit)
    // and stands on the first record.
    void Open();
    // What the last open mended, the index included; empty when nothing.
    std::string Repairs() const;
    void Close();
    bool Active() const;
    void SelectTag(std::string_view name);
    int32_t RecordCount() const;
    TXbField FieldByName(std::string_view name);

    // On the selected tag: true when a key starts with the bytes given.
    bool Seek(std::string_view key);
    void First();
    void Next();
    bool Eof() const;

    // In place on the current record, or into the append buffer.
    void Replace(TXbField field, std::string_view bytes);
    void Replace(TXbField field, int32_t value);
    // Starts a new record from a blank buffer; AppendEnd writes it and stands on it.
    void AppendStart();
    void AppendEnd();
    // Appends between these are written together when the outermost batch ends.
    void BeginBatch();
    void EndBatch();

    // Copies the field's bytes into out (at most n); returns the count copied.
    size_t ReadBinary(TXbField field, void* out, size_t n) const;
    int32_t ReadInteger(TXbField field) const;

    // Rebuilds the tags and their index file; needs exclusive access.
    void Reindex();

private:
    TXbEngine& Engine() const;
    void Check(bool ok) const;
    void CheckActive() const;

    std::unique_ptr<TXbTable> FTable;
};
