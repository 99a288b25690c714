// The HTTP client against a real server on loopback, and through Debian's tinyproxy.
#include <gtest/gtest.h>

#include <QByteArray>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "foundation/KxUtilsString.h"
#include "platform/qt/CurlHttpClient.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/platform_qt/KxTestHttpServer.h"
#include "tests/platform_qt/KxTinyproxy.h"

namespace {

size_t ThreadCount()
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}));
}

long RssKiB()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

struct HttpClientTest : testing::Test {
    HttpClientTest()
    {
        Client.OnDone = [this](const THttpResult& r) {
            Result = r;
            ++Done;
        };
        Client.OnData = [this](int64_t received, int64_t) { Progress.push_back(received); };
    }
    // Fetches the path into a file of the test folder; the result when it ended.
    THttpResult Fetch(const std::string& url, int timeoutMs = 5000)
    {
        const int before = Done;
        std::string error;
        EXPECT_TRUE(Client.Get(url, File, error)) << error;
        EXPECT_TRUE(RunLoopUntil([&] { return Done > before; }, timeoutMs));
        return Result;
    }

    TTestFolder Folder;
    std::string File = Folder / "got.bin";
    TTestHttpServer Server;
    CurlHttpClient Client;
    THttpResult Result;
    int Done = 0;
    std::vector<int64_t> Progress;
};

