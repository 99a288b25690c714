// The work Qt's rich text does to lay out an HTML page, estimated in one pass over its tags,
// so that a page whose layout would hold the program's loop is refused before it is shown.
// Each element counts 1, doubled for every table it lies in (a nested table is laid out
// again for each table around it, so a page of a few hundred bytes can take hours) and
// grown with its nesting depth (parsing walks the elements around each one). A unit is
// some 20 to 80 microseconds of parsing and layout on a current machine (nested tables
// are overestimated); text costs far less and is not counted. Comments, and the text of
// scripts and style sheets, hold no elements. Any bytes are read safely.
#pragma once

#include <cstdint>
#include <string_view>

// The page's cost in units, counted until it passes budget (then some value above it).
int64_t HtmlLayoutCost(std::string_view html, int64_t budget);
