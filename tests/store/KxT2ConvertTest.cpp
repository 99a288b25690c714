/*
 * Tests the T2 converter and its form by writing a T2 file of raw tick records into a test folder,
 * converting it to T13 trade files, OI files or best-price CSV files, and comparing the whole
 * output folder byte for byte with an expected map of names to contents. The Converter fixture
 * owns the folder and its out directory; Convert always writes the input under one fixed name,
 * runs the converter, checks its end state and reads back every output. FormatT2Price is checked
 * against fixed cases and against printf over many random floats. The ConvertForm fixture points
 * the global clock at a fixed time on a test volume for the form tests and must clear it again in
 * its destructor.
 */
#include "store/KxT2Convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "foundation/KxFrameMemo.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "platform/Timer.h"
#include "store/KxConvertT2toT13.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/foundation/KxTestPipe.h"
#include "tests/store/KxStoreChain.h"

namespace {

// 2024-03-15 09:15:30 in tick time.
const int32_t kTime = At(9, 15, 30);

// Every record shares kTime, so the expected outputs can spell one time for all of them.
TTick2 Rec(char exch, int32_t scrip, char kind) { return MakeTick(exch, scrip, kind, kTime); }

// Takes the exchange first and an int quantity; the leading :: selects the header's Trade, not
// this overload in the anonymous namespace, which would otherwise call itself.
TTick2 Trade(char exch, int32_t scrip, float price, int32_t totalQty, char flag = 'T')
{
    return ::Trade(scrip, kTime, price, static_cast<uint32_t>(totalQty), flag, exch);
}

// The raw in-memory image of one record, the same layout Append writes, so concatenated Bytes form
// a T2 file.
std::string Bytes(const TTick2& r) { return {reinterpret_cast<const char*>(&r), sizeof r}; }

template <typename T>
std::string Le(T v)
{
    // The value's bytes in host order, so these expectations read as little-endian only on a
    // little-endian host.
    return {reinterpret_cast<const char*>(&v), sizeof v};
}

// The T13 record as other programs read it.
std::string T13(int32_t scrip, float price, int32_t qty, char flag)
{
    // Four 4-byte fields and one flag byte joined as strings, so each expected record is 17 bytes
    // with no padding.
    return Le(scrip) + Le(kTime) + Le(price) + Le(qty) + std::string(1, flag);
}

struct Converter : testing::Test {
    TTestFolder Dir;
    // Built from Dir in its initializer, which works only because Dir is declared first.
    std::string Out = Dir.Path() + "/out/";

    // directory_iterator throws on a missing folder, so Files needs the out directory to exist
    // even when a conversion writes nothing.
    Converter() { std::filesystem::create_directories(Out); }

    // The outputs of one conversion of the file, by name without folder.
    std::map<std::string, std::string> Convert(TT2Target target, const std::string& t2,
                                               TT2Converter::TState expected = TT2Converter::TState::Done)
    {
        // The input always has this name, and the output names carry its stem.
        Dir.Write("20261211.t2", t2);
        TT2Converter c(target, Dir / "20261211.t2", Out);
        EXPECT_EQ(c.Run(), expected) << c.Error();
        return Files();
    }
    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> files;
        // Reads everything in the out folder, so files left by an earlier Convert in the same test
        // show up too; the second CSV run depends on that.
        for (const auto& e : std::filesystem::directory_iterator(Out))
            files[e.path().filename().string()] = Dir.Read("out/" + e.path().filename().string());
        return files;
    }
};

} // namespace

