/*
 * Checks for, downloads and installs a newer build of the running program for the auto-update
 * window. A check fetches the description from UpgradeURL and, if that fails, from UpgradeURL2
 * through the one HTTP client. Every transfer ends in TransferDone, which uses FStep to route the
 * result to DescriptionArrived or PackageArrived, and resets FStep to Idle so Checking() turns
 * false. A read description fills Published and the controls. A download is checked for status,
 * length and SHA-256 before InstallUpdate moves the running executable aside and renames the
 * package into its place. Each change of control state is reported through Changed to OnChange.
 */
#include "console/tools/KxAutoUpdator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#include "connections/KxTextLines.h"
#include "console/tools/KxZipUtils.h"
#include "foundation/KxErrorLogSlot.h"
#include "foundation/KxIniFile.h"
#include "foundation/KxUtilsCrypto.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsString.h"
#include "foundation/KxUtilsSystem.h"

namespace {

// Built-in hosts for the two description addresses, used by Init when the settings file gives
// none; Init appends the product path to each.
constexpr const char* kSite1 = "http://localhost/";
constexpr const char* kSite2 = "http://127.0.0.1/";
constexpr const char* kWhatsNew = "http://localhost/WhatsNew.aspx";

// Percent-encodes every byte except letters, digits and '-', '_', '.', '~'. For a space (0x20), c
// >> 4 is 2 and c & 15 is 0, giving "%20". Bytes are taken as unsigned char so std::isalnum never
// receives a negative value.
std::string UrlEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The executable's full name without its extension.
std::string ExeBase() { return ChangeFileExt(GetExeFileName(), ""); }

} // namespace

bool ReadUpdateDescription(const std::string& fileName, TUpdateDescription& d, std::string& error)
{
    // Cleared first, so every failure below returns an empty description and no field from an
    // earlier read survives.
    d = {};
    const TIniFile ini(fileName);
    // The INI parse must succeed before any field is taken; its error is prefixed with the file
    // name.
    if (!ini.ReadError().empty()) {
        error = fileName + ": " + ini.ReadError();
        return false;
    }
    std::vector<std::string> lines;
    // The same file is read again as raw lines because the Changes block is not INI data.
    if (!ReadTextLines(fileName, lines, error))
        return false;
    // These name what is fetched and checked: one too long is refused, never cut.
    for (const auto& [key, value] : {std::pair{"Version", &d.Version}, std::pair{"DownloadPath", &d.DownloadPath},
                                     std::pair{"SHA256", &d.Sha256}}) {
        *value = Trim(ini.ReadString("INFO", key, ""));
        if (value->size() > kMaxOutsideText) {
            error = fileName + ": its " + key + " is " + std::to_string(value->size()) + " characters long, more than " +
                    std::to_string(kMaxOutsideText) + ": " + CutOutsideText(*value);
            d = {};
            return false;
        }
    }
    // Lower-cased so the hash comparisons in PackageMatches and PublishedIsRunning do not depend
    // on the letter case the description uses.
    d.Sha256 = LowerCase(d.Sha256);
    bool inside = false;
    // Only lines equal to the markers, with no surrounding spaces, switch the block on or off. A
    // missing "</Changes>" keeps every following line, and each kept line is shortened by
    // CutOutsideText.
    for (const std::string& line : lines) {
        if (line == "<Changes>")
            inside = true;
        else if (line == "</Changes>")
            inside = false;
        else if (inside)
            d.Changes.push_back(CutOutsideText(line));
    }
    return true;
}

// The client callbacks drive the form: OnBegin resets the bar, OnData updates it, and OnDone hands
// every finished transfer to TransferDone.
TFormAutoUpdate::TFormAutoUpdate() : TFormCustom("FormAutoUpdate"), FClient(CreateHttpClient())
{
    Caption = kCaption;
    FClient->SetUserAgent(kUserAgent);
    FClient->SetMaxRedirects(6);
    FClient->OnBegin = [this](const THttpResult&) {
        ProgressBar = 0;
        Changed();
    };
    FClient->OnData = [this](int64_t received, int64_t expected) {
        if (expected > 0) {
            // Computed in double so received * 100 cannot overflow int64; 512 of 2048 bytes gives
            // 25. With no announced length (expected <= 0) the bar is left unchanged.
            ProgressBar = static_cast<int32_t>(std::lround(static_cast<double>(received) * 100.0 / expected));
            Changed();
        }
    };
    FClient->OnDone = [this](const THttpResult& r) { TransferDone(r); };
}

// Aborts any running transfer before the form that its callbacks call goes away.
TFormAutoUpdate::~TFormAutoUpdate() { FClient->Abort(); }

