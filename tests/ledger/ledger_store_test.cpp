// The ledger's stores: a booking, its change and its removal, each one unit of work with the
// projects' totals kept by the server and their history, also with several workstations at once.
#include <QDate>
#include <QSqlQuery>
#include <QtTest>

#include "commit_proxy.h"
#include "connection.h"
#include "ledger_stations.h"
#include "ledger_store.h"
#include "testdb.h"

using namespace zormina;
using zormina::test::CommitProxy;
using zormina::test::TestDb;

namespace {

// Runs the ledger's book, change and remove calls against a real database and checks each outcome
// from several sides: the totals on the project row, the history rows, and the copies the station
// holds in memory. Each test builds its own schema and seeds it before the station opens, so the
// seeded rows are already in the station's tables. Statements run through the database helper
// after that point play the part of another workstation. The expected strings join cost total,
// work-time total and overall total with bars, in that order.
QString today() { return QDate::currentDate().toString("yyyy.MM.dd"); }

// One workstation on the test's database.
struct Station : stations::Station {
    // The callback captures db by reference, so db is declared before the station in each test and
    // is destroyed after it.
    Station(TestDb& db, const QString& name) : stations::Station(name, [&](Connection& c) { db.configure(c); }) {}
};

using stations::booking;

// Handler for stores that are expected to meet no error. If it is called, it puts the message in
// the log and answers Fail; the warning alone does not fail the test, the comparisons after the
// store have to.
const LedgerErrorHandler never = [](const DbError& e, LedgerWrite) -> ErrorAction {
    qWarning("unexpected: %s", qPrintable(e.message()));
    return ErrorAction::Fail;
};

// CONCAT_WS skips NULL arguments, so each column goes through IFNULL: without it 110, NULL, 110
// would read "110|110" and a total never set could not be told from a missing column.
QString totals(TestDb& db, const QString& project) {
    return db.scalar("SELECT CONCAT_WS('|', IFNULL(AKTKTG, 'NULL'), IFNULL(AKTMIKTG, 'NULL'), IFNULL(AKTOSSZKTG, 'NULL')) "
                     "FROM Project WHERE NEV = ?",
                     {project})
        .toString();
}

// Ordering by AZ gives the rows in the order they were written, so tests can use last() and mid()
// to look at the newest ones.
QStringList history(TestDb& db) {
    return db.column("SELECT CONCAT_WS('|', PROJNEV, IFNULL(AKTKTG, 'NULL'), IFNULL(AKTMIKTG, 'NULL'), "
                     "IFNULL(AKTOSSZKTG, 'NULL'), FELHDAT) FROM Projosszktg ORDER BY AZ");
}

// Writes the station's own copy of the totals in the same form as totals(), so both can be
// compared with one literal. It moves the current row of the projects table to the named project.
QString memoryTotals(Table& projects, const QString& name) {
    projects.locate("NEV", name, {false, false});
    QStringList l;
    for (const char* c : {"AKTKTG", "AKTMIKTG", "AKTOSSZKTG"})
        l << (projects.fieldByName(c).isNull() ? "NULL" : projects.fieldByName(c).asString().replace(',', '.'));
    // The decimal comma of the displayed text is turned into a point above, since the server's
    // text uses a point: "127,5" becomes "127.5".
    return l.join('|');
}

}  // namespace

// A station booking through a proxy on loopback that can lose a COMMIT or its answer, on a new
// database with the projects given (the VALUES of an INSERT into Project (NEV, AKTKTG, AKTOSSZKTG)).
struct ProxiedStation {
    TestDb db;
    const bool seeded;
    CommitProxy proxy{db.server().host, db.server().port};
    stations::Station s{QStringLiteral("proxied"), [this](Connection& c) {
                            db.configure(c);
                            c.server = QStringLiteral("127.0.0.1");
                            c.port = proxy.port();
                        }};
    explicit ProxiedStation(const char* projects = "('Híd', 10, 10)")
        : seeded((db.createSchema(),
                  db.run(QStringLiteral("INSERT INTO Project (NEV, AKTKTG, AKTOSSZKTG) VALUES ") +
                         QString::fromUtf8(projects)),
                  true)) {}
    // "Cement" booked on "Híd" and given up in doubt: its COMMIT's answer is lost (it was stored)
    // and no server answers through the "No" to the question.
    void bookInDoubt() {
        const LedgerErrorHandler no = [](const DbError&, LedgerWrite) { return ErrorAction::Abort; };
        proxy.arm(CommitProxy::Fault::DropCommitAnswer);
        proxy.setServerDown(true);
        QVERIFY_THROWS_EXCEPTION(OutcomeUnknownError,
                                 bookLedgerRow(s.ledger(LedgerKind::Cost), s.project("Híd"),
                                               booking("Híd", "Cement", 100.0), "Híd", "2026.03.01", no));
    }
    QStringList bookings() { return db.column("SELECT CONCAT(PROJNEV, '/', NEV, '/', BRAR) FROM PROJKTG"); }
};

