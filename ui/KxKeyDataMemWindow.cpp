#include "ui/KxKeyDataMemWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

#include "ui/KxFormControls.h"
#include "ui/KxFormBinding.h"
#include "ui/KxPlainText.h"

TFormKeyDataMemWindow::TFormKeyDataMemWindow(TFormKeyDataMem& form, QWidget* parent)
    : QWidget(parent, Qt::Window), FForm(form),
      FShow(new TBoolCheckBox("Show", "CheckBoxShow", form.CheckBoxShow, this)),
      FKeepAllTrades(new TBoolCheckBox("Keep All Trade Records ? ", "CheckBoxKeepAllTrades",
                                       form.CheckBoxKeepAllTrades, this)),
      FEditCompNo(new QLineEdit(this)), FPanelRecords(NewPanel(this, "PanelRecords")),
      FPanelSeqNo(NewPanel(this, "PanelSeqNo")), FPanelBOCount(NewPanel(this, "PanelBOCount"))
{
    auto* binding = new TFormBinding(this, form);
    FEditCompNo->setObjectName("EditCompNo");
    connect(FEditCompNo, &QLineEdit::editingFinished, this, [this] {
        FForm.EditCompNo = FEditCompNo->text().toStdString();
        FForm.EditCompNoExit();
    });

    auto* top = new QHBoxLayout;
    top->addWidget(FShow);
    top->addWidget(FKeepAllTrades);
    top->addWidget(FPanelRecords);
    top->addWidget(FPanelSeqNo);
    top->addWidget(FPanelBOCount);
    top->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(NewPlainLabel(this, "Show for ScripNo"));
    buttons->addWidget(FEditCompNo);
    auto button = [this, buttons](const char* caption, const char* name, std::function<void()> click) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [this, click = std::move(click)] {
            FForm.EditCompNo = FEditCompNo->text().toStdString();
            click();
            Refresh();
        });
        buttons->addWidget(b);
    };
    button("Show", "ButtonShow", [this] { FForm.ButtonShowClick(); });
    button("Sort Datalist by SeqNo", "ButtonSortSeqNo", [this] { FForm.ButtonSortSeqNoClick(); });
    button("Sort Datalist by Scrip", "ButtonSortScrip", [this] { FForm.ButtonSortScripClick(); });
    button("Read", "ButtonRead", [this] { FForm.ButtonReadClick(); });
    button("Skip", "ButtonSkip", [this] { FForm.ButtonSkipClick(); });
    buttons->addStretch(1);

    auto* layout = NewMemoLayout(this, form.FrameMemo, form.FrameRefreshMemo);
    layout->insertLayout(0, top);
    layout->insertLayout(1, buttons);

    form.OnChange = [this] { Refresh(); };
    form.OnBeep = [] { QApplication::beep(); };
    Refresh();
    binding->Sync();
}

TFormKeyDataMemWindow::~TFormKeyDataMemWindow()
{
    FForm.OnChange = nullptr;
    FForm.OnBeep = nullptr;
}

void TFormKeyDataMemWindow::Refresh()
{
    FShow->Refresh();
    FKeepAllTrades->Refresh();
    FKeepAllTrades->setVisible(FForm.CheckBoxKeepAllTradesVisible);
    FKeepAllTrades->setEnabled(FForm.CheckBoxKeepAllTradesEnabled);
    if (!FEditCompNo->hasFocus())
        FEditCompNo->setText(QString::fromStdString(FForm.EditCompNo));
    FPanelRecords->setText(QString::fromStdString(FForm.PanelRecords));
    FPanelSeqNo->setText(QString::fromStdString(FForm.PanelSeqNo));
    FPanelBOCount->setText(QString::fromStdString(FForm.PanelBOCount));
}
