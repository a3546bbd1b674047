// The pages of the change journal on the server: walked down from the newest entry and up from the
// oldest, a page at a time and within the limit of what is held, every filter gives exactly the
// entries and the order (IDO, then AZ, newest first) that one whole read gives, entries of the same
// moment included; a search given up goes on where it stopped; the count is the number of entries.
#include "journal_pages.h"

#include <QSignalSpy>
#include <QtTest>
#include <algorithm>

#include "commit_proxy.h"
#include "connection.h"
#include "journal_count.h"
#include "window_test_env.h"

using namespace zormina;
using namespace zormina::journal;
using namespace zormina::test;

Q_DECLARE_METATYPE(zormina::journal::Filter)

namespace {

const Pages::Sizes kSmall{5, 12, 7};

// 47 entries over three days, many of them written in the same moment, out of the order of their
// keys; one without a time.
void fill(TestDb& db) {
    const char* accounts[] = {"anna@%", "bela@%", "csaba@localhost"};
    const char* tables[] = {"PROJKTG", "Ktgkat", "Bazisktg", "Project"};
    const char* operations[] = {"új", "módosítás", "törlés"};
    QStringList values;
    for (int i = 0; i < 47; ++i) {
        const QString time = QStringLiteral("2024-01-%1 10:00:%2%3")
                                 .arg(1 + i % 3, 2, 10, QChar(u'0'))
                                 .arg((i * 7) % 13, 2, 10, QChar(u'0'))
                                 .arg(i % 5 == 0 ? ".500000" : "");
        const QString data = i % 6 == 0 ? QStringLiteral(R"({"NEV": ["Cement", "Cement 25 kg"]})")
                                        : QStringLiteral(R"({"NEV": "Homok %1", "EGYSAR": 12.5})").arg(i);
        values << QStringLiteral("('%1', '%2', 'gep%3', '%4', %5, '%6', '%7')")
                      .arg(time, accounts[i % 3])
                      .arg(i % 2)
                      .arg(tables[i % 4])
                      .arg(i)
                      .arg(operations[i % 3], data);
    }
    db.run("INSERT INTO Naplo (IDO, FIOK, GEP, TABLA, KULCS, MUVELET, ADATOK) VALUES " + values.join(", "));
    db.run("INSERT INTO Naplo (FIOK, TABLA, MUVELET, ADATOK) VALUES ('anna@%', 'PROJKTG', 'új', '{\"NEV\": \"Cement\"}')");
}

QStringList keysOf(const std::vector<Entry>& rows) {
    QStringList k;
    for (const Entry& e : rows) k << QString::number(e.key.az);
    return k;
}

QStringList keysOf(const std::deque<Entry>& rows) {
    QStringList k;
    for (const Entry& e : rows) k << QString::number(e.key.az);
    return k;
}

struct Walk {
    QStringList keys;
    bool withinLimit = true;
};

// From the newest entry down to the oldest, giving up what is beyond the limit at the top.
Walk walkDown(Pages& p, const SearchProgress& progress = {}) {
    Walk w;
    Batch b = p.readNewest(progress);
    w.keys = keysOf(b.rows);
    p.replace(std::move(b), true);
    for (int guard = 0; !p.atOldest() && guard < 1000; ++guard) {
        Batch more = p.readOlder(progress);
        w.keys += keysOf(more.rows);
        p.append(std::move(more));
        p.dropNewest(p.excess());
        w.withinLimit = w.withinLimit && p.size() <= p.sizes().limit;
    }
    return w;
}

// From where the rows held stand up to the newest entry, giving up what is beyond the limit at the
// bottom; the keys newest first.
QStringList walkUp(Pages& p) {
    QStringList keys = keysOf(p.rows());
    for (int guard = 0; !p.atNewest() && guard < 1000; ++guard) {
        Batch more = p.readNewer();
        keys = keysOf(more.rows) + keys;
        p.prepend(std::move(more));
        p.dropOldest(p.excess());
    }
    return keys;
}

}  // namespace

class JournalPagesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyFilterWalksAsOneReadOrders_data();
    void everyFilterWalksAsOneReadOrders();
    void theOldestPageComesAtOnce();
    void aSearchGivenUpGoesOnWhereItStopped();
    void entriesReadAsTheyAreStored();
    void aNewCountStopsTheOneReadAgainOnANewSession();
    void aCountOnAnotherServerIsNotStoppedThere();

  private:
    std::unique_ptr<TestDb> db_;
    std::unique_ptr<Connection> connection_;
};

