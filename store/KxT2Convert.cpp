#include "store/KxT2Convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsFormat.h"

namespace {

// Records read from the input at a time.
constexpr size_t kChunkRecords = 8192;
struct EConvert {
    std::string Text;
};

std::string Reason(const std::string& file, const char* what, int err)
{
    return file + ": " + what + ": " + std::strerror(err);
}

} // namespace

int T2ExchangeSlot(const TTick2& r)
{
    if (r.ScripNo >= 13456 && r.ScripNo <= 13467)
        return ExchangeFileSlot('B');
    if (r.ScripNo >= 8696 && r.ScripNo <= 8699)
        return ExchangeFileSlot('N');
    return ExchangeFileSlot(r.Exch);
}

namespace {

constexpr uint64_t kPow10[] = {1ull,
                               10ull,
                               100ull,
                               1000ull,
                               10000ull,
                               100000ull,
                               1000000ull,
                               10000000ull,
                               100000000ull,
                               1000000000ull,
                               10000000000ull,
                               100000000000ull,
                               1000000000000ull,
                               10000000000000ull,
                               100000000000000ull,
                               1000000000000000ull,
                               10000000000000000ull,
                               100000000000000000ull,
                               1000000000000000000ull,
                               10000000000000000000ull};

// The 15 significant digits of v = m * 2^e (m < 2^24) with v's decimal exponent x, rounded
// as printf rounds the exact value (half to even): v * 10^(14 - x), or 0 when out of range.
uint64_t Digits15(uint64_t m, int e, int x)
{
    const int s = 14 - x;
    if (s < 0 || s > 18)
        return 0;
    unsigned __int128 p = static_cast<unsigned __int128>(m) * kPow10[s];
    if (e >= 0)
        return static_cast<uint64_t>(p << e);
    const int shift = -e;
    if (shift >= 120)
        return 0;
    const unsigned __int128 q = p >> shift;
    const unsigned __int128 rest = p - (q << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    return static_cast<uint64_t>(q) + (rest > half || (rest == half && (q & 1)) ? 1 : 0);
}

// The number of decimal digits of v (1 for 0).
inline int DigitCount(uint64_t v)
{
    // bit_width * log10(2) overcounts by one at most. v | 1 has as many digits as v.
    const uint64_t u = v | 1;
    const int guess = (std::bit_width(u) * 1233) >> 12;
    return guess + 1 - (u < kPow10[guess] ? 1 : 0);
}

// The 8 digits of v < 10^8 (leading zeros included) as ASCII in one word, the first digit in
// the low byte. The lanes are split side by side (4 + 4, then 2 + 2 in each, then 1 + 1), so
// no division waits on another and nothing goes through memory.
inline uint64_t Ascii8(uint32_t v)
{
    const uint64_t high = v / 10000;
    const uint64_t quads = high | (static_cast<uint64_t>(v - high * 10000) << 32);
    const uint64_t hundreds = ((quads * 10486) >> 20) & 0x0000007F0000007Full;
    const uint64_t pairs = ((quads - 100 * hundreds) << 16) + hundreds;
    const uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;
    return ((pairs - 10 * tens) << 8) + tens + 0x3030303030303030ull;
}

inline void PutWord(char* out, uint64_t word) { std::memcpy(out, &word, 8); }

// Writes the last n (1..8) of v's 8 digits at out, 8 bytes in all; returns the end of the n.
inline char* PutLast8(char* out, uint32_t v, int n)
{
    PutWord(out, Ascii8(v) >> (8 * (8 - n)));
    return out + n;
}

// Writes v < 10^16 in decimal at out, 16 bytes in all; returns the end of the digits.
inline char* PutUInt(char* out, uint64_t v)
{
    const int n = DigitCount(v);
    if (n <= 8)
        return PutLast8(out, static_cast<uint32_t>(v), n);
    PutLast8(out, static_cast<uint32_t>(v / 100'000'000), n - 8);
    PutWord(out + n - 8, Ascii8(static_cast<uint32_t>(v % 100'000'000)));
    return out + n;
}

inline char* PutInt(char* out, int32_t v)
{
    if (v >= 0)
        return PutUInt(out, static_cast<uint32_t>(v));
    *out = '-';
    return PutUInt(out + 1, 0 - static_cast<uint64_t>(static_cast<int64_t>(v)));
}

// The digits of 2^(23 - k), for k = 1..23 (index 0 unused).
constexpr auto kWholeDigits = [] {
    std::array<int8_t, 24> digits{};
    for (int k = 1; k < 24; ++k)
        for (uint64_t v = uint64_t{1} << (23 - k); v > 0; v /= 10)
            ++digits[static_cast<size_t>(k)];
    return digits;
}();

constexpr uint64_t kPow5[] = {1ull, 5ull, 25ull, 125ull, 625ull, 3125ull, 15625ull, 78125ull, 390625ull,
                              1953125ull, 9765625ull, 48828125ull, 244140625ull, 1220703125ull, 6103515625ull};

// The price form of a float of 1 or more (in magnitude) below 1E15, in 64-bit integer
// arithmetic: the whole part, then the 15 - (its digits) decimals of the exact value rounded
// half to even, trailing zeros dropped; what printf's "%.15G" writes. Returns the end, or
// nullptr for anything else.
inline char* PutPrice(float value, char* out)
{
    const auto bits = std::bit_cast<uint32_t>(value);
    const int biased = static_cast<int>(bits >> 23 & 0xFF);
    // 1 <= |value| < 2^50, so the whole part is exact in 64 bits.
    if (biased < 127 || biased >= 127 + 50)
        return nullptr;
    const uint64_t m = (bits & 0x7FFFFF) | 0x800000;
    const int k = 150 - biased; // value = m / 2^k
    char* p = out;
    if (bits >> 31)
        *p++ = '-';
    if (k <= 0) {
        const uint64_t whole = m << -k;
        if (whole >= kPow10[15])
            return nullptr;
        return PutUInt(p, whole);
    }
    // The 15 significant digits as one number: value * 10^decimals, where decimals is 15 less
    // the whole part's digits, and m * 10^decimals / 2^k = m * 5^decimals / 2^(k - decimals)
    // with m * 5^decimals below 2^57. The whole part lies in [2^(23 - k), 2^(24 - k)): it has
    // the digits of the bottom, or one more.
    const uint64_t whole = m >> k;
    const int least = kWholeDigits[static_cast<size_t>(k)];
    const int wholeDigits = least + (whole >= kPow10[least] ? 1 : 0);
    const int decimals = 15 - wholeDigits;
    uint64_t digits = m * kPow5[decimals];
    if (k > decimals) {
        const int shift = k - decimals;
        const uint64_t rest = digits & ((uint64_t{1} << shift) - 1);
        const uint64_t half = uint64_t{1} << (shift - 1);
        digits >>= shift;
        digits += rest > half || (rest == half && (digits & 1)) ? 1 : 0;
        if (digits >= kPow10[15]) // rounded up to a power of ten: rare, left to the general path
            return nullptr;
    } else {
        digits <<= decimals - k;
    }
    // The 16 digits (the first a '0') as one 128-bit value, the first in the low byte.
    const unsigned __int128 text =
        static_cast<unsigned __int128>(Ascii8(static_cast<uint32_t>(digits % 100'000'000))) << 64 |
        Ascii8(static_cast<uint32_t>(digits / 100'000'000));
    // The whole part, then the decimals one place on, then the point between them.
    const unsigned __int128 wholeText = text >> 8;
    const unsigned __int128 fractionText = text >> (8 * (wholeDigits + 1));
    std::memcpy(p, &wholeText, 16);
    std::memcpy(p + wholeDigits + 1, &fractionText, 16);
    p[wholeDigits] = '.';
    // Trailing zeros dropped: the last digits are the high bytes, a '0' a zero byte after the
    // mask. The first digit is not '0', so the count stops within the 15.
    const unsigned __int128 mask = text ^ (static_cast<unsigned __int128>(0x3030303030303030ull) << 64 |
                                           0x3030303030303030ull);
    const auto high = static_cast<uint64_t>(mask >> 64);
    const int zeros = high != 0 ? std::countl_zero(high) / 8 : 8 + std::countl_zero(static_cast<uint64_t>(mask)) / 8;
    return zeros >= decimals ? p + wholeDigits : p + wholeDigits + 1 + decimals - zeros;
}

// The fixed-point form of a float from 1E-4 up to 1E15 in integer arithmetic; false for
// anything else (zero, subnormals, huge values, NaN and infinities).
bool FormatFloatFixed(float value, char* out, int& length)
{
    const auto bits = std::bit_cast<uint32_t>(value);
    const int biased = static_cast<int>(bits >> 23 & 0xFF);
    if (biased == 0 || biased == 0xFF)
        return false;
    const uint64_t m = (bits & 0x7FFFFF) | 0x800000;
    const int e = biased - 150; // value = m * 2^e
    // floor(log10(2^(e + 23))) <= the decimal exponent <= that + 1.
    int x = ((e + 23) * 78913) >> 18;
    uint64_t digits = Digits15(m, e, x + 1);
    if (digits >= kPow10[14])
        ++x;
    else
        digits = Digits15(m, e, x);
    // Rounding may carry to 16 digits.
    if (digits >= kPow10[15])
        digits = Digits15(m, e, ++x);
    if (digits < kPow10[14] || digits >= kPow10[15] || x < -4 || x >= 15)
        return false;
    // The 15 digits (7 and 8) with room behind them for the fixed-size copies below.
    char d[40] = {};
    PutWord(d, Ascii8(static_cast<uint32_t>(digits / 100'000'000)));
    PutWord(d + 8, Ascii8(static_cast<uint32_t>(digits % 100'000'000)));
    const char* ds = d + 1;
    int last = 14;
    while (last > 0 && ds[last] == '0')
        --last;
    int n = 0;
    if (bits >> 31)
        out[n++] = '-';
    if (x < 0) {
        out[n++] = '0';
        out[n++] = '.';
        for (int i = -1; i > x; --i)
            out[n++] = '0';
        std::memcpy(out + n, ds, 16);
        n += last + 1;
    } else {
        std::memcpy(out + n, ds, 16);
        n += x + 1;
        if (last > x) {
            out[n++] = '.';
            std::memcpy(out + n, ds + x + 1, 16);
            n += last - x;
        }
    }
    out[n] = '\0';
    length = n;
    return true;
}

} // namespace

int FormatT2Price(float value, char* out)
{
    if (char* end = PutPrice(value, out)) {
        *end = '\0';
        return static_cast<int>(end - out);
    }
    int length;
    // Tick prices are of moderate size: those need no general formatter.
    if (FormatFloatFixed(value, out, length))
        return length;
    return FormatFloatGeneral(value, out);
}

TT2Converter::TT2Converter(TT2Target target, std::string inputFile, std::string outputFolder)
    : FTarget(target), FInput(std::move(inputFile)), FOutputFolder(std::move(outputFolder))
{
}

TT2Converter::~TT2Converter()
{
    if (FFd >= 0)
        ::close(FFd);
}

const std::vector<std::string>& TT2Converter::Outputs() const
{
    static const std::vector<std::string> none;
    return FState == TState::Done ? FFiles->Written() : none;
}

TT2Converter::TState TT2Converter::Fail(const std::string& error)
{
    FError = error;
    FState = TState::Failed;
    FFiles.reset();
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    return FState;
}

TT2Converter::TState TT2Converter::Start()
{
    if (FState != TState::Ready)
        return FState;
    // A pipe or a folder is refused, never waited on.
    std::string error;
    FFd = OpenFileToRead(FInput, error);
    if (FFd < 0) {
        if (errno == ENOENT) {
            FError = FInput + ": missing";
            FState = TState::Skipped;
            return FState;
        }
        return Fail(error);
    }
    struct stat st {};
    if (::fstat(FFd, &st) != 0)
        return Fail(Reason(FInput, "cannot read", errno));
    FRecordCount = st.st_size / kRecordSize;
    {
        // The input's name without its last three characters (".T2").
        const std::string name = ExtractFileName(FInput);
        const std::string stem = FOutputFolder + name.substr(0, name.size() > 3 ? name.size() - 3 : 0);
        using TMode = TExchangeFiles::TMode;
        switch (FTarget) {
        case TT2Target::T13: FFiles = std::make_unique<TExchangeFiles>(stem, ".T13", TMode::Replace); break;
        case TT2Target::OI: FFiles = std::make_unique<TExchangeFiles>(stem, ".OI", TMode::Replace); break;
        case TT2Target::CSV: FFiles = std::make_unique<TExchangeFiles>(stem + "_", "_BO.csv", TMode::Append); break;
        }
    }
    if (FTarget == TT2Target::CSV) {
        if (FRecordCount == 0) {
            ::close(FFd);
            FFd = -1;
            FError = FInput + ": no whole record";
            FState = TState::Skipped;
            return FState;
        }
        try {
            FFiles->Open(kCsvHeader);
        } catch (const ETradeFileError& e) {
            return Fail(e.what());
        }
    }
    // The read area: a chunk, or the whole file when it is smaller; read over, never cleared.
    FChunkRecords = static_cast<size_t>(std::min<int64_t>(FRecordCount, kChunkRecords));
    FChunk = std::make_unique_for_overwrite<TTick2[]>(FChunkRecords);
    FState = TState::Running;
    return FState;
}

TT2Converter::TState TT2Converter::Step(int64_t maxRecords)
{
    if (FState != TState::Running)
        return FState;
    try {
        int64_t left = std::min(maxRecords, FRecordCount - FDone);
        while (left > 0) {
            const size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(FChunkRecords)));
            const size_t bytes = want * kRecordSize;
            const ssize_t got = ReadAllAt(FFd, FChunk.get(), bytes, static_cast<uint64_t>(FDone) * kRecordSize);
            if (got < 0)
                throw EConvert{Reason(FInput, "cannot read", errno)};
            if (static_cast<size_t>(got) < bytes)
                throw EConvert{FInput + ": ended at record " + std::to_string(FDone + got / kRecordSize) + " of " +
                               std::to_string(FRecordCount) + " while being read"};
            Convert(FChunk.get(), want);
            FDone += static_cast<int64_t>(want);
            left -= static_cast<int64_t>(want);
        }
        if (FDone == FRecordCount)
            return Finish();
    } catch (const EConvert& e) {
        return Fail(e.Text);
    } catch (const ETradeFileError& e) {
        return Fail(e.what());
    }
    return FState;
}

