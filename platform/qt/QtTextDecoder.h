// TextDecoder over Qt's string decoders.
#pragma once

#include <string>
#include <string_view>

#include "platform/TextDecoder.h"

std::string QtDecodeText(std::string_view bytes, std::string_view contentType, bool html);

// Makes DecodeText() use QtDecodeText.
void InstallQtTextDecoder();
