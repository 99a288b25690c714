// The server's side of the browser over a child that the test plays: what it hands the
// browser, the watch that ends a held browser and opens a fresh one, a browser that ends by
// itself or cannot start, the window's place kept by the server, the server's question boxes.
#include <gtest/gtest.h>

#include <deque>

#include "console/tools/KxBrowserHost.h"
#include "console/tools/KxBrowserPipe.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsString.h"
#include "tests/foundation/KxTestErrorLog.h"
#include "tests/foundation/KxTestFolder.h"

namespace {

// The child as the host sees it; what it was sent and how it went outlive it.
struct TFakeChild final : ChildProcess {
    struct TRecord {
        TFakeChild* Live = nullptr;
        std::string StartError;
        bool Running = false;
        bool Killed = false;
        std::vector<TBrowserMessage> Sent{};
        void Say(const TBrowserMessage& m) { Live->OnMessage(EncodeBrowserMessage(m)); }
    };
    explicit TFakeChild(TRecord& r) : R(r) { R.Live = this; }
    ~TFakeChild() override { R.Live = nullptr; }
    bool Start(std::string& error) override
    {
        if (!R.StartError.empty()) {
            error = R.StartError;
            return false;
        }
        R.Running = true;
        return true;
    }
    bool Send(const std::string& message) override
    {
        TBrowserMessage m;
        std::string why;
        EXPECT_TRUE(DecodeBrowserMessage(message, m, why)) << why;
        R.Sent.push_back(m);
        return true;
    }
    void Kill() override
    {
        R.Running = false;
        R.Killed = true;
    }
    int Pid() const override { return R.Running ? 4242 : 0; }

    TRecord& R;
};

struct BrowserHostTest : testing::Test {
    BrowserHostTest()
    {
        SetManualTimerFactory(LastTimer);
        SetBrowserProcessFactory([this] {
            Children.push_back({.StartError = StartError});
            return std::unique_ptr<ChildProcess>(std::make_unique<TFakeChild>(Children.back()));
        });
    }
    ~BrowserHostTest() override
    {
        SetBrowserProcessFactory(nullptr);
        SetTimerFactory(nullptr);
    }
    // A host as the main form makes it, shown.
    std::unique_ptr<TFormBrowserHost> Open()
    {
        auto host = std::make_unique<TFormBrowserHost>();
        host->OnLog = [this](const std::string& line) { Log.push_back(line); };
        host->OnClosed = [this] { ++Closed; };
        host->SetProxy({"proxy.lan", 3128, "kx", "pa55"});
        host->Show();
        return host;
    }
    // Fires the watch n times; false when it was off.
    bool Tick(TFormBrowserHost& host, int n = 1)
    {
        for (int i = 0; i < n; ++i)
            if (!static_cast<ManualTimer&>(host.TimerWatch()).Fire())
                return false;
        return true;
    }
    TFakeChild::TRecord& Child() { return Children.back(); }