TT2Converter::TState TT2Converter::Run()
{
    Start();
    while (FState == TState::Running)
        Step(INT64_MAX);
    return FState;
}

TT2Converter::TState TT2Converter::Finish()
{
    ::close(FFd);
    FFd = -1;
    FFiles->Commit();
    FState = TState::Done;
    return FState;
}

void TT2Converter::Convert(const TTick2* records, size_t n)
{
    switch (FTarget) {
    case TT2Target::T13:
        for (const TTick2* r = records; r != records + n; ++r)
            if (r->Kind == 'T' || r->Kind == 'Z')
                FFiles->Append(T2ExchangeSlot(*r), T13FromTick2(*r));
        break;
    case TT2Target::OI:
        for (const TTick2* r = records; r != records + n; ++r)
            if (r->Kind == 'I')
                FFiles->Append(T2ExchangeSlot(*r), PackTick2Price(*r));
        break;
    case TT2Target::CSV:
        for (const TTick2* r = records; r != records + n; ++r) {
            if (r->Kind == '1') {
                // Bid, then offer: two lines that start alike.
                TExchangeFile& out = FFiles->File(T2ExchangeSlot(*r));
                char* const line = out.Space();
                char* const rest = PutCsvStart(line, r->ScripNo, r->Time);
                char* p = PutCsvRest(rest, Tick2Single(*r, T2::LBidPrice), Tick2Get<uint16_t>(*r, T2::LBidQty));
                // The start is 32 bytes at most; the first line may be shorter than that, so
                // the copy goes through a temporary.
                char start[32];
                std::memcpy(start, line, sizeof start);
                std::memcpy(p, start, sizeof start);
                p = PutCsvRest(p + (rest - line), Tick2Single(*r, T2::LOfferPrice),
                               Tick2Get<uint16_t>(*r, T2::LOfferQty));
                out.Advance(static_cast<size_t>(p - line));
            } else if (r->Kind == 'Q') {
                TExchangeFile& out = FFiles->File(T2ExchangeSlot(*r));
                char* const line = out.Space();
                char* const p = PutCsvRest(PutCsvStart(line, r->ScripNo, r->Time), Tick2Single(*r, T2::QPrice),
                                           Tick2Int(*r, T2::QQty));
                out.Advance(static_cast<size_t>(p - line));
            }
        }
        break;
    }
}

