// The window of a TFrameRefreshMemo: the check boxes "Show" and "Time" on a top panel over
// a read-only memo, black with lime text. The model must outlive the view.
#pragma once

#include <QWidget>

#include "foundation/KxFrameRefreshList.h"

class QCheckBox;
class TLinesMemo;

class TFrameRefreshMemoView : public QWidget {
public:
    explicit TFrameRefreshMemoView(TFrameRefreshMemo& memo, QWidget* parent = nullptr);
    ~TFrameRefreshMemoView() override;

    TLinesMemo* MemoR() const { return FMemo; }
    QCheckBox* CheckBoxShow() const { return FShow; }
    QCheckBox* CheckBoxTime() const { return FTime; }

private:
    TFrameRefreshMemo& FModel;
    QCheckBox* FShow;
    QCheckBox* FTime;
    TLinesMemo* FMemo;
};
