// The backup file and its restore without windows: a backup restored by the program and loaded by
// the mariadb client gives the same tables; it reads one snapshot; a file that is not a whole,
// unaltered backup is refused before anything is written; a restore that fails or is cancelled
// leaves its target empty; a backup that cannot be written leaves no file.
#include <signal.h>
#include <sys/resource.h>

#include <QDateTime>
#include <QDir>
#include <QtTest>
#include <functional>
#include <limits>

#include "backup_support.h"
#include "errors.h"

using namespace zormina;
using namespace zormina::test;

namespace {

// A connection of the program to db (or to the server only).
struct Conn {
    explicit Conn(TestDb& db, bool withDatabase = true) : c(QStringLiteral("backup_test")) {
        db.configure(c, withDatabase);
        c.connect();
    }
    Connection c;
};

// A database name that does not exist yet, dropped at the end of the test.
struct NewDatabase {
    explicit NewDatabase(TestDb& on)
        : db(on), name(QStringLiteral("%1_new%2").arg(on.name()).arg(++counter)) {}
    ~NewDatabase() { db.run(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(quoteIdentifier(name))); }
    TestDb& db;
    QString name;
    static inline int counter = 0;
};

// Rows of every kind of value the tables hold: quotes, backslashes, line ends, control characters,
// Hungarian letters, empty texts and NULLs, numbers at the ends of the double range, keys with gaps.
void seedEverything(TestDb& db) {
    const QString tricky[] = {
        QStringLiteral("O'Brien \"idézet\" \\ vissza-per"),
        QStringLiteral("sor1\nsor2\r\nsor3\ttab"),
        QStringLiteral("Árvíztűrő tükörfúrógép ŐŰőű"),
        QString(QChar(0x1a)) + QStringLiteral("ctrl-Z"),
        QString(),
        QStringLiteral(""),
        QStringLiteral("'); DELETE FROM Project; --"),
        QString(150, QChar(0x0151)),
    };
    const double numbers[] = {
        0.1 + 0.2, 1e300, -2.5e-300, 123456789.12345679, 1.0 / 3, 5e-324, std::numeric_limits<double>::max(),
        -7,        0};
    int i = 0;
    for (const QString& s : tricky) {
        const QVariant text = s.isNull() ? QVariant::fromValue(nullptr) : QVariant(s);
        const QVariant amount = numbers[i % std::size(numbers)];
        ++i;
        db.run("INSERT INTO Ktgkat (KAT) VALUES (?)", {text});
        db.run("INSERT INTO Ktgtip (TIP, AZ) VALUES (?, ?)", {text, 1000 * i});
        db.run("INSERT INTO Mitip (TIP) VALUES (?)", {text});
        db.run("INSERT INTO Ptip (TIP) VALUES (?)", {text});
        db.run(
            "INSERT INTO Bazisktg (NEV, TIP, KAT, ME, EGYSAR, AFA, BREGYSAR, ARFRDAT, FELVDAT) "
            "VALUES (?, ?, ?, 'db', ?, ?, ?, '2024.01.02', NULL)",
            {text, text, text, amount, QVariant::fromValue(nullptr), amount});
        db.run(
            "INSERT INTO Bazismiktg (NEV, TIP, MEGYSEG, EGYSEGAR, ARFRDAT, FELVDAT) VALUES (?, ?, 'óra', ?, "
            "?, ?)",
            {text, text, amount, QStringLiteral("2024.01.02"), QStringLiteral("2024.01.03")});
        db.run(
            "INSERT INTO Project (NEV, TARGY, TIP, HELYSZIN, TSTARTDAT, TENDDAT, TERVKTG, TERVMIKTG, "
            "TERVOSSZKTG, "
            "AKTKTG, AKTMIKTG, AKTOSSZKTG, LEIRAS) VALUES (?, ?, ?, ?, '2024.01.01', '2024.12.31', ?, ?, ?, "
            "?, ?, ?, ?)",
            {text, text, text, text, amount, amount, amount, QVariant::fromValue(nullptr), amount, amount,
             text});
        db.run(
            "INSERT INTO PROJKTG (PROJNEV, NEV, FAJTA, TIP, KAT, ME, MENNY, EGYSAR, AFA, BRAR, FELHDAT, "
            "RDAT, LEIRAS) "
            "VALUES (?, ?, NULL, ?, ?, 'db', ?, ?, ?, ?, '2024.02.03', '2024.02.04', ?)",
            {text, text, text, text, amount, amount, amount, amount, text});
        db.run(
            "INSERT INTO Projmiktg (PROJNEV, NEV, TIP, MEGYSEG, MENNY, EGYSEGAR, AR, FELHDAT, RDAT, LEIRAS) "
            "VALUES (?, ?, ?, 'óra', ?, ?, ?, '2024.02.03', '2024.02.04', ?)",
            {text, text, text, amount, amount, amount, text});
        db.run(
            "INSERT INTO Projosszktg (PROJNEV, AKTKTG, AKTMIKTG, AKTOSSZKTG, FELHDAT) VALUES (?, ?, ?, ?, "
            "'2024.02.03')",
            {text, amount, amount, amount});
        db.run("INSERT INTO Tmp (A, B) VALUES (?, ?)", {text, text});
    }
    // A NUL inside a description, and the largest key.
    db.run(QStringLiteral(
        "INSERT INTO Project (NEV, LEIRAS, AZ) VALUES ('Nulla', CONCAT('a', CHAR(0), 'b'), 2147483647)"));
    db.run("DELETE FROM Mitip WHERE AZ = 3");
}

qint64 tableRows(const backup::Outcome& o, const QString& table) {
    for (const auto& t : o.tables)
        if (t.table == table) return t.rows;
    return -1;
}

}  // namespace

