#include "ui/KxFormControls.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/KxFrameMemoView.h"
#include "ui/KxFrameRefreshListView.h"

TBoolCheckBox::TBoolCheckBox(const QString& caption, const QString& name, bool& value, QWidget* parent)
    : QCheckBox(caption, parent), FValue(value)
{
    setObjectName(name);
    connect(this, &QCheckBox::clicked, this, [this](bool on) {
        FValue = on;
        if (OnClick)
            OnClick();
    });
    Refresh();
}

void TBoolCheckBox::Refresh()
{
    const QSignalBlocker quiet(this);
    setChecked(FValue);
}

QLabel* NewPanel(QWidget* parent, const char* name)
{
    auto* panel = new QLabel(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setMinimumWidth(80);
    return panel;
}

QVBoxLayout* NewMemoLayout(QWidget* window, TFrameMemo& memo, TFrameRefreshMemo& refresh)
{
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(new TFrameMemoView(memo, window), 3);
    layout->addWidget(new TFrameRefreshMemoView(refresh, window), 1);
    return layout;
}
