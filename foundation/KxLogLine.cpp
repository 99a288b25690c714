#include "foundation/KxLogLine.h"

#include <cstdio>
#include <string>

void WriteLogLine(std::string_view line)
{
    std::string text = CutOutsideText(line, kMaxLogLine);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
}
