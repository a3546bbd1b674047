// "Adatbázis mentése" and "Adatbázis visszatöltése" as a person uses them from the main window: the
// file and the target are chosen in their dialogs, the progress window's "Mégse" is pressed in the
// middle while another workstation works in the target, and the messages say what became of the
// file and of the target.
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <optional>

#include "backup_support.h"
#include "long_task.h"
#include "pipe_sender.h"
#include "program.h"

using namespace zormina;
using namespace zormina::test;
using Kind = ScriptedDialogs::Kind;

namespace {

// Logs the program in to database as a person does, and waits for its tables.
void start(ScriptedDialogs& dlg, Program& p, const QString& database) {
    dlg.modal([&p, database](QDialog*) {
        const auto& s = TestServer::get();
        typeInto(p.form125.Edit1, s.host);
        typeInto(p.form125.Edit2, QString::number(s.port));
        typeInto(p.form125.Edit3, database);
        typeInto(p.form125.Edit4, s.user);
        typeInto(p.form125.Edit5, s.password);
        QTest::mouseClick(p.form125.BitBtn1, Qt::LeftButton);
    });
    p.form2.show();
    QTRY_VERIFY(p.form2.tablesOpened());
    dlg.clear();
}

void stop(ScriptedDialogs& dlg, Program& p) {
    dlg.answer(true);
    p.form2.close();
}

void trigger(Program& p, const char* command) { p.form2.action(QString::fromLatin1(command))->trigger(); }

// Presses "Mégse" of the progress window once it shows and ready() says the work is in its middle.
class CancelInTheMiddle : public QObject {
  public:
    explicit CancelInTheMiddle(std::function<bool()> ready) : ready_(std::move(ready)) {
        LongTask::setShowDelayForTests(0);
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() != QLatin1String("LongTaskWindow") || !w->isVisible() || pressed)
                    continue;
                if (!ready_()) return;
                auto* cancel = w->findChild<QPushButton*>(QStringLiteral("LongTaskCancel"));
                QVERIFY(cancel);
                QCOMPARE(cancel->text(), QString("Mégse"));
                QTest::mouseClick(cancel, Qt::LeftButton);
                pressed = true;
            }
        });
        timer_.start();
    }
    ~CancelInTheMiddle() override { LongTask::setShowDelayForTests(500); }
    bool pressed = false;

  private:
    std::function<bool()> ready_;
    QTimer timer_;
};

}  // namespace

class BackupCommandsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void backupAndRestoreFromTheMenu();
    void cancelledBackupLeavesNoFile();
    void cancelledRestoreRemovesOnlyItsRows();
    void restoreSaysWhyItDoesNot_data();
    void restoreSaysWhyItDoesNot();

  private:
    QTemporaryDir dir_;
};

void BackupCommandsTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
    for (const QString& k : TForm125::environmentKeys()) qunsetenv(k.toLatin1().constData());
    QVERIFY(QDir::setCurrent(dir_.path()));
}

