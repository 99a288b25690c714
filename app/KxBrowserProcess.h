// The program in its browser role ("--browser"), started by the server with its socket as
// fd 3: the "Internal Browser" window alone, until it closes or the server goes.
#pragma once

inline constexpr const char* kBrowserRole = "--browser";

int RunBrowserProcess(int argc, char** argv);
