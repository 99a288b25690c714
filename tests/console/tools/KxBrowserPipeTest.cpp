// Messages between the server and its browser: each kind comes back as sent, and a message
// from a browser that is not whole is refused with its reason.
#include <gtest/gtest.h>

#include "console/tools/KxBrowserPipe.h"

namespace {

TEST(BrowserPipeTest, EveryKindComesBackAsSent)
{
    // Proxy, Show and Question each appear twice. The second Proxy and Question are left at their
    // defaults, so empty and false values must survive too. The two Shows carry bounds with a
    // state, or the owner's place. Negative coordinates, and a UTF-8 password with a space, check
    // that signs and non-ASCII text pass through intact.
    const std::vector<TBrowserMessage> sent = {
        {.Kind = TBrowserMessageKind::Proxy, .Proxy = {"proxy.lan", 3128, "kx", "p\xC3\xA4ss word"}},
        {.Kind = TBrowserMessageKind::Proxy},
        {.Kind = TBrowserMessageKind::Show, .Address = "about:blank", .Bounds = {-20, 5, 800, 600},
         .State = TWindowShowState::Maximized},
        {.Kind = TBrowserMessageKind::Show, .Address = "about:blank", .OwnerFrame = {-5, 10, 666, 480},
         .OwnerClient = {-1, 35, 658, 451}, .OwnerMenusFoot = 58},
        {.Kind = TBrowserMessageKind::Alive},
        {.Kind = TBrowserMessageKind::Page, .Address = "http://x.lan/a b"},
        {.Kind = TBrowserMessageKind::Bounds, .Bounds = {1, 2, 3, 4}, .State = TWindowShowState::Minimized},
        {.Kind = TBrowserMessageKind::Closed},
        {.Kind = TBrowserMessageKind::Question, .QuestionUp = true},
        {.Kind = TBrowserMessageKind::Question},
    };
    for (const TBrowserMessage& m : sent) {
        // A fresh message each turn, and every field is compared whatever the kind, so decoding
        // must leave the fields a kind does not carry at their defaults.
        TBrowserMessage back;
        std::string why;
        const std::string bytes = EncodeBrowserMessage(m);
        // The reason Decode gives is printed when it refuses its own encoder's output.
        ASSERT_TRUE(DecodeBrowserMessage(bytes, back, why)) << why;
        EXPECT_EQ(back.Kind, m.Kind);
        EXPECT_EQ(back.Address, m.Address);
        EXPECT_EQ(back.Bounds, m.Bounds);
        EXPECT_EQ(back.State, m.State);
        EXPECT_EQ(back.OwnerFrame, m.OwnerFrame);
        EXPECT_EQ(back.OwnerClient, m.OwnerClient);
        EXPECT_EQ(back.OwnerMenusFoot, m.OwnerMenusFoot);
        EXPECT_EQ(back.Proxy.Host, m.Proxy.Host);
        EXPECT_EQ(back.Proxy.Port, m.Proxy.Port);
        EXPECT_EQ(back.Proxy.User, m.Proxy.User);
        EXPECT_EQ(back.Proxy.Password, m.Proxy.Password);
        EXPECT_EQ(back.QuestionUp, m.QuestionUp);
    }
}

// Fields are separated by NUL bytes, so the cases use std::string literals to keep the embedded
// zeros. Digits are written as separate literals ("\0" "1") so that "\01" is not read as one octal
// escape.
TEST(BrowserPipeTest, AMessageNotWholeIsRefused)
{
    using namespace std::string_literals;
    // Why holds the exact reason Decode must give. For example "alive\0" counts as one empty
    // field, "page" as none, and a bounds message needs four numbers and a state, so four fields
    // are refused.
    const struct {
        std::string Bytes;
        std::string Why;
    } cases[] = {
        {"", "an unknown message \"\""},
        {"hello\0x"s, "an unknown message \"hello\""},
        {"alive\0"s, "a \"alive\" message of 1 fields"},
        {"page"s, "a \"page\" message of 0 fields"},
        {"bounds\0" "1\0" "2\0" "3\0" "4"s, "a \"bounds\" message of 4 fields"},
        {"bounds\0" "1\0" "2\0" "x\0" "4\0" "0"s, "a bound is no number"},
        {"bounds\0" "1\0" "2\0" "3\0" "-4\0" "0"s, "bounds out of range"},
        {"bounds\0" "1\0" "2\0" "3\0" "4\0" "3"s, "bounds out of range"},
        {"proxy\0h\0" "99999\0u\0p"s, "a proxy port that is no port"},
        {"question"s, "a \"question\" message of 0 fields"},
        {"question\0" "2"s, "a question state that is neither 0 nor 1"},
        {"question\0"s, "a question state that is neither 0 nor 1"},
        {"page\0"s + std::string(kMaxBrowserMessage, 'x'), "a message longer than 8192 bytes"},
    };
    // Each case must be refused with exactly its reason; a near match fails the comparison.
    for (const auto& c : cases) {
        TBrowserMessage m;
        std::string why;
        EXPECT_FALSE(DecodeBrowserMessage(c.Bytes, m, why)) << c.Why;
        EXPECT_EQ(why, c.Why);
    }
}

} // namespace