std::string TFormAutoUpdate::SettingsFileName() const { return GetUpdateSettingsFileName(); }

std::string TFormAutoUpdate::DescriptionFileName() const { return ExeBase() + ".upgrade.txt"; }

std::string TFormAutoUpdate::PackageFileName() const { return ExeBase() + ".upgrade.zip"; }

void TFormAutoUpdate::Changed()
{
    if (OnChange)
        OnChange();
}

void TFormAutoUpdate::Init(bool showWhatsNew)
{
    // From here on, OfferUpdate stays silent when nothing newer is published.
    Quiet = true;
    const std::string path = "product_update/" + GetExeBaseName() + ".upgrade.txt";
    const TIniFile ini(SettingsFileName());
    // Each address is the settings file's value, else a built-in host followed by
    // "product_update/<executable base name>.upgrade.txt".
    UpgradeURL = ini.ReadString("INFO", "UpgradeURL", kSite1 + path);
    UpgradeURL2 = ini.ReadString("INFO", "UpgradeURL2", kSite2 + path);
    // A settings read error goes to the window and the error log, and the defaults above stay in
    // use.
    if (!ini.ReadError().empty()) {
        FrameMemoChanges.AddTimedLine(ini.FileName() + ": " + ini.ReadError() + "; the built-in addresses are used");
        FileErrorToErrorLog(Name, "", ini.FileName(), ini.ReadError());
    }
    LabelYourVersion = GetExeFileVersion(false);
    SpeedButtonRenewURLVisible = showWhatsNew;
    Changed();
}

void TFormAutoUpdate::OfferUpdate()
{
    // Versions are compared at level 0 here and at level 1 in DescriptionArrived. A result of 2
    // opens the window modally for the operator.
    if (!Published.Version.empty() && CompareVersions(LabelYourVersion, Published.Version, 0) == 2) {
        ShowModal({});
        return;
    }
    if (Quiet)
        return;
    // An empty Version means no description has been read yet.
    FrameMemoChanges.AddTimedLine(Published.Version.empty()
                                      ? "Unable to get response from server !!! Please try again later."
                                      : "You are using the latest version.");
    Show();
}

void TFormAutoUpdate::FormShow() { CheckForUpdate(); }

void TFormAutoUpdate::UpdateUnattended()
{
    FUnattended = true;
    CheckForUpdate();
}

// ---- The description ----

void TFormAutoUpdate::CheckForUpdate()
{
    // A check or download already in flight is not started a second time.
    if (Checking())
        return;
    ButtonCheckForUpdatesEnabled = false;
    StartDescription(UpgradeURL, TStep::Description1);
}

void TFormAutoUpdate::StartDescription(const std::string& url, TStep step)
{
    Caption = std::string(kCaption) + " - " + url;
    // A stale description is deleted first so a failed transfer cannot leave an older file to be
    // read.
    std::remove(DescriptionFileName().c_str());
    // FStep is set before Get so that TransferDone, also called directly on a refused request,
    // knows which address failed.
    FStep = step;
    FClient->SetMaxBodyBytes(kMaxDescriptionBytes);
    std::string error;
    if (!FClient->Get(url, DescriptionFileName(), error)) {
        TransferDone(RefusedGet(error));
        return;
    }
    Changed();
}

void TFormAutoUpdate::TransferDone(const THttpResult& r)
{
    ProgressBar = 0;
    // The step is copied and FStep reset before dispatch, because the handlers below may start the
    // next transfer and set FStep themselves.
    const TStep step = FStep;
    FStep = TStep::Idle;
    if (step == TStep::Package) {
        PackageArrived(r);
        return;
    }
    if (r.Error == 0 && r.Status == 200) {
        DescriptionArrived();
        return;
    }
    // The address is recovered from Caption, which StartDescription set to kCaption + " - " + url;
    // the 3 skips that separator.
    FrameMemoChanges.AddTimedLine("No update description from " + Caption.substr(std::string(kCaption).size() + 3) +
                                  ": " + (r.Error ? r.ErrorText : std::to_string(r.Status) + " " + r.Reason));
    // A failure at the first address tries the second. A failure at the second ends the check,
    // deletes the file and re-enables the button.
    if (step == TStep::Description1) {
        StartDescription(UpgradeURL2, TStep::Description2);
        return;
    }
    std::remove(DescriptionFileName().c_str());
    FUnattended = false;
    ButtonCheckForUpdatesEnabled = true;
    Changed();
}