char* TT2Converter::PutCsvStart(char* out, int32_t scrip, int32_t time)
{
    if (time != FCsvTime) {
        // Tick time counts local seconds, so the day and the time of day are plain arithmetic.
        const int64_t t = time;
        const int32_t day = static_cast<int32_t>(t >= 0 ? t / 86400 : (t - 86399) / 86400);
        const int32_t second = static_cast<int32_t>(t - static_cast<int64_t>(day) * 86400);
        int y, m, d;
        DecodeDate(kTickTimeBase + day, y, m, d);
        // Tick times lie between the years 1930 and 2067: four digits of year.
        char* const at = FCsvDateTime;
        char date[8], clock[8];
        PutWord(date, Ascii8(static_cast<uint32_t>(y * 10000 + m * 100 + d)));
        PutWord(clock, Ascii8(static_cast<uint32_t>(second / 3600 * 10000 + second / 60 % 60 * 100 + second % 60)));
        std::memcpy(at, date, 4);
        std::memcpy(at + 5, date + 4, 2);
        std::memcpy(at + 8, date + 6, 2);
        std::memcpy(at + 11, clock + 2, 2);
        std::memcpy(at + 14, clock + 4, 2);
        std::memcpy(at + 17, clock + 6, 2);
        at[4] = at[7] = '-';
        at[10] = ' ';
        at[13] = at[16] = ':';
        at[19] = ',';
        FCsvTime = time;
    }
    char* p = PutInt(out, scrip);
    *p++ = ',';
    std::memcpy(p, FCsvDateTime, kCsvDateTimeSize);
    return p + kCsvDateTimeSize;
}

char* TT2Converter::PutCsvRest(char* out, float price, int32_t qty)
{
    char* p = PutPrice(price, out);
    if (!p)
        p = out + FormatT2Price(price, out);
    *p++ = ',';
    p = PutInt(p, qty);
    *p++ = '\r';
    *p++ = '\n';
    return p;
}
