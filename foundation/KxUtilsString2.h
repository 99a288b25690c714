// Text helpers for fixed-width display columns.
#pragma once

#include <string>
#include <string_view>

// The trimmed text behind as many blanks as it falls short of the width; a longer text
// comes back trimmed and uncut.
std::string PadLeft(std::string_view text, int width);

// Every '0' at the start becomes a blank, up to the first other character.
void LeadingZerosToBlanks(std::string& text);
