// The window of a TFrameAppInfo: four captions and their bold values. The model must
// outlive the view.
#pragma once

#include <QWidget>

#include "foundation/KxFrameAppInfo.h"

class QLabel;

class TFrameAppInfoView : public QWidget {
public:
    explicit TFrameAppInfoView(TFrameAppInfo& info, QWidget* parent = nullptr);
    ~TFrameAppInfoView() override;

    QLabel* LabelAppPath() const { return FValues[0]; }
    QLabel* LabelDeployerVersionNo() const { return FValues[1]; }
    QLabel* LabelExeVersionNo() const { return FValues[2]; }
    QLabel* LabelDateTime() const { return FValues[3]; }

private:
    void Refresh();

    TFrameAppInfo& FModel;
    QLabel* FValues[4];
};
