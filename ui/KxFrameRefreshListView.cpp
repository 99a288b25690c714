#include "ui/KxFrameRefreshListView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/KxLinesMemo.h"

TFrameRefreshMemoView::TFrameRefreshMemoView(TFrameRefreshMemo& memo, QWidget* parent)
    : QWidget(parent), FModel(memo), FShow(new QCheckBox("Show", this)),
      FTime(new QCheckBox("Time", this)), FMemo(new TLinesMemo(memo.Lines(), Qt::black, Qt::green, this))
{
    setObjectName("FrameRefreshMemo");
    FShow->setObjectName("CheckBoxShow");
    FTime->setObjectName("CheckBoxTime");
    FMemo->setObjectName("MemoR");

    auto* top = new QHBoxLayout;
    top->addWidget(FShow);
    top->addWidget(FTime);
    top->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(FMemo);

    FShow->setChecked(FModel.CheckBoxShow);
    FTime->setChecked(FModel.CheckBoxTime);
    connect(FShow, &QCheckBox::toggled, this, [this](bool on) { FModel.CheckBoxShow = on; });
    connect(FTime, &QCheckBox::toggled, this, [this](bool on) { FModel.CheckBoxTime = on; });

    FModel.OnChange = [this](TMemoChange change) { FMemo->Follow(change); };
}

TFrameRefreshMemoView::~TFrameRefreshMemoView() { FModel.OnChange = nullptr; }
