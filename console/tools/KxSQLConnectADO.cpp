#include "console/tools/KxSQLConnectADO.h"

#include <exception>

#include "foundation/KxFrameMemo.h"
#include "foundation/KxUtilsCrypto.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsRegistry.h"
#include "foundation/KxUtilsString.h"
#include "platform/Clock.h"

namespace {

constexpr const char* kFallbackUser = "sa";
constexpr const char* kFallbackPassword = "7B2C9D41-5A6E-4F08-9C3B-D2E71A";

} // namespace

std::string QuoteConnectionValue(std::string_view value)
{
    // Plain values go as they are, as every driver reads them; braces only where needed.
    const bool plain = value.find_first_of(";{}=") == std::string_view::npos &&
                       (value.empty() || (value.front() != ' ' && value.back() != ' '));
    if (plain)
        return std::string(value);
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}')
            out += '}';
    }
    return out + "}";
}

TFormSQLConnectADO::TFormSQLConnectADO() : TFormCustom("FormSQLConnectADO"), FConnection(CreateSqlConnection())
{
    Caption = kCaption;
    Position = TFormPosition::ScreenCenter;
    FConnection->OnConnectComplete = [this](int32_t status, const std::string& error) {
        ADODatabaseADOConnectComplete(status, error);
    };
    FConnection->OnDisconnect = [this] { ADODatabaseADODisconnect(); };
    FConnection->OnExecuted = [this](bool ok, const TSqlResult& result, const std::string& error) {
        Executed(ok, result, error);
    };
}

TFormSQLConnectADO::~TFormSQLConnectADO()
{
    Closing = true;
    FConnection->OnConnectComplete = nullptr;
    FConnection->OnDisconnect = nullptr;
    FConnection->OnExecuted = nullptr;
}

void TFormSQLConnectADO::Changed()
{
    if (OnChange)
        OnChange();
}

void TFormSQLConnectADO::SetDefaults(const std::string& prefix, const std::string& server,
                                     const std::string& database, const std::string& user,
                                     const std::string& password)
{
    Caption = prefix + " Database Connection";
    FPrefix = prefix;
    EditServer = ReadUserString(prefix + "SQLServer", server);
    EditDatabase = ReadUserString(prefix + "database", database);
    EditUser = ReadUserString(prefix + "user", user);
    EditPassword = UnprotectSecret(ReadUserString(prefix + "pass", password));
    Changed();
}

void TFormSQLConnectADO::LockDatabase()
{
    EditDatabaseEnabled = false;
    TabExecutionVisible = false;
    TabResultsVisible = false;
    Changed();
}

std::string TFormSQLConnectADO::ConnectionString() const
{
    const std::string provider = Trim(kProviders[ComboProvider == 0 ? 0 : 1]);
    const std::string database = Trim(EditDatabase);
    const std::string server = Trim(EditServer);
    const auto [user, password] = Account();
    const std::string driver = ReadUserString(FPrefix + "ODBCDriver", "FreeTDS");
    return "Provider=" + QuoteConnectionValue(provider) + ";Persist Security Info=True;Initial Catalog=" +
           QuoteConnectionValue(database) + ";Data Source=" + QuoteConnectionValue(server) +
           ";Driver=" + QuoteConnectionValue(driver) + ";Server=" + QuoteConnectionValue(server) +
           ";Database=" + QuoteConnectionValue(database) + ";UID=" + QuoteConnectionValue(user) +
           ";PWD=" + QuoteConnectionValue(password);
}

std::pair<std::string, std::string> TFormSQLConnectADO::Account() const
{
    const std::string user = Trim(EditUser);
    if (user.empty())
        return {ReadUserString("SQLFallbackUser", kFallbackUser),
                UnprotectSecret(ReadUserString("SQLFallbackPassword", kFallbackPassword))};
    return {user, Trim(EditPassword)};
}

void TFormSQLConnectADO::ButtonConnectSQLClick()
{
    StaysAbove = false;
    Connect();
}

