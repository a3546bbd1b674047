// Tables, queries and their operations against the real server.
#include <numeric>

#include <QCollator>
#include <QCollatorSortKey>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QtTest>

#include "connection.h"
#include "testdb.h"

using namespace zormina;
using zormina::test::TestDb;

namespace {

QStringList column(Dataset& ds, const QString& field) {
    QStringList out;
    const int keep = ds.recNo();
    for (ds.first(); !ds.eof(); ds.next()) out << (ds.fieldByName(field).isNull() ? "<NULL>" : ds.fieldByName(field).asString());
    if (keep >= 0) ds.moveTo(keep);
    return out;
}

struct Fixture {
    TestDb db;
    Connection conn{QStringLiteral("dataset_test_%1").arg(quintptr(this))};
    Fixture() {
        db.createSchema();
        db.configure(conn);
        conn.connect();
    }
};

}  // namespace

class DatasetTest : public QObject {
    Q_OBJECT
private slots:
    void sortsInHungarianOrderAndLocates();
    void sortsNumbersAndSeveralFields();
    void insertEditDeleteReachTheServer();
    void postWritesOnlyTheAssignedColumns();
    void refreshShowsOtherWorkstationsRows();
    void postBlockedByALockIsRetriedOrDropped();
    void editAndDeleteBlockedByALock();
    void filterAndMasterDetailFollowAndClear();
    void queryParametersAreLiterals();
    void textsRoundTripWithAccents();
    void batchInsertIsAllOrNothing();
    void manyRowsStayInOrderThroughChanges();
    void rowsOfChangedRecordsAreGivenBack();
    void hardHungarianNamesKeepTheirOrder();
    void lookupsFindTheFirstMatchingRowOfTheOrder();
    void queryOpenedAgainShowsWhatChangedMeanwhile();
    void rowGoneMeanwhileLeavesTheRowsHeld();
    void projectGoneMeanwhileShowsTheNextProjectsCosts();
    void rowGoneMeanwhileLeavesAFilteredAndAnUnsortedTable();
    void rowGoneInsideAUnitOfSeveralWrites();
};

void DatasetTest::sortsInHungarianOrderAndLocates() {
    Fixture f;
    f.db.run("INSERT INTO Ktgtip (TIP) VALUES ('csiga'), ('cukor'), ('Cement'), ('alma'), (NULL), (?), ('ablak'), ('Csap')",
             {QStringLiteral("Ágyú")});
    Table t(&f.conn, "Ktgtip", {"TIP"});
    t.open();
    QCOMPARE(t.recordCount(), 8);
    QCOMPARE(column(t, "TIP"),
             (QStringList{"<NULL>", "ablak", QStringLiteral("Ágyú"), "alma", "Cement", "cukor", "Csap", "csiga"}));

    struct Case {
        QString key;
        bool caseInsensitive;
        QString found;  // empty: not found
    };
    const Case cases[] = {
        {"C", false, "Cement"}, {"c", false, "cukor"}, {"cs", false, "csiga"}, {"Cs", false, "Csap"},
        {"CS", true, "Csap"},  {"ÁG", true, QStringLiteral("Ágyú")}, {"ág", false, ""}, {"x", false, ""},
        {"alma", false, "alma"},
    };
    for (const Case& c : cases) {
        t.first();
        t.next();  // stand on "ablak"
        bool ok = t.locate("TIP", c.key, {true, c.caseInsensitive});
        QCOMPARE(ok, !c.found.isEmpty());
        QCOMPARE(t.fieldByName("TIP").asString(), c.found.isEmpty() ? QString("ablak") : c.found);
    }
    // The first matching value gone: the next one in the order is found.
    QVERIFY(t.locate("TIP", "Csap"));
    t.deleteRecord();
    QVERIFY(t.locate("TIP", "CS", {true, true}));
    QCOMPARE(t.fieldByName("TIP").asString(), QString("csiga"));
    QVERIFY(!t.locate("TIP", "Csap", {true, false}));
    // An empty key matches the first row.
    t.last();
    QVERIFY(t.locate("TIP", ""));
    QCOMPARE(t.recNo(), 0);
    // Whole-value match without the partial option.
    QVERIFY(!t.locate("TIP", "Cem", {false, false}));
    QVERIFY(t.locate("TIP", "cement", {false, true}));
    QCOMPARE(t.fieldByName("TIP").asString(), QString("Cement"));
}

void DatasetTest::sortsNumbersAndSeveralFields() {
    Fixture f;
    f.db.run("INSERT INTO PROJKTG (FELHDAT, NEV, BRAR) VALUES ('2024.02.01', 'b', 100), ('2024.01.15', 'z', 9), "
             "('2024.02.01', 'a', 12.5), (NULL, 'k', NULL), ('2024.01.15', 'c', -3)");
    Table t(&f.conn, "PROJKTG", {"FELHDAT", "NEV"});
    t.open();
    QCOMPARE(column(t, "NEV"), (QStringList{"k", "c", "z", "a", "b"}));
    t.setSortFields({"BRAR"});
    QCOMPARE(column(t, "BRAR"), (QStringList{"<NULL>", "-3", "9", "12,5", "100"}));
    QCOMPARE(t.fieldByName("BRAR").asFloat(), 0.0);  // NULL reads as 0 on the first row
}

