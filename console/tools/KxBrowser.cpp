#include "console/tools/KxBrowser.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "console/tools/KxPageCost.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsString.h"

namespace {

bool IsHttpAddress(std::string_view url)
{
    return StartsWithText(url, "http://") || StartsWithText(url, "https://");
}

// The media type of a "Content-Type" value, lower case, without its parameters.
std::string MediaType(std::string_view contentType)
{
    return LowerCase(Trim(contentType.substr(0, contentType.find(';'))));
}

// Why a load that ended did not bring a page.
std::string FailureOf(const THttpResult& r)
{
    if (r.Error != 0 || r.TimedOut)
        return r.ErrorText.empty() ? std::string("no answer") : r.ErrorText;
    if (r.Status == 0)
        return "no answer";
    return std::to_string(r.Status) + (r.Reason.empty() ? "" : " " + r.Reason);
}

} // namespace

TFormBrowser::TFormBrowser() : TFormCustom(kName, TOwner::MainForm), FClient(CreateHttpClient())
{
    Caption = kCaption;
    FClient->SetMaxBodyBytes(kMaxPageBytes);
    FClient->OnDone = [this](const THttpResult& r) { LoadDone(r); };
}

TFormBrowser::~TFormBrowser()
{
    if (auto gone = std::move(OnDestroy))
        gone();
    FClient->Abort();
    if (!FFolder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(FFolder, ec);
    }
}

bool TFormBrowser::EditAddressKeyPress(char key)
{
    if (key != kEnter)
        return false;
    ButtonGoClick();
    return true;
}

void TFormBrowser::Navigate(const std::string& address)
{
    if (Loading()) {
        FClient->Abort();
        DropPageFile();
    }
    const std::string url = Trim(address);
    EditAddress = url;
    if (SameText(url, kBlank)) {
        ShowPage("", kBlank, true, "");
        StatusText.clear();
    } else if (url.empty()) {
        StatusText = "No address to load";
    } else if (!IsHttpAddress(url)) {
        StatusText = "Not an http or https address: " + url;
    } else {
        std::string error;
        const std::string file = PageFile(error);
        if (!file.empty() && FClient->Get(url, file, error)) {
            FLoadingUrl = url;
            StatusText = "Loading " + url;
        } else {
            StatusText = "Cannot load " + url + ": " + error;
        }
    }
    Changed();
}

void TFormBrowser::ButtonStopClick()
{
    if (!Loading())
        return;
    FClient->Abort();
    DropPageFile();
    StatusText = "Stopped";
    Changed();
}

void TFormBrowser::FormClose()
{
    if (Loading()) {
        FClient->Abort();
        DropPageFile();
        StatusText = "Stopped";
    }
    TFormCustom::FormClose();
    if (OnClosed)
        OnClosed();
}

void TFormBrowser::LoadDone(const THttpResult& result)
{
    const std::string url = result.Url.empty() ? FLoadingUrl : result.Url;
    std::string text, error;
    const std::string type = MediaType(result.ContentType);
    const bool html = type.empty() || type == "text/html" || type == "application/xhtml+xml";
    if (result.Status != 200 || result.Error != 0 || result.TimedOut)
        StatusText = "Cannot load " + url + ": " + FailureOf(result);
    else if (!html && !StartsWithText(type, "text/"))
        StatusText = "Cannot show " + url + ": " + type + " is not a page";
    else if (!ReadWholeFile(FFolder + "/page", text, error))
        StatusText = "Cannot load " + url + ": " + error;
    else if (html && HtmlLayoutCost(text, kMaxLayoutCost) > kMaxLayoutCost)
        StatusText = "Cannot show " + url + ": the page is too complex to lay out";
    else {
        EditAddress = url;
        StatusText = "Done";
        ShowPage(std::move(text), url, html, result.ContentType);
    }
    DropPageFile();
    Changed();
}

void TFormBrowser::ShowPage(std::string text, std::string url, bool html, std::string contentType)
{
    PageText = std::move(text);
    PageUrl = std::move(url);
    PageIsHtml = html;
    PageContentType = std::move(contentType);
    if (OnPage)
        OnPage();
}

std::string TFormBrowser::PageFile(std::string& error)
{
    if (FFolder.empty()) {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "ZiDEZozizu-browser.XXXXXX").string();
        // mkdtemp makes the folder new and owner-only, or fails.
        if (ec || !::mkdtemp(pattern.data())) {
            error = "no private folder for the page: " + (ec ? ec.message() : std::string(std::strerror(errno)));
            return {};
        }
        FFolder = pattern;
    }
    return FFolder + "/page";
}

void TFormBrowser::DropPageFile()
{
    if (FFolder.empty())
        return;
    std::error_code ec;
    std::filesystem::remove(FFolder + "/page", ec);
}

void TFormBrowser::Changed()
{
    if (OnChange)
        OnChange();
}