class LedgerStoreTest : public QObject {
    Q_OBJECT
private slots:
    void bookingsRaiseTheTotalsWithHistory();
    void typedTotalsKeepTheirDifference();
    void changeTakesTheAmountStoredAtTheStore();
    void movedBookingMovesItsAmount();
    void removalLowersTheTotals();
    void rowGoneMeanwhileChangesNothing();
    void projectGoneMeanwhileLeavesALongProjectsTable();
    void projectDeletedInTheMiddleOfAStore();
    void blockedStoreRetriesOrLeavesNothing();
    void eightWorkstationsAtOnce();
    void aLostCommitAnswerStoresEachWriteOnce_data();
    void aLostCommitAnswerStoresEachWriteOnce();
    void aBookingGivenUpInDoubtIsNotBookedTwice();
    void aBookingInDoubtIsLookedUpWhenTheNextBookingIsRetried();
    void aBookingInDoubtIsLookedUpInItsOwnDatabase();
};

void LedgerStoreTest::aLostCommitAnswerStoresEachWriteOnce_data() {
    QTest::addColumn<int>("fault");
    // Here the server has committed although the station sees a failure, so a blind second run
    // would count the booking twice.
    QTest::newRow("the answer to the COMMIT lost") << int(CommitProxy::Fault::DropCommitAnswer);
    // Here nothing was stored, so the unit has to be run again or the booking would be lost. The
    // fault travels as an int because the column is declared as int.
    QTest::newRow("the COMMIT never reached the server") << int(CommitProxy::Fault::DropCommit);
}

void LedgerStoreTest::aLostCommitAnswerStoresEachWriteOnce() {
    // A booking, its change and its removal, each meeting the fault at its COMMIT: each is stored
    // exactly once (found stored, or run again when it was not), and nobody is asked.
    QFETCH(int, fault);
    ProxiedStation f("('Híd', 10, 10), ('Út', NULL, NULL)");
    TestDb& db = f.db;
    CommitProxy& proxy = f.proxy;
    stations::Station& s = f.s;
    const auto cost = s.ledger(LedgerKind::Cost);
    const qint64 hid = s.project("Híd"), ut = s.project("Út");

    proxy.arm(CommitProxy::Fault(fault));
    bookLedgerRow(cost, hid, booking("Híd", "Cement", 100.0), "Híd", "2026.03.01", never);
    QCOMPARE(db.column("SELECT CONCAT(PROJNEV, '/', NEV, '/', BRAR) FROM PROJKTG"), QStringList{"Híd/Cement/100"});
    QCOMPARE(totals(db, "Híd"), QString("110|NULL|110"));
    QCOMPARE(history(db), QStringList{"Híd|110|NULL|110|2026.03.01"});
    QCOMPARE(s.costs.recordCount(), 1);
    QCOMPARE(memoryTotals(s.projects, "Híd"), QString("110|NULL|110"));

    const qint64 row = db.scalar("SELECT AZ FROM PROJKTG").toLongLong();
    proxy.arm(CommitProxy::Fault(fault));
    changeLedgerRow(cost, row, ut, booking("Út", "Cement", 40.0), "Út", "2026.03.02", never);
    QCOMPARE(db.column("SELECT CONCAT(PROJNEV, '/', BRAR) FROM PROJKTG"), QStringList{"Út/40"});
    QCOMPARE(totals(db, "Híd"), QString("10|NULL|10"));
    QCOMPARE(totals(db, "Út"), QString("40|NULL|40"));
    QCOMPARE(history(db).size(), 3);

    proxy.arm(CommitProxy::Fault(fault));
    removeLedgerRow(cost, row, never);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM PROJKTG").toInt(), 0);
    QCOMPARE(totals(db, "Út"), QString("0|NULL|0"));
    QCOMPARE(history(db).size(), 4);
    QCOMPARE(s.costs.recordCount(), 0);
    QCOMPARE(proxy.faults(), 3);
    QCOMPARE(s.conn.unitsFoundStored(), fault == int(CommitProxy::Fault::DropCommitAnswer) ? 3 : 0);
    // One id per store in the journal: three units, each written once.
    QCOMPARE(db.scalar("SELECT COUNT(DISTINCT EGYSEG) FROM Naplo").toInt(), 3);
}

