// The compound index file: written with the table, read back when it fits the records,
// rebuilt (and said so) when it is missing, stale or damaged, kept current by its timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/xbase/XbCdxFormat.h"
#include "tests/xbase/XbTestTables.h"

namespace {

// A character key over text, a number, and raw bytes that hold zeros and blanks.
const std::vector<TXbTagInfo> kTags = {kTradeTags[0], {"BYSCRIP", "Scrip"}, {"BYRAW", "RAW"}};
// Enough records for interior levels above the leaves.
constexpr uint32_t kRecords = 3000;

std::string Raw(uint32_t i)
{
    const char* labels[] = {"T ", "Q1", "  ", "B\0"};
    std::string raw(6, '\0');
    raw[2] = static_cast<char>(i % 7);
    raw[3] = static_cast<char>(i % 3 == 0 ? ' ' : 0xFF);
    std::memcpy(raw.data() + 4, labels[i % 4], 2);
    return raw;
}

const uint8_t* At(const std::string& bytes, size_t at) { return reinterpret_cast<const uint8_t*>(bytes.data()) + at; }

// The root page of tag MAIN, and the first leaf below it.
size_t MainRoot(const std::string& cdx) { return XbGet32(At(cdx, cdx.find("STR(Scrip,7) + STR(QTY)") - 512)); }

size_t FirstLeaf(const std::string& cdx)
{
    size_t page = MainRoot(cdx);
    while (!(cdx[page] & kCdxLeaf))
        page = XbGet32BigEndian(At(cdx, page + 12 + 17 + 4));
    return page;
}

} // namespace

