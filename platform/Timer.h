// Timer: an interval event on the main loop. The application installs a factory that makes
// loop timers; without one (tests) timers are manual and fire only when told.
#pragma once

#include <functional>
#include <memory>

class Timer {
public:
    virtual ~Timer() = default;
    virtual void SetInterval(int ms) = 0;
    virtual int Interval() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;

    // Called on every expiry while enabled; an empty slot calls nothing.
    std::function<void()> OnTimer;
};

// A timer that fires only when Fire() is called, and only while enabled.
class ManualTimer final : public Timer {
public:
    void SetInterval(int ms) override { FInterval = ms; }
    int Interval() const override { return FInterval; }
    void SetEnabled(bool enabled) override { FEnabled = enabled; }
    bool Enabled() const override { return FEnabled; }

    // Returns whether the timer was enabled (and so fired).
    bool Fire()
    {
        if (!FEnabled)
            return false;
        if (OnTimer)
            OnTimer();
        return true;
    }

private:
    int FInterval = 1000;
    bool FEnabled = false;
};

using TimerFactory = std::function<std::unique_ptr<Timer>()>;

namespace detail {
inline TimerFactory& TimerFactorySlot()
{
    static TimerFactory factory;
    return factory;
}
} // namespace detail

// Installs the factory of loop timers (empty: manual timers).
inline void SetTimerFactory(TimerFactory factory) { detail::TimerFactorySlot() = std::move(factory); }

// Timers made from here on are manual, `last` pointing at the last one made (tests and
// benchmarks that fire a component's timer at hand; `last` must outlive the factory).
inline void SetManualTimerFactory(ManualTimer*& last)
{
    SetTimerFactory([&last] {
        auto made = std::make_unique<ManualTimer>();
        last = made.get();
        return std::unique_ptr<Timer>(std::move(made));
    });
}

// A new timer, 1000 ms and switched off, as components create them.
inline std::unique_ptr<Timer> CreateTimer()
{
    auto& factory = detail::TimerFactorySlot();
    std::unique_ptr<Timer> t = factory ? factory() : std::make_unique<ManualTimer>();
    t->SetInterval(1000);
    t->SetEnabled(false);
    return t;
}
