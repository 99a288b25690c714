#include "foundation/KxCustomMainForm.h"

#include <filesystem>
#include <system_error>

#include "foundation/KxIniFile.h"
#include "foundation/KxUtilsDir.h"

namespace {

constexpr const char* kApplicationSection = "Parent-Application";
constexpr const char* kMainFormSection = "Parent-MainForm";

} // namespace

TFormCustomMain::~TFormCustomMain() { FormDestroy(); }

void TFormCustomMain::SaveOpenForms(const std::string& fileName) const
{
    const std::string path = VolumePath(fileName);
    std::error_code ec;
    if (!std::filesystem::remove(path, ec))
        CheckOrMakeFullPath(path);
    try {
        TIniFile ini(path);
        ini.WriteString(kApplicationSection, "FormName-1", "");
        ini.WriteString(kMainFormSection, "FormName-1", "");
        int app = 0;
        int owned = 0;
        for (const TForm* f : Forms()) {
            if (f == this || !f->Visible())
                continue;
            const bool byApp = f->Owner == TOwner::Application;
            const int n = byApp ? ++app : ++owned;
            ini.WriteString(byApp ? kApplicationSection : kMainFormSection,
                            "FormName-" + std::to_string(n), f->Name);
        }
    } catch (const EIniFileError&) {
        // The list is a convenience; closing goes on without it.
    }
}

bool TFormCustomMain::RestoreOpenForms(const std::string& fileName)
{
    const std::string path = VolumePath(fileName);
    if (!std::filesystem::exists(path))
        return false;
    const TIniFile ini(path);
    for (const auto& [section, owner] : {std::pair{kApplicationSection, TOwner::Application},
                                         std::pair{kMainFormSection, TOwner::MainForm}}) {
        for (const auto& [key, name] : ini.ReadSectionValues(section)) {
            if (name.empty())
                continue;
            TForm* f = FindForm(name, owner);
            if (!f)
                f = CreateNamedForm(name, owner);
            if (f && f != this)
                f->Show();
        }
    }
    return true;
}