void BackupCommandsTest::backupAndRestoreFromTheMenu() {
    // The rows come from another database's backup, restored into the empty database of the login.
    TestDb source;
    source.createSchema();
    seedMany(source, 300);
    source.run("INSERT INTO Project (NEV, AKTKTG) VALUES ('Híd', 12.5)");
    QTemporaryDir files;
    {
        Connection c(QStringLiteral("source"));
        source.configure(c);
        c.connect();
        backup::writeBackup(c, files.filePath("source.sql.gz"));
    }
    TestDb db;
    db.createSchema();
    ScriptedDialogsScope dlg;
    Program p;
    start(*dlg, p, db.name());

    dlg->file(files.filePath("source.sql.gz"));
    // Blanks typed around the name are no part of it.
    dlg->input(QStringLiteral(" %1  ").arg(db.name()));
    trigger(p, command::Restore);
    QCOMPARE(dlg->texts(Kind::File), QStringList{"Zormina mentés (*.sql.gz);;Minden fájl (*)"});
    QCOMPARE(dlg->shown[1].kind, Kind::Input);
    QCOMPARE(dlg->shown[1].text, QString("Cél adatbázis neve:"));
    QCOMPARE(dlg->texts(Kind::Message),
             QStringList{QStringLiteral(
                             "Adatbázis visszatöltése megtörtént („%1”) !\n\nKtgkat: 50 sor\nKtgtip: 50 sor\n"
                             "Mitip: 50 sor\nPtip: 50 sor\nBazisktg: 50 sor\nBazismiktg: 50 sor\n"
                             "Project: 51 sor\nPROJKTG: 300 sor\nProjmiktg: 50 sor\nProjosszktg: 50 sor\n"
                             "Tmp: 0 sor\nConfig_zormina: 50 sor\nNaplo: 50 sor")
                             .arg(db.name())});
    takeRestoreEntry(db, db.name(), QStringLiteral("source.sql.gz"));
    QCOMPARE(checksums(db, db.name()), checksums(source, source.name()));
    // The open tables of the program show the restored rows.
    QCOMPARE(p.dm.tbl_Projktg->recordCount(), 300);
    QVERIFY(p.dm.tbl_Project->locate("NEV", "Híd"));

    // Its backup, from the menu, is the same data again.
    dlg->clear();
    const QString path = files.filePath("menu.sql.gz");
    dlg->file(path);
    trigger(p, command::Backup);
    QCOMPARE(dlg->texts(Kind::Message),
             QStringList{QStringLiteral("Adatbázis mentése megtörtént (851 sor) !\n%1").arg(path)});
    QCOMPARE(backup::checkBackup(path).totalRows(), 851);
    auto body = [](const QByteArray& t) { return t.mid(t.indexOf("\nSET NAMES")); };
    QCOMPARE(body(gunzip(path)), body(gunzip(files.filePath("source.sql.gz"))));

    // A file dialog left with "Mégse" does nothing more.
    dlg->clear();
    trigger(p, command::Backup);
    trigger(p, command::Restore);
    QCOMPARE(dlg->texts(Kind::Message), QStringList());
    QCOMPARE(dlg->unanswered.size(), 2);
    stop(*dlg, p);
}

