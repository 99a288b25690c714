// The server program as a process in a volume of its own (a fresh test folder): a copy of
// the program in <volume>/bin beside its settings, started with ZIDEZOZIZU_VOLUME and the variables given,
// its stderr in <volume>/server.log. Shared by the program's tests and the benchmarks that
// measure the program.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/foundation/KxTestFolder.h"

extern char** environ;

class TProgramProcess {
public:
    explicit TProgramProcess(const std::string& program)
    {
        std::filesystem::create_directories(Volume / "bin");
        std::filesystem::copy_file(program, Volume / "bin/ZiDEZozizu");
    }
    // Stops it as a supervisor would: SIGTERM, then SIGKILL when it does not end.
    ~TProgramProcess()
    {
        if (FPid <= 0)
            return;
        ::kill(FPid, SIGTERM);
        if (WaitForExit(std::chrono::seconds(10)) == -1) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    TProgramProcess(const TProgramProcess&) = delete;
    TProgramProcess& operator=(const TProgramProcess&) = delete;

    // Starts it with these variables added to the environment (the caller's own
    // ZIDEZOZIZU_ and QT_QPA_PLATFORM left out); false when it cannot start.
    bool Start(const std::vector<std::string>& variables)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "ZIDEZOZIZU_", 11) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
                env.emplace_back(*e);
        env.push_back("ZIDEZOZIZU_VOLUME=" + Volume.Path());
        env.insert(env.end(), variables.begin(), variables.end());
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = Volume / "bin/ZiDEZozizu";
        char* argv[] = {exe.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, (Volume / "server.log").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
        if (posix_spawn(&FPid, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            FPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return FPid > 0;
    }
    bool Running() const { return FPid > 0; }
    void Signal(int sig) const { ::kill(FPid, sig); }

    // The exit status (128 + the signal when one ended it) once the process ended within
    // the time; -1 while it still runs.
    int WaitForExit(std::chrono::milliseconds within)
    {
        const auto until = std::chrono::steady_clock::now() + within;
        for (;;) {
            int status = 0;
            if (FPid > 0 && ::waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() >= until)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // The CPU time it used so far, in milliseconds.
    double CpuMs() const
    {
        const std::string stat = ProcFile("stat");
        // The fields after the command's closing parenthesis; utime and stime are 14 and 15.
        const size_t close = stat.rfind(')');
        unsigned long utime = 0, stime = 0;
        if (close == std::string::npos ||
            std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                        &stime) != 2)
            return 0;
        return 1000.0 * static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    // Its resident memory now, in KiB.
    long RssKiB() const
    {
        const std::string status = ProcFile("status");
        const size_t at = status.find("VmRSS:");
        return at == std::string::npos ? 0 : std::strtol(status.c_str() + at + 6, nullptr, 10);
    }

    std::string Log() const { return Volume.Read("server.log"); }

    // Its drive: settings, masters and day files go here before the start.
    TTestFolder Volume;

private:
    std::string ProcFile(const char* name) const
    {
        std::FILE* f = std::fopen(("/proc/" + std::to_string(FPid) + "/" + name).c_str(), "r");
        if (!f)
            return {};
        char text[4096] = {};
        const size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        return std::string(text, n);
    }

    pid_t FPid = -1;
};