void LedgerStoreTest::aBookingGivenUpInDoubtIsNotBookedTwice() {
    // The booking's COMMIT answer is lost and no server answers until the question is answered
    // "No": it may be stored, and the store says so. Booked again once the server is back, the
    // first one is looked up first, found stored, and the second is not made.
    ProxiedStation f;
    const auto cost = f.s.ledger(LedgerKind::Cost);
    const qint64 hid = f.s.project("Híd");
    int asked = 0;
    const LedgerErrorHandler no = [&](const DbError&, LedgerWrite) {
        ++asked;
        return ErrorAction::Abort;
    };
    f.proxy.arm(CommitProxy::Fault::DropCommitAnswer);
    f.proxy.setServerDown(true);
    QVERIFY_THROWS_EXCEPTION(OutcomeUnknownError, bookLedgerRow(cost, hid, booking("Híd", "Cement", 100.0),
                                                                "Híd", "2026.03.01", no));
    QCOMPARE(asked, 1);
    f.proxy.setServerDown(false);
    QVERIFY_THROWS_EXCEPTION(
        FinalError, bookLedgerRow(cost, hid, booking("Híd", "Cement", 100.0), "Híd", "2026.03.01", no));
    QCOMPARE(f.bookings(), QStringList{"Híd/Cement/100"});
    QCOMPARE(totals(f.db, "Híd"), QString("110|NULL|110"));
    QCOMPARE(history(f.db), QStringList{"Híd|110|NULL|110|2026.03.01"});
    QCOMPARE(f.s.conn.unitsFoundStored(), 1);
    // Told once: the next booking is made.
    bookLedgerRow(cost, hid, booking("Híd", "Homok", 5.0), "Híd", "2026.03.02", never);
    QCOMPARE(totals(f.db, "Híd"), QString("115|NULL|115"));
    QCOMPARE(asked, 1);
}

void LedgerStoreTest::aBookingInDoubtIsLookedUpWhenTheNextBookingIsRetried() {
    // The booking's COMMIT answer is lost (it was stored) and no server answers through the "No".
    // Booked again while the server is still away, the look-up of the first cannot be made; the
    // question comes, the server is back by the "Yes": the first booking must be looked up before
    // the second is made, so that the same booking is not stored twice.
    ProxiedStation f;
    f.bookInDoubt();
    int asked = 0;
    const LedgerErrorHandler backByTheYes = [&](const DbError&, LedgerWrite) {
        ++asked;
        f.proxy.setServerDown(false);
        return ErrorAction::Retry;
    };
    try {
        bookLedgerRow(f.s.ledger(LedgerKind::Cost), f.s.project("Híd"), booking("Híd", "Cement", 100.0),
                      "Híd", "2026.03.01", backByTheYes);
    } catch (const FinalError&) {
        // the first one found stored: the second refused, as when the server is back at once
    }
    QCOMPARE(asked, 1);
    QCOMPARE(f.bookings(), QStringList{"Híd/Cement/100"});
}

void LedgerStoreTest::aBookingInDoubtIsLookedUpInItsOwnDatabase() {
    // A booking given up in doubt (it was stored); the user logs out and into another database,
    // books there, and comes back. The doubt is of the first database: looking it up in the other
    // finds nothing there, and must not end it, so that the same booking made again in the first
    // database is not stored twice.
    ProxiedStation f;
    TestDb other(QStringLiteral("o"));
    other.createSchema();
    other.run("INSERT INTO Project (NEV, AKTKTG, AKTOSSZKTG) VALUES ('Híd', 10, 10)");
    stations::Station& s = f.s;
    f.bookInDoubt();
    f.proxy.setServerDown(false);
    auto login = [&](const QString& database) {
        for (Table* t : {&s.projects, &s.costs, &s.workTimes, &s.history}) t->close();
        s.conn.disconnect();
        s.conn.database = database;
        s.conn.connect();
        for (Table* t : {&s.projects, &s.costs, &s.workTimes, &s.history}) t->open();
    };
    auto book = [&](const char* name, double amount, const char* date) {
        try {
            bookLedgerRow(s.ledger(LedgerKind::Cost), s.project("Híd"), booking("Híd", name, amount), "Híd",
                          date, never);
        } catch (const FinalError&) {
            // the first one found stored: this one refused
        }
    };
    login(other.name());
    book("Homok", 5.0, "2026.03.02");
    login(f.db.name());
    book("Cement", 100.0, "2026.03.01");
    QCOMPARE(f.bookings(), QStringList{"Híd/Cement/100"});
}