class BackupFileTest : public QObject {
    Q_OBJECT
  private slots:
    void offeredFileName();
    void restoredAndClientLoadedTablesAreTheOriginals();
    void backupReadsOneSnapshot();
    void whatIsNoBackupIsRefusedBeforeAnythingIsWritten_data();
    void whatIsNoBackupIsRefusedBeforeAnythingIsWritten();
    void databaseWithRowsIsRefused();
    void failedOrCancelledRestoreLeavesTheTargetEmpty_data();
    void failedOrCancelledRestoreLeavesTheTargetEmpty();
    void backupThatCannotBeWrittenLeavesNoFile_data();
    void backupThatCannotBeWrittenLeavesNoFile();

  private:
    // A backup of db into dir, checked to have been written.
    QString backupOf(TestDb& db, const QTemporaryDir& dir, const QString& name = QStringLiteral("b.sql.gz"));
};

QString BackupFileTest::backupOf(TestDb& db, const QTemporaryDir& dir, const QString& name) {
    Conn source(db);
    const QString path = dir.filePath(name);
    const backup::Outcome out = backup::writeBackup(source.c, path);
    if (out.cancelled || !QFile::exists(path)) qFatal("backup not written");
    return path;
}

void BackupFileTest::offeredFileName() {
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 59));
    QCOMPARE(backup::suggestedFileName("zormina", when), QString("zormina-zormina-2026.03.04-0506.sql.gz"));
    QCOMPARE(backup::suggestedFileName("a/b:c", when), QString("zormina-a_b_c-2026.03.04-0506.sql.gz"));
    QCOMPARE(backup::backupTables().size(), size_t(11));
}

