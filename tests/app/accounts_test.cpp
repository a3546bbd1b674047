// The whole program under an account that may only read (the README's reader): every window opens,
// the statistics are made, a backup is written; an import and a restore are refused with the
// message that names what the account may not do, and nothing is stored.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "accounts.h"
#include "program.h"
#include "testdb.h"

using namespace zormina;
using namespace zormina::test;
using Kind = ScriptedDialogs::Kind;

namespace {

// Must be called before the main window is shown, because the first showing runs the login. The
// handler runs later, so it holds the name, user and password by value, but refers to the program,
// which must outlive it.
void queueLogin(ScriptedDialogs& dlg, Program& p, const TestDb& db, const QString& user, const QString& password) {
    dlg.modal([&p, name = db.name(), user, password](QDialog*) {
        const auto& s = TestServer::get();
        typeInto(p.form125.Edit1, s.host);
        typeInto(p.form125.Edit2, QString::number(s.port));
        typeInto(p.form125.Edit3, name);
        typeInto(p.form125.Edit4, user);
        typeInto(p.form125.Edit5, password);
        QTest::mouseClick(p.form125.BitBtn1, Qt::LeftButton);
    });
}

// Both the quoted account name and the reference to the administrator must appear, so an unrelated
// error text doesn't pass as a refusal for missing rights.
bool refusedForRights(const QString& text, const QString& user) {
    return text.contains(QStringLiteral("„%1” felhasználó nem").arg(user)) && text.contains(QStringLiteral("rendszergazdáját"));
}

}  // namespace

class AccountsTest : public QObject {
    Q_OBJECT
private slots:
    void aReaderReadsEverythingAndStoresNothing();
};

// The steps share one login and one database, and their order matters: the restore reads the file
// that the backup step wrote.
void AccountsTest::aReaderReadsEverythingAndStoresNothing() {
    QTemporaryDir work;
    const QString oldDir = QDir::currentPath();
    // The current folder and the settings path are set before Program is built, so relative paths
    // resolve inside the temporary folder.
    QDir::setCurrent(work.path());
    qputenv("ZORMINA_INI", work.filePath("zormina.ini").toUtf8());
    TestDb db;
    db.createSchema();
    // The overview, totals and statistics commands refuse while their table is empty, so each of
    // the five tables gets a record. The rows go in through the test database object, not through
    // the reader's login.
    db.run("INSERT INTO Project (NEV) VALUES ('Híd')");
    db.run("INSERT INTO Bazisktg (NEV) VALUES ('Cement')");
    db.run("INSERT INTO Bazismiktg (NEV) VALUES ('Kőműves')");
    db.run("INSERT INTO PROJKTG (PROJNEV, NEV, BRAR, FELHDAT) VALUES ('Híd', 'Cement', 10, '2024.01.01')");
    db.run("INSERT INTO Projmiktg (PROJNEV, NEV, AR, FELHDAT) VALUES ('Híd', 'Kőműves', 5, '2024.01.01')");
    Accounts accounts(db);
    const QString reader = accounts.user(Accounts::Reader);
    ScriptedDialogsScope dlg;
    Program p;
    queueLogin(*dlg, p, db, reader, accounts.password());
    p.form2.show();
    QTRY_VERIFY(p.form2.tablesOpened());
    // Comparing the joined texts with an empty list, instead of checking a count, makes a failure
    // print the unexpected messages.
    QCOMPARE(dlg->texts(Kind::Message) + dlg->texts(Kind::Error), QStringList());

    // Every window opens, the statistics among them, with nothing to complain about.
    for (const char* name : {command::CostTypes, command::CostCategories, command::WorkTimeTypes, command::BaseCosts,
                             command::BaseWorkTimeCosts, command::Projects, command::ProjectCosts,
                             command::ProjectWorkTimeCosts, command::BaseCostOverview,
                             command::BaseWorkTimeCostOverview, command::ProjectCostOverview,
                             command::ProjectWorkTimeCostOverview, command::ProjectOverview, command::ProjectTotals,
                             command::Statistics, command::ChangeJournal, command::About}) {
        // Clearing first makes the checks below count only what this command showed.
        dlg->clear();
        p.form2.action(QString::fromLatin1(name))->trigger();
        QCOMPARE(dlg->texts(Kind::Message) + dlg->texts(Kind::Error), QStringList());
        // Triggering a disabled action does nothing and raises no error, so the count of one modal
        // window is what proves that the command ran.
        QCOMPARE(dlg->texts(Kind::Modal).size(), 1);
    }

    // An import: refused once, with the message, nothing stored.
    const QString file = work.filePath("import.csv");
    {
        // The inner block closes the file, and so flushes it, before the program reads it.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The rows are consistent in themselves (100 + 27 = 127 and 90 + 24,3 = 114,3), so the
        // expected refusal should come from the account's rights and not from the data.
        f.write("Homok;Anyag;Építés;m3;100;27;127\r\nKavics;Anyag;Építés;m3;90;24,3;114,3\r\n");
    }
    dlg->clear();
    // The file choice and the click are queued before the trigger, since the register window runs
    // modally inside it.
    dlg->file(file);
    dlg->modal([](QDialog* register6) {
        QTest::mouseClick(register6->findChild<QToolButton*>(QStringLiteral("SpeedButton2")), Qt::LeftButton);
    });
    p.form2.action(QString::fromLatin1(command::BaseCosts))->trigger();
    const QStringList refusals = dlg->texts(Kind::Error) + dlg->texts(Kind::Message);
    // Two rows were offered but one refusal is expected: the import stops with a single message
    // instead of reporting each row.
    QCOMPARE(refusals.size(), 1);
    QVERIFY2(refusedForRights(refusals[0], reader), qPrintable(refusals[0]));
    QCOMPARE(dlg->texts(Kind::Question), QStringList());
    // Only the record inserted at the start remains, so neither imported row was stored.
    QCOMPARE(db.column("SELECT NEV FROM Bazisktg"), QStringList{"Cement"});

    // A backup is made with read rights alone.
    const QString backup = work.filePath("mentes.sql.gz");
    dlg->clear();
    dlg->file(backup);
    p.form2.action(QString::fromLatin1(command::Backup))->trigger();
    QVERIFY2(dlg->last().startsWith(QStringLiteral("Adatbázis mentése megtörtént")), qPrintable(dlg->last()));
    QVERIFY(QFile::exists(backup));

    // A restore, into a new database: refused, the account may not make it.
    const QString target = db.name() + QStringLiteral("_r");
    // The answers are queued before the trigger: the backup file first, then the name of the new
    // database.
    dlg->clear();
    dlg->file(backup);
    dlg->input(target);
    p.form2.action(QString::fromLatin1(command::Restore))->trigger();
    QVERIFY2(dlg->last().contains(QStringLiteral("„%1” felhasználó nem").arg(reader)) &&
                 dlg->last().contains(QStringLiteral("rendszergazdáját")),
             qPrintable(dlg->last()));
    // Looks in the server's own list of databases, so even an empty database left behind by the
    // refused restore would be found.
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM information_schema.schemata WHERE SCHEMA_NAME = ?", {target}).toInt(), 0);
    // Covers the whole run: neither the opened windows nor the backup or the refused steps left a
    // row in Naplo.
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Naplo").toInt(), 0);

    // Closes without the closing question, for which no answer is queued.
    p.form2.closeWithoutQuestion();
    // Leaves the temporary folder before its object is destroyed at the end of the function and
    // removes it.
    QDir::setCurrent(oldDir);
}

QTEST_MAIN(AccountsTest)
#include "accounts_test.moc"
