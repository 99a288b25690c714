#include "ui/KxFrameAppInfoView.h"

#include <QGridLayout>
#include <QLabel>

TFrameAppInfoView::TFrameAppInfoView(TFrameAppInfo& info, QWidget* parent) : QWidget(parent), FModel(info)
{
    setObjectName("FrameAppInfo");
    static constexpr const char* kNames[4] = {"LabelAppPath", "LabelDeployerVersionNo",
                                              "LabelExeVersionNo", "LabelDateTime"};
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    for (int i = 0; i < 4; ++i) {
        auto* caption = new QLabel(TFrameAppInfo::kCaptions[i], this);
        caption->setTextFormat(Qt::PlainText);
        FValues[i] = new QLabel(this);
        FValues[i]->setObjectName(kNames[i]);
        FValues[i]->setTextFormat(Qt::PlainText);
        QFont bold = FValues[i]->font();
        bold.setBold(true);
        FValues[i]->setFont(bold);
        grid->addWidget(caption, i / 2, (i % 2) * 2, Qt::AlignRight);
        grid->addWidget(FValues[i], i / 2, (i % 2) * 2 + 1);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    FModel.OnChange = [this] { Refresh(); };
    Refresh();
}

TFrameAppInfoView::~TFrameAppInfoView() { FModel.OnChange = nullptr; }

void TFrameAppInfoView::Refresh()
{
    const std::string* values[4] = {&FModel.LabelAppPath, &FModel.LabelDeployerVersionNo,
                                    &FModel.LabelExeVersionNo, &FModel.LabelDateTime};
    for (int i = 0; i < 4; ++i)
        FValues[i]->setText(QString::fromStdString(*values[i]));
}
