// The change journal: an entry per changed row written with its unit, who and where, the values
// before and after; a unit whose COMMIT answer was lost stored exactly once.
#include "journal.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include "commit_proxy.h"
#include "connection.h"
#include "testdb.h"

using namespace zormina;
using namespace zormina::test;

namespace {

struct Fixture {
    TestDb db;
    Connection conn{QStringLiteral("journal_test_%1").arg(quintptr(this))};
    Fixture() {
        db.createSchema();
        db.configure(conn);
        conn.connect();
    }
};

// A connection to a new database through a proxy that can lose a COMMIT or its answer.
struct ProxiedFixture {
    TestDb db;
    CommitProxy proxy{db.server().host, db.server().port};
    Connection conn{QStringLiteral("journal_proxy_%1").arg(quintptr(this))};
    ProxiedFixture() {
        db.createSchema();
        db.configure(conn);
        conn.server = QStringLiteral("127.0.0.1");
        conn.port = proxy.port();
        conn.connect();
    }
};

// The journal's entries, oldest first: "TABLA|KULCS|MUVELET|ADATOK".
QStringList entries(TestDb& db) {
    return db.column("SELECT CONCAT_WS('|', TABLA, IFNULL(KULCS, '-'), MUVELET, ADATOK) FROM Naplo ORDER BY AZ");
}

QJsonObject json(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

}  // namespace

class JournalTest : public QObject {
    Q_OBJECT
private slots:
    void everyWriteIsJournaledWithItsUnit();
    void aChangeRecordsWhatTheServerHeldBefore();
    void aUnitGivenUpLeavesNoEntry();
    void aBatchIsOneEntry();
    void jsonOfAwkwardValues();
    void aLostCommitAnswerIsStoredOnce_data();
    void aLostCommitAnswerIsStoredOnce();
    void aUnitWithoutEntriesOfItsOwnIsFoundByWhatItStored_data();
    void aUnitWithoutEntriesOfItsOwnIsFoundByWhatItStored();
    void aCommitWhoseAnswerNeverComesIsLookedUpAfterTheWait();
    void aServerThatCannotBeReachedIsToldInTheProgramsWords();
    void aRetryAfterALostAnswerLooksTheWriteUpFirst_data();
    void aRetryAfterALostAnswerLooksTheWriteUpFirst();
};

void JournalTest::everyWriteIsJournaledWithItsUnit() {
    Fixture f;
    Table types(&f.conn, "Ktgtip", {"TIP"});
    Table costs(&f.conn, "Bazisktg", {"NEV"});
    Table work(&f.conn, "Tmp", {"A"});
    types.open();
    costs.open();
    work.open();
    f.conn.runUnit([&] {
        types.append();
        types.fieldByName("TIP").setAsString("Anyag \"kő\"\nsor");
        types.post();
        costs.append();
        costs.fieldByName("NEV").setAsString("Cement");
        costs.fieldByName("EGYSAR").setAsFloat(1200.5);
        costs.post();
    });
    // The statistics' work table is not the books': it is not journaled.
    work.append();
    work.fieldByName("A").setAsString("x");
    work.post();
    QVERIFY(costs.locate("NEV", "Cement"));
    costs.edit();
    costs.fieldByName("EGYSAR").setAsFloat(1300);
    costs.fieldByName("NEV").setAsString("Cement");  // set, but not changed
    costs.post();
    QVERIFY(types.locate("TIP", "Anyag"));
    const qint64 typeKey = types.currentKey();
    types.deleteRecord();

    const QString costKey = f.db.scalar("SELECT AZ FROM Bazisktg").toString();
    QCOMPARE(entries(f.db),
             (QStringList{QStringLiteral("Ktgtip|%1|új|{\"TIP\":\"Anyag \\\"kő\\\"\\nsor\"}").arg(typeKey),
                          QStringLiteral("Bazisktg|%1|új|{\"NEV\":\"Cement\",\"EGYSAR\":1200.5}").arg(costKey),
                          QStringLiteral("Bazisktg|%1|módosítás|{\"EGYSAR\":[1200.5,1300]}").arg(costKey),
                          QStringLiteral("Ktgtip|%1|törlés|{\"TIP\":\"Anyag \\\"kő\\\"\\nsor\"}").arg(typeKey)}));
    // Who and where: the account as the server knows it, this workstation, the server's time.
    QCOMPARE(f.db.column("SELECT DISTINCT FIOK FROM Naplo"), f.db.column("SELECT CURRENT_USER()"));
    QCOMPARE(f.db.column("SELECT DISTINCT GEP FROM Naplo"), QStringList{workstationName()});
    QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM Naplo WHERE IDO BETWEEN NOW(6) - INTERVAL 1 MINUTE AND NOW(6)").toInt(), 4);
    // One id per unit: the two rows of the first unit share it, the others have their own.
    const QStringList units = f.db.column("SELECT EGYSEG FROM Naplo ORDER BY AZ");
    QCOMPARE(units[0], units[1]);
    QCOMPARE(QSet<QString>(units.begin(), units.end()).size(), 3);
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(units[0]).hasMatch());
}

