// The browser against a real server on loopback: pages shown as their type and character
// set say, a load stopped, failed and refused loads said in the window and their
// connections closed, refused addresses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "console/tools/KxBrowser.h"
#include "tests/console/tools/KxToolsFixture.h"
#include "tests/platform_qt/KxFreePort.h"
#include "tests/platform_qt/KxTestHttpServer.h"

namespace {

const std::string kFirst = "<html><body><p>First page</p><a href=\"next.html\">next</a></body></html>";

struct BrowserTest : testing::Test, TToolsFixture {
    BrowserTest()
    {
        Form.OnPage = [this] { ++Pages; };
        Server.Set("/site/", TTestResponse{.Body = kFirst, .Headers = {{"Content-Type", "text/html; charset=utf-8"}}});
    }
    // Types the address, presses "Go" and waits for the load's end.
    void Load(const std::string& address)
    {
        Form.EditAddress = address;
        Form.ButtonGoClick();
        ASSERT_TRUE(RunLoopUntil([&] { return !Form.Loading(); }, 5000)) << address;
    }
    // The page and its folder are gone (a folder is made for each load).
    bool PageFolderEmpty() const { return Form.PageFolder().empty(); }

    TTestHttpServer Server;
    TFormBrowser Form;
    int Pages = 0;
};

TEST_F(BrowserTest, PagesAreShownAsTheirTypeSaysFromWhereTheyEndedUp)
{
    EXPECT_EQ(Form.Caption, "Internal Browser");
    EXPECT_TRUE(Form.StayOnTop);
    EXPECT_EQ(Form.EditAddress, "about:blank");
    EXPECT_TRUE(Form.PageText.empty());

    // Enter in the address box loads it; other keys do not.
    Form.EditAddress = "  " + Server.Url("/site/") + " ";
    EXPECT_FALSE(Form.EditAddressKeyPress('a'));
    EXPECT_FALSE(Form.Loading());
    EXPECT_TRUE(Form.EditAddressKeyPress(TFormBrowser::kEnter));
    EXPECT_TRUE(Form.Loading());
    EXPECT_EQ(Form.StatusText, "Loading " + Server.Url("/site/"));
    ASSERT_TRUE(RunLoopUntil([&] { return !Form.Loading(); }, 5000));
    EXPECT_EQ(Form.PageText, kFirst);
    EXPECT_TRUE(Form.PageIsHtml);
    EXPECT_EQ(Form.PageUrl, Server.Url("/site/"));
    EXPECT_EQ(Form.EditAddress, Server.Url("/site/"));
    EXPECT_EQ(Form.StatusText, "Done");
    EXPECT_EQ(Pages, 1);
    EXPECT_TRUE(PageFolderEmpty());

    // A page goes through an owner-only folder made for its load, which is gone before the
    // page is laid out: a browser killed for a layout that holds it leaves nothing behind.
    Form.EditAddress = Server.Url("/site/");
    Form.ButtonGoClick();
    const std::string folder = Form.PageFolder();
    struct stat st{};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    bool folderAtLayout = true;
    Form.OnPage = [&] { folderAtLayout = std::filesystem::exists(folder); };
    ASSERT_TRUE(RunLoopUntil([&] { return !Form.Loading(); }, 5000));
    EXPECT_EQ(Form.StatusText, "Done");
    EXPECT_FALSE(folderAtLayout);
    Form.OnPage = [this] { ++Pages; };

    // A redirect: the page's address (which its links resolve against) is where it ended up.
    Server.Redirect("/site", "/site/");
    Load(Server.Url("/site"));
    EXPECT_EQ(Form.PageUrl, Server.Url("/site/"));
    EXPECT_EQ(Form.EditAddress, Server.Url("/site/"));

    Server.Set("/notes.txt", TTestResponse{.Body = "a <b>plain</b> text", .Headers = {{"Content-Type", "text/plain"}}});
    Load(Server.Url("/notes.txt"));
    EXPECT_FALSE(Form.PageIsHtml);
    EXPECT_EQ(Form.PageText, "a <b>plain</b> text");

    // A body that is no page is not shown.
    Server.Set("/logo.png", TTestResponse{.Body = "\x89PNG", .Headers = {{"Content-Type", "image/png"}}});
    Load(Server.Url("/logo.png"));
    EXPECT_EQ(Form.StatusText, "Cannot show " + Server.Url("/logo.png") + ": image/png is not a page");
    EXPECT_EQ(Form.PageText, "a <b>plain</b> text");
    EXPECT_EQ(Pages, 3);
    EXPECT_TRUE(PageFolderEmpty());

    // The internet settings' proxy reaches the browser as every other HTTP client: the test
    // server stands in as the proxy, so the address's own host is never asked.
    ApplyHttpProxy({"127.0.0.1", Server.Port(), "", ""});
    Load("http://pages.invalid/site/");
    EXPECT_EQ(Form.StatusText, "Done");
    EXPECT_EQ(Form.PageText, kFirst);
    ApplyHttpProxy({});

    Form.Navigate("about:blank");
    EXPECT_TRUE(Form.PageText.empty());
    EXPECT_TRUE(Form.StatusText.empty());
}

TEST_F(BrowserTest, StopEndsASlowLoadAndThePageShownStays)
{
    Load(Server.Url("/site/"));
    Server.Set("/slow", TTestResponse{.Body = std::string(400, 'x'), .DripMs = 20});
    Form.EditAddress = Server.Url("/slow");
    Form.ButtonGoClick();
    ASSERT_TRUE(RunLoopUntil([&] { return Server.Paths.back() == "/slow"; }, 5000));
    EXPECT_TRUE(Form.Loading());
    Form.ButtonStopClick();
    EXPECT_FALSE(Form.Loading());
    EXPECT_EQ(Form.StatusText, "Stopped");
    EXPECT_EQ(Form.PageText, kFirst);
    EXPECT_TRUE(PageFolderEmpty());

    // Another address while one loads replaces that load; nothing of the first arrives after.
    Form.ButtonGoClick();
    ASSERT_TRUE(RunLoopUntil([&] { return Server.Paths.size() == 3; }, 5000));
    Load(Server.Url("/site/"));
    EXPECT_EQ(Form.StatusText, "Done");
    EXPECT_EQ(Pages, 2);

    // Closing stops a load and tells the owner, which frees the form.
    int closed = 0;
    Form.OnClosed = [&] { ++closed; };
    Form.Show();
    Form.Navigate(Server.Url("/slow"));
    ASSERT_TRUE(Form.Loading());
    Form.Close();
    EXPECT_FALSE(Form.Loading());
    EXPECT_EQ(closed, 1);
}

TEST_F(BrowserTest, AFailedLoadIsSaidAndThePageShownStays)
{
    Load(Server.Url("/site/"));
    const std::string closedPort = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort(SOCK_STREAM)) + "/";
    Server.SetBody("/huge", std::string(TFormBrowser::kMaxPageBytes + 1, 'x'));
    struct TCase {
        std::string Url;
        std::string Status;
    };
    const std::vector<TCase> cases = {
        {closedPort, "Cannot load " + closedPort + ": Connection refused"},
        {Server.Url("/missing"), "Cannot load " + Server.Url("/missing") + ": 404 Not Found"},
        {Server.Url("/huge"), "Cannot load " + Server.Url("/huge") + ": The body of 4194305 bytes is larger than 4194304"},
    };
    for (const TCase& c : cases) {
        Load(c.Url);
        EXPECT_EQ(Form.StatusText, c.Status);
        EXPECT_EQ(Form.PageText, kFirst) << c.Url;
        EXPECT_EQ(Form.PageUrl, Server.Url("/site/")) << c.Url;
        EXPECT_EQ(Form.EditAddress, c.Url) << "the address stays as typed";
        EXPECT_TRUE(PageFolderEmpty()) << c.Url;
    }
    EXPECT_EQ(Pages, 1);
}

