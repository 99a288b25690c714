#include "console/tools/KxBrowser.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsString.h"
#include "platform/TextDecoder.h"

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

bool IsHtml(const std::string& mediaType)
{
    return mediaType.empty() || mediaType == "text/html" || mediaType == "application/xhtml+xml";
}

// Why a response shows no page, by its head; empty when it may.
std::string Refusal(const THttpResult& r, const std::string& url)
{
    const std::string type = MediaType(r.ContentType);
    if (r.Status != 200 || r.Error != 0 || r.TimedOut)
        return "Cannot load " + url + ": " + FailureOf(r);
    if (!IsHtml(type) && !StartsWithText(type, "text/"))
        return "Cannot show " + url + ": " + type + " is not a page";
    return {};
}

} // namespace

TFormBrowser::TFormBrowser() : TFormCustom(kName, TOwner::MainForm), FClient(CreateHttpClient())
{
    Caption = kCaption;
    FClient->SetMaxBodyBytes(kMaxPageBytes);
    FClient->OnBegin = [this](const THttpResult& r) {
        // An error status or a body that is no page ends the load before its body, which
        // could be long or endless, is read.
        if ((r.Status == 200 || r.Status >= 400) && !Refusal(r, UrlOf(r)).empty()) {
            FClient->Abort();
            LoadDone(r);
        }
    };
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
        ShowPage("", kBlank, true);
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

std::string TFormBrowser::UrlOf(const THttpResult& result) const
{
    return result.Url.empty() ? FLoadingUrl : result.Url;
}

void TFormBrowser::LoadDone(const THttpResult& result)
{
    const std::string url = UrlOf(result);
    const bool html = IsHtml(MediaType(result.ContentType));
    std::string bytes, error;
    std::string refusal = Refusal(result, url);
    const bool read = refusal.empty() && ReadWholeFile(FFolder + "/page", bytes, error);
    // Gone before the page is laid out: a layout that holds this process ends it.
    DropPageFile();
    if (!refusal.empty()) {
        StatusText = std::move(refusal);
    } else if (!read) {
        StatusText = "Cannot load " + url + ": " + error;
    } else {
        StatusText = "Done";
        EditAddress = url;
        ShowPage(DecodeText(bytes, result.ContentType, html), url, html);
    }
    Changed();
}

void TFormBrowser::ShowPage(std::string text, std::string url, bool html)
{
    PageText = std::move(text);
    PageUrl = std::move(url);
    PageIsHtml = html;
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
    // The folder goes too: a browser killed while a page holds its loop leaves nothing.
    std::error_code ec;
    std::filesystem::remove_all(FFolder, ec);
    FFolder.clear();
}

void TFormBrowser::Changed()
{
    if (OnChange)
        OnChange();
}