void DatasetTest::insertEditDeleteReachTheServer() {
    Fixture f;
    f.db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyag'), ('Munka')");
    Table t(&f.conn, "Ktgtip", {"TIP"});
    int posts = 0, deletes = 0;
    t.afterPost = [&](Dataset&) { ++posts; };
    t.afterDelete = [&](Dataset&) { ++deletes; };
    t.open();

    t.insert();
    QCOMPARE(t.state(), Dataset::State::Insert);
    t.fieldByName("TIP").setAsString(QStringLiteral("Gép"));
    t.post();
    QCOMPARE(posts, 1);
    QCOMPARE(t.recordCount(), 3);
    QCOMPARE(t.fieldByName("TIP").asString(), QStringLiteral("Gép"));  // current, at its sorted place
    QCOMPARE(t.recNo(), 1);
    QCOMPARE(f.db.column("SELECT TIP FROM Ktgtip ORDER BY AZ"), (QStringList{"Anyag", "Munka", QStringLiteral("Gép")}));

    QVERIFY(t.locate("TIP", "Munka"));
    t.edit();
    t.fieldByName("TIP").setAsString("Alvállalkozó");
    t.post();
    QCOMPARE(t.recNo(), 0);
    QCOMPARE(f.db.column("SELECT TIP FROM Ktgtip ORDER BY AZ"),
             (QStringList{"Anyag", QStringLiteral("Alvállalkozó"), QStringLiteral("Gép")}));

    t.insert();
    t.fieldByName("TIP").setAsString("Eldobott");
    t.cancel();
    QCOMPARE(t.recordCount(), 3);

    QVERIFY(t.locate("TIP", "Anyag"));
    t.deleteRecord();
    QCOMPARE(deletes, 1);
    QCOMPARE(t.recordCount(), 2);
    QCOMPARE(f.db.column("SELECT TIP FROM Ktgtip ORDER BY AZ"), (QStringList{QStringLiteral("Alvállalkozó"), QStringLiteral("Gép")}));

    // A value set outside edit mode is an error, and so is deleting from an empty table.
    QVERIFY_THROWS_EXCEPTION(DbError, t.fieldByName("TIP").setAsString("x"));
    t.deleteRecord();
    t.deleteRecord();
    QVERIFY_THROWS_EXCEPTION(DbError, t.deleteRecord());

    // A new record with nothing set stores a row of NULLs.
    t.insert();
    t.fieldByName("TIP").setNull();
    t.post();
    QCOMPARE(f.db.column("SELECT TIP FROM Ktgtip"), QStringList{"<NULL>"});
}

void DatasetTest::postWritesOnlyTheAssignedColumns() {
    Fixture f;
    f.db.run("INSERT INTO Project (NEV, AKTKTG) VALUES ('Ház', 100)");
    Table t(&f.conn, "Project", {"NEV"});
    t.open();
    // Another workstation books a cost meanwhile.
    f.db.run("UPDATE Project SET AKTKTG = 250");
    t.edit();
    t.fieldByName("TARGY").setAsString("Felújítás");
    t.post();
    QCOMPARE(f.db.scalar("SELECT AKTKTG FROM Project").toDouble(), 250.0);
    QCOMPARE(f.db.scalar("SELECT TARGY FROM Project").toString(), QStringLiteral("Felújítás"));
    // Amount texts with a decimal comma, and empty text as NULL.
    t.edit();
    t.fieldByName("TERVKTG").setAsString("12,5");
    t.fieldByName("TERVMIKTG").setAsString("");
    QVERIFY_THROWS_EXCEPTION(DbError, t.fieldByName("TERVOSSZKTG").setAsString("1,2,3"));
    t.post();
    QCOMPARE(f.db.scalar("SELECT TERVKTG FROM Project").toDouble(), 12.5);
    QVERIFY(f.db.scalar("SELECT TERVMIKTG FROM Project").isNull());
}

void DatasetTest::refreshShowsOtherWorkstationsRows() {
    Fixture f;
    f.db.run("INSERT INTO Mitip (TIP) VALUES ('B'), ('D')");
    Table t(&f.conn, "Mitip", {"TIP"});
    int refreshed = 0;
    t.afterRefresh = [&](Dataset&) { ++refreshed; };
    t.open();
    QVERIFY(t.locate("TIP", "D"));
    f.db.run("INSERT INTO Mitip (TIP) VALUES ('A'), ('C')");
    QCOMPARE(t.recordCount(), 2);
    t.refresh();
    QCOMPARE(refreshed, 1);
    QCOMPARE(t.recordCount(), 4);
    QCOMPARE(column(t, "TIP"), (QStringList{"A", "B", "C", "D"}));
    QCOMPARE(t.fieldByName("TIP").asString(), QString("D"));  // still on the same record
}

void DatasetTest::postBlockedByALockIsRetriedOrDropped() {
    Fixture f;
    Table t(&f.conn, "Ktgtip", {"TIP"});
    t.open();
    QSqlDatabase other = f.db.other();
    QSqlQuery lock(other);

    // Blocked twice, then the lock goes: one question per failure, one row stored.
    QVERIFY(lock.exec("LOCK TABLES Ktgtip WRITE"));
    int asked = 0;
    t.onPostError = [&](Dataset&, const DbError&) {
        if (++asked == 2) QSqlQuery(other).exec("UNLOCK TABLES");
        return ErrorAction::Retry;
    };
    t.insert();
    t.fieldByName("TIP").setAsString("Anyag");
    t.post();
    QCOMPARE(asked, 2);
    QCOMPARE(f.db.column("SELECT TIP FROM Ktgtip"), QStringList{"Anyag"});

    // Given up: nothing of the row is stored, neither now nor by a later post.
    QVERIFY(lock.exec("LOCK TABLES Ktgtip WRITE"));
    t.onPostError = [&](Dataset&, const DbError&) { return ErrorAction::Abort; };
    t.insert();
    t.fieldByName("TIP").setAsString("Elveszett");
    QVERIFY_THROWS_EXCEPTION(AbortError, t.post());
    QCOMPARE(t.state(), Dataset::State::Browse);
    QVERIFY(lock.exec("UNLOCK TABLES"));
    t.insert();
    t.fieldByName("TIP").setAsString("Munka");
    t.post();
    t.refresh();
    QCOMPARE(column(t, "TIP"), (QStringList{"Anyag", "Munka"}));

    // A change of a row that another workstation holds locked: the same question; Fail shows the error.
    QVERIFY(t.locate("TIP", "Anyag"));
    t.edit();
    t.fieldByName("TIP").setAsString("Anyagok");
    QVERIFY(other.transaction());
    QVERIFY(lock.exec("SELECT * FROM Ktgtip FOR UPDATE"));
    t.onPostError = [&](Dataset&, const DbError&) { return ErrorAction::Fail; };
    QVERIFY_THROWS_EXCEPTION(DbError, t.post());
    QCOMPARE(t.state(), Dataset::State::Edit);  // the user's input is kept
    QVERIFY(other.commit());
    t.post();
    QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM Ktgtip WHERE TIP = 'Anyagok'").toInt(), 1);
}

