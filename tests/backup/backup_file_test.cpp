// The backup file and its restore without windows: a backup of every table restored by the program
// and loaded by the mariadb client, into databases of any character set, gives the same tables; a
// file of the first version still restores; it reads one snapshot; a file that is not a whole,
// unaltered backup, or holds a value its column does not take, is refused before anything is
// written, where it is met; a restore that fails or is cancelled removes the rows it wrote and only
// those; a backup that cannot be written leaves no file.
#include <signal.h>
#include <sys/resource.h>

#include <QDateTime>
#include <QDir>
#include <QtTest>
#include <cfloat>
#include <functional>
#include <limits>

#include "backup_support.h"
#include "commit_proxy.h"
#include "errors.h"

using namespace zormina;
using namespace zormina::test;

namespace {

// A connection of the program to db (or to the server only).
struct Conn {
    // Opens a connection for the lifetime of the object. With withDatabase false it is logged in
    // to the server without a current database, which the restore tests use because their target
    // may not exist yet and is passed to restoreBackup by name.
    explicit Conn(TestDb& db, bool withDatabase = true) : c(QStringLiteral("backup_test")) {
        db.configure(c, withDatabase);
        c.connect();
    }
    Connection c;
};

// A database name that does not exist yet, dropped at the end of the test.
struct NewDatabase {
    // Only composes a name; the database itself is made by the restore under test. The counter is
    // raised before use, so the first object on a database x gets x_new1 and the next one x_new2,
    // and two tests on the same database cannot meet in one target.
    explicit NewDatabase(TestDb& on)
        : db(on), name(QStringLiteral("%1_new%2").arg(on.name()).arg(++counter)) {}
    // IF EXISTS because many tests expect the restore to be refused, and then there is nothing to
    // drop. The name is quoted as an identifier, as it would be in the program.
    ~NewDatabase() { db.run(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(quoteIdentifier(name))); }
    // A reference that the destructor still uses, so the TestDb must be declared before the
    // NewDatabase and thus be destroyed after it.
    TestDb& db;
    QString name;
    static inline int counter = 0;
};

// Rows of every kind of value the tables hold: quotes, backslashes, line ends, control characters,
// Hungarian letters, empty texts and NULLs, numbers at the ends of the double range, keys with gaps.
void seedEverything(TestDb& db) {
    // Eight texts, one row of each table per text. The last one is 150 letters of ő, which fills a
    // CHAR(150) column to its end while taking 300 bytes in UTF-8, so a length counted in bytes
    // would show up as an error here.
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
    // Values that lose something if the backup writes too few digits: 0.1 + 0.2 differs from 0.3
    // only in the 17th significant digit, 5e-324 is the smallest double above zero and max() the
    // largest finite one.
    const double numbers[] = {
        0.1 + 0.2, 1e300, -2.5e-300, 123456789.12345679, 1.0 / 3, 5e-324, std::numeric_limits<double>::max(),
        -7,        0};
    int i = 0;
    for (const QString& s : tricky) {
        // The choice is made by isNull and not by isEmpty, because the two kinds must stay apart
        // in the backup: a null QString becomes an SQL NULL, an empty but not null one is stored
        // as a text of no characters.
        const QVariant text = s.isNull() ? QVariant::fromValue(nullptr) : QVariant(s);
        const QVariant amount = numbers[i % std::size(numbers)];
        // Raised after the amount is picked and before the rows are written, so the first text
        // goes with numbers[0] but with key 1000, the second with numbers[1] and key 2000, up to
        // key 8000 for the eighth.
        ++i;
        db.run("INSERT INTO Ktgkat (KAT) VALUES (?)", {text});
        // Keys given by hand, 1000 apart, so that a restore that lets the server number the rows
        // anew gives other keys than the original and fails the checksum comparison.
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
    // Takes one row out of the middle of keys the server gave itself: seven of the eight rows
    // stay, with a gap at 3. The round trip test counts on these seven.
    db.run("DELETE FROM Mitip WHERE AZ = 3");
}

// What the first version of the file left out: the rows of Config_zormina (single-precision numbers
// at the ends of their range), keys at the ends of the INT range and below 0.
void seedEdges(TestDb& db) {
    // Five rows, the last with NULL in every named column. 1.2345678 has more digits than a FLOAT
    // shows by default, so it comes back changed if the backup writes the number as the server
    // prints it.
    db.run(
        "INSERT INTO Config_zormina (A, B, C) VALUES ('Beállítás', 'érték', 0.1), ('Pontos', NULL, "
        "1.2345678), "
        "('Legnagyobb', 'x', 3.4028234663852886e38), ('Legkisebb', NULL, -1.4e-45), (NULL, NULL, NULL)");
    // The row meant for key 0 goes in under 1000 first. In its usual mode the server takes a 0
    // given to an AUTO_INCREMENT column as a request for the next number, so it could not be
    // inserted directly.
    db.run(
        "INSERT INTO Ptip (TIP, AZ) VALUES ('Legkisebb kulcs', -2147483648), ('Negatív', -5), ('Nulla', "
        "1000)");
    // An UPDATE stores the 0 as it is, whatever the mode for inserts. This row then shows whether
    // a restore keeps a key of 0 or replaces it with a generated one.
    db.run("UPDATE Ptip SET AZ = 0 WHERE AZ = 1000");
    db.run("INSERT INTO Ptip (TIP) VALUES ('Üveg'), ('Utca'), ('Uzsonna')");
    // The journal: its moments, and the keys it names at the ends of their range.
    db.run(
        "INSERT INTO Naplo (IDO, FIOK, GEP, EGYSEG, TABLA, KULCS, MUVELET, ADATOK) VALUES "
        "('2026-12-16 23:05:01.123456', 'ugyintezo@%', 'gép-1', '0123456789abcdef0123456789abcdef', 'Ptip', "
        "-2147483648, 'törlés', '{\"TIP\":\"Őr\\nsor\"}'), "
        "('1999-01-01 00:00:00', NULL, NULL, NULL, 'Ptip', 2147483647, 'módosítás', '{\"TIP\":[\"a\",\"b\"]}'), "
        "(NULL, NULL, NULL, NULL, NULL, NULL, 'import', NULL)");
}

// Every table of the program, in its order.
QStringList programTables() {
    // Read from the schema and not listed by hand, so a table added there is expected in backups
    // and restores at once, and the tests fail until both handle it.
    QStringList names;
    for (const auto& t : schema::tables()) names << t.name;
    return names;
}

// Keeps the order in which the outcome reports the tables, so comparing it with programTables()
// checks the order as well as the set of names.
QStringList outcomeTables(const backup::Outcome& o) {
    QStringList names;
    for (const auto& t : o.tables) names << t.table;
    return names;
}

// The collation of every table in database.
QStringList collations(TestDb& db, const QString& database) {
    // Looks at the tables and at their character columns, as a column may have a collation of its
    // own. UNION drops duplicates between the two halves, so a list of one entry means that every
    // table and every text column agrees. The name is bound twice, once for each half.
    return db.column(
        "SELECT DISTINCT TABLE_COLLATION FROM information_schema.tables WHERE TABLE_SCHEMA = ? "
        "UNION SELECT DISTINCT COLLATION_NAME FROM information_schema.columns WHERE TABLE_SCHEMA = ? "
        "AND COLLATION_NAME IS NOT NULL",
        {database, database});
}

// The text of a backup with statements added after the CREATE TABLE of table, the count of its
// last line raised by rows; line gets the number of the first added statement's line.
QByteArray withStatements(QByteArray text, const QString& table, const QByteArrayList& statements,
                          qint64 rows, int* line = nullptr) {
    // The name is searched with its closing backquote and the opening parenthesis, so a table
    // whose name merely begins the same is not found instead.
    const int create = text.indexOf("CREATE TABLE IF NOT EXISTS `" + table.toUtf8() + "` (");
    // The position just behind the line end that closes the CREATE TABLE. If no such end follows,
    // indexOf gives -1 and at becomes 1, which is why the next check refuses anything below 2.
    const int at = text.indexOf(";\n", create) + 2;
    if (create < 0 || at < 2) qFatal("no table %s in the backup", qPrintable(table));
    text.insert(at, statements.join('\n') + '\n');
    if (line) *line = int(text.left(at).count('\n')) + 1;
    const QByteArray last = "\n-- Vége: ";
    const int trailer = text.lastIndexOf(last) + last.size();
    // The number between the marker and the next blank. It has to be raised with the added rows,
    // or the file would be refused for its row count and not for the value under test: with 3 rows
    // added, a total of 40 becomes 43.
    const qint64 total = text.mid(trailer, text.indexOf(' ', trailer) - trailer).toLongLong();
    return text.left(trailer) + QByteArray::number(total + rows) + " sor\n";
}

// INSERT INTO table with every column of it, then AZ, VALUES rows.
QByteArray insertInto(const QString& table, const QByteArray& rows) {
    // Columns come in the order of the schema with AZ behind them, so the rows passed in must give
    // their values in that order: for Ktgkat, ('a',1) is the KAT 'a' with the key 1. The rows are
    // put in unchecked, which lets the tests write broken ones, and table must be one the schema
    // knows.
    QStringList columns;
    for (const auto& c : schema::findTable(table)->columns) columns << quoteIdentifier(c.name);
    columns << QStringLiteral("`AZ`");
    return "INSERT INTO " + quoteIdentifier(table).toUtf8() + " (" + columns.join(u',').toUtf8() +
           ") VALUES " + rows + ';';
}

qint64 tableRows(const backup::Outcome& o, const QString& table) {
    for (const auto& t : o.tables)
        if (t.table == table) return t.rows;
    // Not 0, so that a table absent from the outcome can be told from one that was restored
    // without rows.
    return -1;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared here and fills a test's rows from
// the slot of the same name ending in _data, so the two names must be changed together. The tests
// share no fields: each makes its own databases and folders, mostly takes a backup with backupOf,
// alters it or the surroundings, and then looks at the thrown message and at what is left in the
// target.
class BackupFileTest : public QObject {
    Q_OBJECT
  private slots:
    void offeredFileName();
    void restoredAndClientLoadedTablesAreTheOriginals();
    void firstVersionFilesStillRestore();
    void backupReadsOneSnapshot();
    void whatIsNoBackupIsRefusedBeforeAnythingIsWritten_data();
    void whatIsNoBackupIsRefusedBeforeAnythingIsWritten();
    void whatNoBackupWritesIsRefusedWhereItIsMet_data();
    void whatNoBackupWritesIsRefusedWhereItIsMet();
    void valuesAreCheckedAgainstTheirColumns_data();
    void valuesAreCheckedAgainstTheirColumns();
    void progressStepsWithinALongStatement();
    void databaseWithRowsIsRefused();
    void tablesOfAnotherCollationAreRefused_data();
    void tablesOfAnotherCollationAreRefused();
    void databaseNamesTheServerRefusesAreRefused_data();
    void databaseNamesTheServerRefusesAreRefused();
    void failedOrCancelledRestoreRemovesOnlyItsRows_data();
    void failedOrCancelledRestoreRemovesOnlyItsRows();
    void aRestoreWhoseCommitAnswersAreLostIsStoredOnce_data();
    void aRestoreWhoseCommitAnswersAreLostIsStoredOnce();
    void backupThatCannotBeWrittenLeavesNoFile_data();
    void backupThatCannotBeWrittenLeavesNoFile();

  private:
    // A backup of db into dir, checked to have been written.
    QString backupOf(TestDb& db, const QTemporaryDir& dir, const QString& name = QStringLiteral("b.sql.gz"));
};

QString BackupFileTest::backupOf(TestDb& db, const QTemporaryDir& dir, const QString& name) {
    // A connection of its own for the length of this call, so the tests can restore through
    // another one that has no current database.
    Conn source(db);
    const QString path = dir.filePath(name);
    const backup::Outcome out = backup::writeBackup(source.c, path);
    // qFatal and not QVERIFY, because QVERIFY returns without a value and would not compile in a
    // function that returns a QString. Stopping the whole run is right here: no caller can go on
    // without the file.
    if (out.cancelled || !QFile::exists(path)) qFatal("backup not written");
    return path;
}

void BackupFileTest::offeredFileName() {
    // The 59 seconds show that the time in the name is cut to the minute: 05:06:59 gives 0506, not
    // 0507.
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 59));
    QCOMPARE(backup::suggestedFileName("zormina", when), QString("zormina-zormina-2026.03.04-0506.sql.gz"));
    // A database name may hold characters that a file name may not, or that would point into
    // another folder; each of them becomes an underscore.
    QCOMPARE(backup::suggestedFileName("a/b:c", when), QString("zormina-a_b_c-2026.03.04-0506.sql.gz"));
    // Every table of the program, whatever their number.
    QStringList backedUp;
    for (const schema::Table* t : backup::backupTables()) backedUp << t->name;
    // Compares the order too. Restores report their tables in the same order, and other tests here
    // rely on it to know which tables come before the ledger.
    QCOMPARE(backedUp, programTables());
    QVERIFY(backedUp.contains("Config_zormina"));
}

// The same file goes three ways: by the program into a database that does not exist, by the client
// into one of latin1, and by the program into an empty one of utf8mb4. All three must then give
// the checksums of the original, and a backup of the first must give the same statements again.
void BackupFileTest::restoredAndClientLoadedTablesAreTheOriginals() {
    TestDb db;
    db.createSchema();
    seedEverything(db);
    seedEdges(db);
    QTemporaryDir dir;
    const QString path = backupOf(db, dir);
    // The two bytes every gzip file begins with.
    QCOMPARE(readFile(path).left(2), QByteArray("\x1f\x8b"));
    const QByteArrayList head = gunzip(path).split('\n').mid(0, 6);
    QCOMPARE(head[0], QByteArray("-- Zormina adatbázis mentés, 2. változat"));
    QCOMPARE(head.mid(3), (QByteArrayList{"SET NAMES utf8mb4;",
                                          "SET SESSION sql_mode = "
                                          "'STRICT_ALL_TABLES,NO_AUTO_VALUE_ON_ZERO,NO_ENGINE_SUBSTITUTION';",
                                          ""}));

    // The program's restore into a database that does not exist yet: made as the login makes it.
    NewDatabase target(db);
    Conn server(db, false);
    const backup::Outcome out = backup::restoreBackup(server.c, path, target.name);
    QVERIFY(!out.cancelled);
    QCOMPARE(outcomeTables(out), programTables());
    // The counts follow from the seeding: eight texts and 'Nulla' make 9 projects, eight less the
    // deleted key 3 make 7 in Mitip, Tmp has one row per text, and seedEdges gave Config_zormina
    // its 5.
    QCOMPARE(tableRows(out, "Project"), 9);
    QCOMPARE(tableRows(out, "Mitip"), 7);
    QCOMPARE(tableRows(out, "Tmp"), 8);
    QCOMPARE(tableRows(out, "Config_zormina"), 5);
    QCOMPARE(db.scalar("SELECT CONCAT(DEFAULT_CHARACTER_SET_NAME, ' ', DEFAULT_COLLATION_NAME) FROM "
                       "information_schema.schemata WHERE SCHEMA_NAME = ?",
                       {target.name})
                 .toString(),
             QString("latin2 latin2_hungarian_ci"));
    // Every table of the login is there.
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM information_schema.tables WHERE TABLE_SCHEMA = ?", {target.name})
                 .toInt(),
             int(schema::tables().size()));

