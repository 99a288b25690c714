// Writes tags as a compound index file (layout in XbCdxFormat.h): the directory header,
// each tag's header, its leaves packed full in key order, the interior levels above them,
// and the directory's own tree last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/xbase/XbTag.h"

// The file's bytes for the tags (no FOR clause, not unique, ascending) of a table of
// recordCount records. False when the file would pass the 4 GiB its offsets can reach.
bool XbBuildCdx(const std::vector<const TXbTag*>& tags, uint32_t recordCount, std::vector<uint8_t>& out,
                std::string& error);