void JournalTest::aChangeRecordsWhatTheServerHeldBefore() {
    Fixture f;
    f.db.run("INSERT INTO Project (NEV, TERVKTG, LEIRAS) VALUES ('Híd', 100, 'régi')");
    Table projects(&f.conn, "Project", {"NEV"});
    projects.open();
    QVERIFY(projects.locate("NEV", "Híd"));
    // Another workstation changes the plan meanwhile; this one changes the description only.
    f.db.run("UPDATE Project SET TERVKTG = 250, LEIRAS = 'másik'");
    projects.edit();
    projects.fieldByName("LEIRAS").setAsString("új");
    projects.fieldByName("TERVKTG").setAsFloat(250);
    projects.post();
    QCOMPARE(f.db.column("SELECT ADATOK FROM Naplo"), QStringList{"{\"LEIRAS\":[\"másik\",\"új\"]}"});
}

void JournalTest::aUnitGivenUpLeavesNoEntry() {
    Fixture f;
    Table types(&f.conn, "Ktgtip", {"TIP"});
    types.open();
    QVERIFY_THROWS_EXCEPTION(AbortError, f.conn.runUnit([&] {
        types.append();
        types.fieldByName("TIP").setAsString("Anyag");
        types.post();
        throw AbortError();
    }));
    QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM Naplo").toInt(), 0);
    QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM Ktgtip").toInt(), 0);
    // An entry that the server refuses: the unit is not stored without it.
    QVERIFY_THROWS_EXCEPTION(DbError, f.conn.runUnit([&] {
        types.append();
        types.fieldByName("TIP").setAsString("Anyag");
        types.post();
        f.conn.journal({QString(100, u'x'), 1, journal::kNew, "{}"});
    }));
    QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM Naplo").toInt(), 0);
    QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM Ktgtip").toInt(), 0);
    // The session is lost in the middle of the unit and the work goes on past the error: the
    // transaction went with the session, so the unit runs again whole on a new one, and its
    // entries are never stored without its row.
    int runs = 0;
    f.conn.runUnit([&] {
        types.append();
        types.fieldByName("TIP").setAsString("Anyag");
        types.post();
        if (runs++ == 0) {
            f.db.run(QStringLiteral("KILL CONNECTION %1").arg(f.conn.threadId()));
            try {
                f.conn.execute("DO 1");
            } catch (const DbError&) {
            }
        }
    });
    QCOMPARE(runs, 2);
    QCOMPARE(f.db.column("SELECT TIP FROM Ktgtip"), QStringList{"Anyag"});
    QCOMPARE(entries(f.db).size(), 1);
    f.db.run("DELETE FROM Ktgtip");
    f.db.run("DELETE FROM Naplo");
    types.refresh();
    // Without the journal (journaling off) a write leaves no entry either.
    f.conn.journaling = false;
    types.append();
    types.fieldByName("TIP").setAsString("Munka");
    types.post();
    QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM Naplo").toInt(), 0);
}

