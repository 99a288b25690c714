// TBrowserChild: the browser process's end of its socket to the server. It shows the
// "Internal Browser" (TFormBrowser and its window) where and on what the server says, with
// the proxy it hands over, and tells the server from the loop that it is alive (a page
// whose layout holds the loop silences it), which address it is about to lay out, where the
// window went, and that the operator closed it. While the server has a question box up the
// window leaves the stay-on-top layer and takes no input: a click on it would cover the box. It never writes the state files: the
// server keeps the window's place. The socket is read only when the loop says it has data.
#pragma once

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>

class QWidget;
#include <memory>

#include "console/tools/KxBrowser.h"
#include "console/tools/KxBrowserPipe.h"

class TBrowserChild {
public:
    static constexpr int kBeatMs = 250;

    // Takes the socket.
    explicit TBrowserChild(int socket);
    ~TBrowserChild();
    TBrowserChild(const TBrowserChild&) = delete;
    TBrowserChild& operator=(const TBrowserChild&) = delete;

    TFormBrowser* Form() const { return FForm.get(); }

    // The browser is done: its window closed, or the server gone (its end of the socket
    // closed, or a message not understood); the process ends with that code.
    std::function<void(int exitCode)> OnDone;

private:
    void Read();
    void Take(const TBrowserMessage& m);
    void Show(const TBrowserMessage& m);
    // With no place kept: beside the main window, as the server's own tool windows open.
    void PlaceBesideOwner(const QWidget& window, const TBrowserMessage& m);
    // The window as the server's question state wants it.
    void FollowQuestion();
    void Beat();
    void Closed();
    void Send(const TBrowserMessage& m);
    void Done(int exitCode);

    int FSocket;
    QSocketNotifier FReadable;
    QTimer FBeat;
    THttpProxy FProxy;
    std::unique_ptr<TFormBrowser> FForm;
    QPointer<QWidget> FWindow; // the form's, deleted with it
    bool FQuestionUp = false;
    TWindowBounds FSentBounds;
    TWindowShowState FSentState = TWindowShowState::Normal;
    bool FDone = false;
};
