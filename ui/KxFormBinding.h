// Ties a top-level window to its form's logic: the window shows, hides and moves when the
// form says so, reports its moves and sizes into the form's bounds, and a close of the
// window (its close button, Alt+F4) goes through TForm::Close, so the logic may refuse it.
// A window with a parent that has no place of its own when it first shows opens where the
// form's Position says, next to the parent's window (OpeningBounds), so it covers neither
// that window's menus nor, where the monitor has room, the window itself. It is placed by
// frames, title bars included, and by final frames: layouts waiting to be redone are redone
// first. It is placed only once the parent has its final place: a window manager places the
// parent when it maps it, so until the parent is first exposed such a window waits hidden,
// kOwnerWaitMs at most, and is then placed by what is known.
// The form's bounds are the frame's: a place given before the window was first exposed goes
// to its frame then, so a window reopens where it was. A place given is fitted to the screen
// it lies on (FitBounds), so one kept on a larger screen opens whole; a window that grows
// past its screen later is placed again by its parent when it still stands where it opened,
// else moved back in.
// A form's PopupParent makes its window belong to that form's window; a form that StaysAbove
// has its window raised over any other bound window that shows while it is shown.
// The form must outlive the window.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>

#include "foundation/KxForm.h"

class QTimer;
class QWidget;
class QWindow;

// A window's frame, its client area and the foot of its menus (its menu bar's, else the top
// of its client area): what a window opened beside it is placed by. False while the window
// is hidden or not yet placed by the window manager.
bool OwnerPlaceOf(QWidget* owner, TWindowBounds& frame, TWindowBounds& client, int32_t& menusFoot);

class TFormBinding : public QObject {
public:
    // The longest a window waits for its parent's first expose.
    static constexpr int kOwnerWaitMs = 2000;

    TFormBinding(QWidget* window, TForm& form);
    ~TFormBinding() override;

    // Shows the window when the form is visible; windows call it once they are built.
    void Sync();
    // Shows or hides the window as the form's visibility changes.
    void SetVisible(bool visible);

    // While the window waits for its owner's first expose to show.
    bool WaitsForOwner() const;

    // Called when the window becomes the active one.
    std::function<void()> OnActivate;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyBounds();
    // Whether the window is placed by its owner when it shows: it has no place of its own,
    // or its first place is the screen's corner, which the owner's menus may hold.
    bool OpensByOwner() const;
    void PlaceByOwner();
    // Puts the frame, of those widths, at that point, moved inside its screen and made
    // smaller where it must; returns where the frame went.
    QRect FitAt(QPoint frameAt, const QMargins& margins);
    // Puts the frame at that rectangle.
    void SetFrame(const QRect& frame, const QMargins& margins);
    // The frame's widths: the window's own once its window manager framed it, else its
    // owner's (the same window manager draws both), else none.
    QMargins FrameMargins() const;
    // The window this one is placed by: its parent's, or for a window centred on the
    // screen the main window, whose menus it keeps clear of.
    QWidget* Owner() const;
    // The owner's window when this window is placed by it and the owner has no place yet.
    QWindow* OwnerToWaitFor() const;
    // Ends the wait for the owner: the window shows as the form says.
    void EndWait();
    // Gives the window to the window of the form's PopupParent.
    void AdoptPopupParent();
    bool WindowEvent(QWindow* watched, QEvent* event);
    // The form's bounds from the window's: its frame's place, once the frame is known.
    void KeepBounds();
    // A window that grew past its screen is placed again or moved back in.
    void FitGrown();

    QWidget* FWindow;
    TForm& FForm;
    // The owner's window while the first show waits for it, and the bound on the wait.
    QPointer<QWindow> FWaitingFor;
    QTimer* FWaitLimit;
    // The frame's place given before the window was first exposed.
    std::optional<QPoint> FRestoredAt;
    // Where the window opened by its owner, while it stands there.
    std::optional<QPoint> FOpenedAt;
    // The size last seen, to tell growth.
    QSize FSize;
    // Set while this binding moves or sizes the window itself.
    bool FPlacing = false;
};

// Raises the window, and the windows that stand above over it, once every bound window waiting
// for its owner has shown: the main window over the windows reopened at the start.
void RaiseOnceShown(QWidget* window);

// The bounds of the monitor the window is on.
TWindowBounds MonitorBounds(const QWidget* window);
