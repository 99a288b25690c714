#include "ui/KxTick2BuilderWindow.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

#include "foundation/KxUtilsDate.h"
#include "ui/KxConnectionControls.h"
#include "ui/KxFormBinding.h"
#include "ui/KxFormControls.h"
#include "ui/KxFrameDumpFileView.h"
#include "ui/KxFrameMemoView.h"
#include "ui/KxPlainText.h"

namespace {

QDate DateOf(TDateTime d)
{
    int y = 0, m = 0, day = 0;
    DecodeDate(d, y, m, day);
    return QDate(y, m, day);
}
TDateTime FromQDate(const QDate& d) { return EncodeDate(d.year(), d.month(), d.day()); }
QTime TimeOf(TDateTime t)
{
    int h = 0, n = 0, s = 0, ms = 0;
    DecodeTime(t, h, n, s, ms);
    return QTime(h, n, s);
}
TDateTime FromQTime(const QTime& t) { return EncodeTime(t.hour(), t.minute(), t.second(), 0); }

} // namespace

TFormTick2BuilderWindow::TFormTick2BuilderWindow(TFormTick2Builder& form, QWidget* parent)
    : QWidget(parent, Qt::Window), FForm(form)
{
    auto* binding = new TFormBinding(this, form);
    binding->OnActivate = [&form] { form.FormActivate(); };
    auto* files = new QFormLayout;
    files->addRow("T2", new TFrameDumpFileView(form.FrameDumpT2, this));
    files->addRow("OHL", new TFrameDumpFileView(form.FrameDumpOHL, this));
    auto* tabs = new QTabWidget(this);
    tabs->addTab(TradesFilePage(), "Trades File");
    tabs->addTab(SavePage(), "Save");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(files);
    layout->addWidget(tabs);
    layout->addWidget(new TFrameMemoView(form.FrameMemo, this), 1);
    RefreshWhileShown(this, FTimer, [this] { Refresh(); });
    Refresh();
    binding->Sync();
}

QPushButton* TFormTick2BuilderWindow::Button(QWidget* page, const char* caption, const char* name,
                                             void (TFormTick2Builder::*click)())
{
    auto* button = new QPushButton(caption, page);
    button->setObjectName(name);
    const std::function<void()> run = std::bind_front(click, &FForm);
    connect(button, &QPushButton::clicked, this, [this, run] {
        run();
        Refresh();
    });
    return button;
}

QWidget* TFormTick2BuilderWindow::TradesFilePage()
{
    auto* page = new QWidget(this);
    auto* commands = new QGridLayout;
    commands->addWidget(Button(page, "Update Trades from T2 file", "ButtonUpdateTradesFromT2",
                               &TFormTick2Builder::ButtonUpdateTradesFromT2Click), 0, 0);
    commands->addWidget(Button(page, "Create Open from Trades file", "ButtonCreateOpen",
                               &TFormTick2Builder::ButtonCreateOpenClick), 0, 1);
    commands->addWidget(Button(page, "Delete from Trades file", "ButtonDeleteFromTradesFile",
                               &TFormTick2Builder::ButtonDeleteFromTradesFileClick), 0, 2);
    commands->addWidget(Button(page, "Trades file to T13", "ButtonExportT13", &TFormTick2Builder::ButtonExportT13Click),
                        1, 0);
    commands->addWidget(Button(page, "Trades file to T15", "ButtonExportT15", &TFormTick2Builder::ButtonExportT15Click),
                        1, 1);
    FUpdateOI = new TBoolCheckBox("Update OI From OHLC Table", "CheckBoxUpdateOIFromOHLC",
                                  FForm.CheckBoxUpdateOIFromOHLC, page);
    commands->addWidget(FUpdateOI, 1, 2);

    auto* group = new QGroupBox("Delete From Trades file", page);
    FRadioExch = new QRadioButton("Exch", group);
    FRadioExch->setObjectName("RadioExch");
    FRadioScrips = new QRadioButton("Scrip Nos: ", group);
    FRadioScrips->setObjectName("RadioScripNos");
    FExch = new QLineEdit(group);
    FExch->setObjectName("EditExch");
    FExch->setMaxLength(1);
    FScrips = new QPlainTextEdit(group);
    FScrips->setObjectName("MemoScripNos");
    FScrips->setMaximumHeight(80);
    FFromDate = new QDateEdit(group);
    FFromDate->setObjectName("FromDate");
    FFromTime = new QTimeEdit(group);
    FFromTime->setObjectName("FromTime");
    FToDate = new QDateEdit(group);
    FToDate->setObjectName("ToDate");
    FToTime = new QTimeEdit(group);
    FToTime->setObjectName("ToTime");
    for (QTimeEdit* t : {FFromTime, FToTime})
        t->setDisplayFormat("HH:mm:ss");
    auto* remove = Button(group, "Delete", "ButtonDelete", &TFormTick2Builder::ButtonDeleteClick);

    connect(FRadioExch, &QRadioButton::clicked, this, [this] {
        FForm.RadioExchClick();
        Refresh();
    });
    connect(FRadioScrips, &QRadioButton::clicked, this, [this] {
        FForm.RadioScripNosClick();
        Refresh();
    });
    connect(FExch, &QLineEdit::textEdited, this, [this](const QString& text) {
        FForm.EditExch = text.toUpper().toStdString();
        Refresh();
    });
    connect(FScrips, &QPlainTextEdit::textChanged, this,
            [this] { FForm.MemoScripNos = FScrips->toPlainText().toStdString(); });
    connect(FFromDate, &QDateEdit::dateChanged, this, [this](const QDate& d) { FForm.FromDate = FromQDate(d); });
    connect(FToDate, &QDateEdit::dateChanged, this, [this](const QDate& d) { FForm.ToDate = FromQDate(d); });
    connect(FFromTime, &QTimeEdit::timeChanged, this, [this](const QTime& t) { FForm.FromTime = FromQTime(t); });
    connect(FToTime, &QTimeEdit::timeChanged, this, [this](const QTime& t) { FForm.ToTime = FromQTime(t); });

    auto* grid = new QGridLayout(group);
    grid->addWidget(FRadioExch, 0, 0);
    grid->addWidget(FExch, 0, 1);
    grid->addWidget(FRadioScrips, 1, 0);
    grid->addWidget(FScrips, 1, 1);
    grid->addWidget(NewPlainLabel(group, "From"), 2, 0);
    auto* from = new QHBoxLayout;
    from->addWidget(FFromDate);
    from->addWidget(FFromTime);
    grid->addLayout(from, 2, 1);
    grid->addWidget(NewPlainLabel(group, "To"), 3, 0);
    auto* to = new QHBoxLayout;
    to->addWidget(FToDate);
    to->addWidget(FToTime);
    grid->addLayout(to, 3, 1);
    grid->addWidget(remove, 4, 1, Qt::AlignRight);

    FTradesProgress = new QProgressBar(page);
    FTradesProgress->setObjectName("ProgressBarTrades");
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(commands);
    layout->addWidget(group);
    layout->addWidget(FTradesProgress);
    return page;
}

