// The Qt loop of the platform tests: one application object for the whole program (the
// window tests' own when they made it first), running the loop until a condition holds, and
// the loop's longest stall.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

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

// The longest the loop went without running a timer due every few milliseconds, from its
// making (or the last Reset) on: how long the loop was held.
class TLoopGap {
public:
    TLoopGap()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 now = FClock.elapsed();
            FLongest = std::max(FLongest, now - FLast);
            FLast = now;
        });
        FTimer.start(5);
        Reset();
    }
    void Reset()
    {
        FClock.start();
        FLast = 0;
        FLongest = 0;
    }
    // Counts the stall still running too.
    qint64 LongestMs() const { return std::max(FLongest, FClock.elapsed() - FLast); }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    qint64 FLongest = 0;
};
