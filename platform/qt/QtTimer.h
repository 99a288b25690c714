// Timers on Qt's event loop, behind the Timer interface.
#pragma once

#include <QTimer>

#include "platform/Timer.h"

// A Timer over QTimer. An interval of 0 or less never fires, whatever the enabled state.
class QtTimer final : public Timer {
public:
    QtTimer();
    void SetInterval(int ms) override;
    int Interval() const override { return FInterval; }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return FEnabled; }

private:
    void Apply();

    QTimer FTimer;
    int FInterval = 1000;
    bool FEnabled = false;
};

// Makes CreateTimer() give QtTimers; the application calls it once its QCoreApplication exists.
void InstallQtTimerFactory();
