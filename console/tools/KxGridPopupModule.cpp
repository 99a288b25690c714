#include "console/tools/KxGridPopupModule.h"

#include <sys/stat.h>

#include <algorithm>

#include "console/tools/KxDBExport.h"
#include "console/tools/KxFileDialog.h"
#include "console/tools/KxMemTable.h"
#include "console/tools/KxVerticalDisplay.h"
#include "console/tools/KxrDBGridSettings.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsString.h"

namespace {

constexpr const char* kSettingsExt = "GridSetv4";
// The saved filter: a value of the grid's settings file, in a section of the grid's name.
constexpr const char* kFilterSection = "Filter";
constexpr const char* kFilterValue = "Text";
// More columns than a settings file is read for: a count made elsewhere cannot hold the loop.
constexpr int32_t kMaxColumnSettings = 1024;

// The section of a column settings file: its name without folder and extension, and "col".
std::string ColumnSection(const std::string& fileName)
{
    const std::string name = ExtractFileName(fileName);
    return name.substr(0, name.size() - ExtractFileExt(name).size()) + "col";
}

// The literal of a value for a filter.
std::string FilterLiteral(const TFieldValue& v, TFieldType type)
{
    if (std::holds_alternative<bool>(v))
        return std::get<bool>(v) ? "TRUE" : "FALSE";
    if (std::holds_alternative<int64_t>(v) || (std::holds_alternative<double>(v) && type == TFieldType::Float))
        return FieldValueText(v, type);
    return QuotedFilterText(FieldValueText(v, type));
}

} // namespace

TGridPopupMenu::TGridPopupMenu() = default;
TGridPopupMenu::~TGridPopupMenu() = default;

TMemTable* TGridPopupMenu::Table() const { return Grid ? Grid->DataSet : nullptr; }

std::string TGridPopupMenu::RecordCountCaption() const
{
    const TMemTable* t = Table();
    return std::to_string(t ? t->RecordCount() : 0) + " records";
}

// ---- Column settings ----

void TGridPopupMenu::actLoadColumnSettingsExecute()
{
    TFileDialogRequest r;
    r.Title = "Load Column Settings";
    r.Folder = Folder;
    r.DefaultExt = kSettingsExt;
    r.Filter = "Columns Setting Files |*.GridSetv4";
    const std::optional<std::string> file = ExecuteFileDialog(r);
    if (file && ExtractFileExt(*file) == ".GridSetv4")
        LoadColumnSettings(*file);
}

void TGridPopupMenu::actSaveColumnSettingsExecute()
{
    TFileDialogRequest r;
    r.Kind = TFileDialogRequest::TKind::Save;
    r.Title = "Save Column Settings";
    r.Folder = Folder;
    r.DefaultExt = kSettingsExt;
    r.Filter = "Columns Setting Files (*.GridSetv4)|*.GridSetv4";
    r.FileName = GridName;
    r.OverwritePrompt = true;
    const std::optional<std::string> file = ExecuteFileDialog(r);
    if (GridName == "Data") {
        ShowMessage("Cannot save file with the name as Data");
        return;
    }
    if (file)
        SaveColumnSettings(*file);
}

void TGridPopupMenu::SaveColumnSettings(const std::string& fileName)
{
    TMemTable* table = Table();
    if (GridName == "Data" || !table)
        return;
    const std::string section = ColumnSection(fileName);
    try {
        TDataFile f(VolumePath(fileName));
        f.Sequential = false;
        const std::vector<TGridColumn> columns = Grid->Columns();
        f.WriteInteger(section, "rColCnt", static_cast<int32_t>(columns.size()));
        for (size_t i = 0; i < columns.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            const TMemField& field = table->Field(columns[i].Field);
            f.WriteString(section, "rFldName" + n, field.FieldName);
            f.WriteBool(section, "rVsbl" + n, field.Visible);
            f.WriteInteger(section, "rWidth" + n, columns[i].Width);
            f.WriteInteger(section, "rIndex" + n, static_cast<int32_t>(i));
            f.WriteString(section, "rDispName" + n, field.FieldName);
        }
    } catch (const EDataFileError&) {
        // Column settings are a convenience: a file that cannot be written is left alone.
    }
}

