#include "ui/tools/KxConvertT2toT13Window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/KxFormBinding.h"
#include "ui/KxFormControls.h"
#include "ui/KxFrameMemoView.h"
#include "ui/KxPlainText.h"

namespace {

void Fill(QListWidget* list, const std::vector<std::string>& names)
{
    QStringList items;
    for (const std::string& n : names)
        items << QString::fromStdString(n);
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->item(i)->text();
    if (shown == items)
        return;
    list->clear();
    list->addItems(items);
}

} // namespace

TFormConvertT2toT13Window::TFormConvertT2toT13Window(TFormConvertT2toT13& form, QWidget* parent)
    : QWidget(parent, Qt::Window), FForm(form), FDrive(new QComboBox(this)), FPath(new QLineEdit(this)),
      FInput(new QListWidget(this)), FT13(new QListWidget(this)), FOI(new QListWidget(this)),
      FCsv(new QListWidget(this)), FProgress(new QProgressBar(this))
{
    auto* binding = new TFormBinding(this, form);
    FDrive->setObjectName("DriveComboBox");
    FDrive->addItem(QString::fromStdString(form.DriveComboBox));
    FPath->setObjectName("AdvEditPath");
    connect(FPath, &QLineEdit::editingFinished, this, [this] {
        FForm.AdvEditPath = FPath->text().toStdString();
        FForm.AdvEditPathExit();
    });
    auto* set = new QPushButton("Set", this);
    set->setObjectName("SpeedButton1");
    connect(set, &QPushButton::clicked, this, [this] {
        FForm.AdvEditPath = FPath->text().toStdString();
        FForm.SpeedButton1Click();
    });
    FInput->setObjectName("FileListBoxT2");
    FInput->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(FInput, &QListWidget::itemSelectionChanged, this, [this] {
        FForm.SelectedT2.clear();
        for (const QListWidgetItem* item : FInput->selectedItems())
            FForm.SelectedT2.push_back(item->text().toStdString());
    });
    FT13->setObjectName("FileListBoxT13");
    FOI->setObjectName("FileListBoxOI");
    FCsv->setObjectName("FileListBoxBO_CSV");
    FProgress->setObjectName("ProgressBar");

    auto* folder = new QHBoxLayout;
    folder->addWidget(NewPlainLabel(this, "Folder"));
    folder->addWidget(FDrive);
    folder->addWidget(FPath, 1);
    folder->addWidget(set);

    // The T2 files, then a column per conversion: its button above what it wrote.
    auto* lists = new QHBoxLayout;
    auto* input = new QVBoxLayout;
    auto* caption = NewPlainLabel(this, "T2 files (select those to convert)");
    caption->setMinimumHeight(set->sizeHint().height());
    input->addWidget(caption);
    input->addWidget(FInput, 1);
    lists->addLayout(input, 1);
    auto output = [this, lists](const char* caption, const char* name, QListWidget* list, std::function<void()> click) {
        auto* column = new QVBoxLayout;
        FButtons.push_back(AddButton(this, column, caption, name, std::move(click)));
        column->addWidget(list, 1);
        lists->addLayout(column, 1);
    };
    output("T2 -> T13", "sbConvertT2T13", FT13, [this] { FForm.sbConvertT2T13Click(); });
    output("T2 -> OI", "sbConvertT2OI", FOI, [this] { FForm.sbConvertT2OIClick(); });
    output("T2 -> BO (CSV)", "sbConvertT2BO_CSV", FCsv, [this] { FForm.sbConvertT2BO_CSVClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(folder);
    layout->addLayout(lists, 3);
    layout->addWidget(FProgress);
    layout->addWidget(new TFrameMemoView(form.MemoMessage, this), 1);
    if (form.Bounds.Width <= 0)
        resize(720, 460);
    form.OnChange = [this] { Refresh(); };
    Refresh();
    binding->Sync();
}

TFormConvertT2toT13Window::~TFormConvertT2toT13Window() { FForm.OnChange = nullptr; }

void TFormConvertT2toT13Window::Refresh()
{
    if (!FPath->hasFocus())
        FPath->setText(QString::fromStdString(FForm.AdvEditPath));
    Fill(FInput, FForm.FileListBoxT2);
    Fill(FT13, FForm.FileListBoxT13);
    Fill(FOI, FForm.FileListBoxOI);
    Fill(FCsv, FForm.FileListBoxBO_CSV);
    FProgress->setMaximum(static_cast<int>(std::min<int64_t>(FForm.ProgressMax, INT32_MAX)));
    FProgress->setValue(static_cast<int>(std::min<int64_t>(FForm.ProgressPosition, INT32_MAX)));
    for (QPushButton* b : FButtons)
        b->setEnabled(!FForm.Busy());
}