TEST_F(Converter, TradesGoToTheirExchangesT13FileWithIndexScripsRetagged)
{
    TTick2 z = Rec('M', 300, 'Z');
    // A 'Z' record counts as a trade: its price, its total quantity and its own flag reach the T13
    // line, while the ZFurther value does not.
    Tick2Set(z, T2::ZPrice, 55.25f);
    Tick2Set<int32_t>(z, T2::ZTotalQty, 4000);
    Tick2Set<int32_t>(z, T2::ZFurther, 999);
    z.Flag = 'Z';
    const std::string t2 = Bytes(Trade('N', 100, 101.5f, 300)) + Bytes(Trade('R', 13460, 20000.0f, 1, 'O')) +
                           Bytes(Trade('F', 8699, 5100.0f, 2)) + Bytes(Trade('C', 400, 1.25f, 7)) + Bytes(z) +
                           Bytes(Rec('N', 100, 'Q')) + Bytes(Trade('U', 500, 82.0f, 9)) +
                           Bytes(Trade('X', 600, 3000.0f, 3)) +
                           // A torn last record is not read.
                           Bytes(Trade('B', 700, 1.0f, 1)).substr(0, 10);

    // The exchange letter alone does not pick the file: the 'R' trade lands in B, the 'F' trade in
    // N, the 'C' trade in R and the 'U' trade in UN, while the 'Q' record writes nothing.
    const std::map<std::string, std::string> expected = {
        {"20261211B.T13", T13(13460, 20000.0f, 1, 'O')},
        {"20261211N.T13", T13(100, 101.5f, 300, 'T') + T13(8699, 5100.0f, 2, 'T')},
        {"20261211R.T13", T13(400, 1.25f, 7, 'T')},
        {"20261211M.T13", T13(300, 55.25f, 4000, 'Z')},
        {"20261211UN.T13", T13(500, 82.0f, 9, 'T')},
        {"20261211X.T13", T13(600, 3000.0f, 3, 'T')},
    };
    EXPECT_EQ(Convert(TT2Target::T13, t2), expected);
}

TEST_F(Converter, OpenInterestGoesToOIFiles)
{
    TTick2 oi = Rec('F', 42, 'I');
    Tick2Set<int32_t>(oi, T2::IOI, 123456);
    // The OI high is set but not written; an OI record holds only scrip, time and open interest,
    // 12 bytes.
    Tick2Set<int32_t>(oi, T2::IOIHigh, 7);
    TTick2 indexOI = Rec('X', 13456, 'I');
    Tick2Set<int32_t>(indexOI, T2::IOI, 5);
    const std::map<std::string, std::string> expected = {
        {"20261211F.OI", Le<int32_t>(42) + Le(kTime) + Le<int32_t>(123456)},
        {"20261211B.OI", Le<int32_t>(13456) + Le(kTime) + Le<int32_t>(5)},
    };
    // The trade between the two OI records adds nothing, and the 'X' record lands in B's file.
    EXPECT_EQ(Convert(TT2Target::OI, Bytes(oi) + Bytes(Trade('F', 42, 1, 1)) + Bytes(indexOI)), expected);
}

TEST_F(Converter, BestPricesBecomeCsvLinesAppendedToEveryExchangesFile)
{
    // One best-prices record gives two lines, bid then offer, each with its own quantity; 45000
    // still fits the 16-bit field.
    const TTick2 best = BestPrices(100, kTime, 101.5f, 102.0f, 300, 45000);
    TTick2 level = Rec('F', 8696, 'Q');
    // The first value byte of the depth record is set directly; its 32-bit quantity of 2,000,000
    // is printed whole.
    level.Values[0] = 'O';
    Tick2Set(level, T2::QPrice, 0.1f);
    Tick2Set<int32_t>(level, T2::QQty, 2'000'000);
    const std::string t2 = Bytes(best) + Bytes(level) + Bytes(Trade('N', 100, 1, 1));

    const std::string header = TT2Converter::kCsvHeader;
    std::map<std::string, std::string> expected;
    // Every one of the seven exchange files gets the header even when no line belongs to it.
    for (const char* name : {"B", "N", "F", "M", "UN", "X", "R"})
        expected[std::string("20261211_") + name + "_BO.csv"] = header;
    const std::string lines = "100,2024-03-15 09:15:30,101.5,300\r\n"
                              "100,2024-03-15 09:15:30,102,45000\r\n"
                              "8696,2024-03-15 09:15:30,0.100000001490116,2000000\r\n";
    // All three lines land in N's file, the 'F' depth level included; 0.1f prints as its float
    // value to 15 significant digits.
    expected["20261211_N_BO.csv"] = header + lines;
    EXPECT_EQ(Convert(TT2Target::CSV, t2), expected);

    // A second run appends: the header stands once, every line twice.
    expected["20261211_N_BO.csv"] = header + lines + lines;
    EXPECT_EQ(Convert(TT2Target::CSV, t2), expected);
}