void TGridPopupMenu::LoadColumnSettings(const std::string& fileName)
{
    TMemTable* table = Table();
    const std::string file = VolumePath(fileName);
    struct stat st {};
    if (!table || ::stat(file.c_str(), &st) != 0)
        return;
    const std::string section = ColumnSection(fileName);
    bool anyVisible = false;
    try {
        TDataFile f(file);
        const int32_t count = std::min(f.ReadInteger(section, "rColCnt", 0), kMaxColumnSettings);
        for (int32_t i = 0; i < table->FieldCount(); ++i)
            table->SetFieldVisible(i, false);
        int32_t position = 0;
        for (int32_t n = 1; n <= count; ++n) {
            const std::string k = std::to_string(n);
            const std::string name = f.ReadString(section, "rFldName" + k, "Temp");
            const bool visible = f.ReadBool(section, "rVsbl" + k, true);
            const int32_t width = f.ReadInteger(section, "rWidth" + k, 10);
            const int32_t index = f.ReadInteger(section, "rIndex" + k, 1);
            const std::string display = f.ReadString(section, "rDispName" + k, "");
            int32_t field = table->FindField(name);
            if (field < 0)
                continue;
            table->SetFieldVisible(field, visible);
            if (visible) {
                anyVisible = true;
                const std::vector<TGridColumn> columns = Grid->Columns();
                if (position < static_cast<int32_t>(columns.size()) && columns[static_cast<size_t>(position)].Field == field) {
                    Grid->SetColumnWidth(field, width);
                    ++position;
                }
            }
            table->MoveField(field, index);
            field = table->FindField(name);
            if (!display.empty())
                table->SetDisplayLabel(field, display);
        }
    } catch (const EDataFileError&) {
        // What was read so far stays.
    }
    if (!anyVisible)
        for (int32_t i = 0; i < table->FieldCount(); ++i)
            table->SetFieldVisible(i, true);
    Grid->SetWidthMode(Grid->WidthMode);
}

// ---- Grid settings and the record view ----

TFormGridSettings& TGridPopupMenu::GridSettingsForm()
{
    if (!FGridSettings) {
        FGridSettings = std::make_unique<TFormGridSettings>();
        if (OnFormCreated)
            OnFormCreated(*FGridSettings);
    }
    return *FGridSettings;
}

void TGridPopupMenu::actGridSettingsExecute()
{
    TFormGridSettings& form = GridSettingsForm();
    form.SetGridName(GridName);
    form.SetFolder(Folder);
    form.Caption = "Grid Settings - " + GridName;
    form.Grid = Grid;
    form.ShowOptionBoxes();
    form.ShowModal({});
}

TFormVerticalDisplay& TGridPopupMenu::VerticalDisplay()
{
    if (!FVerticalDisplay) {
        FVerticalDisplay = std::make_unique<TFormVerticalDisplay>();
        if (OnFormCreated)
            OnFormCreated(*FVerticalDisplay);
    }
    return *FVerticalDisplay;
}

void TGridPopupMenu::actViewRecordExecute()
{
    TFormVerticalDisplay& view = VerticalDisplay();
    view.DataSet = Table();
    view.Show();
}

// ---- Exports ----

std::string TGridPopupMenu::ExportTitle() { return "Exported from Harnel @ " + FormatDateTime("hh:nn dd/mm/yy", Now()); }