void JournalTest::aBatchIsOneEntry() {
    Fixture f;
    Table costs(&f.conn, "Bazisktg", {"NEV"});
    costs.open();
    std::vector<std::vector<QVariant>> rows;
    for (int i = 0; i < 500; ++i) rows.push_back({QStringLiteral("Tétel %1").arg(i), 10.0 + i});
    costs.insertBatch({"NEV", "EGYSAR"}, rows, journal::kImport, "\"fájl\":\"a.csv\"");
    const QStringList all = entries(f.db);
    QCOMPARE(all.size(), 1);
    const QJsonObject o = json(all[0].section(u'|', 3));
    QCOMPARE(all[0].section(u'|', 0, 2), QStringLiteral("Bazisktg|-|import"));
    QCOMPARE(o.value("fájl").toString(), QStringLiteral("a.csv"));
    QCOMPARE(o.value("tárolt sorok").toInt(), 500);
    QCOMPARE(o.value("első kulcs").toInt(), f.db.scalar("SELECT MIN(AZ) FROM Bazisktg").toInt());
    QCOMPARE(o.value("utolsó kulcs").toInt(), f.db.scalar("SELECT MAX(AZ) FROM Bazisktg").toInt());
}

void JournalTest::jsonOfAwkwardValues() {
    const std::vector<FieldDef> defs{{"A", FieldType::Text}, {"B", FieldType::Real}, {"C", FieldType::Integer},
                                     {"AZ", FieldType::Integer}};
    // A row leaves out NULLs and the key; texts keep every character, escaped as JSON wants.
    QCOMPARE(rowJson(defs, {QString("ő\t\"\\\x01"), 0.1, qint64(-7), qint64(5)}, 3),
             QByteArray("{\"A\":\"ő\\t\\\"\\\\\\u0001\",\"B\":0.1,\"C\":-7}"));
    QCOMPARE(rowJson(defs, {QVariant(), std::nan(""), QVariant(), qint64(5)}, 3), QByteArray("{\"B\":null}"));
    // A change holds the columns that differ; none differing is no change.
    const std::vector<FieldDef> two{{"A", FieldType::Text}, {"B", FieldType::Real}};
    QCOMPARE(changeJson(two, {QString("x"), 127.0}, {QString("x"), 254.0}), QByteArray("{\"B\":[127,254]}"));
    QCOMPARE(changeJson(two, {QVariant(), 1.0}, {QString(""), QVariant()}), QByteArray("{\"A\":[null,\"\"],\"B\":[1,null]}"));
    QCOMPARE(changeJson(two, {QString("x"), 1.0}, {QString("x"), 1.0}), QByteArray());
    for (const QByteArray& j : {rowJson(defs, {QString("ő\n"), 1e300, qint64(1), qint64(2)}, 3)})
        QVERIFY(!QJsonDocument::fromJson(j).isNull());
}

void JournalTest::aLostCommitAnswerIsStoredOnce_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("inUnit");
    QTest::addColumn<int>("foundStored");
    QTest::newRow("answer lost, unit") << int(CommitProxy::Fault::DropCommitAnswer) << true << 1;
    QTest::newRow("answer lost, single post") << int(CommitProxy::Fault::DropCommitAnswer) << false << 1;
    QTest::newRow("commit never sent, unit") << int(CommitProxy::Fault::DropCommit) << true << 0;
    QTest::newRow("commit never sent, single post") << int(CommitProxy::Fault::DropCommit) << false << 0;
}

void JournalTest::aLostCommitAnswerIsStoredOnce() {
    QFETCH(int, fault);
    QFETCH(bool, inUnit);
    QFETCH(int, foundStored);
    ProxiedFixture f;
    TestDb& db = f.db;
    CommitProxy& proxy = f.proxy;
    Connection& conn = f.conn;
    Table types(&conn, "Ktgtip", {"TIP"});
    Table cats(&conn, "Ktgkat", {"KAT"});
    types.open();
    cats.open();
    int asked = 0;
    proxy.arm(CommitProxy::Fault(fault));
    auto write = [&] {
        types.append();
        types.fieldByName("TIP").setAsString("Anyag");
        types.post();
        if (inUnit) {
            cats.append();
            cats.fieldByName("KAT").setAsString("Építés");
            cats.post();
        }
    };
    if (inUnit) {
        conn.runUnit(write, [&](const DbError&) {
            ++asked;
            return ErrorAction::Fail;
        });
    } else {
        write();
    }
    QCOMPARE(proxy.faults(), 1);
    QCOMPARE(asked, 0);
    QCOMPARE(conn.unitsFoundStored(), foundStored);
    QCOMPARE(db.column("SELECT TIP FROM Ktgtip"), QStringList{"Anyag"});
    QCOMPARE(db.column("SELECT KAT FROM Ktgkat"), inUnit ? QStringList{"Építés"} : QStringList{});
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Naplo").toInt(), inUnit ? 2 : 1);
    QCOMPARE(db.scalar("SELECT COUNT(DISTINCT EGYSEG) FROM Naplo").toInt(), 1);
    // The program's own copy shows the row once, as after a normal store.
    QCOMPARE(types.recordCount(), 1);
    QCOMPARE(types.fieldByName("TIP").asString(), QStringLiteral("Anyag"));
    QCOMPARE(types.currentKey(), db.scalar("SELECT AZ FROM Ktgtip").toLongLong());
}

