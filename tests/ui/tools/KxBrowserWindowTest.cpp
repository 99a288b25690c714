// The browser's window offscreen, over its logic and a real server on loopback.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>

#include <regex>

#include "console/KxVOVoderoMain.h"
#include "platform/FakeSockets.h"
#include "platform/qt/CurlHttpClient.h"
#include "platform/qt/QtTextDecoder.h"
#include "platform/qt/QtTimer.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/foundation/KxTestPipe.h"
#include "tests/platform_qt/KxTestHttpServer.h"
#include "tests/ui/KxUiTestApp.h"
#include "ui/KxFormWindows.h"
#include "ui/KxPlainText.h"
#include "ui/KxVOVoderoMainWindow.h"
#include "ui/tools/KxBrowserWindow.h"

namespace {

struct BrowserWindowTest : testing::Test {
    BrowserWindowTest()
    {
        InstallCurlHttpClientFactory();
        InstallQtTextDecoder();
        InstallQtTimerFactory();
        Server.Set("/site/", TTestResponse{.Body = "<p>First page</p><a href=\"next.html\">next</a>",
                                           .Headers = {{"Content-Type", "text/html"}}});
        Server.Set("/site/next.html", TTestResponse{.Body = "<p>Second page</p><a href=\"notes.txt\">notes</a>",
                                                    .Headers = {{"Content-Type", "text/html"}}});
        Server.Set("/site/notes.txt", TTestResponse{.Body = "plain notes", .Headers = {{"Content-Type", "text/plain"}}});
    }
    ~BrowserWindowTest() override
    {
        SetHttpClientFactory(nullptr);
        SetTextDecoder(nullptr);
        SetTimerFactory(nullptr);
    }
    // Clicks the middle of the page's first occurrence of the text.
    static void ClickText(TFormBrowserWindow& window, const QString& text)
    {
        QTextBrowser* page = window.Page();
        const QTextCursor at = page->document()->find(text);
        ASSERT_FALSE(at.isNull()) << text.toStdString();
        QTextCursor middle(page->document());
        middle.setPosition((at.selectionStart() + at.selectionEnd()) / 2);
        QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, page->cursorRect(middle).center());
    }
    template <typename T>
    static T* Child(const QWidget& w, const char* name)
    {
        T* c = w.findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    // The window tests' application before the server's loop asks for one.
    bool FApp = (UiApp(), true);
    TTestVolume Volume;
    TTestHttpServer Server;
};

} // namespace

TEST_F(BrowserWindowTest, GoAndEnterLoadTheAddressAndLinksLoadThroughTheForm)
{
    TFormBrowser form;
    TFormBrowserWindow window(form);
    form.Show();
    EXPECT_EQ(window.windowTitle(), "Internal Browser");
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    auto* address = Child<QLineEdit>(window, "EditAddress");
    auto* stop = Child<QPushButton>(window, "ButtonStop");
    auto* status = Child<QLabel>(window, "LabelStatus");
    EXPECT_EQ(address->text(), "about:blank");
    EXPECT_FALSE(stop->isEnabled());

    address->clear();
    QTest::keyClicks(address, QString::fromStdString(Server.Url("/site/")));
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_TRUE(stop->isEnabled());
    ASSERT_TRUE(RunLoopUntil([&] { return !form.Loading(); }, 5000));
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(window.Page()->toPlainText(), "First page\nnext");
    EXPECT_EQ(status->text(), "Done");

    // A relative link resolves against the page's address.
    ClickText(window, "next");
    ASSERT_TRUE(RunLoopUntil([&] { return !form.Loading(); }, 5000));
    EXPECT_EQ(window.Page()->toPlainText(), "Second page\nnotes");
    EXPECT_EQ(address->text().toStdString(), Server.Url("/site/next.html"));

    // Text after a page that ended on a link is plain text, not a link.
    ClickText(window, "notes");
    ASSERT_TRUE(RunLoopUntil([&] { return !form.Loading(); }, 5000));
    EXPECT_EQ(window.Page()->toPlainText(), "plain notes");
    EXPECT_FALSE(window.Page()->document()->begin().begin().fragment().charFormat().isAnchor());

    // A long address in the status line is cut there; the window keeps its width.
    const int width = window.width();
    form.Navigate(Server.Url("/" + std::string(3000, 'x')));
    ASSERT_TRUE(RunLoopUntil([&] { return !form.Loading(); }, 5000));
    EXPECT_NE(status->text().indexOf("404"), -1);
    QApplication::processEvents();
    EXPECT_EQ(window.width(), width);
    EXPECT_LT(window.minimumSizeHint().width(), width);
    form.Navigate(Server.Url("/site/notes.txt"));
    ASSERT_TRUE(RunLoopUntil([&] { return !form.Loading(); }, 5000));

    address->clear();
    QTest::keyClicks(address, "ftp://127.0.0.1/x");
    Child<QPushButton>(window, "ButtonGo")->click();
    EXPECT_EQ(status->text(), "Not an http or https address: ftp://127.0.0.1/x");
    EXPECT_EQ(window.Page()->toPlainText(), "plain notes");
}