class XbIndexTest : public XbaseTest {
protected:
    // The table of kRecords records with its index, closed.
    void MakeIndexed()
    {
        TXbTable t(Engine);
        ASSERT_TRUE(t.Create(File(), TradeRows()));
        ASSERT_TRUE(t.OpenIndex(kTags, Index())) << t.Error();
        for (uint32_t i = 1; i <= kRecords; ++i) {
            AddTrade(t, 'N', static_cast<int32_t>(i * 7919 % 500) - 100, i * 2'654'435'761u);
            ASSERT_TRUE(t.Field("RAW").Assign(Raw(i)));
        }
    }

    // Runs body in a child process over the table opened with its index, its timers manual
    // (the index timer at hand once made) and the engine's index write set so; the child
    // leaves by _exit, closing nothing, as a kill would. Body's status, -1 when it failed.
    int InKilledWriter(int interval, uint32_t stepEntries, const std::function<int(TXbTable&, ManualTimer*&)>& body)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            ManualTimer* timer = nullptr;
            SetManualTimerFactory(timer);
            TXbEngine engine;
            engine.Settings.IndexWriteInterval = interval;
            if (stepEntries > 0)
                engine.Settings.IndexStepEntries = stepEntries;
            TXbTable t(engine);
            _exit(OpenTrades(t) && t.OpenIndex(kTags, Index()) ? body(t, timer) : 2);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Record numbers in each tag's order.
    static std::map<std::string, std::vector<uint32_t>> Walks(TXbTable& t)
    {
        std::map<std::string, std::vector<uint32_t>> out;
        for (const TXbTagInfo& tag : kTags) {
            EXPECT_TRUE(t.SelectTag(tag.Name));
            for (t.Top(); !t.Eof(); t.Skip())
                out[tag.Name].push_back(t.RecNo());
        }
        return out;
    }

    // Opens the table and its index, checks that every tag walks as a rebuild of it does,
    // and returns what the open mended.
    std::string OpenAndCheck(TXbTable& t)
    {
        EXPECT_TRUE(OpenTrades(t) && t.OpenIndex(kTags, Index())) << t.Error();
        const auto opened = Walks(t);
        EXPECT_TRUE(t.Reindex());
        EXPECT_EQ(opened, Walks(t));
        EXPECT_EQ(opened.at("MAIN").size(), t.RecordCount());
        return t.Repairs();
    }
};

TEST_F(XbIndexTest, TheIndexFileIsWrittenWithTheTableAndReadBack)
{
    MakeIndexed();
    const std::string cdx = Dir.Read("t.cdx");
    ASSERT_GT(cdx.size(), 100u * 512) << "leaves and interior pages of three tags";
    EXPECT_EQ(cdx.size() % 512, 0u);
    EXPECT_EQ(uint8_t(cdx[14]), 0xE0) << "compact, compound, structural";
    EXPECT_EQ(cdx[12], 10) << "tag names of 10 bytes";
    const size_t expression = cdx.find("STR(Scrip,7) + STR(QTY)");
    ASSERT_NE(expression, std::string::npos);
    const size_t header = expression - 512;
    EXPECT_EQ(header % 512, 0u);
    EXPECT_EQ(cdx[header + 12], 17) << "key length";
    EXPECT_EQ(uint8_t(cdx[header + 14]), 0x60) << "compact, compound";
    const uint32_t root = XbGet32(At(cdx, header));
    EXPECT_EQ(cdx[root], 1) << "an interior root above the leaves";
    EXPECT_EQ(Dir.Read("t.dbf")[28], 1) << "the structural index flag";

    // Read back: nothing to mend, and nothing rewritten while nothing changes.
    TXbTable t(Engine);
    EXPECT_EQ(OpenAndCheck(t), "");
    t.Close();
    TXbTable again(Engine);
    ASSERT_TRUE(OpenTrades(again) && again.OpenIndex(kTags, Index()));
    again.Close();
    EXPECT_EQ(Dir.Read("t.cdx"), cdx);
}

TEST_F(XbIndexTest, AStaleOrDamagedIndexFileIsRebuiltAndSaidSo)
{
    // Another program's changes to the table, which leave the index file as it was.
    const auto withoutIndex = [this](const std::function<void(TXbTable&)>& change) {
        TXbTable t(Engine);
        ASSERT_TRUE(OpenTrades(t));
        change(t);
    };
    struct Case {
        const char* what;
        std::function<void(std::string& cdx)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"deleted", [this](std::string&) { unlink(Index().c_str()); }, "index file missing, rebuilt from the records"},
        {"key changed in place",
         [&](std::string&) { withoutIndex([](TXbTable& t) { ASSERT_TRUE(t.Go(5) && t.Field("SCRIP").AssignInt(9999)); }); },
         "tag MAIN does not hold the keys of the records"},
        {"raw key changed in place",
         [&](std::string&) { withoutIndex([](TXbTable& t) { ASSERT_TRUE(t.Go(9) && t.Field("RAW").Assign("x")); }); },
         "tag BYRAW does not hold the keys"},
        {"record appended", [&](std::string&) { withoutIndex([](TXbTable& t) { AddTrade(t, 'N', 1, 1); }); },
         "holds 3000 entries for 3001 records"},
        {"cut short", [](std::string& cdx) { cdx.resize(cdx.size() / 2); }, "outside the file"},
        {"random bytes", [](std::string& cdx) { cdx.assign(4096, '\x5A'); }, "the header at 0"},
        {"loop in the page links",
         [](std::string& cdx) {
             // The root's first child pointer back at the root.
             XbPut32BigEndian(reinterpret_cast<uint8_t*>(cdx.data()) + MainRoot(cdx) + 12 + 17 + 4, MainRoot(cdx));
         },
         "is reached twice"},
        {"count past the page", [](std::string& cdx) { cdx[MainRoot(cdx) + 2] = 100; }, "holds 100 keys"},
        {"entry bits past the entry", [](std::string& cdx) { cdx[FirstLeaf(cdx) + 20] = 40; }, "broken entry layout"},
        {"interior key changed", [](std::string& cdx) { cdx[MainRoot(cdx) + 12] ^= 1; }, "is not the last entry below it"},
        {"leaf key changed", [](std::string& cdx) { cdx[FirstLeaf(cdx) + 511] ^= 1; }, "index file not used"},
    };
    for (const Case& c : cases) {
        MakeIndexed();
        std::string cdx = Dir.Read("t.cdx");
        c.damage(cdx);
        if (std::filesystem::exists(Index()))
            Dir.Write("t.cdx", cdx);
        TXbTable t(Engine);
        const std::string repairs = OpenAndCheck(t);
        EXPECT_NE(repairs.find(c.reason), std::string::npos) << c.what << ": " << repairs;
        EXPECT_NE(repairs.find("rebuilt from the records"), std::string::npos) << c.what << ": " << repairs;
        t.Close();
        TXbTable again(Engine);
        EXPECT_EQ(OpenAndCheck(again), "") << c.what << ": the rebuilt file is used";
        again.Close();
        unlink(File().c_str());
        unlink(Index().c_str());
    }
}

TEST_F(XbIndexTest, ATagSetThatDiffersFromTheFileRebuildsIt)
{
    MakeIndexed();
    const std::vector<std::pair<std::vector<TXbTagInfo>, const char*>> cases = {
        {{kTags[0], kTags[1]}, "the file holds more than the 2 tags expected"},
        {{kTags[0], kTags[1], kTags[2], {"BYEXCH", "EXCH"}}, "the file holds 3 tags, 4 expected"},
        {{{"MAIN", "STR(Scrip,8) + STR(QTY)"}, kTags[1], kTags[2]}, "tag MAIN of the file is \"STR(Scrip,7) + STR(QTY)\""},
        {{kTags[0], kTags[1], {"OTHER", "RAW"}}, "the file has no tag OTHER"},
    };
    for (const auto& [tags, reason] : cases) {
        TXbTable t(Engine);
        ASSERT_TRUE(OpenTrades(t) && t.OpenIndex(tags, Index()));
        EXPECT_NE(t.Repairs().find(reason), std::string::npos) << t.Repairs();
        t.Close();
        TXbTable back(Engine);
        ASSERT_TRUE(OpenTrades(back) && back.OpenIndex(kTags, Index()));
        EXPECT_NE(back.Repairs().find("rebuilt"), std::string::npos) << "the file now holds the other tags";
    }
}

