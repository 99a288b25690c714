// Ties a top-level window to its form's logic: the window shows, hides and moves when the
// form says so, reports its moves and sizes into the form's bounds, and a close of the
// window (its close button, Alt+F4) goes through TForm::Close, so the logic may refuse it.
// A window with a parent that has no place of its own when it first shows opens where the
// form's Position says, next to the parent's window (OpeningBounds), so it covers neither
// that window's menus nor, where the monitor has room, the window itself. It is placed by
// frames, title bars included, and only once the parent has its final place: a window
// manager places the parent when it maps it, so until the parent is first exposed such a
// window waits hidden. The form's bounds are the frame's: a place given before the window
// was first exposed goes to its frame then, so a window reopens where it was.
// The form must outlive the window.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <optional>

#include "foundation/KxForm.h"

class QWidget;
class QWindow;

class TFormBinding : public QObject {
public:
    TFormBinding(QWidget* window, TForm& form);
    ~TFormBinding() override;

    // Shows the window when the form is visible; windows call it once they are built.
    void Sync();
    // Shows or hides the window as the form's visibility changes.
    void SetVisible(bool visible);

    // Called when the window becomes the active one.
    std::function<void()> OnActivate;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyBounds();
    void PlaceByOwner();
    // The owner's window when this window is placed by it and the owner has no place yet.
    QWindow* OwnerToWaitFor() const;
    bool WindowEvent(QWindow* watched, QEvent* event);
    // The form's bounds from the window's: its frame's place, once the frame is known.
    void KeepBounds();

    QWidget* FWindow;
    TForm& FForm;
    // The owner's window while the first show waits for it.
    QPointer<QWindow> FWaitingFor;
    // The frame's place given before the window was first exposed.
    std::optional<QPoint> FRestoredAt;
};

// The bounds of the monitor the window is on.
TWindowBounds MonitorBounds(const QWidget* window);
