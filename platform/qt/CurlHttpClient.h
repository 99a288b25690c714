// HttpClient over libcurl's multi interface, driven by the loop: curl's sockets are watched
// through the loop's epoll set and its timer is a QTimer, so no thread of ours reads, and
// what is read is what curl asks for: a response head past its bounds is refused there,
// with its connection closed. Each client has its own multi handle (so its own proxy and
// nothing shared); redirects are followed here, one fresh connection each, so that the
// https-to-http rule and the limit are ours. Name lookups run in curl's resolver thread
// (Debian's curl has no other), which only waits on the lookup and ends with it.
#pragma once

#include <QTimer>

#include <curl/curl.h>

#include <map>
#include <memory>
#include <vector>

#include "foundation/KxUtilsFile.h"
#include "platform/Http.h"
#include "platform/qt/QtEpollSet.h"

class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient();
    ~CurlHttpClient() override;

    void SetProxy(const THttpProxy& proxy) override { FProxy = proxy; }
    THttpProxy Proxy() const override { return FProxy; }
    void SetTimeout(int ms) override { FTimeoutMs = ms; }
    void SetMaxRedirects(int n) override { FMaxRedirects = n; }
    void SetUserAgent(const std::string& agent) override { FUserAgent = agent; }
    bool Get(const std::string& url, const std::string& fileName, std::string& error) override;
    void Abort() override;
    bool Busy() const override { return FRequest != nullptr; }

private:
    // One request of a transfer (a redirect makes the next); what curl's callbacks reach.
    struct TRequest {
        CurlHttpClient* Client = nullptr;
        CURL* Easy = nullptr;
        bool Added = false;   // handed to curl (inside curl's callbacks that waits)
        bool Dropped = false; // the transfer ended from inside a callback: refuse whatever follows
        size_t HeadBytes = 0;
        int HeadLines = 0;
        std::string RedirectTo;
        char ErrorBuffer[CURL_ERROR_SIZE] = {};
    };

    static int SocketCallback(CURL* easy, curl_socket_t fd, int what, void* client, void* socketData);
    static int TimerCallback(CURLM* multi, long ms, void* client);
    static size_t HeaderCallback(char* bytes, size_t size, size_t n, void* request);
    static size_t BodyCallback(char* bytes, size_t size, size_t n, void* request);

    // Starts a request of the running transfer; false with the reason when curl refused.
    bool Send(const std::string& url, std::string& error);
    // Lets curl act on a ready socket or its timer, then handles what came of it.
    void Act(curl_socket_t fd, int events);
    void AfterCurl();
    bool HeadLine(TRequest& request, std::string_view line);
    bool Body(const char* bytes, size_t n);
    // The response began (its head whole, or the transfer ended without one): status,
    // length, address and type are set, and for a whole head of a 200 the file is made.
    void Begin(bool headWhole);
    // The request finished as curl says: on to the redirect, or the transfer ends.
    void RequestDone(CURLcode code);
    // Ends the transfer now (the loop's timers): its connection closed, the end event follows.
    void EndNow();
    void Finish(CURLcode code);
    // The transfer fails for this reason, unless it has failed already.
    void Refuse(std::string why);
    // Lets curl go of the request, closing its connection; later when curl is calling out.
    void Release(std::unique_ptr<TRequest> request);
    bool PutFileInPlace(std::string& error);

    CURLM* FMulti = nullptr;
    std::map<curl_socket_t, std::unique_ptr<QtEpollWatch>> FWatches;
    QTimer FCurlTimer;
    std::unique_ptr<TRequest> FRequest;
    // Requests let go while curl was calling out.
    std::vector<std::unique_ptr<TRequest>> FReleased;
    int FInCurl = 0;

    TNewFile FNewFile;
    QTimer FIdle;
    QTimer FDeadline;
    THttpProxy FProxy;
    THttpResult FResult;
    std::string FFileName;
    std::string FUserAgent;
    int FTimeoutMs = kDefaultTimeoutMs;
    int FMaxRedirects = kDefaultMaxRedirects;
    int FRedirects = 0;
    int64_t FMaxBody = -1; // of the running transfer
    bool FBegun = false;
    bool FHeadWhole = false;
    bool FTimedOut = false;
};

// Makes CreateHttpClient() give CurlHttpClient.
void InstallCurlHttpClientFactory();
