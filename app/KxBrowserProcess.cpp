/*
 * Runs the browser role: it refuses unless fd 3 is a socket handed down by the parent, then runs a
 * Qt loop holding one browser child on that socket until the child reports done. It clears the
 * factories it installed only after the application is gone.
 */
#include "app/KxBrowserProcess.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/qt/CurlHttpClient.h"
#include "platform/qt/QtChildProcess.h"
#include "platform/qt/QtTextDecoder.h"
#include "platform/qt/QtTimer.h"
#include "ui/tools/KxBrowserChild.h"

int RunBrowserProcess(int argc, char** argv)
{
    // Run by hand, fd 3 is whatever the shell left there: neither waited on nor written to.
    if (std::string why; !IsSocketFromParent(kBrowserSocket, why)) {
        std::fprintf(stderr, "ZiDEZozizu: %s is started by the server only (%s)\n", kBrowserRole, why.c_str());
        return 2;
    }
    // A write to a server that has gone then fails with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    int exitCode = 0;
    {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        InstallQtTimerFactory();
        InstallCurlHttpClientFactory();
        InstallQtTextDecoder();
        TBrowserChild child(kBrowserSocket);
        child.OnDone = [](int code) { QCoreApplication::exit(code); };
        exitCode = QApplication::exec();
    }
    // These come after the block, so the child and the application are destroyed before the
    // factories they used are unset.
    SetHttpClientFactory(nullptr);
    SetTextDecoder(nullptr);
    SetTimerFactory(nullptr);
    return exitCode;
}
