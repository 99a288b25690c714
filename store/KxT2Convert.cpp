#include "store/KxT2Convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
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

// Writes the integer's decimal digits at out; returns the length.
int FormatInt(int64_t v, char* out) { return static_cast<int>(std::to_chars(out, out + 24, v).ptr - out); }

void Two(int v, char* out)
{
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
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
                               1000000000000000000ull};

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

constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// Writes v's 8 digits (leading zeros included) at out.
void Eight(uint32_t v, char* out)
{
    for (int i = 6; i >= 0; i -= 2, v /= 100)
        std::memcpy(out + i, kDigitPairs + 2 * (v % 100), 2);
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
    Eight(static_cast<uint32_t>(digits / 100'000'000), d);
    Eight(static_cast<uint32_t>(digits % 100'000'000), d + 8);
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
    FFd = ::open(FInput.c_str(), O_RDONLY | O_CLOEXEC);
    if (FFd < 0) {
        if (errno == ENOENT) {
            FError = FInput + ": missing";
            FState = TState::Skipped;
            return FState;
        }
        return Fail(Reason(FInput, "cannot open", errno));
    }
    struct stat st {};
    if (::fstat(FFd, &st) != 0)
        return Fail(Reason(FInput, "cannot read", errno));
    if (!S_ISREG(st.st_mode))
        return Fail(FInput + ": not a file");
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
    FChunk.resize(kChunkRecords);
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
            const size_t want = static_cast<size_t>(std::min<int64_t>(left, kChunkRecords));
            auto* into = reinterpret_cast<uint8_t*>(FChunk.data());
            const size_t bytes = want * kRecordSize;
            size_t got = 0;
            while (got < bytes) {
                const ssize_t n = ::pread(FFd, into + got, bytes - got, FDone * kRecordSize + static_cast<int64_t>(got));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    throw EConvert{Reason(FInput, "cannot read", errno)};
                if (n == 0)
                    throw EConvert{FInput + ": ended at record " + std::to_string(FDone + static_cast<int64_t>(got) / kRecordSize) +
                                   " of " + std::to_string(FRecordCount) + " while being read"};
                got += static_cast<size_t>(n);
            }
            Convert(FChunk.data(), want);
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
    for (size_t i = 0; i < n; ++i) {
        const TTick2& r = records[i];
        switch (FTarget) {
        case TT2Target::T13:
            if (r.Kind == 'T' || r.Kind == 'Z')
                FFiles->Append(T2ExchangeSlot(r), T13FromTick2(r));
            break;
        case TT2Target::OI:
            if (r.Kind == 'I')
                FFiles->Append(T2ExchangeSlot(r), PackTick2Price(r));
            break;
        case TT2Target::CSV:
            if (r.Kind == '1') {
                TExchangeFile& out = FFiles->File(T2ExchangeSlot(r));
                AppendCsvLine(out, r.ScripNo, r.Time, Tick2Single(r, T2::LBidPrice), Tick2Get<uint16_t>(r, T2::LBidQty));
                AppendCsvLine(out, r.ScripNo, r.Time, Tick2Single(r, T2::LOfferPrice),
                              Tick2Get<uint16_t>(r, T2::LOfferQty));
            } else if (r.Kind == 'Q') {
                AppendCsvLine(FFiles->File(T2ExchangeSlot(r)), r.ScripNo, r.Time, Tick2Single(r, T2::QPrice),
                              Tick2Int(r, T2::QQty));
            }
            break;
        }
    }
}

void TT2Converter::AppendCsvLine(TExchangeFile& out, int32_t scrip, int32_t time, float price, int64_t qty)
{
    // Tick time counts local seconds, so the day and the time of day are plain arithmetic.
    const int64_t t = time;
    const int32_t day = static_cast<int32_t>(t >= 0 ? t / 86400 : (t - 86399) / 86400);
    const int32_t second = static_cast<int32_t>(t - static_cast<int64_t>(day) * 86400);
    if (day != FCsvDay) {
        int y, m, d;
        DecodeDate(kTickTimeBase + day, y, m, d);
        std::snprintf(FCsvDate, sizeof FCsvDate, "%04d-%02d-%02d", y, m, d);
        FCsvDay = day;
    }
    char line[128];
    int n = FormatInt(scrip, line);
    line[n++] = ',';
    std::memcpy(line + n, FCsvDate, 10);
    n += 10;
    line[n++] = ' ';
    Two(second / 3600, line + n);
    line[n + 2] = ':';
    Two(second / 60 % 60, line + n + 3);
    line[n + 5] = ':';
    Two(second % 60, line + n + 6);
    n += 8;
    line[n++] = ',';
    n += FormatT2Price(price, line + n);
    line[n++] = ',';
    n += FormatInt(qty, line + n);
    line[n++] = '\r';
    line[n++] = '\n';
    out.Append(line, static_cast<size_t>(n));
}
