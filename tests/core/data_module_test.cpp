// The data module's handlers: counters, the delete confirmation and the retry questions; the local
// settings table.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "data_module.h"
#include "settings.h"
#include "testdb.h"
#include "window_test_env.h"

using namespace zormina;
using zormina::test::ScriptedDialogsScope;
using zormina::test::TestDb;
using zormina::test::connectAndOpen;
using Kind = ScriptedDialogs::Kind;

// Runs the data module against a real database server and a local settings file, with the user's
// answers scripted in advance. Each test builds its own TDM under a ScriptedDialogsScope, queues
// the answers, acts on a table, then compares the questions shown with what the server or file
// holds. Answers have to be queued before the action, because the question comes up inside the
// post, edit or delete call. The tests share the working folder set up at the start, so the two
// settings tests delete the settings file before they use it.
class DataModuleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void countersFollowTheirTable();
    void deleteIsConfirmed();
    void postQuestionRetriesUntilNo();
    void localSettingsTableIsKeptEncrypted();
    void localSettingsLockedElsewhereAsksTheEditQuestion();

private:
    // Current folder for the whole run, so the settings file lands here and goes away with the
    // test object.
    QTemporaryDir dir_;
};

void DataModuleTest::initTestCase() {
    QVERIFY(dir_.isValid());
    // Set before the first TDM exists, so no test picks up an installation's own settings file.
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
    QVERIFY(QDir::setCurrent(dir_.path()));
}

void DataModuleTest::countersFollowTheirTable() {
    TestDb db;
    db.createSchema();
    ScriptedDialogsScope dlg;
    TDM dm;
    connectAndOpen(db, dm);

    QList<int> written;
    // Registering a counter does not call it: the list below holds one entry after the first post,
    // not two.
    dm.setCounter(dm.tbl_Mitip, [&](int count) { written << count; });
    dm.tbl_Mitip->insert();
    dm.tbl_Mitip->fieldByName("TIP").setAsString("Szakmunka");
    dm.tbl_Mitip->post();
    QCOMPARE(written, QList<int>{1});
    // This row bypasses the dataset, so the count can reach 2 only when refresh reads the table
    // again.
    db.run("INSERT INTO Mitip (TIP) VALUES ('Betanított')");
    dm.tbl_Mitip->refresh();
    QCOMPARE(written, (QList<int>{1, 2}));
    // The other tables' counters stay where they are.
    dm.tbl_Ktgtip->insert();
    dm.tbl_Ktgtip->fieldByName("TIP").setAsString("Anyag");
    dm.tbl_Ktgtip->post();
    QCOMPARE(written, (QList<int>{1, 2}));
    QVERIFY(dlg->shown.isEmpty());
}

void DataModuleTest::deleteIsConfirmed() {
    TestDb db;
    db.createSchema();
    db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyag'), ('Munka')");
    db.run("INSERT INTO Bazisktg (NEV) VALUES ('Cement')");
    ScriptedDialogsScope dlg;
    TDM dm;
    connectAndOpen(db, dm);
    // Filled in by hand, since the counter writes only on a later change of the table.
    QString label = "2";
    dm.setCounter(dm.tbl_Ktgtip, [&](int count) { label = QString::number(count); });

    dlg->answer(false);
    // The No ends the delete by an exception, which runGuarded turns into false; the row stays and
    // the counter is not called.
    QVERIFY(!runGuarded([&] { dm.tbl_Ktgtip->deleteRecord(); }));
    QCOMPARE(dlg->shown.size(), 1);
    QCOMPARE(dlg->shown[0].kind, Kind::Question);
    QCOMPARE(dlg->shown[0].caption, QString("Figyelem:"));
    QCOMPARE(dlg->shown[0].text, QStringLiteral("Biztosan törölhető ?"));
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Ktgtip").toInt(), 2);
    QCOMPARE(label, QString("2"));

    dlg->answer(true);
    QVERIFY(runGuarded([&] { dm.tbl_Ktgtip->deleteRecord(); }));
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Ktgtip").toInt(), 1);
    QCOMPARE(label, QString("1"));

    // Tables without the confirmation delete at once.
    dlg->clear();
    dm.tbl_Bazisktg->deleteRecord();
    QVERIFY(dlg->shown.isEmpty());
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Bazisktg").toInt(), 0);
}