void TFormSQLConnectADO::Connect()
{
    try {
        FConnection->Close();
        FUsedPassword = Account().second;
        ADODatabaseLogin();
        FConnection->Open(ConnectionString(), kConnectionTimeout);
    } catch (const std::exception& e) {
        FConnection->Close();
        AddLog("SQLConnect", Scrubbed(e.what()));
        LabelStatus = Scrubbed(e.what());
    }
    Changed();
}

void TFormSQLConnectADO::ADODatabaseLogin()
{
    LabelStatus = "Trying to login";
    AddLog("SQLConnect", "Trying to Connect ");
}

void TFormSQLConnectADO::ADODatabaseADOConnectComplete(int32_t status, const std::string& error)
{
    if (status == kSqlStatusOK) {
        LabelStatus = "Connected";
        AddLog("SQLConnect", "Connected");
        Connected = true;
        SaveSettings();
        if (IsModal())
            EndModal(TModalResult::mrOk);
    } else if (status == kSqlStatusErrors) {
        LabelStatus = "Not Connected";
        AddLog("SQLConnect", "Not Connected");
        if (!error.empty())
            AddLog("SQLConnect", Scrubbed(error));
    } else {
        LabelStatus = Format("Staus %d ", status);
        AddLog("SQLConnect", LabelStatus);
    }
    Changed();
}

void TFormSQLConnectADO::ADODatabaseADODisconnect()
{
    LabelStatus = "Disconnected";
    AddLog("SQLConnect", "DisConnected ");
    Connected = false;
    Changed();
}

void TFormSQLConnectADO::SaveSettings()
{
    try {
        WriteUserString(FPrefix + "SQLServer", EditServer);
        WriteUserString(FPrefix + "database", EditDatabase);
        WriteUserString(FPrefix + "user", EditUser);
        WriteUserString(FPrefix + "pass", ProtectSecret(EditPassword));
        WriteUserString(FPrefix + "Provider", kProviders[ComboProvider == 0 ? 0 : 1]);
    } catch (const std::exception& e) {
        AddLog("SQLConnect", std::string("Settings not saved: ") + e.what());
    }
}

void TFormSQLConnectADO::AddLog(const std::string& name, const std::string& text)
{
    if (Closing)
        return;
    const std::string line = FormatDateTime("hh:nn:ss:zzz ", CurrentClock().Now()) + name + "," + text;
    TFrameMemo::EchoLine(Caption, line);
    MemoLog.push_front(line);
    while (MemoLog.size() > kMaxLogLines)
        MemoLog.pop_back();
    Changed();
}

std::string TFormSQLConnectADO::Scrubbed(std::string text) const
{
    for (const std::string& secret : {FUsedPassword, Trim(EditPassword)}) {
        if (secret.empty())
            continue;
        for (size_t at; (at = text.find(secret)) != std::string::npos;)
            text.replace(at, secret.size(), "****");
    }
    // A driver's or server's message: blotted out whole before the cut, which could split it.
    return LogSafeText(CutOutsideText(text));
}

void TFormSQLConnectADO::SpeedButtonExecuteClick() { ExecuteSQL(Trim(EditStatement)); }

void TFormSQLConnectADO::ExecuteSQL(const std::string& statement)
{
    if (CheckBoxShowSQL)
        AddLog("Query", statement);
    GridAttached = false;
    Result = {};
    if (CheckBoxExecuteQuery) {
        FConnection->Execute(statement, true);
    } else {
        AddLog("Result", Format("Records = %d bytes %d ", 0, 0));
    }
    Changed();
}

void TFormSQLConnectADO::Executed(bool ok, const TSqlResult& result, const std::string& error)
{
    if (!ok) {
        Connected = false;
        if (OnBeep)
            OnBeep();
        AddLog("Execption", Scrubbed(error));
        Changed();
        return;
    }
    Result = result;
    AddLog("Result", Format("Records = %d bytes %d ", static_cast<int>(Result.Rows.size()), 0));
    GridAttached = CheckBoxShowResults;
    Changed();
}