void JournalTest::aUnitWithoutEntriesOfItsOwnIsFoundByWhatItStored_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("foundStored");
    QTest::newRow("answer lost") << int(CommitProxy::Fault::DropCommitAnswer) << 1;
    QTest::newRow("commit never sent") << int(CommitProxy::Fault::DropCommit) << 0;
}

void JournalTest::aUnitWithoutEntriesOfItsOwnIsFoundByWhatItStored() {
    // A unit that writes its journal row itself (as a restore does, into the database it restores):
    // the row it names is looked up after a lost COMMIT answer, and the unit is stored once.
    QFETCH(int, fault);
    QFETCH(int, foundStored);
    ProxiedFixture f;
    Connection& conn = f.conn;
    f.proxy.arm(CommitProxy::Fault(fault));
    int asked = 0;
    conn.runUnit(
        [&] {
            const QByteArray unit = conn.quoteUtf8(conn.unitId().toStdString());
            conn.storedWhen("SELECT 1 FROM `Naplo` WHERE `EGYSEG` = " + unit);
            conn.execute("INSERT INTO `Naplo` (`IDO`,`FIOK`,`GEP`,`EGYSEG`,`MUVELET`,`ADATOK`) VALUES "
                         "(NOW(6),CONVERT(CURRENT_USER() USING latin2),'gép'," + unit + ",'visszatöltés','{}')");
        },
        [&](const DbError&) {
            ++asked;
            return ErrorAction::Fail;
        });
    QCOMPARE(f.proxy.faults(), 1);
    QCOMPARE(asked, 0);
    QCOMPARE(conn.unitsFoundStored(), foundStored);
    QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM Naplo").toInt(), 1);
}

void JournalTest::aCommitWhoseAnswerNeverComesIsLookedUpAfterTheWait() {
    // The COMMIT reaches the server, and then nothing more comes back over the connection, which
    // stays open (a cable cut without a word): after the answer's wait the session is given up as
    // lost, the unit is looked up on a new one, found stored and not written again, and nothing asks.
    ProxiedFixture f;
    f.conn.disconnect();
    f.conn.readTimeout = 2;
    f.conn.connect();
    Table types(&f.conn, "Ktgtip", {"TIP"});
    types.open();
    int asked = 0;
    types.onPostError = [&](Dataset&, const DbError&) {
        ++asked;
        return ErrorAction::Fail;
    };
    f.proxy.arm(CommitProxy::Fault::HoldCommitAnswer);
    types.append();
    types.fieldByName("TIP").setAsString("Anyag");
    QVERIFY_THROWS_NO_EXCEPTION(types.post());
    QCOMPARE(f.proxy.faults(), 1);
    QCOMPARE(asked, 0);
    QCOMPARE(f.conn.unitsFoundStored(), 1);
    QCOMPARE(f.db.column("SELECT TIP FROM Ktgtip"), QStringList{"Anyag"});
    QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM Naplo").toInt(), 1);
    QCOMPARE(types.recordCount(), 1);
    QCOMPARE(types.fieldByName("TIP").asString(), QString("Anyag"));
}

void JournalTest::aServerThatCannotBeReachedIsToldInTheProgramsWords() {
    // No server at the port, and one that closes every new connection at once.
    ProxiedFixture f;
    const int closedPort = [] {
        // A port of loopback that was free a moment ago, and is closed again.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
        ::close(s);
        return int(ntohs(a.sin_port));
    }();
    f.proxy.setServerDown(true);
    struct Case {
        int port;
        QString told;
    };
    const Case cases[] = {
        {closedPort, QStringLiteral("Az adatbázis-kiszolgáló nem érhető el (")},
        {f.proxy.port(), QStringLiteral("A kapcsolat az adatbázis-kiszolgálóval megszakadt (")},
    };
    for (const Case& c : cases) {
        Connection other(QStringLiteral("journal_unreachable_%1").arg(c.port));
        f.db.configure(other);
        other.server = QStringLiteral("127.0.0.1");
        other.port = c.port;
        QString told;
        int code = 0;
        try {
            other.connect();
        } catch (const DbError& e) {
            told = e.message();
            code = e.code();
        }
        QVERIFY2(told.startsWith(c.told) && told.endsWith(QStringLiteral(") !")), qPrintable(told));
        QVERIFY(Connection::isServerUnavailable(code));
    }
}

