#pragma once
#include <QString>

class QSqlDatabase;

// Sets host, port, user, password, database name and connect options of a QPSQL
// handle from postgresql://user:password@host:port/dbname?option=value (percent-decoded).
// Throws Error on a malformed URI.
void configurePostgres(QSqlDatabase &db, const QString &uri);

// Readies an open PostgreSQL session for our SQL texts: the Turkish LIKE of the
// SQLite connection, installed when missing or out of date, and the search path
// that makes LIKE find it. Throws Error.
void preparePostgresSession(QSqlDatabase &db);

// The URI with its password left out, for messages.
QString postgresDisplayUri(const QString &uri);
