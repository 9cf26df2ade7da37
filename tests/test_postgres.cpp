#include "data/connection.h"
#include "data/postgres.h"
#include "data/schema.h"
#include "framework/dataset.h"
#include "framework/errors.h"
#include "pgtestsupport.h"
#include "places/statements.h"

#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

// The same places on the file and on the server: Turkish letters in every case, a
// null type, a null sheet, a tie in px, a quote and an underscore in texts.
const char *const kPlaces[] = {
    "(1, 'Üsküdar', 'Köy', 100, 100, '12')",
    "(2, 'ÜSKÜDAR İskelesi', 'İskele', 150, 110, '12')",
    "(3, 'Şile', 'Köy', 200, 300, '12')",
    "(4, 'Çamlıca', 'Tepe', 205, 305, '12')",
    "(5, 'ılgaz', 'Dağ', 210, 295, '13')",
    "(6, 'ILGIN', 'Köy', 300, 50, '13')",
    "(7, 'İzmir Yolu', 'Yol', 300, 55, '13')",
    "(8, 'izmir', NULL, 400, 60, '12')",
    "(9, 'Ali''nin Çiftliği', 'Çiftlik', 500, 500, '12')",
    "(10, 'Karaağaç', 'Köy', 600, 600, NULL)",
    "(11, 'kara_su', 'Dere', 610, 605, '1''2')",
    "(12, 'Akçakale', 'Köy', -5, 7, '12')",
};

void fill(QSqlDatabase &db)
{
    createSchema(db);
    QSqlQuery q(db);
    for (const char *row : kPlaces)
        if (!q.exec(QStringLiteral("insert into harita (id, isim, tip, px, py, pafta) values ") + QString::fromUtf8(row)))
            throw Error(q.lastError().text());
}

// The rows a statement gives, in px order; rows of equal px (which each database may
// return in its own order) by id.
QStringList rowsOf(Connection &connection, const QString &sql)
{
    QSqlQuery q(connection.database());
    if (!q.exec(sql))
        return {"error: " + q.lastError().text()};
    QList<QStringList> rows;
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
        rows << row;
    }
    const int px = q.record().indexOf("px");
    const int id = q.record().indexOf("id");
    std::stable_sort(rows.begin(), rows.end(), [&](const QStringList &a, const QStringList &b) {
        return std::pair(a[px].toInt(), a[id].toInt()) < std::pair(b[px].toInt(), b[id].toInt());
    });
    QStringList lines;
    for (const QStringList &row : rows)
        lines << row.join('|');
    return lines;
}

} // namespace

