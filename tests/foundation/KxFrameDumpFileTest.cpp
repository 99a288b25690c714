/*
 * Tests for the frame that writes dump files below a test volume, driven by a fixed clock. The
 * fixture installs that clock before each test and removes it after, so the file names, folder
 * names and chunk times are predictable. Plain text lines, header-mode chunks read back through
 * Chunks, batches, rolling by date, typed names, and every way an open or a write can fail are
 * each checked against the bytes left on disk. TFileSizeLimit stands in for a full disk and
 * TAsOrdinaryUser makes permission bits count, each only for its own scope.
 */
#include "foundation/KxFrameDumpFile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KxTestDialogs.h"
#include "KxTestErrorLog.h"
#include "KxTestFolder.h"
#include "KxTestPlanted.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDialog.h"

namespace fs = std::filesystem;

namespace {

// A volume in a test folder and a clock at a known moment.
struct DumpFixture : testing::Test {
    TTestVolume volume;
    FixedClock clock{EncodeDate(2026, 12, 12) + EncodeTime(9, 15, 0, 0), 0};
    // The clock is a member, so the pointer is cleared in the destructor before the clock itself
    // is destroyed; otherwise later tests would read a dead clock.
    DumpFixture() { SetCurrentClock(&clock); }
    ~DumpFixture() override { SetCurrentClock(nullptr); }
    std::string Path(const std::string& name) const { return volume.Folder() / name; }
};

// Decodes a header-mode dump back into its payloads and, if asked, their times. Feed must return 0
// and skip no bytes, so any broken framing fails the calling test too.
std::vector<std::string> Chunks(const std::string& bytes, std::vector<TDateTime>* times = nullptr)
{
    std::vector<std::string> out;
    TDumpDecoder decoder;
    decoder.OnChunk = [&](const std::string&, int32_t, TDateTime t, const uint8_t* d, int32_t n) {
        out.emplace_back(reinterpret_cast<const char*>(d), n);
        if (times)
            times->push_back(t);
    };
    EXPECT_EQ(decoder.Feed(bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    EXPECT_EQ(decoder.SkippedBytes, 0);
    return out;
}

// While it lives no file of the process grows past the limit: a write beyond it fails (EFBIG),
// as on a full disk.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &FSaved);
        // The default action of SIGXFSZ ends the process; ignoring it makes a write past the limit
        // fail with EFBIG instead.
        FHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit tight = FSaved;
        // Only the soft limit is lowered, so the saved limit can be put back by the unprivileged
        // process.
        tight.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &FSaved);
        ::signal(SIGXFSZ, FHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit FSaved{};
    sighandler_t FHandler;
};

// While it lives the process acts as an ordinary user, whose file permissions hold (root's
// do not): a root process takes the user nobody.
class TAsOrdinaryUser {
public:
    // FRoot is set by its member initializer before this body runs; only a root process changes
    // its effective user.
    TAsOrdinaryUser()
    {
        if (FRoot) {
            // The test runs on a file with mode 0444, and a root process would write it anyway.
            EXPECT_EQ(::seteuid(65534), 0);
        }
    }
    ~TAsOrdinaryUser()
    {
        if (FRoot) {
            // Switches back to root before any later test needs it; this works because only the
            // effective id was changed.
            EXPECT_EQ(::seteuid(0), 0);
        }
    }
    TAsOrdinaryUser(const TAsOrdinaryUser&) = delete;
    TAsOrdinaryUser& operator=(const TAsOrdinaryUser&) = delete;

private:
    bool FRoot = ::geteuid() == 0;
};

// A header-mode frame writing "data/raw.dat" below the volume.
void AimAtRawDump(TFrameDumpFile& frame)
{
    // A folder with leading backslashes resolves below the volume, and an empty date pattern
    // leaves the date out of the name.
    frame.Folder = "\\data\\";
    frame.DatePattern = "";
    frame.Suffix = "raw.dat";
    frame.HeaderMode = true;
}

} // namespace

TEST_F(DumpFixture, DefaultNameIsTheDaysLogFolderUnderTheVolume)
{
    TFrameDumpFile frame;
    const std::string name = Path("VarnholtSoftware/logs/261212/20261212datadump.txt");
    EXPECT_EQ(frame.GetFileName(true), name);
    EXPECT_EQ(frame.EditFileName, name);
    frame.WriteLine("first");
    // The first write opens the file, and the name cannot be edited while it is open.
    EXPECT_TRUE(frame.Open());
    EXPECT_FALSE(frame.EditFileNameEnabled);
    frame.WriteLine("second");
    EXPECT_EQ(volume.Folder().Read("VarnholtSoftware/logs/261212/20261212datadump.txt"),
              "first\r\nsecond\r\n");
    // "first\r\n" and "second\r\n" are 7 and 8 bytes, so the panel shows 15.
    EXPECT_EQ(frame.PanelSize, "15");
    frame.CloseFile();
    EXPECT_TRUE(frame.EditFileNameEnabled);

    // An existing file is appended to.
    TFrameDumpFile again;
    again.WriteLine("third");
    // A new frame appends "third\r\n" (7 bytes) to the 15 already there, giving 22.
    EXPECT_EQ(again.FileSize(), 22);
}

TEST_F(DumpFixture, NothingIsWrittenWithSaveUnticked)
{
    TFrameDumpFile frame;
    frame.CheckBoxSave = false;
    frame.WriteData("abc", 3);
    EXPECT_FALSE(frame.Open());
    // With saving off not even the day's folder is created.
    EXPECT_FALSE(fs::exists(Path("VarnholtSoftware/logs/261212")));
}

TEST_F(DumpFixture, HeaderModeRecordsChunksAndSplitsLargeBlocks)
{
    TFrameDumpFile frame;
    AimAtRawDump(frame);
    frame.WriteData("0123456789", 10);
    // Ten payload bytes make a 26-byte file, so each chunk carries a 16-byte header.
    EXPECT_EQ(frame.FileSize(), 26);

    // 131077 bytes split into 65535, 65535 and 7. The i * 7 pattern makes each byte depend on its
    // position, so a reordered or shifted piece fails the comparison.
    std::string big(65535 * 2 + 7, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    frame.WriteData(big.data(), static_cast<int32_t>(big.size()));
    frame.CloseFile();

    std::vector<TDateTime> times;
    const std::vector<std::string> chunks = Chunks(volume.Folder().Read("data/raw.dat"), &times);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0], "0123456789");
    EXPECT_EQ(chunks[1].size(), 65535u);
    EXPECT_EQ(chunks[3].size(), 7u);
    EXPECT_EQ(chunks[1] + chunks[2] + chunks[3], big);
    // Each chunk is stamped with the fixed clock's time.
    for (TDateTime t : times)
        EXPECT_EQ(t, clock.Now());
}

