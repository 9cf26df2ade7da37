#include "postgres.h"
#include "turkishfold.h"
#include "framework/errors.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

namespace {

QString foldFunctionBody()
{
    QString from;
    QString to;
    turkishfold::foldTable(from, to);
    return QStringLiteral("select pg_catalog.translate($1, '%1', '%2')")
        .arg(from.replace('\'', "''"), to.replace('\'', "''"));
}

void run(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        throw Error(q.lastError().text());
}

bool likeIsCurrent(QSqlQuery &q, const QString &body)
{
    q.prepare(QStringLiteral(
        "select coalesce((select p.prosrc = ? from pg_catalog.pg_proc p join pg_catalog.pg_namespace n"
        " on n.oid = p.pronamespace where n.nspname = 'zemira' and p.proname = 'fold'), false)"
        " and (select count(*) from pg_catalog.pg_operator o join pg_catalog.pg_namespace n"
        " on n.oid = o.oprnamespace where n.nspname = 'zemira' and o.oprname in ('~~', '!~~')) = 2"));
    q.addBindValue(body);
    if (!q.exec() || !q.next())
        throw Error(q.lastError().text());
    return q.value(0).toBool();
}

void installLike(QSqlDatabase &db, QSqlQuery &q, const QString &body)
{
    if (!db.transaction())
        throw Error(db.lastError().text());
    try {
        // Two programs connecting to a fresh database at once must not both create.
        run(q, QStringLiteral("select pg_catalog.pg_advisory_xact_lock(7346132)"));
        run(q, QStringLiteral("create schema if not exists zemira"));
        run(q, QStringLiteral("create or replace function zemira.fold(text) returns text"
                              " language sql immutable strict parallel safe as $zf$%1$zf$").arg(body));
        run(q, QStringLiteral("create or replace function zemira.like(text, text) returns boolean"
                              " language sql immutable strict parallel safe as $zf$select zemira.fold($1)"
                              " operator(pg_catalog.~~) pg_catalog.like_escape(zemira.fold($2), '')$zf$"));
        run(q, QStringLiteral("create or replace function zemira.notlike(text, text) returns boolean"
                              " language sql immutable strict parallel safe as $zf$select not zemira.like($1, $2)$zf$"));
        const QStringList operators[] = {{"~~", "zemira.like"}, {"!~~", "zemira.notlike"}};
        for (const QStringList &op : operators) {
            q.prepare(QStringLiteral("select 1 from pg_catalog.pg_operator o join pg_catalog.pg_namespace n"
                                     " on n.oid = o.oprnamespace where n.nspname = 'zemira' and o.oprname = ?"));
            q.addBindValue(op[0]);
            if (!q.exec())
                throw Error(q.lastError().text());
            if (!q.next())
                run(q, QStringLiteral("create operator zemira.%1 (leftarg = text, rightarg = text,"
                                      " function = %2)").arg(op[0], op[1]));
        }
        if (!db.commit())
            throw Error(db.lastError().text());
    } catch (...) {
        db.rollback();
        throw;
    }
}

} // namespace

void configurePostgres(QSqlDatabase &db, const QString &uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    const QString name = url.path(QUrl::FullyDecoded).mid(1);
    if (!url.isValid() || (url.scheme() != "postgresql" && url.scheme() != "postgres") || name.isEmpty()
        || name.contains('/'))
        throw Error(QStringLiteral("Geçersiz PostgreSQL adresi: %1 (beklenen biçim "
                                   "postgresql://kullanıcı:parola@sunucu:port/veritabanı)")
                        .arg(postgresDisplayUri(uri)));
    db.setHostName(url.host(QUrl::FullyDecoded));
    db.setPort(url.port(5432));
    db.setUserName(url.userName(QUrl::FullyDecoded));
    db.setPassword(url.password(QUrl::FullyDecoded));
    db.setDatabaseName(name);
    QStringList options;
    bool timeout = false;
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        options << key + '=' + value;
        timeout = timeout || key == QLatin1String("connect_timeout");
    }
    // libpq waits for an unreachable server as long as TCP does; a start-up should not.
    if (!timeout)
        options << QStringLiteral("connect_timeout=5");
    db.setConnectOptions(options.join(';'));
}

// LIKE becomes the operator ~~, which PostgreSQL looks up along the search path:
// our schema's ~~(text, text), placed before pg_catalog, folds both sides exactly as
// the SQLite connection's like() does, so every statement text stays the same on
// both. It is checked at each connect (zemira-import installs it too) and replaced
// when the fold table of this build differs from the one stored.
void preparePostgresSession(QSqlDatabase &db)
{
    QSqlQuery q(db);
    // Notices ("table does not exist, skipping") are not for the user.
    run(q, QStringLiteral("set client_min_messages to warning"));
    run(q, QStringLiteral("show server_encoding"));
    if (!q.next() || q.value(0).toString() != QLatin1String("UTF8"))
        throw Error(QStringLiteral("PostgreSQL veritabanının kodlaması UTF8 olmalı (şimdiki: %1).")
                        .arg(q.value(0).toString()));
    const QString body = foldFunctionBody();
    if (!likeIsCurrent(q, body))
        installLike(db, q, body);
    run(q, QStringLiteral("set search_path to \"$user\", public, zemira, pg_catalog"));
}

QString postgresDisplayUri(const QString &uri)
{
    return QUrl(uri).toDisplayString(QUrl::RemovePassword);
}
