/*
 * Splits a file into lines, dropping LF or CR LF endings, and writes lines back with CR LF, each
 * through one whole-file read or write.
 */
#include "connections/KxTextLines.h"

#include "foundation/KxUtilsFile.h"

bool ReadTextLines(const std::string& fileName, std::vector<std::string>& lines, std::string& error)
{
    lines.clear();
    std::string bytes;
    // The result is only returned: the split below still runs over whatever bytes holds after a
    // failed read.
    const bool whole = ReadWholeFile(fileName, bytes, error);
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        // A CR before the LF is dropped. For "ab\r\n" from 0, end is 3 and length is 2. The end >
        // at test stops an empty line from looking at the byte before it.
        const size_t length = end > at && bytes[end - 1] == '\r' ? end - at - 1 : end - at;
        lines.emplace_back(bytes, at, length);
        // Stepping past the LF ends the loop at the size, so "a\n" gives one line and no empty
        // trailing one.
        at = end + 1;
    }
    return whole;
}

bool WriteTextLines(const std::string& fileName, const std::vector<std::string>& lines, std::string& error)
{
    std::string text;
    for (const std::string& line : lines)
        text.append(line).append("\r\n");
    return WriteWholeFile(fileName, text, error);
}
