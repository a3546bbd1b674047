// The schema as the server holds it after the CREATE statements.
#include <QSqlQuery>
#include <QtTest>

#include "connection.h"
#include "schema.h"
#include "testdb.h"

using namespace zormina;
using zormina::test::TestDb;

// QtTest runs these slots in the order of declaration. The first three each create their own
// TestDb and call createSchema() on it, so they share no object; the last one compares a string
// and opens no database.
class SchemaTest : public QObject {
    Q_OBJECT
private slots:
    void tablesMatchTheDefinition();
    void looseRowsAndDuplicatesAreAccepted();
    void likeFindsAccentedWordsWhateverTheCase();
    void databaseNameIsQuotedAsIdentifier();
};

// Takes the table names from schema::tables() and asks information_schema what the server made of
// them. The expected list has to follow the order of schema::tables(), since the two lists are
// compared entry by entry.
void SchemaTest::tablesMatchTheDefinition() {
    TestDb db;
    db.createSchema();
    // Written out by hand from the data model, so that a slip in the definition shows.
    const QStringList expected = {
        "Ktgkat: KAT char(150), AZ int(11)",
        "Ktgtip: TIP char(150), AZ int(11)",
        "Mitip: TIP char(150), AZ int(11)",
        "Ptip: TIP char(150), AZ int(11)",
        "Bazisktg: NEV char(250), TIP char(150), KAT char(150), ME char(25), EGYSAR double, AFA double, "
        "BREGYSAR double, ARFRDAT char(10), FELVDAT char(10), AZ int(11)",
        "Bazismiktg: NEV char(250), TIP char(150), MEGYSEG char(25), EGYSEGAR double, ARFRDAT char(10), "
        "FELVDAT char(10), AZ int(11)",
        "Project: NEV varchar(350), TARGY varchar(350), TIP char(150), HELYSZIN varchar(300), TSTARTDAT char(10), "
        "TENDDAT char(10), TERVKTG double, TERVMIKTG double, TERVOSSZKTG double, AKTKTG double, AKTMIKTG double, "
        "AKTOSSZKTG double, LEIRAS text, AZ int(11)",
        "PROJKTG: PROJNEV varchar(350), NEV varchar(350), FAJTA char(50), TIP char(150), KAT char(150), ME char(25), "
        "MENNY double, EGYSAR double, AFA double, BRAR double, FELHDAT char(10), RDAT char(10), LEIRAS text, AZ int(11)",
        "Projmiktg: PROJNEV varchar(350), NEV varchar(350), TIP char(150), MEGYSEG char(25), MENNY double, "
        "EGYSEGAR double, AR double, FELHDAT char(10), RDAT char(10), LEIRAS text, AZ int(11)",
        "Projosszktg: PROJNEV varchar(350), AKTKTG double, AKTMIKTG double, AKTOSSZKTG double, FELHDAT char(10), "
        "AZ int(11)",
        "Tmp: A char(150), B char(150), AZ int(11)",
        "Config_zormina: A char(100), B varchar(300), C float, AZ int(11)",
        "Naplo: IDO datetime(6), FIOK varchar(400), GEP varchar(255), EGYSEG char(32), TABLA varchar(64), "
        "KULCS int(11), MUVELET varchar(20), ADATOK mediumtext, AZ int(11)",
    };
    QStringList actual;
    // Builds one text per table, such as "Tmp: A char(150), B char(150), AZ int(11)". A table that
    // the server lacks yields no columns, so its text ends after the colon and the comparison
    // names it.
    for (const auto& t : schema::tables()) {
        // COLUMN_TYPE includes the length, which DATA_TYPE leaves out. Without the ORDER BY the
        // server may return the columns in any order.
        QStringList cols = db.column(
            "SELECT CONCAT(COLUMN_NAME, ' ', COLUMN_TYPE) FROM information_schema.columns "
            "WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ? ORDER BY ORDINAL_POSITION",
            {db.name(), t.name});
        actual << t.name + ": " + cols.join(", ");
    }
    QCOMPARE(actual, expected);

    // Every column but AZ NULL-able without default; AZ the auto-increment primary key.
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM information_schema.columns WHERE TABLE_SCHEMA = ? AND COLUMN_NAME <> 'AZ' "
                       "AND (IS_NULLABLE <> 'YES' OR COLUMN_DEFAULT IS NOT NULL AND COLUMN_DEFAULT <> 'NULL')",
                       {db.name()}).toInt(), 0);
    // 13 is the number of tables in the expected list. The count covers the whole database, so one
    // more table with such a key makes it 14 and fails, even if schema::tables() doesn't name it.
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM information_schema.columns WHERE TABLE_SCHEMA = ? AND COLUMN_NAME = 'AZ' "
                       "AND COLUMN_KEY = 'PRI' AND EXTRA LIKE '%auto_increment%'", {db.name()}).toInt(), 13);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM information_schema.tables WHERE TABLE_SCHEMA = ? AND ENGINE = 'InnoDB' "
                       "AND TABLE_COLLATION = 'latin2_hungarian_ci'", {db.name()}).toInt(), 13);
    // The statistics view has a row for each column of an index, so the rows are grouped and the
    // columns joined in index order: FIOK and IDO become "Naplo.FIOKIDO(FIOK,IDO) 1". The closing
    // 1 is NON_UNIQUE, an index that admits duplicates.
    QStringList indexes = db.column(
        "SELECT CONCAT(TABLE_NAME, '.', INDEX_NAME, '(', GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX), ') ', NON_UNIQUE) "
        "FROM information_schema.statistics WHERE TABLE_SCHEMA = ? AND INDEX_NAME <> 'PRIMARY' "
        "GROUP BY TABLE_NAME, INDEX_NAME, NON_UNIQUE ORDER BY TABLE_NAME, INDEX_NAME", {db.name()});
    // The order relies on table names sorting without regard to case, which puts PROJKTG between
    // Project and Projmiktg.
    QCOMPARE(indexes, (QStringList{"Bazisktg.NEV(NEV) 1", "Bazismiktg.NEV(NEV) 1", "Config_zormina.A(A) 1",
                                   "Ktgkat.KAT(KAT) 1", "Ktgtip.TIP(TIP) 1", "Mitip.TIP(TIP) 1", "Naplo.EGYSEG(EGYSEG) 1",
                                   "Naplo.FIOKIDO(FIOK,IDO) 1", "Naplo.IDO(IDO) 1", "Naplo.TABLAIDO(TABLA,IDO) 1",
                                   "Project.NEV(NEV) 1",
                                   "PROJKTG.FELHDATNEV(FELHDAT,NEV) 1", "Projmiktg.FELHDATNEV(FELHDAT,NEV) 1",
                                   "Projosszktg.FELHDAT(FELHDAT) 1", "Ptip.TIP(TIP) 1", "Tmp.A(A) 1"}));
}