void BackupFileTest::restoredAndClientLoadedTablesAreTheOriginals() {
    TestDb db;
    db.createSchema();
    seedEverything(db);
    QTemporaryDir dir;
    const QString path = backupOf(db, dir);
    QCOMPARE(readFile(path).left(2), QByteArray("\x1f\x8b"));

    // The program's restore into a database that does not exist yet: made as the login makes it.
    NewDatabase target(db);
    Conn server(db, false);
    const backup::Outcome out = backup::restoreBackup(server.c, path, target.name);
    QVERIFY(!out.cancelled);
    QCOMPARE(out.tables.size(), size_t(11));
    QCOMPARE(tableRows(out, "Project"), 9);
    QCOMPARE(tableRows(out, "Mitip"), 7);
    QCOMPARE(tableRows(out, "Tmp"), 0);
    QCOMPARE(db.scalar("SELECT CONCAT(DEFAULT_CHARACTER_SET_NAME, ' ', DEFAULT_COLLATION_NAME) FROM "
                       "information_schema.schemata WHERE SCHEMA_NAME = ?",
                       {target.name})
                 .toString(),
             QString("latin2 latin2_hungarian_ci"));
    // Every table of the login is there, the twelfth too.
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM information_schema.tables WHERE TABLE_SCHEMA = ?", {target.name})
                 .toInt(),
             12);

    // The mariadb client loads the same file into a third database made as the login makes it.
    TestDb third;
    QTemporaryDir plain;
    writeFile(plain.filePath("b.sql"), gunzip(path));
    QCOMPARE(loadWithClient(third.name(), plain.filePath("b.sql")), QString());

    QMap<QString, QString> original = checksums(db, db.name());
    const QMap<QString, QString> restored = checksums(db, target.name), loaded = checksums(db, third.name());
    // The work table comes back empty.
    QVERIFY(original["Tmp"].endsWith(" / 8"));
    QCOMPARE(restored["Tmp"], QString("0 / 0"));
    original["Tmp"] = restored["Tmp"];
    QCOMPARE(restored, original);
    QCOMPARE(loaded, original);
    // What the checksums stand for, read back: a value of each kind.
    QCOMPARE(
        db.scalar(QStringLiteral("SELECT HEX(LEIRAS) FROM %1.Project WHERE AZ = 2147483647").arg(target.name))
            .toString(),
        QString("610062"));
    QCOMPARE(
        db.scalar(
              QStringLiteral("SELECT COUNT(*) FROM %1.Ktgtip WHERE TIP = ? AND AZ = 2000").arg(target.name),
              {QStringLiteral("sor1\nsor2\r\nsor3\ttab")})
            .toInt(),
        1);

    // A backup of the restored database holds the same statements.
    auto body = [](const QByteArray& text) { return text.mid(text.indexOf("\nSET NAMES")); };
    Connection again(QStringLiteral("again"));
    db.configure(again, false);
    again.database = target.name;
    again.connect();
    backup::writeBackup(again, dir.filePath("again.sql.gz"));
    QCOMPARE(body(gunzip(dir.filePath("again.sql.gz"))), body(gunzip(path)));
}

void BackupFileTest::backupReadsOneSnapshot() {
    TestDb db;
    db.createSchema();
    db.run("INSERT INTO Project (NEV, AKTKTG, AKTOSSZKTG) VALUES ('Híd', 100, 100)");
    db.run("INSERT INTO PROJKTG (PROJNEV, NEV, BRAR) VALUES ('Híd', 'Cement', 100)");
    QTemporaryDir dir;
    Conn source(db);
    bool booked = false;
    // Once the backup has begun, another workstation books a cost and raises the project's totals
    // in one transaction; and adds a cost category, a table the backup has read already.
    const backup::Outcome out =
        backup::writeBackup(source.c, dir.filePath("b.sql.gz"), [&](const QString& what, qint64, qint64) {
            if (!booked && what.contains("Ktgtip")) {
                booked = true;
                QSqlDatabase other = db.other();
                other.transaction();
                db.run("INSERT INTO PROJKTG (PROJNEV, NEV, BRAR) VALUES ('Híd', 'Homok', 50)");
                db.run("UPDATE Project SET AKTKTG = AKTKTG + 50, AKTOSSZKTG = AKTOSSZKTG + 50");
                db.run("INSERT INTO Ktgkat (KAT) VALUES ('Új')");
                other.commit();
            }
            return true;
        });
    QVERIFY(booked);
    QCOMPARE(tableRows(out, "PROJKTG"), 1);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM PROJKTG").toInt(), 2);

    NewDatabase target(db);
    Conn server(db, false);
    backup::restoreBackup(server.c, dir.filePath("b.sql.gz"), target.name);
    QCOMPARE(db.column(QStringLiteral("SELECT CONCAT(NEV, ' ', AKTKTG, ' ', AKTOSSZKTG) FROM %1.Project")
                           .arg(target.name)),
             QStringList{QStringLiteral("Híd 100 100")});
    QCOMPARE(db.column(QStringLiteral("SELECT NEV FROM %1.PROJKTG").arg(target.name)), QStringList{"Cement"});
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1.Ktgkat").arg(target.name)).toInt(), 0);
}

