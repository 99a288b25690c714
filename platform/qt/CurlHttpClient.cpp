#include "platform/qt/CurlHttpClient.h"

#include <QUrl>

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "foundation/KxUtilsString.h"

namespace {

bool CurlReady()
{
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

std::string Duration(int ms)
{
    return ms % 1000 ? std::to_string(ms) + " ms" : std::to_string(ms / 1000) + " s";
}

bool IsRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string SchemeOf(std::string_view url)
{
    std::string scheme(url.substr(0, url.find(':')));
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

// The address a redirect names, made absolute against the one that gave it; as it stands
// when it is not an address.
std::string Resolve(const std::string& base, const char* location)
{
    std::string to = location;
    CURLU* url = curl_url();
    char* made = nullptr;
    if (url && curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, location, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_URL, &made, 0) == CURLUE_OK)
        to = made;
    curl_free(made);
    curl_url_cleanup(url);
    return to;
}

// A text of the peer as it is kept: cut, its control characters blanks, so that it stays
// one plain line wherever it is shown or logged.
std::string PeerText(std::string_view text)
{
    std::string kept = CutOutsideText(text);
    for (char& c : kept)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return kept;
}

std::string InfoText(CURL* easy, CURLINFO what)
{
    char* text = nullptr;
    return curl_easy_getinfo(easy, what, &text) == CURLE_OK && text ? std::string(text) : std::string();
}

} // namespace

CurlHttpClient::CurlHttpClient()
{
    if (CurlReady())
        FMulti = curl_multi_init();
    if (FMulti) {
        curl_multi_setopt(FMulti, CURLMOPT_SOCKETFUNCTION, SocketCallback);
        curl_multi_setopt(FMulti, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(FMulti, CURLMOPT_TIMERFUNCTION, TimerCallback);
        curl_multi_setopt(FMulti, CURLMOPT_TIMERDATA, this);
    }
    FCurlTimer.setSingleShot(true);
    QObject::connect(&FCurlTimer, &QTimer::timeout, [this] { Act(CURL_SOCKET_TIMEOUT, 0); });
    FIdle.setSingleShot(true);
    QObject::connect(&FIdle, &QTimer::timeout, [this] {
        FTimedOut = true;
        Refuse("Nothing received for " + Duration(FIdle.interval()));
        EndNow();
    });
    FDeadline.setSingleShot(true);
    QObject::connect(&FDeadline, &QTimer::timeout, [this] {
        FTimedOut = true;
        Refuse("Not done within " + Duration(FDeadline.interval()));
        EndNow();
    });
}

CurlHttpClient::~CurlHttpClient()
{
    Abort();
    AfterCurl();
    if (FMulti)
        curl_multi_cleanup(FMulti);
}

bool CurlHttpClient::Get(const std::string& url, const std::string& fileName, std::string& error)
{
    if (FRequest) {
        error = "A transfer is running";
        return false;
    }
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() || (scheme != "http" && scheme != "https")) {
        error = url.empty() ? std::string("No address to download from")
                            : "Not an http address: " + PeerText(url);
        return false;
    }
    if (!FMulti) {
        error = "libcurl could not start";
        return false;
    }
    FResult = {};
    FFileName = fileName;
    FBegun = false;
    FHeadWhole = false;
    FTimedOut = false;
    FRedirects = 0;
    FMaxBody = MaxBodyBytes();
    if (!Send(url, error))
        return false;
    FIdle.start(FTimeoutMs);
    FDeadline.start(Deadline());
    return true;
}

bool CurlHttpClient::Send(const std::string& url, std::string& error)
{
    auto request = std::make_unique<TRequest>();
    request->Client = this;
    CURL* easy = request->Easy = curl_easy_init();
    if (!easy) {
        error = "libcurl could not make a transfer";
        return false;
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // The body as it is, so the content length counts the bytes written; a peer that
    // compresses anyway is not inflated (nor its bytes counted past the limit as inflated).
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "identity");
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // The connection closes as the transfer ends, however it ends: none is kept for later.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A transfer ended during a name lookup leaves curl's resolver thread to finish alone
    // instead of waiting for it on the loop.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->ErrorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, HeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, BodyCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
    if (!FUserAgent.empty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, FUserAgent.c_str());
    if (FProxy.Host.empty()) {
        curl_easy_setopt(easy, CURLOPT_PROXY, ""); // direct, whatever the environment says
    } else {
        curl_easy_setopt(easy, CURLOPT_PROXY, FProxy.Host.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(FProxy.Port));
        curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (!FProxy.User.empty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, FProxy.User.c_str());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, FProxy.Password.c_str());
            // Sent with the request: a challenge first would show its head as the response's.
            curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        }
    }
    // Inside curl's callbacks the handle waits until curl has returned.
    if (!FInCurl) {
        if (curl_multi_add_handle(FMulti, easy) != CURLM_OK) {
            curl_easy_cleanup(easy);
            error = "libcurl refused the transfer";
            return false;
        }
        request->Added = true;
    }
    FRequest = std::move(request);
    return true;
}

