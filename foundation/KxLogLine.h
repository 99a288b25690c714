// The one way a log line reaches stderr (server.log when the program runs as a service).
#pragma once

#include <cstddef>
#include <string_view>

#include "foundation/KxUtilsString.h"

// A memo's line (kMaxLineText and its cut's note) with an owner's name or a repeat count
// still fits whole; anything longer is cut here, so no line passes a few KB.
inline constexpr size_t kMaxLogLine = kMaxLineText + 200;

// Writes the line, cut to kMaxLogLine characters, and a line break in one write, which keeps
// lines whole when several processes share the journal.
void WriteLogLine(std::string_view line);