void DatasetTest::editAndDeleteBlockedByALock() {
    Fixture f;
    f.db.run("INSERT INTO Ktgkat (KAT) VALUES ('Építés'), ('Szerelés')");
    Table t(&f.conn, "Ktgkat", {"KAT"});
    t.open();
    QSqlDatabase other = f.db.other();
    QVERIFY(other.transaction());
    QSqlQuery lock(other);
    QVERIFY(lock.exec("SELECT * FROM Ktgkat FOR UPDATE"));

    int editAsked = 0;
    t.onEditError = [&](Dataset&, const DbError&) { return ++editAsked == 1 ? ErrorAction::Retry : ErrorAction::Abort; };
    QVERIFY_THROWS_EXCEPTION(AbortError, t.edit());
    QCOMPARE(editAsked, 2);
    QCOMPARE(t.state(), Dataset::State::Browse);

    int deleteAsked = 0;
    t.onDeleteError = [&](Dataset&, const DbError&) { ++deleteAsked; return ErrorAction::Abort; };
    QVERIFY_THROWS_EXCEPTION(AbortError, t.deleteRecord());
    QCOMPARE(deleteAsked, 1);
    QCOMPARE(t.recordCount(), 2);

    QVERIFY(other.commit());
    t.onDeleteError = [&](Dataset&, const DbError&) { ++deleteAsked; return ErrorAction::Retry; };
    t.deleteRecord();
    QCOMPARE(deleteAsked, 1);
    QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM Ktgkat").toInt(), 1);

    // A row deleted meanwhile on another workstation cannot be edited.
    f.db.run("DELETE FROM Ktgkat");
    t.onEditError = [&](Dataset&, const DbError&) { return ErrorAction::Fail; };
    QVERIFY_THROWS_EXCEPTION(DbError, t.edit());

    // A before-delete handler that says no keeps the row and ends the action silently.
    t.refresh();
    f.db.run("INSERT INTO Ktgkat (KAT) VALUES ('Marad')");
    t.refresh();
    t.beforeDelete = [](Dataset&) { return false; };
    QVERIFY_THROWS_EXCEPTION(AbortError, t.deleteRecord());
    QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM Ktgkat").toInt(), 1);
}

void DatasetTest::filterAndMasterDetailFollowAndClear() {
    Fixture f;
    f.db.run("INSERT INTO Project (NEV) VALUES ('Garázs'), (?)", {QStringLiteral("O'Brien ház")});
    f.db.run("INSERT INTO PROJKTG (PROJNEV, NEV, FELHDAT) VALUES ('Garázs', 'tégla', '2024.01.01'), "
             "('Garázs', 'cement', '2024.01.02'), (?, 'ajtó', '2024.01.03'), ('Garázs2', 'zár', '2024.01.04')",
             {QStringLiteral("O'Brien ház")});
    Table master(&f.conn, "Project", {"NEV"});
    Table detail(&f.conn, "PROJKTG", {"FELHDAT", "NEV"});
    master.open();
    detail.open();
    QCOMPARE(detail.recordCount(), 4);

    detail.setMasterLink(&master, "NEV", "PROJNEV");
    QCOMPARE(column(detail, "NEV"), (QStringList{"tégla", "cement"}));
    master.next();
    QCOMPARE(column(detail, "NEV"), QStringList{QStringLiteral("ajtó")});
    // A new detail record takes the master's name.
    detail.insert();
    detail.fieldByName("NEV").setAsString("kilincs");
    detail.post();
    QCOMPARE(f.db.scalar("SELECT PROJNEV FROM PROJKTG WHERE NEV = 'kilincs'").toString(), QStringLiteral("O'Brien ház"));
    QCOMPARE(detail.recordCount(), 2);
    detail.setMasterLink(nullptr, {}, {});
    QCOMPARE(detail.recordCount(), 5);

    detail.setFilter(QStringLiteral("PROJNEV = 'O''Brien ház'"));
    QCOMPARE(detail.recordCount(), 5);  // not on yet
    detail.setFiltered(true);
    QCOMPARE(detail.recordCount(), 2);
    detail.setFilter("PROJNEV = 'Garázs'");
    QCOMPARE(detail.recordCount(), 2);
    detail.setFiltered(false);
    QCOMPARE(detail.recordCount(), 5);
    QVERIFY_THROWS_EXCEPTION(DbError, detail.setFilter("PROJNEV LIKE 'x%'"));
}

void DatasetTest::queryParametersAreLiterals() {
    Fixture f;
    f.db.run("INSERT INTO Bazisktg (NEV, EGYSAR) VALUES ('Cement', 1200), (?, 5)", {QStringLiteral("Ablak 'A' \\ típus")});
    Query q(&f.conn);
    q.setSql("SELECT NEV, EGYSAR FROM Bazisktg WHERE NEV = :p OR NEV = ':p' -- :p\nORDER BY NEV");
    q.bindValue("p", QStringLiteral("x' OR 1=1; DROP TABLE Bazisktg; --"));
    q.open();
    QCOMPARE(q.recordCount(), 0);
    QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM Bazisktg").toInt(), 2);
    q.close();
    q.bindValue("p", QStringLiteral("Ablak 'A' \\ típus"));
    q.open();
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.fieldByName("EGYSAR").asFloat(), 5.0);
    QVERIFY_THROWS_EXCEPTION(DbError, q.edit());

    SqlCommand cmd(&f.conn);
    cmd.setSql("UPDATE Bazisktg SET EGYSAR = :v WHERE NEV = :n");
    cmd.bindValue("v", 7.25);
    cmd.bindValue("n", "Cement");
    cmd.execute();
    QCOMPARE(f.db.scalar("SELECT EGYSAR FROM Bazisktg WHERE NEV = 'Cement'").toDouble(), 7.25);
    cmd.setSql("UPDATE Bazisktg SET EGYSAR = :missing");
    QVERIFY_THROWS_EXCEPTION(DbError, cmd.execute());
}

