// TGridPopupMenu: the popup commands every grid offers: exports (HTML, CSV, padded text and
// the table file), column widths, search and filters (the present one saved for the grid and
// loaded back), the one-record view, column settings saved and loaded, and the grid settings
// dialog. The window in ui/ builds the menus and the
// grid pack's own dialogs (field selection, find, filter text) over these commands.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "console/tools/KxDBGrid.h"

class TForm;
class TFormGridSettings;
class TFormVerticalDisplay;

enum class TExportKind { Html, Csv, Text, Table };

class TGridPopupMenu {
public:
    static constexpr const char* kFilterFailed = "Cannot apply filter for the current selection";

    TGridPopupMenu();
    ~TGridPopupMenu();
    TGridPopupMenu(const TGridPopupMenu&) = delete;
    TGridPopupMenu& operator=(const TGridPopupMenu&) = delete;

    void SetGrid(TrDBGrid* grid) { Grid = grid; }
    void SetFolder(std::string folder) { Folder = std::move(folder); }

    // The menu's record count item: "N records".
    std::string RecordCountCaption() const;

    // "Load Column Settings", "Save Column Settings": the file dialogs, then the file.
    void actLoadColumnSettingsExecute();
    void actSaveColumnSettingsExecute();
    void SaveColumnSettings(const std::string& fileName);
    void LoadColumnSettings(const std::string& fileName);

    // "Grid Settings": the dialog, made on first use, given the grid and shown modally.
    void actGridSettingsExecute();
    TFormGridSettings& GridSettingsForm();

    // "SaveAs": "htm", "csv", "txt" or "ds2".
    void SaveAs(const std::string& extension);
    // The export title: "Exported from Harnel @ hh:nn dd/mm/yy".
    static std::string ExportTitle();

    // Column widths.
    void actWidthDataExecute();
    void actWidthAutomaticExecute();
    void actWidthSameExecute();
    void actWidthDefaultExecute();

    // "View Record": the record view, made on first use, shown on the grid's table.
    void actViewRecordExecute();
    TFormVerticalDisplay& VerticalDisplay();

    // "Search": the next record (from the one after the current, wrapping) whose field, or
    // any visible field when field is -1, holds the text; it becomes current.
    bool Search(const std::string& text, int32_t field, bool matchCase, bool wholeField);

    // Filters; a failure shows kFilterFailed.
    void acfFilterManualExecute(const std::string& filterText);
    // The current record's value of the field: alone, and with, or or with the filter.
    void acfFilterSelExecute(int32_t field);
    void acfFilterSelAndExecute(int32_t field);
    void acfFilterSelOrExecute(int32_t field);
    // Off when filtered, else the filter text again.
    void acfFilterExecute();
    // "Save Actual Filter": the filter text into the grid's settings file (made when
    // missing); "Load Filter": that text back, applied. Each says what kept it from acting.
    void acfFilterSaveExecute();
    void acfFilterLoadExecute();
    // The grid's settings file, which the grid settings dialog saves the look to and the
    // filter commands keep the filter in: Folder + GridName + ".GridSetv4".
    std::string GridSettingsFileName() const;

    // The sum, minimum, maximum, average and counts of a column, for its title popup:
    // "Sum = ...", "Min = ...", "Max = ...", "Avg = ...", "Count of values = ...",
    // "Count of empty = ...", "Count of all = ...".
    std::vector<std::string> ColumnStatistics(int32_t field) const;

    TrDBGrid* Grid = nullptr;
    std::string Folder;
    // The grid's own name, which its settings file and export files take: each owner names
    // its grid (a frame's until then is "Data", under which column settings are refused).
    std::string GridName = "Data";
    TExportKind ExportKind = TExportKind::Html;

    // Opens a written export with the program the desktop associates with it.
    std::function<void(const std::string& fileName)> OnOpenDocument;
    // A form the module made (the grid settings, the record view), for its window.
    std::function<void(TForm&)> OnFormCreated;

private:
    TMemTable* Table() const;
    // The filter made of the current record's value of the field, joined to the present one.
    void FilterBySelection(int32_t field, const char* join);
    void ApplyFilter(const std::string& text);

    std::unique_ptr<TFormGridSettings> FGridSettings;
    std::unique_ptr<TFormVerticalDisplay> FVerticalDisplay;
};