int CurlHttpClient::SocketCallback(CURL*, curl_socket_t fd, int what, void* client, void*)
{
    auto* self = static_cast<CurlHttpClient*>(client);
    if (what == CURL_POLL_REMOVE) {
        self->FWatches.erase(fd);
        return 0;
    }
    const bool read = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool write = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    std::unique_ptr<QtEpollWatch>& watch = self->FWatches[fd];
    if (watch) {
        watch->SetRead(read);
        watch->SetWrite(write);
        return 0;
    }
    watch = std::make_unique<QtEpollWatch>();
    watch->OnRead = [self, fd] { self->Act(fd, CURL_CSELECT_IN); };
    watch->OnWrite = [self, fd] { self->Act(fd, CURL_CSELECT_OUT); };
    if (!watch->Start(fd, read, write))
        self->Refuse(std::string("Cannot watch the connection: ") + std::strerror(errno)); // the idle timer ends it
    return 0;
}

int CurlHttpClient::TimerCallback(CURLM*, long ms, void* client)
{
    auto* self = static_cast<CurlHttpClient*>(client);
    if (ms < 0)
        self->FCurlTimer.stop();
    else
        self->FCurlTimer.start(static_cast<int>(ms));
    return 0;
}

void CurlHttpClient::Act(curl_socket_t fd, int events)
{
    int running = 0;
    ++FInCurl;
    curl_multi_socket_action(FMulti, fd, events, &running);
    --FInCurl;
    AfterCurl();
}

void CurlHttpClient::AfterCurl()
{
    for (const std::unique_ptr<TRequest>& request : FReleased) {
        if (request->Added)
            curl_multi_remove_handle(FMulti, request->Easy);
        curl_easy_cleanup(request->Easy);
    }
    FReleased.clear();
    if (FRequest && !FRequest->Added) {
        if (curl_multi_add_handle(FMulti, FRequest->Easy) == CURLM_OK) {
            FRequest->Added = true;
        } else {
            Refuse("libcurl refused the transfer");
            EndNow();
            return;
        }
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(FMulti, &left)) {
        if (message->msg == CURLMSG_DONE && FRequest && message->easy_handle == FRequest->Easy) {
            RequestDone(message->data.result); // may end with the end event: nothing after it
            return;
        }
    }
}

size_t CurlHttpClient::HeaderCallback(char* bytes, size_t, size_t n, void* request)
{
    auto& r = *static_cast<TRequest*>(request);
    if (r.Dropped)
        return 0;
    return r.Client->HeadLine(r, std::string_view(bytes, n)) && !r.Dropped ? n : 0;
}

size_t CurlHttpClient::BodyCallback(char* bytes, size_t, size_t n, void* request)
{
    auto& r = *static_cast<TRequest*>(request);
    if (r.Dropped)
        return CURL_WRITEFUNC_ERROR;
    return r.Client->Body(bytes, n) && !r.Dropped ? n : CURL_WRITEFUNC_ERROR;
}