TEST_F(DumpFixture, ABatchGathersItsBlocksAndWritesThemWhenItEnds)
{
    TFrameDumpFile frame;
    AimAtRawDump(frame);
    frame.WriteData("first", 5);
    frame.BeginBatch();
    // Batches nest: only the outer EndBatch writes anything.
    frame.BeginBatch();
    frame.WriteData("ab", 2);
    const std::string big(65535 + 3, 'z');
    frame.WriteData(big.data(), static_cast<int32_t>(big.size()));
    frame.EndBatch();
    // After the inner EndBatch only the chunk from before the batch is on disk: 16 header bytes
    // plus "first".
    EXPECT_EQ(volume.Folder().Read("data/raw.dat").size(), 16u + 5) << "the batch goes on";
    frame.EndBatch();
    // Four chunks of 16 header bytes, with the 65538-byte block split into 65535 and 3.
    EXPECT_EQ(frame.FileSize(), 4 * 16 + 5 + 2 + 65535 + 3);
    EXPECT_EQ(Chunks(volume.Folder().Read("data/raw.dat")),
              (std::vector<std::string>{"first", "ab", big.substr(0, 65535), "zzz"}));

    // A batch the disk takes only a part of: one failure, the file closed, nothing
    // half-written kept.
    frame.CloseFile();
    const int64_t before = frame.FileSize();
    {
        // The limit leaves room for 20 more bytes, but the batch needs two chunks of 17 each, so
        // the first fits and the second fails.
        const TFileSizeLimit limit(static_cast<rlim_t>(before) + 20);
        frame.BeginBatch();
        frame.WriteData("x", 1);
        frame.WriteData("y", 1);
        frame.EndBatch();
    }
    EXPECT_EQ(frame.WriteErrors, 1);
    EXPECT_FALSE(frame.Open());
    // The chunk that fitted is taken back, leaving the file at its size before the batch.
    EXPECT_EQ(static_cast<int64_t>(volume.Folder().Read("data/raw.dat").size()), before);
}