void LedgerStoreTest::bookingsRaiseTheTotalsWithHistory() {
    TestDb db;
    db.createSchema();
    // One name is the beginning of the other, so a store that matched projects loosely by name
    // would also touch the plain "Híd", which has to stay at NULL.
    db.run("INSERT INTO Project (NEV) VALUES ('Híd'), ('Híd felújítás')");
    Station s(db, "book");
    const auto cost = s.ledger(LedgerKind::Cost);
    const qint64 hid = s.project("Híd f");  // the beginning of a name finds the project
    QCOMPARE(s.projects.fieldByName("NEV").asString(), QStringLiteral("Híd felújítás"));
    bookLedgerRow(cost, hid, booking("Híd f", "Cement", 100.0), "Híd f", "2026.03.01", never);
    bookLedgerRow(cost, hid, booking("Híd f", "Homok", 27.5), "Híd f", "2026.03.02", never);
    QCOMPARE(totals(db, QStringLiteral("Híd felújítás")), QString("127.5|NULL|127.5"));
    // The history row carries the name and date passed to the call, here the shortened "Híd f",
    // while the totals are raised on the project given by its key.
    QCOMPARE(history(db), (QStringList{"Híd f|100|NULL|100|2026.03.01", "Híd f|127.5|NULL|127.5|2026.03.02"}));
    // The same booking twice counts twice.
    bookLedgerRow(cost, hid, booking("Híd f", "Homok", 27.5), "Híd f", "2026.03.02", never);
    QCOMPARE(totals(db, QStringLiteral("Híd felújítás")), QString("155|NULL|155"));
    // Work-time: its own total, AKTKTG NULL in the history row.
    bookLedgerRow(s.ledger(LedgerKind::WorkTime), hid, booking("Híd felújítás", "Ács", 50.0, LedgerKind::WorkTime),
                  "Híd felújítás", "2026.03.03", never);
    QCOMPARE(totals(db, QStringLiteral("Híd felújítás")), QString("155|50|205"));
    QCOMPARE(history(db).last(), QStringLiteral("Híd felújítás|NULL|50|205|2026.03.03"));
    QCOMPARE(totals(db, QStringLiteral("Híd")), QString("NULL|NULL|NULL"));
    // What the program holds equals what the server holds.
    QCOMPARE(memoryTotals(s.projects, QStringLiteral("Híd felújítás")), QString("155|50|205"));
    QCOMPARE(s.costs.recordCount(), 3);
    // Three cost bookings and one work-time booking give four history rows but only three rows in
    // the cost table.
    QCOMPARE(s.history.recordCount(), 4);
}

void LedgerStoreTest::typedTotalsKeepTheirDifference() {
    TestDb db;
    db.createSchema();
    // The overall total is deliberately not the sum of its parts: 50 − (10 + 10) leaves 30 that
    // was typed in. The stores must shift the total by each difference and not recompute it. It
    // runs 50, 150, 190, then 170 after the change from 100 to 80, then 130 after the removal of
    // 40.
    db.run("INSERT INTO Project (NEV, AKTKTG, AKTMIKTG, AKTOSSZKTG) VALUES ('Út', 10, 10, 50)");
    Station s(db, "typed");
    const qint64 ut = s.project("Út");
    bookLedgerRow(s.ledger(LedgerKind::Cost), ut, booking("Út", "Aszfalt", 100.0), "Út", "2026.01.01", never);
    bookLedgerRow(s.ledger(LedgerKind::WorkTime), ut, booking("Út", "Gépkezelő", 40.0, LedgerKind::WorkTime), "Út",
                  "2026.01.01", never);
    QVERIFY(s.costs.locate("NEV", "Aszfalt"));
    changeLedgerRow(s.ledger(LedgerKind::Cost), s.costs.currentKey(), ut, booking("Út", "Aszfalt", 80.0), "Út",
                    "2026.01.01", never);
    QVERIFY(s.workTimes.locate("NEV", "Gépkezelő"));
    removeLedgerRow(s.ledger(LedgerKind::WorkTime), s.workTimes.currentKey(), never);
    QCOMPARE(totals(db, "Út"), QString("90|10|130"));  // 130 − (90 + 10) = 30, as typed
    QCOMPARE(memoryTotals(s.projects, "Út"), QString("90|10|130"));
}

