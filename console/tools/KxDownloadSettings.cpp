/*
 * Loads, shows and saves the internet settings dialog's record, and turns a record into the proxy
 * an HTTP client gets. LoadSettings reads the ini file beside the executable into the caller's
 * record and into FSettings, unseals the password, then mirrors the record into the controls
 * (ShowSettings) and sets which controls are enabled. btnSaveClick builds a record back from the
 * controls, checks the port only for a proxy, and writes it through SaveSettings before FSettings
 * changes. Every LoadSettings call sets FLoaded, so a show after an earlier read does not read the
 * file again.
 */
#include "console/tools/KxDownloadSettings.h"

#include <exception>

#include "foundation/KxErrorLogSlot.h"
#include "foundation/KxIniFile.h"
#include "foundation/KxUtilsCrypto.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsString.h"

namespace {

// The port used when the file has none, when the port edit is blank or not a number, and when the
// edits are cleared.
constexpr int32_t kDefaultPort = 80;

bool PortInRange(int32_t port) { return port >= 1 && port <= 65535; }

} // namespace

bool ProxyOf(const TProxySettings& settings, THttpProxy& proxy, std::string& reason)
{
    // Cleared first, so every return except the last leaves no proxy: direct, a blank server and
    // both failures all give an empty proxy.
    proxy = {};
    if (settings.ConnectionType == kConnectionNoInternet) {
        reason = "No internet";
        return false;
    }
    // A direct connection, or a proxy whose server is blank after trimming, needs no proxy and is
    // not an error; the port is not checked then, so port 0 with no server still returns true.
    if (settings.ConnectionType != kConnectionProxy || Trim(settings.Server).empty())
        return true;
    // Example: port 70000 returns false with "The proxy port 70000 is not between 1 and 65535".
    if (!PortInRange(settings.Port)) {
        reason = "The proxy port " + std::to_string(settings.Port) + " is not between 1 and 65535";
        return false;
    }
    proxy = {Trim(settings.Server), settings.Port, settings.UserName, settings.Password};
    return true;
}

TFormDownlaodSettigns::TFormDownlaodSettigns()
    : TFormCustom("FormDownlaodSettigns"), FFileName(GetExePath() + kFileName)
{
    Caption = kCaption;
}

void TFormDownlaodSettigns::FormShow()
{
    if (FLoaded)
        return;
    TProxySettings settings;
    LoadSettings(settings);
}

std::string TFormDownlaodSettigns::LoadSettings(TProxySettings& settings)
{
    // Set before anything can fail, so a later FormShow never rereads the file, even when this
    // read could not open it.
    FLoaded = true;
    const TIniFile ini(FFileName);
    std::string unread;
    // A file that cannot be read does not stop the load: every Read below then returns its
    // default, giving a direct connection on port 80 with no server or user.
    if (!ini.ReadError().empty()) {
        unread = FFileName + ": " + ini.ReadError() + "; the defaults are used";
        FileErrorToErrorLog(Name, "", FFileName, ini.ReadError());
    }
    // Reset so that a no-internet value from an earlier read does not stay when the file now says
    // direct or proxy.
    chkNoInternet = false;
    const int32_t type = ini.ReadInteger(kSection, "ConType", kConnectionDirect);
    // Any other stored number leaves the record's type as the caller passed it; FormShow passes a
    // fresh record, so that is direct.
    if (type == kConnectionDirect || type == kConnectionProxy) {
        settings.ConnectionType = static_cast<uint8_t>(type);
    } else if (type == kConnectionNoInternet) {
        settings.ConnectionType = kConnectionNoInternet;
        chkNoInternet = true;
    }
    settings.Server = ini.ReadString(kSection, "Server", "");
    settings.Port = ini.ReadInteger(kSection, "Port", kDefaultPort);
    settings.UserName = ini.ReadString(kSection, "UserName", "");
    std::string why;
    settings.Password = UnprotectSecret(ini.ReadString(kSection, "Password", ""), &why);
    if (!why.empty()) {
        unread += (unread.empty() ? "" : "; ") + ("the proxy password cannot be opened: " + why);
        // A machine key that cannot be read is said as a file is, its name and the reason
        // before its folder; a sealed text that does not open, as it is.
        const std::string key = SecretKeyFileName();
        if (const std::string reason = ReasonOf(why, key); reason != why)
            FileErrorToErrorLog(Name, "Proxy password not used:", key, reason);
        else
            ToErrorLog(Name, "Error", "Proxy password not used: " + why);
    }
    // The form's copy is taken only after the record is complete; the controls and their enabling
    // then follow it, and OnChange hears of it.
    FSettings = settings;
    ShowSettings();
    ApplyEnabling();
    Changed();
    return unread;
}

