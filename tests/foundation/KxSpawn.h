// Programs the tests and benchmarks start: the child's descriptors set up before it runs,
// its arguments and environment as lists of texts, and -1 when it could not be started.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

extern char** environ;

// What the child's descriptors are when it starts; the rest it inherits.
class TSpawnFiles {
public:
    TSpawnFiles() { posix_spawn_file_actions_init(&FActions); }
    ~TSpawnFiles() { posix_spawn_file_actions_destroy(&FActions); }
    TSpawnFiles(const TSpawnFiles&) = delete;
    TSpawnFiles& operator=(const TSpawnFiles&) = delete;

    TSpawnFiles& Open(int fd, const std::string& path, int flags, mode_t mode = 0644)
    {
        posix_spawn_file_actions_addopen(&FActions, fd, path.c_str(), flags, mode);
        return *this;
    }
    TSpawnFiles& Dup(int from, int to)
    {
        posix_spawn_file_actions_adddup2(&FActions, from, to);
        return *this;
    }
    TSpawnFiles& Close(int fd)
    {
        posix_spawn_file_actions_addclose(&FActions, fd);
        return *this;
    }
    // Standard output and error both into one file, made afresh or appended to.
    TSpawnFiles& OutputTo(const std::string& path, bool append = false)
    {
        return Open(1, path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC)).Dup(1, 2);
    }
    TSpawnFiles& Quiet() { return OutputTo("/dev/null"); }

    const posix_spawn_file_actions_t* Actions() const { return &FActions; }

private:
    posix_spawn_file_actions_t FActions;
};

// Starts argv[0] (looked up in PATH when it holds no '/') with `env`, or the caller's
// environment when none is given; the child's process id, or -1.
inline pid_t SpawnProgram(std::vector<std::string> argv, const TSpawnFiles& files = TSpawnFiles(),
                          std::vector<std::string>* env = nullptr)
{
    auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> p;
        for (std::string& t : texts)
            p.push_back(t.data());
        p.push_back(nullptr);
        return p;
    };
    std::vector<char*> args = pointers(argv);
    std::vector<char*> envp = env ? pointers(*env) : std::vector<char*>();
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], files.Actions(), nullptr, args.data(), env ? envp.data() : environ) != 0)
        return -1;
    return pid;
}
