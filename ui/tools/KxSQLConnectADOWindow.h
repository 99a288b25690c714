// The window of the SQL connection ("SQL Database Connection"): the tabs "Connect" (server,
// database, user, masked password, provider, "Connect", status), "Logs", "Execution" (the
// statement switches), "Results" (the result set) and the hidden "Ad-hoc Query".
// The form must outlive the window.
#pragma once

#include "console/tools/KxSQLConnectADO.h"
#include "ui/KxCustomFormWindow.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class TBoolCheckBox;
class TStringEdit;

class TFormSQLConnectADOWindow : public TFormCustomWindow {
public:
    explicit TFormSQLConnectADOWindow(TFormSQLConnectADO& form, QWidget* parent = nullptr);
    ~TFormSQLConnectADOWindow() override;

    void Refresh();

    QTabWidget* Pages() const { return FPages; }
    QPushButton* ButtonConnect() const { return FConnect; }
    QLabel* Status() const { return FStatus; }
    QPlainTextEdit* Log() const { return FLog; }
    QTableWidget* Results() const { return FResults; }

private:
    void ShowTab(QWidget* page, const char* title, bool visible);

    TFormSQLConnectADO& FForm;
    QTabWidget* FPages;
    QWidget* FExecution;
    QWidget* FResultsPage;
    QWidget* FAdhoc;
    TStringEdit* FDatabase;
    QComboBox* FProvider;
    QPushButton* FConnect;
    QLabel* FStatus;
    QPlainTextEdit* FLog;
    QTableWidget* FResults;
};