    // The mariadb client loads the same file into a database of the server's default latin1, and
    // the program restores it into an empty one of utf8mb4: the tables come out as the login makes
    // them wherever the file is loaded.
    TestDb third, fourth;
    // Changes the default for tables made from now on. A CREATE TABLE that did not name its own
    // character set would therefore come out as latin1 here, and the comparison of collations
    // below would find it.
    third.run(
        QStringLiteral("ALTER DATABASE %1 CHARACTER SET latin1 COLLATE latin1_swedish_ci").arg(third.name()));
    fourth.run(QStringLiteral("ALTER DATABASE %1 CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci")
                   .arg(fourth.name()));
    QTemporaryDir plain;
    // The client is given the unpacked text, in a folder of its own so that it does not mix with
    // the backups in dir.
    writeFile(plain.filePath("b.sql"), gunzip(path));
    QCOMPARE(loadWithClient(third.name(), plain.filePath("b.sql")), QString());
    QCOMPARE(backup::restoreBackup(server.c, path, fourth.name()).totalRows(), rowsIn(db, db.name()));
    for (const QString& database : {target.name, third.name(), fourth.name()})
        QCOMPARE(collations(db, database), QStringList{"latin2_hungarian_ci"});

    // Taken before anything else touches the databases, with one entry per table. An entry ends
    // with the number of rows, which the checks on Tmp and Config_zormina use to make sure the
    // comparison is not one of empty tables.
    const QMap<QString, QString> original = checksums(db, db.name());
    QStringList all = programTables();
    // QMap gives its keys sorted, while programTables() follows the schema, so the names are
    // sorted before the two are compared.
    all.sort();
    QCOMPARE(original.keys(), all);
    QVERIFY(original["Tmp"].endsWith(" / 8"));
    QVERIFY(original["Config_zormina"].endsWith(" / 5"));
    // Done for the two databases that the program restored, not for the one the client loaded, and
    // before their checksums are compared with the original.
    takeRestoreEntry(db, target.name, QStringLiteral("b.sql.gz"));
    takeRestoreEntry(db, fourth.name(), QStringLiteral("b.sql.gz"));
    QCOMPARE(checksums(db, target.name), original);
    QCOMPARE(checksums(db, third.name()), original);
    QCOMPARE(checksums(db, fourth.name()), original);
    // Hungarian order, as the login's tables give it (utf8mb4_general_ci puts Üveg before Uzsonna).
    QCOMPARE(db.column(QStringLiteral(
                           "SELECT TIP FROM %1.Ptip WHERE TIP IN ('Utca', 'Üveg', 'Uzsonna') ORDER BY TIP")
                           .arg(fourth.name())),
             (QStringList{"Utca", "Uzsonna", "Üveg"}));
    // Asked of the database loaded by the client, which has only the statements in the file to go
    // by. Without the session mode set in the header, the key 0 would have turned into a generated
    // one.
    QCOMPARE(db.column(QStringLiteral("SELECT AZ FROM %1.Ptip WHERE AZ <= 0 ORDER BY AZ").arg(third.name())),
             (QStringList{"-2147483648", "-5", "0"}));
    // A single-precision number comes back whole, not as the six digits the server shows.
    QCOMPARE(
        db.scalar(
              QStringLiteral("SELECT C + 0e0 FROM %1.Config_zormina WHERE A = 'Pontos'").arg(fourth.name()))
            .toDouble(),
        double(1.2345678f));
    // What the checksums stand for, read back: a value of each kind.
    QCOMPARE(
        db.scalar(QStringLiteral("SELECT HEX(LEIRAS) FROM %1.Project WHERE AZ = 2147483647").arg(target.name))
            .toString(),
        QString("610062"));
    // The second text of seedEverything, hence the key 2 * 1000. It mixes both kinds of line end
    // with a tab, and the comparison is made by the server, so a changed line end would give 0
    // rows.
    QCOMPARE(
        db.scalar(
              QStringLiteral("SELECT COUNT(*) FROM %1.Ktgtip WHERE TIP = ? AND AZ = 2000").arg(target.name),
              {QStringLiteral("sor1\nsor2\r\nsor3\ttab")})
            .toInt(),
        1);

