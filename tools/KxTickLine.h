// What the test client prints of a tick: a legend of the columns and the exchange letters,
// and one line a tick with the values of its kind.
#pragma once

#include <string>

#include "foundation/KxTick2.h"

// Printed once, before the ticks.
extern const char* const kTickLegend;

// Exchange, scrip, kind, time, then the values of the kind, each as the record holds it
// (the int32 fields signed, the uint16 ones unsigned).
std::string TickLine(const TTick2& t);
