// The per-exchange files other programs read, written by the Tick2 builder's exports (from
// the trade table) and by the tick file converter (from T2 files):
// - T13: one trade a record, the Tick2 trade repack (TTick2TradePack, 17 bytes);
// - T15: a trade with its open interest (21 bytes);
// - OI: one open interest a record, the Tick2 price repack (12 bytes);
// - the converter's bid/offer CSV text.
// Each exchange has a slot and a part of the file names: 'B' "B", 'N' "N", 'F' "F", 'M' "M",
// 'U' "UN", 'X' "X", every other letter "R". A set of files is named prefix + part + suffix
// ("20240315" + "N" + ".T13").
//
// TExchangeFiles writes one set. Replacing files are written as new files beside their target
// (TNewFile) and renamed over it at Commit, once every file of the set is whole, so a failed or
// abandoned set leaves each target as it was; appended files are opened at once (following no
// link), each new one starting with a header. Writes gather in a buffer per file and go out in
// large blocks.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/KxTick2.h"
#include "foundation/KxUtilsFile.h"

using TT13Record = TTick2TradePack;

#pragma pack(push, 1)
struct TT15Record {
    int32_t TokenNo;
    int32_t TimeNo;
    float LastRate;
    uint32_t TotalQty;
    int32_t OpenInt;
    char BuySell;
};
#pragma pack(pop)
static_assert(sizeof(TT15Record) == 21);

// A Tick2 trade as a T13 record: 'T' as repacked; 'Z' with the int32 at T2::ZTotalQty as its
// quantity.
TT13Record T13FromTick2(const TTick2& r);
// A trade of the trade table (its rate x 10,000) as a T13 or T15 record.
TT13Record T13FromTrade(int32_t scrip, int32_t time, int64_t rate, uint32_t totalQty, char flag);
TT15Record T15FromTrade(int32_t scrip, int32_t time, int64_t rate, uint32_t totalQty, int32_t openInt, char flag);

inline constexpr int kExchangeFileSlots = 7;
// The slot of an exchange letter: 0 'B', 1 'N', 2 'F', 3 'M', 4 'U', 5 'X', 6 any other.
int ExchangeFileSlot(char letter);
// The slot's part of a file name.
const char* ExchangeFilePart(int slot);

// A write or rename that failed, naming the file.
struct ETradeFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One file of a set with its write buffer.
class TExchangeFile {
public:
    static constexpr size_t kBufferSize = 256 * 1024;
    // The longest piece Space hands out.
    static constexpr size_t kMaxPiece = 4096;

    TExchangeFile(std::string target, bool replace, bool sync);
    ~TExchangeFile();
    TExchangeFile(const TExchangeFile&) = delete;
    TExchangeFile& operator=(const TExchangeFile&) = delete;

    // Replace: a fresh file beside the target. Append: the target, made with the header
    // when it is new or empty.
    void Open(const std::string& header);
    bool IsOpen() const { return FFd >= 0; }

    void Append(const void* data, size_t n)
    {
        if (n > kBufferSize - FUsed)
            Flush();
        if (n > kBufferSize) {
            WriteOut(data, n);
            return;
        }
        std::memcpy(FBuffer.get() + FUsed, data, n);
        FUsed += n;
    }
    // Room for up to kMaxPiece bytes, written straight into; Advance then says how many were.
    char* Space()
    {
        if (kBufferSize - FUsed < kMaxPiece)
            Flush();
        return FBuffer.get() + FUsed;
    }
    void Advance(size_t n) { FUsed += n; }

    // Writes the buffer out.
    void Flush();
    // Flushes and closes (a replacing file is synced first when asked).
    void Close();
    // Renames a closed replacing file over its target.
    void Commit();
    // Closed and not yet put in place, or put in place: the target has the file's bytes.
    bool Closed() const { return FClosed; }
    const std::string& Target() const { return FTarget; }

private:
    void WriteOut(const void* data, size_t n);

    std::string FTarget;
    bool FReplace;
    bool FSync;
    TNewFile FNew; // a replacing file until it is put in place
    int FFd = -1;  // FNew's, or the appended target's
    bool FClosed = false;
    std::unique_ptr<char[]> FBuffer;
    size_t FUsed = 0;
};

// The seven files of a set.
class TExchangeFiles {
public:
    enum class TMode {
        Replace, // a file is made at its first bytes and put in place by Commit
        Append,  // every file is opened at Open and appended to
    };

    // sync: each replacing file reaches the disk before it is renamed.
    TExchangeFiles(std::string prefix, std::string suffix, TMode mode, bool sync = false);
    // Replacing files not yet in place are removed; appended ones keep what was written out.
    ~TExchangeFiles();
    TExchangeFiles(const TExchangeFiles&) = delete;
    TExchangeFiles& operator=(const TExchangeFiles&) = delete;

    std::string Name(int slot) const { return FPrefix + ExchangeFilePart(slot) + FSuffix; }

    // Append: opens every file, writing the header into each new one.
    void Open(const std::string& header);
    // The slot's file, opened at its first use.
    TExchangeFile& File(int slot)
    {
        TExchangeFile* f = FFiles[static_cast<size_t>(slot)].get();
        return f && f->IsOpen() ? *f : OpenFile(slot, {});
    }
    template <typename TRecord>
    void Append(int slot, const TRecord& record)
    {
        File(slot).Append(&record, sizeof record);
    }

    // Writes out and closes every file; replacing ones are then renamed over their targets,
    // once all are whole.
    void Commit();
    // The targets written (replaced, or appended to), in slot order, once committed.
    const std::vector<std::string>& Written() const { return FWritten; }

private:
    TExchangeFile& OpenFile(int slot, const std::string& header);

    std::string FPrefix;
    std::string FSuffix;
    TMode FMode;
    bool FSync;
    std::array<std::unique_ptr<TExchangeFile>, kExchangeFileSlots> FFiles;
    std::vector<std::string> FWritten;
};
