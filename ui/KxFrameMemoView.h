// The window of a TFrameMemo: a read-only memo, black with aqua text, with the popup menu
// "Clear", separator, "Save". The model must outlive the view.
#pragma once

#include <QWidget>

#include "foundation/KxFrameMemo.h"

class QMenu;
class TLinesMemo;

class TFrameMemoView : public QWidget {
public:
    explicit TFrameMemoView(TFrameMemo& memo, QWidget* parent = nullptr);
    ~TFrameMemoView() override;

    // Popup "Save": asks for a Csv file in the personal folder and writes the lines.
    void Save1Click();

    TLinesMemo* MemoC() const { return FMemo; }
    QMenu* PopupMenu() const { return FMenu; }

private:
    TFrameMemo& FModel;
    TLinesMemo* FMemo;
    QMenu* FMenu;
};
