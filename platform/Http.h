// HttpClient: one HTTP GET at a time, streamed into a file, on the main loop. Nothing waits:
// Get starts the transfer and returns; the begin, progress and end events arrive on the
// loop. The application installs the loop implementation (platform/qt, over libcurl);
// without it every Get is refused.
//
// The body of a 200 response goes into a new file beside the one the caller names (made when
// the response begins, exclusively and following no link), which takes that name when the
// transfer ends, however it ends, or is aborted; a link, a pipe or a folder at the name is
// refused as a failed write. The bodies of other responses are dropped. Redirects are followed up
// to the set limit, never from https to http. A transfer that receives nothing for the
// timeout, or has not ended by its deadline (a drip keeps the first at bay, not the second),
// ends with TimedOut. A body larger than the set limit is stopped (TooLarge): at its
// announced length before a byte is written, else as it runs past. A response head larger
// than kMaxHeadBytes or of more than kMaxHeadLines lines is refused as it passes the bound.
// A transfer's connection is closed when it ends, however it ends (none is kept for a later
// one), and nothing reads on after it. The texts of a result that come from the peer are cut
// where they enter (CutOutsideText), their control characters made blanks. Every live client is listed, so the proxy settings can
// be given to all of them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The proxy a client goes through; Host empty: none (direct).
struct THttpProxy {
    std::string Host;
    int32_t Port = 80;
    std::string User;
    std::string Password;
};

// What a transfer came to.
struct THttpResult {
    int32_t Status = 0;     // the last response's status, 0 when none arrived
    std::string Reason;     // its reason text
    int32_t Error = 0;      // 0, or why the transfer broke off (no response, cut short, a write that failed)
    std::string ErrorText;
    bool TimedOut = false;
    int64_t Received = 0;   // body bytes written to the file
    int64_t Expected = -1;  // the response's content length, -1 when it gave none
    // The document's name as the server gave it (last part of the final address); for logs only.
    std::string DocumentName;
    // The final address (after redirects) and the response's "Content-Type", as received.
    std::string Url;
    std::string ContentType;
    bool TooLarge = false;  // the body was (or announced to be) larger than the client's limit
};

// What a get that could not start comes to (Error -1 and the reason), so that the caller
// handles it where it handles a transfer that broke off.
inline THttpResult RefusedGet(std::string reason)
{
    THttpResult r;
    r.Error = -1;
    r.ErrorText = std::move(reason);
    return r;
}

// The reason phrase of a response's status line ("HTTP/1.1 404 Not Found" gives "Not Found"),
// without the line's end; empty when it has none.
inline std::string_view HttpReasonPhrase(std::string_view statusLine)
{
    while (!statusLine.empty() && (statusLine.back() == '\n' || statusLine.back() == '\r'))
        statusLine.remove_suffix(1);
    const size_t version = statusLine.find(' ');
    if (version == std::string_view::npos)
        return {};
    const size_t code = statusLine.find(' ', version + 1);
    return code == std::string_view::npos ? std::string_view{} : statusLine.substr(code + 1);
}

class HttpClient {
public:
    static constexpr int kDefaultTimeoutMs = 30'000;
    static constexpr int kDefaultMaxRedirects = 6;
    // However steadily bytes arrive, a transfer ends by then.
    static constexpr int kDefaultDeadlineMs = 10 * 60'000;
    // A response's head (status line and header lines) past either bound is refused: a peer
    // sending header lines without end, or one line without end, is stopped there.
    static constexpr size_t kMaxHeadBytes = 64 * 1024;
    static constexpr int kMaxHeadLines = 100;

    HttpClient() { Live().push_back(this); }
    virtual ~HttpClient() { std::erase(Live(), this); }
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    virtual void SetProxy(const THttpProxy& proxy) = 0;
    virtual THttpProxy Proxy() const = 0;
    virtual void SetTimeout(int ms) = 0;
    virtual void SetMaxRedirects(int n) = 0;
    virtual void SetUserAgent(const std::string& agent) = 0;
    // The longest a transfer may take from its Get; for the transfers started after.
    void SetDeadline(int ms) { FDeadlineMs = ms; }
    int Deadline() const { return FDeadlineMs; }
    // The most body bytes a transfer may bring, -1 for no limit; for the transfers started after.
    void SetMaxBodyBytes(int64_t bytes) { FMaxBodyBytes = bytes; }
    int64_t MaxBodyBytes() const { return FMaxBodyBytes; }

    // Starts fetching the http or https address into fileName. False, with the reason, when
    // it cannot start (a transfer is running, the address is not one); no event follows then.
    virtual bool Get(const std::string& url, const std::string& fileName, std::string& error) = 0;
    // Ends the running transfer at once without an end event; what was written stays.
    // OnBegin and OnData may call it; nothing of that transfer follows then.
    virtual void Abort() = 0;
    virtual bool Busy() const = 0;

    // The response began: status, reason, expected length and document name are set.
    std::function<void(const THttpResult&)> OnBegin;
    // Body bytes arrived (received so far, expected or -1).
    std::function<void(int64_t received, int64_t expected)> OnData;
    // The transfer ended, whatever its outcome; the file is closed.
    std::function<void(const THttpResult&)> OnDone;

    // Every live client, in order of creation.
    static std::vector<HttpClient*>& Live()
    {
        static std::vector<HttpClient*> clients;
        return clients;
    }

private:
    int FDeadlineMs = kDefaultDeadlineMs;
    int64_t FMaxBodyBytes = -1;
};

// Without a loop implementation: nothing can be fetched.
class NoHttpClient final : public HttpClient {
public:
    void SetProxy(const THttpProxy& proxy) override { FProxy = proxy; }
    THttpProxy Proxy() const override { return FProxy; }
    void SetTimeout(int) override {}
    void SetMaxRedirects(int) override {}
    void SetUserAgent(const std::string&) override {}
    bool Get(const std::string&, const std::string&, std::string& error) override
    {
        error = "No HTTP client in this program";
        return false;
    }
    void Abort() override {}
    bool Busy() const override { return false; }

private:
    THttpProxy FProxy;
};

using HttpClientFactory = std::function<std::unique_ptr<HttpClient>()>;

namespace detail {
inline HttpClientFactory& HttpClientFactorySlot()
{
    static HttpClientFactory factory;
    return factory;
}
} // namespace detail

inline void SetHttpClientFactory(HttpClientFactory factory) { detail::HttpClientFactorySlot() = std::move(factory); }

inline std::unique_ptr<HttpClient> CreateHttpClient()
{
    auto& factory = detail::HttpClientFactorySlot();
    return factory ? factory() : std::make_unique<NoHttpClient>();
}

// Gives every live client the proxy.
inline void ApplyHttpProxy(const THttpProxy& proxy)
{
    for (HttpClient* c : HttpClient::Live())
        c->SetProxy(proxy);
}