class TestPostgres : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    PgScratchDatabase m_pg;
    Connection m_file{QStringLiteral("places-file")};
    Connection m_server{QStringLiteral("places-server")};

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString file = m_dir.filePath("yerler.sqlite");
        const QString error = m_pg.create(QStringLiteral("postgres"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        {
            QSqlDatabase sqlite = QSqlDatabase::addDatabase("QSQLITE", "fill-file");
            sqlite.setDatabaseName(file);
            QVERIFY(sqlite.open());
            fill(sqlite);
            QSqlDatabase server = QSqlDatabase::addDatabase("QPSQL", "fill-server");
            configurePostgres(server, m_pg.uri());
            QVERIFY2(server.open(), qPrintable(server.lastError().text()));
            fill(server);
        }
        QSqlDatabase::removeDatabase("fill-file");
        QSqlDatabase::removeDatabase("fill-server");
        m_file.open(file);
        m_server.open(m_pg.uri());
        QVERIFY(m_server.isPostgres());
    }

    void uriParts_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("options");
        QTest::newRow("full") << "postgresql://ayse:gizli@harita.example.org:6543/ege" << "ayse" << "gizli"
                              << "harita.example.org" << 6543 << "ege" << "connect_timeout=5";
        QTest::newRow("default port") << "postgres://ayse@10.0.0.5/ege" << "ayse" << "" << "10.0.0.5" << 5432 << "ege"
                                      << "connect_timeout=5";
        QTest::newRow("percent-decoded") << "postgresql://ay%C5%9Fe:p%40ss%3Aw%2Frd@h/harita%20veri" << "ayşe"
                                         << "p@ss:w/rd" << "h" << 5432 << "harita veri" << "connect_timeout=5";
        QTest::newRow("options") << "postgresql://a@h/d?sslmode=require&connect_timeout=2" << "a" << "" << "h" << 5432
                                 << "d" << "sslmode=require;connect_timeout=2";
    }
    void uriParts()
    {
        QFETCH(QString, uri);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, name);
        QFETCH(QString, options);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "uri");
            configurePostgres(db, uri);
            QCOMPARE(db.userName(), user);
            QCOMPARE(db.password(), password);
            QCOMPARE(db.hostName(), host);
            QCOMPARE(db.port(), port);
            QCOMPARE(db.databaseName(), name);
            QCOMPARE(db.connectOptions(), options);
        }
        QSqlDatabase::removeDatabase("uri");
    }

    // Each failure says what went wrong, quickly, and leaves the connection closed.
    void openFailures_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("text");
        QTest::newRow("no database name") << "postgresql://zemira@127.0.0.1:54329/" << "Geçersiz PostgreSQL adresi";
        QTest::newRow("password not shown") << "postgresql://zemira:gizli@127.0.0.1:54329" << "zemira@127.0.0.1";
        QTest::newRow("no server there") << "postgresql://zemira@127.0.0.1:1/postgres" << "127.0.0.1";
        QTest::newRow("no tables") << "postgres" << "Not a Zemira database (harita, tipler, pafta)";
    }
    void openFailures()
    {
        QFETCH(QString, uri);
        QFETCH(QString, text);
        if (uri == QLatin1String("postgres")) {
            QUrl url(m_pg.uri());
            url.setPath("/postgres");
            uri = url.toString();
        }
        Connection c("failing");
        QElapsedTimer clock;
        clock.start();
        const QString error = errorOf([&] { c.open(uri); });
        QVERIFY2(error.contains(text), qPrintable(error));
        QVERIFY(!error.contains("gizli"));
        QVERIFY(!c.isOpen());
        QVERIFY(clock.elapsed() < 5000);
    }

    // The statement texts of the search and of the nearby check give the same rows
    // on both, Turkish letters, quotes and wildcards included.
    void sameRowsOnBoth_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("rows");
        const struct {
            const char *name;
            int rows;
        } names[] = {{"uskudar", 2}, {"ÜSKÜDAR", 2}, {"sile", 1}, {"CAMLICA", 1}, {"ılg", 2},   {"ILG", 2},
                     {"izmir", 1},   {"İZMİR", 1},   {"ali'nin", 1}, {"a_a", 3},  {"kara_su", 1}, {"*", 11},
                     {" * ", 11},    {"", 11},       {"%", 11},     {"zzz", 0}};
        for (const auto &n : names)
            QTest::addRow("search %s", n.name) << statements::search("*", "*", QString::fromUtf8(n.name)) << n.rows;
        QTest::newRow("nearby, both bounds inclusive") << statements::nearby("12", 200, 300, 5) << 2;
        QTest::newRow("nearby, other sheet") << statements::nearby("13", 205, 300, 10) << 1;
        QTest::newRow("nearby, quoted sheet") << statements::nearby("1'2", 600, 600, 10) << 1;
        QTest::newRow("nearby, negative bound") << statements::nearby("12", 0, 0, 10) << 1;
    }
    void sameRowsOnBoth()
    {
        QFETCH(QString, sql);
        QFETCH(int, rows);
        const QStringList onFile = rowsOf(m_file, sql);
        QVERIFY2(!onFile.value(0).startsWith("error: "), qPrintable(onFile.value(0)));
        QCOMPARE(onFile.size(), rows);
        QCOMPARE(rowsOf(m_server, sql), onFile);
    }

    // A server restart under an open connection: the next operation reports it and
    // keeps what was typed, the following one reconnects and goes through.
    void serverRestart()
    {
        PgScratchDatabase pg;
        const QString error = pg.create(QStringLiteral("restart"), "ZEMIRA_TEST_PG_RESTART");
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString ctl = qEnvironmentVariable("ZEMIRA_TEST_PG_CTL");
        QVERIFY2(!ctl.isEmpty(), qPrintable(pgMissingServerText("ZEMIRA_TEST_PG_CTL")));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "fill-restart");
            configurePostgres(db, pg.uri());
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            fill(db);
        }
        QSqlDatabase::removeDatabase("fill-restart");

        Connection c("restarted");
        c.open(pg.uri());
        Dataset q("qHarita", c);
        q.setSql("select * from harita order by px");
        q.open();
        QVERIFY(q.locate("id", 3));
        q.setValue("isim", "Şile Kalesi");

        QCOMPARE(QProcess::execute(ctl, {"restart", "restart"}), 0);
        QVERIFY(errorOf([&] { q.post(); }) != QLatin1String("<no error>"));
        QCOMPARE(q.state(), Dataset::State::Edit);
        QCOMPARE(q.asString("isim"), QString("Şile Kalesi"));
        q.post();
        QCOMPARE(q.state(), Dataset::State::Browse);

        QCOMPARE(QProcess::execute(ctl, {"restart", "restart"}), 0);
        QVERIFY(errorOf([&] { q.refresh(); }) != QLatin1String("<no error>"));
        q.refresh();
        QVERIFY(q.locate("id", 3));
        QCOMPARE(q.asString("isim"), QString("Şile Kalesi"));
        QCOMPARE(rowsOf(c, statements::search("*", "*", "sile kalesi")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPostgres)
#include "test_postgres.moc"