TEST_F(DumpFixture, RollModeStartsANewFileInTheSameFolder)
{
    TFrameDumpFile frame;
    frame.Folder = "\\raw\\CM";
    frame.DatePattern = "yyyymmdd.hhnn";
    frame.Suffix = ".dat";
    frame.RollOnNewDate = true;
    frame.WriteData("a", 1);
    // Thirty seconds on, the clock is still in the same minute, so the name stays the same.
    clock.Advance(30'000);
    frame.WriteData("b", 1); // same minute
    clock.Advance(30'000);
    // Another thirty seconds reach the next minute, and roll mode opens the file ending in .0916.
    frame.WriteData("c", 1);
    EXPECT_EQ(volume.Folder().Read("raw/CM20261212.0915.dat"), "ab");
    EXPECT_EQ(volume.Folder().Read("raw/CM20261212.0916.dat"), "c");

    // Without roll mode the file stays.
    frame.RollOnNewDate = false;
    clock.Advance(60'000);
    // The minute has changed again, but with roll mode off the file open since .0916 takes the
    // byte.
    frame.WriteData("d", 1);
    EXPECT_EQ(volume.Folder().Read("raw/CM20261212.0916.dat"), "cd");
}

TEST_F(DumpFixture, TypedNameServesResetUntilTheNextOpen)
{
    TFrameDumpFile frame;
    // An absolute folder is used as it stands, not placed below the volume.
    frame.Folder = volume.Folder().Path() + "/logs/";
    frame.WriteLine("x");
    frame.CloseFile();
    const std::string computed = frame.EditFileName;
    const std::string typed = Path("typed.txt");
    volume.Folder().Write("typed.txt", "keep?");
    frame.EditFileName = typed;

    {
        TScriptedDialogs no(TModalResult::mrNo);
        frame.SpeedButtonResetClick();
        // Answering No leaves the typed file in place, and the question names it.
        EXPECT_EQ(no.Texts, std::vector<std::string>{"Do you want to reset " + typed + " ?"});
        EXPECT_TRUE(fs::exists(typed));
    }
    {
        TScriptedDialogs yes(TModalResult::mrYes);
        frame.SpeedButtonResetClick();
        EXPECT_FALSE(fs::exists(typed));
        EXPECT_EQ(yes.Texts.back(), typed + " is deleted.");
    }
    // The next open computes the name afresh.
    frame.EditFileName = typed;
    frame.WriteLine("y");
    // Once the file has been reset, the next write computes the name again and ignores the one
    // typed.
    EXPECT_EQ(frame.EditFileName, computed);
    EXPECT_FALSE(fs::exists(typed));
}

TEST_F(DumpFixture, FailedWritesAreCountedAndTheFileIsOpenedAgain)
{
    TFrameDumpFile frame;
    frame.DatePattern = "";
    // A folder that is a file: the open fails.
    volume.Folder().Write("blocked", "");
    // A plain file stands where the folder should be, so the dump file cannot be created.
    frame.Folder = Path("blocked") + "/";
    frame.Suffix = "log.txt";
    frame.WriteLine("lost");
    EXPECT_FALSE(frame.Open());
    EXPECT_EQ(frame.WriteErrors, 1);
    EXPECT_NE(frame.PanelSize.find("Err 1"), std::string::npos);

    // A device is no dump file: refused at its open, naming it.
    frame.Folder = "/dev/";
    frame.Suffix = "full";
    frame.WriteLine("lost too");
    EXPECT_EQ(frame.WriteErrors, 2);
    EXPECT_FALSE(frame.Open());
    // A character device is refused by kind, and LastError names its path.
    EXPECT_NE(frame.LastError.find("/dev/full: a character device, not a regular file"), std::string::npos)
        << frame.LastError;

    // Once the trouble is gone, the next write opens the file again.
    fs::remove(Path("blocked"));
    frame.Folder = Path("blocked") + "/";
    frame.Suffix = "log.txt";
    frame.WriteLine("kept");
    EXPECT_TRUE(frame.Open());
    EXPECT_EQ(volume.Folder().Read("blocked/log.txt"), "kept\r\n");
    // "kept\r\n" is 6 bytes. The error count stays at 2 across the reopen and shows in the panel
    // next to the size.
    EXPECT_EQ(frame.PanelSize, "6 Err 2");
}

// Whatever stands at a dump file's name: a regular file or nothing is taken; anything else is
// refused, said once in the owner's log and in the error log with the file and what stands
// there, and left as it is.
TEST_F(DumpFixture, EveryKindOfFileAtTheNameIsTakenOrRefusedAndSaidOnce)
{
    // The unwritable file is written by an ordinary user, who reaches it.
    ASSERT_EQ(::chmod(volume.Folder().Path().c_str(), 0755), 0);
    // The planted links point into this folder, which lies outside the volume.
    TTestFolder outside;
    const auto oldFile = [](const std::string& name, mode_t mode) {
        std::ofstream(name, std::ios::binary) << "old\r\n";
        ::chmod(name.c_str(), mode);
    };
    struct TCase {
        std::string What;
        std::string Reason; // empty: taken
        std::function<void(const std::string& name)> Put;
    };
    // An empty Reason marks a case where the file is taken.
    std::vector<TCase> cases = {
        {"regular", "", [&](const std::string& name) { oldFile(name, 0644); }},
        {"missing", "", [](const std::string&) {}},
        {"unwritable", "Permission denied", [&](const std::string& name) { oldFile(name, 0444); }},
    };
    // Each planted kind is expected to be refused with "<kind>, not a regular file". A dangling
    // link is traced under its own label.
    for (const TPlantedCase& c : kPlanted)
        cases.push_back({c.What == TPlanted::DanglingLink ? "dangling link" : c.Kind,
                         std::string(c.Kind) + ", not a regular file",
                         [&outside, what = c.What](const std::string& name) { Plant(what, name, outside); }});
    for (size_t i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(c.What);
        // Each case gets its own folder, so nothing one case leaves behind reaches the next.
        const std::string folder = Path("kind" + std::to_string(i)) + "/";
        const std::string name = folder + "dump.txt";
        fs::create_directories(folder);
        c.Put(name);
        // The error log is captured anew for each case, so the check below sees only this case's
        // entries.
        const TCapturedErrorLog errorLog;
        std::vector<std::string> said;
        // The name given here is the first field of each error log entry.
        TFrameDumpFile frame("FrameTest");
        frame.Folder = folder;
        frame.DatePattern = "";
        frame.Suffix = "dump.txt";
        frame.OnLog = [&](const std::string& line) { said.push_back(line); };
        {
            // The ordinary user ends with this block, before the checks below read the files.
            std::optional<TAsOrdinaryUser> user;
            if (c.What == "unwritable")
                user.emplace();
            frame.WriteLine("a");
            frame.WriteLine("b");
            frame.CloseFile();
        }
        if (c.Reason.empty()) {
            EXPECT_TRUE(said.empty());
            EXPECT_TRUE(errorLog.Entries.empty());
            EXPECT_EQ(volume.Folder().Read("kind" + std::to_string(i) + "/dump.txt"),
                      (c.What == "regular" ? "old\r\n" : "") + std::string("a\r\nb\r\n"));
            continue;
        }
        // Both writes fail and are counted, but the refusal is said once.
        EXPECT_EQ(frame.WriteErrors, 2);
        EXPECT_EQ(said, std::vector<std::string>{"Cannot open " + name + ": " + c.Reason});
        // The error log gives the file name and the folder apart, after the frame's name and the
        // level.
        EXPECT_EQ(errorLog.Entries,
                  std::vector<std::string>{"FrameTest|Error|Cannot open dump.txt: " + c.Reason + "; in " + folder});
        // Left as it is.
        if (c.What == "unwritable") {
            EXPECT_EQ(volume.Folder().Read("kind" + std::to_string(i) + "/dump.txt"), "old\r\n");
            continue;
        }
        // Whatever was planted is still not a regular file. The outside folder is unchanged:
        // "victim" keeps its text and "absent" was not created.
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(name)));
        EXPECT_EQ(outside.Read("victim"), "outside");
        EXPECT_FALSE(fs::exists(outside / "absent"));
    }
}

// A disk that takes no more: every write fails and the file is opened again at the next, yet
// the refusal is said once, and again only once the file has taken bytes since.
TEST_F(DumpFixture, AFullDiskIsSaidOnceUntilTheFileTakesBytesAgain)
{
    const TCapturedErrorLog errorLog;
    std::vector<std::string> said;
    TFrameDumpFile frame("FrameTest");
    frame.Folder = "\\data\\";
    frame.DatePattern = "";
    frame.Suffix = "full.txt";
    frame.OnLog = [&](const std::string& line) { said.push_back(line); };
    const auto fullDisk = [&] {
        // The limit is the current size, so no further byte fits; the limit is lifted when the
        // lambda returns.
        const TFileSizeLimit limit(static_cast<rlim_t>(frame.FileSize()));
        for (int i = 0; i < 3; ++i)
            frame.WriteLine("lost");
    };
    frame.WriteLine("kept");
    fullDisk();
    EXPECT_EQ(frame.WriteErrors, 3);
    const std::string line = "Cannot write " + Path("data/full.txt") + ": File too large";
    // Three failed writes, each opening the file again, yet one line said.
    EXPECT_EQ(said, std::vector<std::string>{line});
    // This write succeeds, so the next refusal is said again.
    frame.WriteLine("kept");
    fullDisk();
    EXPECT_EQ(said, (std::vector<std::string>{line, line}));
    const std::string entry = "FrameTest|Error|Cannot write full.txt: File too large; in " + Path("data") + "/";
    EXPECT_EQ(errorLog.Entries, std::vector<std::string>(2, entry));
    // None of the lost lines reached the file.
    EXPECT_EQ(volume.Folder().Read("data/full.txt"), "kept\r\nkept\r\n");
}