TEST_F(XbIndexTest, ReadOnlyTheIndexIsBuiltInMemoryAndTheFileLeftAlone)
{
    MakeIndexed();
    {
        TXbTable t(Engine);
        ASSERT_TRUE(OpenTrades(t));
        AddTrade(t, 'B', 4242, 5);
    }
    const std::string stale = Dir.Read("t.cdx");
    Engine.Settings.ReadOnly = true;
    TXbTable t(Engine);
    ASSERT_TRUE(OpenTrades(t) && t.OpenIndex(kTags, Index()));
    EXPECT_EQ(t.Repairs(), "not repaired (read only): index file not used (tag MAIN holds 3000 entries for 3001 records)");
    ASSERT_TRUE(t.SelectTag("BYSCRIP") && t.SeekDouble(4242));
    EXPECT_EQ(t.RecNo(), 3001u);
    t.Close();
    EXPECT_EQ(Dir.Read("t.cdx"), stale);
}

// The writer of each child is killed (it leaves by _exit, closing nothing) after a timed
// write of its index, or after changes that came later.
TEST_F(XbIndexTest, TheTimedWriteKeepsTheFileCurrentForTheNextOpen)
{
    MakeIndexed();
    const auto child = [this](bool fire) {
        return InKilledWriter(5000, 0, [&](TXbTable& t, ManualTimer*& timer) {
            // A change of a field outside every key leaves the file current.
            if (!t.Go(3) || !t.Field("RATE").AssignCurrency(77) || timer)
                return 3;
            AddTrade(t, 'N', 4242, 1);
            if (!timer || !timer->Enabled() || timer->Interval() != 5000)
                return 4;
            if (fire && (!timer->Fire() || timer->Enabled()))
                return 5;
            return 0;
        });
    };
    ASSERT_EQ(child(true), 0);
    TXbTable t(Engine);
    EXPECT_EQ(OpenAndCheck(t), "") << "written at the interval, so used";
    ASSERT_TRUE(t.SelectTag("BYSCRIP") && t.SeekDouble(4242));
    EXPECT_EQ(t.RecNo(), kRecords + 1);
    t.Close();

    ASSERT_EQ(child(false), 0);
    TXbTable after(Engine);
    EXPECT_EQ(OpenAndCheck(after),
              "index file not used (tag MAIN holds 3001 entries for 3002 records), rebuilt from the records");
}

// The timed write goes in steps, the old file in place until the new one is whole. Whatever
// the size of a step, and with records appended between the steps (which split the tags'
// blocks under the write), the file is the one a whole write of the records the table held
// at its start gives; the records appended meanwhile go into the next write.
TEST_F(XbIndexTest, TheTimedWriteGoesInStepsAndLeavesWhatComesMeanwhileToTheNext)
{
    MakeIndexed();
    UseManualTimers();
    struct Case {
        uint32_t entries;
        int minSteps;
    };
    // Three tags of 3,001 entries each, and their interior pages.
    for (const Case c : {Case{1, 9003}, Case{97, 93}, Case{100'000, 1}}) {
        SCOPED_TRACE(c.entries);
        Engine.Settings.IndexStepEntries = c.entries;
        TXbTable t(Engine);
        ASSERT_TRUE(OpenTrades(t) && t.OpenIndex(kTags, Index()));
        AddTrade(t, 'N', 4242, 1);
        const std::string before = Dir.Read("t.cdx");
        Dir.Write("snapshot.dbf", Dir.Read("t.dbf"));
        const uint32_t taken = t.RecordCount();
        int between = 0;
        const int steps = RunTimedWrite([&] {
            EXPECT_EQ(Dir.Read("t.cdx"), before);
            if (++between % 7 == 0)
                AddTrade(t, 'B', 5000 + between, static_cast<uint32_t>(between));
        });
        EXPECT_GE(steps, c.minSteps);
        {
            TXbTable whole(Engine);
            const std::vector<TXbFieldInfo> rows = TradeRows();
            ASSERT_TRUE(whole.Open(File("snapshot.dbf"), &rows) && whole.OpenIndex(kTags, Index("snapshot.dbf")));
        }
        EXPECT_TRUE(Dir.Read("snapshot.cdx") == Dir.Read("t.cdx"));

        const uint32_t appended = t.RecordCount() - taken;
        EXPECT_EQ(LastTimer->Enabled(), appended > 0) << "the records appended meanwhile wait for the next write";
        if (appended > 0)
            RunTimedWrite();
        EXPECT_FALSE(LastTimer->Enabled());
        const std::string written = Dir.Read("t.cdx");
        t.Close();
        EXPECT_EQ(Dir.Read("t.cdx"), written) << "the close had nothing left to write";
        TXbTable again(Engine);
        EXPECT_EQ(OpenAndCheck(again), "");
    }
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".~"), std::string::npos) << entry.path();
}