TEST_F(HttpClientTest, StreamsAWholeBodyIntoTheFileWithProgress)
{
    const std::string body(300'000, 'x');
    Server.SetBody("/big.bin", body);
    const THttpResult r = Fetch(Server.Url("/big.bin"));
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Error, 0);
    EXPECT_EQ(r.Expected, 300'000);
    EXPECT_EQ(r.Received, 300'000);
    EXPECT_EQ(r.DocumentName, "big.bin");
    EXPECT_EQ(Folder.Read("got.bin"), body);
    ASSERT_FALSE(Progress.empty());
    EXPECT_EQ(Progress.back(), 300'000);
    // The body is asked for as it is, so the length counts the bytes written.
    EXPECT_NE(Server.Requests[0].find("Accept-Encoding: identity"), std::string::npos);
}

TEST_F(HttpClientTest, AnEncodedBodyIsWrittenAsItCameNotInflated)
{
    // A peer that compresses although asked not to: a MiB of zeros in about a KiB. Inflated,
    // the length would not count the bytes written and the body limit would pass on bytes
    // the peer never sent.
    const QByteArray zlib = qCompress(QByteArray(1 << 20, '\0')).mid(4);
    const std::string sent(zlib.constData(), static_cast<size_t>(zlib.size()));
    for (const char* encoding : {"deflate", "gzip, deflate"}) {
        std::string body = sent;
        if (std::string_view(encoding) != "deflate")
            body = std::string("\x1f\x8b", 2) + "not gzip"; // a layer curl would refuse to inflate
        Server.Set("/packed", TTestResponse{.Body = body, .Headers = {{"Content-Encoding", encoding}}});
        const THttpResult r = Fetch(Server.Url("/packed"));
        EXPECT_EQ(r.Error, 0) << encoding << ": " << r.ErrorText;
        EXPECT_EQ(r.Received, static_cast<int64_t>(body.size())) << encoding;
        EXPECT_EQ(r.Expected, r.Received) << encoding;
        EXPECT_TRUE(Folder.Read("got.bin") == body) << encoding; // not printed: a MiB when inflated
    }
}

TEST_F(HttpClientTest, OutcomesOtherThanAWholeBody)
{
    // Another status: the body is not written and no file is made.
    THttpResult r = Fetch(Server.Url("/missing"));
    EXPECT_EQ(r.Status, 404);
    EXPECT_EQ(r.Error, 0);
    EXPECT_EQ(r.Received, 0);
    EXPECT_EQ(FileSizeByName(File), -1);

    // A body shorter than its length.
    Server.Set("/short", TTestResponse{.Body = "abc", .DeclaredLength = 10});
    r = Fetch(Server.Url("/short"));
    EXPECT_EQ(r.Expected, 10);
    EXPECT_EQ(r.Received, 3);

    // No length: the status tells.
    Server.Set("/nolength", TTestResponse{.Body = "hello", .DeclaredLength = -2});
    r = Fetch(Server.Url("/nolength"));
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Expected, -1);
    EXPECT_EQ(r.Received, 5);

    // Nothing arrives: the inactivity timeout ends it.
    Server.Set("/stall", TTestResponse{.Stall = true});
    Client.SetTimeout(200);
    r = Fetch(Server.Url("/stall"));
    EXPECT_TRUE(r.TimedOut);
    EXPECT_NE(r.Error, 0);

    // Nobody listens.
    r = Fetch("http://127.0.0.1:1/x");
    EXPECT_EQ(r.Status, 0);
    EXPECT_NE(r.Error, 0);

    // Not an http address: refused at once.
    std::string error;
    EXPECT_FALSE(Client.Get("file:///etc/passwd", File, error));
    EXPECT_FALSE(Client.Get("ftp://127.0.0.1/x", File, error));
}

TEST_F(HttpClientTest, AHeadCutShortByTheCloseIsAFailure)
{
    for (const char* raw : {"HTTP/1.1 200 OK\r\nContent-Le", "HTTP/1.1 200 OK\r\n", "HTTP/1.1 200 OK"}) {
        Server.Set("/cut", TTestResponse{.Raw = raw});
        const THttpResult r = Fetch(Server.Url("/cut"));
        EXPECT_NE(r.Error, 0) << raw;
        EXPECT_FALSE(r.ErrorText.empty()) << raw;
        EXPECT_EQ(FileSizeByName(File), -1) << raw;
    }
}

TEST_F(HttpClientTest, ABodyPastItsLimitOrATransferPastItsDeadlineIsStopped)
{
    const std::string body(300'000, 'x');
    Server.SetBody("/sized", body);
    Server.Set("/unsized", TTestResponse{.Body = body, .DeclaredLength = -2});
    Server.Set("/drip", TTestResponse{.Body = std::string(100, 'd'), .DripMs = 20});
    struct TCase {
        const char* Path;
        int64_t Limit;
        int DeadlineMs;
        bool TooLarge, TimedOut;
        int64_t MostReceived;
    };
    for (const TCase& c : std::vector<TCase>{
             {"/sized", 1000, 5000, true, false, 0},             // refused on its announced length
             {"/unsized", 1000, 5000, true, false, 1000},        // stopped as it runs past
             {"/unsized", 300'000, 5000, false, false, 300'000}, // the limit itself passes
             {"/drip", -1, 300, false, true, 50},                // bytes keep coming; the deadline ends it
         }) {
        Client.SetMaxBodyBytes(c.Limit);
        Client.SetDeadline(c.DeadlineMs);
        const THttpResult r = Fetch(Server.Url(c.Path));
        EXPECT_EQ(r.TooLarge, c.TooLarge) << c.Path;
        EXPECT_EQ(r.TimedOut, c.TimedOut) << c.Path;
        EXPECT_EQ(r.Error != 0, c.TooLarge || c.TimedOut) << c.Path;
        EXPECT_LE(r.Received, c.MostReceived) << c.Path;
    }
}

TEST_F(HttpClientTest, FollowsRedirectsUpToItsLimit)
{
    Server.Set("/target", TTestResponse{.Body = "arrived", .Headers = {{"Content-Type", "text/plain; charset=utf-8"}}});
    Server.Redirect("/a", Server.Url("/b"));
    Server.Redirect("/b", "/target");
    THttpResult r = Fetch(Server.Url("/a"));
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(Folder.Read("got.bin"), "arrived");
    // What came is told by where it came from and as what.
    EXPECT_EQ(r.Url, Server.Url("/target"));
    EXPECT_EQ(r.ContentType, "text/plain; charset=utf-8");

    Server.Redirect("/loop", "/loop");
    Server.Paths.clear();
    r = Fetch(Server.Url("/loop"));
    EXPECT_NE(r.Error, 0);
    EXPECT_EQ(Server.Paths.size(), 1u + HttpClient::kDefaultMaxRedirects);

    // Only to http and https.
    Server.Redirect("/local", "file:///etc/passwd");
    std::filesystem::remove(File);
    r = Fetch(Server.Url("/local"));
    EXPECT_EQ(r.Error, -1);
    EXPECT_EQ(r.ErrorText, "A redirect to an address other than http or https is refused: file:///etc/passwd");
    EXPECT_EQ(FileSizeByName(File), -1);
}

// A peer that sends header lines without end, or one line without end, is refused as the
// head passes its bound, long before the deadline: its connection is closed, no thread of
// the process reads on, and the memory it cost is given back.
TEST_F(HttpClientTest, AHeadWithoutEndIsRefusedAndNothingReadsOn)
{
    std::string lines;
    while (lines.size() < 16 * 1024)
        lines += "X-Filler: 0123456789abcdef\r\n";
    const std::string oneLine(16 * 1024, 'a');
    Server.Set("/lines", TTestResponse{.Endless = lines});
    Server.Set("/line", TTestResponse{.Endless = oneLine});
    Client.SetDeadline(60'000);
    const std::pair<const char*, const char*> cases[] = {
        {"/lines", "The response's head runs past 65536 bytes or 100 lines"},
        {"/line", "A line of the response's head runs past 102400 bytes"},
    };
    for (const auto& [path, refusal] : cases) {
        SCOPED_TRACE(path);
        const size_t threads = ThreadCount();
        const long rss = RssKiB();
        const THttpResult r = Fetch(Server.Url(path), 30'000);
        EXPECT_EQ(r.ErrorText, refusal);
        EXPECT_FALSE(r.TimedOut);
        EXPECT_EQ(FileSizeByName(File), -1);
        EXPECT_TRUE(RunLoopUntil([&] { return Server.OpenConnections() == 0; }, 5000));
        const int64_t sent = Server.EndlessSent();
        RunLoopUntil([] { return false; }, 300);
        EXPECT_EQ(Server.EndlessSent(), sent) << "nobody reads on";
        EXPECT_LE(ThreadCount(), threads);
        EXPECT_LT(RssKiB() - rss, 16 * 1024);
    }
}

// Whatever a peer sends as reason, type or address reaches the result cut to its bound; a
// status line longer than a head may be is refused.
TEST_F(HttpClientTest, TextsFromThePeerArriveCut)
{
    const std::string longPath = "/" + std::string(5000, 'p');
    const std::string reason(50'000, 'r');
    Server.Set("/reason", TTestResponse{.Status = 404, .Reason = reason});
    Server.Set("/type", TTestResponse{.Body = "x", .Headers = {{"Content-Type", "text/" + std::string(20'000, 't')}}});
    Server.SetBody(longPath, "x");
    Server.Set("/huge", TTestResponse{.Status = 404, .Reason = std::string(3'000'000, 'r')});

    THttpResult r = Fetch(Server.Url("/reason"));
    EXPECT_EQ(r.Status, 404);
    EXPECT_EQ(r.Reason, CutOutsideText(reason));
    r = Fetch(Server.Url("/type"));
    EXPECT_EQ(r.ContentType, CutOutsideText("text/" + std::string(20'000, 't')));
    r = Fetch(Server.Url(longPath));
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Url, CutOutsideText(Server.Url(longPath)));
    EXPECT_EQ(r.DocumentName, CutOutsideText(longPath.substr(1)));
    r = Fetch(Server.Url("/huge"));
    EXPECT_EQ(r.ErrorText, "A line of the response's head runs past 102400 bytes");
    EXPECT_FALSE(r.TimedOut);
    for (const std::string* text : {&r.Reason, &r.ErrorText, &r.ContentType, &r.Url})
        EXPECT_LE(text->size(), kMaxOutsideText + 40) << *text;

    // Control characters arrive as blanks, so no text of the peer's colours a terminal or
    // starts a line of its own in a log.
    Server.Set("/controls", TTestResponse{.Status = 404, .Reason = "Not\x1b[31m\rFound\x07\x7f",
                                          .Headers = {{"Content-Type", "text/plain;\x1b[2J charset=\"x\""}}});
    r = Fetch(Server.Url("/controls"));
    EXPECT_EQ(r.Reason, "Not [31m Found  ");
    EXPECT_EQ(r.ContentType, "text/plain; [2J charset=\"x\"");
    Server.Set("/to", TTestResponse{.Status = 302, .Reason = "Found", .Headers = {{"Location", "gopher://h/\x1b[2J"}}});
    r = Fetch(Server.Url("/to"));
    EXPECT_EQ(r.ErrorText, "A redirect to an address other than http or https is refused: gopher://h/ [2J");
}

// The body replaces the file whole when the transfer ends; a link, a pipe or a folder at its
// name refuses the transfer with a line that names it, and nothing is written through it.
TEST_F(HttpClientTest, NothingPlantedAtTheFileIsWrittenThrough)
{
    Folder.Write("got.bin", "old");
    Server.SetBody("/a", "new");
    EXPECT_EQ(Fetch(Server.Url("/a")).Error, 0);
    EXPECT_EQ(Folder.Read("got.bin"), "new");

    TTestFolder outside;
    outside.Write("victim", "outside");
    struct TCase {
        const char* Kind;
        std::function<void()> Plant;
    };
    const TCase cases[] = {
        {"a symbolic link", [&] { std::filesystem::create_symlink(outside / "victim", File); }},
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(File.c_str(), 0666), 0); }},
        {"a directory", [&] { std::filesystem::create_directory(File); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        std::filesystem::remove_all(File);
        c.Plant();
        const THttpResult r = Fetch(Server.Url("/a"));
        EXPECT_EQ(r.Error, -1);
        EXPECT_EQ(r.ErrorText, "Cannot create " + File + ": " + c.Kind + ", not a regular file");
        EXPECT_EQ(outside.Read("victim"), "outside");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()), {}), 1);
    }
}

TEST_F(HttpClientTest, AbortEndsTheTransferWithoutAnEndEvent)
{
    Server.Set("/stall", TTestResponse{.Stall = true});
    std::string error;
    ASSERT_TRUE(Client.Get(Server.Url("/stall"), File, error));
    EXPECT_TRUE(Client.Busy());
    EXPECT_FALSE(Client.Get(Server.Url("/stall"), File, error)); // one at a time
    Client.Abort();
    EXPECT_FALSE(Client.Busy());
    RunLoopUntil([] { return false; }, 100);
    EXPECT_EQ(Done, 0);
}

// An event may end its transfer and start the next one: only the next one's events follow.
TEST_F(HttpClientTest, AnEventMayAbortAndStartAnother)
{
    Server.Set("/long", TTestResponse{.Body = std::string(1'000'000, 'x'), .KeepOpen = true});
    Server.SetBody("/next", "next");
    for (const bool inData : {false, true}) {
        SCOPED_TRACE(inData ? "from the data event" : "from the begin event");
        const std::function<void()> restart = [this] {
            Client.Abort();
            std::string error;
            EXPECT_TRUE(Client.Get(Server.Url("/next"), File, error)) << error;
        };
        Client.OnBegin = [&](const THttpResult& r) {
            if (!inData && r.Url.ends_with("/long"))
                restart();
        };
        Client.OnData = [&](int64_t received, int64_t expected) {
            if (inData && expected == 1'000'000 && received > 0)
                restart();
        };
        const int before = Done;
        std::string error;
        ASSERT_TRUE(Client.Get(Server.Url("/long"), File, error)) << error;
        ASSERT_TRUE(RunLoopUntil([&] { return Done > before; }, 5000));
        EXPECT_EQ(Result.Url, Server.Url("/next"));
        EXPECT_EQ(Folder.Read("got.bin"), "next");
        EXPECT_TRUE(RunLoopUntil([&] { return Server.OpenConnections() == 0; }, 5000));
        RunLoopUntil([] { return false; }, 100);
        EXPECT_EQ(Done, before + 1);
    }
}

// However a transfer ends, its connection is closed: none is left open with bytes unread,
// nor kept for a later transfer (the server here leaves closing to the client).
TEST_F(HttpClientTest, EveryTransferClosesItsConnectionHoweverItEnds)
{
    const std::string part(100'000, 'x');
    Server.Set("/whole", TTestResponse{.Body = "all", .KeepOpen = true});
    Server.Set("/gone", TTestResponse{.Status = 404, .Reason = "Not Found", .Body = "none", .KeepOpen = true});
    Server.Set("/sized", TTestResponse{.Body = part, .DeclaredLength = 1'000'000'000, .KeepOpen = true});
    Server.Set("/unsized", TTestResponse{.Body = part, .DeclaredLength = -2, .KeepOpen = true});
    enum class TEnd { Done, AbortInBody, AbortAsItBegins };
    struct TCase {
        const char* Path;
        int64_t Limit;
        TEnd End;
    };
    for (const TCase& c : std::vector<TCase>{
             {"/whole", -1, TEnd::Done},
             {"/gone", -1, TEnd::Done},
             {"/sized", 1000, TEnd::Done},   // refused on its announced length
             {"/unsized", 1000, TEnd::Done}, // stopped as it runs past
             {"/sized", -1, TEnd::AbortInBody},
             {"/sized", -1, TEnd::AbortAsItBegins},
         }) {
        SCOPED_TRACE(c.Path);
        Client.SetMaxBodyBytes(c.Limit);
        Client.OnBegin = nullptr;
        if (c.End == TEnd::AbortAsItBegins)
            Client.OnBegin = [this](const THttpResult&) { Client.Abort(); };
        Progress.clear();
        const int before = Done;
        std::string error;
        ASSERT_TRUE(Client.Get(Server.Url(c.Path), File, error)) << error;
        if (c.End == TEnd::AbortInBody) {
            ASSERT_TRUE(RunLoopUntil([&] { return !Progress.empty(); }, 5000));
            Client.Abort();
        }
        EXPECT_TRUE(RunLoopUntil([&] { return !Client.Busy() && Server.OpenConnections() == 0; }, 5000));
        EXPECT_EQ(Done, before + (c.End == TEnd::Done ? 1 : 0)) << "an aborted transfer has no end event";
    }
}

TEST_F(HttpClientTest, GoesThroughTheProxyItIsGiven)
{
    TTinyproxy proxy("kx", "pa55");
    ASSERT_TRUE(proxy.Ready()) << "tinyproxy did not start";
    Server.SetBody("/list.csv", "via proxy");

    // Every live client gets it.
    ApplyHttpProxy({"127.0.0.1", proxy.Port(), "kx", "pa55"});
    EXPECT_EQ(Client.Proxy().Port, proxy.Port());
    THttpResult r = Fetch(Server.Url("/list.csv"));
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(Folder.Read("got.bin"), "via proxy");
    ASSERT_FALSE(Server.Requests.empty());
    EXPECT_NE(Server.Requests.back().find("tinyproxy"), std::string::npos) << Server.Requests.back();

    // Wrong credentials: the proxy refuses.
    Client.SetProxy({"127.0.0.1", proxy.Port(), "kx", "wrong"});
    r = Fetch(Server.Url("/list.csv"));
    EXPECT_NE(r.Status, 200);

    // No proxy: direct again.
    Client.SetProxy({});
    Server.Requests.clear();
    r = Fetch(Server.Url("/list.csv"));
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(Server.Requests.back().find("tinyproxy"), std::string::npos);
}

} // namespace