void TFormDownlaodSettigns::ShowSettings()
{
    // No internet shows as item 0; the check box, not the list, carries that state.
    cmbConnectionType = FSettings.ConnectionType == kConnectionProxy ? 1 : 0;
    edtServer = FSettings.Server;
    edtPort = std::to_string(FSettings.Port);
    edtUserName = FSettings.UserName;
    edtPassword = FSettings.Password;
}

bool TFormDownlaodSettigns::SaveSettings(const TProxySettings& settings, std::string& error)
{
    try {
        TIniFile ini(FFileName);
        // The type is written as its number (0, 1 or 2), which LoadSettings maps back; the
        // password is written sealed, never as typed.
        ini.WriteInteger(kSection, "ConType", settings.ConnectionType);
        ini.WriteString(kSection, "Server", settings.Server);
        ini.WriteInteger(kSection, "Port", settings.Port);
        ini.WriteString(kSection, "UserName", settings.UserName);
        ini.WriteString(kSection, "Password", ProtectSecret(settings.Password));
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

void TFormDownlaodSettigns::ApplyEnabling()
{
    cmbConnectionTypeEnabled = !chkNoInternet;
    // The server, port, user and password edits are usable only for a proxy with internet allowed.
    EditsEnabled = !chkNoInternet && cmbConnectionType == 1;
}

void TFormDownlaodSettigns::cmbConnectionTypeChange()
{
    // Leaving proxy mode, or having no internet, empties the edits and puts the port back to 80,
    // so a later switch to proxy starts from blank values.
    if (chkNoInternet || cmbConnectionType == 0) {
        edtServer.clear();
        edtPort = std::to_string(kDefaultPort);
        edtUserName.clear();
        edtPassword.clear();
    }
    ApplyEnabling();
    Changed();
}

void TFormDownlaodSettigns::chkNoInternetClick()
{
    ApplyEnabling();
    Changed();
}

bool TFormDownlaodSettigns::edtPortKeyPress(char key) { return (key >= '0' && key <= '9') || key == '\b'; }

void TFormDownlaodSettigns::btnSaveClick()
{
    TProxySettings s;
    // The check box wins over the list: when it is checked the type is no internet, whatever the
    // list shows.
    s.ConnectionType = chkNoInternet ? kConnectionNoInternet : cmbConnectionType == 1 ? kConnectionProxy
                                                                                     : kConnectionDirect;
    s.Server = Trim(edtServer);
    s.UserName = Trim(edtUserName);
    s.Password = Trim(edtPassword);
    // A port such as "8o8o", or a blank one, becomes 80; a number outside the range is kept and
    // caught below.
    s.Port = StrToIntDef(Trim(edtPort), kDefaultPort);
    if (Trim(edtPort).empty())
        s.Port = kDefaultPort;
    // The range is checked only for a proxy; with direct or no internet any port is saved as
    // typed.
    if (s.ConnectionType == kConnectionProxy && !PortInRange(s.Port)) {
        ShowMessage("The proxy port must be a number from 1 to 65535.");
        return;
    }
    std::string error;
    if (!SaveSettings(s, error)) {
        ShowMessage("The internet settings cannot be saved: " + error);
        return;
    }
    // The form's copy changes only after the write succeeded, so a failed save leaves Settings()
    // as it was and the dialog open.
    FSettings = s;
    EndModal(TModalResult::mrOk);
}
