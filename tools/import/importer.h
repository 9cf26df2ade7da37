#pragma once
#include <QString>
#include <QStringList>

#include <functional>

struct ImportOptions {
    QString source;     // .mdb, .accdb or a Zemira SQLite file
    QString target;     // a new SQLite file or postgresql://user:password@host:port/dbname
    QStringList tables; // empty: harita, tipler and pafta
    bool overwrite = false;
};

using ImportProgress = std::function<void(const QString &table, qint64 done, qint64 total)>;

// Copies the tables with every column and value. Throws Error and then leaves the
// target as it was: an SQLite file is written beside it and renamed into place at
// the end, a server gets everything in one transaction. Returns a line per table.
QStringList importTables(const ImportOptions &options, const ImportProgress &progress);

// The check of the places in the target (empty when it lacks harita, tipler or pafta).
QString checkTarget(const QString &target);
