// Stream helpers for received bodies.
#pragma once

#include <string>

#include "foundation/KxMemoryStream.h"

// The whole content from position 0 (the position is moved to 0 first); empty for no stream.
std::string StreamToString(TMemoryStream* stream);
