// The Qt loop of the platform tests: one application object for the whole program (the
// window tests' own when they made it first) and running the loop until a condition holds.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

inline QCoreApplication& App()
{
    if (QCoreApplication* made = QCoreApplication::instance())
        return *made;
    static int argc = 1;
    static char name[] = "kx_platform_qt_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the loop until done() or the time is up; returns done().
template <typename Done>
bool RunLoopUntil(Done done, int ms = 2000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return done();
}
