// Two workstations' data modules: what one stores, changes or removes shows at the other within the
// live view's interval, its current row and an edit in progress untouched.
#include <QtTest>

#include "data_grid.h"
#include "data_module.h"
#include "ledger_stations.h"
#include "ledger_store.h"
#include "testdb.h"
#include "window_test_env.h"

using namespace zormina;
using namespace zormina::test;

namespace {

const LedgerErrorHandler never = [](const DbError& e, LedgerWrite) -> ErrorAction {
    qWarning("unexpected: %s", qPrintable(e.message()));
    return ErrorAction::Fail;
};

QString text(Dataset& d, const char* field) { return d.fieldByName(QString::fromLatin1(field)).asString(); }

}  // namespace

class LiveViewTest : public QObject {
    Q_OBJECT
private slots:
    void anotherWorkstationsChangesShowWithinTheInterval();
    void theGridKeepsItsRowsInSight();
};

void LiveViewTest::theGridKeepsItsRowsInSight() {
    // B looks at the middle of a long list of cost types; A adds types that come before them.
    TestDb db;
    db.createSchema();
    QStringList values;
    for (int i = 0; i < 300; ++i) values << QStringLiteral("('Típus %1')").arg(i + 100);
    db.run("INSERT INTO Ktgtip (TIP) VALUES " + values.join(u','));
    TDM b;
    connectAndOpen(db, b);
    DbGrid grid;
    grid.bind(b.tbl_Ktgtip, {{"TIP", "Típus"}});
    grid.resize(300, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QVERIFY(b.tbl_Ktgtip->locate("TIP", "Típus 250"));
    grid.scrollTo(grid.model()->index(b.tbl_Ktgtip->recNo(), 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    const qint64 top = b.tbl_Ktgtip->storedKey(grid.rowAt(0));
    const qint64 current = b.tbl_Ktgtip->currentKey();
    b.startLiveView(1);

    TDM a;
    connectAndOpen(db, a);
    for (const char* t : {"Anyag", "Bér", "Díj"}) {
        a.tbl_Ktgtip->append();
        a.tbl_Ktgtip->fieldByName("TIP").setAsString(QString::fromUtf8(t));
        a.tbl_Ktgtip->post();
    }
    QTRY_COMPARE_WITH_TIMEOUT(b.tbl_Ktgtip->recordCount(), 303, 3000);
    QCoreApplication::processEvents();
    // The same rows in sight, the same row current and selected.
    QCOMPARE(b.tbl_Ktgtip->storedKey(grid.rowAt(0)), top);
    QCOMPARE(b.tbl_Ktgtip->currentKey(), current);
    QCOMPARE(grid.currentIndex().row(), b.tbl_Ktgtip->recNo());
    QCOMPARE(grid.selectionModel()->selectedRows().value(0).row(), b.tbl_Ktgtip->recNo());
    b.stopLiveView();
}

void LiveViewTest::anotherWorkstationsChangesShowWithinTheInterval() {
    TestDb db;
    db.createSchema();
    db.run("INSERT INTO Project (NEV, AKTKTG, AKTOSSZKTG) VALUES ('Híd', 10, 10), ('Út', NULL, NULL)");
    db.run("INSERT INTO PROJKTG (PROJNEV, NEV, BRAR, FELHDAT) VALUES ('Híd', 'Homok', 10, '2024.01.01'), "
           "('Híd', 'Zsalu', 5, '2024.06.01')");
    db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyag')");

    // Workstation B watches, with a list counter as the type list window keeps it.
    TDM b;
    connectAndOpen(db, b);
    int typesCounted = -1;
    b.setCounter(b.tbl_Ktgtip, [&](int count) { typesCounted = count; });
    QVERIFY(b.tbl_Projktg->locate("NEV", "Zsalu"));
    const qint64 current = b.tbl_Projktg->currentKey();
    b.startLiveView(1);

    // Workstation A books a cost of "Híd", adds a type, and changes and removes a cost.
    TDM a;
    connectAndOpen(db, a);
    const auto cost = ledgerTables(a, LedgerKind::Cost);
    const qint64 hid = *findProjectByPrefix(*a.tbl_Project, "Híd");
    bookLedgerRow(cost, hid, stations::booking("Híd", "Cement", 100.0), "Híd", "2024.03.01", never);
    a.tbl_Ktgtip->append();
    a.tbl_Ktgtip->fieldByName("TIP").setAsString("Munka");
    a.tbl_Ktgtip->post();

    // Within the interval (and a little), without a refresh: B's bookings, totals and counter.
    QTRY_COMPARE_WITH_TIMEOUT(b.tbl_Projktg->recordCount(), 3, 3000);
    QCOMPARE(b.tbl_Projktg->currentKey(), current);  // the current row stays
    QCOMPARE(text(*b.tbl_Projktg, "NEV"), QStringLiteral("Zsalu"));
    QVERIFY(b.tbl_Projktg->locate("NEV", "Cement"));
    QCOMPARE(text(*b.tbl_Projktg, "FELHDAT"), QStringLiteral("2026.03.01"));
    QVERIFY(b.tbl_Projktg->locateKey(current));
    QTRY_COMPARE_WITH_TIMEOUT(typesCounted, 2, 3000);
    QVERIFY(b.tbl_Project->locate("NEV", "Híd"));
    QTRY_COMPARE_WITH_TIMEOUT(text(*b.tbl_Project, "AKTKTG"), QStringLiteral("110"), 3000);
    QCOMPARE(b.tbl_Projosszktg->recordCount(), 1);

    // An edit in progress at B stays as it is while A changes and removes; the changes come after.
    QVERIFY(b.tbl_Projktg->locate("NEV", "Homok"));
    b.tbl_Projktg->edit();
    b.tbl_Projktg->fieldByName("LEIRAS").setAsString("B írja");
    QVERIFY(a.tbl_Projktg->locate("NEV", "Cement"));
    const qint64 cementKey = a.tbl_Projktg->currentKey();
    changeLedgerRow(cost, cementKey, hid, stations::booking("Híd", "Cement", 120.0), "Híd", "2024.03.02", never);
    QVERIFY(a.tbl_Projktg->locate("NEV", "Zsalu"));
    removeLedgerRow(cost, a.tbl_Projktg->currentKey(), never);
    QTest::qWait(2500);
    QVERIFY(b.tbl_Projktg->editing());
    QCOMPARE(text(*b.tbl_Projktg, "LEIRAS"), QStringLiteral("B írja"));
    QCOMPARE(b.tbl_Projktg->recordCount(), 3);
    b.tbl_Projktg->post();
    QTRY_COMPARE_WITH_TIMEOUT(b.tbl_Projktg->recordCount(), 2, 3000);
    QCOMPARE(text(*b.tbl_Projktg, "NEV"), QStringLiteral("Homok"));  // still the current row
    QVERIFY(b.tbl_Projktg->locateKey(cementKey));
    QCOMPARE(text(*b.tbl_Projktg, "BRAR"), QStringLiteral("120"));
    QCOMPARE(text(*b.tbl_Projktg, "FELHDAT"), QStringLiteral("2026.03.01"));
    QCOMPARE(db.scalar("SELECT LEIRAS FROM PROJKTG WHERE NEV = 'Homok'").toString(), QStringLiteral("B írja"));
    b.stopLiveView();
}

QTEST_MAIN(LiveViewTest)
#include "live_view_test.moc"