void JournalPagesTest::initTestCase() {
    db_ = std::make_unique<TestDb>();
    db_->createSchema();
    fill(*db_);
    connection_ = std::make_unique<Connection>(QStringLiteral("pages"));
    db_->configure(*connection_);
    connection_->connect();
}

void JournalPagesTest::cleanupTestCase() {
    connection_.reset();
    db_.reset();
}

void JournalPagesTest::everyFilterWalksAsOneReadOrders_data() {
    QTest::addColumn<Filter>("filter");
    QTest::addColumn<QString>("where");  // the same filter, written plainly
    const QDate second(2024, 1, 2);
    QTest::newRow("everything") << Filter{} << "TRUE";
    QTest::newRow("table") << Filter{"PROJKTG", {}, {}, {}, {}} << "TABLA = 'PROJKTG'";
    QTest::newRow("account") << Filter{{}, {"anna@%"}, {}, {}, {}} << "FIOK = 'anna@%'";
    QTest::newRow("two accounts") << Filter{{}, {"anna@%", "csaba@localhost"}, {}, {}, {}}
                                  << "FIOK IN ('anna@%', 'csaba@localhost')";
    QTest::newRow("one day") << Filter{{}, {}, second, second, {}} << "DATE(IDO) = '2024-01-02'";
    QTest::newRow("from a day") << Filter{{}, {}, second, {}, {}} << "IDO >= '2024-01-02'";
    QTest::newRow("to a day") << Filter{{}, {}, {}, second, {}} << "IDO < '2024-01-03'";
    QTest::newRow("text") << Filter{{}, {}, {}, {}, "cement"} << "ADATOK LIKE '%cement%'";
    QTest::newRow("text of a workstation") << Filter{{}, {}, {}, {}, "gep1"} << "GEP = 'gep1'";
    QTest::newRow("number as shown") << Filter{{}, {}, {}, {}, "12,5"} << "ADATOK LIKE '%12.5%'";
    QTest::newRow("key") << Filter{{}, {}, {}, {}, "44"} << "KULCS = 44";
    QTest::newRow("table and account") << Filter{"Ktgkat", {"bela@%"}, {}, {}, {}}
                                       << "TABLA = 'Ktgkat' AND FIOK = 'bela@%'";
    QTest::newRow("table, days and text") << Filter{"PROJKTG", {}, QDate(2024, 1, 1), second, "homok"}
                                          << "TABLA = 'PROJKTG' AND IDO < '2024-01-03' AND ADATOK LIKE '%homok%'";
    QTest::newRow("nothing found") << Filter{"Tmp", {}, {}, {}, {}} << "FALSE";
    QTest::newRow("days in the wrong order") << Filter{{}, {}, QDate(2024, 1, 3), QDate(2024, 1, 1), {}} << "FALSE";
}

void JournalPagesTest::everyFilterWalksAsOneReadOrders() {
    QFETCH(Filter, filter);
    QFETCH(QString, where);
    const QStringList expected =
        db_->column("SELECT AZ FROM Naplo WHERE IDO IS NOT NULL AND " + where + " ORDER BY IDO DESC, AZ DESC");
    Pages down(*connection_, kSmall);
    down.setFilter(filter);
    const Walk w = walkDown(down);
    QCOMPARE(w.keys, expected);
    QVERIFY(w.withinLimit);
    // And back up from the bottom, reading again what was given up.
    QCOMPARE(walkUp(down), expected);

    Pages up(*connection_, kSmall);
    up.setFilter(filter);
    up.replace(up.readOldest(), false);
    QVERIFY(up.atOldest());
    QCOMPARE(walkUp(up), expected);

    // The count is of the same entries.
    const Statement count = countSql(filter);
    qint64 counted = -1;
    connection_->select(connection_->expand(count.sql, count.params), [](const std::vector<FieldDef>&) {},
                        [&](const std::string_view* cells, const bool*) { counted = PackedRow::integerOf(cells[0]); });
    QCOMPARE(counted, qint64(expected.size()));
}