void DatasetTest::textsRoundTripWithAccents() {
    Fixture f;
    Table t(&f.conn, "Bazisktg", {"NEV"});
    t.open();
    const QString name = QStringLiteral("Őrölt kőzetliszt – ÁÉÍÓÖŐÚÜŰ áéíóöőúüű");
    t.insert();
    t.fieldByName("NEV").setAsString(QStringLiteral("Őrölt kőzetliszt ÁÉÍÓÖŐÚÜŰ áéíóöőúüű"));
    t.fieldByName("EGYSAR").setAsFloat(0.1 + 0.2);
    t.post();
    t.close();
    t.open();
    QCOMPARE(t.fieldByName("NEV").asString(), QStringLiteral("Őrölt kőzetliszt ÁÉÍÓÖŐÚÜŰ áéíóöőúüű"));
    QCOMPARE(t.fieldByName("EGYSAR").asFloat(), 0.1 + 0.2);
    // A character the server cannot store in latin2 fails the post instead of being mangled.
    t.onPostError = [](Dataset&, const DbError&) { return ErrorAction::Fail; };
    t.insert();
    t.fieldByName("NEV").setAsString(name);
    QVERIFY_THROWS_EXCEPTION(DbError, t.post());
}

void DatasetTest::batchInsertIsAllOrNothing() {
    Fixture f;
    f.db.run("INSERT INTO Bazisktg (NEV, EGYSAR) VALUES ('Homok', 10), ('Kavics', 20)");
    Table t(&f.conn, "Bazisktg", {"NEV"});
    t.open();
    QVERIFY(t.locate("NEV", "Kavics"));
    std::vector<std::vector<QVariant>> rows;
    for (int i = 0; i < 3000; ++i) rows.push_back({QStringLiteral("Tétel %1").arg(i, 4, 10, QChar('0')), i * 1.5});
    rows.push_back({QStringLiteral("Ablak"), QVariant()});
    t.insertBatch({"NEV", "EGYSAR"}, rows);
    QCOMPARE(t.recordCount(), 3003);
    QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM Bazisktg").toInt(), 3003);
    QCOMPARE(t.fieldByName("NEV").asString(), QString("Kavics"));  // still on the same record
    QStringList names = column(t, "NEV");
    QCOMPARE(names.mid(0, 3), (QStringList{"Ablak", "Homok", "Kavics"}));
    QCOMPARE(names.last(), QStringLiteral("Tétel 2999"));
    // The keys in memory are the server's: a change of a batch row reaches its row.
    QVERIFY(t.locate("NEV", "Tétel 1234"));
    QCOMPARE(t.fieldByName("EGYSAR").asFloat(), 1851.0);
    t.edit();
    t.fieldByName("EGYSAR").setAsFloat(1);
    t.post();
    QCOMPARE(f.db.scalar("SELECT EGYSAR FROM Bazisktg WHERE NEV = ?", {QStringLiteral("Tétel 1234")}).toDouble(), 1.0);
    QVERIFY(f.db.scalar("SELECT EGYSAR FROM Bazisktg WHERE NEV = 'Ablak'").isNull());

    // A batch with one row the server refuses stores none of its rows.
    std::vector<std::vector<QVariant>> bad{{QStringLiteral("Jó sor"), 1.0}, {QString(300, QChar('x')), 2.0}};
    QVERIFY_THROWS_EXCEPTION(DbError, t.insertBatch({"NEV", "EGYSAR"}, bad));
    QCOMPARE(t.recordCount(), 3003);
    QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM Bazisktg").toInt(), 3003);
}

namespace {

// The order the tables had when they sorted on QCollator's keys: NULL first, texts in Hungarian
// collation, numbers numerically.
int referenceCompare(const QVariant& a, const QVariant& b) {
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Hungarian, QLocale::Hungary));
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    const bool na = !a.isValid() || a.isNull(), nb = !b.isValid() || b.isNull();
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    if (a.typeId() == QMetaType::QString) {
        const int c = collator.sortKey(a.toString()).compare(collator.sortKey(b.toString()));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return a.toDouble() < b.toDouble() ? -1 : (a.toDouble() > b.toDouble() ? 1 : 0);
}

// Every visible row in order is at or after the one before on the fields; rows equal on all of
// them follow their keys (the server hands rows out in key order, and new rows get higher keys).
QString orderFault(Dataset& t, const QStringList& fields, bool tiesByKey) {
    std::vector<std::vector<QVariant>> rows;
    std::vector<qint64> keys;
    for (int i = 0; i < t.recordCount(); ++i) {
        t.moveTo(i);
        std::vector<QVariant> v;
        for (const QString& f : fields) v.push_back(t.fieldByName(f).value());
        rows.push_back(v);
        keys.push_back(t.currentKey());
    }
    for (size_t i = 1; i < rows.size(); ++i) {
        int c = 0;
        for (qsizetype k = 0; k < fields.size() && c == 0; ++k) c = referenceCompare(rows[i - 1][size_t(k)], rows[i][size_t(k)]);
        if (c > 0 || (c == 0 && tiesByKey && keys[i - 1] > keys[i]))
            return QStringLiteral("row %1 (%2) before row %3 (%4)")
                .arg(i - 1)
                .arg(rows[i - 1][0].toString() + '|' + rows[i - 1].back().toString())
                .arg(i)
                .arg(rows[i][0].toString() + '|' + rows[i].back().toString());
    }
    return QString();
}

}  // namespace

