// SqlConnection: one database connection whose connect and statements run off the loop and
// report back on it, so the loop never waits on a database. The application installs the
// implementation (platform/qt, Qt Sql's ODBC driver over unixODBC); without it every
// connect fails at once.
//
// The connection string is handed to the driver manager as it is (ODBC keywords); user and
// password belong inside it, quoted by the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The outcome of a connect, numbered as the connection events of the ADO world report them.
inline constexpr int32_t kSqlStatusOK = 1;
inline constexpr int32_t kSqlStatusErrors = 2;

// A statement's result set, as text.
struct TSqlResult {
    std::vector<std::string> Columns;
    std::vector<std::vector<std::string>> Rows;
};

class SqlConnection {
public:
    virtual ~SqlConnection() = default;

    // Starts connecting; OnConnectComplete follows. A connection that was open is closed first.
    virtual void Open(const std::string& connectionString, int32_t timeoutSeconds) = 0;
    // Closes; OnDisconnect follows when it was open.
    virtual void Close() = 0;
    virtual bool Connected() const = 0;
    // Runs one statement (reading its rows when fetch is set); OnExecuted follows.
    virtual void Execute(const std::string& statement, bool fetch) = 0;

    std::function<void(int32_t status, const std::string& error)> OnConnectComplete;
    std::function<void()> OnDisconnect;
    std::function<void(bool ok, const TSqlResult& result, const std::string& error)> OnExecuted;
};

using SqlConnectionFactory = std::function<std::unique_ptr<SqlConnection>()>;

namespace detail {
inline SqlConnectionFactory& SqlConnectionFactorySlot()
{
    static SqlConnectionFactory factory;
    return factory;
}

class NoSqlConnection final : public SqlConnection {
public:
    void Open(const std::string&, int32_t) override
    {
        if (OnConnectComplete)
            OnConnectComplete(kSqlStatusErrors, "No database driver in this program");
    }
    void Close() override {}
    bool Connected() const override { return false; }
    void Execute(const std::string&, bool) override
    {
        if (OnExecuted)
            OnExecuted(false, {}, "Not connected");
    }
};
} // namespace detail

inline void SetSqlConnectionFactory(SqlConnectionFactory factory)
{
    detail::SqlConnectionFactorySlot() = std::move(factory);
}

inline std::unique_ptr<SqlConnection> CreateSqlConnection()
{
    auto& factory = detail::SqlConnectionFactorySlot();
    return factory ? factory() : std::make_unique<detail::NoSqlConnection>();
}
