// The server running as the program it is: headless (or with the environment a test gives
// it), in a volume of its own, with a copy of the program beside its settings file and its
// log lines in <volume>/server.log. It can be stopped (SIGTERM, and SIGKILL when it does not
// end) and started again on the same volume, as a restart would. Shared by the program
// tests and the benchmarks that run the server as a program; the program's path comes from
// KX_SERVER_EXE, or from the variable of that name when a benchmark compares another build.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/KxIniFile.h"
#include "tests/foundation/KxSpawn.h"

class TServerProcess {
public:
    explicit TServerProcess(std::string volume) : FVolume(std::move(volume))
    {
        std::filesystem::create_directories(Bin());
        const char* other = std::getenv("KX_SERVER_EXE");
        std::filesystem::copy_file(other && *other ? other : KX_SERVER_EXE, Bin() + "/ZiDEZozizu",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    ~TServerProcess() { Stop(); }
    TServerProcess(const TServerProcess&) = delete;
    TServerProcess& operator=(const TServerProcess&) = delete;

    // Settings the next start reads: integers go to [MUSR], texts to [MUSRS].
    void SetInt(const std::string& key, int32_t value) { Settings().WriteInteger("MUSR", key, value); }
    void SetText(const std::string& key, const std::string& value) { Settings().WriteString("MUSRS", key, value); }

    // Starts it with these variables added to the environment (the caller's own ZIDEZOZIZU_,
    // QT_QPA_PLATFORM and those of the names given left out).
    bool Start(const std::vector<std::string>& variables = {"ZIDEZOZIZU_HEADLESS=1"})
    {
        if (Running())
            return true;
        const auto given = [&variables](const char* e) {
            for (const std::string& v : variables)
                if (const size_t name = v.find('='); name != std::string::npos && std::strncmp(e, v.c_str(), name + 1) == 0)
                    return true;
            return false;
        };
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "ZIDEZOZIZU_", 11) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 &&
                !given(*e))
                env.emplace_back(*e);
        env.push_back("ZIDEZOZIZU_VOLUME=" + FVolume);
        env.insert(env.end(), variables.begin(), variables.end());
        FPid = SpawnProgram({Bin() + "/ZiDEZozizu"}, TSpawnFiles().OutputTo(LogName(), true), &env);
        return Running();
    }
    // SIGTERM and wait, SIGKILL after 10 s; the exit status (-1 when it was not running).
    int Stop()
    {
        if (!Running())
            return -1;
        ::kill(FPid, SIGTERM);
        const int status = WaitForExit(std::chrono::seconds(10));
        if (status != -1)
            return status;
        ::kill(FPid, SIGKILL);
        return WaitForExit(std::chrono::hours(1));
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

    // Its resident memory now, in KiB.
    long RssKiB() const
    {
        std::ifstream in("/proc/" + std::to_string(FPid) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::strtol(line.c_str() + 6, nullptr, 10);
        return 0;
    }

    // The CPU time the server used so far, in milliseconds.
    double CpuMs() const
    {
        std::FILE* f = std::fopen(("/proc/" + std::to_string(FPid) + "/stat").c_str(), "r");
        if (!f)
            return 0;
        char line[1024] = {};
        const size_t n = std::fread(line, 1, sizeof line - 1, f);
        std::fclose(f);
        line[n] = 0;
        // The fields after the command's closing parenthesis; utime and stime are 14 and 15.
        const char* p = std::strrchr(line, ')');
        unsigned long utime = 0, stime = 0;
        if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
            return 0;
        return 1000.0 * static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    std::string Log() const
    {
        std::ifstream in(LogName());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    const std::string& Volume() const { return FVolume; }

private:
    std::string Bin() const { return FVolume + "/bin"; }
    std::string LogName() const { return FVolume + "/server.log"; }
    TIniFile Settings() const { return TIniFile(Bin() + "/PersonalDetails_Reg.sdc"); }

    std::string FVolume;
    pid_t FPid = -1;
};
