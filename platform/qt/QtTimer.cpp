#include "platform/qt/QtTimer.h"

QtTimer::QtTimer()
{
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
        // A copy, so that a slot may replace itself or free this timer.
        const std::function<void()> slot = OnTimer;
        if (slot)
            slot();
    });
}

void QtTimer::SetInterval(int ms)
{
    if (ms == FInterval)
        return;
    FInterval = ms;
    Apply();
}

void QtTimer::SetEnabled(bool enabled)
{
    if (enabled == FEnabled)
        return;
    FEnabled = enabled;
    Apply();
}

// A running timer restarts its interval when the interval changes.
void QtTimer::Apply()
{
    if (FEnabled && FInterval > 0)
        FTimer.start(FInterval);
    else
        FTimer.stop();
}

void InstallQtTimerFactory()
{
    SetTimerFactory([] { return std::make_unique<QtTimer>(); });
}
