// Conversion of one T2 file (the Tick2 builder's day file of 24-byte Tick2 records) into
// per-exchange files for other programs:
// - T13: one 17-byte record per trade ('T' and 'Z'), replacing the exchange's file;
// - OI: one 12-byte record per open-interest record ('I'), replacing the exchange's file;
// - CSV: bid and offer lines of '1' and 'Q' records, appended to "_<x>_BO.csv" files that
//   start with a header line when new.
// The BSE index scrips 13456..13467 count as 'B', the NSE index scrips 8696..8699 as 'N';
// letters outside the table go to the 'R' files. An output's name is the input's name without
// its last three characters (".T2") followed by the exchange's suffix.
//
// Only whole records are read: the count is taken at the start, so a file the Tick2 builder
// is still appending to converts up to that count. The outputs are a set of exchange files
// (KxTradeFiles): T13 and OI outputs are written beside their target and renamed over it at
// the end, so a failure leaves every earlier file as it was. The converter runs in steps so
// that a window can show progress between them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/KxTick2.h"
#include "store/KxTradeFiles.h"

enum class TT2Target { T13, OI, CSV };

// The exchange file slot of the record, after the index scrips are re-tagged.
int T2ExchangeSlot(const TTick2& r);

// The price as a general decimal number of its exact value: at most 15 significant digits,
// no trailing zeros, an exponent only for very large or small values ("1E-5"). Writes into
// out (40 bytes at least) and returns the length.
int FormatT2Price(float value, char* out);

class TT2Converter {
public:
    static constexpr int kRecordSize = sizeof(TTick2);
    static constexpr const char* kCsvHeader = "ScripNo, DataTime, Rate, Qty\r\n";

    enum class TState {
        Ready,   // not started
        Running, // records left
        Done,    // every record converted, the outputs in place
        Skipped, // the input is missing (or, for CSV, holds no whole record): nothing written
        Failed,  // Error() says why; T13/OI targets untouched, CSV lines so far stay
    };

    // Real paths; the output folder ends in a separator and exists.
    TT2Converter(TT2Target target, std::string inputFile, std::string outputFolder);
    ~TT2Converter();
    TT2Converter(const TT2Converter&) = delete;
    TT2Converter& operator=(const TT2Converter&) = delete;

    // Opens the input (and, for CSV, the seven outputs).
    TState Start();
    // Converts up to maxRecords more records; at the last one the outputs are put in place.
    TState Step(int64_t maxRecords);
    // Start, then steps to the end.
    TState Run();

    TState State() const { return FState; }
    int64_t RecordCount() const { return FRecordCount; }
    int64_t RecordsDone() const { return FDone; }
    // Why the file failed or was skipped, naming it.
    const std::string& Error() const { return FError; }
    // The files written (T13/OI) or appended to (CSV), once done.
    const std::vector<std::string>& Outputs() const;

private:
    TState Fail(const std::string& error);
    TState Finish();
    void Convert(const TTick2* records, size_t n);
    // A CSV line written at out, in two parts: the scrip and time with their commas, then the
    // price and the quantity with the line's end. Each returns the end of what it wrote.
    char* PutCsvStart(char* out, int32_t scrip, int32_t time);
    static char* PutCsvRest(char* out, float price, int32_t qty);

    TT2Target FTarget;
    std::string FInput;
    std::string FOutputFolder;
    TState FState = TState::Ready;
    int FFd = -1;
    int64_t FRecordCount = 0;
    int64_t FDone = 0;
    std::string FError;
    std::unique_ptr<TTick2[]> FChunk;
    size_t FChunkRecords = 0;
    std::unique_ptr<TExchangeFiles> FFiles;
    // The last CSV time as written, "yyyy-mm-dd hh:nn:ss," (ticks come in time order).
    static constexpr size_t kCsvDateTimeSize = 20;
    int64_t FCsvTime = INT64_MIN;
    char FCsvDateTime[kCsvDateTimeSize + 1] = {};
};