void JournalPagesTest::theOldestPageComesAtOnce() {
    Pages p(*connection_, kSmall);
    p.replace(p.readNewest(), true);
    QVERIFY(p.atNewest() && !p.atOldest());
    const QStringList all = db_->column("SELECT AZ FROM Naplo WHERE IDO IS NOT NULL ORDER BY IDO DESC, AZ DESC");
    p.replace(p.readOldest(), false);
    // The last page, newest of it first, with nothing read in between.
    QCOMPARE(keysOf(p.rows()), all.mid(all.size() - 5));
    QVERIFY(p.atOldest() && !p.atNewest());
    QCOMPARE(p.readOlder().rows.size(), size_t(0));
}

void JournalPagesTest::aSearchGivenUpGoesOnWhereItStopped() {
    const QStringList expected = db_->column(
        "SELECT AZ FROM Naplo WHERE IDO IS NOT NULL AND ADATOK LIKE '%cement%' ORDER BY IDO DESC, AZ DESC");
    QVERIFY(expected.size() > 5);
    Pages p(*connection_, {5, 100, 4});
    p.setFilter(Filter{{}, {}, {}, {}, "cement"});
    // "Mégse" after the first stretch: what was found stays, the page is not full.
    int asked = 0;
    Batch first = p.readNewest([&](qint64 examined) {
        ++asked;
        return examined < 4;
    });
    QVERIFY(first.stopped);
    QCOMPARE(asked, 1);
    QVERIFY(first.rows.size() < 5);
    QStringList seen = keysOf(first.rows);
    p.replace(std::move(first), true);
    QVERIFY(!p.atOldest());
    // Asked again, it reads on from the end of the stretch it had looked through.
    for (int guard = 0; !p.atOldest() && guard < 100; ++guard) {
        Batch more = p.readOlder();
        QVERIFY(!more.stopped);
        seen += keysOf(more.rows);
        p.append(std::move(more));
    }
    QCOMPARE(seen, expected);
}

void JournalPagesTest::entriesReadAsTheyAreStored() {
    TestDb db;
    db.createSchema();
    db.run(QString::fromUtf8("INSERT INTO Naplo (IDO, FIOK, GEP, EGYSEG, TABLA, KULCS, MUVELET, ADATOK) VALUES "
                             "('2024-05-06 07:08:09.010203', 'anna@%', 'iroda-gép', REPEAT('a', 32), 'Bazisktg', 12, "
                             "'módosítás', '{\"EGYSAR\": [1200.5, 1300], \"NEV\": [\"Tégla\", null]}'), "
                             "('2024-05-06 07:08:10', NULL, NULL, NULL, 'Project', NULL, 'import', NULL)"));
    Connection c(QStringLiteral("entries"));
    db.configure(c);
    c.connect();
    Pages p(c);
    p.replace(p.readNewest(), true);
    QCOMPARE(p.size(), 2);
    QVERIFY(p.atNewest() && p.atOldest());
    const Entry& empty = p.rows()[0];
    QCOMPARE(empty.key.time, QString("2024-05-06 07:08:10.000000"));
    QCOMPARE(empty.account, QString());
    QVERIFY(!empty.rowKey);
    QCOMPARE(empty.parts, QStringList());
    const Entry& e = p.rows()[1];
    QCOMPARE(e.key.time, QString("2024-05-06 07:08:09.010203"));
    QCOMPARE(e.account, QString("anna@%"));
    QCOMPARE(e.host, QStringLiteral("iroda-gép"));
    QCOMPARE(e.table, QString("Bazisktg"));
    QCOMPARE(e.rowKey, std::optional<qint64>(12));
    QCOMPARE(e.operation, QStringLiteral("módosítás"));
    QCOMPARE(e.summary(), QStringLiteral("EGYSAR: 1200,5 → 1300; NEV: Tégla →"));
}

namespace {

// The count of the journal's entries of a row key.
Statement countOfKey(int key) {
    return Statement{QStringLiteral("SELECT COUNT(*) FROM `Naplo` WHERE `KULCS` = %1").arg(key), {}};
}

// The session whose statement counts the entries of the row key (0: none).
qint64 sessionCounting(TestDb& db, int key) {
    return db
        .scalar(
            QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM information_schema.PROCESSLIST WHERE ID <> "
                           "CONNECTION_ID() AND INFO LIKE 'SELECT COUNT(*) FROM `Naplo` WHERE `KULCS` = %1'")
                .arg(key))
        .toLongLong();
}

