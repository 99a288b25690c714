// printf-style text formatting in the manner the console's log lines expect.
#pragma once

#include <cstdarg>
#include <string>

// Format("%5d %s", n, text.c_str()): the C format rules, checked by the compiler.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list args);

// Appends to an existing string without a temporary, for lines built piece by piece.
void AppendFormat(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