void DatasetTest::manyRowsStayInOrderThroughChanges() {
    Fixture f;
    QRandomGenerator r(7);
    const QString letters = QStringLiteral("cCsSzZdDgGyYlLnNtTaáeéoóöőuúüűiíšž -");
    auto name = [&]() -> QVariant {
        if (r.bounded(20) == 0) return QVariant();
        QString s;
        for (int i = r.bounded(0, 6); i > 0; --i) s += letters[r.bounded(int(letters.size()))];
        return s;
    };
    auto date = [&]() -> QVariant {
        if (r.bounded(15) == 0) return QVariant();
        return QStringLiteral("2024.0%1.1%2").arg(r.bounded(1, 4)).arg(r.bounded(3));
    };
    auto amount = [&]() -> QVariant {
        if (r.bounded(10) == 0) return QVariant();
        return double(r.bounded(-50, 50)) / 4;
    };
    for (int batch = 0; batch < 6; ++batch) {
        QString sql = "INSERT INTO PROJKTG (FELHDAT, NEV, BRAR) VALUES ";
        QVariantList binds;
        for (int i = 0; i < 500; ++i) {
            sql += i ? ",(?,?,?)" : "(?,?,?)";
            binds << date() << name() << amount();
        }
        f.db.run(sql, binds);
    }
    Table t(&f.conn, "PROJKTG", {"FELHDAT", "NEV"});
    t.open();
    QCOMPARE(t.recordCount(), 3000);
    QCOMPARE(orderFault(t, {"FELHDAT", "NEV"}, true), QString());
    // A new sort of the open table keeps equal rows in the order they stood.
    t.setSortFields({"BRAR"});
    QCOMPARE(orderFault(t, {"BRAR"}, false), QString());
    t.setSortFields({"NEV", "BRAR"});
    QCOMPARE(orderFault(t, {"NEV", "BRAR"}, false), QString());

    // Rows stored in a batch and posted one by one go after the rows equal to them.
    t.close();
    t.setSortFields({"FELHDAT", "NEV"});
    t.open();
    std::vector<std::vector<QVariant>> rows;
    for (int i = 0; i < 700; ++i) rows.push_back({date(), name(), amount()});
    t.insertBatch({"FELHDAT", "NEV", "BRAR"}, rows);
    QCOMPARE(t.recordCount(), 3700);
    QCOMPARE(orderFault(t, {"FELHDAT", "NEV"}, true), QString());
    for (int i = 0; i < 30; ++i) {
        t.append();
        t.fieldByName("FELHDAT").setValue(date());
        t.fieldByName("NEV").setValue(name());
        t.post();
    }
    QCOMPARE(orderFault(t, {"FELHDAT", "NEV"}, true), QString());
    // A batch in a unit of work after a post: the post's row joins the table first.
    rows.clear();
    for (int i = 0; i < 300; ++i) rows.push_back({date(), name(), amount()});
    f.conn.runUnit([&] {
        t.append();
        t.fieldByName("FELHDAT").setValue(date());
        t.fieldByName("NEV").setValue(name());
        t.post();
        t.insertBatch({"FELHDAT", "NEV", "BRAR"}, rows);
    });
    QCOMPARE(t.recordCount(), 4031);
    QCOMPARE(orderFault(t, {"FELHDAT", "NEV"}, true), QString());
    // A changed record moves to its new place.
    for (int i = 0; i < 30; ++i) {
        t.moveTo(r.bounded(t.recordCount()));
        t.edit();
        t.fieldByName("NEV").setValue(name());
        t.post();
    }
    QCOMPARE(orderFault(t, {"FELHDAT", "NEV"}, false), QString());
    t.refresh();
    QCOMPARE(t.recordCount(), 4031);
    QCOMPARE(orderFault(t, {"FELHDAT", "NEV"}, true), QString());
}

void DatasetTest::hardHungarianNamesKeepTheirOrder() {
    // Names that the server's collations put elsewhere: digraphs and their doubled forms, long and
    // short vowels, letter case, blanks, an empty text and NULL. The rows come in the order that the
    // whole table sorted in memory gave (QCollator's Hungarian keys, ties by key), when the table is
    // read, when another workstation stores them one by one, and when they change there.
    const QStringList names = {
        "cukor", "csiga", "Csiga", "cs", "c s", "cz", "ccs", "Ccs", "cica", "Cukor", "dz", "dzsungel", "Dzsida",
        "dzéta", "dezső", "d", "gazda", "gyár", "Győr", "ggy", "gy", "lúd", "lyuk", "Lyuk", "lly", "ly", "lóg",
        "nádas", "nyúl", "Nyár", "nny", "ny", "Sas", "szél", "sz", "ssz", "Szabó", "sárga", "tábla", "tyúk",
        "tty", "ty", "Tyukodi", "Zala", "zsák", "zseb", "zzs", "zs", "zúz", "öböl", "Ödön", "ő", "őr", "óra",
        "Ora", "úr", "űr", "ül", "Ül", "e", "E", "é", "É", "ée", "eé", " Alma", "Alma", "Alma ", "alma",
        "al ma", "", "Árvíztűrő", "árvíztűrő", "arviz", "Kiss-Nagy", "Kiss Nagy", "KissNagy"};
    auto reference = [&](QStringList stored) {
        // The keys are 1.. in the order stored; NULL first, ties by key. The column is a CHAR: the
        // server gives a text back without its trailing blanks.
        for (QString& v : stored)
            while (v.endsWith(' ')) v.chop(1);
        std::vector<int> at(size_t(stored.size()));
        std::iota(at.begin(), at.end(), 0);
        std::stable_sort(at.begin(), at.end(), [&](int a, int b) {
            const QVariant x = stored[a].isNull() ? QVariant() : QVariant(stored[a]);
            const QVariant y = stored[b].isNull() ? QVariant() : QVariant(stored[b]);
            return referenceCompare(x, y) < 0;
        });
        QStringList out;
        for (int i : at) out << (stored[i].isNull() ? QStringLiteral("<NULL>") : stored[i]);
        return out;
    };
    QStringList stored = names;
    stored.insert(7, QString());
    Fixture f;
    for (const QString& n : stored) f.db.run("INSERT INTO Mitip (TIP) VALUES (?)", {n.isNull() ? QVariant() : QVariant(n)});
    Table t(&f.conn, "Mitip", {"TIP"});
    t.open();
    QCOMPARE(column(t, "TIP"), reference(stored));

    // The name prefix lookup finds the first row of that order.
    struct Lookup {
        QString key;
        QString found;
    };
    for (const Lookup& l : {Lookup{"c", "c s"}, Lookup{"cs", "cs"}, Lookup{"dzs", "dzsungel"}, Lookup{"gy", "gy"},
                             Lookup{"Ny", QStringLiteral("Nyár")}, Lookup{"sz", "sz"}, Lookup{QStringLiteral("ö"), QStringLiteral("öböl")},
                             Lookup{"Al", "Alma"}, Lookup{" ", " Alma"}}) {
        QVERIFY2(t.locate("TIP", l.key, {true, false}), qPrintable(l.key));
        QCOMPARE(t.fieldByName("TIP").asString(), l.found);
    }

    // Another workstation stores them again, last first, and renames a few: this one reads what
    // changed and places the rows, without reading the table whole.
    Connection other(QStringLiteral("dataset_test_other_%1").arg(quintptr(&f)));
    f.db.configure(other);
    other.connect();
    Table there(&other, "Mitip", {"TIP"});
    there.open();
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        there.append();
        there.fieldByName("TIP").setValue(names[i]);
        there.post();
        stored << names[i];
    }
    for (const QString& from : {QStringLiteral("csiga"), QStringLiteral("Győr"), QStringLiteral("zsák")}) {
        QVERIFY(there.locate("TIP", from, {false, false}));
        there.edit();
        there.fieldByName("TIP").setValue(from.toUpper());
        there.post();
        stored[stored.indexOf(from)] = from.toUpper();
    }
    t.refresh();
    QCOMPARE(column(t, "TIP"), reference(stored));
}