// A login and its journal count, with the journal locked by another session so that a count waits
// on the server; the login through a proxy of the server first, where asked, and the server itself
// second.
struct CountOnALockedJournal {
    TestDb db;
    zormina::test::CommitProxy proxy{db.server().host, db.server().port};
    Connection login{QStringLiteral("count_login")};
    std::unique_ptr<journal::Counter> counter;
    std::unique_ptr<QSignalSpy> counted;
    QSqlDatabase other;
    std::unique_ptr<QSqlQuery> lock;

    explicit CountOnALockedJournal(bool throughProxy) {
        db.createSchema();
        db.configure(login);
        if (throughProxy) {
            login.server = QStringLiteral("127.0.0.1");
            login.port = proxy.port();
            login.otherServers = {{db.server().host, db.server().port}};
        }
        login.lockWaitTimeout = 60;
        login.connect();
        counter = std::make_unique<journal::Counter>(login);
        counted = std::make_unique<QSignalSpy>(counter.get(), &journal::Counter::counted);
        other = db.other();
        lock = std::make_unique<QSqlQuery>(other);
    }
    qint64 countingOn(int key) { return sessionCounting(db, key); }
};

}  // namespace

void JournalPagesTest::aNewCountStopsTheOneReadAgainOnANewSession() {
    // A count waits on the server (another session holds the journal locked); its session is ended,
    // and its read runs again on a new one. A new count asked meanwhile stops it there, and is
    // counted at once, not after the first one would have ended.
    CountOnALockedJournal f(false);
    journal::Counter& counter = *f.counter;
    QSignalSpy& counted = *f.counted;
    TestDb& db = f.db;
    QVERIFY(f.lock->exec("LOCK TABLES Naplo WRITE"));
    auto countingOn = [&](int key) { return f.countingOn(key); };
    counter.count(countOfKey(41));
    QTRY_VERIFY(countingOn(41) > 0);
    const qint64 first = countingOn(41);
    db.run(QStringLiteral("KILL CONNECTION %1").arg(first));
    QTRY_VERIFY(countingOn(41) > first);
    counter.count(countOfKey(42));
    QTRY_VERIFY(countingOn(42) > 0);
    QCOMPARE(countingOn(41), qint64(0));
    QVERIFY(f.lock->exec("UNLOCK TABLES"));
    QTRY_COMPARE(counted.size(), 1);
    QCOMPARE(counted[0][0].toLongLong(), qint64(0));
    QVERIFY(!counter.busy());
}

void JournalPagesTest::aCountOnAnotherServerIsNotStoppedThere() {
    // The login's session moved to another server of the list (its first went away) while a count
    // runs on the first: a new count does not send the stop there, where the count's session id
    // names another session. (Both addresses lead to one server here, through a proxy, so that the
    // statement that would have been stopped can be seen going on.)
    CountOnALockedJournal f(true);
    journal::Counter& counter = *f.counter;
    QSignalSpy& counted = *f.counted;
    TestDb& db = f.db;
    Connection& login = f.login;
    QVERIFY(f.lock->exec("LOCK TABLES Naplo WRITE"));
    auto countingOn = [&](int key) { return f.countingOn(key); };
    counter.count(countOfKey(41));
    QTRY_VERIFY(countingOn(41) > 0);
    const qint64 counting = countingOn(41);
    // The first address goes away for new sessions; the login's own session ends and comes back on
    // the second.
    f.proxy.setServerDown(true);
    db.run(QStringLiteral("KILL CONNECTION %1").arg(login.threadId()));
    QVERIFY(login.select(
        "SELECT 1", [](const std::vector<FieldDef>&) {}, [](const std::string_view*, const bool*) {}));
    QCOMPARE(login.sessionServer()->port, db.server().port);
    counter.count(countOfKey(42));
    QTest::qWait(300);
    QCOMPARE(countingOn(41), counting);
    QVERIFY(f.lock->exec("UNLOCK TABLES"));
    QTRY_COMPARE(counted.size(), 1);
    QCOMPARE(counted[0][0].toLongLong(), qint64(0));
    QVERIFY(!counter.busy());
}

QTEST_MAIN(JournalPagesTest)
#include "journal_pages_test.moc"
