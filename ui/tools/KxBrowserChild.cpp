#include "ui/tools/KxBrowserChild.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "ui/tools/KxBrowserWindow.h"

TBrowserChild::TBrowserChild(int socket) : FSocket(socket), FReadable(socket, QSocketNotifier::Read)
{
    QObject::connect(&FReadable, &QSocketNotifier::activated, [this] { Read(); });
    QObject::connect(&FBeat, &QTimer::timeout, [this] { Beat(); });
    FBeat.start(kBeatMs);
}

TBrowserChild::~TBrowserChild()
{
    if (FForm)
        FForm->Bounds = {}; // the server keeps the place, not this process
    FForm.reset();
    FReadable.setEnabled(false);
    ::close(FSocket);
}

void TBrowserChild::Read()
{
    char buffer[kMaxBrowserMessage + 1];
    for (int i = 0; i < 64 && !FDone; ++i) {
        const ssize_t n = ::recv(FSocket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n <= 0) {
            // The server is gone: so is its browser.
            Done(0);
            return;
        }
        TBrowserMessage m;
        std::string why;
        if (!DecodeBrowserMessage(std::string_view(buffer, static_cast<size_t>(n)), m, why)) {
            std::fprintf(stderr, "ZiDEZozizu browser: the server sent %s\n", why.c_str());
            Done(1);
            return;
        }
        Take(m);
    }
}

void TBrowserChild::Take(const TBrowserMessage& m)
{
    if (m.Kind == TBrowserMessageKind::Proxy) {
        FProxy = m.Proxy;
        if (FForm)
            FForm->Client().SetProxy(FProxy);
    } else if (m.Kind == TBrowserMessageKind::Show) {
        Show(m);
    } else if (m.Kind == TBrowserMessageKind::Question) {
        FQuestionUp = m.QuestionUp;
        FollowQuestion();
    }
}

void TBrowserChild::Show(const TBrowserMessage& m)
{
    if (FForm)
        return;
    FForm = std::make_unique<TFormBrowser>();
    FForm->Client().SetProxy(FProxy);
    // The form deletes its window when it goes; the place kept is given after the window
    // took its own size.
    auto* window = new TFormBrowserWindow(*FForm);
    FWindow = window;
    if (m.Bounds.Width > 0 && m.Bounds.Height > 0) {
        FForm->WindowState = m.State;
        FForm->SetBounds(m.Bounds);
    } else if (m.OwnerFrame.Width > 0 && m.OwnerFrame.Height > 0) {
        PlaceBesideOwner(*window, m);
    }
    // What the server kept: a place chosen here goes to it with the next beat.
    FSentBounds = m.Bounds;
    FSentState = m.State;
    // The address goes to the server before its page is laid out: a layout that holds the
    // loop is told by that address.
    FForm->OnPage = [this, window] {
        Send({.Kind = TBrowserMessageKind::Page, .Address = FForm->PageUrl});
        window->ShowPage();
    };
    FForm->OnClosed = [this] { QTimer::singleShot(0, [this] { Closed(); }); };
    FForm->Show();
    FollowQuestion();
    FForm->Navigate(m.Address);
}

void TBrowserChild::FollowQuestion()
{
    QWidget* window = FWindow;
    if (!window)
        return;
    window->setEnabled(!FQuestionUp);
    const bool onTop = FForm->StayOnTop && !FQuestionUp;
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    const bool shown = window->isVisible();
    const QRect place = window->geometry();
    const Qt::WindowStates state = window->windowState();
    // A change of flags hides the window: it comes back where and as it stood.
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (!shown)
        return;
    if (state == Qt::WindowNoState)
        window->setGeometry(place);
    else
        window->setWindowState(state);
    window->show();
}

void TBrowserChild::PlaceBesideOwner(const QWidget& window, const TBrowserMessage& m)
{
    // The main window's frame widths stand for this window's, which it has not yet: the same
    // window manager frames both.
    const int32_t frameWidth = std::max(0, m.OwnerFrame.Width - m.OwnerClient.Width);
    const int32_t frameHeight = std::max(0, m.OwnerFrame.Height - m.OwnerClient.Height);
    const QRect owner(m.OwnerFrame.Left, m.OwnerFrame.Top, m.OwnerFrame.Width, m.OwnerFrame.Height);
    const QScreen* screen = QGuiApplication::screenAt(owner.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const TWindowBounds frame =
        OpeningBounds(FForm->Position, {0, 0, window.width() + frameWidth, window.height() + frameHeight}, m.OwnerFrame,
                      {area.x(), area.y(), area.width(), area.height()}, m.OwnerMenusFoot);
    // The form's place is its frame's corner and its client area's size.
    FForm->SetBounds({frame.Left, frame.Top, frame.Width - frameWidth, frame.Height - frameHeight});
}

void TBrowserChild::Beat()
{
    if (FForm && (FForm->Bounds != FSentBounds || FForm->WindowState != FSentState) && FForm->Bounds.Width > 0) {
        FSentBounds = FForm->Bounds;
        FSentState = FForm->WindowState;
        Send({.Kind = TBrowserMessageKind::Bounds, .Bounds = FSentBounds, .State = FSentState});
    }
    Send({.Kind = TBrowserMessageKind::Alive});
}

void TBrowserChild::Closed()
{
    if (FDone)
        return;
    Beat();
    // The page folder goes before the server is told: it ends this process then.
    FForm->Bounds = {};
    FForm.reset();
    Send({.Kind = TBrowserMessageKind::Closed});
    Done(0);
}

void TBrowserChild::Send(const TBrowserMessage& m)
{
    // Never waits: a server too busy to read misses a beat, which it reads as silence.
    const std::string bytes = EncodeBrowserMessage(m);
    ::send(FSocket, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void TBrowserChild::Done(int exitCode)
{
    if (FDone)
        return;
    FDone = true;
    FBeat.stop();
    FReadable.setEnabled(false);
    if (OnDone)
        OnDone(exitCode);
}
