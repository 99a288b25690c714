#include "foundation/KxCustomMainForm.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "foundation/KxIniFile.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsString.h"

namespace {

// The sections in the order they are written and restored, with the owner of their windows.
constexpr std::pair<const char*, TForm::TOwner> kSections[] = {
    {"Parent-Application", TForm::TOwner::Application},
    {"Parent-MainForm", TForm::TOwner::MainForm},
};

} // namespace

TFormCustomMain::~TFormCustomMain() { FormDestroy(); }

std::vector<TFormCustomMain::TOpenForm> TFormCustomMain::ListedForms(const TIniFile& ini)
{
    std::vector<TOpenForm> forms;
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
    CheckOrMakeFullPath(path);
    try {
        // The sections are written over in the file, which so keeps its owner, group and mode
        // (the operator's, when root closes); anything else at the name, or a file that cannot
        // be read, gives way to a new list.
        std::optional<TIniFile> ini;
        if (NonFileAt(path).empty())
            ini.emplace(path);
        if (!ini || !ini->ReadError().empty()) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
            ini.emplace(path);
        }
        // Before the restore, every window the file names still waits to be reopened.
        const std::vector<TOpenForm> waiting = FRestored ? FToReopen : ListedForms(*ini);
        listed.insert(listed.end(), waiting.begin(), waiting.end());
        for (const auto& [section, owner] : kSections) {
            std::vector<std::pair<std::string, std::string>> names;
            for (const TOpenForm& f : listed)
                if (f.Owner == owner && std::none_of(names.begin(), names.end(), [&f](const auto& n) {
                        return SameText(n.second, f.Name);
                    }))
                    names.emplace_back("FormName-" + std::to_string(names.size() + 1), f.Name);
            if (names.empty())
                names.emplace_back("FormName-1", "");
            // A section that lists these already is left as it is: each rewrite is a synced save.
            if (ini->ReadSectionValues(section) == names)
                continue;
            ini->EraseSection(section);
            ini->WriteStrings(section, names);
        }
    } catch (const EIniFileError&) {
        // The list is a convenience; closing goes on without it.
    }
}

bool TFormCustomMain::RestoreOpenForms(const std::string& fileName, std::string& why)
{
    const std::string path = VolumePath(fileName);
    FRestored = true;
    FToReopen.clear();
    why.clear();
    if (!std::filesystem::exists(path))
        return false;
    const TIniFile ini(path);
    why = ini.ReadError();
    if (!why.empty())
        return false;
    FToReopen = ListedForms(ini);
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
    if (OnFormsRestored)
        OnFormsRestored();
    return true;
}