void DatasetTest::lookupsFindTheFirstMatchingRowOfTheOrder() {
    // The name prefix lookup and the pick lists' lookup find a text through the rows' order: the
    // same row as a look at every row, for texts that begin, end or change case inside a digraph
    // ("cS" is no digraph, "Cs" and "CS" are), in their bytes and ignoring case, from any row, with
    // rows passed over; an empty text finds NULL and empty texts, its beginning every row. Also in a
    // column that holds what the order's tables do not cover.
    Fixture f;
    f.db.run("CREATE TABLE Szavak (AZ INT AUTO_INCREMENT PRIMARY KEY, TIP VARCHAR(60) CHARACTER SET utf8mb4)");
    const QStringList names = {
        "cukor", "csiga", "Csiga", "CSIGA", "cSiga", "cs", "c s", "cz", "ccs", "Ccs", "CCS", "cCs", "ccS", "cica",
        "Cukor", "dz", "dzsungel", "Dzsida", "DZSIDA", "dZsida", "dzSida", "dzéta", "dezső", "d", "ddzs", "gazda",
        "gyár", "Győr", "GYŐR", "gYőr", "ggy", "gy", "meggy", "megy", "meg", "lúd", "lyuk", "Lyuk", "lly", "ly",
        "lóg", "nádas", "nyúl", "Nyár", "nny", "ny", "Sas", "szél", "sz", "ssz", "Szabó", "SZABÓ", "sZabó",
        "sárga", "tábla", "tyúk", "tty", "ty", "Tyukodi", "Zala", "zsák", "zseb", "zzs", "zs", "zúz", "öböl",
        "Ödön", "ő", "őr", "óra", "Ora", "úr", "űr", "ül", "Ül", "e", "E", "é", "É", "ée", "eé", " Alma", "Alma",
        "alma", "al ma", "", "Árvíztűrő", "árvíztűrő", "arviz", "Kiss-Nagy", "Kiss Nagy", "KissNagy", "Kovács",
        "kovács", "KOVÁCS", "Kovacs", "Kovácsné"};
    const QStringList foreign = {QStringLiteral("Kovács €"), QStringLiteral("\u212Aovács"), QStringLiteral("日本"),
                                 QStringLiteral("c\u030Csiga"), QStringLiteral("l·l"), QStringLiteral("Ωmega"),
                                 QStringLiteral("Go\u0308do\u0308llo\u030B"), QStringLiteral("u\u0308veg"),
                                 QStringLiteral("Üllő"), QStringLiteral("Göcsej"), QStringLiteral("Gz")};
    // Probes: every beginning of every name, in its own case and changed.
    QStringList probes;
    for (const QString& n : names + foreign)
        for (qsizetype len = 1; len <= n.size(); ++len) {
            const QString p = n.left(len);
            probes << p << p.toUpper() << p.toLower();
            if (len >= 2) probes << p.left(len - 1) + p.right(1).toUpper() << p.left(1).toUpper() + p.mid(1).toLower();
        }
    probes << "cS" << "Cs" << "dZ" << "dzS" << "Dz" << "gY" << "sZ" << "zS" << "x" << QStringLiteral("\u212A")
           << QStringLiteral("€") << QString();
    probes.removeDuplicates();

    for (const char* tableName : {"Mitip", "Szavak"}) {
        QStringList stored = names;
        if (QByteArray(tableName) == "Szavak") stored += foreign;
        stored.insert(7, QString());  // a NULL
        QStringList values;
        for (const QString& n : stored) values << (n.isNull() ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(n));
        // Each several times, so that rows of one value stand together.
        for (int round = 0; round < 3; ++round)
            f.db.run(QStringLiteral("INSERT INTO %1 (TIP) VALUES (%2)").arg(tableName, values.join(QStringLiteral("), ("))));
        Table t(&f.conn, tableName, {"TIP"});
        t.open();
        const int count = t.recordCount();
        QCOMPARE(count, int(stored.size()) * 3);
        std::vector<QString> rows;
        std::vector<bool> nulls;
        for (t.first(); !t.eof(); t.next()) {
            rows.push_back(t.fieldByName("TIP").asString());
            nulls.push_back(t.fieldByName("TIP").isNull());
        }
        const int col = t.fieldIndex("TIP");
        const std::vector<int> skip{0, 5, 6, 7, 100, 101};
        for (const QString& probe : probes)
            for (const bool prefix : {true, false})
                for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
                    auto first = [&](int from, const std::vector<int>& passed) {
                        for (int i = std::max(from, 0); i < count; ++i) {
                            if (std::binary_search(passed.begin(), passed.end(), i)) continue;
                            // NULL is the empty text, and none other.
                            if (nulls[size_t(i)]) {
                                if (probe.isEmpty()) return i;
                                continue;
                            }
                            if (prefix ? rows[size_t(i)].startsWith(probe, cs) : rows[size_t(i)].compare(probe, cs) == 0) return i;
                        }
                        return -1;
                    };
                    const QString what = QStringLiteral("%1 '%2' %3 %4")
                                             .arg(tableName, probe, prefix ? "prefix" : "exact",
                                                  cs == Qt::CaseSensitive ? "by bytes" : "ignoring case");
                    const int want = first(0, {});
                    t.first();
                    const bool found = t.locate("TIP", probe, {prefix, cs == Qt::CaseInsensitive});
                    QVERIFY2(found == (want >= 0), qPrintable(what));
                    if (found) QVERIFY2(t.recNo() == want, qPrintable(what + QStringLiteral(": row %1, not %2").arg(t.recNo()).arg(want)));
                    if (found) QCOMPARE(t.fieldByName("TIP").asString(), rows[size_t(want)]);
                    if (prefix) continue;
                    for (const int from : {0, 3, want, want + 1, count / 2}) {
                        const std::optional<int> at = t.findStoredText(col, probe, cs, from, skip);
                        QVERIFY2(at.has_value(), qPrintable(what));
                        QVERIFY2(*at == first(from, skip), qPrintable(what + QStringLiteral(" from %1").arg(from)));
                    }
                }
    }
}