void BackupFileTest::whatIsNoBackupIsRefusedBeforeAnythingIsWritten_data() {
    QTest::addColumn<std::function<QByteArray(const QByteArray& text, const QByteArray& gz)>>("make");
    QTest::addColumn<QString>("reason");
    using Make = std::function<QByteArray(const QByteArray&, const QByteArray&)>;
    auto text = [](std::function<QByteArray(QByteArray)> change) {
        return Make([change](const QByteArray& t, const QByteArray&) {
            QTemporaryDir d;
            gzip(d.filePath("x"), change(t));
            return readFile(d.filePath("x"));
        });
    };
    auto replace = [text](QByteArray from, QByteArray to) {
        return text([from, to](QByteArray t) {
            if (!t.contains(from)) qFatal("no %s in the backup", from.constData());
            return t.replace(t.indexOf(from), from.size(), to);
        });
    };
    QTest::newRow("DROP TABLE added")
        << replace("\n-- Vége", "\nDROP TABLE `Project`;\n-- Vége") << "ismeretlen utasítás";
    QTest::newRow("DELETE smuggled as a row")
        << replace("'Cement',",
                   "'Cement'),(1);DELETE FROM `Project`;INSERT INTO `Ktgkat` (`KAT`) VALUES ('x',")
        << "kevesebb érték";
    QTest::newRow("string closed early")
        << replace("'Cement'", "'Cement'');DELETE FROM `Project`;--'") << "kevesebb érték";
    QTest::newRow("DELETE after a statement")
        << replace(");\n\nCREATE TABLE IF NOT EXISTS `Projmiktg`",
                   "); DELETE FROM `Project`;\n\nCREATE TABLE IF NOT EXISTS `Projmiktg`")
        << "ismeretlen szöveg";
    QTest::newRow("expression instead of a number") << replace(",100,", ",(SELECT 1),") << "hibás érték";
    QTest::newRow("unknown escape") << replace("'Cement'", "'Cem\\x'") << "hibás érték";
    QTest::newRow("table altered") << replace("`NEV` CHAR(250) NULL", "`NEV` CHAR(250) NULL DEFAULT 'x'")
                                   << "Bazisktg tábla helyén";
    QTest::newRow("other table's columns")
        << replace("INSERT INTO `Project` (`NEV`", "INSERT INTO `Project` (`TARGY`")
        << "PROJKTG tábla helyén";
    QTest::newRow("header altered") << replace("SET NAMES utf8mb4;", "SET NAMES latin1;")
                                    << "ismeretlen utasítás";
    QTest::newRow("comment among the statements")
        << replace("\n-- Vége", "\n/*!50000 DROP DATABASE x */;\n-- Vége") << "ismeretlen utasítás";
    QTest::newRow("rows cut away at a statement's end") << text([](QByteArray t) {
        return t.left(t.lastIndexOf("INSERT INTO `PROJKTG`")) +
               t.mid(t.indexOf("\nCREATE TABLE IF NOT EXISTS `Projmiktg`") + 1);
    }) << "sorok száma";
    QTest::newRow("end missing") << text([](QByteArray t) { return t.left(t.indexOf("\n-- Vége") + 1); })
                                 << "vége hiányzik";
    QTest::newRow("no line end at the end")
        << text([](QByteArray t) { return t.chopped(1); }) << "sor közepén";
    QTest::newRow("gzip cut in the middle")
        << Make([](const QByteArray&, const QByteArray& gz) { return gz.left(gz.size() / 2); }) << "hiányos";
    QTest::newRow("gzip data altered") << Make([](const QByteArray&, const QByteArray& gz) {
        QByteArray g = gz;
        g[g.size() / 2] = char(g[g.size() / 2] ^ 0x55);
        return g;
    }) << "";
    QTest::newRow("plain SQL") << Make([](const QByteArray& t, const QByteArray&) { return t; })
                               << "nem gzip";
    QTest::newRow("empty file") << Make([](const QByteArray&, const QByteArray&) { return QByteArray(); })
                                << "hiányos";
    QTest::newRow("bytes after the gzip data")
        << Make([](const QByteArray&, const QByteArray& gz) { return gz + gz; }) << "után még adat";
}