    // A backup of the restored database holds the same statements.
    auto body = [](const QByteArray& text) { return text.mid(text.indexOf("\nSET NAMES")); };
    // Set up by hand because a Conn on db would log in to db's own database. The name is set after
    // configure and before connect, so that the login goes to the restored one.
    Connection again(QStringLiteral("again"));
    db.configure(again, false);
    again.database = target.name;
    again.connect();
    backup::writeBackup(again, dir.filePath("again.sql.gz"));
    // Compared from SET NAMES on, as body() cuts off the lines before it. Equal text here means
    // that row order, number format and escapes do not depend on how the rows got into the
    // database.
    QCOMPARE(body(gunzip(dir.filePath("again.sql.gz"))), body(gunzip(path)));
}

// The file is fixed data, compared with what seedEverything writes today. A change to the texts,
// numbers or keys there breaks this test without any fault in the restore; new kinds of value
// belong in seedEdges, which this test does not call.
void BackupFileTest::firstVersionFilesStillRestore() {
    // Written by the first program from the rows of seedEverything: eleven tables without a
    // character set, Tmp without rows, the rows of the small tables in the order of their index.
    const QString v1 = qEnvironmentVariable("ZORMINA_SOURCE_DIR") + "/tests/backup/data/zormina-v1.sql.gz";
    // The path is built from ZORMINA_SOURCE_DIR, which must hold the root of the source tree when
    // the test runs; unset, the path would start at /tests. The first line is checked so that the
    // file is not replaced by one of the present version by mistake.
    QVERIFY(gunzip(v1).startsWith("-- Zormina adatbázis mentés, 1. változat\n"));
    TestDb db;
    db.createSchema();
    seedEverything(db);
    // Brings the comparison database to what the file holds, before its rows are counted.
    db.run("DELETE FROM Tmp");
    const qint64 rows = rowsIn(db, db.name());
    QCOMPARE(backup::checkBackup(v1).totalRows(), rows);

    NewDatabase target(db);
    Conn server(db, false);
    const backup::Outcome out = backup::restoreBackup(server.c, v1, target.name);
    // The outcome lists the tables that the old file does not have as well. Config_zormina is
    // among them with 0 rows, since the restore makes it although nothing is loaded into it.
    QCOMPARE(outcomeTables(out), programTables());
    QCOMPARE(tableRows(out, "Config_zormina"), 0);
    QCOMPARE(out.totalRows(), rows);
    takeRestoreEntry(db, target.name, QStringLiteral("zormina-v1.sql.gz"));
    QCOMPARE(checksums(db, target.name), checksums(db, db.name()));
    QCOMPARE(collations(db, target.name), QStringList{"latin2_hungarian_ci"});

    // The mariadb client loads it into a database made as the login makes it, as before.
    TestDb third;
    QTemporaryDir plain;
    // The tables in this file name no character set, so under the client they take the default of
    // the database they are loaded into.
    writeFile(plain.filePath("b.sql"), gunzip(v1));
    QCOMPARE(loadWithClient(third.name(), plain.filePath("b.sql")), QString());
    // Config_zormina and the journal are not in the file: the login makes them.
    QCOMPARE(third.scalar("SELECT COUNT(*) FROM information_schema.tables WHERE TABLE_SCHEMA = DATABASE()")
                 .toInt(),
             11);
    // checksums() has an entry for each table, so the two tables must exist, even if empty, before
    // the maps can be equal.
    third.run(schema::createTableSql(*schema::findTable("Config_zormina")));
    third.run(schema::createTableSql(schema::journalTable()));
    QCOMPARE(checksums(db, third.name()), checksums(db, db.name()));
}

// Checks that all tables are read as they stood at one moment. The cost booked during the backup
// changes two tables that are read later, so reading each table as it is when its turn comes would
// put 150 and two ledger rows into the file instead of 100 and one.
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
            // Ktgtip is the second table in the order, so at this step Ktgkat is done while
            // Project and PROJKTG are still to come. The flag keeps the booking to a single time,
            // although the progress function may be called again for the same table.
            if (!booked && what.contains("Ktgtip")) {
                booked = true;
                QSqlDatabase other = db.other();
                other.transaction();
                db.run("INSERT INTO PROJKTG (PROJNEV, NEV, BRAR) VALUES ('Híd', 'Homok', 50)");
                db.run("UPDATE Project SET AKTKTG = AKTKTG + 50, AKTOSSZKTG = AKTOSSZKTG + 50");
                db.run("INSERT INTO Ktgkat (KAT) VALUES ('Új')");
                // Committed while the backup is still running; uncommitted rows would be hidden
                // from it anyway and prove nothing.
                other.commit();
            }
            return true;
        });
    // Without this the test would also pass if the step's text no longer held the table's name and
    // nothing had been booked.
    QVERIFY(booked);
    // One row in the file against two in the live table.
    QCOMPARE(tableRows(out, "PROJKTG"), 1);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM PROJKTG").toInt(), 2);

    NewDatabase target(db);
    Conn server(db, false);
    backup::restoreBackup(server.c, dir.filePath("b.sql.gz"), target.name);
    // The totals must match the ledger in the file: 100 with one row of 100. A total of 150 beside
    // a single row would be a restored database that contradicts itself.
    QCOMPARE(db.column(QStringLiteral("SELECT CONCAT(NEV, ' ', AKTKTG, ' ', AKTOSSZKTG) FROM %1.Project")
                           .arg(target.name)),
             QStringList{QStringLiteral("Híd 100 100")});
    QCOMPARE(db.column(QStringLiteral("SELECT NEV FROM %1.PROJKTG").arg(target.name)), QStringList{"Cement"});
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1.Ktgkat").arg(target.name)).toInt(), 0);
}

