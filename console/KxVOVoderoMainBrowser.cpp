// The browser of the main form: no menu opens it; the open-forms file does, and it is freed
// once closed.
#include "console/KxVOVoderoMain.h"
#include "console/tools/KxBrowser.h"
#include "console/tools/KxBrowserHost.h"
#include "foundation/KxUtilsString.h"

TFormBrowserHost& TFormVOVoderoMain::OpenBrowser()
{
    // A browser closed but not yet freed is kept.
    FTimerFreeBrowser->SetEnabled(false);
    if (FBrowser)
        return *FBrowser;
    FBrowser = std::make_unique<TFormBrowserHost>();
    FBrowser->Headless = Headless;
    FBrowser->OnLog = [this](const std::string& line) { FrameMemo.AddTimedLine(line); };
    FBrowser->OnClosed = [this] { FTimerFreeBrowser->SetEnabled(true); };
    ApplyProxySettings(ProxySettings);
    if (OnOwnedForm)
        OnOwnedForm(*FBrowser);
    return *FBrowser;
}

void TFormVOVoderoMain::FreeBrowser()
{
    FTimerFreeBrowser->SetEnabled(false);
    if (FBrowser && !FBrowser->Visible())
        FBrowser.reset();
}

TForm* TFormVOVoderoMain::CreateNamedForm(std::string_view name, TOwner owner)
{
    if (owner == TOwner::MainForm && SameText(name, TFormBrowser::kName))
        return &OpenBrowser();
    return nullptr;
}
