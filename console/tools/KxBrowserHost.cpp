#include "console/tools/KxBrowserHost.h"

#include "console/tools/KxBrowser.h"
#include "console/tools/KxBrowserPipe.h"
#include "foundation/KxErrorLogSlot.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsString.h"

TFormBrowserHost::TFormBrowserHost() : TFormCustom(TFormBrowser::kName, TOwner::MainForm), FTimerWatch(CreateTimer())
{
    Caption = TFormBrowser::kCaption;
    RestoreWindowState();
    FTimerWatch->SetInterval(kWatchMs);
    FTimerWatch->OnTimer = [this] { Watch(); };
}

TFormBrowserHost::~TFormBrowserHost() { EndBrowser(); }

void TFormBrowserHost::FormShow()
{
    if (FChild || FOwnerWait > 0)
        return;
    if (Headless) {
        if (OnLog)
            OnLog("Internal Browser: no display, so no browser is started");
        return;
    }
    TBrowserMessage show;
    if (!ShowMessage(TFormBrowser::kBlank, show)) {
        // The main window is not placed yet (a start): the browser waits for it.
        FOwnerWait = kOwnerWaitTicks;
        FTimerWatch->SetEnabled(true);
        return;
    }
    StartBrowser(TFormBrowser::kBlank);
}

void TFormBrowserHost::FormClose()
{
    EndBrowser();
    TFormCustom::FormClose();
    if (OnClosed)
        OnClosed();
}

void TFormBrowserHost::SetProxy(const THttpProxy& proxy)
{
    FProxy = proxy;
    if (FChild)
        FChild->Send(EncodeBrowserMessage({.Kind = TBrowserMessageKind::Proxy, .Proxy = FProxy}));
}

void TFormBrowserHost::SetQuestionUp(bool up)
{
    if (FChild)
        FChild->Send(EncodeBrowserMessage({.Kind = TBrowserMessageKind::Question, .QuestionUp = up}));
}

bool TFormBrowserHost::StartBrowser(const std::string& address)
{
    FChild = CreateBrowserProcess();
    std::string error = "this program has no browser process";
    if (!FChild || !FChild->Start(error)) {
        FChild.reset();
        Say("The Internal Browser cannot start: " + error + "; the server runs on");
        Close();
        return false;
    }
    FChild->OnMessage = [this](const std::string& bytes) { Message(bytes); };
    FChild->OnEnded = [this](const std::string& how) { Ended(how); };
    FAddress = address;
    FSilent = 0;
    FSpoke = false;
    // The socket holds both before the browser reads: its first page goes through the proxy.
    FChild->Send(EncodeBrowserMessage({.Kind = TBrowserMessageKind::Proxy, .Proxy = FProxy}));
    TBrowserMessage show;
    ShowMessage(address, show);
    FChild->Send(EncodeBrowserMessage(show));
    if (QuestionUp())
        SetQuestionUp(true);
    FTimerWatch->SetEnabled(true);
    return true;
}

bool TFormBrowserHost::ShowMessage(const std::string& address, TBrowserMessage& show) const
{
    show = {.Kind = TBrowserMessageKind::Show, .Address = address, .Bounds = Bounds, .State = WindowState};
    if ((Bounds.Width > 0 && Bounds.Height > 0) || !OwnerPlace)
        return true;
    // The main window is in this process: the browser opens beside it as the other tool windows do.
    if (OwnerPlace(show.OwnerFrame, show.OwnerClient, show.OwnerMenusFoot))
        return true;
    show.OwnerFrame = show.OwnerClient = {};
    show.OwnerMenusFoot = 0;
    return false;
}

void TFormBrowserHost::Message(const std::string& bytes)
{
    TBrowserMessage m;
    std::string why;
    if (!DecodeBrowserMessage(bytes, m, why)) {
        EndBrowser();
        Say("The Internal Browser was ended: it sent " + why + "; the server runs on");
        Close();
        return;
    }
    FSilent = 0;
    FSpoke = true;
    switch (m.Kind) {
    case TBrowserMessageKind::Page:
        // Said in the log if the page holds the browser: no control character forges a line.
        FAddress = LogSafeText(CutOutsideText(m.Address));
        break;
    case TBrowserMessageKind::Bounds:
        if (m.Bounds.Width > 0 && m.Bounds.Height > 0) {
            Bounds = m.Bounds;
            WindowState = m.State;
        }
        break;
    case TBrowserMessageKind::Closed:
        // The operator closed the window: the browser has let go of its page folder.
        Close();
        break;
    case TBrowserMessageKind::Alive:
    case TBrowserMessageKind::Proxy:
    case TBrowserMessageKind::Show:
    case TBrowserMessageKind::Question:
        break;
    }
}

void TFormBrowserHost::Ended(const std::string& how)
{
    FChild.reset();
    FTimerWatch->SetEnabled(false);
    Say("The Internal Browser ended (" + how + "); the server runs on");
    Close();
}

void TFormBrowserHost::Watch()
{
    if (!FChild && FOwnerWait > 0) {
        TBrowserMessage show;
        if (ShowMessage(TFormBrowser::kBlank, show) || --FOwnerWait == 0) {
            FOwnerWait = 0;
            StartBrowser(TFormBrowser::kBlank);
        }
        return;
    }
    if (!FChild || ++FSilent < (FSpoke ? kSilentTicks : kStartTicks))
        return;
    const std::string seconds = std::to_string(FSilent * kWatchMs / 1000);
    EndBrowser();
    // One that never spoke would not come up the next time either.
    if (!FSpoke) {
        Say("The Internal Browser did not start within " + seconds + " s and was ended; the server runs on");
        Close();
        return;
    }
    Say("Page too costly to show: " + FAddress + "; the Internal Browser did not answer for " + seconds +
        " s and was ended, a fresh one opens");
    StartBrowser(TFormBrowser::kBlank);
}

void TFormBrowserHost::EndBrowser()
{
    FOwnerWait = 0;
    FTimerWatch->SetEnabled(false);
    if (FChild)
        FChild->Kill();
    FChild.reset();
}

void TFormBrowserHost::Say(const std::string& line)
{
    if (OnLog)
        OnLog(line);
    ToErrorLog(Name, "Error", line);
}