void BackupFileTest::whatIsNoBackupIsRefusedBeforeAnythingIsWritten() {
    QFETCH(std::function<QByteArray(const QByteArray&, const QByteArray&)>, make);
    QFETCH(QString, reason);
    TestDb db;
    db.createSchema();
    db.run("INSERT INTO Project (NEV) VALUES ('Híd')");
    db.run("INSERT INTO PROJKTG (PROJNEV, NEV, BRAR) VALUES ('Híd', 'Cement', 100)");
    db.run("INSERT INTO PROJKTG (PROJNEV, NEV, BRAR) VALUES ('Híd', 'Homok', 100)");
    QTemporaryDir dir;
    const QString good = backupOf(db, dir);
    const QString bad = dir.filePath("bad.sql.gz");
    writeFile(bad, make(gunzip(good), readFile(good)));

    NewDatabase target(db);
    Conn server(db, false);
    try {
        backup::restoreBackup(server.c, bad, target.name);
        QFAIL("restored");
    } catch (const backup::BackupError& e) {
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        QVERIFY2(e.message().contains("nem Zormina adatbázis mentés"), qPrintable(e.message()));
    }
    QVERIFY(!databaseExists(db, target.name));
    QVERIFY_THROWS_EXCEPTION(backup::BackupError, backup::checkBackup(bad));
    // The good file goes in.
    QCOMPARE(backup::restoreBackup(server.c, good, target.name).totalRows(), 3);
}

void BackupFileTest::databaseWithRowsIsRefused() {
    TestDb db;
    db.createSchema();
    seedEverything(db);
    QTemporaryDir dir;
    const QString path = backupOf(db, dir);

    // A database with one row in one table, even one that is not the program's, is not mixed with.
    TestDb target;
    target.run("CREATE TABLE Sajat (X INT)");
    target.run("INSERT INTO Sajat VALUES (1)");
    Conn server(db, false);
    try {
        backup::restoreBackup(server.c, path, target.name());
        QFAIL("restored");
    } catch (const backup::BackupError& e) {
        QVERIFY2(e.message().contains("nem üres") && e.message().contains("Sajat"), qPrintable(e.message()));
    }
    QCOMPARE(target.column("SHOW TABLES"), QStringList{"Sajat"});

    // Emptied, it is taken; a table of the program that is there already is kept.
    target.run("DELETE FROM Sajat");
    target.createSchema();
    QCOMPARE(backup::restoreBackup(server.c, path, target.name()).totalRows(), rowsIn(db, db.name()) - 8);
    target.run("INSERT INTO Ptip (TIP) VALUES ('Új')");
    QVERIFY_THROWS_EXCEPTION(backup::BackupError, backup::restoreBackup(server.c, path, target.name()));
    QCOMPARE(target.scalar("SELECT COUNT(*) FROM Ptip").toInt(), 9);
}

void BackupFileTest::failedOrCancelledRestoreLeavesTheTargetEmpty_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cancelled while loading") << "cancel";
    QTest::newRow("cancelled while checking") << "cancel-check";
    QTest::newRow("a value the column cannot hold") << "too-long";
    QTest::newRow("the server refuses a row") << "duplicate";
}

