// Colours as the grid settings files keep them: 32 bits, red in the lowest byte, then green,
// then blue; a value with the top byte set names a system colour, resolved to its present
// value when drawn or exported.
#pragma once

#include <cstdint>
#include <string>

using TColor = int32_t;

constexpr TColor RGB(int r, int g, int b) { return r | g << 8 | b << 16; }

inline constexpr TColor clBlack = RGB(0, 0, 0);
inline constexpr TColor clWhite = RGB(255, 255, 255);
inline constexpr TColor clRed = RGB(255, 0, 0);
inline constexpr TColor clBlue = RGB(0, 0, 255);
inline constexpr TColor clNavy = RGB(0, 0, 128);
// No colour (the active row's colour when there is none).
inline constexpr TColor clNone = 0x1FFFFFFF;
// System colours.
inline constexpr TColor clWindow = static_cast<TColor>(0xFF000005);
inline constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);
inline constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
inline constexpr TColor clHighlight = static_cast<TColor>(0xFF00000D);
inline constexpr TColor clHighlightText = static_cast<TColor>(0xFF00000E);
inline constexpr TColor clInfoBk = static_cast<TColor>(0xFF000018);

// The red, green and blue of a colour, system colours resolved (clNone: white).
TColor ColorToRGB(TColor color);
int RedOf(TColor color);
int GreenOf(TColor color);
int BlueOf(TColor color);
// "#rrggbb" in lower case.
std::string ColorToHtml(TColor color);
