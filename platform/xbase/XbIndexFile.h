// The compound index file beside a table: where it lies, loading it when it holds exactly
// the table's tags for the records the table holds now, saving it (whole, or in steps that
// each hold the caller briefly), deleting it.
//
// A file is trusted only once it agrees with the records: besides its structure, the sum
// of each tag's entry digests must equal the same sum over the keys the records give. So a
// file left behind by a writer killed while its table changed, or by a program that
// changed the table and not its index, is never taken for the index of the table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/KxUtilsFile.h"
#include "platform/xbase/XbCdxWriter.h"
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

// A save of the index file: written as a new file beside it (TNewFile: nothing planted at
// either name is written through), then renamed over the old one, so the file is either the
// old index or the new, never a mix, wherever a kill falls. The tags are those of a table of
// count records at Start; they may change between steps (see XbCdxWriter.h) and must outlive
// the save or see it discarded.
class TXbIndexSave {
public:
    using TStep = TXbCdxWriter::TStep;

    // Makes the new file; false with the reason when it cannot (something other than a
    // regular file at the path included).
    bool Start(const std::string& path, std::vector<const TXbTag*> tags, uint32_t count, std::string& error);
    bool Active() const { return FWriter != nullptr; }
    // Writes up to `budget` entries' worth (TXbCdxWriter::Step); Done once the file is in
    // place. Failed (with the reason) leaves the old file as it was and the save ended.
    TStep Step(uint64_t budget, std::string& error);
    // Ends a save under way, its new file removed.
    void Discard();

private:
    std::string FPath;
    TNewFile FFile;
    std::unique_ptr<TXbCdxWriter> FWriter;
};

// The whole save at once.
bool XbSaveIndex(const std::string& path, const std::vector<const TXbTag*>& tags, uint32_t count,
                 std::string& error);

// Deletes the index file and, when there was one, clears the structural-index flag of the
// table (unless another opener holds the table). True when a file was deleted.
bool XbDeleteIndex(const std::string& indexPath, const std::string& tablePath);