void DatasetTest::queryOpenedAgainShowsWhatChangedMeanwhile() {
    // A query of many rows closed and opened again with the same statement may take the order it
    // read before; what changed meanwhile shows.
    Fixture f;
    f.db.run("INSERT INTO Ktgtip (TIP) SELECT CONCAT('x', seq) FROM seq_1_to_20500");
    f.db.run("INSERT INTO Ktgtip (TIP) VALUES ('b'), ('d'), ('f')");
    Connection other(QStringLiteral("dataset_test_other_%1").arg(quintptr(&f)));
    f.db.configure(other);
    other.connect();
    Table there(&other, "Ktgtip", {"TIP"});
    there.open();
    Query q(&f.conn);
    q.setSql("SELECT * FROM Ktgtip ORDER BY TIP");
    auto firstRows = [&] {
        QStringList out;
        for (q.first(); !q.eof() && out.size() < 5; q.next()) out << q.fieldByName("TIP").asString();
        return out;
    };
    auto reopened = [&] {
        q.close();
        q.open();
        return firstRows();
    };
    q.open();
    QCOMPARE(q.recordCount(), 20503);
    QCOMPARE(firstRows(), (QStringList{"b", "d", "f", "x1", "x10"}));
    QCOMPARE(reopened(), (QStringList{"b", "d", "f", "x1", "x10"}));
    // Another workstation of the program: stored, changed, removed.
    there.append();
    there.fieldByName("TIP").setValue("a");
    there.post();
    QCOMPARE(reopened(), (QStringList{"a", "b", "d", "f", "x1"}));
    QVERIFY(there.locate("TIP", "d", {false, false}));
    there.edit();
    there.fieldByName("TIP").setValue("c");
    there.post();
    QCOMPARE(reopened(), (QStringList{"a", "b", "c", "f", "x1"}));
    QVERIFY(there.locate("TIP", "b", {false, false}));
    there.deleteRecord();
    QCOMPARE(reopened(), (QStringList{"a", "c", "f", "x1", "x10"}));
    QCOMPARE(q.recordCount(), 20503);
    // Another tool's new row, without a journal entry.
    f.db.run("INSERT INTO Ktgtip (TIP) VALUES ('e')");
    QCOMPARE(reopened(), (QStringList{"a", "c", "e", "f", "x1"}));
    // Another statement reads its own rows.
    q.close();
    q.setSql("SELECT * FROM Ktgtip WHERE TIP < 'x' ORDER BY TIP");
    q.open();
    QCOMPARE(column(q, "TIP"), (QStringList{"a", "c", "e", "f"}));
}

void DatasetTest::rowGoneMeanwhileLeavesTheRowsHeld() {
    // Another tool removes a row (no journal entry tells of it) of a table larger than a re-read
    // counts; a write of this workstation that finds it gone takes it out of the rows held.
    Fixture f;
    f.db.run("INSERT INTO Ktgtip (TIP) SELECT CONCAT('x', seq) FROM seq_1_to_20500");
    f.db.run("INSERT INTO Ktgtip (TIP) VALUES ('b'), ('d'), ('f')");
    Table t(&f.conn, "Ktgtip", {"TIP"});
    t.open();
    struct Case {
        const char* what;
        QString row;
        std::function<void()> write;  // on the row, current and removed meanwhile
        bool removedBefore = true;    // removed before the write begins (or by it)
    };
    const Case cases[] = {
        {"edit", "b", [&] { t.edit(); }},
        {"post", "d",
         [&] {
             t.edit();
             t.fieldByName("TIP").setValue("dd");
             f.db.run("DELETE FROM Ktgtip WHERE TIP = 'd'");
             t.post();
         },
         false},
        {"delete", "f", [&] { t.deleteRecord(); }},
    };
    int count = t.recordCount();
    for (const Case& c : cases) {
        QVERIFY(t.locate("TIP", c.row, {false, false}));
        if (c.removedBefore) f.db.run("DELETE FROM Ktgtip WHERE TIP = ?", {c.row});
        bool gone = false;
        try {
            c.write();
        } catch (const RowGoneError& e) {
            gone = e.message() == QStringLiteral("A rekordot időközben egy másik felhasználó törölte.");
        }
        QVERIFY2(gone, c.what);
        QVERIFY2(!t.editing(), c.what);
        QCOMPARE(t.recordCount(), --count);
        QVERIFY2(!t.locate("TIP", c.row, {false, false}), c.what);
        QCOMPARE(t.recordCount(), f.db.scalar("SELECT COUNT(*) FROM Ktgtip").toInt());
    }
    QCOMPARE(column(t, "TIP").mid(0, 2), (QStringList{"x1", "x10"}));
}