// A timed write that cannot put its file in place is one warning, and the interval tries
// again; a close during a timed write writes the file whole.
TEST_F(XbIndexTest, ATimedWriteThatFailsIsSaidAndTriedAgain)
{
    MakeIndexed();
    UseManualTimers();
    Engine.Settings.IndexStepEntries = 1000;
    std::vector<std::string> warnings;
    {
        TXbTable t(Engine);
        t.OnWarning = [&](const std::string& line) { warnings.push_back(line); };
        ASSERT_TRUE(OpenTrades(t) && t.OpenIndex(kTags, Index()));
        AddTrade(t, 'N', 4242, 1);
        RunTimedWrite([&] {
            if (!std::filesystem::is_directory(Index())) {
                unlink(Index().c_str());
                std::filesystem::create_directory(Index());
            }
        });
        const std::string refused = "cannot replace " + Index() + ": a directory, not a regular file";
        EXPECT_EQ(warnings, std::vector<std::string>{refused});
        EXPECT_TRUE(LastTimer->Enabled());
        ASSERT_TRUE(LastTimer->Fire());
        EXPECT_EQ(warnings, (std::vector<std::string>{refused, refused})) << "the next try is refused at its start";
        EXPECT_TRUE(LastTimer->Enabled());

        std::filesystem::remove(Index());
        ASSERT_TRUE(LastTimer->Fire());
        EXPECT_EQ(LastTimer->Interval(), 1) << "under way";
    }
    EXPECT_EQ(warnings.size(), 2u);
    TXbTable again(Engine);
    EXPECT_EQ(OpenAndCheck(again), "");
    ASSERT_TRUE(again.SelectTag("BYSCRIP") && again.SeekDouble(4242));
    again.Close();
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".~"), std::string::npos) << entry.path();
}

// A writer killed during a timed write leaves its unfinished file beside the index (the
// day's trades make it hundreds of megabytes, one per kill): the next writable open removes
// it and says so. Other files stay: an operator's dated copy (named as earlier versions
// named their unfinished files, so it is said), another name, another table's, and
// everything a read-only open finds.
TEST_F(XbIndexTest, AnUnfinishedIndexFileAKillLeftIsRemovedAtTheNextOpen)
{
    MakeIndexed();
    ASSERT_EQ(InKilledWriter(60'000, 100,
                             [](TXbTable& t, ManualTimer*& timer) {
                                 AddTrade(t, 'N', 4242, 1);
                                 return timer && timer->Fire() && timer->Interval() == 1 ? 0 : 3;
                             }),
              0);
    const auto unfinished = [this] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Dir.Path()))
            if (entry.path().filename().string().starts_with("t.cdx.~"))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> left = unfinished();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with("t.cdx.~unfinished-")) << left[0];
    const std::vector<std::string> others = {"t.cdx.~20261213", "t.cdx.~notours", "u.cdx.~unfinished-ABCDEFGH",
                                             "t.cdx.ABCDEFGH"};
    for (const std::string& name : others)
        Dir.Write(name, "x");

    Engine.Settings.ReadOnly = true;
    {
        TXbTable reader(Engine);
        ASSERT_TRUE(OpenTrades(reader) && reader.OpenIndex(kTags, Index()));
    }
    EXPECT_EQ(unfinished().size(), 3u) << "a reader removes nothing";
    Engine.Settings.ReadOnly = false;

    TXbTable t(Engine);
    EXPECT_EQ(OpenAndCheck(t), "index file not used (tag MAIN holds 3000 entries for 3001 records), rebuilt from "
                               "the records; unfinished index file " + left[0] + " removed; file t.cdx.~20261213 "
                               "kept: named as an older version's unfinished index file, it may be a copy");
    EXPECT_EQ(unfinished(), (std::vector<std::string>{"t.cdx.~20261213", "t.cdx.~notours"}));
    for (const std::string& name : others)
        EXPECT_TRUE(std::filesystem::exists(Dir / name)) << name;
}