// A load refused by its response's head ends there, without reading a body that could be
// long or endless, and closes its connection (the server here leaves closing to the client).
TEST_F(BrowserTest, ALoadRefusedByItsHeadEndsThereAndClosesItsConnection)
{
    Load(Server.Url("/site/"));
    // Bodies that never end: a part of them is sent and the rest never comes.
    const auto endless = [](int status, const char* reason, const char* type, int64_t length) {
        return TTestResponse{.Status = status,
                             .Reason = reason,
                             .Body = std::string(100'000, 'x'),
                             .Headers = {{"Content-Type", type}},
                             .DeclaredLength = length,
                             .KeepOpen = true};
    };
    Server.Set("/gone", endless(404, "Not Found", "text/html", 1'000'000'000));
    Server.Set("/picture", endless(200, "OK", "image/png", 4'000'000));
    Server.Set("/big", endless(200, "OK", "text/html", 1'000'000'000));
    struct TCase {
        std::string Path;
        std::string Status;
    };
    const std::vector<TCase> cases = {
        {"/gone", "Cannot load " + Server.Url("/gone") + ": 404 Not Found"},
        {"/picture", "Cannot show " + Server.Url("/picture") + ": image/png is not a page"},
        {"/big", "Cannot load " + Server.Url("/big") + ": The body of 1000000000 bytes is larger than 4194304"},
    };
    for (const TCase& c : cases) {
        Load(Server.Url(c.Path));
        EXPECT_EQ(Form.StatusText, c.Status);
        EXPECT_EQ(Form.PageText, kFirst) << c.Path;
        EXPECT_TRUE(RunLoopUntil([&] { return Server.OpenConnections() == 0; }, 5000)) << c.Path;
        EXPECT_TRUE(PageFolderEmpty()) << c.Path;
    }
}

// The page is read in the character set it names: markup in UTF-16 is markup.
TEST_F(BrowserTest, APageIsReadInItsCharacterSet)
{
    const auto utf16 = [](const std::string& ascii) {
        std::string out = "\xFF\xFE";
        for (char c : ascii)
            out += std::string{c, '\0'};
        return out;
    };
    Server.Set("/latin1.txt", TTestResponse{.Body = "caf\xE9", .Headers = {{"Content-Type", "text/plain; charset=iso-8859-1"}}});
    Server.Set("/bom.html", TTestResponse{.Body = utf16("<p>wide</p>"), .Headers = {{"Content-Type", "text/html"}}});
    Load(Server.Url("/latin1.txt"));
    EXPECT_EQ(Form.PageText, "caf\xC3\xA9");
    Load(Server.Url("/bom.html"));
    EXPECT_EQ(Form.PageText, "<p>wide</p>");
}

TEST_F(BrowserTest, OnlyHttpAndHttpsAddressesAreLoaded)
{
    Load(Server.Url("/site/"));
    Server.Paths.clear();
    for (const std::string address :
         {"ftp://127.0.0.1/x", "file:///etc/passwd", "javascript:alert(1)", "mailto:ops@example.com", "www.example.com"}) {
        Form.EditAddress = address;
        Form.ButtonGoClick();
        EXPECT_FALSE(Form.Loading()) << address;
        EXPECT_EQ(Form.StatusText, "Not an http or https address: " + address);
        EXPECT_EQ(Form.PageText, kFirst) << address;
    }
    Form.EditAddress = "  ";
    Form.ButtonGoClick();
    EXPECT_EQ(Form.StatusText, "No address to load");
    EXPECT_TRUE(Server.Paths.empty());
}

} // namespace
