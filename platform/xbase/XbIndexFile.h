// The compound index file beside a table: where it lies, loading it when it holds exactly
// the table's tags for the records the table holds now, saving it whole, deleting it.
//
// A file is trusted only once it agrees with the records: besides its structure, the sum
// of each tag's entry digests must equal the same sum over the keys the records give. So a
// file left behind by a writer killed while its table changed, or by a program that
// changed the table and not its index, is never taken for the index of the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/xbase/XbTag.h"

enum class TXbIndexLoad { Loaded, Missing, Rejected };

// "X.dbf" gives "X.cdx" ("X.DBF" gives "X.CDX"); a name without that extension gets ".cdx"
// added.
std::string XbIndexPathFor(const std::string& tablePath);

// Fills the tags from the file at path for a table of count records of recordLength bytes
// from `records` (null when count is 0). Missing: there is no file; Rejected: why says
// what is wrong with it. The tags hold entries only when the result is Loaded.
TXbIndexLoad XbLoadIndex(const std::string& path, const uint8_t* records, uint32_t recordLength, uint32_t count,
                         const std::vector<TXbTag*>& tags, std::string& why);

// Writes the file whole as a new file beside it (TNewFile: nothing planted at either name
// is written through), then renames it over the old one, so the file is either the old
// index or the new, never a mix.
bool XbSaveIndex(const std::string& path, const std::vector<const TXbTag*>& tags, uint32_t count,
                 std::string& error);

// Deletes the index file and, when there was one, clears the structural-index flag of the
// table (unless another opener holds the table). True when a file was deleted.
bool XbDeleteIndex(const std::string& indexPath, const std::string& tablePath);
