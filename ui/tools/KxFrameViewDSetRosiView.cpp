#include "ui/tools/KxFrameViewDSetRosiView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include "console/tools/KxMemTable.h"
#include "console/tools/KxrDBGridSettings.h"
#include "ui/KxPlainText.h"
#include "ui/tools/KxGridLook.h"
#include "ui/tools/KxGridSettingsWindow.h"
#include "ui/tools/KxMemTableModel.h"
#include "ui/tools/KxVerticalDisplayWindow.h"

namespace {

// Draws the column and row lines the grid's options ask for, in its line colour.
class TGridLineDelegate : public QStyledItemDelegate {
public:
    TGridLineDelegate(const TrDBGrid& grid, QObject* parent) : QStyledItemDelegate(parent), FGrid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(ToQColor(FGrid.GridLineColor));
        const QRect r = option.rect;
        if (FGrid.HasOption(dgColLines))
            painter->drawLine(r.topRight(), r.bottomRight());
        if (FGrid.HasOption(dgRowLines))
            painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }

private:
    const TrDBGrid& FGrid;
};

QString Css(TColor c) { return ToQColor(c).name(); }

} // namespace

TFrameViewDSetRosiView::TFrameViewDSetRosiView(TFrameViewDSetRosi& frame, QWidget* parent)
    : QWidget(parent), FFrame(frame), FTitleLine(NewPlainLabel(this)), FGrid(new QTableView(this)),
      FModel(new TMemTableModel(frame, this)), FPopup(new QMenu(this)), FColumnMenu(new QMenu(this))
{
    setObjectName("FrameViewDSetRosi");
    FTitleLine->setObjectName("TitleLine");
    FGrid->setObjectName("rDBGrid");
    FGrid->setModel(FModel);
    FGrid->setItemDelegate(new TGridLineDelegate(frame.rDBGrid, this));
    FGrid->setShowGrid(false);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setWordWrap(false);
    FGrid->verticalHeader()->setDefaultSectionSize(QFontMetrics(ToQFont(frame.rDBGrid.Font)).height() + 6);
    FGrid->verticalHeader()->setFixedWidth(14);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FTitleLine);
    layout->addWidget(FGrid, 1);

    QHeaderView* titles = FGrid->horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setHighlightSections(false);
    connect(titles, &QHeaderView::sectionClicked, this,
            [this](int column) { FFrame.TitleClick(FModel->FieldOf(column), false); });
    connect(titles, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (const int32_t field = FModel->FieldOf(column); field >= 0 && FFrame.DataSet())
            FFrame.rDBGrid.SetColumnWidth(field, size);
    });
    titles->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(titles, &QWidget::customContextMenuRequested, this, [this, titles](const QPoint& at) {
        TitleMenu(titles->logicalIndexAt(at))->popup(titles->mapToGlobal(at));
    });

    // The view's current row and the table's current record follow each other.
    FModel->OnCurrentChanged = [this] { FollowCurrent(); };
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!FFollowing && FFrame.DataSet() && current.isValid() && current.row() != FFrame.DataSet()->RecNo())
                    FFrame.DataSet()->SetRecNo(current.row());
            });
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { ApplyWidths(); });

    BuildMenus();
    FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { FPopup->popup(FGrid->viewport()->mapToGlobal(at)); });

    TGridPopupMenu& module = FFrame.PopupModule;
    module.OnOpenDocument = [](const std::string& file) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file)));
    };
    // The grid settings and the record view get their windows when the module makes them.
    module.OnFormCreated = [this](TForm& form) {
        if (auto* settings = dynamic_cast<TFormGridSettings*>(&form))
            new TFormGridSettingsWindow(*settings, this);
        else if (auto* record = dynamic_cast<TFormVerticalDisplay*>(&form))
            new TFormVerticalDisplayWindow(*record, this);
    };
    FFrame.rDBGrid.OnChange = [this](TGridChange change) {
        FModel->Attach();
        switch (change) {
        case TGridChange::Look: ApplyLook(); break;
        case TGridChange::Widths: FModel->Reset(); break;
        case TGridChange::FitColumns: FGrid->resizeColumnsToContents(); break;
        case TGridChange::DefaultWidths:
            for (int c = 0; c < FModel->columnCount(); ++c)
                FGrid->setColumnWidth(c, TrDBGrid::DefaultWidth(FFrame.DataSet()->Field(FModel->FieldOf(c))));
            break;
        }
    };
    ApplyLook();
    ApplyWidths();
    FGrid->resizeColumnsToContents();
}

