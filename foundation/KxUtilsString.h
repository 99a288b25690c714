// Text helpers: trimming, case-insensitive tests, integer reading, splitting, fixed fields.
// Case rules are ASCII, as in the files and message names the system handles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Blanks and control characters (everything up to ' ') removed at the ends.
std::string Trim(std::string_view text);
// The same without a copy: a view into the text.
std::string_view TrimView(std::string_view text);

std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);

// Decimal with an optional sign, or hexadecimal after '$' or "0x"; leading blanks allowed,
// nothing after the digits. False when the text is not an int32.
bool TryStrToInt(std::string_view text, int32_t& value);
int32_t StrToIntDef(std::string_view text, int32_t def);

// The text is at least as long as the prefix and begins with it, ignoring case.
bool StartsWithText(std::string_view text, std::string_view prefix);
// The same test, as the message layers name it when they match message names.
inline bool StartsWithTopic(std::string_view text, std::string_view prefix)
{
    return StartsWithText(text, prefix);
}
// StartsWithTopic against each prefix in turn.
bool StartsWithAnyOf(std::string_view text, const std::vector<std::string>& prefixes);

// Appends to list every trimmed part of the text between delimiters, and the trimmed rest,
// also when empty: "" gives one empty item, "1.2." gives "1", "2" and "".
void SplitToList(char delimiter, std::string_view text, std::vector<std::string>& list);

// A text from outside, made harmless for log lines and CSV rows: every control character
// becomes a blank (no line break forges a line), a comma ';' and a double quote '\'' (no
// column shifts). The length stays.
std::string LogSafeText(std::string_view text);

// The most characters of an outside text (a server's reason phrase, a header value, an
// address, a file name from an archive) that the program keeps where the text enters.
inline constexpr size_t kMaxOutsideText = 300;
// The text cut to at most maxChars characters (UTF-8; a character is never split), followed
// by "... (N more characters)" when something was cut; unchanged when it fits.
std::string CutOutsideText(std::string_view text, size_t maxChars = kMaxOutsideText);
// The most characters of one line a memo lays out or a log writes: a second guard behind the
// cut where text enters, since a memo lays out an unbroken line in time growing with its square.
inline constexpr size_t kMaxLineText = 1000;

// The characters of a fixed-width field up to the first zero byte, or all of them.
std::string CharArrayToString(const char* chars, size_t width);
template <size_t N>
std::string CharArrayToString(const char (&chars)[N])
{
    return CharArrayToString(chars, N);
}
