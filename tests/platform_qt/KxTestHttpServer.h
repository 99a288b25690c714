// A small HTTP/1.1 server on loopback for the tests, on the Qt loop: each path answers with
// a set status, headers and body; a declared length above the body makes a short transfer,
// a stalled path sends nothing, a dripping one sends its body a byte at a time, and one kept
// open leaves its connection to the client to close, an endless one follows its status
// line with a piece of head sent again and again for as long as the client reads, and a raw
// one sends its bytes as they are. Every request head it saw is kept, and the connections not
// yet closed are counted.
#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/platform_qt/QtTestLoop.h"

struct TTestResponse {
    int Status = 200;
    std::string Reason = "OK";
    std::string Body = {};
    std::vector<std::pair<std::string, std::string>> Headers = {};
    int64_t DeclaredLength = -1; // -1: the body's size; -2: no length (closed at the end)
    bool Stall = false;          // never answers
    int DripMs = 0;              // > 0: one byte of the body every DripMs
    bool KeepOpen = false;       // the connection stays open after the answer (no "Connection: close")
    std::string Endless = {};    // not empty: sent after the status line without end, one piece queued at most
    std::string Raw = {};        // not empty: sent as it is in place of a response, then closed
};

class TTestHttpServer {
public:
    TTestHttpServer()
    {
        App();
        FServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = FServer.nextPendingConnection()) {
                s->setParent(&FServer);
                ++FOpen;
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { Read(s); });
                QObject::connect(s, &QTcpSocket::disconnected, [this] { --FOpen; });
            }
        });
    }

    int Port() const { return FServer.serverPort(); }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(Port()) + path; }

    void Set(const std::string& path, TTestResponse response) { FRoutes[path] = std::move(response); }
    void SetBody(const std::string& path, const std::string& body) { Set(path, TTestResponse{.Body = body}); }
    void Redirect(const std::string& path, const std::string& to)
    {
        Set(path, TTestResponse{.Status = 302, .Reason = "Found", .Headers = {{"Location", to}}});
    }

    // The request heads in order of arrival.
    std::vector<std::string> Requests;
    // The paths asked for, in order.
    std::vector<std::string> Paths;
    // The connections neither side has closed yet.
    int OpenConnections() const { return FOpen; }
    // The bytes of endless heads handed to the kernel so far.
    int64_t EndlessSent() const { return FEndlessSent; }

private:
    void Read(QTcpSocket* s)
    {
        std::string& buffer = FBuffers[s];
        buffer += s->readAll().toStdString();
        const size_t end = buffer.find("\r\n\r\n");
        if (end == std::string::npos)
            return;
        const std::string head = buffer.substr(0, end);
        buffer.clear();
        Requests.push_back(head);
        const size_t sp1 = head.find(' ');
        const size_t sp2 = head.find(' ', sp1 + 1);
        std::string path = head.substr(sp1 + 1, sp2 - sp1 - 1);
        // A proxy may pass the absolute form.
        if (path.rfind("http://", 0) == 0)
            path = path.substr(path.find('/', 7));
        Paths.push_back(path);
        const auto it = FRoutes.find(path);
        const TTestResponse r = it != FRoutes.end() ? it->second
                                                    : TTestResponse{.Status = 404, .Reason = "Not Found", .Body = "none"};
        if (r.Stall)
            return;
        if (!r.Raw.empty()) {
            s->write(r.Raw.data(), static_cast<qint64>(r.Raw.size()));
            s->disconnectFromHost();
            return;
        }
        if (!r.Endless.empty()) {
            SendWithoutEnd(s, "HTTP/1.1 " + std::to_string(r.Status) + " " + r.Reason + "\r\n", r.Endless);
            return;
        }
        std::string out = "HTTP/1.1 " + std::to_string(r.Status) + " " + r.Reason + "\r\n";
        if (!r.KeepOpen)
            out += "Connection: close\r\n";
        if (r.DeclaredLength != -2)
            out += "Content-Length: " +
                   std::to_string(r.DeclaredLength >= 0 ? r.DeclaredLength : static_cast<int64_t>(r.Body.size())) +
                   "\r\n";
        for (const auto& [k, v] : r.Headers)
            out += k + ": " + v + "\r\n";
        out += "\r\n";
        if (r.DripMs > 0) {
            s->write(out.data(), static_cast<qint64>(out.size()));
            Drip(s, r.Body, r.DripMs);
            return;
        }
        out += r.Body;
        s->write(out.data(), static_cast<qint64>(out.size()));
        if (!r.KeepOpen)
            s->disconnectFromHost();
    }

    void SendWithoutEnd(QTcpSocket* s, const std::string& first, const std::string& piece)
    {
        QObject::connect(s, &QTcpSocket::bytesWritten, [this, s, piece] {
            if (s->bytesToWrite() == 0 && s->state() == QAbstractSocket::ConnectedState) {
                s->write(piece.data(), static_cast<qint64>(piece.size()));
                FEndlessSent += static_cast<int64_t>(piece.size());
            }
        });
        s->write(first.data(), static_cast<qint64>(first.size()));
    }

    static void Drip(QTcpSocket* s, const std::string& body, int ms)
    {
        auto* timer = new QTimer(s);
        QObject::connect(timer, &QTimer::timeout, [s, timer, body, at = size_t{0}]() mutable {
            if (at == body.size()) {
                timer->stop();
                s->disconnectFromHost();
                return;
            }
            s->write(body.data() + at++, 1);
        });
        timer->start(ms);
    }

    QTcpServer FServer;
    int FOpen = 0;
    int64_t FEndlessSent = 0;
    std::map<std::string, TTestResponse> FRoutes;
    std::map<QTcpSocket*, std::string> FBuffers;
};