TEST_F(Converter, FilesWithoutAWholeRecordOrWithoutMatchingKindsWriteNothing)
{
    using S = TT2Converter::TState;
    // An empty file and one of 23 bytes, less than one record: T13 and OI report Done with nothing
    // written, while CSV reports Skipped.
    for (const std::string& t2 : {std::string(), std::string(23, 'x')}) {
        EXPECT_TRUE(Convert(TT2Target::T13, t2).empty());
        EXPECT_TRUE(Convert(TT2Target::OI, t2).empty());
        EXPECT_TRUE(Convert(TT2Target::CSV, t2, S::Skipped).empty());
    }
    EXPECT_TRUE(Convert(TT2Target::T13, Bytes(Rec('N', 1, 'Q'))).empty()) << "quotes only: no T13 file";

    // A missing input is Skipped rather than Failed, and the error names the file.
    TT2Converter missing(TT2Target::T13, Dir / "none.t2", Out);
    EXPECT_EQ(missing.Run(), S::Skipped);
    EXPECT_NE(missing.Error().find("none.t2"), std::string::npos);

    // A named pipe is refused at once, never waited on.
    const TTestPipe pipe(Dir / "pipe.t2");
    ASSERT_TRUE(pipe.Made());
    TT2Converter piped(TT2Target::T13, Dir / "pipe.t2", Out);
    EXPECT_EQ(piped.Run(), S::Failed);
    EXPECT_EQ(piped.Error(), (Dir / "pipe.t2") + ": a named pipe, not a regular file");
    // The pipe was never opened, which shows the refusal came before any read that would wait for
    // a writer.
    EXPECT_FALSE(pipe.Opened());
}

TEST_F(Converter, AFailureNamesTheFileAndLeavesTheTargetsAsTheyWere)
{
    // An existing target whose old contents must survive a failed run.
    Dir.Write("out/20261211N.T13", "old");
    // A target that cannot be replaced; the outputs are put in place in the order of the
    // exchanges, 'B' first.
    std::filesystem::create_directories(Out + "20261211B.T13");
    Dir.Write("20261211.t2", Bytes(Trade('N', 1, 1, 1)) + Bytes(Trade('B', 2, 1, 1)));
    TT2Converter c(TT2Target::T13, Dir / "20261211.t2", Out);
    EXPECT_EQ(c.Run(), TT2Converter::TState::Failed);
    EXPECT_NE(c.Error().find("20261211B.T13"), std::string::npos) << c.Error();
    EXPECT_EQ(Dir.Read("out/20261211N.T13"), "old");
    // Only the two entries made by the test remain, so the converter removed its own temporary
    // outputs.
    for (const auto& e : std::filesystem::directory_iterator(Out))
        EXPECT_TRUE(e.path().filename() == "20261211B.T13" || e.path().filename() == "20261211N.T13")
            << e.path() << ": no temporary file left";
}

// A link at a target, replaced or appended to, is refused with the file's name, and what it
// points at stays as it was.
TEST_F(Converter, ALinkAtATargetIsNeverWrittenThrough)
{
    TTestFolder outside;
    outside.Write("victim", "outside");
    Dir.Write("20261211.t2", Bytes(Trade('N', 1, 1, 1)));
    for (const auto& [target, name] : {std::pair{TT2Target::T13, "20261211N.T13"},
                                       std::pair{TT2Target::CSV, "20261211_B_BO.csv"}}) {
        std::filesystem::create_directories(Out);
        // The link points at a file in another folder whose text must survive both a replacing run
        // and an appending run.
        std::filesystem::create_symlink(outside / "victim", Out + name);
        TT2Converter c(target, Dir / "20261211.t2", Out);
        EXPECT_EQ(c.Run(), TT2Converter::TState::Failed) << name;
        EXPECT_NE(c.Error().find(Out + name + ": a symbolic link, not a regular file"), std::string::npos) << c.Error();
        EXPECT_EQ(outside.Read("victim"), "outside") << name;
        // Emptied after each case, so the CSV run does not meet the T13 case's link.
        std::filesystem::remove_all(Out);
    }
}

TEST(T2Price, GeneralFormatWithFifteenDigits)
{
    // Fifteen significant digits with trailing zeros dropped: 1e15f still prints all its digits,
    // 1e16f switches to an exponent, and 0.0001f, stored just below 1e-4, goes to an exponent as
    // well.
    const std::pair<float, const char*> cases[] = {
        {101.5f, "101.5"},
        {102, "102"},
        {0.1f, "0.100000001490116"},
        {-3.25f, "-3.25"},
        {0.0001f, "9.99999974737875E-5"},
        {0.0625f, "0.0625"},
        {0, "0"},
        {1e15f, "999999986991104"},
        {1e16f, "1.00000002725642E16"},
        {-1e-30f, "-1.00000000317108E-30"},
    };
    for (const auto& [value, text] : cases) {
        char out[40];
        EXPECT_EQ(std::string(out, static_cast<size_t>(FormatT2Price(value, out))), text) << value;
    }
}