void BackupFileTest::failedOrCancelledRestoreLeavesTheTargetEmpty() {
    QFETCH(QString, how);
    TestDb db;
    db.createSchema();
    seedMany(db, 10000);
    QTemporaryDir dir;
    QString path = backupOf(db, dir);
    if (how != "cancel" && how != "cancel-check") {
        QByteArray t = gunzip(path);
        const int at = t.lastIndexOf("INSERT INTO `PROJKTG`");
        const QByteArray row =
            how == "too-long"
                ? "('" + QByteArray(400, 'x') +
                      "',NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,2000000),"
                : QByteArray("(NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,1),");
        t.insert(t.indexOf("VALUES ", at) + 7, row);
        t = t.left(t.indexOf("\n-- Vége: ")) + "\n-- Vége: " + QByteArray::number(rowsIn(db, db.name()) + 1) +
            " sor\n";
        path = dir.filePath("changed.sql.gz");
        gzip(path, t);
        QCOMPARE(backup::checkBackup(path).totalRows(), rowsIn(db, db.name()) + 1);
    }

    NewDatabase target(db);
    Conn server(db, false);
    qint64 loadedWhenCancelled = -1;
    QStringList steps;
    auto progress = [&](const QString& what, qint64, qint64) {
        if (!steps.contains(what)) steps << what;
        if (how == "cancel-check") return false;
        if (how == "cancel" && what.contains("PROJKTG")) {
            loadedWhenCancelled = rowsIn(db, target.name);
            if (loadedWhenCancelled > 100) return false;
        }
        return true;
    };
    if (how.startsWith("cancel")) {
        const backup::Outcome out = backup::restoreBackup(server.c, path, target.name, progress);
        QVERIFY(out.cancelled);
    } else {
        try {
            backup::restoreBackup(server.c, path, target.name, progress);
            QFAIL("restored");
        } catch (const backup::BackupError& e) {
            QVERIFY2(e.message().contains("nem sikerült") && e.message().contains("üresen maradtak"),
                     qPrintable(e.message()));
        }
    }
    if (how == "cancel") QVERIFY(loadedWhenCancelled > 100);
    if (how == "cancel-check") {
        QCOMPARE(steps.size(), 1);
        QVERIFY(steps[0].startsWith("Mentés ellenőrzése"));
        QVERIFY(!databaseExists(db, target.name));
        return;
    }
    QCOMPARE(rowsIn(db, target.name), 0);
    // As empty as it was: a new restore goes in, with the keys of the file.
    QVERIFY(!backup::restoreBackup(server.c, backupOf(db, dir, "again.sql.gz"), target.name).cancelled);
    QCOMPARE(checksums(db, target.name), checksums(db, db.name()));
}

void BackupFileTest::backupThatCannotBeWrittenLeavesNoFile_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("folder missing") << "missing";
    QTest::newRow("disk full in the middle") << "full";
    QTest::newRow("cancelled in the middle") << "cancel";
}

void BackupFileTest::backupThatCannotBeWrittenLeavesNoFile() {
    QFETCH(QString, how);
    TestDb db;
    db.createSchema();
    seedMany(db, 10000);
    QTemporaryDir dir;
    // An older backup under the same name stays as it was.
    const QString path = how == "missing" ? dir.filePath("nincs/b.sql.gz") : dir.filePath("b.sql.gz");
    if (how != "missing") writeFile(path, "older");
    Conn source(db);

    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    if (how == "full") {
        signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 256 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    qint64 seen = 0;
    try {
        const backup::Outcome out =
            backup::writeBackup(source.c, path, [&](const QString&, qint64 done, qint64) {
                seen = done;
                return how != "cancel" || done < 5000;
            });
        setrlimit(RLIMIT_FSIZE, &old);
        QCOMPARE(how, QString("cancel"));
        QVERIFY(out.cancelled);
        QVERIFY(seen >= 5000 && seen < 10000);
    } catch (const backup::BackupError& e) {
        setrlimit(RLIMIT_FSIZE, &old);
        QVERIFY(how != "cancel");
        QVERIFY2(e.message().startsWith("A mentés fájl nem írható: " + path), qPrintable(e.message()));
    }
    if (how == "missing") {
        QVERIFY(QDir(dir.path()).isEmpty());
    } else {
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"b.sql.gz"});
        QCOMPARE(readFile(path), QByteArray("older"));
    }
    // The connection is usable again, outside any transaction.
    QVERIFY(!backup::writeBackup(source.c, dir.filePath("c.sql.gz")).cancelled);
    QCOMPARE(backup::checkBackup(dir.filePath("c.sql.gz")).totalRows(), rowsIn(db, db.name()));
}

QTEST_MAIN(BackupFileTest)
#include "backup_file_test.moc"
