// The replay reader on a manual timer and files in a test volume.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "connections/KxFileReader.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsRegistry.h"
#include "tests/foundation/KxTestDialogs.h"
#include "tests/foundation/KxTestPipe.h"
#include "tests/foundation/KxTestFolder.h"

namespace {

std::string DumpChunk(TDateTime time, const std::string& data)
{
    TDumpChunkHeader h;
    InitDumpChunkHeader(h);
    h.Time = time;
    h.DataLength = static_cast<uint16_t>(data.size());
    return std::string(reinterpret_cast<const char*>(&h), sizeof h) + data;
}

struct Record {
    std::string Topic;
    int32_t Source;
    TDateTime Time;
    std::string Data;
};

class FileReaderTest : public ::testing::Test {
protected:

    // A reader of the file at the given pace, recording what it hands on.
    std::unique_ptr<TFormFileReader> Reader(const std::string& file, const std::string& source = "NSE")
    {
        auto r = std::make_unique<TFormFileReader>(source);
        r->EditFileName = Volume.Folder() / file;
        r->OnDumpRecord = [this](const std::string& topic, int32_t id, TDateTime time, const uint8_t* data,
                                 int32_t n) {
            Records.push_back({topic, id, time, std::string(reinterpret_cast<const char*>(data), size_t(n))});
        };
        r->OnRawData = [this](const std::string&, int32_t, int32_t n, const uint8_t*) { Raw.push_back(n); };
        r->OnState = [this](int32_t s) { States.push_back(s); };
        return r;
    }
    static void Tick(TFormFileReader& r) { dynamic_cast<ManualTimer&>(r.ReaderTimer()).Fire(); }

