// TFormBrowser ("Internal Browser"): a small browser window that stays on top and is freed
// when closed. "Go", or Enter in the address box, loads the typed address; the stop button
// stops loading. Pages come through the program's own HTTP client, so the internet
// settings' proxy applies to them as to the other downloads.
//
// Only http and https addresses are loaded ("about:blank", the address it opens with, is the
// empty page); anything else is refused with a line. A page may bring kMaxPageBytes at most.
// It is fetched into a folder of its own made afresh for each load (owner-only, so no link
// can be planted where it is written), read into memory, decoded and deleted with its folder. HTML and text
// pages are shown; a body of another type is not, nor is an error's, and both end their
// load as soon as the response's head tells. The window resolves a clicked link against the
// page's final address and loads it through Navigate; it loads no images or style sheets.
// It runs in the browser's own process (KxBrowserChild), never in the server's: no layout
// time of a page can be told in advance, so the server watches that process instead.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/KxCustomForm.h"
#include "platform/Http.h"

class TFormBrowser : public TFormCustom {
public:
    static constexpr const char* kName = "FormBrowser";
    static constexpr const char* kCaption = "Internal Browser";
    static constexpr const char* kBlank = "about:blank";
    static constexpr int64_t kMaxPageBytes = 4 * 1024 * 1024;
    static constexpr char kEnter = '\r';

    TFormBrowser();
    // The window goes first (OnDestroy); a running load is ended.
    ~TFormBrowser() override;

    // "Go": loads the address box.
    void ButtonGoClick() { Navigate(EditAddress); }
    // Enter loads the address box; returns whether the key was used.
    bool EditAddressKeyPress(char key);
    // Stops a running load; the page shown stays.
    void ButtonStopClick();
    // Puts the address into the box and loads it.
    void Navigate(const std::string& address);
    // Ends a running load, then tells the owner (OnClosed), which frees the form.
    void FormClose() override;

    bool Loading() const { return FClient->Busy(); }
    HttpClient& Client() { return *FClient; }
    // Where the running load's page is fetched to; empty when no load runs.
    const std::string& PageFolder() const { return FFolder; }

    // Controls.
    std::string EditAddress = kBlank;
    // The line under the page: what the last load came to.
    std::string StatusText;
    // The page shown: its text (UTF-8, as it is laid out), the address it came from (links
    // resolve against it), and whether it is HTML (else plain text).
    std::string PageText;
    std::string PageUrl = kBlank;
    bool PageIsHtml = true;

    // The form closed; its owner frees it (never from inside this call).
    std::function<void()> OnClosed;
    // The window's slots: the page changed; controls or the status line changed; the form
    // is being destroyed.
    std::function<void()> OnPage;
    std::function<void()> OnChange;
    std::function<void()> OnDestroy;

private:
    // The address a response came from (after redirects).
    std::string UrlOf(const THttpResult& result) const;
    void LoadDone(const THttpResult& result);
    // The page shown from now on.
    void ShowPage(std::string text, std::string url, bool html);
    // The load's file in the form's own folder, the folder made for the load; empty, with
    // the reason, when it cannot be made.
    std::string PageFile(std::string& error);
    // Deletes the load's file and its folder.
    void DropPageFile();
    void Changed();

    std::unique_ptr<HttpClient> FClient;
    std::string FFolder;
    std::string FLoadingUrl;
};