void LedgerStoreTest::changeTakesTheAmountStoredAtTheStore() {
    TestDb db;
    db.createSchema();
    db.run("INSERT INTO Project (NEV) VALUES ('Híd')");
    Station s(db, "change");
    const auto cost = s.ledger(LedgerKind::Cost);
    const qint64 hid = s.project("Híd");
    bookLedgerRow(cost, hid, booking("Híd", "Cement", 127.0), "Híd", "2026.03.01", never);
    QVERIFY(s.costs.locate("NEV", "Cement"));
    const qint64 row = s.costs.currentKey();

    // Stored unchanged: totals stay, one more history row. The project's row did not change, so the
    // journal has no entry of it for this store, only of the history row.
    changeLedgerRow(cost, row, hid, booking("Híd", "Cement", 127.0), "Híd", "2026.03.01", never);
    QCOMPARE(totals(db, "Híd"), QString("127|NULL|127"));
    QCOMPARE(history(db).size(), 2);
    QCOMPARE(
        db.column("SELECT CONCAT(TABLA, ' ', MUVELET) FROM Naplo WHERE EGYSEG = (SELECT EGYSEG FROM Naplo "
                  "ORDER BY AZ DESC LIMIT 1) ORDER BY AZ"),
        QStringList{QStringLiteral("Projosszktg új")});
    // 127 → 327: up by 200.
    changeLedgerRow(cost, row, hid, booking("Híd", "Cement", 327.0), "Híd", "2026.03.01", never);
    QCOMPARE(totals(db, "Híd"), QString("327|NULL|327"));
    // Another workstation changed the amount to 500 (and the totals with it) since this one read the
    // row: the change is taken from 500, not from 327, and nothing is counted twice.
    db.run("UPDATE PROJKTG SET BRAR = 500 WHERE AZ = ?", {row});
    db.run("UPDATE Project SET AKTKTG = AKTKTG + 173, AKTOSSZKTG = AKTOSSZKTG + 173");
    changeLedgerRow(cost, row, hid, booking("Híd", "Cement", 400.0), "Híd", "2026.03.01", never);
    QCOMPARE(totals(db, "Híd"), QString("400|NULL|400"));
    // An amount left empty keeps the stored one.
    changeLedgerRow(
        cost, row, hid, [](Dataset& d) { d.fieldByName("NEV").setAsString("Cement 25 kg"); }, "Híd", "2026.03.01",
        never);
    QCOMPARE(db.scalar("SELECT CONCAT(NEV, '|', BRAR) FROM PROJKTG").toString(), QString("Cement 25 kg|400"));
    QCOMPARE(totals(db, "Híd"), QString("400|NULL|400"));
    QCOMPARE(memoryTotals(s.projects, "Híd"), QString("400|NULL|400"));
}

