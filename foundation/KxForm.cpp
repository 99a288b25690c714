#include "foundation/KxForm.h"

#include <algorithm>

#include "foundation/KxIniFile.h"
#include "foundation/KxRegistryFile.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsString.h"

namespace {

// Window states live in the registry's stand-in, one value per window:
// "left,top,width,height,state".
constexpr const char* kWindowStateKey = "Software\\ZiDEZozizu\\WindowState";

std::vector<TForm*>& FormList()
{
    static std::vector<TForm*> forms;
    return forms;
}

// The start of a span of that size as near to v as lies within [lo, hi); lo when it cannot.
int32_t Within(int32_t v, int32_t size, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, hi - size)); }

} // namespace

TWindowBounds OpeningBounds(TFormPosition position, TWindowBounds window, const TWindowBounds& owner,
                            const TWindowBounds& monitor, int32_t clearTop)
{
    const int32_t right = monitor.Left + monitor.Width;
    const int32_t bottom = monitor.Top + monitor.Height;
    const int32_t ownerRight = owner.Left + owner.Width;
    const int32_t ownerBottom = owner.Top + owner.Height;
    window.Width = std::min(window.Width, monitor.Width);
    window.Height = std::min(window.Height, monitor.Height);
    // Below the menus' foot, shortened to end on the monitor; menus off the monitor leave
    // nothing to clear on it.
    const auto belowMenus = [&](TWindowBounds w) {
        if (clearTop >= bottom)
            return FitBounds(w, monitor);
        w.Top = std::max(clearTop, monitor.Top);
        w.Height = std::min(w.Height, bottom - w.Top);
        return w;
    };
    // Over the owner's title bar and menus, where a click meant for them would land on it.
    const auto onMenus = [&](const TWindowBounds& w) {
        return w.Left < ownerRight && w.Left + w.Width > owner.Left && w.Top < clearTop && w.Top + w.Height > owner.Top;
    };
    if (position == TFormPosition::ScreenCorner) {
        const TWindowBounds corner{monitor.Left, monitor.Top, window.Width, window.Height};
        if (!onMenus(corner))
            return corner;
    } else if (position != TFormPosition::BesideOwner) {
        const TWindowBounds& around = position == TFormPosition::OwnerCenter ? owner : monitor;
        window.Left = Within(around.Left + (around.Width - window.Width) / 2, window.Width, monitor.Left, right);
        window.Top = Within(around.Top + (around.Height - window.Height) / 2, window.Height, monitor.Top, bottom);
        return onMenus(window) ? belowMenus(window) : window;
    }
    const int32_t level = Within(owner.Top, window.Height, monitor.Top, bottom);
    const int32_t aligned = Within(owner.Left, window.Width, monitor.Left, right);
    const struct {
        bool Room;
        int32_t Left, Top;
    } sides[] = {
        {ownerRight >= monitor.Left && ownerRight + window.Width <= right, ownerRight, level},
        {ownerBottom >= monitor.Top && ownerBottom + window.Height <= bottom, aligned, ownerBottom},
        {owner.Left <= right && owner.Left - window.Width >= monitor.Left, owner.Left - window.Width, level},
        {owner.Top <= bottom && owner.Top - window.Height >= monitor.Top, aligned, owner.Top - window.Height},
    };
    for (const auto& side : sides)
        if (side.Room) {
            window.Left = side.Left;
            window.Top = side.Top;
            return window;
        }
    window.Left = Within(ownerRight, window.Width, monitor.Left, right);
    return belowMenus(window);
}

TWindowBounds FitBounds(TWindowBounds frame, const TWindowBounds& monitor)
{
    frame.Width = std::min(frame.Width, monitor.Width);
    frame.Height = std::min(frame.Height, monitor.Height);
    frame.Left = Within(frame.Left, frame.Width, monitor.Left, monitor.Left + monitor.Width);
    frame.Top = Within(frame.Top, frame.Height, monitor.Top, monitor.Top + monitor.Height);
    return frame;
}

TForm::TForm(std::string name, TOwner owner) : Name(std::move(name)), Caption(Name), Owner(owner)
{
    FormList().push_back(this);
}

TForm::~TForm()
{
    auto& forms = FormList();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    for (TForm* f : forms)
        if (f->PopupParent == this)
            f->PopupParent = nullptr;
}

const std::vector<TForm*>& TForm::Forms() { return FormList(); }

TForm* TForm::FindForm(std::string_view name, TOwner owner)
{
    for (TForm* f : FormList())
        if (f->Owner == owner && SameText(f->Name, name))
            return f;
    return nullptr;
}

void TForm::SetVisible(bool visible)
{
    if (FVisible == visible)
        return;
    FVisible = visible;
    if (visible) {
        FormShow();
        if (!FVisible)
            return; // it closed itself while showing
    }
    if (OnVisibleChanged)
        OnVisibleChanged(visible);
}

bool TForm::Close()
{
    if (!FormCloseQuery())
        return false;
    Hide();
    FormClose();
    return true;
}

void TForm::SetBounds(const TWindowBounds& bounds)
{
    Bounds = bounds;
    if (OnBoundsChanged)
        OnBoundsChanged();
}

bool TForm::RestoreWindowState()
{
    std::string text;
    if (!RegistryReadValue(TRegistryRoot::CurrentUser, kWindowStateKey, StateKey(), text))
        return false;
    // The file is the operator's to edit: anything but five integers is no state.
    std::vector<std::string> parts;
    SplitToList(',', text, parts);
    int32_t v[5];
    if (parts.size() != 5)
        return false;
    for (size_t i = 0; i < 5; ++i)
        if (!TryStrToInt(parts[i], v[i]))
            return false;
    const TWindowBounds b{v[0], v[1], v[2], v[3]};
    const int32_t state = v[4];
    if (b.Width <= 0 || b.Height <= 0 || state < 0 || state > 2)
        return false;
    WindowState = static_cast<TWindowShowState>(state);
    SetBounds(b);
    return true;
}

void TForm::SaveWindowState() const
{
    // A form that never had a window has no bounds worth keeping.
    if (Bounds.Width <= 0 || Bounds.Height <= 0)
        return;
    const std::string text = Format("%d,%d,%d,%d,%d", Bounds.Left, Bounds.Top, Bounds.Width,
                                    Bounds.Height, static_cast<int>(WindowState));
    try {
        RegistryWriteValue(TRegistryRoot::CurrentUser, kWindowStateKey, StateKey(), text);
    } catch (const EIniFileError&) {
        // Losing a window position is no reason to stop closing.
    }
}