void BackupFileTest::whatIsNoBackupIsRefusedBeforeAnythingIsWritten_data() {
    // Each row makes the bad file from a good one, given both as text and as packed bytes, so that
    // it can alter the content or the packing. The reason is a part of the message that must
    // appear.
    QTest::addColumn<std::function<QByteArray(const QByteArray& text, const QByteArray& gz)>>("make");
    QTest::addColumn<QString>("reason");
    using Make = std::function<QByteArray(const QByteArray&, const QByteArray&)>;
    // Packs the altered text again properly. The gzip layer is then in order, and the refusal has
    // to come from reading the statements.
    auto text = [](std::function<QByteArray(QByteArray)> change) {
        return Make([change](const QByteArray& t, const QByteArray&) {
            QTemporaryDir d;
            gzip(d.filePath("x"), change(t));
            return readFile(d.filePath("x"));
        });
    };
    // Alters the first occurrence only. If the piece is not there, the run stops, as otherwise a
    // change of the file's format would quietly turn the row into a test of an unaltered backup.
    auto replace = [text](QByteArray from, QByteArray to) {
        return text([from, to](QByteArray t) {
            if (!t.contains(from)) qFatal("no %s in the backup", from.constData());
            return t.replace(t.indexOf(from), from.size(), to);
        });
    };
    QTest::newRow("DROP TABLE added")
        << replace("\n-- Vége", "\nDROP TABLE `Project`;\n-- Vége") << "ismeretlen utasítás";
    // The row is closed after its second value and the DELETE follows as a statement of its own.
    // The check meets the short row first, so the reason is the number of values.
    QTest::newRow("DELETE smuggled as a row")
        << replace("'Cement',",
                   "'Cement'),(1);DELETE FROM `Project`;INSERT INTO `Ktgkat` (`KAT`) VALUES ('x',")
        << "kevesebb érték";
    QTest::newRow("string closed early")
        << replace("'Cement'", "'Cement'');DELETE FROM `Project`;--'") << "kevesebb érték";
    // Here the first statement is whole and valid; what is refused is the text behind its
    // semicolon on the same line. A check that looked only at how a line begins would let it
    // through.
    QTest::newRow("DELETE after a statement")
        << replace(");\n\nCREATE TABLE IF NOT EXISTS `Projmiktg`",
                   "); DELETE FROM `Project`;\n\nCREATE TABLE IF NOT EXISTS `Projmiktg`")
        << "ismeretlen szöveg";
    // Valid SQL that the server would compute. The check takes a literal in this place and nothing
    // that has to be evaluated.
    QTest::newRow("expression instead of a number") << replace(",100,", ",(SELECT 1),") << "hibás érték";
    // The server would simply drop the backslash and store Cemx. It is refused all the same,
    // because the backup does not write such an escape.
    QTest::newRow("unknown escape") << replace("'Cement'", "'Cem\\x'") << "hibás érték";
    // The altered definition is still valid SQL, so the refusal shows that a CREATE TABLE is
    // compared with the one the program would write and not merely parsed.
    QTest::newRow("table altered") << replace("`NEV` CHAR(250) NULL", "`NEV` CHAR(250) NULL DEFAULT 'x'")
                                   << "Bazisktg tábla helyén";
    // The line no longer reads as rows of Project, so it is judged as what may follow them, the
    // next table. This is why the message names PROJKTG.
    QTest::newRow("other table's columns")
        << replace("INSERT INTO `Project` (`NEV`", "INSERT INTO `Project` (`TARGY`")
        << "PROJKTG tábla helyén";
    // With this header the server would read the UTF-8 bytes of the texts as single latin1
    // characters and store garbled names without an error.
    QTest::newRow("header altered") << replace("SET NAMES utf8mb4;", "SET NAMES latin1;")
                                    << "ismeretlen utasítás";
    QTest::newRow("comment among the statements")
        << replace("\n-- Vége", "\n/*!50000 DROP DATABASE x */;\n-- Vége") << "ismeretlen utasítás";
    // Removes the last statement of the ledger up to the next table. What remains still reads as
    // statements of a backup; the total in the last line is what gives the loss away.
    QTest::newRow("rows cut away at a statement's end") << text([](QByteArray t) {
        return t.left(t.lastIndexOf("INSERT INTO `PROJKTG`")) +
               t.mid(t.indexOf("\nCREATE TABLE IF NOT EXISTS `Projmiktg`") + 1);
    }) << "sorok száma";
    // Cut at the end of a line, so no statement is damaged. The closing line is there to tell such
    // a file from a whole one.
    QTest::newRow("end missing") << text([](QByteArray t) { return t.left(t.indexOf("\n-- Vége") + 1); })
                                 << "vége hiányzik";
    // Only the last byte is gone and the total can still be read, but a file that does not end
    // with a line end counts as cut.
    QTest::newRow("no line end at the end")
        << text([](QByteArray t) { return t.chopped(1); }) << "sor közepén";
    QTest::newRow("gzip cut in the middle")
        << Make([](const QByteArray&, const QByteArray& gz) { return gz.left(gz.size() / 2); }) << "hiányos";
    // Flips four bits of the byte in the middle and leaves the length as it was, so the size of
    // the file gives no hint of the damage.
    QTest::newRow("gzip data altered") << Make([](const QByteArray&, const QByteArray& gz) {
        QByteArray g = gz;
        g[g.size() / 2] = char(g[g.size() / 2] ^ 0x55);
        return g;
    }) << "";
    QTest::newRow("plain SQL") << Make([](const QByteArray& t, const QByteArray&) { return t; })
                               << "nem gzip";
    QTest::newRow("empty file") << Make([](const QByteArray&, const QByteArray&) { return QByteArray(); })
                                << "hiányos";
    // Two gzip streams one after the other are valid gzip, and common tools unpack them as one
    // text. Here the data has to end with the first.
    QTest::newRow("bytes after the gzip data")
        << Make([](const QByteArray&, const QByteArray& gz) { return gz + gz; }) << "után még adat";
}

void BackupFileTest::whatIsNoBackupIsRefusedBeforeAnythingIsWritten() {
    QFETCH(std::function<QByteArray(const QByteArray&, const QByteArray&)>, make);
    QFETCH(QString, reason);
    TestDb db;
    db.createSchema();
    db.run("INSERT INTO Project (NEV) VALUES ('Híd')");
    // The rows of the data table look for 'Cement' and for ,100, in the file, so these values must
    // stay in step with them. The project and the two ledger rows make the total of 3 checked at
    // the end.
    db.run("INSERT INTO PROJKTG (PROJNEV, NEV, BRAR) VALUES ('Híd', 'Cement', 100)");
    db.run("INSERT INTO PROJKTG (PROJNEV, NEV, BRAR) VALUES ('Híd', 'Homok', 100)");
    QTemporaryDir dir;
    const QString good = backupOf(db, dir);
    const QString bad = dir.filePath("bad.sql.gz");
    writeFile(bad, make(gunzip(good), readFile(good)));

    NewDatabase target(db);
    Conn server(db, false);
    try {
        // Must throw: QFAIL marks the test as failed if the call returns. An exception of another
        // type is not caught here and fails the test too.
        backup::restoreBackup(server.c, bad, target.name);
        QFAIL("restored");
    } catch (const backup::BackupError& e) {
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        // Besides its own reason, each refusal carries the general sentence that the file is not a
        // backup of the program.
        QVERIFY2(e.message().contains("nem Zormina adatbázis mentés"), qPrintable(e.message()));
    }
    // The database is made after the whole file has been checked, so a refusal leaves not even an
    // empty one behind.
    QVERIFY(!databaseExists(db, target.name));
    QVERIFY_THROWS_EXCEPTION(backup::BackupError, backup::checkBackup(bad));
    // The good file goes in.
    QCOMPARE(backup::restoreBackup(server.c, good, target.name).totalRows(), 3);
}

