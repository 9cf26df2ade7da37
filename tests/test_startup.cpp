#include "app/uGenel.h"
#include "framework/dataset.h"
#include "framework/quit.h"
#include "map/uHarita.h"
#include "overview/uKucukHarita.h"
#include "testsupport.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {

void execSql(const QString &file, const QString &sql)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "edit");
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY2(q.exec(sql), qPrintable(sql));
    }
    QSqlDatabase::removeDatabase("edit");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void opensOnFirstSheet()
    {
        TempRegion r;
        r.setStartupLine(3, r.region.sheetNumbers.last()); // line 3 is overruled by the first sheet
        DialogAnswerer answerer;
        RunningZemira z(r.dir());
        QCOMPARE(answerer.texts, QStringList());
        QVERIFY(!quitRequested());
        QCOMPARE(uGenel::CurrentSheet, r.region.sheetNumbers.first());
        QCOMPARE(fHarita->Label3->text(), r.region.sheetNumbers.first());
        const paftarec &first = uGenel::Sheets.front();
        QCOMPARE(fHarita->Image1->size(), QSize(first.px, first.py));
        QCOMPARE(fHarita->Image1->picture().size(), QSize(first.px, first.py));
        QCOMPARE(fHarita->Image1->pos(), QPoint(0, 0));
        QCOMPARE(uGenel::SheetCount, r.region.sheetNumbers.size());
        QVERIFY(fHarita->Button4->isEnabled());
        QVERIFY(!fHarita->Button4->isHidden());

        QTest::mouseClick(fHarita->Button7, Qt::LeftButton);
        QVERIFY(quitRequested());
    }

    void scaleDivisor_data()
    {
        QTest::addColumn<QString>("line8");
        QTest::addColumn<int>("divisor");
        QTest::addColumn<bool>("addButtonShown");
        QTest::newRow("0 becomes 1") << "0" << 1 << true;
        QTest::newRow("1") << "1" << 1 << true;
        QTest::newRow("2 hides add mode") << "2" << 2 << false;
    }
    void scaleDivisor()
    {
        QFETCH(QString, line8);
        QFETCH(int, divisor);
        QFETCH(bool, addButtonShown);
        TempRegion r;
        r.setStartupLine(8, line8);
        DialogAnswerer answerer;
        RunningZemira z(r.dir());
        QCOMPARE(uGenel::ScaleDivisor, divisor);
        QCOMPARE(!fHarita->Button4->isHidden(), addButtonShown);
        const paftarec &first = uGenel::Sheets.front();
        QCOMPARE(fHarita->Image1->size(), QSize(first.px / divisor, first.py / divisor));
    }

    // Each broken start-up shows exactly its message; the fatal ones also end the program.
    void failures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("quits");
        QTest::newRow("no start-up file") << "nofile" << "MessageBox" << "HARITA.TXT DOSYASI BULUNAMADI" << true;
        QTest::newRow("missing database") << "nodb" << "MessageBox"
                                          << "Veritabanı bulunamadı. Yolun geçerliliğini kontrol edin: %1/harita.sqlite"
                                          << true;
        QTest::newRow("not a database") << "garbage" << "MessageBox"
                                        << "Veritabanı bulunamadı. Yolun geçerliliğini kontrol edin: %1/harita.sqlite"
                                        << true;
        QTest::newRow("no tables") << "notables" << "ErrorReport"
                                   << "Not a Zemira database (harita, tipler, pafta): no such table: pafta Unable "
                                      "to execute statement."
                                   << false;
        QTest::newRow("server unreachable, password hidden")
            << "server" << "MessageBox"
            << "Veritabanı bulunamadı. Yolun geçerliliğini kontrol edin: %1/postgresql://zemira@127.0.0.1:1/harita"
            << true;
        QTest::newRow("trailing blank on line 8") << "line8" << "ErrorReport" << "'1 ' is not a valid integer value."
                                                  << false;
        QTest::newRow("unused line 5 not a number") << "line5" << "ErrorReport"
                                                    << "'beş' is not a valid integer value." << false;
        QTest::newRow("too few lines") << "short" << "ErrorReport" << "'' is not a valid integer value." << false;
        QTest::newRow("unknown picture kind") << "webp" << "ErrorReport" << "Unknown picture file extension (.webp)."
                                              << false;
    }
    void failures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, quits);
        TempRegion r;
        QString dir = r.dir();
        const QString db = dir + "harita.sqlite";
        if (fault == "nofile")
            QFile::remove(dir + "HARITA.TXT");
        else if (fault == "nodb")
            QFile::remove(db);
        else if (fault == "garbage")
            writeFile(db, QByteArray(4096, 'x'));
        else if (fault == "notables") {
            QFile::remove(db);
            execSql(db, "create table other (a integer)");
        } else if (fault == "server")
            r.setStartupLine(2, "postgresql://zemira:gizli@127.0.0.1:1/harita");
        else if (fault == "line8")
            r.setStartupLine(8, "1 ");
        else if (fault == "line5")
            r.setStartupLine(5, QString::fromUtf8("beş"));
        else if (fault == "short")
            writeFile(dir + "HARITA.TXT", (dir + "\r\nharita.sqlite\r\nx\r\n0\r\n0\r\n100").toUtf8());
        else if (fault == "webp")
            execSql(db, "update pafta set ad = 'sheet.webp'");
        DialogAnswerer answerer;
        RunningZemira z(r.dir());
        QCOMPARE(answerer.texts, QStringList{text.contains("%1") ? text.arg(dir) : text});
        QCOMPARE(answerer.kinds, QStringList{kind});
        QCOMPARE(quitRequested(), quits);
        QVERIFY(fHarita);
    }

    // Line 8 at odd values and a sheet and a place at the start of the 32-bit range: a
    // refused divisor stops the set-up like a conversion error (the sheet label untouched);
    // nothing faults, whether searching for that place or pointing on the overview.
    void numbersAtTheLimits_data()
    {
        QTest::addColumn<QString>("line8");
        QTest::addColumn<QString>("report");
        const QString refused = QString::fromUtf8("HARITA.TXT 8. satırdaki ölçek böleni eksi olamaz: '%1'.");
        QTest::newRow("divisor -1") << "-1" << refused.arg("-1");
        QTest::newRow("divisor $FFFFFFFF") << "$FFFFFFFF" << refused.arg("$FFFFFFFF");
        QTest::newRow("divisor INT_MIN") << "-2147483648" << refused.arg("-2147483648");
        QTest::newRow("not a number") << "1 " << "'1 ' is not a valid integer value.";
        QTest::newRow("divisor 1") << "1" << QString();
        QTest::newRow("divisor 3") << "3" << QString();
    }
    void numbersAtTheLimits()
    {
        QFETCH(QString, line8);
        QFETCH(QString, report);
        TempRegion r;
        const QString first = r.region.sheetNumbers.first();
        r.setStartupLine(3, "etiket");
        r.setStartupLine(8, line8);
        const QString db = r.dir() + "harita.sqlite";
        execSql(db, QString("update pafta set px0 = -2147483648, py0 = -2147483648 where num = '%1'").arg(first));
        execSql(db, QString("insert into harita (isim, tip, px, py, pafta) values "
                            "('uçta', 'Köy', -2147483648, -2147483648, '%1')").arg(first));
        DialogAnswerer answerer;
        RunningZemira z(r.dir());
        QCOMPARE(answerer.texts, report.isEmpty() ? QStringList() : QStringList{report});
        QCOMPARE(fHarita->Label3->text(), report.isEmpty() ? first : QString());
        if (!report.isEmpty())
            QCOMPARE(uGenel::CurrentSheet, QString("etiket"));
        fHarita->show();

        fHarita->edAra->setText(QString::fromUtf8("uçta"));
        QTest::keyClick(fHarita->edAra, Qt::Key_Return);
        if (report.isEmpty()) {
            QCOMPARE(fHarita->qAra->recordCount(), 1);
            QCOMPARE(fHarita->Label3->text(), first);
            const QSize view = fHarita->ScrollBox1->size();
            QCOMPARE(fHarita->Image3->pos(), QPoint(view.width() / 2 - 10, view.height() / 2 - 10));
        }
        const QSize overview = fKucukHarita->Image1->size();
        for (const QPoint p : {QPoint(0, 0), QPoint(overview.width() - 1, overview.height() - 1)}) {
            moveTo(fKucukHarita->Image1, p);
            clickAt(fKucukHarita->Image1, p);
        }
        moveTo(fHarita->Image2, QPoint(5, 5));
        QVERIFY(!quitRequested());
    }

    // Names copied from Windows keep whatever case they were given.
    void namesInAnyCase()
    {
        TempRegion r;
        r.setStartupLine(2, "HARITA.SQLITE");
        QVERIFY(QFile::rename(r.dir() + "HARITA.TXT", r.dir() + "harita.txt"));
        execSql(r.dir() + "harita.sqlite", "update pafta set ad = upper(ad), kucuk = upper(kucuk)");
        DialogAnswerer answerer;
        RunningZemira z(r.dir());
        QCOMPARE(answerer.texts, QStringList());
        QCOMPARE(fHarita->Label3->text(), r.region.sheetNumbers.first());
        QVERIFY(!fHarita->Image1->picture().isNull());
        QVERIFY(!OverviewPicture.isNull());
    }

    void missingSheetImage()
    {
        TempRegion r;
        const QString firstAd = [&] {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "read");
            db.setDatabaseName(r.dir() + "harita.sqlite");
            db.open();
            QSqlQuery q("select ad from pafta order by num", db);
            q.next();
            return q.value(0).toString();
        }();
        QSqlDatabase::removeDatabase("read");
        QFile::remove(r.dir() + firstAd);
        DialogAnswerer answerer;
        RunningZemira z(r.dir());
        QCOMPARE(answerer.kinds, QStringList{"ErrorReport"});
        QVERIFY2(answerer.texts.value(0).contains(firstAd), qPrintable(answerer.texts.value(0)));
        QVERIFY(!quitRequested());
        // The window runs on with the sheet described, the picture absent.
        QCOMPARE(fHarita->Label3->text(), r.region.sheetNumbers.first());
        QVERIFY(fHarita->Image1->picture().isNull());
    }

    // A start-up that stopped early leaves a window whose every control is safe to use.
    void halfStartedWindowSurvives_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("bad line 8") << "line8";
        QTest::newRow("missing first sheet") << "image";
    }
    void halfStartedWindowSurvives()
    {
        QFETCH(QString, fault);
        TempRegion r;
        if (fault == "line8")
            r.setStartupLine(8, "x");
        else
            execSql(r.dir() + "harita.sqlite", "update pafta set ad = 'yok.jpg'");
        DialogAnswerer answerer;
        RunningZemira z(r.dir());
        fHarita->show();
        for (QPushButton *b : {fHarita->Button1, fHarita->Button3, fHarita->Button5, fHarita->Button4, fHarita->Button3,
                               fHarita->Button2})
            QTest::mouseClick(b, Qt::LeftButton);
        fHarita->TrackBar1->setValue(5);
        fHarita->TrackBar2->setValue(5);
        clickAt(fHarita->Image1, QPoint(10, 10));
        clickAt(fKucukHarita->Image1, QPoint(1, 1));
        fHarita->resize(700, 500);
        QVERIFY(!quitRequested());
        for (const QString &kind : answerer.kinds)
            QCOMPARE(kind, QString("ErrorReport"));
    }

    void accessDatabaseNamesTheImport()
    {
        TempRegion r;
        r.setStartupLine(2, "Uskudar.mdb");
        DialogAnswerer answerer;
        RunningZemira z(r.dir());
        QCOMPARE(answerer.texts.size(), 1);
        QVERIFY2(answerer.texts[0].contains("zemira-import '" + r.dir() + "Uskudar.mdb' '" + r.dir() + "Uskudar.sqlite'"),
                 qPrintable(answerer.texts[0]));
        QVERIFY(quitRequested());
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