void SchemaTest::looseRowsAndDuplicatesAreAccepted() {
    TestDb db;
    db.createSchema();
    for (const auto& t : schema::tables()) {
        // With no columns named, the server fills in NULL everywhere and the next number for AZ. A
        // table name can't be a bound value, so it is quoted and put into the text.
        db.run(QStringLiteral("INSERT INTO %1 () VALUES ()").arg(quoteIdentifier(t.name)));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoteIdentifier(t.name))).toInt(), 1);
    }
    db.run("INSERT INTO Bazisktg (NEV) VALUES ('Cement'), ('Cement')");
    db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyag'), ('Anyag')");
    // The empty rows from the loop hold NULL in NEV and don't match, so 2 is just the pair
    // inserted above.
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Bazisktg WHERE NEV = 'Cement'").toInt(), 2);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Ktgtip WHERE TIP = 'Anyag'").toInt(), 2);
}

void SchemaTest::likeFindsAccentedWordsWhateverTheCase() {
    TestDb db;
    db.createSchema();
    db.run("INSERT INTO Bazisktg (NEV) VALUES (?), (?), (?)",
           {QStringLiteral("Árvíztűrő tükörfúrógép"), QStringLiteral("ÁRVÍZTŰRŐ gép"), QStringLiteral("Tükör")});
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Bazisktg WHERE NEV LIKE ?", {QStringLiteral("%árvíztűrő%")}).toInt(), 2);
    // Matches the first row, where the word is in lower case inside the name, and the third.
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Bazisktg WHERE NEV LIKE ?", {QStringLiteral("%TÜKÖR%")}).toInt(), 2);
    // The text comes back as it was stored.
    QCOMPARE(db.column("SELECT NEV FROM Bazisktg ORDER BY AZ").first(), QStringLiteral("Árvíztűrő tükörfúrógép"));
}

void SchemaTest::databaseNameIsQuotedAsIdentifier() {
    // A backtick within the name is doubled, otherwise it would end the identifier early.
    QCOMPARE(schema::createDatabaseSql("a`b"),
             QStringLiteral("CREATE DATABASE `a``b` CHARACTER SET latin2 COLLATE latin2_hungarian_ci"));
}

QTEST_GUILESS_MAIN(SchemaTest)
#include "schema_test.moc"
