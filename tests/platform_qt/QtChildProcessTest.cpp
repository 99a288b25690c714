// Real children over the socket: what they get from us (the socket as fd 3, none of our
// other descriptors, the address space limit), messages both ways, how they end, and that
// none outlives a parent killed by -9.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "platform/qt/QtChildProcess.h"
#include "tests/platform_qt/QtTestLoop.h"

namespace {

struct TRun {
    explicit TRun(std::vector<std::string> args, std::string program = "/bin/sh")
        : Child(std::move(program), std::move(args), 1ull << 30)
    {
        App();
        Child.OnMessage = [this](const std::string& m) { Messages.push_back(m); };
        Child.OnEnded = [this](const std::string& how) { Ended = how; };
    }
    QtChildProcess Child;
    std::vector<std::string> Messages;
    std::string Ended;
};

// Whether the process is gone (or a zombie nobody reaps here).
bool Gone(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const size_t paren = line.rfind(')');
    return paren != std::string::npos && line.size() > paren + 2 && line[paren + 2] == 'Z';
}

TEST(QtChildProcessTest, TheChildHasItsSocketItsLimitAndNoneOfOurDescriptors)
{
    // A descriptor of ours that an exec would keep, as a listening socket or a lock might.
    const int null = ::open("/dev/null", O_RDONLY);
    const int ours = ::fcntl(null, F_DUPFD, 50); // clear of the child's fd 3
    ::close(null);
    ASSERT_GE(ours, 50);
    const std::string fd = "/proc/self/fd/" + std::to_string(ours);
    TRun run({"-c", "ulimit -v >&3; if test -e " + fd + "; then echo leaked >&3; else echo clean >&3; fi"});
    std::string error;
    ASSERT_TRUE(run.Child.Start(error)) << error;
    EXPECT_GT(run.Child.Pid(), 0);
    ASSERT_TRUE(RunLoopUntil([&] { return !run.Ended.empty(); }, 10'000));
    ::close(ours);
    EXPECT_EQ(run.Messages, (std::vector<std::string>{"1048576\n", "clean\n"}));
    EXPECT_EQ(run.Ended, "exited with code 0");
    EXPECT_EQ(run.Child.Pid(), 0);
}

TEST(QtChildProcessTest, MessagesGoBothWaysAndKillEndsTheChildSilently)
{
    TRun run({"-c", "exec cat <&3 >&3"});
    std::string error;
    ASSERT_TRUE(run.Child.Start(error)) << error;
    ASSERT_TRUE(run.Child.Send("ping"));
    ASSERT_TRUE(run.Child.Send(std::string("two\0fields", 10)));
    ASSERT_TRUE(RunLoopUntil([&] { return run.Messages.size() == 2; }, 10'000));
    EXPECT_EQ(run.Messages[0], "ping");
    EXPECT_EQ(run.Messages[1], std::string("two\0fields", 10));
    const int pid = run.Child.Pid();
    run.Child.Kill();
    EXPECT_EQ(run.Child.Pid(), 0);
    EXPECT_TRUE(Gone(pid));
    EXPECT_FALSE(run.Child.Send("late"));
    RunLoopUntil([] { return false; }, 100);
    EXPECT_EQ(run.Ended, "") << "a kill of ours is not news";
}

TEST(QtChildProcessTest, HowAChildEndedIsSaid)
{
    const struct {
        std::string Program;
        std::vector<std::string> Args;
        std::string How;
    } cases[] = {
        {"/bin/sh", {"-c", "exit 3"}, "exited with code 3"},
        {"/bin/sh", {"-c", "kill -SEGV $$"}, "killed by signal 11"},
        {"/nonexistent/program", {}, "exited with code 127"},
    };
    for (const auto& c : cases) {
        TRun run(c.Args, c.Program);
        std::string error;
        ASSERT_TRUE(run.Child.Start(error)) << error;
        EXPECT_TRUE(RunLoopUntil([&] { return !run.Ended.empty(); }, 10'000)) << c.How;
        EXPECT_EQ(run.Ended, c.How);
    }
}

// A parent killed by -9 runs no destructor: the child dies with it all the same.
TEST(QtChildProcessTest, NoChildOutlivesItsParentKilledByMinus9)
{
    App();
    int pids[2];
    ASSERT_EQ(::pipe2(pids, O_CLOEXEC), 0);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        QtChildProcess child("/bin/sleep", {"600"}, 1ull << 30);
        std::string error;
        const int pid = child.Start(error) ? child.Pid() : 0;
        [[maybe_unused]] const ssize_t n = ::write(pids[1], &pid, sizeof pid);
        ::pause();
        ::_exit(0);
    }
    ::close(pids[1]);
    pollfd ready{pids[0], POLLIN, 0};
    int pid = 0;
    ASSERT_EQ(::poll(&ready, 1, 10'000), 1);
    ASSERT_EQ(::read(pids[0], &pid, sizeof pid), static_cast<ssize_t>(sizeof pid));
    ::close(pids[0]);
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(Gone(pid));
    ::kill(parent, SIGKILL);
    ::waitpid(parent, nullptr, 0);
    EXPECT_TRUE(RunLoopUntil([&] { return Gone(pid); }, 10'000)) << "pid " << pid;
    if (!Gone(pid))
        ::kill(pid, SIGKILL);
}

} // namespace