void TFormAutoUpdate::DescriptionArrived()
{
    std::string error;
    // The file is deleted whether or not it could be read.
    const bool read = ReadUpdateDescription(DescriptionFileName(), Published, error);
    std::remove(DescriptionFileName().c_str());
    if (!read) {
        FrameMemoChanges.AddTimedLine("The update description cannot be read: " + error);
        FUnattended = false;
        ButtonCheckForUpdatesEnabled = true;
        Changed();
        return;
    }
    LabelPublishedVersion = Published.Version;
    FrameMemoChanges.Clear1Click();
    for (const std::string& line : Published.Changes)
        FrameMemoChanges.AddLine(line);
    // A result of 2 makes the button offer the latest version; any other result offers the
    // previous one.
    const bool newer = CompareVersions(LabelYourVersion, Published.Version, 1) == 2;
    ButtonDownloadUpdateCaption = newer ? kLatest : kPrevious;
    ButtonDownloadUpdateEnabled = true;
    ButtonCheckForUpdatesEnabled = true;
    Changed();
    // Only an unattended check goes on to download, and only when the published version is newer.
    // The flag is cleared so a later manual check never installs by itself.
    if (FUnattended) {
        FUnattended = false;
        if (newer) {
            FrameMemoChanges.AddTimedLine("Version " + Published.Version + " is published, newer than " +
                                          LabelYourVersion);
            ButtonDownloadUpdateEnabled = false;
            ButtonCheckForUpdatesEnabled = false;
            DownloadUpdate();
        } else {
            FrameMemoChanges.AddTimedLine("You are using the latest version.");
        }
    }
}

// ---- The download and the swap ----

void TFormAutoUpdate::ButtonDownloadUpdateClick()
{
    // Going back to a published version for which the comparison with kOldFilesVersion gives 1
    // needs the old files restored first. Declining, or a failed extraction, cancels the download.
    if (ButtonDownloadUpdateCaption == kPrevious && CompareVersions(kOldFilesVersion, Published.Version, 1) == 1) {
        if (MessageDlg("Previous version needs Old Files.Do you want to restore old Files?\r\nNote : Restoring old "
                       "File will overwrite the new settings",
                       TMsgDlgType::mtConfirmation, mbYesNo) != TModalResult::mrYes)
            return;
        if (UnzipToDriveRoot(GetExeDrive() + GetAppRootFolder() + "\\Backup\\Backup_OldExtnFiles.zip",
                             &FrameMemoChanges, "") != TUnzipResult::Done) {
            // Without them the previous version would run on the new files it cannot read.
            FrameMemoChanges.AddTimedLine("The old files were not restored: the previous version is not installed");
            return;
        }
    }
    ButtonDownloadUpdateEnabled = false;
    ButtonCheckForUpdatesEnabled = false;
    DownloadUpdate();
}

void TFormAutoUpdate::DownloadUpdate()
{
    const std::string package = PackageFileName();
    // Any earlier package is deleted so only this download can be checked and installed.
    std::remove(package.c_str());
    if (Published.DownloadPath.empty()) {
        DownloadFailed("The update description names no download");
        return;
    }
    std::string why;
    // The running program's hash is compared before anything is fetched.
    if (PublishedIsRunning(why)) {
        FrameMemoChanges.AddTimedLine("Not downloaded: " + why);
        ButtonCheckForUpdatesEnabled = true;
        Changed();
        return;
    }
    FrameMemoChanges.AddTimedLine("Downloading version " + Published.Version + " from " + Published.DownloadPath);
    FStep = TStep::Package;
    // The description's size cap set in StartDescription is not kept for the package.
    FClient->SetMaxBodyBytes(-1);
    std::string error;
    if (!FClient->Get(Published.DownloadPath, package, error)) {
        // Reset so Checking() is false again after a refused request.
        FStep = TStep::Idle;
        DownloadFailed(error);
        return;
    }
    Changed();
}

void TFormAutoUpdate::DownloadFailed(const std::string& why)
{
    FrameMemoChanges.AddTimedLine("Download failed: " + why);
    // The partial or rejected package is deleted.
    std::remove(PackageFileName().c_str());
    ButtonCheckForUpdatesEnabled = true;
    Changed();
}

