// One table of streams for both cutters of message packets: the server's parser of client
// connections (decompressing, as the server runs it) and the client-side handler of a link
// to another server. Each case says what each of them delivers; where their rules agree the
// two lists are the same. Every case is fed whole, a byte at a time and in random chunks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/KxMemoryStream.h"
#include "foundation/KxMsgPacket.h"
#include "foundation/KxUtilsLZO.h"

struct TCutPacket {
    std::string Name;
    char Flag;
    std::string Body;
    int32_t Value;
};

// What a cutter handed on.
struct TCutDelivered {
    std::string Name;
    char Flag;
    int32_t Size;
    int32_t Value;
    std::string Body;
};

inline void ExpectCut(const std::vector<TCutDelivered>& got, const std::vector<TCutPacket>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].Name, want[i].Name);
        EXPECT_EQ(got[i].Flag, want[i].Flag);
        EXPECT_EQ(got[i].Size, static_cast<int32_t>(want[i].Body.size()));
        EXPECT_TRUE(got[i].Body == want[i].Body);
        EXPECT_EQ(got[i].Value, want[i].Value);
    }
}

struct TCutterCase {
    const char* Title;
    std::string Stream;
    std::vector<TCutPacket> Server;
    // Empty: the same as Server.
    std::vector<TCutPacket> Handler;
    // Bytes skipped while searching for a packet start (both cutters); -1: not checked.
    int32_t Skipped = -1;
};

// A packet as this system's writer frames it.
inline std::string CutterPacket(const std::string& name, const std::string& body, char flag = 'R', int32_t value = 0)
{
    TMsgPacket writer;
    TMemoryStream s;
    writer.WritePacket(flag, name, body.data(), static_cast<int32_t>(body.size()), s, value);
    return std::string(s.View());
}

// A packet framed by hand, for kinds and sizes the writer does not make.
inline std::string CutterRawPacket(char kind, const std::string& nameBytes, int32_t size, char flag,
                                   const std::string& body, int32_t value = 0)
{
    std::string p = {'#', kind, static_cast<char>(nameBytes.size())};
    p += nameBytes;
    p.append(reinterpret_cast<const char*>(&size), 4);
    p += flag;
    p += body;
    p += '$';
    p.append(reinterpret_cast<const char*>(&value), 4);
    p += '@';
    return p;
}

inline std::string CutterRandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

inline std::vector<TCutterCase> CutterCases()
{
    const std::string good = CutterPacket("a.b", "body", 'R', 9);
    const TCutPacket goodOut{"a.b", 'R', "body", 9};
    const int32_t number = 20001;
    const std::string numberName(reinterpret_cast<const char*>(&number), 4);
    const std::string text = CutterRandomBytes(100, 9) + std::string(1900, 'q');
    TMemoryStream packed;
    LzoPack1X(text.data(), text.size(), packed);
    const std::string lzo(packed.View());
    std::string badTrailer = CutterPacket("x", "body");
    badTrailer.back() = '!';
    const std::string atServerLimit(kMaxMsgBody, 'x');
    const std::string atHandlerLimit(kMaxMsgBody + 1, 'x');
    const std::string pastLimits(kMaxMsgBody + 2, 'x');

    std::vector<TCutterCase> cases = {
        {"smallest packet", CutterRawPacket('S', "", 0, 'R', ""), {{"", 'R', "", 0}}, {}, 0},
        {"written packet", CutterPacket("bcast.ticks.r.7", std::string(24, 'x'), 'R', 5),
         {{"bcast.ticks.r.7", 'R', std::string(24, 'x'), 5}}, {}, 0},
        {"name kinds and flag 0",
         CutterRawPacket('S', "plain.name", 0, 'R', "") + CutterRawPacket('I', numberName, 0, 'R', "") +
             CutterRawPacket('N', "abc", 0, 'R', "") + CutterRawPacket('T', "", 0, 0, ""),
         {{"plain.name", 'R', "", 0}, {"20001", 'R', "", 0}, {"NoId", 'R', "", 0}, {"NoId", 'R', "", 0}}, {}, 0},
        {"garbage before and between packets", "xyz" + good + "#D" + good, {goodOut, goodOut}, {}, 5},
        // An 'I' name is four bytes: any other length is a framing error, never a read past the queue.
        {"'I' name of two bytes", CutterRawPacket('I', "12", 0, 'R', "") + good, {goodOut}, {}, 16},
        {"wrong trailer", badTrailer + good, {goodOut}, {}, 0},
        {"negative size", CutterRawPacket('S', "neg", -1, 'R', "") + good, {goodOut}, {}},
        {"LZO body", CutterPacket("z", lzo, 'L', 3), {{"z", 'R', text, 3}}, {}, 0},
        // The server hands a damaged body on empty; the handler drops it.
        {"damaged LZO body", CutterPacket("bad", "definitely not lzo", 'L', 4) + good,
         {{"bad", 'R', "", 4}, goodOut}, {goodOut}, 0},
        {"'C' body", CutterPacket("marked", "abc", 'C', 2), {{"marked", 'R', "abc", 2}}, {{"marked", 'C', "abc", 2}}, 0},
        {"body at the server's limit", CutterRawPacket('S', "big", kMaxMsgBody, 'R', atServerLimit, 6) + good,
         {{"big", 'R', atServerLimit, 6}, goodOut}, {}, 0},
        {"body one past the server's limit", CutterRawPacket('S', "big", kMaxMsgBody + 1, 'R', atHandlerLimit, 7) + good,
         {goodOut}, {{"big", 'R', atHandlerLimit, 7}, goodOut}},
        {"body past both limits", CutterRawPacket('S', "big", kMaxMsgBody + 2, 'R', pastLimits, 8) + good,
         {goodOut}, {goodOut}},
    };
    // An empty handler list means the handler delivers what the server does.
    for (TCutterCase& c : cases)
        if (c.Handler.empty())
            c.Handler = c.Server;
    return cases;
}

// Feeds a case's stream whole, a byte at a time, or in random chunks (seeded).
enum class TCutSplit { Whole, Bytes, Chunks };

inline void ForEachPiece(const std::string& stream, TCutSplit split, const std::function<void(const std::string&)>& f)
{
    std::mt19937 rng(7);
    for (size_t pos = 0; pos < stream.size();) {
        const size_t n = split == TCutSplit::Whole ? stream.size()
                         : split == TCutSplit::Bytes ? 1
                                                     : std::min<size_t>(stream.size() - pos, 1 + rng() % 700);
        f(stream.substr(pos, n));
        pos += n;
    }
}
