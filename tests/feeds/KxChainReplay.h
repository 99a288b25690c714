// One feed's session replayed from its raw dump through the feed's decoder and Tick2
// producer as the program makes them, on a test volume holding the session's masters with
// the clock standing still; then, nothing more arriving, the tail the producer's own timer
// sends. The chain tests of every feed family compare the batches with what their session
// implies.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "feeds/KxFeedChain.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsDump.h"
#include "tests/foundation/KxTestFolder.h"
#include "tools/KxSimChain.h"

class TChainReplay {
public:
    static constexpr int kYear = 2026, kMonth = 1, kDay = 5;

    // The session of the feed on 2026-01-05, its masters written and its dump replayed.
    TChainReplay(TSimFeed feed, int tokens, int rounds)
        : Clock(EncodeDate(kYear, kMonth, kDay) + EncodeTime(9, 15, 0, 0), 5'000'000)
    {
        SetCurrentClock(&Clock);
        TSimConfig config;
        config.Feed = feed;
        config.Day = EncodeDate(kYear, kMonth, kDay);
        config.Tokens = tokens;
        config.Rounds = rounds;
        Session = MakeSimSession(config);
        const std::string masters = GetDataRootFolder() + "\\masters\\";
        CheckOrMakeFullPath(masters);
        EXPECT_TRUE(Session->WriteMasters(VolumePath(masters)));
        EXPECT_TRUE(WriteSimDump(Volume.Folder() / "session.dat", Session->Packets()));

        Parser = MakeFeedParser(feed);
        Producer = MakeFeedProducer(feed);
        Producer->Start();
        EXPECT_TRUE(Producer->StartProblems.empty()) << Producer->StartProblems.front();
        PlantProducer(*Parser, *Producer);
        Producer->OnTick2Packet = [this](uint8_t, char, const std::string& name, TMemoryStream& stream, int32_t,
                                         uint8_t&) {
            Names.push_back(name);
            const auto* p = reinterpret_cast<const TTick2*>(stream.Memory());
            Batches.emplace_back(p, p + stream.Size() / sizeof(TTick2));
        };

        TDumpDecoder replay;
        replay.OnChunk = [this](const std::string&, int32_t id, TDateTime time, const uint8_t* data, int32_t n) {
            ++Chunks;
            Parser->ProcessData(Session->Feed().DumpTopic, id, time, data, n);
        };
        DumpBytes = Volume.Folder().Read("session.dat");
        EXPECT_EQ(replay.Feed(DumpBytes.data(), static_cast<int32_t>(DumpBytes.size())), 0);
        EXPECT_EQ(Chunks, Session->Packets().size());

        BatchesBeforeTail = Batches.size();
        TailWaited = Producer->Accumulator.Stream.Size() > 0;
        Clock.Advance(TTick2Producer::kBatchAgeMs);
        static_cast<ManualTimer&>(Producer->Accumulator.FlushTimer()).Fire();
        EXPECT_EQ(Batches.size(), BatchesBeforeTail + (TailWaited ? 1 : 0)) << "the tail leaves on the timer";
        EXPECT_EQ(Producer->Accumulator.Stream.Size(), 0u) << "nothing is left behind";
    }
    ~TChainReplay() { SetCurrentClock(nullptr); }

    // The batches sent are the expected ones, named from the first number on.
    void ExpectBatches(const std::vector<std::vector<TTick2>>& expected, const std::string& packetName,
                       int32_t firstNo) const
    {
        ASSERT_EQ(Batches.size(), expected.size());
        for (size_t b = 0; b < expected.size(); ++b) {
            EXPECT_EQ(Names[b], packetName + std::to_string(firstNo + static_cast<int32_t>(b)));
            ASSERT_EQ(Batches[b].size(), expected[b].size()) << Names[b];
            for (size_t i = 0; i < expected[b].size(); ++i)
                ASSERT_EQ(std::memcmp(&Batches[b][i], &expected[b][i], sizeof(TTick2)), 0)
                    << Names[b] << " " << i << ": " << Tick2ToText(Batches[b][i])
                    << " != " << Tick2ToText(expected[b][i]);
        }
    }
    // Whether the producer's memo reports the token as missing.
    bool Reported(const std::string& text) const
    {
        for (const std::string& line : Producer->FrameMemo.Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    FixedClock Clock;
    TTestVolume Volume;
    std::unique_ptr<TSimSession> Session;
    std::unique_ptr<TFeedParser> Parser;
    std::unique_ptr<TTick2Producer> Producer;
    std::vector<std::string> Names;
    std::vector<std::vector<TTick2>> Batches;
    size_t Chunks = 0;
    size_t BatchesBeforeTail = 0;
    bool TailWaited = false;
    std::string DumpBytes;
};
