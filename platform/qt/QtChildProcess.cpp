#include "platform/qt/QtChildProcess.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kChildFd = 3;

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

std::string HowItEnded(int status)
{
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exited with code " + std::to_string(WEXITSTATUS(status));
}

// Between fork and exec only async-signal-safe calls: a failure ends the child with 127.
[[noreturn]] void RunChild(int socket, pid_t parent, uint64_t addressLimit, const char* program, char* const* argv)
{
    // The parent may have died before the death signal was asked for.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit limit{addressLimit, addressLimit};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        ::_exit(127);
    if (socket == kChildFd) {
        if (::fcntl(kChildFd, F_SETFD, 0) != 0)
            ::_exit(127);
    } else if (::dup2(socket, kChildFd) != kChildFd) {
        ::_exit(127);
    }
    ::syscall(SYS_close_range, kChildFd + 1, ~0U, 0);
    ::execv(program, argv);
    ::_exit(127);
}

} // namespace

QtChildProcess::QtChildProcess(std::string program, std::vector<std::string> args, uint64_t addressLimit)
    : FProgram(std::move(program)), FArgs(std::move(args)), FAddressLimit(addressLimit)
{
}

QtChildProcess::~QtChildProcess()
{
    *FAlive = false;
    Kill();
}

bool QtChildProcess::Start(std::string& error)
{
    if (FPid != 0) {
        error = "already running";
        return false;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) {
        error = Reason("socketpair");
        return false;
    }
    // The child's end blocks: it is the child's own loop that waits on it.
    ::fcntl(pair[1], F_SETFL, ::fcntl(pair[1], F_GETFL) & ~O_NONBLOCK);
    std::vector<char*> argv{FProgram.data()};
    for (std::string& a : FArgs)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        RunChild(pair[1], parent, FAddressLimit, FProgram.c_str(), argv.data());
    ::close(pair[1]);
    if (pid < 0) {
        error = Reason("fork");
        ::close(pair[0]);
        return false;
    }
    FPid = pid;
    FSocket = pair[0];
    FPidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (FPidFd < 0) {
        error = Reason("pidfd_open");
        Kill();
        return false;
    }
    FReadable = new QSocketNotifier(FSocket, QSocketNotifier::Read);
    QObject::connect(FReadable, &QSocketNotifier::activated, [this] { ReadMessages(); });
    FExited = new QSocketNotifier(FPidFd, QSocketNotifier::Read);
    QObject::connect(FExited, &QSocketNotifier::activated, [this] { Reap(); });
    return true;
}

bool QtChildProcess::Send(const std::string& message)
{
    return FSocket >= 0 &&
           ::send(FSocket, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
}

void QtChildProcess::ReadMessages()
{
    // A datagram past kMaxMessage arrives cut to kMaxMessage + 1 bytes, the rest dropped.
    char buffer[kMaxMessage + 1];
    // Bounded per event, so that a chatty child cannot hold the loop.
    for (int i = 0; i < 64 && FSocket >= 0; ++i) {
        const ssize_t n = ::recv(FSocket, buffer, sizeof buffer, 0);
        if (n > 0) {
            const std::shared_ptr<bool> alive = FAlive;
            if (OnMessage)
                OnMessage(std::string(buffer, static_cast<size_t>(n)));
            if (!*alive)
                return;
            continue;
        }
        if ((n == 0 || (errno != EAGAIN && errno != EINTR)) && FReadable)
            // The child closed its end; its exit comes through the pidfd.
            FReadable->setEnabled(false);
        return;
    }
}

void QtChildProcess::Reap()
{
    int status = 0;
    if (FPid == 0 || ::waitpid(FPid, &status, WNOHANG) != FPid)
        return;
    FPid = 0;
    Release();
    if (OnEnded)
        OnEnded(HowItEnded(status));
}

void QtChildProcess::Kill()
{
    if (FPid != 0) {
        ::kill(FPid, SIGKILL);
        // A child killed ends at once: this wait is for the kernel, not for the child.
        while (::waitpid(FPid, nullptr, 0) < 0 && errno == EINTR) {
        }
        FPid = 0;
    }
    Release();
}

void QtChildProcess::Release()
{
    for (QSocketNotifier* n : {FReadable, FExited})
        if (n) {
            n->setEnabled(false);
            n->deleteLater();
        }
    FReadable = FExited = nullptr;
    if (FSocket >= 0)
        ::close(FSocket);
    if (FPidFd >= 0)
        ::close(FPidFd);
    FSocket = FPidFd = -1;
}

bool IsSocketFromParent(int fd, std::string& why)
{
    int type = 0;
    int domain = 0;
    ucred peer{};
    socklen_t typeSize = sizeof type;
    socklen_t domainSize = sizeof domain;
    socklen_t peerSize = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0) {
        why = Reason(("descriptor " + std::to_string(fd)).c_str());
        return false;
    }
    if (type != SOCK_SEQPACKET || ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &domainSize) != 0 ||
        domain != AF_UNIX) {
        why = "descriptor " + std::to_string(fd) + " is another kind of socket";
        return false;
    }
    // A pair's credentials are those of the process that made it.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.pid != ::getppid()) {
        why = "descriptor " + std::to_string(fd) + " is not this process's parent's";
        return false;
    }
    return true;
}

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif
// AddressSanitizer reserves terabytes of shadow address space as a program starts, so the
// browser of a sanitizer build could not start under the limit: it runs unbounded there.
constexpr uint64_t kBrowserAddressLimit = kAddressSanitizer ? RLIM_INFINITY : 2ull << 30;
} // namespace

void InstallQtBrowserProcessFactory(const std::string& exeFileName)
{
    SetBrowserProcessFactory([exeFileName] {
        return std::make_unique<QtChildProcess>(exeFileName, std::vector<std::string>{"--browser"},
                                                kBrowserAddressLimit);
    });
}