void BackupFileTest::whatNoBackupWritesIsRefusedWhereItIsMet_data() {
    // A file of a few kilobytes that unpacks into millions of lines would keep the check busy long
    // after its last statement: it is refused at the first line that a backup never writes there.
    QTest::addColumn<std::function<QByteArray(const QByteArray&)>>("change");
    // Computes the expected line from the unaltered text, so the rows do not depend on how many
    // lines the tables before it take.
    QTest::addColumn<std::function<int(const QByteArray&)>>("line");
    QTest::addColumn<QString>("reason");
    using Change = std::function<QByteArray(const QByteArray&)>;
    using Line = std::function<int(const QByteArray&)>;
    // 4 << 20 is 4,194,304 line ends. Equal bytes pack so well that the file stays small.
    const QByteArray blanks(4 << 20, '\n');
    auto lineOf = [](const QByteArray& t, const QByteArray& what) {
        // The line ends before the match plus one. If the searched text itself starts with a line
        // end, the match begins at the end of the line before, and so that line's number is
        // returned.
        return int(t.left(t.indexOf(what)).count('\n')) + 1;
    };
    QTest::newRow("blank lines after the last line")
        << Change([blanks](const QByteArray& t) { return t + blanks; })
        << Line([](const QByteArray& t) { return int(t.count('\n')) + 1; }) << "váratlan üres sor";
    // Goes in at the blank line that parts the two tables. With that blank line as number n, line
    // n is still expected and n + 1 is the first one too many, hence the 1 added to lineOf.
    QTest::newRow("blank lines between two tables") << Change([blanks](QByteArray t) {
        return t.insert(t.indexOf("\nCREATE TABLE IF NOT EXISTS `PROJKTG`"), blanks);
    }) << Line([lineOf](const QByteArray& t) {
        return lineOf(t, "\nCREATE TABLE IF NOT EXISTS `PROJKTG`") + 1;
    }) << "váratlan üres sor";
    // The first inserted blank line takes the place of the INSERT, line n, where one could still
    // part two tables; the refusal comes at the second, n + 1.
    QTest::newRow("blank lines among the rows of a table")
        << Change([blanks](QByteArray t) { return t.insert(t.indexOf("INSERT INTO `PROJKTG`"), blanks); })
        << Line([lineOf](const QByteArray& t) { return lineOf(t, "INSERT INTO `PROJKTG`") + 1; })
        << "váratlan üres sor";
    QTest::newRow("comment lines in the header") << Change([](QByteArray t) {
        QByteArray comments;
        for (int i = 0; i < 200000; ++i) comments += "-- megjegyzés\n";
        return t.insert(t.indexOf('\n') + 1, comments);
    }) << Line([](const QByteArray&) { return 4; })
                                                 << "túl sok megjegyzés";
    // Puts 9 << 20, that is 9,437,184, letters inside the text 'Cement', so the line is too long
    // before the length of the value matters. A line of over 6 MB is accepted in
    // progressStepsWithinALongStatement, so the limit lies between the two.
    QTest::newRow("a line longer than any statement") << Change([](QByteArray t) {
        const int at = t.indexOf("'Cement'");
        return t.insert(at + 1, QByteArray(9 << 20, 'x'));
    }) << Line([lineOf](const QByteArray& t) { return lineOf(t, "INSERT INTO `PROJKTG`"); })
                                                      << "túl hosszú sor";
    // A newer format gets its own message at the first line, so that the user learns that the
    // program is too old and does not take the file for a damaged one.
    QTest::newRow("a later version") << Change([](QByteArray t) {
        return t.replace("2. változat", "3. változat");
    }) << Line([](const QByteArray&) { return 1; })
                                     << "a mentés a program egy újabb változatával készült";
}

void BackupFileTest::whatNoBackupWritesIsRefusedWhereItIsMet() {
    QFETCH(std::function<QByteArray(const QByteArray&)>, change);
    QFETCH(std::function<int(const QByteArray&)>, line);
    QFETCH(QString, reason);
    TestDb db;
    db.createSchema();
    db.run("INSERT INTO Project (NEV) VALUES ('Híd')");
    db.run("INSERT INTO PROJKTG (PROJNEV, NEV, BRAR) VALUES ('Híd', 'Cement', 100)");
    QTemporaryDir dir;
    const QByteArray text = gunzip(backupOf(db, dir));
    const QString bad = dir.filePath("bad.sql.gz");
    gzip(bad, change(text));
    try {
        backup::checkBackup(bad);
        QFAIL("checked");
    } catch (const backup::BackupError& e) {
        // Place and reason are searched as one piece, such as "(4. sor: " with the reason right
        // behind it, so a right reason at a wrong line fails. line() is given the unaltered text,
        // as its formulas expect.
        QVERIFY2(e.message().contains(QStringLiteral("(%1. sor: %2").arg(line(text)).arg(reason)),
                 qPrintable(e.message()));
    }
    NewDatabase target(db);
    Conn server(db, false);
    // The restore runs the same refusal before it makes the database.
    QVERIFY_THROWS_EXCEPTION(backup::BackupError, backup::restoreBackup(server.c, bad, target.name));
    QVERIFY(!databaseExists(db, target.name));
}

void BackupFileTest::valuesAreCheckedAgainstTheirColumns_data() {
    // Rows added to a backup of empty tables: what the server would refuse is refused by the check,
    // with the line, before anything is written; what it takes goes in.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QByteArrayList>("rows");  // the rows of each added statement
    QTest::addColumn<int>("refused");          // the statement refused; -1: none
    QTest::addColumn<QString>("reason");  // refused: the reason; taken: the rows as the server holds them
    // 151 letters of ő are 302 bytes. The limit of the column counts characters, so this is one
    // too many while the 150 letters of the next text, 300 bytes, still fit.
    const QByteArray tooLong = "('" + QString(151, QChar(0x0151)).toUtf8() + "',1)";
    const QByteArray longest = "('" + QString(150, QChar(0x0151)).toUtf8() + "',7)";
    QTest::newRow("a key twice in a statement")
        << "Ktgkat" << QByteArrayList{"('a',1),('b',1)"} << 0 << "a(z) Ktgkat táblában ismétlődő AZ kulcs: 1";
    // The repeated key equals the highest one so far, the nearest case to a rising order that
    // needs no memory of the earlier keys. The refusal is for the second statement, number 1.
    QTest::newRow("a key twice in rising order") << "Ktgkat" << QByteArrayList{"('a',1),('b',2)", "('c',2)"}
                                                 << 1 << "a(z) Ktgkat táblában ismétlődő AZ kulcs: 2";
    // The keys come as 2, 1, 5, 3, 1. Comparing with the key before, or with the highest so far,
    // cannot find the second 1; the keys of earlier statements have to be remembered.
    QTest::newRow("a key twice out of order")
        << "Ktgkat" << QByteArrayList{"('a',2),('b',1)", "('c',5),('d',3)", "('e',1)"} << 2
        << "a(z) Ktgkat táblában ismétlődő AZ kulcs: 1";
    // One above 2147483647, the largest INT, and the next row is one below the smallest. Both fit
    // a 64-bit number, so the check needs the column's own range.
    QTest::newRow("a key above the INT range")
        << "Ktgkat" << QByteArrayList{"('a',2147483648)"} << 0 << "hibás érték a(z) AZ oszlopban";
    QTest::newRow("a key below the INT range")
        << "Ktgkat" << QByteArrayList{"('a',-2147483649)"} << 0 << "hibás érték a(z) AZ oszlopban";
    // The text is valid UTF-8, but the tables are latin2, which has no euro sign; the message
    // names the character so that the user can find it.
    QTest::newRow("a character latin2 has no place for")
        << "Ktgkat" << QByteArrayList{"('ár: 5 €',1)"} << 0
        << "a(z) Ktgkat.KAT oszlopban nem tárolható karakter: „€”";
    // The byte c3 announces a second byte between 80 and bf, but an opening parenthesis follows.
    QTest::newRow("broken UTF-8") << "Ktgkat" << QByteArrayList{"('a',1)", "('\xc3(',2)"} << 1
                                  << "hibás UTF-8 kódolású szöveg a(z) Ktgkat.KAT oszlopban";
    // The byte c5 also needs a second one, and here the text ends instead. The closing quote must
    // not be taken for the missing byte.
    QTest::newRow("UTF-8 cut at the end") << "Ktgkat" << QByteArrayList{"('ab\xc5',1)"} << 0
                                          << "hibás UTF-8 kódolású szöveg a(z) Ktgkat.KAT oszlopban";
    QTest::newRow("a text longer than its column")
        << "Ktgkat" << QByteArrayList{tooLong} << 0
        << "a(z) Ktgkat.KAT oszlopba túl hosszú szöveg (151 karakter, legfeljebb 150)";
    // The fifth value belongs to EGYSAR, the fifth column of the table. A double ends near
    // 1.8e308, so reading 1e999 gives infinity.
    QTest::newRow("a number no double holds")
        << "Bazisktg" << QByteArrayList{"(NULL,NULL,NULL,NULL,1e999,NULL,NULL,NULL,NULL,1)"} << 0
        << "a(z) Bazisktg.EGYSAR oszlopba nem tárolható szám: 1e999";
    // Equals -1.7976931348623159e308, just beyond the largest finite double,
    // 1.7976931348623157e308. A check of the exponent alone would miss it, as the exponent written
    // here is 292.
    QTest::newRow("a negative number no double holds")
        << "Project" << QByteArrayList{"(NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,-17976931348623159e292,NULL,1)"}
        << 0 << "a(z) Project.AKTOSSZKTG oszlopba nem tárolható szám: -17976931348623159e292";
    // A double holds 3.5e38 easily, but a FLOAT ends near 3.4028235e38. The value is in the second
    // row, yet the statement refused is still number 0.
    QTest::newRow("a number single precision cannot hold")
        << "Config_zormina" << QByteArrayList{"('a',NULL,0.5,1),('b',NULL,3.5e38,2)"} << 0
        << "a(z) Config_zormina.C oszlopba nem tárolható szám: 3.5e38";

    // The expected text is ordered by key and not by the order of insertion. The key 0 must come
    // back as 0 and not as a generated number.
    QTest::newRow("keys at the ends of the INT range")
        << "Ktgkat" << QByteArrayList{"('a',-2147483648),('b',2147483647)", "('c',0),('d',-1)"} << -1
        << "a -2147483648, d -1, c 0, b 2147483647";
    QTest::newRow("keys out of order, each once")
        << "Ktgkat" << QByteArrayList{"('a',5),('b',3)", "('c',4),('d',1)"} << -1 << "d 1, b 3, c 4, a 5";
    QTest::newRow("the longest text, with accents")
        << "Ktgkat" << QByteArrayList{longest} << -1 << QString(150, QChar(0x0151)) + " 7";
    // 1e-400 and -2e-324 lie nearer to 0 than to the smallest double and are taken as 0, while
    // 5e-324 is still a number of its own. Too small is not an error, unlike too large.
    QTest::newRow("numbers too small for a double are 0")
        << "Bazisktg" << QByteArrayList{"('a',NULL,NULL,NULL,1e-400,-2e-324,5e-324,NULL,NULL,1)"} << -1
        << "a 1";
    QTest::newRow("the largest single-precision number")
        << "Config_zormina" << QByteArrayList{"('a',NULL,-3.4028234663852886e38,1)"} << -1 << "a 1";
}

