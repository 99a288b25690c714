// What the test client prints of a tick: a legend of the columns and the exchange letters,
// and one line a tick with the values of its kind.
#pragma once

#include <string>

#include "foundation/KxTick2.h"

// Printed once, before the ticks.
extern const char* const kTickLegend;

// Exchange, scrip, kind, time, then the values of the kind, each as the record holds it
// (int32 fields signed; a trade's total quantity and the uint16 quantities unsigned).
std::string TickLine(const TTick2& t);
