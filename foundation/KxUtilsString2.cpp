#include "foundation/KxUtilsString2.h"

#include "foundation/KxUtilsString.h"

std::string PadLeft(std::string_view text, int width)
{
    std::string s = Trim(text);
    const int shortBy = width - static_cast<int>(s.size());
    if (shortBy > 0)
        s.insert(0, static_cast<size_t>(shortBy), ' ');
    return s;
}

void LeadingZerosToBlanks(std::string& text)
{
    for (char& c : text) {
        if (c != '0')
            break;
        c = ' ';
    }
}