TEST(T2Price, AgreesWithPrintfForFloatsOfEveryMagnitude)
{
    // printf's %.15G with the exponent written without '+' and leading zeros.
    auto reference = [](double v) {
        char text[64];
        std::snprintf(text, sizeof text, "%.15G", v);
        std::string s = text;
        // Rewrites printf's exponent: "1.00000002725642E+16" becomes "E16" and
        // "9.99999974737875E-05" becomes "E-5".
        if (const size_t e = s.find('E'); e != std::string::npos) {
            size_t digits = e + 1;
            if (s[digits] == '+')
                s.erase(digits, 1);
            else if (s[digits] == '-')
                ++digits;
            // Stops at the last character, so an exponent that is all zeros keeps one digit.
            while (digits + 1 < s.size() && s[digits] == '0')
                s.erase(digits, 1);
        }
        return s;
    };
    uint32_t seed = 12345;
    for (int i = 0; i < 100'000; ++i) {
        // A linear congruential step from a fixed seed, so every run checks the same sequence.
        seed = seed * 1664525u + 1013904223u;
        float f;
        // Using the bits as a float reaches every exponent; infinities and NaNs are skipped here,
        // and the CSV test covers them.
        std::memcpy(&f, &seed, sizeof f);
        if (!std::isfinite(f))
            continue;
        // Every magnitude, and prices with a few decimals.
        for (const float v : {f, static_cast<float>((seed % 10'000'000) / 100.0)}) {
            char out[40];
            ASSERT_EQ(std::string(out, static_cast<size_t>(FormatT2Price(v, out))), reference(v)) << v;
        }
    }
}

namespace {

struct ConvertForm : testing::Test {
    TTestVolume Volume;
    FixedClock Clock{EncodeDate(2024, 3, 15) + EncodeTime(10, 0, 0, 0)};
    // Where the Tick2 builder writes the day's T2 file.
    const std::string DayFolder = "VarnholtSoftware/Data/ServerData/240315/";

    ConvertForm() { SetCurrentClock(&Clock); }
    ~ConvertForm() override { SetCurrentClock(nullptr); }
};

} // namespace

TEST_F(ConvertForm, StartsOnTheDaysServerDataFolderAsARealPathAndTakesEitherPathForm)
{
    Volume.Folder().Write(DayFolder + "240315.t2", Bytes(Trade('N', 1, 1, 1)));
    Volume.Folder().Write("Other/old.T2", "");
    TFormConvertT2toT13 form;
    // Before FormShow the edit already holds the volume's path joined to the day's folder.
    EXPECT_EQ(form.AdvEditPath, Volume.Folder().Path() + "/" + DayFolder);
    form.FormShow();
    // Only the T2 file of the edit's folder is listed; the one in Other is not.
    EXPECT_EQ(form.FileListBoxT2, std::vector<std::string>{"240315.t2"});

    // A path as the system writes it lies on the drive; a blank edit is the data root's Intra.
    const struct {
        std::string Edit;
        std::string Folder;
    } cases[] = {
        {"\\Other", "C:\\Other\\"},
        {Volume.Folder().Path() + "/Other", Volume.Folder().Path() + "/Other/"},
        {"  ", Volume.Folder().Path() + "/VarnholtSoftware/Data/Intra/"},
    };
    for (const auto& c : cases) {
        form.AdvEditPath = c.Edit;
        // Each resolved folder ends in a separator, whichever form the edit took.
        EXPECT_EQ(form.InputFolder(), c.Folder) << c.Edit;
    }
    form.AdvEditPath = "\\Other\\";
    // Lists the folder in the edit, with a trailing backslash accepted.
    form.SpeedButton1Click();
    EXPECT_EQ(form.FileListBoxT2, std::vector<std::string>{"old.T2"});
}

