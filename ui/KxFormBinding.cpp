#include "ui/KxFormBinding.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// Set on a bound window once it has been exposed, that is placed by the window manager.
constexpr const char* kPlacedProperty = "kxPlaced";

TWindowBounds BoundsOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// The parent's window, when the window has one.
const QWidget* OwnerOf(const QWidget* window)
{
    return window->parentWidget() ? window->parentWidget()->window() : nullptr;
}

// The frame's widths around a client area.
QMargins FrameOf(const QRect& frame, const QRect& client)
{
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

} // namespace

TFormBinding::TFormBinding(QWidget* window, TForm& form) : QObject(window), FWindow(window), FForm(form)
{
    window->setObjectName(QString::fromStdString(form.Name));
    window->setWindowTitle(QString::fromStdString(form.Caption));
    window->setProperty(kPlacedProperty, false);
    if (form.Bounds.Width > 0 && form.Bounds.Height > 0)
        ApplyBounds();
    form.OnBoundsChanged = [this] { ApplyBounds(); };
    form.OnVisibleChanged = [this](bool visible) { SetVisible(visible); };
    window->installEventFilter(this);
}

void TFormBinding::Sync() { SetVisible(FForm.Visible()); }

TFormBinding::~TFormBinding()
{
    FForm.OnBoundsChanged = nullptr;
    FForm.OnVisibleChanged = nullptr;
}

void TFormBinding::SetVisible(bool visible)
{
    if (FWaitingFor)
        FWaitingFor->removeEventFilter(this);
    FWaitingFor = visible ? OwnerToWaitFor() : nullptr;
    if (FWaitingFor)
        FWaitingFor->installEventFilter(this);
    else
        FWindow->setVisible(visible);
}

QWindow* TFormBinding::OwnerToWaitFor() const
{
    const QWidget* owner = OwnerOf(FWindow);
    if (FWindow->isVisible() || FWindow->testAttribute(Qt::WA_Moved) || !owner || !owner->isVisible() ||
        owner->isMinimized())
        return nullptr;
    // Only a bound owner says whether it has its place.
    const QVariant placed = owner->property(kPlacedProperty);
    return placed.isValid() && !placed.toBool() ? owner->windowHandle() : nullptr;
}

void TFormBinding::ApplyBounds()
{
    const TWindowBounds& b = FForm.Bounds;
    FWindow->move(b.Left, b.Top);
    FWindow->resize(b.Width, b.Height);
    // Until a window manager has framed the window, Qt may take the point for the client
    // area's (a layout that resizes the window before it shows is enough): its first expose
    // puts the frame there.
    if (!FWindow->property(kPlacedProperty).toBool())
        FRestoredAt = QPoint(b.Left, b.Top);
    switch (FForm.WindowState) {
    case TWindowShowState::Maximized: FWindow->setWindowState(Qt::WindowMaximized); break;
    case TWindowShowState::Minimized: FWindow->setWindowState(Qt::WindowMinimized); break;
    case TWindowShowState::Normal: FWindow->setWindowState(Qt::WindowNoState); break;
    }
}

void TFormBinding::PlaceByOwner()
{
    const QWidget* owner = OwnerOf(FWindow);
    const QScreen* screen = owner ? owner->screen() : nullptr;
    if (!screen)
        return;
    // The owner's native window knows its place as soon as the window manager has told it;
    // the widget learns it an event later.
    const QWindow* native = owner->windowHandle();
    const QRect ownerFrame = native ? native->frameGeometry() : owner->frameGeometry();
    const QRect ownerClient = native ? native->geometry() : owner->geometry();
    // This window's frame, unknown on some platforms before it maps: then the owner's, the
    // same window manager drawing both.
    QMargins frame = FrameOf(FWindow->frameGeometry(), FWindow->geometry());
    if (frame.isNull())
        frame = FrameOf(ownerFrame, ownerClient);
    // The foot of the owner's menus: its menu bar's, else the top of its client area.
    int clearTop = ownerClient.top();
    const auto* main = qobject_cast<const QMainWindow*>(owner);
    if (const QWidget* menus = main ? main->menuWidget() : nullptr; menus && menus->isVisible())
        clearTop = menus->mapToGlobal(QPoint(0, menus->height())).y();
    const QSize size = FWindow->size().grownBy(frame);
    const TWindowBounds b = OpeningBounds(FForm.Position, {0, 0, size.width(), size.height()}, BoundsOf(ownerFrame),
                                          BoundsOf(screen->availableGeometry()), clearTop);
    if (b.Width != size.width() || b.Height != size.height())
        FWindow->resize(QSize(b.Width, b.Height).shrunkBy(frame));
    // move() places the frame as far as this window knows its frame, else the client.
    const QPoint known = FWindow->geometry().topLeft() - FWindow->pos();
    FWindow->move(QPoint(b.Left + frame.left(), b.Top + frame.top()) - known);
}

void TFormBinding::KeepBounds()
{
    // The normal bounds are kept; a maximised window restores to them.
    if (FWindow->windowState() == Qt::WindowNoState)
        FForm.Bounds = {FWindow->x(), FWindow->y(), FWindow->width(), FWindow->height()};
}

bool TFormBinding::WindowEvent(QWindow* watched, QEvent* event)
{
    if (event->type() != QEvent::Expose || !watched->isExposed())
        return false;
    watched->removeEventFilter(this);
    if (watched == FWaitingFor) {
        // Shown from the loop, not from within the owner's expose.
        QMetaObject::invokeMethod(
            this, [this] { FWindow->setVisible(FForm.Visible()); }, Qt::QueuedConnection);
        FWaitingFor = nullptr;
    } else {
        FWindow->setProperty(kPlacedProperty, true);
        // The frame is known from now on: a place given before goes to the frame, and the
        // place kept is the frame's, as a restart gives it back.
        if (FRestoredAt && FWindow->windowState() == Qt::WindowNoState && FWindow->pos() != *FRestoredAt)
            FWindow->move(*FRestoredAt);
        else
            KeepBounds();
        FRestoredAt.reset();
    }
    return false;
}

bool TFormBinding::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FWindow)
        return watched->isWindowType() && WindowEvent(static_cast<QWindow*>(watched), event);
    switch (event->type()) {
    case QEvent::Show:
        // Shown before it maps, so the window appears in its place.
        if (!FWindow->testAttribute(Qt::WA_Moved))
            PlaceByOwner();
        if (!FWindow->property(kPlacedProperty).toBool() && FWindow->windowHandle())
            FWindow->windowHandle()->installEventFilter(this);
        break;
    case QEvent::Move:
    case QEvent::Resize:
        KeepBounds();
        break;
    case QEvent::WindowStateChange:
        FForm.WindowState = FWindow->isMaximized()   ? TWindowShowState::Maximized
                            : FWindow->isMinimized() ? TWindowShowState::Minimized
                                                     : TWindowShowState::Normal;
        break;
    case QEvent::Close:
        // The form decides; it hides the window when it closes.
        event->ignore();
        FForm.Close();
        return true;
    case QEvent::WindowActivate:
        if (OnActivate)
            OnActivate();
        break;
    default:
        break;
    }
    return false;
}

TWindowBounds MonitorBounds(const QWidget* window)
{
    const QScreen* screen = window->screen();
    return BoundsOf(screen ? screen->geometry() : QRect());
}
