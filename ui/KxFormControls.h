// Controls over a form's logic that several windows build alike: a check box over a bool,
// a sunken panel, and the log and refresh memos at a window's foot.
#pragma once

#include <QCheckBox>
#include <functional>

#include "foundation/KxFrameMemo.h"
#include "foundation/KxFrameRefreshList.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A click sets the bool (then calls OnClick); Refresh shows the bool. The bool must outlive
// the box.
class TBoolCheckBox : public QCheckBox {
public:
    TBoolCheckBox(const QString& caption, const QString& name, bool& value, QWidget* parent = nullptr);

    void Refresh();

    std::function<void()> OnClick;

private:
    bool& FValue;
};

// A button that calls click, added to the layout.
QPushButton* AddButton(QWidget* parent, QBoxLayout* layout, const char* caption, const char* name,
                       std::function<void()> click);

// A sunken panel showing a value.
QLabel* NewPanel(QWidget* parent, const char* name);

// The window's layout: the rows the caller adds go above the log memo and the refresh memo.
QVBoxLayout* NewMemoLayout(QWidget* window, TFrameMemo& memo, TFrameRefreshMemo& refresh);