// A page names local files as images and style sheets, by path and by file address: the
// view reads none of them (a named pipe there would hold the loop).
TEST_F(BrowserWindowTest, APageReachesNoLocalFile)
{
    const std::string image = Volume.Folder().Path() + "/big.png";
    QImage big(600, 600, QImage::Format_RGB32);
    big.fill(Qt::red);
    ASSERT_TRUE(big.save(QString::fromStdString(image)));
    Volume.Folder().Write("tall.css", "p { font-size: 300px }");
    const std::string css = Volume.Folder().Path() + "/tall.css";
    for (const std::string& page : {"<img src=\"" + image + "\"><p>x</p>", "<img src=\"file://" + image + "\"><p>x</p>",
                                    "<link rel=\"stylesheet\" href=\"file://" + css + "\"><p>x</p>",
                                    "<link rel=\"stylesheet\" href=\"" + css + "\"><p>x</p>"}) {
        SCOPED_TRACE(page);
        Server.Set("/local.html", TTestResponse{.Body = page, .Headers = {{"Content-Type", "text/html"}}});
        TFormBrowser form;
        TFormBrowserWindow window(form);
        form.Show();
        form.Navigate(Server.Url("/local.html"));
        ASSERT_TRUE(RunLoopUntil([&] { return !form.Loading(); }, 5000));
        ASSERT_EQ(form.StatusText, "Done");
        QTextDocument* document = window.Page()->document();
        document->setTextWidth(700);
        EXPECT_LT(document->size().height(), 200);
    }
}

// Markup naming a local pipe in an image, a reason phrase and a title: the status line
// shows what the server sent as it is written, and nothing opens the pipe. A load stopped
// closes its connection.
TEST_F(BrowserWindowTest, NoPageOpensALocalFile)
{
    const std::string pipeName = Volume.Folder().Path() + "/pipe";
    TTestPipe pipe(pipeName);
    ASSERT_TRUE(pipe.Made());
    const std::string img = "<img src=\"file://" + pipeName + "\">";
    const auto page = [](std::string body, std::string type) {
        return TTestResponse{.Body = std::move(body), .Headers = {{"Content-Type", std::move(type)}}};
    };
    Server.Set("/reason", TTestResponse{.Status = 404, .Reason = img});
    Server.Set("/title.html", page("<html><head><title>" + img + "</title></head><body>" + img + "x</body></html>",
                                   "text/html"));

    struct TCase {
        std::string Path;
        std::string Status; // a regular expression
    };
    const std::vector<TCase> cases = {
        {"/reason", "Cannot load .*/reason: 404 <img src=\"file://.*/pipe\">"},
        {"/title.html", "Done"},
    };
    TFormBrowser form;
    TFormBrowserWindow window(form);
    form.Show();
    auto* status = Child<QLabel>(window, "LabelStatus");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        form.Navigate(Server.Url(c.Path));
        ASSERT_TRUE(RunLoopUntil([&] { return !form.Loading(); }, 5000));
        RunLoopUntil([] { return false; }, 200); // the page is painted
        EXPECT_TRUE(std::regex_match(form.StatusText, std::regex(c.Status))) << form.StatusText;
        EXPECT_EQ(status->text().toStdString(), form.StatusText);
        EXPECT_FALSE(pipe.Opened());
    }

    Server.Set("/slow", TTestResponse{.Body = std::string(1000, 'x'), .DripMs = 20});
    form.Navigate(Server.Url("/slow"));
    ASSERT_TRUE(RunLoopUntil([&] { return Server.OpenConnections() == 1 && Server.Paths.back() == "/slow"; }, 5000));
    Child<QPushButton>(window, "ButtonStop")->click();
    EXPECT_EQ(status->text(), "Stopped");
    EXPECT_TRUE(RunLoopUntil([&] { return Server.OpenConnections() == 0; }, 5000));
}

// A page's tool tips (its elements' titles) show as written: Qt draws one that looks like
// HTML as rich text, and loads the files it names (a named pipe held the loop).
TEST_F(BrowserWindowTest, APagesToolTipsShowAsWritten)
{
    const std::string pipeName = Volume.Folder().Path() + "/pipe";
    TTestPipe pipe(pipeName);
    ASSERT_TRUE(pipe.Made());
    const std::string tip = "<img src=\"file://" + pipeName + "\">tip";
    Server.Set("/tip.html", TTestResponse{.Body = "<p><span title='" + tip + "'>hover here</span></p>",
                                          .Headers = {{"Content-Type", "text/html"}}});
    TFormBrowser form;
    TFormBrowserWindow window(form);
    form.Show();
    form.Navigate(Server.Url("/tip.html"));
    ASSERT_TRUE(RunLoopUntil([&] { return !form.Loading(); }, 5000));
    QTextBrowser* page = window.Page();
    QTextCursor over(page->document());
    over.setPosition(page->document()->find("hover").selectionStart() + 2);
    const QPoint at = page->cursorRect(over).center();
    QHelpEvent hover(QEvent::ToolTip, at, page->viewport()->mapToGlobal(at));
    QApplication::sendEvent(page->viewport(), &hover);
    RunLoopUntil([] { return false; }, 100);
    EXPECT_FALSE(pipe.Opened());
    EXPECT_EQ(QToolTip::text(), PlainAsRichText(QString::fromStdString(tip)));
}
