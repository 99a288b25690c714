// The program in its browser role ("--browser"), started by the server with its socket as
// fd 3: the "Internal Browser" window alone, until it closes or the server goes.
#pragma once

inline constexpr const char* kBrowserRole = "--browser";
inline constexpr int kBrowserSocket = 3;

int RunBrowserProcess(int argc, char** argv);