    TTestVolume Volume;
    TCapturedErrorLog Errors;
    ManualTimer* LastTimer = nullptr;
    std::string StartError;
    std::deque<TFakeChild::TRecord> Children;
    std::vector<std::string> Log;
    int Closed = 0;
};

TEST_F(BrowserHostTest, TheBrowserGetsTheProxyThenItsPageAtTheKeptPlaceAndReportsMovesToTheServer)
{
    {
        auto host = Open();
        ASSERT_EQ(Children.size(), 1u);
        ASSERT_EQ(Child().Sent.size(), 2u);
        EXPECT_EQ(Child().Sent[0].Kind, TBrowserMessageKind::Proxy);
        EXPECT_EQ(Child().Sent[0].Proxy.Password, "pa55") << "handed over the socket, not on a command line";
        EXPECT_EQ(Child().Sent[1].Kind, TBrowserMessageKind::Show);
        EXPECT_EQ(Child().Sent[1].Address, "about:blank");
        EXPECT_EQ(Child().Sent[1].Bounds, TWindowBounds{}) << "no place kept yet";

        // New settings reach the running browser.
        host->SetProxy({"other.lan", 8080, "", ""});
        EXPECT_EQ(Child().Sent.back().Proxy.Host, "other.lan");

        Child().Say({.Kind = TBrowserMessageKind::Bounds, .Bounds = {40, 50, 700, 500}, .State = TWindowShowState::Normal});
        host->Show(); // shown again while it runs: still one browser
        EXPECT_EQ(Children.size(), 1u);
    }
    EXPECT_TRUE(Child().Killed) << "the browser ends with its form";
    auto again = Open();
    EXPECT_EQ(Child().Sent[1].Bounds, (TWindowBounds{40, 50, 700, 500})) << "the server kept the place";
}

// With no place kept the browser opens beside the main window, which it learns from the server.
TEST_F(BrowserHostTest, ABrowserWithNoPlaceKeptIsToldWhereTheMainWindowStands)
{
    const TWindowBounds frame{300, 200, 666, 480}, client{302, 225, 662, 453};
    bool known = true; // whether the main window has its place
    const auto ownerPlace = [&](TWindowBounds& f, TWindowBounds& c, int32_t& foot) {
        f = frame;
        c = client;
        foot = 250;
        return known;
    };
    for (const bool placeKept : {false, true}) {
        SCOPED_TRACE(placeKept ? "place kept" : "no place kept");
        TFormBrowserHost host;
        host.OwnerPlace = ownerPlace;
        if (placeKept)
            host.Bounds = {40, 50, 700, 500};
        host.Show();
        ASSERT_EQ(Child().Sent.back().Kind, TBrowserMessageKind::Show);
        const TBrowserMessage& show = Child().Sent.back();
        EXPECT_EQ(show.OwnerFrame, placeKept ? TWindowBounds{} : frame);
        EXPECT_EQ(show.OwnerClient, placeKept ? TWindowBounds{} : client);
        EXPECT_EQ(show.OwnerMenusFoot, placeKept ? 0 : 250);
    }

    // At a start the main window is not placed yet: the browser waits for it, a while at most.
    for (const bool placed : {true, false}) {
        SCOPED_TRACE(placed ? "placed meanwhile" : "never placed");
        const size_t before = Children.size();
        known = false;
        TFormBrowserHost host;
        host.OwnerPlace = ownerPlace;
        host.Bounds = {}; // the place the host above kept
        host.Show();
        EXPECT_EQ(Children.size(), before);
        known = placed;
        ASSERT_TRUE(Tick(host, placed ? 1 : TFormBrowserHost::kOwnerWaitTicks - 1));
        EXPECT_EQ(Children.size(), before + (placed ? 1 : 0));
        if (!placed) {
            ASSERT_TRUE(Tick(host));
        }
        ASSERT_EQ(Children.size(), before + 1);
        EXPECT_EQ(Child().Sent.back().OwnerFrame, placed ? frame : TWindowBounds{});
    }
}

TEST_F(BrowserHostTest, ABrowserWhoseLoopIsHeldIsEndedSaidAndReplacedOnTheEmptyPage)
{
    auto host = Open();
    // Starting takes time: silence then is no held page.
    ASSERT_TRUE(Tick(*host, TFormBrowserHost::kStartTicks - 1));
    EXPECT_FALSE(Child().Killed);
    // Long, and with a line break that would forge a line of the server's log.
    const std::string address = "http://pages.lan/\r\n12:00:00:000 | forged\x1b[2J" + std::string(2000, 'x');
    Child().Say({.Kind = TBrowserMessageKind::Page, .Address = address});
    for (int i = 0; i < 5; ++i) { // alive keeps it
        ASSERT_TRUE(Tick(*host, TFormBrowserHost::kSilentTicks - 1));
        Child().Say({.Kind = TBrowserMessageKind::Alive});
    }
    EXPECT_FALSE(Child().Killed);

    TFakeChild::TRecord& held = Child();
    ASSERT_TRUE(Tick(*host, TFormBrowserHost::kSilentTicks));
    EXPECT_TRUE(held.Killed);
    ASSERT_EQ(Children.size(), 2u) << "a fresh window opens in its place";
    EXPECT_EQ(Child().Sent.back().Address, "about:blank");
    EXPECT_TRUE(host->Visible());
    EXPECT_EQ(Closed, 0);
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].rfind("Page too costly to show: http://pages.lan/  12:00:00:000 | forged [2J", 0), 0u) << Log[0];
    EXPECT_NE(Log[0].find("xxx... (1744 more characters); "), std::string::npos) << Log[0];
    ASSERT_EQ(Errors.Entries.size(), 1u);
    EXPECT_EQ(Errors.Entries[0], "FormBrowser|Error|" + Log[0]);
}

