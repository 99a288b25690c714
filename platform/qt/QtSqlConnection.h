// SqlConnection over Qt Sql's ODBC driver. The database connection lives on a worker
// thread of its own, because Qt Sql's calls wait on the server: connects and statements are
// posted to it and their outcomes posted back to the loop, so the loop never blocks. This
// is the one thread of the program besides the loop; it shares no data with it (each call
// carries copies).
#pragma once

#include <QObject>
#include <QThread>
#include <string>

#include "platform/Sql.h"

class QtSqlConnection final : public SqlConnection {
public:
    QtSqlConnection();
    // Closes the connection and waits for the worker to end.
    ~QtSqlConnection() override;

    void Open(const std::string& connectionString, int32_t timeoutSeconds) override;
    void Close() override;
    bool Connected() const override { return FConnected; }
    void Execute(const std::string& statement, bool fetch) override;

private:
    // Runs work on the worker thread.
    template <typename F>
    void Post(F work);

    QThread FThread;
    QObject* FWorker;
    // Outcomes are delivered through it on the loop; gone with the connection.
    QObject FContext;
    QString FName;
    bool FConnected = false;
};

void InstallQtSqlConnectionFactory();