void DataModuleTest::postQuestionRetriesUntilNo() {
    TestDb db;
    db.createSchema();
    ScriptedDialogsScope dlg;
    TDM dm;
    db.configure(*dm.UniConnection2);
    dm.UniConnection2->connect();
    dm.tbl_Bazisktg->open();
    QSqlDatabase other = db.other();
    QSqlQuery lock(other);
    // The lock belongs to this second session. The program's writes fail until the same session
    // unlocks the table.
    QVERIFY(lock.exec("LOCK TABLES Bazisktg WRITE"));

    // Fails twice, then the user gives up: two questions, nothing stored, no error shown.
    dlg->answer({true, false});
    // The first post fails and asks, Yes repeats it, the second failure asks again and No aborts.
    // The abort leaves the whole lambda, so runGuarded returns false.
    bool done = runGuarded([&] {
        dm.tbl_Bazisktg->insert();
        dm.tbl_Bazisktg->fieldByName("NEV").setAsString("Cement");
        dm.tbl_Bazisktg->post();
        dm.tbl_Bazisktg->insert();  // the caller's next step does not run
    });
    QVERIFY(!done);
    const QString question =
        QStringLiteral("Adatok kiírása nem sikerült (másik felhasználó zárolta a táblát) ! Megpróbáljuk újra ?");
    QCOMPARE(dlg->texts(), (QStringList{question, question}));
    // Had the second insert run, the state would be Insert here.
    QCOMPARE(dm.tbl_Bazisktg->state(), Dataset::State::Browse);
    QVERIFY(lock.exec("UNLOCK TABLES"));

    // A later store writes only its own row.
    dm.tbl_Bazisktg->insert();
    dm.tbl_Bazisktg->fieldByName("NEV").setAsString("Homok");
    dm.tbl_Bazisktg->post();
    QCOMPARE(db.column("SELECT NEV FROM Bazisktg"), QStringList{"Homok"});

    // Yes after the lock is released stores once.
    QVERIFY(lock.exec("LOCK TABLES Bazisktg WRITE"));
    dlg->clear();
    dlg->answer(true);
    // Runs while the question is up, so the lock is gone before the Yes leads to the retry. It has
    // to go through the session that took the lock, as UNLOCK TABLES releases only a session's own
    // locks.
    dlg->onQuestion = [&](const QString&) { QSqlQuery(other).exec("UNLOCK TABLES"); };
    dm.tbl_Bazisktg->insert();
    dm.tbl_Bazisktg->fieldByName("NEV").setAsString("Kavics");
    dm.tbl_Bazisktg->post();
    dlg->onQuestion = nullptr;
    QCOMPARE(dlg->texts(), QStringList{question});
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Bazisktg WHERE NEV = 'Kavics'").toInt(), 1);
}

