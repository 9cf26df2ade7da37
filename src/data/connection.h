#pragma once
#include <QSqlDatabase>
#include <QString>

#include <functional>

// The one database connection: an SQLite file (the embedded default) or a PostgreSQL URI.
class Connection {
public:
    explicit Connection(QString name = QStringLiteral("ADOConnection1"));
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // target: a file path, or postgresql://user:password@host:port/dbname.
    // Never creates a file. Throws Error with the driver's or our own text.
    // indexProgress hears how far a file's search index is built, if it is.
    void open(const QString &target, const std::function<void(int percent)> &indexProgress = {});
    void close();
    bool isOpen() const;
    bool isPostgres() const;

    // The handle every statement goes through; reopens a link seen dropped.
    QSqlDatabase database();
    // Call after a statement failed: a lost link is closed so the next use reconnects.
    void checkAfterFailure();

    static bool isPostgresUri(const QString &target);

private:
    QString m_name;
    QString m_target;
    bool m_postgres = false;
};
