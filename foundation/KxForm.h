// TForm: what every form's logic shares with its window: a name, a caption, an owner,
// whether it is shown, its bounds and their saved state. The window in ui/ follows it
// through OnVisibleChanged and OnBoundsChanged and reports moves back into Bounds; without
// a window (headless) the form keeps the same state, so the list of open tool windows
// survives a run without a display.
//
// Every live form is listed (Forms()), as the application and the main window list the
// windows they own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TWindowBounds {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    bool operator==(const TWindowBounds&) const = default;
};

enum class TWindowShowState { Normal, Minimized, Maximized };

// Where a window opens when it has no place of its own yet.
enum class TFormPosition {
    BesideOwner,  // beside the window it belongs to (the main window), clear of it
    OwnerCenter,  // centred on that window
    ScreenCenter, // centred on that window's monitor
    ScreenCorner, // at the monitor's top-left corner, else beside the owner
};

// The frame bounds a window whose frame has that size opens with, given the frame bounds of
// the window it belongs to (its owner), those of the owner's monitor, and clearTop, the foot
// of the owner's menus. Frames, title bars included, so that a title bar drawn above the
// client area never lands on the menus.
// Beside: the first side of the owner with room on the monitor, in the order right, below,
// left, above; the window lies against that side, level with the owner's near edge as far
// as the monitor allows. A side has room only where the whole window lies on the monitor, so
// an owner partly off the monitor puts nothing off it. No side with room: it lies over the
// owner's right part but below its menus. Centred: on the owner or on the monitor, inside
// the monitor, and moved below the owner's menus when it would cover them. Corner: at the
// monitor's top-left corner where it leaves the owner's title bar and menus free, else beside.
// A window never runs past the monitor: one too large for its place is made smaller.
TWindowBounds OpeningBounds(TFormPosition position, TWindowBounds window, const TWindowBounds& owner,
                            const TWindowBounds& monitor, int32_t clearTop);

// Frame bounds moved inside the monitor, and made smaller where they must, so that a place
// kept on a larger screen (or another monitor) opens whole, title bar and menus included.
TWindowBounds FitBounds(TWindowBounds frame, const TWindowBounds& monitor);

class TForm {
public:
    enum class TOwner { Application, MainForm };

    explicit TForm(std::string name, TOwner owner = TOwner::Application);
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    bool Visible() const { return FVisible; }
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Asks FormCloseQuery; when it agrees, hides the form and runs FormClose.
    // Returns whether the form closed.
    bool Close();
    virtual bool FormCloseQuery() { return true; }
    virtual void FormClose() {}
    // Runs each time the form becomes visible, before its window shows.
    virtual void FormShow() {}

    // Reads the bounds and state saved under WindowStateKey (Name when empty); false when
    // none are saved. The window follows through OnBoundsChanged.
    bool RestoreWindowState();
    // Saves them; a settings file that cannot be written is left as it is.
    void SaveWindowState() const;
    std::string StateKey() const { return WindowStateKey.empty() ? Name : WindowStateKey; }

    // Moves the form; the window follows.
    void SetBounds(const TWindowBounds& bounds);

    // Every live form, in order of creation.
    static const std::vector<TForm*>& Forms();
    // The form of that name (ASCII case ignored) with that owner; nullptr when none.
    static TForm* FindForm(std::string_view name, TOwner owner);

    std::string Name;
    std::string Caption;
    TOwner Owner;
    std::string WindowStateKey;
    TFormPosition Position = TFormPosition::BesideOwner;
    // The form whose window this one's belongs to (the window manager keeps it with that
    // window); none: the main window. Cleared when that form goes.
    TForm* PopupParent = nullptr;
    // While set, its window, when shown, stands above the program's other windows: a dialog
    // that waits for the operator's answer.
    bool StaysAbove = false;
    // Kept up to date by the window.
    TWindowBounds Bounds;
    TWindowShowState WindowState = TWindowShowState::Normal;

    // The window's slots; empty slots call nothing.
    std::function<void(bool visible)> OnVisibleChanged;
    std::function<void()> OnBoundsChanged;

private:
    void SetVisible(bool visible);

    bool FVisible = false;
};
