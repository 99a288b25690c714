#include "app/KxBrowserProcess.h"

#include <QApplication>

#include <csignal>

#include "platform/qt/CurlHttpClient.h"
#include "platform/qt/QtTextDecoder.h"
#include "platform/qt/QtTimer.h"
#include "ui/tools/KxBrowserChild.h"

int RunBrowserProcess(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    int exitCode = 0;
    {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        InstallQtTimerFactory();
        InstallCurlHttpClientFactory();
        InstallQtTextDecoder();
        TBrowserChild child(3);
        child.OnDone = [](int code) { QCoreApplication::exit(code); };
        exitCode = QApplication::exec();
    }
    SetHttpClientFactory(nullptr);
    SetTextDecoder(nullptr);
    SetTimerFactory(nullptr);
    return exitCode;
}