TEST_F(ConvertForm, APressConvertsTheSelectionInSlicesAndReportsEachFile)
{
    TFormConvertT2toT13 form;
    Volume.Folder().Write(DayFolder + "a.t2", Bytes(Trade('N', 1, 1, 1)));
    Volume.Folder().Write(DayFolder + "b.T2", Bytes(Trade('B', 2, 1, 1)));
    Volume.Folder().Write(DayFolder + "c.txt", "");

    form.sbConvertT2T13Click();
    // Pressing convert before any listing only reports that there is nothing to convert.
    EXPECT_EQ(form.MemoMessage.Lines().back(), "No *.T2 Files");
    form.FormShow();
    EXPECT_EQ(form.FileListBoxT2, (std::vector<std::string>{"a.t2", "b.T2"}));

    // b's target cannot be replaced: a is still converted, and the end says so.
    const std::string out = VolumePath(form.OutputFolder());
    // T13 names are the input's stem plus the exchange letter, so this directory blocks b's file
    // alone.
    std::filesystem::create_directories(out + "bB.T13");
    form.SelectedT2 = {"a.t2", "b.T2"};
    form.sbConvertT2T13Click();
    // The press only starts the work, which runs a slice per timer tick; the loop fires at most
    // ten times and stops once the form is idle.
    EXPECT_TRUE(form.Busy());
    for (int i = 0; i < 10 && form.Busy(); ++i)
        dynamic_cast<ManualTimer&>(form.SliceTimer()).Fire();
    EXPECT_FALSE(form.Busy());
    const std::vector<std::string>& lines = form.MemoMessage.Lines();
    ASSERT_GE(lines.size(), 3u);
    // The last three memo lines are a's success, b's failure naming the blocked target, and the
    // summary.
    EXPECT_EQ(lines[lines.size() - 3], "a.t2: 1 records, 1 file(s) written");
    EXPECT_NE(lines[lines.size() - 2].find("Failed: "), std::string::npos);
    EXPECT_NE(lines[lines.size() - 2].find("bB.T13"), std::string::npos);
    EXPECT_NE(lines.back().find("1 file(s) converted, 1 FAILED"), std::string::npos);
    // The directory standing in for bB.T13 is not listed; only the file that was written is.
    EXPECT_EQ(form.FileListBoxT13, std::vector<std::string>{"aN.T13"});

    // A file converted whole leaves the bar full.
    form.SelectedT2 = {"a.t2"};
    form.sbConvertT2T13Click();
    for (int i = 0; i < 10 && form.Busy(); ++i)
        dynamic_cast<ManualTimer&>(form.SliceTimer()).Fire();
    ASSERT_FALSE(form.Busy());
    EXPECT_EQ(form.ProgressPosition, form.ProgressMax);
}