void BackupCommandsTest::cancelledBackupLeavesNoFile() {
    TestDb db;
    db.createSchema();
    seedMany(db, 60000);
    ScriptedDialogsScope dlg;
    Program p;
    start(*dlg, p, db.name());
    QTemporaryDir files;
    const QString path = files.filePath("b.sql.gz");
    dlg->file(path);
    // Pressed while the backup reads the cost ledger, the eighth of its tables; a restore asked for
    // meanwhile does not start.
    CancelInTheMiddle cancel([&] {
        if (db.scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'SELECT %FROM "
                      "`PROJKTG` %'")
                .toInt() == 0)
            return false;
        trigger(p, command::Restore);
        return true;
    });
    trigger(p, command::Backup);
    QCOMPARE(dlg->texts(Kind::File).size(), 1);
    QVERIFY(cancel.pressed);
    QCOMPARE(dlg->texts(Kind::Message),
             QStringList{QStringLiteral("Adatbázis mentése megszakítva, a mentés fájl nem készült el !")});
    QCOMPARE(QDir(files.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The program goes on: the next backup is whole.
    dlg->clear();
    dlg->file(path);
    trigger(p, command::Backup);
    QCOMPARE(backup::checkBackup(path).totalRows(), 60000 + 11 * 50);
    stop(*dlg, p);
}

void BackupCommandsTest::cancelledRestoreRemovesOnlyItsRows() {
    TestDb source;
    source.createSchema();
    seedMany(source, 60000);
    QTemporaryDir files;
    {
        Connection c(QStringLiteral("source"));
        source.configure(c);
        c.connect();
        backup::writeBackup(c, files.filePath("b.sql.gz"));
    }
    // The target is the new, empty database that another workstation has begun to work in.
    TestDb target;
    target.createSchema();
    ScriptedDialogsScope dlg;
    Program p;
    start(*dlg, p, source.name());
    dlg->file(files.filePath("b.sql.gz"));
    dlg->input(target.name());
    // Once rows of the cost ledger are in the target, the other workstation stores a cost type
    // and a project, and "Mégse" is pressed.
    qint64 loaded = 0;
    QStringList stored;
    CancelInTheMiddle cancel([&] {
        loaded = target.scalar("SELECT COUNT(*) FROM PROJKTG").toLongLong();
        if (loaded == 0) return false;
        target.run("INSERT INTO Ktgtip (TIP) VALUES ('Másik gép típusa')");
        target.run("INSERT INTO Project (NEV) VALUES ('Másik gép projektje')");
        stored = target.column("SELECT TIP FROM Ktgtip UNION ALL SELECT NEV FROM Project");
        return true;
    });
    trigger(p, command::Restore);
    QVERIFY(cancel.pressed);
    QVERIFY(loaded > 0 && loaded < 60000);
    QCOMPARE(
        dlg->texts(Kind::Message),
        QStringList{QStringLiteral("Adatbázis visszatöltése megszakítva, a(z) „%1” adatbázisba visszatöltött "
                                   "sorokat töröltük !")
                        .arg(target.name())});
    // The other workstation's rows are there, and nothing of the file (which was there with them).
    QCOMPARE(stored.size(), 2 * 51);
    QCOMPARE(target.column("SELECT TIP FROM Ktgtip UNION ALL SELECT NEV FROM Project"),
             (QStringList{"Másik gép típusa", "Másik gép projektje"}));
    QCOMPARE(rowsIn(source, target.name()), 2);
    stop(*dlg, p);
}

void BackupCommandsTest::restoreSaysWhyItDoesNot_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    QTest::newRow("no name") << "good"
                             << ""
                             << "Adatbázis név nincs megadva !";
    QTest::newRow("blanks only") << "good"
                                 << "   "
                                 << "Adatbázis név nincs megadva !";
    QTest::newRow("the server's own database")
        << "good"
        << "mysql"
        << "A(z) „mysql” a szerver saját adatbázisa, ebbe nem tölthető vissza mentés !";
    QTest::newRow("target with rows") << "good"
                                      << "login"
                                      << "adatbázis nem üres (a(z) ";
    QTest::newRow("no backup") << "bad"
                               << "new"
                               << "nem Zormina adatbázis mentés";
    QTest::newRow("file missing") << "missing"
                                  << "new"
                                  << "A mentés fájl nem olvasható";
    // A named pipe waits for a sender, and a restore reads its file twice: it is no file to restore.
    QTest::newRow("named pipe") << "pipe"
                                << "new"
                                << "A mentés fájl nem olvasható";
}

void BackupCommandsTest::restoreSaysWhyItDoesNot() {
    QFETCH(QString, file);
    QFETCH(QString, target);
    QFETCH(QString, message);
    TestDb db;
    db.createSchema();
    seedMany(db, 10);
    QTemporaryDir files;
    const QString path = files.filePath(file + ".sql.gz");
    if (file == "good") {
        Connection c(QStringLiteral("source"));
        db.configure(c);
        c.connect();
        backup::writeBackup(c, path);
    } else if (file == "bad") {
        gzip(path, "-- Zormina adatbázis mentés, 1. változat\nSET NAMES utf8mb4;\nDROP DATABASE x;\n");
    }
    std::optional<PipeSender> pipe;
    if (file == "pipe") {
        pipe.emplace(path, QByteArrayLiteral("-- Zormina adatbázis mentés\n"));
        QVERIFY(pipe->made());
    }
    const qint64 before = rowsIn(db, db.name());
    ScriptedDialogsScope dlg;
    Program p;
    start(*dlg, p, db.name());
    dlg->file(path);
    dlg->input(target == "login" ? db.name() : target == "new" ? db.name() + "_uj" : target);
    trigger(p, command::Restore);
    const QStringList shown = dlg->texts(Kind::Message);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].contains(message), qPrintable(shown[0]));
    QCOMPARE(rowsIn(db, db.name()), before);
    QVERIFY(!databaseExists(db, db.name() + "_uj"));
    QVERIFY(!pipe || !pipe->opened());
    stop(*dlg, p);
}

QTEST_MAIN(BackupCommandsTest)
#include "backup_commands_test.moc"
