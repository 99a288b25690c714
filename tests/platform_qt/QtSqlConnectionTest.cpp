// The SQL connection through Qt Sql's ODBC driver and unixODBC, against Debian's SQLite
// ODBC driver as a real database.
#include <gtest/gtest.h>

#include "platform/qt/QtSqlConnection.h"
#include "tests/foundation/KxTestFolder.h"
#include "tests/platform_qt/QtTestLoop.h"

namespace {

struct SqlConnectionTest : testing::Test {
    SqlConnectionTest()
    {
        App();
        Sql.OnConnectComplete = [this](int32_t status, const std::string& error) {
            Status = status;
            Error = error;
        };
        Sql.OnExecuted = [this](bool ok, const TSqlResult& result, const std::string& error) {
            Ok = ok;
            Result = result;
            Error = error;
            ++Executed;
        };
        Sql.OnDisconnect = [this] { ++Disconnects; };
    }
    void Execute(const std::string& statement)
    {
        const int before = Executed;
        Sql.Execute(statement, true);
        ASSERT_TRUE(RunLoopUntil([&] { return Executed > before; }, 10'000));
    }

    TTestFolder Folder;
    QtSqlConnection Sql;
    int32_t Status = 0;
    std::string Error;
    bool Ok = false;
    TSqlResult Result;
    int Executed = 0;
    int Disconnects = 0;
};

TEST_F(SqlConnectionTest, ConnectsRunsStatementsAndCloses)
{
    Sql.Open("Driver=SQLite3;Database=" + (Folder / "t.db"), 5);
    ASSERT_TRUE(RunLoopUntil([&] { return Status != 0; }, 10'000));
    ASSERT_EQ(Status, kSqlStatusOK) << Error;
    EXPECT_TRUE(Sql.Connected());

    Execute("CREATE TABLE t (id INTEGER, name TEXT)");
    EXPECT_TRUE(Ok) << Error;
    Execute("INSERT INTO t VALUES (1, 'one'), (2, 'two')");
    Execute("SELECT id, name FROM t ORDER BY id");
    EXPECT_TRUE(Ok);
    EXPECT_EQ(Result.Columns, (std::vector<std::string>{"id", "name"}));
    ASSERT_EQ(Result.Rows.size(), 2u);
    EXPECT_EQ(Result.Rows[1][1], "two");
    Execute("SELECT * FROM nothing_here");
    EXPECT_FALSE(Ok);
    EXPECT_FALSE(Error.empty());

    Sql.Close();
    EXPECT_TRUE(RunLoopUntil([&] { return Disconnects == 1; }, 5000));
    EXPECT_FALSE(Sql.Connected());
    Execute("SELECT 1");
    EXPECT_FALSE(Ok);
}

TEST_F(SqlConnectionTest, AFailedConnectReportsTheErrorStatus)
{
    Sql.Open("Driver={No Such Driver};Server={127.0.0.1}", 5);
    ASSERT_TRUE(RunLoopUntil([&] { return Status != 0; }, 10'000));
    EXPECT_EQ(Status, kSqlStatusErrors);
    EXPECT_FALSE(Error.empty());
    EXPECT_FALSE(Sql.Connected());
}

} // namespace
