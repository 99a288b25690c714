#include "ui/tools/KxSQLConnectADOWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/KxConnectionControls.h"
#include "ui/KxFormControls.h"
#include "ui/KxPlainText.h"

TFormSQLConnectADOWindow::TFormSQLConnectADOWindow(TFormSQLConnectADO& form, QWidget* parent)
    : TFormCustomWindow(form, parent), FForm(form), FPages(new QTabWidget(this)), FExecution(new QWidget),
      FResultsPage(new QWidget), FAdhoc(new QWidget), FProvider(new QComboBox),
      FConnect(new QPushButton("Connect")), FStatus(NewPlainLabel(nullptr, "Status")), FLog(new QPlainTextEdit),
      FResults(new QTableWidget)
{
    FPages->setObjectName("PageControl");
    auto* connectPage = new QWidget;
    auto* fields = new QFormLayout(connectPage);
    fields->addRow("SQL Sever", new TStringEdit("EditServer", form.EditServer, connectPage));
    FDatabase = new TStringEdit("EditDatabase", form.EditDatabase, connectPage);
    fields->addRow("Database", FDatabase);
    fields->addRow("User", new TStringEdit("EditUser", form.EditUser, connectPage));
    auto* password = new TStringEdit("EditPassword", form.EditPassword, connectPage);
    password->setEchoMode(QLineEdit::Password);
    fields->addRow("Password", password);
    FProvider->setObjectName("ComboProvider");
    for (const char* p : TFormSQLConnectADO::kProviders)
        FProvider->addItem(p);
    fields->addRow("Provider", FProvider);
    FConnect->setObjectName("ButtonConnectSQL");
    fields->addRow(FConnect);
    FStatus->setObjectName("LabelStatus");
    FStatus->setStyleSheet("color: red;");
    fields->addRow(FStatus);
    connect(FProvider, &QComboBox::activated, this, [this](int index) { FForm.ComboProvider = index; });
    connect(FConnect, &QPushButton::clicked, this, [this] { FForm.ButtonConnectSQLClick(); });

    auto* logPage = new QWidget;
    FLog->setObjectName("MemoLog");
    FLog->setReadOnly(true);
    (new QVBoxLayout(logPage))->addWidget(FLog);

    auto* boxes = new QVBoxLayout(FExecution);
    boxes->addWidget(new TBoolCheckBox("Execute Query ?", "CheckBoxExecuteQuery", form.CheckBoxExecuteQuery));
    boxes->addWidget(new TBoolCheckBox("Show Results ?", "CheckBoxShowResults", form.CheckBoxShowResults));
    boxes->addWidget(new TBoolCheckBox("Show SQL Statements?", "CheckBoxShowSQL", form.CheckBoxShowSQL));
    boxes->addStretch(1);

    FResults->setObjectName("GridResults");
    FResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    (new QVBoxLayout(FResultsPage))->addWidget(FResults);

    auto* adhoc = new QVBoxLayout(FAdhoc);
    adhoc->addWidget(new TStringEdit("EditStatement", form.EditStatement, FAdhoc));
    auto* execute = new QPushButton("Execute", FAdhoc);
    execute->setObjectName("SpeedButtonExecute");
    connect(execute, &QPushButton::clicked, this, [this] { FForm.SpeedButtonExecuteClick(); });
    adhoc->addWidget(execute);
    adhoc->addStretch(1);

    FPages->addTab(connectPage, "Connect");
    FPages->addTab(logPage, "Logs");
    (new QVBoxLayout(this))->addWidget(FPages);

    form.OnChange = [this] { Refresh(); };
    form.OnBeep = [] { QApplication::beep(); };
    Refresh();
}

TFormSQLConnectADOWindow::~TFormSQLConnectADOWindow()
{
    FForm.OnChange = nullptr;
    FForm.OnBeep = nullptr;
}

void TFormSQLConnectADOWindow::ShowTab(QWidget* page, const char* title, bool visible)
{
    const int at = FPages->indexOf(page);
    if (visible && at < 0)
        FPages->addTab(page, title);
    else if (!visible && at >= 0)
        FPages->removeTab(at);
}

void TFormSQLConnectADOWindow::Refresh()
{
    setWindowTitle(QString::fromStdString(FForm.Caption));
    for (TStringEdit* e : findChildren<TStringEdit*>())
        e->Refresh();
    FDatabase->setEnabled(FForm.EditDatabaseEnabled);
    FProvider->setCurrentIndex(FForm.ComboProvider);
    FStatus->setText(QString::fromStdString(FForm.LabelStatus));
    QString log;
    for (const std::string& line : FForm.MemoLog)
        log += QString::fromStdString(line) + "\n";
    if (FLog->toPlainText() != log)
        FLog->setPlainText(log);
    ShowTab(FExecution, "Execution", FForm.TabExecutionVisible);
    ShowTab(FResultsPage, "Results", FForm.TabResultsVisible);
    ShowTab(FAdhoc, "Ad-hoc Query", FForm.TabAdhocVisible);
    if (!FForm.GridAttached) {
        FResults->clear();
        FResults->setRowCount(0);
        FResults->setColumnCount(0);
        return;
    }
    const TSqlResult& r = FForm.Result;
    FResults->setColumnCount(static_cast<int>(r.Columns.size()));
    FResults->setRowCount(static_cast<int>(r.Rows.size()));
    for (size_t c = 0; c < r.Columns.size(); ++c)
        FResults->setHorizontalHeaderItem(static_cast<int>(c),
                                          new QTableWidgetItem(QString::fromStdString(r.Columns[c])));
    for (size_t i = 0; i < r.Rows.size(); ++i)
        for (size_t c = 0; c < r.Rows[i].size() && c < r.Columns.size(); ++c)
            FResults->setItem(static_cast<int>(i), static_cast<int>(c),
                              new QTableWidgetItem(QString::fromStdString(r.Rows[i][c])));
}