    TTestVolume Volume;
    TScriptedDialogs Dialogs;
    std::vector<Record> Records;
    std::vector<int32_t> Raw;
    std::vector<int32_t> States;
};

TEST_F(FileReaderTest, SliceSizeFollowsPaceAndTheLastShortSliceStops)
{
    Volume.Folder().Write("dump.txt", std::string(2500, 'x'));
    struct Case {
        const char* cps;
        int32_t timer;
        bool fixed;
        std::vector<int32_t> slices;
    } cases[] = {
        {"1000", 1000, false, {1000, 1000, 500}},
        {"1000", 500, false, {2000, 500}},
        {"5", 100, true, {512, 512, 512, 512, 452}},
    };
    for (const Case& c : cases) {
        auto r = Reader("dump.txt");
        r->CheckBoxDecodeTime = false;
        r->EditCPS = c.cps;
        r->AdvEditTimer = c.timer;
        r->CheckBoxFixedPacket = c.fixed;
        Raw.clear();
        States.clear();
        ASSERT_TRUE(r->ButtonStartClick());
        EXPECT_EQ(r->ReaderTimer().Interval(), c.timer);
        for (int i = 0; i < 10 && r->Running(); ++i)
            Tick(*r);
        EXPECT_EQ(Raw, c.slices) << c.cps << " " << c.timer;
        EXPECT_EQ(States, (std::vector<int32_t>{0, 3}));
        EXPECT_TRUE(r->ButtonStartEnabled);
        EXPECT_FALSE(r->FileOpen());
    }
}

TEST_F(FileReaderTest, ChunksComeOutWholeWithTheirTimesUnderTheSourcesTopic)
{
    const TDateTime t1 = EncodeDate(2026, 12, 14) + EncodeTime(9, 15, 0, 0);
    const TDateTime t2 = t1 + EncodeTime(0, 0, 1, 0);
    // The second chunk straddles the first two slices.
    const std::string file = DumpChunk(t1, std::string(900, 'a')) + "junk" + DumpChunk(t2, std::string(300, 'b'));
    Volume.Folder().Write("bse.dump", file);
    auto r = Reader("bse.dump", "BSE");
    EXPECT_EQ(r->Caption, "File Reader - BSE");
    EXPECT_FALSE(r->EditSourceEnabled);
    ASSERT_TRUE(r->ButtonStartClick());
    Tick(*r);
    ASSERT_EQ(Records.size(), 1u);
    Tick(*r);
    ASSERT_EQ(Records.size(), 2u);
    EXPECT_EQ(Records[0].Topic, "file.bse");
    EXPECT_EQ(Records[0].Source, 1);
    EXPECT_EQ(Records[0].Time, t1);
    EXPECT_EQ(Records[0].Data, std::string(900, 'a'));
    EXPECT_EQ(Records[1].Time, t2);
    EXPECT_EQ(Records[1].Data, std::string(300, 'b'));
    EXPECT_EQ(r->PanelRejectBytes, "4");
    EXPECT_EQ(r->PanelTime, "09:15:01");
    EXPECT_FALSE(r->Running()) << "the second slice was short";
}

TEST_F(FileReaderTest, PausesPastTheLimitAndEachResumeLetsOneSliceThrough)
{
    Volume.Folder().Write("big.dump", std::string(50'000, 'x'));
    auto r = Reader("big.dump");
    r->CheckBoxDecodeTime = false;
    ASSERT_TRUE(r->ButtonStartClick());
    for (int i = 0; i < 20 && r->Running(); ++i)
        Tick(*r);
    EXPECT_EQ(Raw.size(), 11u) << "paused after the total passed 10,000";
    EXPECT_EQ(r->ButtonPauseCaption, "Resume");
    EXPECT_TRUE(r->FileOpen());
    r->ButtonPauseClick();
    EXPECT_EQ(r->ButtonPauseCaption, "Pause");
    for (int i = 0; i < 5 && r->Running(); ++i)
        Tick(*r);
    EXPECT_EQ(Raw.size(), 12u);
    EXPECT_EQ(States, (std::vector<int32_t>{0, 1, 2, 1}));
}

// A run stopped in the middle of a chunk leaves nothing behind for the next run.
TEST_F(FileReaderTest, StartEmptiesWhatTheLastRunLeftHalfRead)
{
    const TDateTime t = EncodeDate(2026, 12, 14) + EncodeTime(10, 0, 0, 0);
    Volume.Folder().Write("a.dump", DumpChunk(t, std::string(2000, 'a')));
    auto r = Reader("a.dump");
    ASSERT_TRUE(r->ButtonStartClick());
    Tick(*r);
    r->ButtonStopClick();
    EXPECT_TRUE(Records.empty());

    Volume.Folder().Write("b.dump", DumpChunk(t, std::string(100, 'b')));
    r->EditFileName = Volume.Folder() / "b.dump";
    ASSERT_TRUE(r->ButtonStartClick());
    Tick(*r);
    ASSERT_EQ(Records.size(), 1u);
    EXPECT_EQ(Records[0].Data, std::string(100, 'b'));
}

TEST_F(FileReaderTest, APaceThatCannotAdvanceIsRefused)
{
    Volume.Folder().Write("a.dump", "x");
    for (const char* cps : {"0", "abc", "0.0001", "1e300"}) {
        auto r = Reader("a.dump");
        r->EditCPS = cps;
        EXPECT_FALSE(r->ButtonStartClick()) << cps;
        EXPECT_TRUE(r->ButtonStartEnabled);
        EXPECT_FALSE(r->Running());
    }
    auto r = Reader("a.dump");
    r->CheckBoxFixedPacket = true;
    r->AdvEditPacketSize = 0;
    EXPECT_FALSE(r->ButtonStartClick());
    EXPECT_EQ(Dialogs.Texts.size(), 5u);
    r->AdvEditTimer = 10;
    r->AdvEditTimerExit();
    EXPECT_EQ(r->AdvEditTimer, 100);
}

TEST_F(FileReaderTest, AFileThatCannotBeReadStartsNothingAndAnOffsetPastTheEndReadsNothing)
{
    Volume.Folder().Write("folder.dump/x", "a folder where the file goes");
    // A named pipe is refused at once, never waited on.
    const TTestPipe pipe(Volume.Folder() / "pipe.dump");
    ASSERT_TRUE(pipe.Made());
    for (const char* file : {"none.dump", "folder.dump", "pipe.dump"}) {
        auto r = Reader(file);
        EXPECT_FALSE(r->ButtonStartClick()) << file;
        EXPECT_TRUE(r->ButtonStartEnabled);
        EXPECT_FALSE(r->Running());
        EXPECT_TRUE(States.empty());
    }
    ASSERT_EQ(Dialogs.Texts.size(), 3u);
    EXPECT_NE(Dialogs.Texts[0].find("Cannot replay"), std::string::npos);
    EXPECT_NE(Dialogs.Texts[0].find("No such file"), std::string::npos);
    EXPECT_EQ(Dialogs.Texts[2], "Cannot replay " + (Volume.Folder() / "pipe.dump") + ": a named pipe, not a regular file");
    EXPECT_FALSE(pipe.Opened());

    Volume.Folder().Write("a.dump", std::string(100, 'x'));
    auto past = Reader("a.dump");
    past->CheckBoxDecodeTime = false;
    past->EditStartFrom = "5000";
    ASSERT_TRUE(past->ButtonStartClick());
    Tick(*past);
    EXPECT_EQ(Raw, std::vector<int32_t>{0});
    EXPECT_FALSE(past->Running());
}

TEST_F(FileReaderTest, SettingsAreSavedAtStartAndABlankSourceTakesTheSavedOne)
{
    Volume.Folder().Write("a.dump", "x");
    {
        auto r = Reader("a.dump", "MCX");
        r->EditCPS = "2500";
        r->AdvEditPauseAfter = 77;
        ASSERT_TRUE(r->ButtonStartClick());
    }
    EXPECT_EQ(ReadUserString("C:-FileReader-Source", ""), "MCX");
    TFormFileReader blank;
    EXPECT_EQ(blank.EditSource, "MCX");
    EXPECT_TRUE(blank.EditSourceEnabled);
    EXPECT_EQ(blank.EditCPS, "2500");
    EXPECT_EQ(blank.AdvEditPauseAfter, 77);
    EXPECT_EQ(blank.Topic(), "file.mcx");
}

} // namespace