TFrameViewDSetRosiView::~TFrameViewDSetRosiView()
{
    FFrame.rDBGrid.OnChange = nullptr;
    FFrame.PopupModule.OnOpenDocument = nullptr;
    FFrame.PopupModule.OnFormCreated = nullptr;
}

void TFrameViewDSetRosiView::FollowCurrent()
{
    TMemTable* table = FFrame.DataSet();
    const int pos = table ? table->RecNo() : -1;
    if (pos < 0 || FGrid->currentIndex().row() == pos)
        return;
    FFollowing = true;
    FGrid->setCurrentIndex(FModel->index(pos, std::max(FGrid->currentIndex().column(), 0)));
    FFollowing = false;
}

void TFrameViewDSetRosiView::ApplyLook()
{
    const TrDBGrid& g = FFrame.rDBGrid;
    FGrid->setFont(ToQFont(g.Font));
    const QString header =
        g.HasOptionEx(dgeGradientFixed)
            ? QString("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)").arg(Css(g.GradientColorFrom), Css(g.GradientColorTo))
            : Css(g.FixedColor);
    FGrid->setStyleSheet(QString("QTableView { background: %1; color: %2; selection-background-color: %3; }"
                                 "QHeaderView::section { background: %4; color: %5; border: 0px; border-right: 1px solid %6;"
                                 " border-bottom: 1px solid %6; padding: 2px 4px; }")
                             .arg(Css(g.Color), Css(g.Font.Color), Css(clHighlight), header, Css(g.TitleFont.Color),
                                  Css(g.GridLineColor)));
    FGrid->horizontalHeader()->setFont(ToQFont(g.TitleFont));
    FGrid->horizontalHeader()->setVisible(g.HasOption(dgTitles));
    FGrid->verticalHeader()->setVisible(g.HasOption(dgIndicator));
    FGrid->setTabKeyNavigation(g.HasOption(dgTabs));
    FGrid->setSelectionBehavior(g.HasOption(dgRowSelect) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    FGrid->setSelectionMode(g.HasOption(dgMultiSelect) ? QAbstractItemView::ExtendedSelection
                                                       : QAbstractItemView::SingleSelection);
    FTitleLine->setVisible(g.TitleLines > 0);
    FTitleLine->setText(QString::fromStdString(g.TitleLineText));
    FTitleLine->setAlignment(Qt::AlignCenter);
    FTitleLine->setStyleSheet(QString("background: %1; color: %2;").arg(Css(g.FixedColor), Css(g.TitleLineTextColor)));
    ApplyWidths();
    FGrid->viewport()->update();
}

void TFrameViewDSetRosiView::ApplyWidths()
{
    const TrDBGrid& g = FFrame.rDBGrid;
    QHeaderView* titles = FGrid->horizontalHeader();
    const QHeaderView::ResizeMode fixedOrNot = g.HasOption(dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed;
    titles->setStretchLastSection(false);
    switch (g.WidthMode) {
    case TColumnWidthMode::Automatic: titles->setSectionResizeMode(QHeaderView::Stretch); break;
    case TColumnWidthMode::ByData:
        titles->setSectionResizeMode(fixedOrNot);
        FGrid->resizeColumnsToContents();
        break;
    case TColumnWidthMode::Same: {
        titles->setSectionResizeMode(fixedOrNot);
        const int n = FModel->columnCount();
        for (int c = 0; c < n; ++c)
            FGrid->setColumnWidth(c, std::max(FGrid->viewport()->width() / n, 20));
        break;
    }
    case TColumnWidthMode::None:
    case TColumnWidthMode::Default:
        titles->setSectionResizeMode(fixedOrNot);
        for (int c = 0; c < FModel->columnCount(); ++c)
            FGrid->setColumnWidth(c, g.ColumnWidth(FModel->FieldOf(c)));
        break;
    }
}

int32_t TFrameViewDSetRosiView::CurrentField() const { return FModel->FieldOf(std::max(FGrid->currentIndex().column(), 0)); }

void TFrameViewDSetRosiView::BuildMenus()
{
    TGridPopupMenu& m = FFrame.PopupModule;
    FPopup->setObjectName("pmGridAction");
    FColumnMenu->setObjectName("pmColumnWidth");
    FRecordCount = FPopup->addAction("0 records");
    FRecordCount->setEnabled(false);
    FPopup->addSeparator();
    auto add = [this](QMenu* menu, const char* name, const char* caption, const char* shortcut, auto run) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        if (shortcut) {
            a->setShortcut(QKeySequence(shortcut));
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            FGrid->addAction(a);
        }
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    add(FPopup, "actColumnSel", "Column Selection", "Ctrl+C", [this] { FieldSelection(); });
    add(FPopup, "actLoadColumnSettings", "Load Column Settings", nullptr, [&m] { m.actLoadColumnSettingsExecute(); });
    add(FPopup, "actSaveColumnSettings", "Save Column Settings", nullptr, [&m] { m.actSaveColumnSettingsExecute(); });
    add(FPopup, "actGridSettings", "Grid Settings", "Ctrl+G", [&m] { m.actGridSettingsExecute(); });
    QMenu* saveAs = FPopup->addMenu("SaveAs");
    add(saveAs, "actSaveAsCSV", "CSV ( *.csv )", nullptr, [&m] { m.SaveAs("csv"); });
    add(saveAs, "actSaveAsHtml", "HTML ( *.htm )", nullptr, [&m] { m.SaveAs("htm"); });
    add(saveAs, "actSaveAsTxt", "Tabbed ( *.txt )", nullptr, [&m] { m.SaveAs("txt"); });
    add(saveAs, "actSaveAsDataSet", "DataSet ( *.ds2 )", nullptr, [&m] { m.SaveAs("ds2"); });
    FPopup->addSeparator();
    for (QMenu* menu : {FPopup, FColumnMenu}) {
        const bool main = menu == FPopup;
        add(menu, "actWidthData", "Width according to data length", main ? "Ctrl+D" : nullptr,
            [&m] { m.actWidthDataExecute(); });
        add(menu, "actWidthAutomatic", "Automatic Column Width", nullptr, [&m] { m.actWidthAutomaticExecute(); });
        add(menu, "actWidthSame", "Same Column Width", nullptr, [&m] { m.actWidthSameExecute(); });
        add(menu, "actWidthDefault", "Restore default width", nullptr, [&m] { m.actWidthDefaultExecute(); });
    }
    FPopup->addSeparator();
    add(FPopup, "actViewRecord", "View Record", "Ctrl+V", [&m] { m.actViewRecordExecute(); });
    add(FPopup, "actSearch", "Search", "Ctrl+S", [this] { FindDialog(); });
    FPopup->addSeparator();
    add(FPopup, "acfFilterManual", "Enter Filter Manually", "Ctrl+M", [this] { FilterDialog(); });
    add(FPopup, "acfFilterSel", "Filter by Selection", "Ctrl+F", [this, &m] { m.acfFilterSelExecute(CurrentField()); });
    add(FPopup, "acfFilterSelAnd", "Filter And Filter by Selection", "Ctrl+A",
        [this, &m] { m.acfFilterSelAndExecute(CurrentField()); });
    add(FPopup, "acfFilterSelOr", "Filter Or Filter by Selection", "Ctrl+O",
        [this, &m] { m.acfFilterSelOrExecute(CurrentField()); });
    add(FPopup, "acfFilter", "Switch Filter On/Off", "Ctrl+Q", [&m] { m.acfFilterExecute(); });
    add(FPopup, "acfFilterSave", "Save Actual Filter", nullptr, [&m] { m.acfFilterSaveExecute(); });
    add(FPopup, "acfFilterLoad", "Load Filter", "Ctrl+L", [&m] { m.acfFilterLoadExecute(); });
    connect(FPopup, &QMenu::aboutToShow, this,
            [this] { FRecordCount->setText(QString::fromStdString(FFrame.PopupModule.RecordCountCaption())); });
}

QMenu* TFrameViewDSetRosiView::TitleMenu(int column)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addActions(FColumnMenu->actions());
    menu->addSeparator();
    for (const std::string& line : FFrame.PopupModule.ColumnStatistics(FModel->FieldOf(column)))
        menu->addAction(QString::fromStdString(line))->setEnabled(false);
    return menu;
}

void TFrameViewDSetRosiView::FieldSelection()
{
    TMemTable* table = FFrame.DataSet();
    if (!table)
        return;
    QDialog dialog(this);
    dialog.setWindowTitle("Column Selection");
    auto* list = new QListWidget(&dialog);
    for (const TMemField& f : table->Fields()) {
        auto* item = new QListWidgetItem(QString::fromStdString(f.Title()), list);
        item->setCheckState(f.Visible ? Qt::Checked : Qt::Unchecked);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (int i = 0; i < list->count(); ++i)
        table->SetFieldVisible(i, list->item(i)->checkState() == Qt::Checked);
}

void TFrameViewDSetRosiView::FindDialog()
{
    TMemTable* table = FFrame.DataSet();
    if (!table)
        return;
    QDialog dialog(this);
    dialog.setWindowTitle("Search");
    auto* text = new QLineEdit(&dialog);
    auto* field = new QComboBox(&dialog);
    field->addItem("All fields", -1);
    for (int32_t f = 0; f < table->FieldCount(); ++f)
        if (table->Field(f).Visible)
            field->addItem(QString::fromStdString(table->Field(f).Title()), f);
    auto* matchCase = new QCheckBox("Match case", &dialog);
    auto* whole = new QCheckBox("Whole field", &dialog);
    auto* status = NewPlainLabel(&dialog);
    auto* next = new QPushButton("Find Next", &dialog);
    next->setDefault(true);
    auto* close = new QPushButton("Close", &dialog);
    connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(next, &QPushButton::clicked, &dialog, [&] {
        const bool found = FFrame.PopupModule.Search(text->text().toStdString(), field->currentData().toInt(),
                                                     matchCase->isChecked(), whole->isChecked());
        status->setText(found ? QString() : "Not found");
    });
    auto* layout = new QVBoxLayout(&dialog);
    auto* row = new QHBoxLayout;
    row->addWidget(NewPlainLabel(&dialog, "Find"));
    row->addWidget(text, 1);
    row->addWidget(field);
    layout->addLayout(row);
    auto* options = new QHBoxLayout;
    options->addWidget(matchCase);
    options->addWidget(whole);
    options->addStretch(1);
    options->addWidget(status);
    layout->addLayout(options);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(next);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    dialog.exec();
}

void TFrameViewDSetRosiView::FilterDialog()
{
    TMemTable* table = FFrame.DataSet();
    if (!table)
        return;
    bool ok = false;
    const QString text = QInputDialog::getText(this, "Enter Filter Manually", "Filter (for example Name like '%abc%'):",
                                               QLineEdit::Normal, QString::fromStdString(table->Filter()), &ok);
    if (ok)
        FFrame.PopupModule.acfFilterManualExecute(text.toStdString());
}