void TGridPopupMenu::SaveAs(const std::string& extension)
{
    if (!Grid)
        return;
    ExportKind = extension == "htm"   ? TExportKind::Html
                 : extension == "csv" ? TExportKind::Csv
                 : extension == "txt" ? TExportKind::Text
                                      : TExportKind::Table;
    if (ExportKind == TExportKind::Html) {
        Grid->TitleLines = 1;
        Grid->TitleLineText = ExportTitle();
        Grid->LookChanged();
    }
    TFileDialogRequest r;
    r.Kind = TFileDialogRequest::TKind::Save;
    r.Title = "Save As " + extension;
    r.Folder = Folder;
    r.Filter = "*." + extension + "|*." + extension;
    r.DefaultExt = extension;
    r.FileName = GridName + "." + FormatDateTime("yymmdd_hhnnsszzz", Now());
    if (const std::optional<std::string> file = ExecuteFileDialog(r)) {
        std::string error;
        bool ok = false;
        switch (ExportKind) {
        case TExportKind::Html: ok = ExportGridToHtml(*Grid, *file, ExportTitle(), error); break;
        case TExportKind::Csv: ok = ExportGridToCsv(*Grid, *file, error); break;
        case TExportKind::Text: ok = ExportGridToText(*Grid, *file, error); break;
        case TExportKind::Table:
            if (!Table() || !Table()->SaveToFile(*file, error))
                MessageDlg("Error - Cannot save table to file " + *file, TMsgDlgType::mtError, mbOK);
            break;
        }
        if (ExportKind != TExportKind::Table) {
            if (!ok)
                MessageDlg("Export failed: " + error, TMsgDlgType::mtError, mbOK);
            else if (OnOpenDocument)
                OnOpenDocument(*file);
        }
    }
    Grid->TitleLines = 0;
    Grid->TitleLineText.clear();
    Grid->LookChanged();
}

// ---- Widths ----

void TGridPopupMenu::actWidthDataExecute()
{
    if (Grid)
        Grid->FitColumns();
}

void TGridPopupMenu::actWidthAutomaticExecute()
{
    if (Grid)
        Grid->SetWidthMode(Grid->WidthMode == TColumnWidthMode::Automatic ? TColumnWidthMode::None
                                                                          : TColumnWidthMode::Automatic);
}

void TGridPopupMenu::actWidthSameExecute()
{
    if (Grid)
        Grid->SetWidthMode(Grid->WidthMode == TColumnWidthMode::Same ? TColumnWidthMode::None : TColumnWidthMode::Same);
}

void TGridPopupMenu::actWidthDefaultExecute()
{
    if (Grid)
        Grid->RestoreDefaultWidths();
}

// ---- Search and filters ----

bool TGridPopupMenu::Search(const std::string& text, int32_t field, bool matchCase, bool wholeField)
{
    TMemTable* table = Table();
    if (!table || text.empty() || table->RecordCount() == 0)
        return false;
    const std::string wanted = matchCase ? text : UpperCase(text);
    auto holds = [&](int32_t row, int32_t f) {
        const std::string value = matchCase ? table->DisplayText(row, f) : UpperCase(table->DisplayText(row, f));
        return wholeField ? value == wanted : value.find(wanted) != std::string::npos;
    };
    const int32_t count = table->RecordCount();
    for (int32_t step = 1; step <= count; ++step) {
        const int32_t pos = (std::max(table->RecNo(), 0) + step) % count;
        const int32_t row = table->RowAt(pos);
        for (int32_t f = 0; f < table->FieldCount(); ++f) {
            if ((field >= 0 && f != field) || (field < 0 && !table->Field(f).Visible) || !holds(row, f))
                continue;
            table->SetRecNo(pos);
            return true;
        }
    }
    return false;
}

void TGridPopupMenu::ApplyFilter(const std::string& text)
{
    TMemTable* table = Table();
    if (!table)
        return;
    try {
        table->SetFilter(text);
        // An empty filter is none: the grid drops the filtered colour.
        table->SetFiltered(!Trim(text).empty());
    } catch (const EFilterError&) {
        ShowMessage(kFilterFailed);
    }
}

void TGridPopupMenu::acfFilterManualExecute(const std::string& filterText) { ApplyFilter(filterText); }

void TGridPopupMenu::FilterBySelection(int32_t field, const char* join)
{
    TMemTable* table = Table();
    const int32_t row = table ? table->CurrentRow() : -1;
    if (row < 0 || field < 0 || field >= table->FieldCount()) {
        ShowMessage(kFilterFailed);
        return;
    }
    const TMemField& f = table->Field(field);
    const TFieldValue& v = table->Cell(row, field);
    std::string test = "[" + f.FieldName + "]" +
                       (std::holds_alternative<std::monostate>(v) ? " IS NULL" : " = " + FilterLiteral(v, f.DataType));
    if (join && table->Filtered() && !Trim(table->Filter()).empty())
        test = "(" + table->Filter() + ") " + join + " (" + test + ")";
    ApplyFilter(test);
}

