// TFormCustomMain: the base of the main window. It holds the information strip, saves its
// window state when destroyed, and remembers which tool windows were open
// ("LastOpenedForms.ini": section "Parent-Application" for the application's windows,
// "Parent-MainForm" for the main window's, keys "FormName-1", "FormName-2", ...).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/KxForm.h"
#include "foundation/KxFrameAppInfo.h"

class TIniFile;

class TFormCustomMain : public TForm {
public:
    static constexpr const char* kOpenFormsFile = "LastOpenedForms.ini";

    explicit TFormCustomMain(std::string name) : TForm(std::move(name)) {}
    ~TFormCustomMain() override;

    void FormDestroy() { SaveWindowState(); }

    // Rewrites the file with the visible windows of both owners; this form is left out. A
    // window the file asks to reopen stays listed until it has been reopened, so a close
    // before the restore (a start that failed) or during it loses none of the operator's
    // list. A file that cannot be written is left as it was.
    void SaveOpenForms(const std::string& fileName) const;
    // Shows the windows the file names, making those that exist only while open
    // (CreateNamedForm); names no window has are skipped. False when the file does not exist,
    // or when it cannot be read, with the reason in why (a pipe is never waited on).
    bool RestoreOpenForms(const std::string& fileName, std::string& why);

    // Called once the windows the file names have been shown.
    std::function<void()> OnFormsRestored;

    TFrameAppInfo FrameAppInfo1;

protected:
    // A form of that name and owner that this main window makes when asked for and frees
    // when it closes, made now; nullptr for any other name.
    virtual TForm* CreateNamedForm(std::string_view, TOwner) { return nullptr; }

private:
    struct TOpenForm {
        TOwner Owner;
        std::string Name;
    };
    // The windows the file's sections name, in the order they are restored.
    static std::vector<TOpenForm> ListedForms(const TIniFile& ini);

    bool FRestored = false;
    // The windows the restore was asked to reopen and has not reopened yet.
    std::vector<TOpenForm> FToReopen;
};
