// TFormDownlaodSettigns ("Internet Settings"): whether the program reaches the internet
// directly, through a proxy or not at all, kept in "ProxySettings.ini" beside the
// executable. The main form reads the settings at start-up and after a save, and gives the
// proxy to every HTTP client (ProxyOf).
//
// The proxy password is stored sealed (ProtectSecret) under its key "Password"; a value
// written in the clear by an older run still reads, and the next save seals it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/KxCustomForm.h"
#include "platform/Http.h"

struct TProxySettings {
    uint8_t ConnectionType = 0; // 0 direct, 1 proxy, 2 no internet
    std::string Server;
    int32_t Port = 80;
    std::string UserName;
    std::string Password;
};

inline constexpr uint8_t kConnectionDirect = 0, kConnectionProxy = 1, kConnectionNoInternet = 2;

// The proxy a client gets from the settings: none for direct (and for a proxy without a
// server). False, with the reason, when nothing may be applied: no internet, or a port
// outside 1 to 65535.
bool ProxyOf(const TProxySettings& settings, THttpProxy& proxy, std::string& reason);

class TFormDownlaodSettigns : public TFormCustom {
public:
    static constexpr const char* kCaption = "Internet Settings";
    static constexpr const char* kFileName = "ProxySettings.ini";
    static constexpr const char* kSection = "ProxySettings";
    static constexpr const char* kItemDirect = "0-Direct";
    static constexpr const char* kItemProxy = "1-Proxy";

    TFormDownlaodSettigns();

    // Reads the file into the record given and into the form; returns what of it could not
    // be read (the file, the sealed proxy password) and why, "" when all of it was.
    std::string LoadSettings(TProxySettings& settings);
    // Puts the form's record into the controls.
    void ShowSettings();
    // Writes the record into the file; false with the reason when it cannot be written.
    bool SaveSettings(const TProxySettings& settings, std::string& error);
    // A showing loads the file when nothing has yet: the main form reads it at start-up and
    // before it shows the dialog, and each read says in the error log what could not be read.
    void FormShow() override;

    // Controls.
    void cmbConnectionTypeChange();
    void chkNoInternetClick();
    // Only digits and backspace reach the port edit; false for any other key.
    static bool edtPortKeyPress(char key);
    // "Save": the record from the controls, saved; the dialog closes with OK. A port outside
    // 1 to 65535 is refused and the dialog stays open.
    void btnSaveClick();
    void btnCancelClick() { EndModal(TModalResult::mrCancel); }

    const TProxySettings& Settings() const { return FSettings; }
    const std::string& FileName() const { return FFileName; }

    bool chkNoInternet = false;
    int32_t cmbConnectionType = 0; // item index
    bool cmbConnectionTypeEnabled = true;
    std::string edtServer, edtPort = "80", edtUserName, edtPassword;
    bool EditsEnabled = false;

    // The controls changed.
    std::function<void()> OnChange;

private:
    void Changed()
    {
        if (OnChange)
            OnChange();
    }
    // Enables the list and the edits as the check box and the list say.
    void ApplyEnabling();

    TProxySettings FSettings;
    std::string FFileName;
    bool FLoaded = false;
};
