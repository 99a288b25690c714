// Open and save dialogs. Logic asks through ExecuteFileDialog; ui/ installs the real
// dialog. Without one (headless, tests) every dialog is cancelled and logged to stderr.
#pragma once

#include <functional>
#include <optional>
#include <string>

struct TFileDialogRequest {
    enum class TKind { Open, Save } Kind = TKind::Open;
    std::string Title;
    // The starting folder as the system writes it ("C:\VarnholtSoftware\...") or a real path.
    std::string Folder;
    // "Description|*.ext1;*.ext2" pairs, '|' between them.
    std::string Filter;
    // Added to a name typed without an extension; no dot.
    std::string DefaultExt;
    // The proposed file name. A save dialog proposes it with DefaultExt at its end, so a name
    // with a dot of its own ("Data.240315_090507008") still becomes a file of its kind.
    std::string FileName;
    // Ask before an existing file is overwritten.
    bool OverwritePrompt = false;
};

// The chosen file as a real path; nothing when cancelled.
using TFileDialogHandler = std::function<std::optional<std::string>(const TFileDialogRequest&)>;

// Installs the dialog that asks the operator; empty: every dialog is cancelled.
void SetFileDialogHandler(TFileDialogHandler handler);

std::optional<std::string> ExecuteFileDialog(TFileDialogRequest request);
