// The browser's end of the socket, offscreen, with the test as the server: the window opens
// where and on what it is told, through the proxy handed over; the address goes out before
// its page is laid out; closing the window tells the server and ends the browser, as does
// the server going.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>

#include <filesystem>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/qt/CurlHttpClient.h"
#include "platform/qt/QtTextDecoder.h"
#include "platform/qt/QtTimer.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/platform_qt/KxTestHttpServer.h"
#include "tests/ui/KxUiTestApp.h"
#include "ui/tools/KxBrowserChild.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define KX_LEAK_SANITIZER 1
#endif
#endif

namespace {

// The font caches Qt makes for the browser's window here are left in the main thread's
// storage, which this program's exit ends after Qt's storage is gone (Qt says so on stderr):
// LeakSanitizer would report them as lost. What these tests allocate is not checked for leaks.
struct TQtExitLeaksIgnored {
#ifdef KX_LEAK_SANITIZER
    TQtExitLeaksIgnored() { __lsan_disable(); }
    ~TQtExitLeaksIgnored() { __lsan_enable(); }
#endif
};

struct BrowserChildTest : testing::Test {
    TQtExitLeaksIgnored LeaksIgnored;
    BrowserChildTest()
    {
        UiApp();
        InstallCurlHttpClientFactory();
        InstallQtTextDecoder();
        InstallQtTimerFactory();
        Connect();
    }
    // A browser afresh, its socket's other end the test's.
    void Connect()
    {
        Child.reset();
        if (Server >= 0)
            ::close(Server);
        Done = -1;
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        Server = pair[0];
        Child = std::make_unique<TBrowserChild>(pair[1]);
        Child->OnDone = [this](int code) { Done = code; };
    }
    ~BrowserChildTest() override
    {
        Child.reset();
        if (Server >= 0)
            ::close(Server);
        SetHttpClientFactory(nullptr);
        SetTextDecoder(nullptr);
        SetTimerFactory(nullptr);
    }
    void Send(const TBrowserMessage& m)
    {
        const std::string bytes = EncodeBrowserMessage(m);
        ASSERT_EQ(::send(Server, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    // Runs the loop until the browser says a message of that kind; what it said meanwhile
    // is kept in Heard.
    bool Hear(TBrowserMessageKind kind, int ms = 5000)
    {
        bool heard = false;
        RunLoopUntil(
            [&] {
                char buffer[kMaxBrowserMessage + 1];
                for (ssize_t n; !heard && (n = ::recv(Server, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
                    TBrowserMessage m;
                    std::string why;
                    EXPECT_TRUE(DecodeBrowserMessage(std::string_view(buffer, n), m, why)) << why;
                    Heard.push_back(m);
                    heard = m.Kind == kind;
                }
                return heard;
            },
            ms);
        return heard;
    }
    QWidget* Window() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == "Internal Browser")
                return w;
        return nullptr;
    }

    TTestVolume Volume;
    TTestHttpServer Http;
    int Server = -1;
    std::unique_ptr<TBrowserChild> Child;
    std::vector<TBrowserMessage> Heard;
    int Done = -1;
};

TEST_F(BrowserChildTest, TheWindowOpensWhereAndOnWhatTheServerSaysAndItsCloseIsTold)
{
    Http.Set("/a.html", TTestResponse{.Body = "<p>A page</p>", .Headers = {{"Content-Type", "text/html"}}});
    Send({.Kind = TBrowserMessageKind::Proxy, .Proxy = {"127.0.0.1", Http.Port(), "", ""}});
    // Through the proxy: a name no resolver knows reaches the test's server.
    const std::string address = "http://pages.invalid/a.html";
    Send({.Kind = TBrowserMessageKind::Show, .Address = address, .Bounds = {30, 40, 640, 480}});
    ASSERT_TRUE(Hear(TBrowserMessageKind::Page)) << "the address before its layout";
    EXPECT_EQ(Heard.back().Address, address);
    ASSERT_NE(Child->Form(), nullptr);
    EXPECT_EQ(Child->Form()->StatusText, "Done");
    EXPECT_EQ(Child->Form()->PageText, "<p>A page</p>");
    QWidget* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(640, 480));
    ASSERT_TRUE(Hear(TBrowserMessageKind::Alive));

    // A move as the window reports it to its form.
    Child->Form()->Bounds = {100, 120, 640, 480};
    ASSERT_TRUE(Hear(TBrowserMessageKind::Bounds));
    EXPECT_EQ(Heard.back().Bounds, (TWindowBounds{100, 120, 640, 480}));

    window->close();
    ASSERT_TRUE(Hear(TBrowserMessageKind::Closed));
    EXPECT_EQ(Done, 0);
    EXPECT_EQ(Child->Form(), nullptr);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(Volume.Folder().Path() + "/.ZiDEZozizu-registry.ini"))
        << "the server keeps the place";
}

// No place kept: the window opens beside the main window of the server, as the server's own
// tool windows do; with no side free, over the main window's right part, clear of its menus.
TEST_F(BrowserChildTest, WithNoPlaceKeptTheWindowOpensBesideTheMainWindowClearOfItsMenus)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        TWindowBounds owner;
        int32_t menusFoot;
        int32_t minTop; // the window's top lies at it or below
    };
    const Case cases[] = {
        // A thin strip at the screen's top: below it there is room.
        {"below", {screen.x(), screen.y(), screen.width(), 40}, screen.y() + 30, screen.y() + 40},
        // The whole screen: no side has room.
        {"over, below the menus", {screen.x(), screen.y(), screen.width(), screen.height()}, screen.y() + 60,
         screen.y() + 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connect();
        Heard.clear();
        const TWindowBounds client{c.owner.Left + 2, c.owner.Top + 20, c.owner.Width - 4, c.owner.Height - 22};
        Send({.Kind = TBrowserMessageKind::Show, .Address = "about:blank", .OwnerFrame = c.owner, .OwnerClient = client,
              .OwnerMenusFoot = c.menusFoot});
        ASSERT_TRUE(Hear(TBrowserMessageKind::Alive));
        ASSERT_NE(Child->Form(), nullptr);
        const TWindowBounds b = Child->Form()->Bounds;
        EXPECT_GE(b.Top, c.minTop) << b.Left << "," << b.Top << " " << b.Width << "x" << b.Height;
        EXPECT_GE(b.Left, screen.x());
        EXPECT_LE(b.Left + b.Width + 4, screen.x() + screen.width()) << "on the screen";
        EXPECT_LE(b.Top + b.Height + 22, screen.y() + screen.height()) << "on the screen";
        ASSERT_TRUE(Heard.size() >= 2 && Heard[Heard.size() - 2].Kind == TBrowserMessageKind::Bounds)
            << "the server keeps the place chosen";
        EXPECT_EQ(Heard[Heard.size() - 2].Bounds, b);
    }
}

// While the server has a question box up the window leaves the stay-on-top layer (the box
// stays above it) and takes no input, then takes both back, shown at its kept place all along.
TEST_F(BrowserChildTest, UnderAQuestionBoxTheWindowStepsDownAndTakesNoInput)
{
    const auto held = [this](bool up) {
        ASSERT_TRUE(Hear(TBrowserMessageKind::Alive));
        QWidget* window = Window();
        ASSERT_NE(window, nullptr) << "still shown";
        EXPECT_EQ(window->isEnabled(), !up);
        EXPECT_EQ(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), !up);
        EXPECT_EQ(Child->Form()->Bounds, (TWindowBounds{30, 40, 640, 480})) << "its place kept";
    };
    const auto hold = [&](bool up) {
        Send({.Kind = TBrowserMessageKind::Question, .QuestionUp = up});
        held(up);
    };
    Send({.Kind = TBrowserMessageKind::Show, .Address = "about:blank", .Bounds = {30, 40, 640, 480}});
    held(false);
    hold(true);
    hold(true);
    hold(false);

    // A browser started while a question is up starts stepped down.
    Connect();
    Send({.Kind = TBrowserMessageKind::Question, .QuestionUp = true});
    Send({.Kind = TBrowserMessageKind::Show, .Address = "about:blank", .Bounds = {30, 40, 640, 480}});
    held(true);
    hold(false);
}

TEST_F(BrowserChildTest, TheBrowserEndsWhenTheServerGoesOrSaysWhatItCannotRead)
{
    Send({.Kind = TBrowserMessageKind::Show, .Address = "about:blank"});
    ASSERT_TRUE(Hear(TBrowserMessageKind::Alive));
    ::close(Server);
    Server = -1;
    EXPECT_TRUE(RunLoopUntil([&] { return Done == 0; }, 5000));

    Connect();
    ::send(Server, "nonsense", 8, 0);
    EXPECT_TRUE(RunLoopUntil([&] { return Done == 1; }, 5000));
}

} // namespace
