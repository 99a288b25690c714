#include "ui/KxFileReaderWindow.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "console/tools/KxFileDialog.h"
#include "foundation/KxUtilsDir.h"
#include "ui/KxConnectionControls.h"
#include "ui/KxFormBinding.h"
#include "ui/KxFormControls.h"

TFormFileReaderWindow::TFormFileReaderWindow(TFormFileReader& form, QWidget* parent)
    : QWidget(parent, Qt::Window), FForm(form)
{
    auto* binding = new TFormBinding(this, form);
    FFile = new TStringEdit("EditFileName", form.EditFileName, this);
    FSource = new TStringEdit("EditSource", form.EditSource, this);
    auto* cps = new TStringEdit("EditCPS", form.EditCPS, this);
    auto* startFrom = new TStringEdit("EditStartFrom", form.EditStartFrom, this);
    FTexts = {FFile, FSource, cps, startFrom};
    auto* timer = new TIntEdit("AdvEditTimer", form.AdvEditTimer, 0, 3'600'000, this);
    timer->OnExit = [this] {
        FForm.AdvEditTimerExit();
        Refresh();
    };
    auto* packet = new TIntEdit("AdvEditPacketSize", form.AdvEditPacketSize, 0, 64 << 20, this);
    auto* pause = new TIntEdit("AdvEditPauseAfter", form.AdvEditPauseAfter, 0, 2'000'000'000, this);
    FNumbers = {timer, packet, pause};
    FBoxes = {new TBoolCheckBox("Decode Time ?", "CheckBoxDecodeTime", form.CheckBoxDecodeTime, this),
              new TBoolCheckBox("Fixed Packet", "CheckBoxFixedPacket", form.CheckBoxFixedPacket, this),
              new TBoolCheckBox("Send Output?", "CheckBoxSendOutput", form.CheckBoxSendOutput, this)};
    auto* open = new QToolButton(this);
    open->setObjectName("SpeedButtonOpen");
    open->setText("...");
    connect(open, &QToolButton::clicked, this, [this] {
        TFileDialogRequest request;
        request.Title = "Open";
        request.Folder = ExtractFilePath(FForm.EditFileName);
        request.FileName = ExtractFileName(FForm.EditFileName);
        request.Filter = "Text files|*.txt|All files|*";
        request.DefaultExt = "txt";
        if (const std::optional<std::string> chosen = ExecuteFileDialog(request))
            FForm.SpeedButtonOpenClick(*chosen);
        Refresh();
    });
    FStart = new QPushButton("Start", this);
    FStart->setObjectName("ButtonStart");
    FPause = new QPushButton("Pause", this);
    FPause->setObjectName("ButtonPause");
    FStop = new QPushButton("Stop", this);
    FStop->setObjectName("ButtonStop");
    connect(FStart, &QPushButton::clicked, this, [this] {
        FForm.ButtonStartClick();
        Refresh();
    });
    connect(FPause, &QPushButton::clicked, this, [this] {
        FForm.ButtonPauseClick();
        Refresh();
    });
    connect(FStop, &QPushButton::clicked, this, [this] {
        FForm.ButtonStopClick();
        Refresh();
    });
    FStatus = NewPanel(this, "StatusBar");
    FRejectBytes = NewPanel(this, "RejectBytes");
    FTime = NewPanel(this, "time");

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(FFile, 1);
    fileRow->addWidget(open);
    auto* grid = new QFormLayout;
    grid->addRow("File", fileRow);
    grid->addRow("Source", FSource);
    grid->addRow("Timer", timer);
    grid->addRow("CPS", cps);
    grid->addRow("Packet Size", packet);
    grid->addRow("Start from", startFrom);
    grid->addRow("Pause after", pause);
    auto* boxes = new QHBoxLayout;
    for (TBoolCheckBox* b : FBoxes)
        boxes->addWidget(b);
    boxes->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FStart);
    buttons->addWidget(FPause);
    buttons->addWidget(FStop);
    buttons->addStretch(1);
    auto* status = new QHBoxLayout;
    status->addWidget(FStatus, 1);
    status->addWidget(FRejectBytes);
    status->addWidget(FTime);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(boxes);
    layout->addLayout(buttons);
    layout->addLayout(status);

    RefreshWhileShown(this, FTimer, [this] { Refresh(); });
    Refresh();
    binding->Sync();
}

void TFormFileReaderWindow::Refresh()
{
    setWindowTitle(QString::fromStdString(FForm.Caption));
    for (TStringEdit* e : FTexts)
        e->Refresh();
    for (TIntEdit* e : FNumbers)
        e->Refresh();
    for (TBoolCheckBox* b : FBoxes)
        b->Refresh();
    FSource->setEnabled(FForm.EditSourceEnabled);
    FStart->setEnabled(FForm.ButtonStartEnabled);
    FStop->setEnabled(FForm.ButtonStopEnabled);
    FPause->setText(QString::fromStdString(FForm.ButtonPauseCaption));
    FStatus->setText(QString::fromStdString(FForm.StatusText()));
    FRejectBytes->setText(QString::fromStdString(FForm.PanelRejectBytes));
    FTime->setText(QString::fromStdString(FForm.PanelTime));
}