void BackupFileTest::valuesAreCheckedAgainstTheirColumns() {
    QFETCH(QString, table);
    QFETCH(QByteArrayList, rows);
    QFETCH(int, refused);
    QFETCH(QString, reason);
    TestDb db;
    db.createSchema();
    QTemporaryDir dir;
    QByteArrayList statements;
    qint64 count = 0;
    // Counts the rows of a statement by the places where one row ends and the next begins:
    // ('a',1),('b',2) has one such place and so 2 rows. No test text may therefore contain the
    // sequence ),( itself.
    for (const QByteArray& r : rows) {
        statements << insertInto(table, r);
        count += r.count("),(") + 1;
    }
    int line = 0;
    const QString path = dir.filePath("rows.sql.gz");
    // The backup is of empty tables, so the added statements are the only rows in the file and the
    // total in its last line becomes exactly count.
    gzip(path, withStatements(gunzip(backupOf(db, dir)), table, statements, count, &line));
    NewDatabase target(db);
    Conn server(db, false);
    if (refused < 0) {
        QCOMPARE(backup::checkBackup(path).totalRows(), count);
        QCOMPARE(backup::restoreBackup(server.c, path, target.name).totalRows(), count);
        // Reads the rows back as pairs of first column and key. CONCAT gives NULL if one part is
        // NULL and GROUP_CONCAT skips it, so every row meant to be taken starts with a text.
        const QString first = quoteIdentifier(schema::findTable(table)->columns.front().name);
        QCOMPARE(
            db.scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(%1, ' ', AZ) ORDER BY AZ SEPARATOR ', ') "
                                     "FROM %2.%3")
                          .arg(first, quoteIdentifier(target.name), quoteIdentifier(table)))
                .toString(),
            reason);
        return;
    }
    const QString expected = QStringLiteral("(%1. sor: %2").arg(line + refused).arg(reason);
    try {
        backup::checkBackup(path);
        QFAIL("checked");
    } catch (const backup::BackupError& e) {
        QVERIFY2(e.message().contains(expected), qPrintable(e.message() + " / " + expected));
    }
    try {
        // The restore must give the same line and reason as the check alone, and the missing
        // database afterwards shows that it gave them before writing.
        backup::restoreBackup(server.c, path, target.name);
        QFAIL("restored");
    } catch (const backup::BackupError& e) {
        QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
    }
    QVERIFY(!databaseExists(db, target.name));
}

void BackupFileTest::progressStepsWithinALongStatement() {
    // One statement of about 7 MB, as long as a line of a backup may be: the load says how far it
    // is while it reads it, not only once it has read it, so that "Mégse" can be pressed.
    TestDb db;
    db.createSchema();
    seedMany(db, 25000);
    QTemporaryDir dir;
    QByteArray text = gunzip(backupOf(db, dir));
    // The seam between two statements of the ledger: the end of one and the whole beginning of the
    // next up to its rows. insertInto with no rows ends in a semicolon, which chopped(1) takes
    // off.
    const QByteArray between = ");\n" + insertInto("PROJKTG", "").chopped(1);
    // At least four seams mean at least five statements. If the backup wrote its rows in another
    // way, nothing would be joined below and the test would measure the wrong thing.
    QVERIFY(text.count(between) >= 4);
    // Turns each seam into a comma between rows, so that all statements of the ledger become one.
    // The rows stay the same, and so the total in the last line is still right.
    text.replace(between, "),");
    const int start = text.indexOf("INSERT INTO `PROJKTG`");
    // Makes sure the joined line is over 6,291,456 bytes before its steps are counted.
    QVERIFY(text.indexOf('\n', start) - start > 6 << 20);
    const QString path = dir.filePath("long.sql.gz");
    gzip(path, text);

    NewDatabase target(db);
    Conn server(db, false);
    int steps = 0;
    const backup::Outcome out =
        backup::restoreBackup(server.c, path, target.name, [&](const QString& what, qint64, qint64) {
            // Counted by the whole text, so the steps of other tables, of the check and of the
            // final work are left out.
            if (what == QStringLiteral("Visszatöltés: PROJKTG tábla")) ++steps;
            return true;
        });
    QCOMPARE(tableRows(out, "PROJKTG"), 25000);
    // The whole ledger is one statement here, so one report before it and one after it would give
    // far fewer than six.
    QVERIFY2(steps >= 6, qPrintable(QString::number(steps)));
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
        // The message has to name the table with the row, because the user may not know of a table
        // that is not the program's.
        QVERIFY2(e.message().contains("nem üres") && e.message().contains("Sajat"), qPrintable(e.message()));
    }
    // No table of the program was added, so the search for rows comes before the tables are made.
    QCOMPARE(target.column("SHOW TABLES"), QStringList{"Sajat"});

    // Emptied, it is taken; a table of the program that is there already is kept.
    target.run("DELETE FROM Sajat");
    // The tables are there before the restore this time, empty, so it has to load into them and
    // not stop because they exist.
    target.createSchema();
    QCOMPARE(backup::restoreBackup(server.c, path, target.name()).totalRows(), rowsIn(db, db.name()));
    target.run("INSERT INTO Ptip (TIP) VALUES ('Új')");
    // The target now holds the restored rows and the new one, so the second restore of the same
    // file is refused.
    QVERIFY_THROWS_EXCEPTION(backup::BackupError, backup::restoreBackup(server.c, path, target.name()));
    // Eight rows from the file and 'Új': the refused restore neither added rows nor removed any.
    QCOMPARE(target.scalar("SELECT COUNT(*) FROM Ptip").toInt(), 9);
}

