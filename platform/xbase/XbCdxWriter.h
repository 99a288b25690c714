// Writes tags as a compound index file (layout in XbCdxFormat.h) straight into a file, in
// steps of bounded work: the directory header, each tag's header, its leaves packed full in
// key order, the interior levels above them, and the directory's own tree last. Memory stays
// small whatever the size: a buffer of pages and the last key of each page of the level
// being built.
//
// The tags are read where they live and may change between steps: each step goes on after
// the last entry it took (found again by its bytes), and entries of records past the count
// given at the start are left out. So records appended meanwhile are not in this file, and a
// key changed meanwhile may be there as it was or as it is: the table writes the index again
// after such changes, and an open trusts a file only when it agrees with the records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/xbase/XbCdxFormat.h"
#include "platform/xbase/XbTag.h"

class TXbCdxWriter {
public:
    enum class TStep { More, Done, Failed };

    // For the tags (no FOR clause, not unique, ascending) of a table of recordCount records,
    // written to fd from offset 0. The tags must outlive the writer.
    TXbCdxWriter(int fd, std::vector<const TXbTag*> tags, uint32_t recordCount);
    ~TXbCdxWriter();
    TXbCdxWriter(const TXbCdxWriter&) = delete;
    TXbCdxWriter& operator=(const TXbCdxWriter&) = delete;

    // Takes up to `budget` entries (an interior page counts its children), writing what
    // they fill. Done once the whole file is written; Failed with the reason when a write
    // fails or the file would pass the 4 GiB its offsets reach.
    TStep Step(uint64_t budget, std::string& error);

private:
    class TPages;
    class TTree;

    void StartTag();
    // Puts up to `budget` entries of the tag into its leaves, on from where the last took.
    void Walk(uint64_t& budget);
    // The tag's header once its tree is written; the directory and the file's header last.
    void FinishTag();
    void FinishDirectory();
    void WriteHeader(uint32_t offset, const TCdxHeader& h);

    const std::vector<const TXbTag*> FTags;
    const uint32_t FRecordCount;
    std::unique_ptr<TPages> FPages;
    std::unique_ptr<TTree> FTree;
    // The tag being written, its header's offset, and the entry the last step ended on.
    size_t FTag = 0;
    uint32_t FHeader = 0;
    bool FWalking = false;
    bool FStarted = false;
    std::vector<uint8_t> FLastEntry;
    // Per tag written: its name as a directory key, and its header's offset.
    std::vector<std::pair<std::string, uint32_t>> FDirectory;
    bool FFinished = false;
};
