// printf-style text formatting in the manner the console's log lines expect.
#pragma once

#include <cstdarg>
#include <string>

// Format("%5d %s", n, text.c_str()): the C format rules, checked by the compiler.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list args);

// A number in the general form: at most 15 significant digits, no trailing zeros, an exponent
// only for very large or small values, written "1E20" and "1E-5" ("NAN", "INF", "-INF" for
// the others). out holds 32 bytes at least; returns the length.
int FormatFloatGeneral(double value, char* out);
std::string FloatToStr(double value);

// Appends to an existing string without a temporary, for lines built piece by piece.
void AppendFormat(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
