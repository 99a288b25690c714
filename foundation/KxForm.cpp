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

} // namespace

TForm::TForm(std::string name, TOwner owner) : Name(std::move(name)), Caption(Name), Owner(owner)
{
    FormList().push_back(this);
}

TForm::~TForm()
{
    auto& forms = FormList();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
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