bool CurlHttpClient::HeadLine(TRequest& request, std::string_view line)
{
    FIdle.start();
    request.HeadBytes += line.size();
    if (request.HeadBytes > kMaxHeadBytes || ++request.HeadLines > kMaxHeadLines) {
        Refuse("The response's head runs past " + std::to_string(kMaxHeadBytes) + " bytes or " +
               std::to_string(kMaxHeadLines) + " lines");
        return false;
    }
    if (line.starts_with("HTTP/")) {
        FResult.Reason = PeerText(HttpReasonPhrase(line));
        return true;
    }
    if (line != "\r\n" && line != "\n")
        return true;
    long status = 0;
    curl_easy_getinfo(request.Easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200)
        return true; // an interim response: the final one follows
    curl_header* location = nullptr;
    if (IsRedirect(status) &&
        curl_easy_header(request.Easy, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK) {
        request.RedirectTo = Resolve(InfoText(request.Easy, CURLINFO_EFFECTIVE_URL), location->value);
        return false; // this request ends here, the next one follows
    }
    Begin(true);
    return FResult.Error == 0; // refused on its length, or its file could not be made
}

bool CurlHttpClient::Body(const char* bytes, size_t n)
{
    FIdle.start();
    if (FNewFile.Fd() < 0)
        return true; // another status: the body is dropped
    if (FMaxBody >= 0 && FResult.Received + static_cast<int64_t>(n) > FMaxBody) {
        FResult.TooLarge = true;
        Refuse("The body runs past " + std::to_string(FMaxBody) + " bytes");
        return false;
    }
    for (size_t done = 0; done < n;) {
        const ssize_t w = ::write(FNewFile.Fd(), bytes + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            Refuse("Cannot write " + FFileName + ": " + std::strerror(errno));
            return false;
        }
        done += static_cast<size_t>(w);
    }
    FResult.Received += static_cast<int64_t>(n);
    if (OnData)
        OnData(FResult.Received, FResult.Expected);
    return true;
}

void CurlHttpClient::Begin(bool headWhole)
{
    FBegun = true;
    FHeadWhole = headWhole;
    CURL* easy = FRequest->Easy;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    FResult.Status = static_cast<int32_t>(status);
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    FResult.Expected = length;
    const std::string url = InfoText(easy, CURLINFO_EFFECTIVE_URL);
    FResult.Url = PeerText(url);
    FResult.DocumentName = PeerText(QUrl(QString::fromStdString(url)).fileName().toStdString());
    FResult.ContentType = PeerText(InfoText(easy, CURLINFO_CONTENT_TYPE));
    if (headWhole && FResult.Status == 200) {
        if (FMaxBody >= 0 && FResult.Expected > FMaxBody) {
            FResult.TooLarge = true;
            Refuse("The body of " + std::to_string(FResult.Expected) + " bytes is larger than " +
                   std::to_string(FMaxBody));
        } else if (std::string error; !FNewFile.Create(FFileName, error)) {
            Refuse("Cannot create " + error);
        }
    }
    if (OnBegin)
        OnBegin(FResult);
}

void CurlHttpClient::RequestDone(CURLcode code)
{
    const std::string to = std::move(FRequest->RedirectTo);
    if (!to.empty() && FResult.Error == 0) {
        const std::string from = SchemeOf(InfoText(FRequest->Easy, CURLINFO_EFFECTIVE_URL));
        const std::string scheme = SchemeOf(to);
        if (++FRedirects > FMaxRedirects) {
            Refuse("More than " + std::to_string(FMaxRedirects) + " redirects");
        } else if (scheme != "http" && scheme != "https") {
            Refuse("A redirect to an address other than http or https is refused: " + PeerText(to));
        } else if (from == "https" && scheme == "http") {
            Refuse("A redirect from https to http is refused: " + PeerText(to));
        } else {
            std::unique_ptr<TRequest> done = std::move(FRequest);
            std::string error;
            if (Send(to, error)) {
                Release(std::move(done));
                return;
            }
            FRequest = std::move(done);
            Refuse(error);
        }
        code = CURLE_OK;
    }
    Finish(code);
}

void CurlHttpClient::EndNow()
{
    if (FRequest)
        Finish(CURLE_OK);
}

void CurlHttpClient::Finish(CURLcode code)
{
    FIdle.stop();
    FDeadline.stop();
    if (!FBegun) {
        Begin(false);
        if (!FRequest)
            return; // aborted from OnBegin
    }
    // curl's own bound on one line of a head, which it tells as memory running out.
    if (code == CURLE_OUT_OF_MEMORY && !FHeadWhole)
        Refuse("A line of the response's head runs past " + std::to_string(CURL_MAX_HTTP_HEADER) + " bytes");
    // curl takes a close within the head for the response's end; its status line alone is no answer.
    if (code == CURLE_OK && !FHeadWhole)
        Refuse("The connection closed before the response's head ended");
    if (FResult.Error == 0 && code != CURLE_OK) {
        FResult.Error = static_cast<int32_t>(code);
        // The system's reason when a socket call failed ("Connection refused"): curl's own
        // line adds timings, which say nothing to the operator.
        long osError = 0;
        curl_easy_getinfo(FRequest->Easy, CURLINFO_OS_ERRNO, &osError);
        FResult.ErrorText = PeerText(osError ? std::strerror(static_cast<int>(osError))
                                           : FRequest->ErrorBuffer[0] ? FRequest->ErrorBuffer
                                                                      : curl_easy_strerror(code));
    }
    FResult.TimedOut = FTimedOut;
    if (std::string error; !PutFileInPlace(error) && FResult.Error == 0)
        Refuse("Cannot write " + error);
    Release(std::move(FRequest));
    const THttpResult result = FResult;
    if (OnDone)
        OnDone(result);
}

void CurlHttpClient::Refuse(std::string why)
{
    if (FResult.Error != 0)
        return;
    FResult.Error = -1;
    FResult.ErrorText = std::move(why);
}

void CurlHttpClient::Release(std::unique_ptr<TRequest> request)
{
    if (!request)
        return;
    request->Dropped = true;
    if (FInCurl) {
        FReleased.push_back(std::move(request));
        return;
    }
    if (request->Added)
        curl_multi_remove_handle(FMulti, request->Easy);
    curl_easy_cleanup(request->Easy);
}

void CurlHttpClient::Abort()
{
    FIdle.stop();
    FDeadline.stop();
    Release(std::move(FRequest));
    std::string error;
    PutFileInPlace(error);
}

bool CurlHttpClient::PutFileInPlace(std::string& error)
{
    return FNewFile.Fd() < 0 || FNewFile.Commit(false, error);
}

void InstallCurlHttpClientFactory()
{
    SetHttpClientFactory([] { return std::make_unique<CurlHttpClient>(); });
}