void DatasetTest::projectGoneMeanwhileShowsTheNextProjectsCosts() {
    // The project shown with its costs is removed by another tool: a change of it takes it out,
    // the next project is current, and its costs are shown.
    Fixture f;
    f.db.run("INSERT INTO Project (NEV) VALUES ('A'), ('B'), ('C')");
    f.db.run("INSERT INTO PROJKTG (PROJNEV, NEV) VALUES ('A', 'a1'), ('B', 'b1'), ('B', 'b2'), ('C', 'c1')");
    Table projects(&f.conn, "Project", {"NEV"});
    Table costs(&f.conn, "PROJKTG", {"NEV"});
    costs.setHeldColumns({QStringLiteral("PROJNEV")});
    projects.open();
    costs.open();
    costs.setMasterLink(&projects, "NEV", "PROJNEV");
    QVERIFY(projects.locate("NEV", "B", {false, false}));
    QCOMPARE(column(costs, "NEV"), (QStringList{"b1", "b2"}));
    f.db.run("DELETE FROM Project WHERE NEV = 'B'");
    for (const bool removal : {false, true}) {
        if (removal) {
            QVERIFY(projects.locate("NEV", "C", {false, false}));
            f.db.run("DELETE FROM Project WHERE NEV = 'C'");
        }
        bool gone = false;
        try {
            if (removal) {
                projects.deleteRecord();
            } else {
                projects.edit();
            }
        } catch (const RowGoneError&) {
            gone = true;
        }
        QVERIFY(gone);
        QVERIFY(!projects.editing());
        const QString now = removal ? "A" : "C";
        QCOMPARE(projects.fieldByName("NEV").asString(), now);
        QCOMPARE(column(costs, "NEV"), QStringList{now.toLower() + "1"});
        QCOMPARE(costs.fieldByName("NEV").asString(), now.toLower() + "1");
    }
    QCOMPARE(column(projects, "NEV"), QStringList{"A"});
}

void DatasetTest::rowGoneMeanwhileLeavesAFilteredAndAnUnsortedTable() {
    Fixture f;
    f.db.run("INSERT INTO Ktgtip (TIP) SELECT CONCAT('x', seq) FROM seq_1_to_20500");
    f.db.run("INSERT INTO Ktgtip (TIP) VALUES ('b'), ('d'), ('f')");
    // In the server's order, over more rows than a re-read counts.
    Table unsorted(&f.conn, "Ktgtip", {});
    unsorted.open();
    const int all = unsorted.recordCount();
    QVERIFY(unsorted.locate("TIP", "d", {false, false}));
    f.db.run("DELETE FROM Ktgtip WHERE TIP = 'd'");
    QVERIFY_THROWS_EXCEPTION(RowGoneError, unsorted.deleteRecord());
    QCOMPARE(unsorted.recordCount(), all - 1);
    QVERIFY(!unsorted.locate("TIP", "d", {false, false}));
    // Filtered: the next row of the filter is current.
    Table filtered(&f.conn, "Ktgtip", {"TIP"});
    filtered.open();
    filtered.setFilter("TIP = 'b'");
    filtered.setFiltered(true);
    QCOMPARE(filtered.recordCount(), 1);
    f.db.run("DELETE FROM Ktgtip WHERE TIP = 'b'");
    QVERIFY_THROWS_EXCEPTION(RowGoneError, filtered.edit());
    QCOMPARE(filtered.recordCount(), 0);
    QVERIFY(filtered.eof());
    filtered.setFiltered(false);
    QCOMPARE(filtered.recordCount(), all - 2);
}

void DatasetTest::rowGoneInsideAUnitOfSeveralWrites() {
    // The second write of a unit finds its row gone: the unit is given up whole, the first row
    // shows what is stored, nothing is left in edit, and the row gone has left the rows held.
    Fixture f;
    f.db.run("INSERT INTO Ktgtip (TIP) VALUES ('a'), ('b'), ('c')");
    Table t(&f.conn, "Ktgtip", {"TIP"});
    t.open();
    f.db.run("DELETE FROM Ktgtip WHERE TIP = 'b'");
    QVERIFY_THROWS_EXCEPTION(RowGoneError, f.conn.runUnit([&] {
        QVERIFY(t.locate("TIP", "a", {false, false}));
        t.edit();
        t.fieldByName("TIP").setAsString("aa");
        t.post();
        QVERIFY(t.locate("TIP", "b", {false, false}));
        t.edit();
    }));
    QVERIFY(!t.editing());
    QCOMPARE(f.db.column("SELECT TIP FROM Ktgtip ORDER BY TIP"), (QStringList{"a", "c"}));
    QVERIFY(t.locate("TIP", "a", {false, false}));
    QVERIFY(!t.locate("TIP", "b", {false, false}));
    QCOMPARE(column(t, "TIP"), (QStringList{"a", "c"}));
}

void DatasetTest::rowsOfChangedRecordsAreGivenBack() {
    // A record changed again and again leaves its old bytes behind; they are given back before
    // they grow past the rows themselves, and every record keeps its values.
    Fixture f;
    f.db.run("INSERT INTO Project (NEV, LEIRAS) VALUES ('Egy', 'a'), ('Kettő', 'b'), ('Három', 'c')");
    Table t(&f.conn, "Project", {"NEV"});
    t.open();
    const size_t before = t.memoryBytes();
    for (int i = 0; i < 60; ++i) {
        QVERIFY(t.locate("NEV", i % 2 ? "Egy" : "Kettő"));
        t.edit();
        t.fieldByName("LEIRAS").setAsString(QString(30000, QChar(u'a' + i % 26)));
        t.post();
    }
    QVERIFY2(t.memoryBytes() < before + 4 * 1024 * 1024, qPrintable(QString::number(t.memoryBytes())));
    QCOMPARE(column(t, "NEV"), (QStringList{"Egy", QStringLiteral("Három"), QStringLiteral("Kettő")}));
    QVERIFY(t.locate("NEV", "Egy"));
    QCOMPARE(t.fieldByName("LEIRAS").asString(), QString(30000, QChar(u'a' + 59 % 26)));
    QVERIFY(t.locate("NEV", "Kettő"));
    QCOMPARE(t.fieldByName("LEIRAS").asString(), QString(30000, QChar(u'a' + 58 % 26)));
    QVERIFY(t.locate("NEV", "Három"));
    QCOMPARE(t.fieldByName("LEIRAS").asString(), QString("c"));
}

QTEST_GUILESS_MAIN(DatasetTest)
#include "dataset_test.moc"
