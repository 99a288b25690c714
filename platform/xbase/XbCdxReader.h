// Reads a compound index file (layout in XbCdxFormat.h) into the tags a table expects. It
// trusts nothing it reads: every offset, count and length is checked against its page and
// the file, a page is taken once at most (so no link can make a loop), the tree is no
// deeper than any real index, and the entries must rise strictly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/xbase/XbTag.h"

// Fills each tag with its entries from the file. The file must hold exactly these tags (by
// name), each with the same key expression and key length, no FOR clause, not unique and
// ascending, and one entry per record of a table of recordCount records; sums[i] gets the
// sum of tags[i]'s EntryHash over its entries. False with the reason on any fault or
// difference; the tags are then empty.
bool XbReadCdx(const uint8_t* data, size_t size, uint32_t recordCount, const std::vector<TXbTag*>& tags,
               std::vector<uint64_t>& sums, std::string& why);