void LedgerStoreTest::movedBookingMovesItsAmount() {
    TestDb db;
    db.createSchema();
    db.run("INSERT INTO Project (NEV) VALUES ('Híd'), ('Út')");
    // This row names a project that does not exist, so when it is moved later there is no old
    // project to take its amount from.
    db.run("INSERT INTO PROJKTG (PROJNEV, NEV, BRAR, FELHDAT) VALUES ('Nincs ilyen', 'Kavics', 70, '2026.02.01')");
    Station s(db, "move");
    const auto cost = s.ledger(LedgerKind::Cost);
    const qint64 hid = s.project("Híd"), ut = s.project("Út");
    bookLedgerRow(cost, hid, booking("Híd", "Cement", 100.0), "Híd", "2026.03.01", never);
    QVERIFY(s.costs.locate("NEV", "Cement"));
    changeLedgerRow(cost, s.costs.currentKey(), ut, booking("Út", "Cement", 120.0), "Út", "2026.03.05", never);
    QCOMPARE(totals(db, "Híd"), QString("0|NULL|0"));
    QCOMPARE(totals(db, "Út"), QString("120|NULL|120"));
    // The first history row, from the booking, is skipped. The project that loses the amount gets
    // a row with today's date, the one that receives it a row with the date passed to the call.
    QCOMPARE(history(db).mid(1), (QStringList{QStringLiteral("Híd|0|NULL|0|") + today(), "Út|120|NULL|120|2026.03.05"}));
    // A row whose project is unknown: its whole amount goes onto the project it is stored under.
    QVERIFY(s.costs.locate("NEV", "Kavics"));
    changeLedgerRow(cost, s.costs.currentKey(), hid, booking("Híd", "Kavics", 70.0), "Híd", "2026.02.01", never);
    // The amount stays 70 before and after, yet the total rises from 0 by the full 70, because the
    // row had not counted in any project until now.
    QCOMPARE(totals(db, "Híd"), QString("70|NULL|70"));
    QCOMPARE(totals(db, "Út"), QString("120|NULL|120"));
}

void LedgerStoreTest::removalLowersTheTotals() {
    TestDb db;
    db.createSchema();
    db.run("INSERT INTO Project (NEV) VALUES ('Híd')");
    db.run("INSERT INTO Projmiktg (PROJNEV, NEV, AR, FELHDAT) VALUES ('Senkié', 'Ács', 30, '2026.01.01')");
    Station s(db, "remove");
    const qint64 hid = s.project("Híd");
    bookLedgerRow(s.ledger(LedgerKind::Cost), hid, booking("Híd", "Cement", 127.0), "Híd", "2026.03.01", never);
    bookLedgerRow(s.ledger(LedgerKind::WorkTime), hid, booking("Híd", "Kőműves", 50.0, LedgerKind::WorkTime), "Híd",
                  "2026.03.01", never);
    QVERIFY(s.costs.locate("NEV", "Cement"));
    QCOMPARE(removeLedgerRow(s.ledger(LedgerKind::Cost), s.costs.currentKey(), never), LedgerResult::Stored);
    QVERIFY(s.workTimes.locate("NEV", QStringLiteral("Kőműves")));
    removeLedgerRow(s.ledger(LedgerKind::WorkTime), s.workTimes.currentKey(), never);
    QCOMPARE(totals(db, "Híd"), QString("0|0|0"));
    // A history row fills only the total of its own kind: removing the cost leaves the work-time
    // column NULL although 50 is still booked, and the overall total shows that 50.
    QCOMPARE(history(db).mid(2), (QStringList{QStringLiteral("Híd|0|NULL|50|") + today(), QStringLiteral("Híd|NULL|0|0|") + today()}));
    QCOMPARE(s.costs.recordCount(), 0);
    // A booking of no known project: only the row goes.
    QVERIFY(s.workTimes.locate("NEV", QStringLiteral("Ács")));
    removeLedgerRow(s.ledger(LedgerKind::WorkTime), s.workTimes.currentKey(), never);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Projmiktg").toInt(), 0);
    QCOMPARE(history(db).size(), 4);
    QCOMPARE(totals(db, "Híd"), QString("0|0|0"));
}