QWidget* TFormTick2BuilderWindow::SavePage()
{
    auto* page = new QWidget(this);
    FExportOHLC = Button(page, "Export OHLC to CSV", "ButtonExportOHLC", &TFormTick2Builder::ButtonExportOHLCClick);
    FStop = Button(page, "Stop", "ButtonStop", &TFormTick2Builder::ButtonStopClick);
    FSaveProgress = new QProgressBar(page);
    FSaveProgress->setObjectName("ProgressBarSave");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FExportOHLC);
    buttons->addWidget(FStop);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(buttons);
    layout->addWidget(new TFrameDumpFileView(FForm.FrameDumpCSV, page));
    layout->addWidget(FSaveProgress);
    layout->addStretch(1);
    return page;
}

void TFormTick2BuilderWindow::Refresh()
{
    const TFormTick2Builder& f = FForm;
    FUpdateOI->Refresh();
    {
        const QSignalBlocker a(FRadioExch), b(FRadioScrips);
        FRadioExch->setChecked(f.RadioExch);
        FRadioScrips->setChecked(f.RadioScripNos);
    }
    FExch->setEnabled(f.EditExchEnabled);
    FScrips->setEnabled(f.MemoScripNosEnabled);
    if (FExch->text().toStdString() != f.EditExch)
        FExch->setText(QString::fromStdString(f.EditExch));
    if (!FScrips->hasFocus() && FScrips->toPlainText().toStdString() != f.MemoScripNos) {
        const QSignalBlocker quiet(FScrips);
        FScrips->setPlainText(QString::fromStdString(f.MemoScripNos));
    }
    const std::pair<QDateEdit*, TDateTime> dates[] = {{FFromDate, f.FromDate}, {FToDate, f.ToDate}};
    for (const auto& [edit, value] : dates)
        if (!edit->hasFocus() && FromQDate(edit->date()) != std::floor(value)) {
            const QSignalBlocker quiet(edit);
            edit->setDate(DateOf(value));
        }
    const std::pair<QTimeEdit*, TDateTime> times[] = {{FFromTime, f.FromTime}, {FToTime, f.ToTime}};
    for (const auto& [edit, value] : times)
        if (!edit->hasFocus() && edit->time() != TimeOf(value)) {
            const QSignalBlocker quiet(edit);
            edit->setTime(TimeOf(value));
        }
    if (!FForm.FocusControl.empty()) {
        if (QWidget* w = findChild<QWidget*>(QString::fromStdString(FForm.FocusControl)))
            w->setFocus();
        FForm.FocusControl.clear();
    }
    FExportOHLC->setEnabled(f.ButtonExportOHLCEnabled);
    FStop->setEnabled(f.ButtonStopEnabled);
    for (QProgressBar* bar : {FTradesProgress, FSaveProgress}) {
        bar->setMaximum(std::max(f.ProgressMax, 1));
        bar->setValue(std::min(f.ProgressPosition, std::max(f.ProgressMax, 1)));
    }
}