void JournalTest::aRetryAfterALostAnswerLooksTheWriteUpFirst_data() {
    QTest::addColumn<QString>("write");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("foundStored");
    const int lost = int(CommitProxy::Fault::DropCommitAnswer), unsent = int(CommitProxy::Fault::DropCommit);
    QTest::newRow("new row, answer lost") << "new" << lost << 1;
    QTest::newRow("new row, commit never sent") << "new" << unsent << 0;
    QTest::newRow("change, answer lost") << "change" << lost << 1;
    QTest::newRow("removal, answer lost") << "removal" << lost << 1;
    QTest::newRow("removal, commit never sent") << "removal" << unsent << 0;
}

void JournalTest::aRetryAfterALostAnswerLooksTheWriteUpFirst() {
    // A write of its own whose COMMIT answer is lost while the server is down: the look-up finds no
    // server, and the table's question is asked. Its Retry, once the server is back, looks the
    // write up before anything else: stored, it is not written again; not stored, it is written once.
    QFETCH(QString, write);
    QFETCH(int, fault);
    QFETCH(int, foundStored);
    ProxiedFixture f;
    f.db.run("INSERT INTO Ktgtip (TIP) VALUES ('Bér'), ('Gép')");
    Table types(&f.conn, "Ktgtip", {"TIP"});
    types.open();
    QVERIFY(types.locate("TIP", "Bér"));
    const qint64 berKey = types.currentKey();
    QStringList asked;
    auto retry = [&](const char* what) {
        return [&asked, &f, what](Dataset&, const DbError&) {
            asked << QString::fromLatin1(what);
            f.proxy.setServerDown(false);
            return ErrorAction::Retry;
        };
    };
    types.onPostError = retry("post");
    types.onDeleteError = retry("delete");
    // The open session stays; any new one finds no server until the question is answered.
    f.proxy.arm(CommitProxy::Fault(fault));
    f.proxy.setServerDown(true);
    auto store = [&] {
        if (write == "new") {
            types.append();
            types.fieldByName("TIP").setAsString("Anyag");
            types.post();
        } else if (write == "change") {
            types.edit();
            types.fieldByName("TIP").setAsString("Bérek");
            types.post();
        } else {
            types.deleteRecord();
        }
    };
    QVERIFY_THROWS_NO_EXCEPTION(store());
    QCOMPARE(f.proxy.faults(), 1);
    QCOMPARE(asked, QStringList{write == "removal" ? "delete" : "post"});
    QCOMPARE(f.conn.unitsFoundStored(), foundStored);
    const QStringList expected = write == "new"      ? QStringList{"Anyag", "Bér", "Gép"}
                                 : write == "change" ? QStringList{"Bérek", "Gép"}
                                                     : QStringList{"Gép"};
    QCOMPARE(f.db.column("SELECT TIP FROM Ktgtip ORDER BY TIP"), expected);
    QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM Naplo").toInt(), 1);
    // The table as after a normal store: the rows once, the stored row current with its own key.
    QCOMPARE(types.recordCount(), int(expected.size()));
    QVERIFY(!types.editing());
    if (write == "removal") {
        QCOMPARE(types.fieldByName("TIP").asString(), QStringLiteral("Gép"));
    } else {
        const QString tip = write == "new" ? "Anyag" : "Bérek";
        QCOMPARE(types.fieldByName("TIP").asString(), tip);
        QCOMPARE(types.currentKey(), f.db.scalar("SELECT AZ FROM Ktgtip WHERE TIP = ?", {tip}).toLongLong());
        if (write == "change") QCOMPARE(types.currentKey(), berKey);
    }
}

QTEST_MAIN(JournalTest)
#include "journal_test.moc"