void BackupFileTest::tablesOfAnotherCollationAreRefused_data() {
    // An empty database whose tables another tool made: Hungarian order and search would be lost.
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("collation");
    QTest::newRow("a table of utf8mb4")
        << "CREATE TABLE Ptip (TIP CHAR(150), AZ INT NOT NULL AUTO_INCREMENT PRIMARY KEY) CHARSET=utf8mb4 "
           "COLLATE=utf8mb4_general_ci"
        << "utf8mb4_general_ci";
    // The table's own collation is the right one, so looking only at the tables would accept it.
    // The column has to be looked at as well.
    QTest::newRow("a column of latin1 in a latin2 table")
        << "CREATE TABLE Ptip (TIP CHAR(150) CHARACTER SET latin1, AZ INT NOT NULL AUTO_INCREMENT PRIMARY "
           "KEY) "
           "CHARSET=latin2 COLLATE=latin2_hungarian_ci"
        << "latin1_swedish_ci";
}

void BackupFileTest::tablesOfAnotherCollationAreRefused() {
    QFETCH(QString, create);
    QFETCH(QString, collation);
    TestDb db;
    db.createSchema();
    seedEverything(db);
    QTemporaryDir dir;
    const QString path = backupOf(db, dir);
    TestDb target;
    target.run(create);
    Conn server(db, false);
    try {
        backup::restoreBackup(server.c, path, target.name());
        QFAIL("restored");
    } catch (const backup::BackupError& e) {
        // Names the table and the collation that was found, the latter taken from the column if
        // that is where the difference lies.
        QVERIFY2(e.message().contains(QStringLiteral("Ptip táblája %1 rendezésű").arg(collation)),
                 qPrintable(e.message()));
    }
    // The other tables are not there, so the refusal came before the first of them was made.
    QCOMPARE(target.column("SHOW TABLES"), QStringList{"Ptip"});
    // Made again as the login makes it, it is taken.
    target.run("DROP TABLE Ptip");
    QCOMPARE(backup::restoreBackup(server.c, path, target.name()).totalRows(), rowsIn(db, db.name()));
}

void BackupFileTest::databaseNamesTheServerRefusesAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << ""
                           << "Adatbázis név nincs megadva !";
    QTest::newRow("a trailing blank") << "nev "
                                      << "Az adatbázis neve nem végződhet szóközzel !";
    QTest::newRow("a trailing tab") << "nev\t"
                                    << "Az adatbázis neve nem végződhet szóközzel !";
    // 65 letters, one more than the server allows. The limit counts characters; in bytes this name
    // has 130.
    QTest::newRow("too long") << QString(65, QChar(0x0151))
                              << "Az adatbázis neve legfeljebb 64 karakter lehet !";
    // The character lies above U+FFFF and takes two UTF-16 units in a QString. MySQL and MariaDB
    // do not allow such characters in names, even quoted ones.
    QTest::newRow("beyond the basic plane")
        << QStringLiteral("nev\U0001F600")
        << QStringLiteral("Az adatbázis neve nem tartalmazhat ilyen karaktert: „\U0001F600” !");
    // One of the names is in capitals to show that the comparison ignores case, as the server does
    // for these databases.
    for (const char* system : {"information_schema", "PERFORMANCE_SCHEMA", "mysql", "sys"})
        QTest::newRow(system)
            << system
            << QStringLiteral("A(z) „%1” a szerver saját adatbázisa, ebbe nem tölthető vissza mentés !")
                   .arg(QLatin1String(system));
    QTest::newRow("the longest name, with a blank inside") << QString(63, QChar(0x0151)) + u' ' << "";
}

void BackupFileTest::databaseNamesTheServerRefusesAreRefused() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    TestDb db;
    db.createSchema();
    db.run("INSERT INTO Ptip (TIP) VALUES ('Egy')");
    QTemporaryDir dir;
    const QString path = backupOf(db, dir);
    Conn server(db, false);
    if (message.isEmpty()) {
        // The row comes as 63 letters and a trailing blank, which would be refused. The blank is
        // moved behind the tenth letter, which keeps the length at 64 and tests a blank inside the
        // name.
        name.chop(1);
        name.insert(10, u' ');
        QCOMPARE(name.size(), 64);
        QCOMPARE(backup::databaseNameProblem(name), std::nullopt);
        const QString quoted = quoteIdentifier(name);
        QCOMPARE(backup::restoreBackup(server.c, path, name).totalRows(), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT TIP FROM %1.Ptip").arg(quoted)).toString(), QString("Egy"));
        // Dropped by hand, as no NewDatabase stands guard over this name.
        db.run(QStringLiteral("DROP DATABASE %1").arg(quoted));
        return;
    }
    QCOMPARE(backup::databaseNameProblem(name), std::optional<QString>(message));
    try {
        backup::restoreBackup(server.c, path, name);
        QFAIL("restored");
    } catch (const backup::BackupError& e) {
        // The whole message is compared and not a part of it: the restore gives the text of
        // databaseNameProblem as it is, without a sentence of its own around it.
        QCOMPARE(e.message(), message);
    }
    // Nothing written: no database made under the name or the name trimmed, no table in the server's
    // own. (A name beyond the basic plane the server cannot even compare.)
    if (name.size() != name.toUcs4().size()) return;
    // Looks for a table the restore would have made, under the name as given and trimmed, since a
    // server might drop the blank and write into a database the user did not name.
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM information_schema.tables WHERE TABLE_NAME = 'Ktgkat' AND "
                       "TABLE_SCHEMA IN (?, ?)",
                       {name, name.trimmed()})
                 .toInt(),
             0);
    // The server's own databases exist in any case, so for them the search for the table above has
    // to do.
    if (!message.contains("a szerver saját adatbázisa"))
        QVERIFY(!databaseExists(db, name) && !databaseExists(db, name.trimmed()));
}

void BackupFileTest::failedOrCancelledRestoreRemovesOnlyItsRows_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cancelled while loading") << "cancel";
    QTest::newRow("cancelled while checking") << "cancel-check";
    QTest::newRow("a value the target's column cannot hold") << "narrow";
    QTest::newRow("another workstation took a key of the file") << "key-taken";
}