void TFormAutoUpdate::PackageArrived(const THttpResult& r)
{
    // Checks run in this order: transport error, HTTP status, announced length (Expected below 0
    // means none was announced), then the hash.
    if (r.Error != 0) {
        DownloadFailed(r.ErrorText);
        return;
    }
    if (r.Status != 200) {
        DownloadFailed("status " + std::to_string(r.Status) + " " + r.Reason);
        return;
    }
    if (r.Expected >= 0 && r.Received != r.Expected) {
        DownloadFailed("received " + std::to_string(r.Received) + " of " + std::to_string(r.Expected) + " bytes");
        return;
    }
    std::string why;
    if (!PackageMatches(PackageFileName(), why)) {
        DownloadFailed(why);
        return;
    }
    FrameMemoChanges.AddTimedLine("Version " + Published.Version + " downloaded: installing it");
    ShowMessage("Software will be restarted.\rIn case of a failure, start using shortcut. Thank You!", "Message");
    if (OnEvent)
        OnEvent("autoupdate", "savedesktop");
    // After a failed install the check button comes back; after a success it stays disabled
    // because a restart follows.
    if (!InstallUpdate())
        ButtonCheckForUpdatesEnabled = true;
    Changed();
}

bool TFormAutoUpdate::PackageMatches(const std::string& fileName, std::string& why) const
{
    // With no published hash, no package is accepted.
    if (Published.Sha256.empty()) {
        why = "the update description gives no SHA256";
        return false;
    }
    struct stat st{};
    // lstat rather than stat, so a symbolic link at this path fails S_ISREG and is refused; an
    // empty file is refused too.
    if (::lstat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        why = fileName + " is not a program file";
        return false;
    }
    if (Sha256OfFile(fileName) != Published.Sha256) {
        why = "the SHA256 of " + fileName + " is not the published one";
        return false;
    }
    return true;
}

bool TFormAutoUpdate::PublishedIsRunning(std::string& why) const
{
    // Hashes the running executable; without a published hash this is never true.
    if (Published.Sha256.empty() || Sha256OfFile(GetExeFileName()) != Published.Sha256)
        return false;
    why = "the package of version " + Published.Version + " is the program running now (SHA256 " +
          Published.Sha256 + "), which reports version " + LabelYourVersion + "; it is not installed again";
    return true;
}

bool TFormAutoUpdate::InstallUpdate()
{
    const std::string exe = GetExeFileName();
    const std::string old = exe + ".old";
    const std::string prev = GetPrevExeFileName();
    const std::string package = PackageFileName();
    std::string why;
    // Checked again just before the swap, because the file may have changed since PackageArrived
    // checked it.
    if (!PackageMatches(package, why) || PublishedIsRunning(why)) {
        FrameMemoChanges.AddTimedLine("Not installed: " + why);
        return false;
    }
    struct stat running{};
    // The running file's owner and mode are read before it is moved; if stat fails, the package
    // gets mode 0755 instead.
    const bool known = ::stat(exe.c_str(), &running) == 0;
    // Leftover ".old" and previous copies are removed so the renames below have free targets.
    ClearFileAttributes(old);
    std::remove(old.c_str());
    ClearFileAttributes(prev);
    std::remove(prev.c_str());
    ClearFileAttributes(exe);
    // The running executable is moved aside first; if that fails, nothing has changed yet.
    if (std::rename(exe.c_str(), prev.c_str()) != 0) {
        FrameMemoChanges.AddTimedLine("Not installed: " + exe + " cannot be moved");
        return false;
    }
    ClearFileAttributes(package);
    // The program's owner, group and mode go to the package itself, never through a link put
    // in its place: installed by root, an operator's program stays the operator's to run.
    std::string error;
    const int fd = OpenRegularFile(package, O_RDONLY, error);
    // Owner and mode are set through the descriptor from OpenRegularFile, on the opened file
    // rather than on whatever the path names later.
    const bool modeSet = fd >= 0 && (known ? TakeOwnerAndMode(fd, running) : ::fchmod(fd, 0755) == 0);
    if (fd >= 0)
        ::close(fd);
    // If the mode cannot be set or the rename fails, the previous copy is renamed back to the
    // executable's name.
    if (!modeSet || std::rename(package.c_str(), exe.c_str()) != 0) {
        // The running program goes back in its place.
        std::rename(prev.c_str(), exe.c_str());
        FrameMemoChanges.AddTimedLine("Not installed: " + package + " cannot take the program's place");
        return false;
    }
    FrameMemoChanges.AddTimedLine("Version " + Published.Version + " installed; the previous one is kept as " + prev);
    // With no OnEvent handler nothing restarts, and the new file runs only at the next start.
    if (OnEvent)
        OnEvent("autoupdate", "restart");
    else
        FrameMemoChanges.AddTimedLine("The new version runs from the next start.");
    return true;
}

void TFormAutoUpdate::SpeedButtonRenewURLClick()
{
    // The product name and published version are percent-encoded into the query; nothing happens
    // without an OnOpenURL handler.
    if (OnOpenURL)
        OnOpenURL(std::string(kWhatsNew) + "?Product=" + UrlEncode(GetExeBaseName()) +
                  "&ver=" + UrlEncode(Published.Version));
}
