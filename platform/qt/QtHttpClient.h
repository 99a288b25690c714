// HttpClient over QtNetwork: each client has its own QNetworkAccessManager (so its own
// proxy), asks for the body unencoded (so the content length counts the bytes written),
// bounds the read buffer, and runs an inactivity timer and a deadline of its own.
#pragma once

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include "foundation/KxUtilsFile.h"
#include "platform/Http.h"


class QtHttpClient final : public HttpClient {
public:
    QtHttpClient();
    ~QtHttpClient() override;

    void SetProxy(const THttpProxy& proxy) override;
    THttpProxy Proxy() const override { return FProxy; }
    void SetTimeout(int ms) override { FTimeoutMs = ms; }
    void SetMaxRedirects(int n) override { FMaxRedirects = n; }
    void SetUserAgent(const std::string& agent) override { FUserAgent = agent; }
    bool Get(const std::string& url, const std::string& fileName, std::string& error) override;
    void Abort() override;
    bool Busy() const override { return FReply != nullptr; }

private:
    void ReadBody();
    void Finished();
    void TimedOut();
    void DeadlinePassed();
    // Ends the transfer with the error kept; finished follows.
    void Fail(std::string why);
    // The response's status and length, once.
    void Begin();
    // Stops listening to the reply and lets it go, aborting it when asked (which closes its
    // connection).
    void Release(bool abort);
    // The body written so far takes the caller's file name; false with the reason when it
    // cannot.
    bool PutFileInPlace(std::string& error);

    QNetworkAccessManager FManager;
    QPointer<QNetworkReply> FReply;
    // Receives the reply's signals, so that letting it go leaves its own connections.
    QObject FReceiver;
    TNewFile FNewFile;
    QFile FFile; // writes into FNewFile
    QTimer FIdle;
    QTimer FDeadline;
    THttpProxy FProxy;
    THttpResult FResult;
    std::string FFileName;
    std::string FUserAgent;
    int FTimeoutMs = kDefaultTimeoutMs;
    int FMaxRedirects = kDefaultMaxRedirects;
    int64_t FMaxBody = -1; // of the running transfer
    bool FBegun = false;
    bool FTimedOut = false;
};

// Makes CreateHttpClient() give QtHttpClient.
void InstallQtHttpClientFactory();
