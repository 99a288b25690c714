// TFormSQLConnectADO ("SQL Database Connection"): the connection to a SQL Server database.
// It asks for server, provider, database, user and password, keeps them in the settings
// under its caller's prefix, connects off the loop (the outcome arrives as an event) and
// keeps a short log, each line also on stderr as every memo's; it can also run one statement
// and show its result set. Its window opens centred on the screen and stands above the
// program's other windows until it is answered.
//
// The database is reached through ODBC (unixODBC; FreeTDS for SQL Server): the connection
// string keeps the provider's parts and adds the ODBC ones, the driver named by the setting
// prefix + "ODBCDriver" (default "FreeTDS"). Every value is quoted, so a ';' in a field
// cannot add attributes. The password is never logged or shown, and is stored sealed
// (ProtectSecret). With an empty user the fallback account of the settings
// "SQLFallbackUser" and "SQLFallbackPassword" is used.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "foundation/KxCustomForm.h"
#include "platform/Sql.h"

// An ODBC attribute value: as it is when plain, else in braces with '}' doubled.
std::string QuoteConnectionValue(std::string_view value);

class TFormSQLConnectADO : public TFormCustom {
public:
    static constexpr const char* kCaption = "SQL Database Connection";
    static constexpr size_t kMaxLogLines = 10;
    static constexpr int32_t kConnectionTimeout = 30;
    static constexpr const char* kProviders[] = {"SQLNCLI10", "SQLOLEDB"};

    TFormSQLConnectADO();
    ~TFormSQLConnectADO() override;

    void SetDefaults(const std::string& prefix, const std::string& server, const std::string& database,
                     const std::string& user, const std::string& password);
    void LockDatabase();
    // The operator's answer: the window no longer needs to stand above the others.
    void ButtonConnectSQLClick();
    // Each showing waits for an answer: the window stands above the others until "Connect".
    void FormShow() override { StaysAbove = true; }
    void SpeedButtonExecuteClick();

    void Connect();
    // The connection string for the edits' values (password included: never logged).
    std::string ConnectionString() const;
    void SaveSettings();
    void AddLog(const std::string& name, const std::string& text);
    void ExecuteSQL(const std::string& statement);

    // The connection's events.
    void ADODatabaseLogin();
    void ADODatabaseADOConnectComplete(int32_t status, const std::string& error);
    void ADODatabaseADODisconnect();

    SqlConnection& Connection() { return *FConnection; }
    const std::string& Prefix() const { return FPrefix; }

    bool Connected = false;
    bool Closing = false;
    // Controls.
    std::string EditServer, EditDatabase, EditUser, EditPassword;
    int32_t ComboProvider = 1; // "SQLOLEDB"
    bool EditDatabaseEnabled = true;
    bool TabExecutionVisible = true, TabResultsVisible = true, TabAdhocVisible = false;
    std::string LabelStatus = "Status";
    std::deque<std::string> MemoLog; // newest first
    bool CheckBoxExecuteQuery = true, CheckBoxShowResults = false, CheckBoxShowSQL = false;
    std::string EditStatement;
    // The result set and whether the grid shows it.
    TSqlResult Result;
    bool GridAttached = false;

    std::function<void()> OnBeep;
    std::function<void()> OnChange;

private:
    void Executed(bool ok, const TSqlResult& result, const std::string& error);
    // The user and password connected with: the edits', or with an empty user the fallback
    // account of the settings.
    std::pair<std::string, std::string> Account() const;
    // An outside text for the log and the status: the password blotted out, one line, cut short.
    std::string Scrubbed(std::string text) const;
    void Changed();

    std::unique_ptr<SqlConnection> FConnection;
    std::string FPrefix;
    std::string FUsedPassword;
};
