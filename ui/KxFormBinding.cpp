#include "ui/KxFormBinding.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {

// Set on a bound window once it has been exposed, that is placed by the window manager.
constexpr const char* kPlacedProperty = "kxPlaced";
// The farthest a window's place is taken to be from the origin: beyond any screen, and with
// any window's size (QWIDGETSIZE_MAX at most) well within an int.
constexpr int kFarthest = 1 << 26;

TWindowBounds BoundsOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
QRect RectOf(const TWindowBounds& b) { return {b.Left, b.Top, b.Width, b.Height}; }

// Every live binding's form and window, so that a window finds another form's window.
struct TBound {
    const TFormBinding* Binding;
    const TForm* Form;
    QWidget* Window;
};
std::vector<TBound>& Bound()
{
    static std::vector<TBound> bound;
    return bound;
}

// Raises the shown windows whose forms stand above the others.
void RaiseWindowsAbove()
{
    for (const TBound& b : Bound())
        if (b.Form->StaysAbove && b.Window->isVisible())
            b.Window->raise();
}

// The windows to raise once no bound window waits to show.
std::vector<QPointer<QWidget>>& ToRaise()
{
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

// Raises those windows, and the windows above them over them, once every bound window that
// waits to show has shown: from the loop, after the shows.
void RaiseWhenAllShown()
{
    const auto& bound = Bound();
    if (ToRaise().empty() ||
        std::any_of(bound.begin(), bound.end(), [](const TBound& b) { return b.Binding->WaitsForOwner(); }))
        return;
    std::vector<QPointer<QWidget>> windows;
    windows.swap(ToRaise());
    QTimer::singleShot(0, [windows] {
        for (const QPointer<QWidget>& w : windows)
            if (w && w->isVisible()) {
                w->raise();
                w->activateWindow();
            }
        RaiseWindowsAbove();
    });
}

// The frame's widths around a client area.
QMargins FrameOf(const QRect& frame, const QRect& client)
{
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// A window's frame and client area: its native window knows them as soon as the window
// manager has told it; the widget learns them an event later.
QRect FrameRectOf(const QWidget* w)
{
    return w->windowHandle() ? w->windowHandle()->frameGeometry() : w->frameGeometry();
}
QRect ClientRectOf(const QWidget* w) { return w->windowHandle() ? w->windowHandle()->geometry() : w->geometry(); }

// The screen that holds the most of that frame; none does: the window's own.
const QScreen* ScreenFor(const QRect& frame, const QWidget* window)
{
    const QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect common = s->geometry() & frame;
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = s;
            bestArea = area;
        }
    }
    return best ? best : window->screen();
}

// Redoes the layouts of the window that wait to be redone, innermost first, so that the
// window has the size it is about to take (a label filled a moment ago widens it).
void SettleLayouts(QWidget* widget)
{
    for (QObject* child : widget->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
            SettleLayouts(w);
    if (QLayout* layout = widget->layout())
        layout->activate();
}

} // namespace

bool OwnerPlaceOf(QWidget* owner, TWindowBounds& frame, TWindowBounds& client, int32_t& menusFoot)
{
    SettleLayouts(owner);
    frame = BoundsOf(FrameRectOf(owner));
    client = BoundsOf(ClientRectOf(owner));
    // The foot of the owner's menus: its menu bar's, else the top of its client area.
    menusFoot = client.Top;
    const auto* main = qobject_cast<const QMainWindow*>(owner);
    if (const QWidget* menus = main ? main->menuWidget() : nullptr; menus && menus->isVisible())
        menusFoot = menus->mapToGlobal(QPoint(0, menus->height())).y();
    // A bound window has its place once it was exposed; before, the window manager may move it.
    const QVariant placed = owner->property(kPlacedProperty);
    return owner->isVisible() && (!placed.isValid() || placed.toBool());
}

TFormBinding::TFormBinding(QWidget* window, TForm& form)
    : QObject(window), FWindow(window), FForm(form), FWaitLimit(new QTimer(this))
{
    Bound().push_back({this, &form, window});
    window->setObjectName(QString::fromStdString(form.Name));
    window->setWindowTitle(QString::fromStdString(form.Caption));
    window->setProperty(kPlacedProperty, false);
    FWaitLimit->setSingleShot(true);
    FWaitLimit->setInterval(kOwnerWaitMs);
    connect(FWaitLimit, &QTimer::timeout, this, [this] { EndWait(); });
    if (form.Bounds.Width > 0 && form.Bounds.Height > 0)
        ApplyBounds();
    form.OnBoundsChanged = [this] { ApplyBounds(); };
    form.OnVisibleChanged = [this](bool visible) { SetVisible(visible); };
    window->installEventFilter(this);
}

void TFormBinding::Sync() { SetVisible(FForm.Visible()); }

