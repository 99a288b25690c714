#include "ui/KxFrameDumpFileView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "ui/KxPlainText.h"

TFrameDumpFileView::TFrameDumpFileView(TFrameDumpFile& frame, QWidget* parent)
    : QWidget(parent), FModel(frame), FEdit(new QLineEdit(this)), FSize(NewPlainLabel(this)),
      FSave(new QCheckBox("Save?", this)), FReset(new QToolButton(this))
{
    setObjectName(QString::fromStdString(frame.Name));
    FEdit->setObjectName("EditFileName");
    FSize->setObjectName("PanelSize");
    FSize->setFrameShape(QFrame::Panel);
    FSize->setFrameShadow(QFrame::Sunken);
    FSize->setMinimumWidth(90);
    FSave->setObjectName("CheckBoxSave");
    FReset->setObjectName("SpeedButtonReset");
    FReset->setText("Reset");

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FEdit, 1);
    layout->addWidget(FSize);
    layout->addWidget(FSave);
    layout->addWidget(FReset);

    connect(FEdit, &QLineEdit::textEdited, this,
            [this](const QString& text) { FModel.EditFileName = text.toStdString(); });
    connect(FSave, &QCheckBox::toggled, this, [this](bool on) { FModel.CheckBoxSave = on; });
    connect(FReset, &QToolButton::clicked, this, [this] { FModel.SpeedButtonResetClick(); });

    FModel.OnChange = [this] {
        if (isVisible())
            Refresh();
    };
    Refresh();
}

TFrameDumpFileView::~TFrameDumpFileView() { FModel.OnChange = nullptr; }

void TFrameDumpFileView::showEvent(QShowEvent* event)
{
    Refresh();
    QWidget::showEvent(event);
}

void TFrameDumpFileView::Refresh()
{
    const QString name = QString::fromStdString(FModel.EditFileName);
    if (FEdit->text() != name)
        FEdit->setText(name);
    FEdit->setEnabled(FModel.EditFileNameEnabled);
    FSize->setText(QString::fromStdString(FModel.PanelSize));
    FSize->setToolTip(PlainAsRichText(QString::fromStdString(FModel.LastError)));
    FSave->setChecked(FModel.CheckBoxSave);
}
