// The SQL connection form through unixODBC, against Debian's SQLite ODBC driver.
#include <gtest/gtest.h>

#include <algorithm>

#include "console/tools/KxParserSqlUpdate.h"
#include "console/tools/KxSQLConnectADO.h"
#include "foundation/KxFrameMemo.h"
#include "foundation/KxUtilsRegistry.h"
#include "foundation/KxUtilsString.h"
#include "tests/console/tools/KxToolsFixture.h"

namespace {

// Each test starts with the driver setting "SQLite3". Connect clears the status, starts the login
// and runs the event loop until the status leaves "Trying to login", with 10,000 as RunLoopUntil's
// limit.
struct SQLConnectTest : testing::Test, TToolsFixture {
    SQLConnectTest() { WriteUserString("QuentaODBCDriver", "SQLite3"); }
    void Connect()
    {
        Form.LabelStatus.clear();
        Form.Connect();
        ASSERT_TRUE(RunLoopUntil([&] { return Form.LabelStatus != "Trying to login"; }, 10'000));
    }
    TFormSQLConnectADO Form;
};

TEST_F(SQLConnectTest, ConnectsSavesTheSettingsAndRunsAStatement)
{
    // SetDefaults takes the application name, server, database file, user and password, and the
    // caption is built from the name; LockDatabase then disables the database field.
    Form.SetDefaults("Quenta", "127.0.0.1", Volume.Folder() / "intraday.db", "trader", "se;cret");
    EXPECT_EQ(Form.Caption, "Quenta Database Connection");
    Form.LockDatabase();
    EXPECT_FALSE(Form.EditDatabaseEnabled);
    EXPECT_FALSE(Form.TabResultsVisible);
    Connect();
    ASSERT_EQ(Form.LabelStatus, "Connected");
    EXPECT_TRUE(Form.Connected);
    // A successful login saves the provider, user and password under keys prefixed with the
    // application name, and the stored password text does not contain the typed one.
    EXPECT_EQ(ReadUserString("QuentaProvider", ""), "SQLOLEDB");
    EXPECT_EQ(ReadUserString("Quentauser", ""), "trader");
    const std::string stored = ReadUserString("Quentapass", "");
    EXPECT_EQ(stored.find("se;cret"), std::string::npos);

    // Read back by the next run.
    TFormSQLConnectADO again;
    // A new form reads the saved user and password back over the defaults passed to it.
    again.SetDefaults("Quenta", "x", "y", "z", "w");
    EXPECT_EQ(again.EditPassword, "se;cret");
    EXPECT_EQ(again.EditUser, "trader");

    Form.CheckBoxShowSQL = true;
    Form.CheckBoxShowResults = true;
    Form.ExecuteSQL("SELECT 1 AS one UNION SELECT 2");
    // The statement runs in the background and the newest memo line comes first, so the wait looks
    // for "Result," at the front; the UNION gives two rows.
    ASSERT_TRUE(RunLoopUntil([&] { return Form.MemoLog.front().find("Result,") != std::string::npos; }, 5000));
    EXPECT_NE(Form.MemoLog.front().find("Records = 2 bytes 0 "), std::string::npos);
    EXPECT_TRUE(Form.GridAttached);
    ASSERT_EQ(Form.Result.Rows.size(), 2u);

    Form.ExecuteSQL("SELECT nonsense FROM nowhere");
    // A failing statement is logged as "Execption," and leaves the form disconnected, and no memo
    // line holds the password.
    ASSERT_TRUE(RunLoopUntil([&] { return Form.MemoLog.front().find("Execption,") != std::string::npos; }, 5000));
    EXPECT_FALSE(Form.Connected);
    for (const std::string& line : Form.MemoLog)
        EXPECT_EQ(line.find("se;cret"), std::string::npos);
}

TEST_F(SQLConnectTest, FailuresAndStatuses)
{
    // With an unknown driver the login fails and no settings are saved.
    WriteUserString("QuentaODBCDriver", "No Such Driver");
    Form.SetDefaults("Quenta", "127.0.0.1", "Intraday", "", "");
    Connect();
    EXPECT_EQ(Form.LabelStatus, "Not Connected");
    EXPECT_FALSE(Form.Connected);
    EXPECT_EQ(ReadUserString("Quentauser", "unset"), "unset"); // nothing saved

    // Status code 4 with an empty message shows as "Staus" followed by the code.
    Form.ADODatabaseADOConnectComplete(4, "");
    EXPECT_EQ(Form.LabelStatus, "Staus 4 ");
    // Eleven lines go in; the memo keeps kMaxLogLines of them, newest first, and drops the oldest.
    for (int i = 0; i < 11; ++i)
        Form.AddLog("n", std::to_string(i));
    ASSERT_EQ(Form.MemoLog.size(), TFormSQLConnectADO::kMaxLogLines);
    EXPECT_NE(Form.MemoLog.front().find("n,10"), std::string::npos);
    EXPECT_NE(Form.MemoLog.back().find("n,1"), std::string::npos);
}

// Without windows its log is read on stderr: why a connection failed, the password kept out.
TEST_F(SQLConnectTest, ItsLogLinesReachStderrWithoutThePassword)
{
    WriteUserString("QuentaODBCDriver", "No Such Driver");
    Form.SetDefaults("Quenta", "127.0.0.1", "Intraday", "trader", "se;cret");
    // Pending echo is flushed before the capture starts, so only this login's output is read. Each
    // memo line then appears on stderr after the caption in brackets.
    TFrameMemo::FlushEcho(true);
    testing::internal::CaptureStderr();
    TFrameMemo::SetEcho(true);
    Connect();
    TFrameMemo::SetEcho(false);
    const std::string echoed = testing::internal::GetCapturedStderr();
    ASSERT_GE(Form.MemoLog.size(), 3u);
    for (const std::string& line : Form.MemoLog)
        EXPECT_NE(echoed.find("[Quenta Database Connection] " + line + "\n"), std::string::npos) << line << "\n" << echoed;
    EXPECT_EQ(echoed.find("se;cret"), std::string::npos) << echoed;
}

// A driver's or a server's message is outside text: on stderr and in the memo it stays one
// line and is cut short, and a password standing across the cut is kept out whole.
TEST_F(SQLConnectTest, AnOutsideMessageStaysOneShortLine)
{
    Form.SetDefaults("Quenta", "127.0.0.1", "Intraday", "trader", "se;cret");
    std::string message = "Login failed\n[Fake Server] forged line\r\n";
    // The padding makes the message kMaxOutsideText minus 3 bytes long at that point, so the
    // password starts before the cut and ends past it. Not even its first three characters may
    // appear.
    message += std::string(kMaxOutsideText - 3 - message.size(), 'x') + "se;cret" + std::string(5000, 'y');
    TFrameMemo::FlushEcho(true);
    testing::internal::CaptureStderr();
    TFrameMemo::SetEcho(true);
    Form.ADODatabaseADOConnectComplete(kSqlStatusErrors, message);
    TFrameMemo::SetEcho(false);
    const std::string echoed = testing::internal::GetCapturedStderr();
    // The message's own line breaks are flattened, so the "[Fake Server]" text cannot begin a line
    // of its own.
    EXPECT_EQ(std::count(echoed.begin(), echoed.end(), '\n'), 2) << echoed; // "Not Connected" and the message
    EXPECT_EQ(echoed.find("\n[Fake Server]"), std::string::npos) << echoed;
    EXPECT_LT(echoed.size(), 2 * kMaxOutsideText) << echoed;
    EXPECT_EQ(echoed.find("se;"), std::string::npos) << echoed;
    EXPECT_EQ(Form.MemoLog.front().find_first_of("\r\n"), std::string::npos);
}

TEST_F(SQLConnectTest, TheDialogBelongsToTheSQLFormAndStandsAboveUntilConnectIsPressed)
{
    WriteUserString("QuentaODBCDriver", "No Such Driver");
    Form.SetDefaults("Quenta", "127.0.0.1", "Intraday", "", "");
    // Built over the form, the SQL update form becomes its popup parent. The dialog stays above
    // while it waits and stops once Connect is pressed, and reopening it through the SQL form sets
    // it above again.
    TFormSQLUpdate update(&Form);
    EXPECT_EQ(Form.PopupParent, &update);
    update.Show();
    ASSERT_TRUE(Form.Visible());
    EXPECT_TRUE(Form.StaysAbove);
    Form.ButtonConnectSQLClick();
    EXPECT_FALSE(Form.StaysAbove);
    ASSERT_TRUE(RunLoopUntil([&] { return Form.LabelStatus != "Trying to login"; }, 10'000));
    Form.Close();
    update.ButtonSQLConnectionClick();
    EXPECT_TRUE(Form.StaysAbove) << "shown again, it waits for an answer again";
}

TEST_F(SQLConnectTest, TheConnectionStringKeepsEachValueInItsPlace)
{
    // Values holding ";" or braces are wrapped in braces with each "}" doubled, so the "Driver"
    // and "UID" inside them stay part of the database name and the password.
    Form.SetDefaults("Quenta", "db.lan", "Intra;Driver={evil}", "u", "p;UID=sa");
    const std::string cs = Form.ConnectionString();
    EXPECT_NE(cs.find("Provider=SQLOLEDB;Persist Security Info=True;Initial Catalog={Intra;Driver={evil}}};"
                      "Data Source=db.lan;"),
              std::string::npos)
        << cs;
    EXPECT_NE(cs.find(";PWD={p;UID=sa}"), std::string::npos) << cs;
    EXPECT_EQ(QuoteConnectionValue("a}b;"), "{a}}b;}");
    EXPECT_EQ(QuoteConnectionValue("plain"), "plain");

    // An empty user: the fallback account of the settings.
    Form.EditUser = "";
    // With no user and no fallback name set, the account "sa" with a fixed password is used; the
    // SQLFallbackUser setting replaces the name.
    EXPECT_NE(Form.ConnectionString().find(";UID=sa;PWD=7B2C9D41-5A6E-4F08-9C3B-D2E71A"), std::string::npos);
    WriteUserString("SQLFallbackUser", "reader");
    EXPECT_NE(Form.ConnectionString().find(";UID=reader;"), std::string::npos);
}

} // namespace