// The restore stores rows where others can already see them, so it cannot undo itself by a
// rollback at the end: it has to delete its own rows and tell them from those that came in
// meanwhile. Each case ends it in another way and then compares the target with the rows of the
// other workstations.
void BackupFileTest::failedOrCancelledRestoreRemovesOnlyItsRows() {
    QFETCH(QString, how);
    TestDb db;
    db.createSchema();
    seedMany(db, 10000);
    QTemporaryDir dir;
    const QString path = backupOf(db, dir);

    // The target is the empty database other workstations work in meanwhile.
    TestDb target;
    // The file passes the check, which goes by the program's own columns, so the error comes from
    // the server in the middle of the load, when earlier tables are already filled.
    if (how == "narrow") {
        // Made by another tool: a name of the ledger is shorter there than the file's.
        target.run(schema::createTableSql(*schema::findTable("PROJKTG"))
                       .replace("`NEV` VARCHAR(350)", "`NEV` VARCHAR(10)"));
    }
    Conn server(db, false);
    qint64 loadedWhenCancelled = -1;
    QStringList steps;
    // Rows that other workstations store while the restore runs: into a table it has loaded, into
    // the one it is loading, and into one it has not reached.
    QStringList others;
    auto storeOthers = [&] {
        // The progress function is called many times, but the rows are stored once. A non-empty
        // list is the sign that it has been done.
        if (!others.isEmpty()) return;
        target.run("INSERT INTO Ptip (TIP) VALUES ('Másik gép')");
        target.run("INSERT INTO Projosszktg (PROJNEV) VALUES ('Másik gép')");
        // Stored before the ledger is loaded, the row gets a low generated key that the file holds
        // as well. The restore then fails on the duplicate key and must not delete this row as if
        // it were its own.
        if (how == "key-taken") target.run("INSERT INTO PROJKTG (PROJNEV, NEV) VALUES ('Másik gép', 'Vas')");
        // Remembers the rows by table and key. The ledger is filtered by the project's name, since
        // rows of the file may be in it already; in the other cases this part gives nothing.
        others = target.column(
            "SELECT CONCAT('Ptip ', AZ) FROM Ptip WHERE TIP = 'Másik gép' UNION ALL "
            "SELECT CONCAT('Projosszktg ', AZ) FROM Projosszktg UNION ALL "
            "SELECT CONCAT('PROJKTG ', AZ) FROM PROJKTG WHERE PROJNEV = 'Másik gép'");
    };
    auto progress = [&](const QString& what, qint64, qint64) {
        if (!steps.contains(what)) steps << what;
        // Refuses at the first report, which comes while the file is being checked.
        if (how == "cancel-check") return false;
        // For this case the rows go in a few tables earlier: Ptip is already loaded at this step,
        // PROJKTG not yet begun.
        if (what.contains("Visszatöltés: Bazisktg") && how == "key-taken") storeOthers();
        if (what.contains("PROJKTG")) {
            storeOthers();
            if (how == "cancel") {
                loadedWhenCancelled = rowsIn(db, target.name());
                // Waits until over 100 rows are visible to another connection, so that the cancel
                // has something to remove.
                if (loadedWhenCancelled > 100) return false;
            }
        }
        return true;
    };
    if (how.startsWith("cancel")) {
        // A cancel comes back as an outcome with cancelled set, while a failure is thrown; callers
        // have to handle both.
        const backup::Outcome out = backup::restoreBackup(server.c, path, target.name(), progress);
        QVERIFY(out.cancelled);
    } else {
        try {
            backup::restoreBackup(server.c, path, target.name(), progress);
            QFAIL("restored");
        } catch (const backup::BackupError& e) {
            // The message has two parts that the user needs: that the restore failed, and that its
            // rows are gone from the named database.
            QVERIFY2(
                e.message().startsWith("Adatbázis visszatöltése nem sikerült !") &&
                    e.message().contains(
                        QStringLiteral("„%1” adatbázisba visszatöltött sorokat töröltük").arg(target.name())),
                qPrintable(e.message()));
        }
    }
    if (how == "cancel-check") {
        // One step was seen and it was the check, so neither a table nor a row was written and
        // there was nothing to clean up. The rest of the test does not apply.
        QCOMPARE(steps.size(), 1);
        QVERIFY(steps[0].startsWith("Mentés ellenőrzése"));
        QCOMPARE(target.column("SHOW TABLES"), QStringList());
        return;
    }
    if (how == "cancel") QVERIFY(loadedWhenCancelled > 100);
    // The removal reports a step of its own, because deleting many rows takes time as well.
    QVERIFY(steps.contains("Visszatöltött sorok törlése"));
    // The other workstations' rows stay, and only they.
    QCOMPARE(others.size(), how == "key-taken" ? 3 : 2);
    // The same order of tables as in storeOthers, so the two lists can be compared directly, keys
    // included.
    QCOMPARE(
        target.column("SELECT CONCAT('Ptip ', AZ) FROM Ptip UNION ALL SELECT CONCAT('Projosszktg ', AZ) FROM "
                      "Projosszktg UNION ALL SELECT CONCAT('PROJKTG ', AZ) FROM PROJKTG"),
        others);
    // Counts the rows of the whole target, which also covers the tables that the query above does
    // not ask.
    QCOMPARE(rowsIn(db, target.name()), others.size());
    // Emptied of them too, a new restore goes in, with the keys of the file.
    for (const schema::Table* t : backup::backupTables())
        target.run(QStringLiteral("DELETE FROM %1").arg(quoteIdentifier(t->name)));
    // The narrow table has to go, or the new restore would keep it and fail on the same value
    // again.
    if (how == "narrow") target.run("DROP TABLE PROJKTG");
    QVERIFY(!backup::restoreBackup(server.c, backupOf(db, dir, "again.sql.gz"), target.name()).cancelled);
    takeRestoreEntry(db, target.name(), QStringLiteral("again.sql.gz"));
    QCOMPARE(checksums(db, target.name()), checksums(db, db.name()));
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
    // Kept so that the limit can be put back; it applies to the whole process and not only to the
    // backup.
    getrlimit(RLIMIT_FSIZE, &old);
    if (how == "full") {
        // By default this signal ends the process when a file grows past the limit. Ignored, the
        // write fails with an error instead, much as on a full disk, and the program can report
        // it.
        signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // 262,144 bytes, less than the packed backup of these rows needs. Only the soft limit is
        // lowered, since a process without special rights could not raise the hard one again.
        small.rlim_cur = 256 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    qint64 seen = 0;
    try {
        const backup::Outcome out =
            backup::writeBackup(source.c, path, [&](const QString&, qint64 done, qint64) {
                seen = done;
                // Goes on while fewer than 5000 rows are done and refuses at the first report from
                // 5000 on; the other cases are not stopped here.
                return how != "cancel" || done < 5000;
            });
        // Comes before any check, here and in the catch: a failed QVERIFY returns at once, and the
        // tests after it would run under the small limit.
        setrlimit(RLIMIT_FSIZE, &old);
        QCOMPARE(how, QString("cancel"));
        QVERIFY(out.cancelled);
        // The backup stopped soon after the refusal and did not read on to the end of the 10000
        // rows.
        QVERIFY(seen >= 5000 && seen < 10000);
    } catch (const backup::BackupError& e) {
        setrlimit(RLIMIT_FSIZE, &old);
        QVERIFY(how != "cancel");
        QVERIFY2(e.message().startsWith("A mentés fájl nem írható: " + path), qPrintable(e.message()));
    }
    if (how == "missing") {
        // Neither the missing folder nor a partial file was made.
        QVERIFY(QDir(dir.path()).isEmpty());
    } else {
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"b.sql.gz"});
        // The older backup still has its bytes, so the new one must not be written over it before
        // it is whole.
        QCOMPARE(readFile(path), QByteArray("older"));
    }
    // The connection is usable again, outside any transaction.
    QVERIFY(!backup::writeBackup(source.c, dir.filePath("c.sql.gz")).cancelled);
    QCOMPARE(backup::checkBackup(dir.filePath("c.sql.gz")).totalRows(), rowsIn(db, db.name()));
}

void BackupFileTest::aRestoreWhoseCommitAnswersAreLostIsStoredOnce_data() {
    QTest::addColumn<int>("fault");
    // In the first case the rows are stored though the program hears nothing, so loading them
    // again would double them or meet their keys; in the second they are lost and have to be
    // loaded again. The program sees the same broken connection in both.
    QTest::newRow("answer lost") << int(CommitProxy::Fault::DropCommitAnswer);
    QTest::newRow("commit never sent") << int(CommitProxy::Fault::DropCommit);
}

void BackupFileTest::aRestoreWhoseCommitAnswersAreLostIsStoredOnce() {
    // The connection breaks at the first table's COMMIT, after the server stored it or before: the
    // restore goes on on a new one, and every row is there once.
    QFETCH(int, fault);
    TestDb db;
    db.createSchema();
    seedEverything(db);
    QTemporaryDir dir;
    const QString path = backupOf(db, dir);
    NewDatabase target(db);
    CommitProxy proxy(db.server().host, db.server().port);
    Connection c(QStringLiteral("backup_test_proxy"));
    // Host and port are replaced after configure and before connect, so this connection goes
    // through the proxy, while db talks to the server directly and its checks are not disturbed.
    db.configure(c, false);
    // Given as a number because the client libraries of MySQL and MariaDB take the name localhost
    // for the local socket on Unix and would go round the proxy's port.
    c.server = QStringLiteral("127.0.0.1");
    c.port = proxy.port();
    c.connect();
    // Armed after the login, so the fault is kept for a COMMIT of the restore.
    proxy.arm(CommitProxy::Fault(fault));
    const backup::Outcome out = backup::restoreBackup(c, path, target.name);
    QVERIFY(!out.cancelled);
    // Exactly one break happened. With none, the test would pass without having tried the
    // recovery.
    QCOMPARE(proxy.faults(), 1);
    QCOMPARE(out.totalRows(), rowsIn(db, db.name()));
    takeRestoreEntry(db, target.name, QStringLiteral("b.sql.gz"));
    QCOMPARE(checksums(db, target.name), checksums(db, db.name()));
}

QTEST_MAIN(BackupFileTest)
#include "backup_file_test.moc"
