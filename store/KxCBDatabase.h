// The xBase table base of the day's trade and OHLC tables: the engine handle they share
// (TCbData), where a table lives and how it is opened (TTableBase), and the helpers that
// move currency values (int64, value x 10,000) in and out of the engine's currency fields.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/xbase/XbEngine.h"
#include "platform/xbase/XbTable.h"

// The one engine handle of the trade and OHLC tables.
class TCbData {
public:
    TCbData();
    // Access mode back to shared, and every table of the handle closed.
    ~TCbData();

    void Setup();

    TXbEngine Handle;
};

// A day table (RTData, TradesV3, OHLCV6) could not be created or opened: nothing the day
// brings could be kept, so the start of the program ends.
class EDayTableOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The process's TCbData once EnsureEngine has made it, else nullptr.
TCbData* CbData();

class TTableBase {
public:
    TTableBase();
    TTableBase(const TTableBase&) = delete;
    TTableBase& operator=(const TTableBase&) = delete;
    virtual ~TTableBase();

    bool IsOpen = false;
    // Build the index tags with the table.
    bool UseIndex = true;
    // The table's folder, with its trailing separator: a real path or one the system
    // builds ("\VarnholtSoftware\Data\ServerData\240315\"), read below the volume.
    std::string Path;
    std::string Name = "notset";
    std::unique_ptr<TXbTable> TableHandle;
    std::string FileName = "notset";
    bool ReadOnly = false;
    // 0 shared, 1 others may only read, 2 no other opener; the day tables use 2.
    int32_t AccessMode = 0;
    // Where a failed open or a repair made while opening is reported, once, as one line;
    // empty: the line goes to stderr.
    std::function<void(const std::string&)> OnWarning;
    // That line of the last failed open; empty once an open succeeds.
    std::string OpenError;

    static void EnsureEngine();
    void SetPath(const std::string& path);
    // Opens the table, or creates it from the field rows when it is missing, with its tags
    // built from the tag rows. 0 on success; -1 with one warning line on failure.
    int32_t OpenOrCreate(const std::string& name, const std::vector<TXbFieldInfo>& fields,
                         const std::vector<TXbTagInfo>& tags);
    void Close();
    std::string IndexFileName() const;
    // Close, then delete the index file; true when a file was deleted.
    bool CloseAndDeleteIndex();
    // 0 when not open; marked records count.
    int32_t RecordCount() const;
    // Appends between these are written together when the outermost batch ends; a failed
    // write is reported as a warning line and tried again at the next end.
    void BeginBatch();
    void EndBatch();

protected:
    // The table's field by name; an invalid field when the table is not open.
    TXbField FieldByName(const char* name) const;

private:
    void Warn(const std::string& line) const;
    int32_t FailOpen(const std::string& reason);
};

void SetCurrencyField(TXbField field, int64_t value);
// A blank field reads 0.
int64_t GetCurrencyField(TXbField field);

// Delphi's Round of numerator / denominator: to the nearest integer, halves to even.
int64_t RoundDiv(__int128 numerator, __int128 denominator);

// A running volume-weighted average carried on by one trade: (before x average + added x
// rate) / after, every rate in the x10,000 form, rounded to 1/10,000 (halves to even).
int64_t AverageRate(uint32_t before, int64_t average, uint32_t added, int64_t rate, uint32_t after);
