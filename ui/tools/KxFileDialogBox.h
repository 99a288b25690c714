// The open and save dialogs behind ExecuteFileDialog when there is a display.
#pragma once

#include <optional>
#include <string>

#include "console/tools/KxFileDialog.h"

// "Description|*.a;*.b|Other|*.c" as Qt's name filters ("Description (*.a *.b)", ...).
std::string QtNameFilters(const std::string& filter);
std::optional<std::string> RunFileDialog(const TFileDialogRequest& request);
// Makes every file dialog of the logic use Qt's.
void InstallFileDialog();
