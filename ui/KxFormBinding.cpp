#include "ui/KxFormBinding.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

namespace {

TWindowBounds BoundsOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

} // namespace

TFormBinding::TFormBinding(QWidget* window, TForm& form) : QObject(window), FWindow(window), FForm(form)
{
    window->setObjectName(QString::fromStdString(form.Name));
    window->setWindowTitle(QString::fromStdString(form.Caption));
    if (form.Bounds.Width > 0 && form.Bounds.Height > 0)
        ApplyBounds();
    form.OnBoundsChanged = [this] { ApplyBounds(); };
    form.OnVisibleChanged = [this](bool visible) { FWindow->setVisible(visible); };
    window->installEventFilter(this);
}

void TFormBinding::Sync() { FWindow->setVisible(FForm.Visible()); }

TFormBinding::~TFormBinding()
{
    FForm.OnBoundsChanged = nullptr;
    FForm.OnVisibleChanged = nullptr;
}

void TFormBinding::ApplyBounds()
{
    const TWindowBounds& b = FForm.Bounds;
    FWindow->move(b.Left, b.Top);
    FWindow->resize(b.Width, b.Height);
    switch (FForm.WindowState) {
    case TWindowShowState::Maximized: FWindow->setWindowState(Qt::WindowMaximized); break;
    case TWindowShowState::Minimized: FWindow->setWindowState(Qt::WindowMinimized); break;
    case TWindowShowState::Normal: FWindow->setWindowState(Qt::WindowNoState); break;
    }
}

void TFormBinding::PlaceByOwner()
{
    const QWidget* owner = FWindow->parentWidget() ? FWindow->parentWidget()->window() : nullptr;
    const QScreen* screen = owner ? owner->screen() : nullptr;
    if (!screen)
        return;
    // The foot of the owner's menus: its menu bar's, else the top of its client area.
    int clearTop = owner->geometry().top();
    const auto* main = qobject_cast<const QMainWindow*>(owner);
    if (const QWidget* menus = main ? main->menuWidget() : nullptr; menus && menus->isVisible())
        clearTop = menus->mapToGlobal(QPoint(0, menus->height())).y();
    const TWindowBounds b = OpeningBounds(FForm.Position, {0, 0, FWindow->width(), FWindow->height()},
                                          BoundsOf(owner->frameGeometry()), BoundsOf(screen->availableGeometry()),
                                          clearTop);
    FWindow->move(b.Left, b.Top);
}

bool TFormBinding::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FWindow)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // Shown before it maps, so the window appears in its place.
        if (!FWindow->testAttribute(Qt::WA_Moved))
            PlaceByOwner();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // The normal bounds are kept; a maximised window restores to them.
        if (FWindow->windowState() == Qt::WindowNoState)
            FForm.Bounds = {FWindow->x(), FWindow->y(), FWindow->width(), FWindow->height()};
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
