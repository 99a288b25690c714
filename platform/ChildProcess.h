// ChildProcess: a program run beside this one, spoken to over one socket of datagrams (a
// message a datagram) on the main loop. Nothing waits: messages and the child's end arrive
// as events. The child gets the socket as fd 3 and no other descriptor of ours, an address
// space limit, and dies with us (even by kill -9). The application installs the factory
// (platform/qt); without it no child starts.
#pragma once

#include <functional>
#include <memory>
#include <string>

class ChildProcess {
public:
    virtual ~ChildProcess() = default;

    // Starts the child; false, with the reason, when it cannot.
    virtual bool Start(std::string& error) = 0;
    // Sends one message; false when the child cannot take it (gone, or its socket full).
    virtual bool Send(const std::string& message) = 0;
    // Ends the child at once (SIGKILL) and reaps it; OnEnded is not called for it.
    virtual void Kill() = 0;
    // The child's process id; 0 when none runs.
    virtual int Pid() const = 0;

    // A message from the child: at most the first kMaxMessage + 1 bytes of its datagram, so a
    // longer one shows as too long.
    std::function<void(const std::string& message)> OnMessage;
    // The child ended by itself: how ("exited with code 1", "killed by signal 11").
    std::function<void(const std::string& how)> OnEnded;

    static constexpr size_t kMaxMessage = 8192;
};

using ChildProcessFactory = std::function<std::unique_ptr<ChildProcess>()>;

namespace detail {
inline ChildProcessFactory& BrowserProcessFactorySlot()
{
    static ChildProcessFactory factory;
    return factory;
}
} // namespace detail

// Installs what makes the browser's process (empty: none can be made).
inline void SetBrowserProcessFactory(ChildProcessFactory factory)
{
    detail::BrowserProcessFactorySlot() = std::move(factory);
}

// The browser's process, not started; nullptr when this program has none.
inline std::unique_ptr<ChildProcess> CreateBrowserProcess()
{
    auto& factory = detail::BrowserProcessFactorySlot();
    return factory ? factory() : nullptr;
}
