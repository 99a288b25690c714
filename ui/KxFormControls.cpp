#include "ui/KxFormControls.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/KxFrameMemoView.h"
#include "ui/KxFrameRefreshListView.h"
#include "ui/KxPlainText.h"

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

QPushButton* AddButton(QWidget* parent, QBoxLayout* layout, const char* caption, const char* name,
                       std::function<void()> click)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, parent, std::move(click));
    layout->addWidget(b);
    return b;
}

QLabel* NewPanel(QWidget* parent, const char* name)
{
    auto* panel = NewPlainLabel(parent);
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