void LedgerStoreTest::projectDeletedInTheMiddleOfAStore() {
    // Another workstation deletes the project while the store runs, after the store has read (and
    // so holds a snapshot in which the project is still there): the project gets nothing, neither
    // totals nor a history row nor a journal entry.
    TestDb db;
    db.createSchema();
    db.run("INSERT INTO Project (NEV, AKTKTG, AKTOSSZKTG) VALUES ('Híd', 10, 10), ('Út', NULL, NULL), ('Tó', NULL, NULL)");
    Station s(db, "deleted");
    const auto cost = s.ledger(LedgerKind::Cost);
    const qint64 hid = s.project("Híd"), ut = s.project("Út"), to = s.project("Tó");
    bookLedgerRow(cost, hid, booking("Híd", "Cement", 100.0), "Híd", "2026.03.01", never);
    const qint64 row = s.costs.currentKey();
    auto deleteMeanwhile = [&](qint64 project) {
        return [&db, &s, project] {
            s.conn.select("SELECT COUNT(*) FROM Project", [](const std::vector<FieldDef>&) {},
                          [](const std::string_view*, const bool*) {});
            db.run(QStringLiteral("DELETE FROM Project WHERE AZ = %1").arg(project));
        };
    };

    // Moved away from a project deleted meanwhile: nothing comes off it, the whole amount goes
    // onto the new one.
    QCOMPARE(changeLedgerRow(cost, row, ut, booking("Út", "Cement", 40.0), "Út", "2026.03.02", never,
                             deleteMeanwhile(hid)),
             LedgerResult::Stored);
    QCOMPARE(totals(db, "Út"), QString("40|NULL|40"));
    QCOMPARE(history(db), (QStringList{"Híd|110|NULL|110|2026.03.01", "Út|40|NULL|40|2026.03.02"}));
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Naplo WHERE TABLA = 'Project' AND KULCS = ?", {hid}).toInt(), 1);
    QCOMPARE(s.history.recordCount(), 2);
    QCOMPARE(s.history.fieldByName("PROJNEV").asString(), QStringLiteral("Út"));

    // A booking onto a project deleted meanwhile is refused whole.
    try {
        bookLedgerRow(cost, to, booking("Tó", "Homok", 5.0), "Tó", "2026.03.03", never, deleteMeanwhile(to));
        QFAIL("stored onto a project that is gone");
    } catch (const FinalError& e) {
        QCOMPARE(e.message(), QStringLiteral("A projekt adatrekordját időközben egy másik felhasználó törölte !"));
    }
    QCOMPARE(db.column("SELECT CONCAT(PROJNEV, '/', BRAR) FROM PROJKTG"), QStringList{"Út/40"});
    QCOMPARE(history(db).size(), 2);
    QCOMPARE(s.history.recordCount(), 2);
    QCOMPARE(s.costs.recordCount(), 1);
}

void LedgerStoreTest::projectGoneMeanwhileLeavesALongProjectsTable() {
    // More projects than a re-read counts on the server: a project removed with the mariadb client
    // (no journal entry tells of it) while a booking onto it, or off it, is being stored leaves the
    // projects held all the same, so that the next look-up does not find it.
    TestDb db;
    db.createSchema();
    db.run("INSERT INTO Project (NEV) SELECT CONCAT('Projekt ', LPAD(seq, 5, '0')) FROM seq_1_to_20500");
    db.run("INSERT INTO Project (NEV, AKTKTG, AKTOSSZKTG) VALUES ('Híd', 0, 0), ('Tó', 0, 0)");
    Station s(db, "long");
    const auto cost = s.ledger(LedgerKind::Cost);
    const qint64 hid = s.project("Híd"), to = s.project("Tó");
    bookLedgerRow(cost, hid, booking("Híd", "Cement", 100.0), "Híd", "2026.03.01", never);
    const qint64 row = s.costs.currentKey();
    auto deleteMeanwhile = [&db](qint64 project) {
        return [&db, project] { db.run(QStringLiteral("DELETE FROM Project WHERE AZ = %1").arg(project)); };
    };
    QVERIFY_THROWS_EXCEPTION(FinalError, bookLedgerRow(cost, to, booking("Tó", "Homok", 5.0), "Tó",
                                                       "2026.03.03", never, deleteMeanwhile(to)));
    QVERIFY(!s.projects.locateKey(to));
    // Removed from a project gone meanwhile: only the booking goes, and the project leaves.
    db.run(QStringLiteral("DELETE FROM Project WHERE AZ = %1").arg(hid));
    QCOMPARE(removeLedgerRow(cost, row, never), LedgerResult::ProjectGone);
    QVERIFY(!s.projects.locateKey(hid));
    QCOMPARE(s.projects.recordCount(), 20500);
    QVERIFY(!findProjectByPrefix(s.projects, QStringLiteral("Híd")));
}

