// TFormAutoUpdate ("Get Latest Version"): replaces the program with the version published on
// the maker's update site. It fetches the update description (from the first address, else
// the second), shows the published version and its changes beside the running one,
// downloads the new program on request and exchanges it for the running one, keeping the
// previous copy; the main form then restarts.
//
// Only a whole download is installed: status 200, the announced length when one is
// announced, and the SHA-256 that the description's "SHA256" line gives (none given: nothing
// is installed). A package whose SHA-256 is the running program's is neither downloaded nor
// installed: a description whose version was raised over an unchanged package would
// otherwise reinstall and restart the same program at every start. The package is saved
// under our own name, checked again just before the swap, and a swap that fails half-way
// puts the running program back. The operator's restore of the old files is the one
// extraction allowed anywhere below the drive's root, under the same checks of every entry,
// and it never writes the update addresses file; the previous version that needs those
// files is downloaded only once they are restored.
//
// Without windows the check runs at start-up when the settings ask for it, and a newer
// version is then downloaded and installed by itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/KxCustomForm.h"
#include "foundation/KxFrameMemo.h"
#include "platform/Http.h"

// What the update description says.
struct TUpdateDescription {
    std::string Version;
    std::string DownloadPath;
    std::string Sha256; // lower-case hex, "" when none is given
    std::vector<std::string> Changes;
};

// Reads a description saved in a file ([INFO] Version, DownloadPath, SHA256 and the lines
// between "<Changes>" and "</Changes>"); false with the reason when it cannot be read.
bool ReadUpdateDescription(const std::string& fileName, TUpdateDescription& description, std::string& error);

class TFormAutoUpdate : public TFormCustom {
public:
    static constexpr const char* kCaption = "Get Latest Version";
    static constexpr const char* kLatest = "Download Latest Version";
    static constexpr const char* kPrevious = "Download Previous Version";
    static constexpr const char* kOldFilesVersion = "1.5.505.582";
    static constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; ICS)";
    // A description is a few lines read whole on the loop: a body past this is a flood.
    static constexpr int64_t kMaxDescriptionBytes = 4 << 20;

    TFormAutoUpdate();
    ~TFormAutoUpdate() override;

    // Reads the two addresses and the running version; quiet from now on.
    void Init(bool showWhatsNew);
    // Menu "Get Latest Version" (with quiet cleared): shows the window as the published
    // version says.
    void OfferUpdate();
    // Each showing checks again.
    void FormShow() override;
    void ButtonCheckForUpdatesClick() { CheckForUpdate(); }
    void ButtonDownloadUpdateClick();
    void SpeedButtonRenewURLClick();

    // Starts the check: the first address, then the second.
    void CheckForUpdate();
    // Starts the download of the published program; the swap follows when it is whole.
    void DownloadUpdate();
    // Exchanges the downloaded package for the running program; false (with the running
    // program in place) when the package is not the one described or a step fails.
    bool InstallUpdate();
    // Without an operator: check, and install a newer version by itself.
    void UpdateUnattended();

    // The update settings file: the executable's name with ".upgrade.ini".
    std::string SettingsFileName() const;
    // Where the description and the package are saved (our names, beside the executable).
    std::string DescriptionFileName() const;
    std::string PackageFileName() const;

    HttpClient& Client() { return *FClient; }

    bool Quiet = false;
    std::string UpgradeURL, UpgradeURL2;
    TUpdateDescription Published;
    // Controls.
    std::string LabelYourVersion;
    std::string LabelPublishedVersion;
    bool SpeedButtonRenewURLVisible = false;
    bool ButtonCheckForUpdatesEnabled = true;
    bool ButtonDownloadUpdateEnabled = false;
    std::string ButtonDownloadUpdateCaption = kLatest;
    int32_t ProgressBar = 0;
    TFrameMemo FrameMemoChanges{"Get Latest Version"};
    bool Checking() const { return FStep != TStep::Idle; }

    // ("autoupdate", "savedesktop") before the swap, ("autoupdate", "restart") after it.
    std::function<void(const std::string& source, const std::string& event)> OnEvent;
    // Opens an address in the system's browser.
    std::function<void(const std::string& url)> OnOpenURL;
    // Panels, labels or buttons changed.
    std::function<void()> OnChange;

private:
    enum class TStep { Idle, Description1, Description2, Package };
    void StartDescription(const std::string& url, TStep step);
    void TransferDone(const THttpResult& result);
    void DescriptionArrived();
    void PackageArrived(const THttpResult& result);
    void DownloadFailed(const std::string& why);
    bool PackageMatches(const std::string& fileName, std::string& why) const;
    bool PublishedIsRunning(std::string& why) const;
    void Changed();

    std::unique_ptr<HttpClient> FClient;
    TStep FStep = TStep::Idle;
    bool FUnattended = false;
};