// A crash, a kill from outside, a message not understood, a start that fails or never comes
// up: said, the form closes (freed by its owner), the server runs on.
TEST_F(BrowserHostTest, ABrowserThatEndsOrCannotStartIsSaidAndItsFormCloses)
{
    auto host = Open();
    Child().Running = false;
    Child().Live->OnEnded("killed by signal 11");
    EXPECT_FALSE(host->Visible());
    EXPECT_EQ(Closed, 1);
    EXPECT_FALSE(Tick(*host)) << "no watch without a browser";

    host->Show();
    Child().Live->OnMessage(std::string("page\0a\0b", 8));
    EXPECT_TRUE(Child().Killed);
    EXPECT_EQ(Closed, 2);

    StartError = "fork: Resource temporarily unavailable";
    host->Show();
    EXPECT_FALSE(host->Visible());
    EXPECT_EQ(Closed, 3);
    EXPECT_EQ(host->BrowserPid(), 0);

    // One that never comes up is not started again and again.
    StartError.clear();
    host->Show();
    ASSERT_TRUE(Tick(*host, TFormBrowserHost::kStartTicks));
    EXPECT_TRUE(Child().Killed);
    EXPECT_FALSE(host->Visible());
    EXPECT_EQ(Closed, 4);

    const std::vector<std::string> said = {
        "The Internal Browser ended (killed by signal 11); the server runs on",
        "The Internal Browser was ended: it sent a \"page\" message of 2 fields; the server runs on",
        "The Internal Browser cannot start: fork: Resource temporarily unavailable; the server runs on",
        "The Internal Browser did not start within 15 s and was ended; the server runs on",
    };
    EXPECT_EQ(Log, said);
    ASSERT_EQ(Errors.Entries.size(), said.size());
    for (size_t i = 0; i < said.size(); ++i)
        EXPECT_EQ(Errors.Entries[i], "FormBrowser|Error|" + said[i]);
}

TEST_F(BrowserHostTest, TheOperatorClosingTheWindowClosesTheFormAndHeadlessNoneStarts)
{
    auto host = Open();
    Child().Say({.Kind = TBrowserMessageKind::Closed});
    EXPECT_FALSE(host->Visible());
    EXPECT_TRUE(Child().Killed);
    EXPECT_EQ(Closed, 1);
    EXPECT_TRUE(Log.empty());

    host->Headless = true;
    host->Show();
    EXPECT_EQ(Children.size(), 1u);
    EXPECT_TRUE(host->Visible()) << "listed as open, for the next run with a display";
    EXPECT_EQ(Log, std::vector<std::string>{"Internal Browser: no display, so no browser is started"});
    EXPECT_TRUE(Errors.Entries.empty());
}

// Nested boxes tell the browser once up and once down; a browser started (or restarted by the
// watch) under a box is told so after its page.
TEST_F(BrowserHostTest, TheBrowserIsToldWhileAQuestionBoxIsUp)
{
    auto host = Open();
    std::vector<TBrowserMessage>& sent = Child().Sent;
    SetQuestionWatch([&host](bool up) { host->SetQuestionUp(up); });
    const auto questions = [&sent] {
        std::vector<bool> up;
        for (const TBrowserMessage& m : sent)
            if (m.Kind == TBrowserMessageKind::Question)
                up.push_back(m.QuestionUp);
        return up;
    };
    QuestionShown();
    QuestionShown();
    QuestionEnded();
    EXPECT_EQ(questions(), std::vector<bool>{true}) << "up at the first box, still up under the nested one";
    QuestionEnded();
    QuestionEnded(); // one end too many changes nothing
    EXPECT_EQ(questions(), (std::vector<bool>{true, false}));
    EXPECT_FALSE(QuestionUp());

    QuestionShown();
    host->Close();
    host = Open();
    ASSERT_EQ(Children.size(), 2u);
    ASSERT_EQ(Child().Sent.size(), 3u);
    EXPECT_EQ(Child().Sent[1].Kind, TBrowserMessageKind::Show);
    EXPECT_EQ(Child().Sent[2].Kind, TBrowserMessageKind::Question);
    EXPECT_TRUE(Child().Sent[2].QuestionUp);

    // Held under the box: the fresh browser is told too.
    Child().Say({.Kind = TBrowserMessageKind::Alive});
    ASSERT_TRUE(Tick(*host, TFormBrowserHost::kSilentTicks));
    ASSERT_EQ(Children.size(), 3u);
    EXPECT_EQ(Child().Sent.back().Kind, TBrowserMessageKind::Question);
    EXPECT_TRUE(Child().Sent.back().QuestionUp);
    QuestionEnded();
    EXPECT_FALSE(Child().Sent.back().QuestionUp);
    SetQuestionWatch(nullptr);
}

} // namespace
