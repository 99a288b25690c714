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

#include "console/KxVOVoderoMain.h"
#include "platform/FakeSockets.h"
#include "platform/qt/QtHttpClient.h"
#include "platform/qt/QtTimer.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/platform_qt/KxTestHttpServer.h"
#include "tests/ui/KxUiTestApp.h"
#include "ui/KxFormWindows.h"
#include "ui/KxVOVoderoMainWindow.h"
#include "ui/tools/KxBrowserWindow.h"

namespace {

struct BrowserWindowTest : testing::Test {
    BrowserWindowTest()
    {
        InstallQtHttpClientFactory();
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

TEST_F(BrowserWindowTest, TheMainFormsBrowserAndItsWindowGoWhenTheWindowCloses)
{
    ScopedFakeSockets sockets;
    TFormVOVoderoMain main;
    TFormVOVoderoMainWindow mainWindow(main);
    QPointer<QWidget> window;
    main.OnOwnedForm = [&](TForm& f) { window = CreateFormWindow(f, &mainWindow); };
    main.OpenBrowser().Show();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());

    window->close();
    EXPECT_NE(main.Browser(), nullptr) << "not freed inside its own close";
    ASSERT_TRUE(RunLoopUntil([&] { return main.Browser() == nullptr; }, 5000));
    EXPECT_TRUE(window.isNull());
}