void LedgerStoreTest::rowGoneMeanwhileChangesNothing() {
    TestDb db;
    db.createSchema();
    db.run("INSERT INTO Project (NEV) VALUES ('Híd')");
    Station s(db, "gone");
    const auto cost = s.ledger(LedgerKind::Cost);
    const qint64 hid = s.project("Híd");
    bookLedgerRow(cost, hid, booking("Híd", "Cement", 100.0), "Híd", "2026.03.01", never);
    QVERIFY(s.costs.locate("NEV", "Cement"));
    const qint64 row = s.costs.currentKey();
    // Deletes the row directly, without touching the totals, so any later movement away from 100
    // could only come from the two calls below.
    db.run("DELETE FROM PROJKTG");
    QCOMPARE(changeLedgerRow(cost, row, hid, booking("Híd", "Cement", 300.0), "Híd", "2026.03.01", never),
             LedgerResult::RowGone);
    // The station still holds the old key; the removal must report the missing row too and must
    // not subtract the 100.
    QCOMPARE(removeLedgerRow(cost, row, never), LedgerResult::RowGone);
    QCOMPARE(totals(db, "Híd"), QString("100|NULL|100"));
    QCOMPARE(history(db).size(), 1);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM PROJKTG").toInt(), 0);
}

void LedgerStoreTest::blockedStoreRetriesOrLeavesNothing() {
    TestDb db;
    db.createSchema();
    db.run("INSERT INTO Project (NEV) VALUES ('Híd')");
    Station s(db, "blocked");
    const auto cost = s.ledger(LedgerKind::Cost);
    const qint64 hid = s.project("Híd");
    QSqlDatabase other = db.other();
    QSqlQuery lock(other);
    // Another workstation holds the project row: the history and totals cannot be written.
    QVERIFY(other.transaction());
    // FOR UPDATE keeps the row locked until the other connection ends its transaction, which is
    // why transaction() comes first. The station's own store then fails on the lock and turns to
    // its handler.
    QVERIFY(lock.exec("SELECT * FROM Project FOR UPDATE"));
    int asked = 0;
    bookLedgerRow(cost, hid, booking("Híd", "Cement", 100.0), "Híd", "2026.03.01",
                  [&](const DbError&, LedgerWrite) {
                      // Releasing the lock inside the handler lets the very next attempt succeed,
                      // so exactly one question is expected. Without the commit, each retry would
                      // meet the same lock.
                      if (++asked == 1) other.commit();
                      return ErrorAction::Retry;
                  });
    QCOMPARE(asked, 1);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM PROJKTG").toInt(), 1);  // once, not twice
    QCOMPARE(totals(db, "Híd"), QString("100|NULL|100"));
    QCOMPARE(s.costs.recordCount(), 1);

    QVERIFY(other.transaction());
    QVERIFY(lock.exec("SELECT * FROM Project FOR UPDATE"));
    // Abort leaves the store by an exception. The booking row and the totals belong to one unit,
    // so the row must vanish along with the totals that could not be written.
    QVERIFY_THROWS_EXCEPTION(AbortError,
                             bookLedgerRow(cost, hid, booking("Híd", "Homok", 50.0), "Híd", "2026.03.01",
                                           [](const DbError&, LedgerWrite) { return ErrorAction::Abort; }));
    other.commit();
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM PROJKTG").toInt(), 1);
    QCOMPARE(totals(db, "Híd"), QString("100|NULL|100"));
    QCOMPARE(history(db).size(), 1);
    QCOMPARE(s.costs.recordCount(), 1);
    // The table must not be left in the middle of an insert, on the server's side or in memory, or
    // the next entry would start from the aborted one.
    QCOMPARE(s.costs.state(), Dataset::State::Browse);
}

void LedgerStoreTest::eightWorkstationsAtOnce() {
    TestDb db;
    db.createSchema();
    db.run(stations::kProjects);
    const auto o = stations::runStations(8, 1000, [&](Connection& c, int) { db.configure(c); });
    QCOMPARE(o.failures, 0);
    QCOMPARE(o.lostBookings, 0);
    // Reruns and questions depend on how the stations happen to collide, so they are only logged;
    // the counts that must hold on each run are compared.
    qInfo("units: %d, adjustments: %d, run again by themselves: %d, questions: %d", o.units, o.adjustments, o.reruns,
          o.questions);
    // A deadlock is run again by itself, never asked about.
    QCOMPARE(o.conflictQuestions, 0);
    // Every project's totals are its starting totals plus the sum of its stored bookings, exactly.
    QCOMPARE(db.column(stations::kTotalsLessBookings), (QStringList{QStringLiteral("Híd|10|20|100"), QStringLiteral("Út|0|0|0")}));
    // Each adjustment of a project's totals writes one history row, so a lost or repeated write
    // would make the two counts differ.
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Projosszktg").toInt(), o.adjustments);
}

// No windows are opened here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(LedgerStoreTest)
#include "ledger_store_test.moc"
