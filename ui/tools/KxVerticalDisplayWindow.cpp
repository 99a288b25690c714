#include "ui/tools/KxVerticalDisplayWindow.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "console/tools/KxMemTable.h"

TFormVerticalDisplayWindow::TFormVerticalDisplayWindow(TFormVerticalDisplay& form, QWidget* parent)
    : TFormCustomWindow(form, parent), FForm(form), FShowAll(new QCheckBox("Show All Fields", this)),
      FFields(new QTableWidget(this))
{
    FShowAll->setObjectName("CheckBoxShowAll");
    FFields->setObjectName("Fields");
    FFields->setColumnCount(2);
    FFields->setHorizontalHeaderLabels({"Field", "Value"});
    FFields->horizontalHeader()->setStretchLastSection(true);
    FFields->verticalHeader()->hide();
    FFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FShowAll);
    layout->addWidget(FFields, 1);
    connect(FShowAll, &QCheckBox::clicked, this, [this](bool on) { FForm.CheckBoxShowAllClick(on); });
    form.OnChange = [this] { Refresh(); };
    if (form.Bounds.Width <= 0)
        resize(360, 320);
    Refresh();
}

void TFormVerticalDisplayWindow::showEvent(QShowEvent* event)
{
    // The table is the grid's at the time the record view is asked for.
    Refresh();
    TFormCustomWindow::showEvent(event);
}

TFormVerticalDisplayWindow::~TFormVerticalDisplayWindow()
{
    FForm.OnChange = nullptr;
    if (FTable)
        FTable->Unsubscribe(FObserver);
}

void TFormVerticalDisplayWindow::Refresh()
{
    if (FTable != FForm.DataSet) {
        if (FTable)
            FTable->Unsubscribe(FObserver);
        FTable = FForm.DataSet;
        if (FTable)
            FObserver = FTable->Subscribe([this](TTableChange) { Refresh(); });
    }
    FShowAll->setChecked(FForm.CheckBoxShowAll);
    const auto rows = FForm.Rows();
    FFields->setRowCount(static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        FFields->setItem(static_cast<int>(i), 0, new QTableWidgetItem(QString::fromStdString(rows[i].first)));
        FFields->setItem(static_cast<int>(i), 1, new QTableWidgetItem(QString::fromStdString(rows[i].second)));
    }
    FFields->resizeColumnToContents(0);
}