void TGridPopupMenu::acfFilterSelExecute(int32_t field) { FilterBySelection(field, nullptr); }
void TGridPopupMenu::acfFilterSelAndExecute(int32_t field) { FilterBySelection(field, "AND"); }
void TGridPopupMenu::acfFilterSelOrExecute(int32_t field) { FilterBySelection(field, "OR"); }

void TGridPopupMenu::acfFilterExecute()
{
    TMemTable* table = Table();
    if (!table)
        return;
    if (table->Filtered())
        table->SetFiltered(false);
    else
        ApplyFilter(table->Filter());
}

std::string TGridPopupMenu::GridSettingsFileName() const
{
    const bool separated = !Folder.empty() && (Folder.back() == '\\' || Folder.back() == '/');
    return Folder + (separated ? "" : "\\") + GridName + "." + kSettingsExt;
}

void TGridPopupMenu::acfFilterSaveExecute()
{
    const TMemTable* table = Table();
    if (!table)
        return;
    if (Trim(table->Filter()).empty()) {
        ShowMessage("There is no filter to save");
        return;
    }
    const std::string file = VolumePath(GridSettingsFileName());
    try {
        CheckOrMakeFullPath(file);
        TDataFile f(file);
        f.Sequential = false;
        f.WriteString(GridName + kFilterSection, kFilterValue, table->Filter());
    } catch (const EDataFileError& e) {
        MessageDlg(std::string("Filter not saved: ") + e.what(), TMsgDlgType::mtError, mbOK);
    }
}

void TGridPopupMenu::acfFilterLoadExecute()
{
    if (!Table())
        return;
    const std::string file = VolumePath(GridSettingsFileName());
    if (const std::string refusal = NonFileAt(file); !refusal.empty()) {
        MessageDlg("Filter not loaded: " + refusal, TMsgDlgType::mtError, mbOK);
        return;
    }
    std::string text;
    try {
        // Opening makes the file: a grid that never saved one leaves nothing behind.
        if (FileExists(file))
            text = TDataFile(file).ReadString(GridName + kFilterSection, kFilterValue, "");
    } catch (const EDataFileError& e) {
        MessageDlg(std::string("Filter not loaded: ") + e.what(), TMsgDlgType::mtError, mbOK);
        return;
    }
    if (Trim(text).empty()) {
        ShowMessage("No filter is saved for this grid");
        return;
    }
    ApplyFilter(text);
}

std::vector<std::string> TGridPopupMenu::ColumnStatistics(int32_t field) const
{
    const TMemTable* table = Table();
    if (!table || field < 0 || field >= table->FieldCount())
        return {};
    const TMemField& f = table->Field(field);
    const bool numeric = f.DataType == TFieldType::Integer || f.DataType == TFieldType::Float;
    double sum = 0;
    int32_t values = 0;
    const TFieldValue* min = nullptr;
    const TFieldValue* max = nullptr;
    const int32_t all = table->RecordCount();
    for (int32_t pos = 0; pos < all; ++pos) {
        const TFieldValue& v = table->Cell(table->RowAt(pos), field);
        if (std::holds_alternative<std::monostate>(v))
            continue;
        ++values;
        sum += FieldValueNumber(v);
        if (!min || CompareFieldValues(v, *min) < 0)
            min = &v;
        if (!max || CompareFieldValues(v, *max) > 0)
            max = &v;
    }
    auto text = [&](const TFieldValue* v) { return v ? FieldValueText(*v, f.DataType) : std::string(); };
    return {"Sum = " + (numeric ? FloatToStr(sum) : std::string()),
            "Min = " + text(min),
            "Max = " + text(max),
            "Avg = " + (numeric && values > 0 ? FloatToStr(sum / values) : std::string()),
            "Count of values = " + std::to_string(values),
            "Count of empty = " + std::to_string(all - values),
            "Count of all = " + std::to_string(all)};
}
