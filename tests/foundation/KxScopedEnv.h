// An environment variable set for a scope and put back as it was after it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

class TScopedEnv {
public:
    TScopedEnv(const char* name, const char* value) : FName(name)
    {
        if (const char* v = std::getenv(name))
            FSaved = v;
        setenv(name, value, 1);
    }
    ~TScopedEnv() { FSaved ? setenv(FName, FSaved->c_str(), 1) : unsetenv(FName); }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* FName;
    std::optional<std::string> FSaved;
};