TFormBinding::~TFormBinding()
{
    auto& bound = Bound();
    bound.erase(std::remove_if(bound.begin(), bound.end(), [this](const TBound& b) { return b.Binding == this; }),
                bound.end());
    FForm.OnBoundsChanged = nullptr;
    FForm.OnVisibleChanged = nullptr;
}

void TFormBinding::SetVisible(bool visible)
{
    if (FWaitingFor)
        FWaitingFor->removeEventFilter(this);
    FWaitLimit->stop();
    if (visible)
        AdoptPopupParent();
    FWaitingFor = visible ? OwnerToWaitFor() : nullptr;
    if (FWaitingFor) {
        FWaitingFor->installEventFilter(this);
        FWaitLimit->start();
    } else {
        FWindow->setVisible(visible);
    }
}

void TFormBinding::EndWait()
{
    if (FWaitingFor)
        FWaitingFor->removeEventFilter(this);
    FWaitingFor = nullptr;
    FWaitLimit->stop();
    FWindow->setVisible(FForm.Visible());
    RaiseWhenAllShown();
}

bool TFormBinding::WaitsForOwner() const { return FWaitingFor; }

bool TFormBinding::OpensByOwner() const
{
    // A window at the screen's corner takes its place by the rule at its first showing.
    return !FWindow->testAttribute(Qt::WA_Moved) ||
           (FForm.Position == TFormPosition::ScreenCorner && !FWindow->property(kPlacedProperty).toBool());
}

