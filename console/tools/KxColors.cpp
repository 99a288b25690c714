#include "console/tools/KxColors.h"

#include <cstdio>

TColor ColorToRGB(TColor color)
{
    if (color == clNone)
        return clWhite;
    if ((static_cast<uint32_t>(color) & 0xFF000000u) != 0xFF000000u)
        return color & 0xFFFFFF;
    // The system colours' standard values.
    switch (color) {
    case clWindow: return clWhite;
    case clWindowText: return clBlack;
    case clBtnFace: return RGB(240, 240, 240);
    case clHighlight: return RGB(0, 120, 215);
    case clHighlightText: return clWhite;
    case clInfoBk: return RGB(255, 255, 225);
    default: return clBlack;
    }
}

int RedOf(TColor color) { return ColorToRGB(color) & 0xFF; }
int GreenOf(TColor color) { return ColorToRGB(color) >> 8 & 0xFF; }
int BlueOf(TColor color) { return ColorToRGB(color) >> 16 & 0xFF; }

std::string ColorToHtml(TColor color)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", RedOf(color), GreenOf(color), BlueOf(color));
    return text;
}
