#include "platform/qt/QtHttpClient.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

// The read buffer of a transfer: what waits in memory before it is written.
constexpr qint64 kReadBuffer = 256 * 1024;

bool IsHttpStatusError(QNetworkReply::NetworkError e)
{
    // Errors that only restate an HTTP status (4xx, 5xx); the status tells them.
    return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError) ||
           (e >= QNetworkReply::ProtocolInvalidOperationError && e <= QNetworkReply::UnknownServerError &&
            e != QNetworkReply::ProtocolFailure);
}

} // namespace

QtHttpClient::QtHttpClient()
{
    FManager.setProxy(QNetworkProxy::NoProxy);
    FManager.setAutoDeleteReplies(false);
    FIdle.setSingleShot(true);
    QObject::connect(&FIdle, &QTimer::timeout, [this] { TimedOut(); });
    FDeadline.setSingleShot(true);
    QObject::connect(&FDeadline, &QTimer::timeout, [this] { DeadlinePassed(); });
}

QtHttpClient::~QtHttpClient() { Abort(); }

void QtHttpClient::SetProxy(const THttpProxy& proxy)
{
    FProxy = proxy;
    if (proxy.Host.empty())
        FManager.setProxy(QNetworkProxy::NoProxy);
    else
        FManager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QString::fromStdString(proxy.Host),
                                        static_cast<quint16>(proxy.Port), QString::fromStdString(proxy.User),
                                        QString::fromStdString(proxy.Password)));
}

bool QtHttpClient::Get(const std::string& url, const std::string& fileName, std::string& error)
{
    if (FReply) {
        error = "A transfer is running";
        return false;
    }
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() || (scheme != "http" && scheme != "https")) {
        error = url.empty() ? std::string("No address to download from") : "Not an http address: " + url;
        return false;
    }
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(FMaxRedirects);
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The connection closes as the transfer ends, however it ends: none is kept for later.
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 0);
    if (!FUserAgent.empty())
        request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(FUserAgent));

    FResult = {};
    FFileName = fileName;
    FBegun = false;
    FTimedOut = false;
    FMaxBody = MaxBodyBytes();
    FReply = FManager.get(request);
    FReply->setReadBufferSize(kReadBuffer);
    QObject::connect(FReply, &QNetworkReply::readyRead, &FReceiver, [this] { ReadBody(); });
    QObject::connect(FReply, &QNetworkReply::finished, &FReceiver, [this] { Finished(); });
    QObject::connect(FReply, &QNetworkReply::downloadProgress, &FReceiver, [this] { FIdle.start(); });
    QObject::connect(FReply, &QNetworkReply::redirected, &FReceiver, [this] { FIdle.start(); });
    FIdle.start(FTimeoutMs);
    FDeadline.start(Deadline());
    return true;
}