void TFormBinding::AdoptPopupParent()
{
    if (!FForm.PopupParent)
        return;
    const auto& bound = Bound();
    const auto parent =
        std::find_if(bound.begin(), bound.end(), [this](const TBound& b) { return b.Form == FForm.PopupParent; });
    // A dialog, so that the window manager learns whose it is (transient for it).
    if (parent != bound.end() && FWindow->parentWidget() != parent->Window)
        FWindow->setParent(parent->Window, (FWindow->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
}

QWidget* TFormBinding::Owner() const
{
    QWidget* owner = FWindow->parentWidget() ? FWindow->parentWidget()->window() : nullptr;
    if (FForm.Position == TFormPosition::ScreenCenter)
        while (owner && owner->parentWidget())
            owner = owner->parentWidget()->window();
    return owner;
}

QWindow* TFormBinding::OwnerToWaitFor() const
{
    const QWidget* owner = Owner();
    if (FWindow->isVisible() || !OpensByOwner() || !owner || !owner->isVisible() ||
        owner->isMinimized())
        return nullptr;
    // Only a bound owner says whether it has its place; one already exposed has it.
    const QVariant placed = owner->property(kPlacedProperty);
    QWindow* native = owner->windowHandle();
    return placed.isValid() && !placed.toBool() && native && !native->isExposed() ? native : nullptr;
}

QMargins TFormBinding::FrameMargins() const
{
    QMargins margins = FrameOf(FrameRectOf(FWindow), ClientRectOf(FWindow));
    if (const QWidget* owner = Owner(); margins.isNull() && owner)
        margins = FrameOf(FrameRectOf(owner), ClientRectOf(owner));
    return margins;
}

void TFormBinding::SetFrame(const QRect& frame, const QMargins& margins)
{
    const QScopedValueRollback<bool> placing(FPlacing, true);
    const QSize client = frame.size().shrunkBy(margins);
    if (client != FWindow->size())
        FWindow->resize(client);
    // move() places the frame as far as this window knows its frame, else the client.
    const QPoint known = FWindow->geometry().topLeft() - FWindow->pos();
    FWindow->move(frame.topLeft() + QPoint(margins.left(), margins.top()) - known);
}

QRect TFormBinding::FitAt(QPoint frameAt, const QMargins& margins)
{
    const QRect frame(frameAt, FWindow->size().grownBy(margins));
    const QRect fitted = RectOf(FitBounds(BoundsOf(frame), BoundsOf(ScreenFor(frame, FWindow)->availableGeometry())));
    SetFrame(fitted, margins);
    return fitted;
}

void TFormBinding::ApplyBounds()
{
    const TWindowBounds& b = FForm.Bounds;
    if (b.Width != FWindow->width() || b.Height != FWindow->height())
        FWindow->resize(b.Width, b.Height);
    // By the frame as far as the window knows it: until a window manager has framed the
    // window, Qt may take the point for the client area's (a layout that resizes the window
    // before it shows is enough), so its first expose puts the frame there, fitted again.
    // A place far past any screen (a garbled state file) is taken as the farthest one could
    // be, so that no sum of it and a size runs past the range of an int.
    const QPoint at(std::clamp(b.Left, -kFarthest, kFarthest), std::clamp(b.Top, -kFarthest, kFarthest));
    const QRect frame = FitAt(at, FrameOf(FrameRectOf(FWindow), ClientRectOf(FWindow)));
    if (!FWindow->property(kPlacedProperty).toBool())
        FRestoredAt = frame.topLeft();
    switch (FForm.WindowState) {
    case TWindowShowState::Maximized: FWindow->setWindowState(Qt::WindowMaximized); break;
    case TWindowShowState::Minimized: FWindow->setWindowState(Qt::WindowMinimized); break;
    case TWindowShowState::Normal: FWindow->setWindowState(Qt::WindowNoState); break;
    }
}

void TFormBinding::PlaceByOwner()
{
    QWidget* owner = Owner();
    const QScreen* screen = owner ? owner->screen() : nullptr;
    if (!screen)
        return;
    const QScopedValueRollback<bool> placing(FPlacing, true);
    // By final frames: what waits to be laid out in either window is laid out first.
    SettleLayouts(FWindow);
    TWindowBounds ownerFrame, ownerClient;
    int32_t clearTop = 0;
    OwnerPlaceOf(owner, ownerFrame, ownerClient, clearTop);
    const QMargins frame = FrameMargins();
    const QSize size = FWindow->size().grownBy(frame);
    const TWindowBounds b = OpeningBounds(FForm.Position, {0, 0, size.width(), size.height()}, ownerFrame,
                                          BoundsOf(screen->availableGeometry()), clearTop);
    SetFrame(RectOf(b), frame);
    FOpenedAt = FWindow->geometry().topLeft();
    FRestoredAt.reset();
}

void TFormBinding::KeepBounds()
{
    // The normal bounds are kept; a maximised window restores to them.
    if (FWindow->windowState() == Qt::WindowNoState)
        FForm.Bounds = {FWindow->x(), FWindow->y(), FWindow->width(), FWindow->height()};
}

void TFormBinding::FitGrown()
{
    const QSize size = FWindow->size();
    const bool grew = size.width() > FSize.width() || size.height() > FSize.height();
    FSize = size;
    if (!grew || FPlacing || !FWindow->isVisible() || FWindow->windowState() != Qt::WindowNoState)
        return;
    const QMargins margins = FrameMargins();
    const QRect frame(FWindow->geometry().topLeft() - QPoint(margins.left(), margins.top()), size.grownBy(margins));
    if (ScreenFor(frame, FWindow)->availableGeometry().contains(frame))
        return;
    if (FOpenedAt && FWindow->geometry().topLeft() == *FOpenedAt)
        PlaceByOwner();
    else
        FitAt(frame.topLeft(), margins);
}

bool TFormBinding::WindowEvent(QWindow* watched, QEvent* event)
{
    if (event->type() != QEvent::Expose || !watched->isExposed())
        return false;
    watched->removeEventFilter(this);
    if (watched == FWaitingFor) {
        FWaitingFor = nullptr;
        FWaitLimit->stop();
        // Shown from the loop, not from within the owner's expose.
        QMetaObject::invokeMethod(
            this,
            [this] {
                FWindow->setVisible(FForm.Visible());
                RaiseWhenAllShown();
            },
            Qt::QueuedConnection);
        return false;
    }
    FWindow->setProperty(kPlacedProperty, true);
    // The frame is known from now on: a place given before goes to the frame, fitted to the
    // screen by the frame's real size, and the place kept is the frame's, as a restart gives
    // it back.
    if (FWindow->windowState() == Qt::WindowNoState) {
        const bool opened = FOpenedAt && FWindow->geometry().topLeft() == *FOpenedAt;
        FitAt(FRestoredAt ? *FRestoredAt : FrameRectOf(FWindow).topLeft(), FrameMargins());
        if (opened)
            FOpenedAt = FWindow->geometry().topLeft();
    }
    KeepBounds();
    FRestoredAt.reset();
    return false;
}

bool TFormBinding::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FWindow)
        return watched->isWindowType() && WindowEvent(static_cast<QWindow*>(watched), event);
    switch (event->type()) {
    case QEvent::Show:
        // Shown before it maps, so the window appears in its place.
        if (OpensByOwner())
            PlaceByOwner();
        FSize = FWindow->size();
        if (!FWindow->property(kPlacedProperty).toBool() && FWindow->windowHandle())
            FWindow->windowHandle()->installEventFilter(this);
        // Once it has mapped, a window that stands above goes over it again.
        QMetaObject::invokeMethod(this, [] { RaiseWindowsAbove(); }, Qt::QueuedConnection);
        break;
    case QEvent::Move:
        KeepBounds();
        break;
    case QEvent::Resize:
        KeepBounds();
        FitGrown();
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

void RaiseOnceShown(QWidget* window)
{
    ToRaise().emplace_back(window);
    RaiseWhenAllShown();
}
