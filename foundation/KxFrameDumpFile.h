// TFrameDumpFile: a dated file that a component appends data or log lines to, as a model;
// the window in ui/ shows it and follows OnChange. The name is folder + the date pattern's
// expansion + suffix; the file opens on the first write and, in roll mode, a new one starts
// when that expansion changes. In header mode every block is recorded as dump chunks.
// Inside a batch (BeginBatch .. EndBatch) the blocks gather in memory and the outermost
// EndBatch writes them with one write.
//
// Folders are written as the system builds them ("\VarnholtSoftware\logs\261212\") or as
// real paths; the name the frame shows and opens is the real path (VolumePath).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/KxUtilsDump.h"

class TFrameDumpFile {
public:
    explicit TFrameDumpFile(std::string name = "FrameDumpFile");
    ~TFrameDumpFile();
    TFrameDumpFile(const TFrameDumpFile&) = delete;
    TFrameDumpFile& operator=(const TFrameDumpFile&) = delete;

    // Forced: the computed name, shown in the edit. Otherwise the edit's text when it is not
    // blank, else the computed name, shown.
    std::string GetFileName(bool force);
    // Nothing when open. Makes the folders, opens or creates the file at its end.
    void OpenFile(bool force);
    void CloseFile();
    // Only while "Save?" is ticked. A write that fails is counted, shown, and the file is
    // opened again at the next write.
    void WriteData(const void* data, int32_t n);
    // The text and CR LF.
    void WriteLine(const std::string& text);
    // Batches nest; the outermost EndBatch writes what the batch gathered.
    void BeginBatch() { ++FBatchDepth; }
    void EndBatch();
    // Asks, then closes the file and deletes it.
    void SpeedButtonResetClick();

    bool Open() const { return FFd >= 0; }
    // The file's size while open, else of the last file open.
    int64_t FileSize() const { return FSize; }

    std::string Name;

    // Controls.
    std::string EditFileName;
    bool EditFileNameEnabled = true;
    std::string PanelSize = "Size";
    bool CheckBoxSave = true;

    bool ReEnableNameOnClose = true;
    TDumpChunkHeader Header;
    // The last expansion of the date pattern.
    std::string CurrentDateText;
    // Ends with a separator.
    std::string Folder;
    std::string Suffix = "datadump.txt";
    // A FormatDateTime pattern; may be empty.
    std::string DatePattern = "yyyymmdd";
    bool HeaderMode = false;
    bool ShowSize = true;
    bool RollOnNewDate = false;

    // Failed opens and writes, and the last failure's text.
    int32_t WriteErrors = 0;
    std::string LastError;

    std::function<void()> OnChange;
    // The owner's log. A refusal of the file (an open or a write) is said there, or on stderr
    // under the frame's name when the slot is empty, and in the error log: once, and again
    // only after the file has taken bytes since, so a full disk is not said at every write.
    std::function<void(const std::string& line)> OnLog;

private:
    // Writes the pieces whole; false (errno set) when the file refused them.
    bool WriteAll(const void* first, size_t firstSize, const uint8_t* data, size_t n);
    // Cuts the file back to its size before a failed write, closes it and counts the error.
    void WriteFailed(int64_t sizeBefore);
    // Opens the file when due (a new date in roll mode, the first write); false when it
    // cannot be opened.
    bool Ready();
    void WriteGathered();
    void SizeChanged();
    // Counts and shows a refused open or write of the file, and says it when due.
    void Refused(const std::string& verb, const std::string& fileName, const std::string& reason);
    void UpdateSizePanel();
    void Changed()
    {
        if (OnChange)
            OnChange();
    }

    int FFd = -1;
    int64_t FSize = 0;
    std::string FLine;
    int FBatchDepth = 0;
    // A refusal was said and the file has taken no bytes since.
    bool FRefusalSaid = false;
    // The blocks of the batch, chunk headers included; cleared, never freed.
    std::vector<uint8_t> FGathered;
};
