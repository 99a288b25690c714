#include "foundation/KxCustomMainForm.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/KxIniFile.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsString.h"

namespace {

// The sections in the order they are written and restored, with the owner of their windows.
constexpr std::pair<const char*, TForm::TOwner> kSections[] = {
    {"Parent-Application", TForm::TOwner::Application},
    {"Parent-MainForm", TForm::TOwner::MainForm},
};

} // namespace

TFormCustomMain::~TFormCustomMain() { FormDestroy(); }

std::vector<TFormCustomMain::TOpenForm> TFormCustomMain::ReadOpenForms(const std::string& path)
{
    std::vector<TOpenForm> forms;
    const TIniFile ini(path);
    for (const auto& [section, owner] : kSections)
        for (const auto& [key, name] : ini.ReadSectionValues(section))
            if (!name.empty())
                forms.push_back({owner, name});
    return forms;
}

void TFormCustomMain::SaveOpenForms(const std::string& fileName) const
{
    const std::string path = VolumePath(fileName);
    std::vector<TOpenForm> listed;
    for (const TForm* f : Forms())
        if (f != this && f->Visible())
            listed.push_back({f->Owner, f->Name});
    // Before the restore, every window the file names still waits to be reopened.
    const std::vector<TOpenForm> waiting = FRestored ? FToReopen : ReadOpenForms(path);
    listed.insert(listed.end(), waiting.begin(), waiting.end());
    std::error_code ec;
    if (!std::filesystem::remove(path, ec))
        CheckOrMakeFullPath(path);
    try {
        TIniFile ini(path);
        for (const auto& [section, owner] : kSections) {
            ini.WriteString(section, "FormName-1", "");
            std::vector<std::string> names;
            for (const TOpenForm& f : listed)
                if (f.Owner == owner && std::none_of(names.begin(), names.end(),
                                                     [&f](const std::string& n) { return SameText(n, f.Name); }))
                    names.push_back(f.Name);
            for (size_t n = 0; n < names.size(); ++n)
                ini.WriteString(section, "FormName-" + std::to_string(n + 1), names[n]);
        }
    } catch (const EIniFileError&) {
        // The list is a convenience; closing goes on without it.
    }
}

bool TFormCustomMain::RestoreOpenForms(const std::string& fileName)
{
    const std::string path = VolumePath(fileName);
    FRestored = true;
    FToReopen.clear();
    if (!std::filesystem::exists(path))
        return false;
    FToReopen = ReadOpenForms(path);
    // Each is taken off the list before it shows, so one whose showing fails leaves the
    // rest listed.
    while (!FToReopen.empty()) {
        const TOpenForm open = FToReopen.front();
        FToReopen.erase(FToReopen.begin());
        TForm* f = FindForm(open.Name, open.Owner);
        if (!f)
            f = CreateNamedForm(open.Name, open.Owner);
        if (f && f != this)
            f->Show();
    }
    return true;
}