void DataModuleTest::localSettingsTableIsKeptEncrypted() {
    ScriptedDialogsScope dlg;
    QString file;
    {
        // The inner scope destroys the data module before the file's bytes are read.
        TDM dm;
        QCOMPARE(dm.TdbDatabase1->directory, QDir::currentPath());
        QCOMPARE(dm.TdbDatabase1->lockTimeoutMs, 10);
        LocalTable* t = dm.tbl_Config;
        file = t->fileName();
        // Without this, a file left by another test would be opened instead of a new one being
        // made.
        QFile::remove(file);
        t->open();  // made when missing
        QCOMPARE(t->recordCount(), 0);
        t->insert();
        t->fieldByName("A").setAsString("SERVER");
        t->fieldByName("B").setAsString("adatbázis.példa.hu");
        t->post();
        t->insert();
        t->fieldByName("A").setAsString("PORT");
        t->fieldByName("B").setAsString("3306");
        t->post();
        t->close();
    }
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // An unencrypted SQLite file begins with that header text and would show the stored texts as
    // readable bytes.
    QVERIFY(!bytes.contains("SERVER") && !bytes.contains("3306") && !bytes.startsWith("SQLite format"));
    f.close();
    // Opened plainly, and through a file prepared ahead (as the program does at start).
    for (const bool ahead : {false, true}) {
        TDM dm;
        if (ahead) dm.tbl_Config->prepareOpen();
        dm.tbl_Config->open();
        // By default a lookup accepts the beginning of a value and respects case: SERV finds
        // SERVER, serv finds nothing.
        QVERIFY(dm.tbl_Config->locate("A", "SERV"));
        QCOMPARE(dm.tbl_Config->fieldByName("B").asString(), QStringLiteral("adatbázis.példa.hu"));
        QVERIFY(!dm.tbl_Config->locate("A", "serv"));
        dm.tbl_Config->close();
        dm.tbl_Config->password = "rossz-jelszo";
        QVERIFY_THROWS_EXCEPTION(DbError, dm.tbl_Config->open());
        QVERIFY(!dm.tbl_Config->active());
        // A file prepared with another password is never taken for this one, nor the other way round.
        dm.tbl_Config->prepareOpen();
        // The preparation above used the wrong password, so this open must ignore it and still
        // read both rows. The right password is kept for the reverse case below.
        const QString right = dm.tbl_Config->password = InstallationSettings::configPassword();
        dm.tbl_Config->open();
        QCOMPARE(dm.tbl_Config->recordCount(), 2);
        dm.tbl_Config->close();
        dm.tbl_Config->prepareOpen();
        dm.tbl_Config->password = "rossz-jelszo";
        QVERIFY_THROWS_EXCEPTION(DbError, dm.tbl_Config->open());
        dm.tbl_Config->password = right;
    }
}

void DataModuleTest::localSettingsLockedElsewhereAsksTheEditQuestion() {
    ScriptedDialogsScope dlg;
    TDM dm;
    LocalTable* t = dm.tbl_Config;
    QFile::remove(t->fileName());
    t->open();
    t->insert();
    t->fieldByName("A").setAsString("USER");
    t->post();

    // Another holder of the file takes its write lock.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(t->fileName().toUtf8().constData(), &other), SQLITE_OK);
    QByteArray key = t->password.toUtf8();
    // The key has to be given before the first statement, otherwise SQLite cannot read the
    // encrypted file.
    sqlite3_key(other, key.constData(), int(key.size()));
    // An exclusive transaction keeps other connections from writing until it ends.
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    dlg->answer({true, false});
    // Edit itself needs the write lock, so the question comes before any value is typed.
    QVERIFY(!runGuarded([&] { t->edit(); }));
    const QString question = QStringLiteral("Adatrekord nem szerkeszthető (másik felhasználó zárolta) ! Megpróbáljuk újra ?");
    QCOMPARE(dlg->texts(), (QStringList{question, question}));
    QCOMPARE(t->state(), Dataset::State::Browse);

    dlg->clear();
    dlg->answer(true);
    // Ending the transaction during the question frees the file for the retry that follows the
    // Yes.
    dlg->onQuestion = [&](const QString&) { sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr); };
    t->edit();
    dlg->onQuestion = nullptr;
    t->fieldByName("B").setAsString("kovacs");
    t->post();
    QCOMPARE(dlg->texts(), QStringList{question});
    sqlite3_close(other);
    // Reads the row again, so the comparison sees the stored value and not the one left in memory.
    t->refresh();
    QCOMPARE(t->fieldByName("B").asString(), QString("kovacs"));
}

QTEST_MAIN(DataModuleTest)
#include "data_module_test.moc"
