#include "platform/qt/QtSqlConnection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>

#include "foundation/KxUtilsString.h"

namespace {

std::atomic<int> NextConnection{1};

QSqlDatabase DatabaseOf(const QString& name)
{
    return QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                        : QSqlDatabase::addDatabase("QODBC", name);
}

} // namespace

QtSqlConnection::QtSqlConnection()
    : FWorker(new QObject), FName(QString("kx_sql_%1").arg(NextConnection++))
{
    FWorker->moveToThread(&FThread);
    FThread.setObjectName("sql");
    FThread.start();
}

QtSqlConnection::~QtSqlConnection()
{
    const QString name = FName;
    QMetaObject::invokeMethod(
        FWorker,
        [name] {
            if (QSqlDatabase::contains(name)) {
                QSqlDatabase::database(name, false).close();
                QSqlDatabase::removeDatabase(name);
            }
        },
        Qt::BlockingQueuedConnection);
    FThread.quit();
    FThread.wait();
    delete FWorker;
}

template <typename F>
void QtSqlConnection::Post(F work)
{
    QMetaObject::invokeMethod(FWorker, std::move(work), Qt::QueuedConnection);
}

void QtSqlConnection::Open(const std::string& connectionString, int32_t timeoutSeconds)
{
    const QString name = FName;
    const QString text = QString::fromStdString(connectionString);
    Post([this, name, text, timeoutSeconds] {
        QSqlDatabase db = DatabaseOf(name);
        const bool wasOpen = db.isOpen();
        db.close();
        db.setDatabaseName(text);
        db.setConnectOptions(QString("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1").arg(timeoutSeconds));
        const bool ok = db.open();
        const std::string error = ok ? std::string() : CutOutsideText(db.lastError().text().toStdString());
        QMetaObject::invokeMethod(
            &FContext,
            [this, wasOpen, ok, error] {
                if (wasOpen && FConnected) {
                    FConnected = false;
                    if (OnDisconnect)
                        OnDisconnect();
                }
                FConnected = ok;
                if (OnConnectComplete)
                    OnConnectComplete(ok ? kSqlStatusOK : kSqlStatusErrors, error);
            },
            Qt::QueuedConnection);
    });
}

void QtSqlConnection::Close()
{
    const QString name = FName;
    Post([this, name] {
        bool wasOpen = false;
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            wasOpen = db.isOpen();
            db.close();
        }
        QMetaObject::invokeMethod(
            &FContext,
            [this, wasOpen] {
                if (!wasOpen || !FConnected)
                    return;
                FConnected = false;
                if (OnDisconnect)
                    OnDisconnect();
            },
            Qt::QueuedConnection);
    });
}

void QtSqlConnection::Execute(const std::string& statement, bool fetch)
{
    const QString name = FName;
    const QString text = QString::fromStdString(statement);
    Post([this, name, text, fetch] {
        TSqlResult result;
        bool ok = false;
        std::string error = "Not connected";
        if (QSqlDatabase::contains(name) && QSqlDatabase::database(name, false).isOpen()) {
            QSqlQuery query(QSqlDatabase::database(name, false));
            query.setForwardOnly(true);
            ok = query.exec(text);
            error = ok ? std::string() : CutOutsideText(query.lastError().text().toStdString());
            if (ok && fetch && query.isSelect()) {
                const QSqlRecord record = query.record();
                for (int i = 0; i < record.count(); ++i)
                    result.Columns.push_back(record.fieldName(i).toStdString());
                while (query.next()) {
                    std::vector<std::string> row;
                    row.reserve(result.Columns.size());
                    for (int i = 0; i < record.count(); ++i)
                        row.push_back(query.value(i).toString().toStdString());
                    result.Rows.push_back(std::move(row));
                }
            }
        }
        QMetaObject::invokeMethod(
            &FContext,
            [this, ok, result = std::move(result), error] {
                if (OnExecuted)
                    OnExecuted(ok, result, error);
            },
            Qt::QueuedConnection);
    });
}

void InstallQtSqlConnectionFactory()
{
    SetSqlConnectionFactory([] { return std::make_unique<QtSqlConnection>(); });
}
