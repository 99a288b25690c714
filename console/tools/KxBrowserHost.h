// TFormBrowserHost: the "Internal Browser" as the server holds it. The window itself, which
// fetches, parses and lays out pages, runs in a process of its own (ChildProcess; the
// browser's side is ui/tools/KxBrowserChild): no page's layout can be told in advance to be
// short, so none is done on the server's loop. This form stands for that window in the
// server: it is shown while the browser runs (so the open-forms file lists it), keeps its
// place (the browser reports its moves; the server alone writes the state files), and hands
// it the internet settings' proxy over the socket. While a question box of the server is up
// the browser is told so and steps down under it (its window stays on top otherwise).
//
// The server watches the browser: one whose loop stops saying it is alive for a few seconds
// is ended, the operator told that the page was too costly to show, and a fresh window opens
// on the empty page. One that ends by itself (a crash, a kill), cannot start or does not come
// up, is said in the log and the error log and the form closes; the server runs on. Without a display no
// browser starts. The browser ends with this form, and with the server however it ends.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "foundation/KxCustomForm.h"
#include "platform/ChildProcess.h"
#include "platform/Http.h"
#include "platform/Timer.h"

struct TBrowserMessage;

class TFormBrowserHost : public TFormCustom {
public:
    // The watch's tick; a browser silent for kSilentTicks of them (kStartTicks before it first
    // spoke: starting Qt takes longer than any page should) is held.
    static constexpr int kWatchMs = 1000;
    static constexpr int kSilentTicks = 3;
    static constexpr int kStartTicks = 15;
    static constexpr int kOwnerWaitTicks = 2;

    TFormBrowserHost();
    // Ends the browser; saves the window's place.
    ~TFormBrowserHost() override;

    // Starts the browser each time the form is shown (unless one runs, or headless).
    void FormShow() override;
    // Ends the browser, then tells the owner (OnClosed), which frees the form.
    void FormClose() override;

    // The proxy for the browser's pages, now and for every browser started later.
    void SetProxy(const THttpProxy& proxy);
    const THttpProxy& Proxy() const { return FProxy; }
    // Tells the browser that a question box is up or down (a browser started later asks
    // QuestionUp() itself).
    void SetQuestionUp(bool up);
    // The browser's process id; 0 when none runs.
    int BrowserPid() const { return FChild ? FChild->Pid() : 0; }
    Timer& TimerWatch() { return *FTimerWatch; }

    // No display: no browser is started.
    bool Headless = false;
    // A line for the operator's log (the main form's memo).
    std::function<void(const std::string&)> OnLog;
    // The form closed; its owner frees it (never from inside this call).
    std::function<void()> OnClosed;
    // Where the main window stands, for a window with no place kept (set by the windows):
    // its frame, its client area and the foot of its menus; false while it has none (not yet
    // placed: the browser's start then waits for it kOwnerWaitTicks of the watch at most).
    std::function<bool(TWindowBounds& frame, TWindowBounds& client, int32_t& menusFoot)> OwnerPlace;

private:
    // Starts a browser showing that address; false when it cannot (said).
    bool StartBrowser(const std::string& address);
    // The Show message; false while the main window's place is awaited.
    bool ShowMessage(const std::string& address, TBrowserMessage& show) const;
    void Message(const std::string& bytes);
    void Ended(const std::string& how);
    void Watch();
    void EndBrowser();
    // Said in the log and the error log.
    void Say(const std::string& line);

    std::unique_ptr<ChildProcess> FChild;
    std::unique_ptr<Timer> FTimerWatch;
    THttpProxy FProxy;
    // The address the browser last said it lays out (cut and made log-safe where it entered).
    std::string FAddress;
    int FSilent = 0;
    bool FSpoke = false;
    // Watch ticks left to wait for the main window's place before the browser starts.
    int FOwnerWait = 0;
};