void QtHttpClient::Begin()
{
    if (FBegun)
        return;
    FBegun = true;
    FResult.Status = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    FResult.Reason = FReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
    const QVariant length = FReply->header(QNetworkRequest::ContentLengthHeader);
    FResult.Expected = length.isValid() ? length.toLongLong() : -1;
    FResult.DocumentName = FReply->url().fileName().toStdString();
    FResult.Url = FReply->url().toString().toStdString();
    FResult.ContentType = FReply->rawHeader("Content-Type").toStdString();
    if (FResult.Status == 200 && FMaxBody >= 0 && FResult.Expected > FMaxBody) {
        FResult.TooLarge = true;
        FResult.Error = -1;
        FResult.ErrorText = "The body of " + std::to_string(FResult.Expected) + " bytes is larger than " +
                            std::to_string(FMaxBody);
    } else if (FResult.Status == 200) {
        std::string error;
        if (!FNewFile.Create(FFileName, error)) {
            FResult.Error = -1;
            FResult.ErrorText = "Cannot create " + error;
        } else if (!FFile.open(FNewFile.Fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            FResult.Error = -1;
            FResult.ErrorText = "Cannot create " + FFileName + ": " + FFile.errorString().toStdString();
            FNewFile.Discard();
        }
    }
    if (OnBegin)
        OnBegin(FResult);
}

void QtHttpClient::ReadBody()
{
    if (!FReply)
        return;
    Begin();
    if (!FReply)
        return; // aborted from OnBegin
    if (FResult.TooLarge) {
        Fail(FResult.ErrorText);
        return;
    }
    const QByteArray bytes = FReply->readAll();
    if (!FFile.isOpen())
        return; // another status, or the file could not be made: the body is dropped
    if (FMaxBody >= 0 && FResult.Received + bytes.size() > FMaxBody) {
        FResult.TooLarge = true;
        Fail("The body runs past " + std::to_string(FMaxBody) + " bytes");
        return;
    }
    if (FFile.write(bytes) != bytes.size()) {
        Fail("Cannot write " + FFileName + ": " + FFile.errorString().toStdString());
        return;
    }
    FResult.Received += bytes.size();
    if (OnData)
        OnData(FResult.Received, FResult.Expected);
}

void QtHttpClient::Finished()
{
    if (!FReply)
        return;
    FIdle.stop();
    FDeadline.stop();
    if (FReply->error() == QNetworkReply::NoError || FReply->bytesAvailable() > 0)
        ReadBody();
    if (!FReply)
        return; // a failed write ended the transfer from inside, or OnData aborted it
    Begin();
    if (!FReply)
        return; // aborted from OnBegin
    const QNetworkReply::NetworkError e = FReply->error();
    if (FResult.Error == 0 && e != QNetworkReply::NoError && !IsHttpStatusError(e)) {
        FResult.Error = static_cast<int32_t>(e);
        FResult.ErrorText = FReply->errorString().toStdString();
    }
    FResult.TimedOut = FTimedOut;
    if (FTimedOut && FResult.ErrorText.empty())
        FResult.ErrorText = "Timed out";
    if (FFile.isOpen() && !FFile.flush() && FResult.Error == 0) {
        FResult.Error = -1;
        FResult.ErrorText = "Cannot write " + FFileName + ": " + FFile.errorString().toStdString();
    }
    // A 200 response without a body still leaves its (empty) file.
    if (std::string error; !PutFileInPlace(error) && FResult.Error == 0) {
        FResult.Error = -1;
        FResult.ErrorText = "Cannot write " + error;
    }
    Release(false);
    const THttpResult result = FResult;
    if (OnDone)
        OnDone(result);
}

void QtHttpClient::TimedOut()
{
    if (!FReply)
        return;
    FTimedOut = true;
    FReply->abort(); // finished follows
}

void QtHttpClient::DeadlinePassed()
{
    if (!FReply)
        return;
    FTimedOut = true;
    const int ms = FDeadline.interval();
    Fail("Not done within " + (ms % 1000 ? std::to_string(ms) + " ms" : std::to_string(ms / 1000) + " s"));
}

void QtHttpClient::Fail(std::string why)
{
    FResult.Error = -1;
    FResult.ErrorText = std::move(why);
    FFile.close();
    FReply->abort();
}

void QtHttpClient::Release(bool abort)
{
    if (!FReply)
        return;
    QNetworkReply* reply = FReply;
    FReply = nullptr;
    // Only this client's connections: the reply's own ones carry the abort to its connection.
    QObject::disconnect(reply, nullptr, &FReceiver, nullptr);
    if (!abort) {
        reply->deleteLater();
        return;
    }
    // After the events the reply has been sent already, so that one which came whole ends as
    // it would (an abort inside one of its own signals meets them as a second end).
    QMetaObject::invokeMethod(
        reply,
        [reply] {
            reply->abort();
            reply->deleteLater();
        },
        Qt::QueuedConnection);
}

void QtHttpClient::Abort()
{
    FIdle.stop();
    FDeadline.stop();
    Release(true);
    std::string error;
    PutFileInPlace(error);
}

bool QtHttpClient::PutFileInPlace(std::string& error)
{
    FFile.close();
    return FNewFile.Fd() < 0 || FNewFile.Commit(false, error);
}

void InstallQtHttpClientFactory()
{
    SetHttpClientFactory([] { return std::make_unique<QtHttpClient>(); });
}