// Best prices and depth levels with awkward prices, times, quantities and scrips, converted
// to CSV: the lines must stay as they were first written, byte for byte.
TEST_F(Converter, CsvLinesOfAwkwardValuesStayAsTheyWere)
{
    // The bit patterns are copied into floats unchanged; each one is also used seven places on as
    // the offer and depth price, so every pattern is printed in two roles.
    const uint32_t priceBits[] = {
        0x00000000, 0x80000000, 0x00000001, 0x00800000, 0x3727C5AC, 0x38D1B717, 0x38D1C3A3, 0x3DCCCCCD,
        0x3D4CCCCD, 0x3E99999A, 0x3F80A3D7, 0x411FFFEB, 0x411FFFFF, 0x42C7FD71, 0x42C81999, 0x42CB0000,
        0x42CC0000, 0x497423FF, 0x4996B43F, 0x4B800000, 0x4B800001, 0x5862D3F0, 0x5A0E1BCA, 0x7F7FFFFF,
        0xFF7FFFFF, 0x7F800000, 0xFF800000, 0x7FC00000, 0x42F6E979, 0x3F733333, 0x40B1999A, 0x40F8A3D7,
        0x402B3333, 0x3F933333, 0xC2C81999, 0x4E6E6B28, 0x4CBEBC20, 0x3A83126F, 0x47C34FFF, 0x461C3FFF,
    };
    // Times, quantities and scrips include the type's extremes and are picked with i % 10 at
    // different offsets, so the combinations differ from row to row.
    const int32_t times[] = {0, -1, kTime, 86399, 86400, INT32_MAX, INT32_MIN, At(23, 59, 59), 1, 31'622'400};
    const int32_t quantities[] = {0, 1, -1, 65535, 65536, INT32_MAX, INT32_MIN, 999'999'999, 300, 7};
    const int32_t scrips[] = {100, 13460, 8697, 0, -5, INT32_MAX, INT32_MIN, 123456789, 13467, 8696};
    const char letters[] = {'B', 'N', 'F', 'M', 'U', 'X', 'C', 'R', 'N', 'F'};
    std::string t2;
    const size_t n = std::size(priceBits);
    for (size_t i = 0; i < n; ++i) {
        float price, other;
        std::memcpy(&price, &priceBits[i], 4);
        std::memcpy(&other, &priceBits[(i + 7) % n], 4);
        TTick2 best = MakeTick(letters[i % 10], scrips[i % 10], '1', times[i % 10]);
        Tick2Set(best, T2::LBidPrice, price);
        Tick2Set(best, T2::LOfferPrice, other);
        // The cast to 16 bits wraps: -1 and INT32_MAX become 65535, 65536 and INT32_MIN become 0,
        // and 999999999 becomes 51711, as the CSV lines show.
        Tick2Set<uint16_t>(best, T2::LBidQty, static_cast<uint16_t>(quantities[i % 10]));
        Tick2Set<uint16_t>(best, T2::LOfferQty, static_cast<uint16_t>(quantities[(i + 3) % 10]));
        TTick2 level = MakeTick(letters[(i + 1) % 10], scrips[(i + 3) % 10], 'Q', times[(i + 5) % 10]);
        // The side alternates between 'O' and 'B' with the parity of i.
        level.Values[0] = i % 2 ? 'B' : 'O';
        Tick2Set(level, T2::QPrice, other);
        // The depth quantity stays 32-bit, so negative values such as -2147483648 are printed as
        // they are.
        Tick2Set<int32_t>(level, T2::QQty, quantities[i % 10]);
        // Each round ends with a trade record, which the CSV target ignores.
        t2 += Bytes(best) + Bytes(level) + Bytes(Rec('N', 1, 'T'));
    }
    const std::map<std::string, std::string> expected = {
        {"20261211_B_BO.csv",
             "ScripNo, DataTime, Rate, Qty\r\n"
             "100,1998-12-01 00:00:00,0,0\r\n"
             "100,1998-12-01 00:00:00,0.100000001490116,65535\r\n"
             "13460,1998-11-30 23:59:59,-0,1\r\n"
             "13460,1998-11-30 23:59:59,0.0500000007450581,0\r\n"
             "13467,1998-12-01 00:00:00,9.99999904632568,2147483647\r\n"
             "13467,1998-12-01 00:00:01,0.0500000007450581,300\r\n"
             "13467,1998-12-01 00:00:01,101.5,1\r\n"
             "13460,1998-12-01 23:59:59,101.5,300\r\n"
             "100,1998-12-01 00:00:00,1.00499999523163,0\r\n"
             "100,1998-12-01 00:00:00,999999.9375,65535\r\n"
             "13460,1998-11-30 23:59:59,9.99997997283936,1\r\n"
             "13460,1998-11-30 23:59:59,1234567.875,0\r\n"
             "13467,1998-12-01 00:00:00,1.00000002725642E16,2147483647\r\n"
             "13467,1998-12-01 00:00:01,1234567.875,300\r\n"
             "13467,1998-12-01 00:00:01,INF,1\r\n"
             "13460,1998-12-01 23:59:59,INF,300\r\n"
             "100,1998-12-01 00:00:00,16777218,0\r\n"
             "100,1998-12-01 00:00:00,NAN,65535\r\n"
             "13460,1998-11-30 23:59:59,997599570034688,1\r\n"
             "13460,1998-11-30 23:59:59,123.456001281738,0\r\n"
             "13467,1998-12-01 00:00:00,2.67499995231628,2147483647\r\n"
             "13467,1998-12-01 00:00:01,123.456001281738,300\r\n"
             "13467,1998-12-01 00:00:01,1000000000,1\r\n"
             "13460,1998-12-01 23:59:59,1000000000,300\r\n"
             "100,1998-12-01 00:00:00,5.55000019073486,0\r\n"
             "100,1998-12-01 00:00:00,0.00100000004749745,65535\r\n"
             "13460,1998-11-30 23:59:59,7.76999998092651,1\r\n"
             "13460,1998-11-30 23:59:59,99999.9921875,0\r\n"
             "13467,1998-12-01 00:00:00,1.40129846432482E-45,2147483647\r\n"
             "13467,1998-12-01 00:00:01,99999.9921875,300\r\n"
             "13467,1998-12-01 00:00:01,9.99999974737875E-5,1\r\n"
             "13460,1998-12-01 23:59:59,9.99999974737875E-5,300\r\n"},
        {"20261211_F_BO.csv",
             "ScripNo, DataTime, Rate, Qty\r\n"
             "-5,1930-11-12 20:45:52,0.0500000007450581,1\r\n"
             "-5,1930-11-12 20:45:52,1234567.875,1\r\n"
             "-5,1930-11-12 20:45:52,123.456001281738,1\r\n"
             "-5,1930-11-12 20:45:52,99999.9921875,1\r\n"},
        {"20261211_M_BO.csv",
             "ScripNo, DataTime, Rate, Qty\r\n"
             "2147483647,2024-03-15 23:59:59,0.300000011920929,-1\r\n"
             "0,1998-12-01 23:59:59,1.17549435082229E-38,65535\r\n"
             "0,1998-12-01 23:59:59,1.00499999523163,0\r\n"
             "2147483647,2024-03-15 23:59:59,16777216,-1\r\n"
             "0,1998-12-01 23:59:59,99.995002746582,65535\r\n"
             "0,1998-12-01 23:59:59,16777218,0\r\n"
             "2147483647,2024-03-15 23:59:59,0.949999988079071,-1\r\n"
             "0,1998-12-01 23:59:59,3.40282346638529E38,65535\r\n"
             "0,1998-12-01 23:59:59,5.55000019073486,0\r\n"
             "2147483647,2024-03-15 23:59:59,9999.9990234375,-1\r\n"
             "0,1998-12-01 23:59:59,1.14999997615814,65535\r\n"
             "0,1998-12-01 23:59:59,0,0\r\n"},
        {"20261211_N_BO.csv",
             "ScripNo, DataTime, Rate, Qty\r\n"
             "0,2066-12-19 03:14:07,0.100000001490116,0\r\n"
             "8697,2024-03-15 09:15:30,1.40129846432482E-45,65535\r\n"
             "8697,2024-03-15 09:15:30,0.300000011920929,65535\r\n"
             "8696,1998-11-30 23:59:59,99.995002746582,-2147483648\r\n"
             "100,2024-03-15 09:15:30,100.049995422363,999999999\r\n"
             "8696,1999-12-02 00:00:00,0.300000011920929,7\r\n"
             "8696,1999-12-02 00:00:00,102,65535\r\n"
             "8697,1998-12-02 00:00:00,102,7\r\n"
             "0,2066-12-19 03:14:07,999999.9375,0\r\n"
             "8697,2024-03-15 09:15:30,9.99999904632568,65535\r\n"
             "8697,2024-03-15 09:15:30,16777216,65535\r\n"
             "8696,1998-11-30 23:59:59,3.40282346638529E38,-2147483648\r\n"
             "100,2024-03-15 09:15:30,-3.40282346638529E38,999999999\r\n"
             "8696,1999-12-02 00:00:00,16777216,7\r\n"
             "8696,1999-12-02 00:00:00,-INF,65535\r\n"
             "8697,1998-12-02 00:00:00,-INF,7\r\n"
             "0,2066-12-19 03:14:07,NAN,0\r\n"
             "8697,2024-03-15 09:15:30,1.00000002725642E16,65535\r\n"
             "8697,2024-03-15 09:15:30,0.949999988079071,65535\r\n"
             "8696,1998-11-30 23:59:59,1.14999997615814,-2147483648\r\n"
             "100,2024-03-15 09:15:30,-100.049995422363,999999999\r\n"
             "8696,1999-12-02 00:00:00,0.949999988079071,7\r\n"
             "8696,1999-12-02 00:00:00,100000000,65535\r\n"
             "8697,1998-12-02 00:00:00,100000000,7\r\n"
             "0,2066-12-19 03:14:07,0.00100000004749745,0\r\n"
             "8697,2024-03-15 09:15:30,2.67499995231628,65535\r\n"
             "8697,2024-03-15 09:15:30,9999.9990234375,65535\r\n"
             "8696,1998-11-30 23:59:59,1.17549435082229E-38,-2147483648\r\n"
             "100,2024-03-15 09:15:30,9.99999974737875E-6,999999999\r\n"
             "8696,1999-12-02 00:00:00,9999.9990234375,7\r\n"
             "8696,1999-12-02 00:00:00,0.000100023367849644,65535\r\n"
             "8697,1998-12-02 00:00:00,0.000100023367849644,7\r\n"},
        {"20261211_R_BO.csv",
             "ScripNo, DataTime, Rate, Qty\r\n"
             "-2147483648,1930-11-12 20:45:52,0.000100023367849644,0\r\n"
             "-2147483648,1930-11-12 20:45:52,99.995002746582,7\r\n"
             "123456789,2024-03-15 23:59:59,0.100000001490116,51711\r\n"
             "123456789,2024-03-15 23:59:59,100.049995422363,0\r\n"
             "-2147483648,1930-11-12 20:45:52,102,0\r\n"
             "-2147483648,1930-11-12 20:45:52,3.40282346638529E38,7\r\n"
             "123456789,2024-03-15 23:59:59,999999.9375,51711\r\n"
             "123456789,2024-03-15 23:59:59,-3.40282346638529E38,0\r\n"
             "-2147483648,1930-11-12 20:45:52,-INF,0\r\n"
             "-2147483648,1930-11-12 20:45:52,1.14999997615814,7\r\n"
             "123456789,2024-03-15 23:59:59,NAN,51711\r\n"
             "123456789,2024-03-15 23:59:59,-100.049995422363,0\r\n"
             "-2147483648,1930-11-12 20:45:52,100000000,0\r\n"
             "-2147483648,1930-11-12 20:45:52,1.17549435082229E-38,7\r\n"
             "123456789,2024-03-15 23:59:59,0.00100000004749745,51711\r\n"
             "123456789,2024-03-15 23:59:59,9.99999974737875E-6,0\r\n"},
        {"20261211_UN_BO.csv",
             "ScripNo, DataTime, Rate, Qty\r\n"
             "-2147483648,1998-12-01 00:00:01,1.00499999523163,65535\r\n"
             "-5,1998-12-02 00:00:00,9.99999974737875E-6,0\r\n"
             "-5,1998-12-02 00:00:00,9.99997997283936,51711\r\n"
             "-2147483648,1998-12-01 00:00:01,16777218,65535\r\n"
             "-5,1998-12-02 00:00:00,100.049995422363,0\r\n"
             "-5,1998-12-02 00:00:00,997599570034688,51711\r\n"
             "-2147483648,1998-12-01 00:00:01,5.55000019073486,65535\r\n"
             "-5,1998-12-02 00:00:00,-3.40282346638529E38,0\r\n"
             "-5,1998-12-02 00:00:00,7.76999998092651,51711\r\n"
             "-2147483648,1998-12-01 00:00:01,0,65535\r\n"
             "-5,1998-12-02 00:00:00,-100.049995422363,0\r\n"
             "-5,1998-12-02 00:00:00,-0,51711\r\n"},
        {"20261211_X_BO.csv",
             "ScripNo, DataTime, Rate, Qty\r\n"
             "123456789,1999-12-02 00:00:00,9.99997997283936,65536\r\n"
             "2147483647,2066-12-19 03:14:07,9.99999974737875E-5,65535\r\n"
             "2147483647,2066-12-19 03:14:07,9.99999904632568,300\r\n"
             "123456789,1999-12-02 00:00:00,997599570034688,65536\r\n"
             "2147483647,2066-12-19 03:14:07,101.5,65535\r\n"
             "2147483647,2066-12-19 03:14:07,1.00000002725642E16,300\r\n"
             "123456789,1999-12-02 00:00:00,7.76999998092651,65536\r\n"
             "2147483647,2066-12-19 03:14:07,INF,65535\r\n"
             "2147483647,2066-12-19 03:14:07,2.67499995231628,300\r\n"
             "123456789,1999-12-02 00:00:00,-0,65536\r\n"
             "2147483647,2066-12-19 03:14:07,1000000000,65535\r\n"
             "2147483647,2066-12-19 03:14:07,1.40129846432482E-45,300\r\n"},
    };
    // Every file, header and line ending is compared byte for byte.
    EXPECT_EQ(Convert(TT2Target::CSV, t2), expected);
}
