// Units of work, a connection the server dropped, the keys of stored rows, and what the server is
// never sent.
#include <QDeadlineTimer>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <thread>

#include "connection.h"
#include "testdb.h"

using namespace zormina;
using zormina::test::TestDb;

namespace {

QStringList column(Dataset& ds, const QString& field) {
    QStringList out;
    for (int i = 0; i < ds.recordCount(); ++i) out << ds.viewValue(i, ds.fieldIndex(field)).toString();
    return out;
}

struct Fixture {
    TestDb db;
    Connection conn{QStringLiteral("unit_test_%1").arg(quintptr(this))};
    Fixture() {
        db.createSchema();
        db.configure(conn);
        conn.connect();
    }
    // Another workstation's administrator ends this program's session, as wait_timeout or a server
    // restart would.
    void killSession() {
        const qint64 id = conn.threadId();
        QVERIFY(id > 0);
        db.run(QStringLiteral("KILL %1").arg(id));
    }
};

void appendType(Table& t, const QString& text) {
    t.append();
    t.fieldByName("TIP").setAsString(text);
    t.post();
}

}  // namespace

class UnitOfWorkTest : public QObject {
    Q_OBJECT
private slots:
    void changesShowInMemoryOnlyAfterTheCommit();
    void aFailedUnitLeavesNothing();
    void aStepAfterTheCommitThatFailsSaysTheDataWereStored();
    void retryRunsTheWholeUnitAgain();
    void droppedConnectionIsOpenedAgain();
    void unreachableServerAsksTheQuestion();
    void lockWaitOfAWriteOfItsOwnAsksOnce_data();
    void lockWaitOfAWriteOfItsOwnAsksOnce();
    void deadlockRunsTheUnitAgainWithoutAQuestion();
    void otherServersAreTriedInOrder();
    void serverListEntries();
    void batchKeysAreTheServers();
    void batchKeysAreTheServersWhileAnotherSessionInserts();
    void localDataOnlyForTheProgramsOwnStatement();
    void changeOrDeleteOfAVanishedRowIsAnError();
    void aRowFoundGoneIsReadAgainOnceTheUnitEnds_data();
    void aRowFoundGoneIsReadAgainOnceTheUnitEnds();
    void aRowFoundGoneLeavesALongTableReadAgainInTheSameUnit();
    void textsTheColumnCannotHoldNeverReachTheServer();
    void rereadOfATableEmptyAtOpeningHasACurrentRow();
    void aCompoundStatementFailingPastItsRowsFails();
};

void UnitOfWorkTest::changesShowInMemoryOnlyAfterTheCommit() {
    Fixture f;
    f.db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyag'), ('Munka'), ('Szállítás')");
    Table t(&f.conn, "Ktgtip", {"TIP"});
    Table k(&f.conn, "Ktgkat", {"KAT"});
    t.open();
    k.open();
    int posts = 0;
    t.afterPost = [&](Dataset&) { ++posts; };
    QVERIFY(t.locate("TIP", "Munka"));
    const qint64 munka = t.currentKey();

    f.conn.runUnit([&] {
        appendType(t, "Gép");
        QVERIFY(t.locateKey(munka));
        t.edit();
        t.fieldByName("TIP").setAsString("Munkadíj");
        t.post();
        QVERIFY(t.locate("TIP", "Szállítás"));
        t.deleteRecord();
        t.setStoredValues(munka, {{"TIP", "Munkadíj 2"}});
        k.append();
        k.fieldByName("KAT").setAsString("Építés");
        k.post();
        k.refresh();
        // On the server, inside the transaction: all of it; in memory: nothing yet.
        QCOMPARE(column(t, "TIP"), (QStringList{"Anyag", "Munka", "Szállítás"}));
        QCOMPARE(k.recordCount(), 0);
        QCOMPARE(posts, 0);
        QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM Ktgtip").toInt(), 3);  // others do not see it yet
    });
    QCOMPARE(column(t, "TIP"), (QStringList{"Anyag", "Gép", "Munkadíj 2"}));
    QCOMPARE(posts, 2);
    QCOMPARE(k.recordCount(), 1);  // the re-read stands in for the post: no row twice
    QCOMPARE(f.db.column("SELECT TIP FROM Ktgtip ORDER BY TIP"), (QStringList{"Anyag", "Gép", "Munkadíj"}));
}

void UnitOfWorkTest::aFailedUnitLeavesNothing() {
    Fixture f;
    f.db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyag')");
    Table t(&f.conn, "Ktgtip", {"TIP"});
    t.open();
    struct Case {
        const char* what;
        ErrorAction answer;
        bool aborts;
    };
    for (const Case& c : {Case{"given up", ErrorAction::Abort, true}, Case{"failed", ErrorAction::Fail, false}}) {
        int asked = 0;
        auto run = [&] {
            f.conn.runUnit(
                [&] {
                    appendType(t, "Gép");
                    t.first();
                    t.edit();
                    t.fieldByName("TIP").setAsString("Anyagok");
                    throw DbError("a later write of the unit failed");
                },
                [&](const DbError&) {
                    ++asked;
                    return c.answer;
                });
        };
        if (c.aborts)
            QVERIFY_THROWS_EXCEPTION(AbortError, run());
        else
            QVERIFY_THROWS_EXCEPTION(DbError, run());
        QVERIFY2(asked == 1, c.what);
        QVERIFY2(t.state() == Dataset::State::Browse, c.what);
        QVERIFY2(column(t, "TIP") == QStringList{"Anyag"}, c.what);
        QVERIFY2(f.db.column("SELECT TIP FROM Ktgtip") == QStringList{"Anyag"}, c.what);
    }
}

void UnitOfWorkTest::aStepAfterTheCommitThatFailsSaysTheDataWereStored() {
    // The re-read of a table queued in the unit fails after the COMMIT (its table is gone by then):
    // the steps queued after it still run, and the error says that the data were stored.
    Fixture f;
    Table t(&f.conn, "Ktgtip", {"TIP"});
    Table k(&f.conn, "Ktgkat", {"KAT"});
    t.open();
    k.open();
    QString message;
    try {
        f.conn.runUnit([&] {
            k.refresh();
            appendType(t, "Gép");
            f.db.run("DROP TABLE Ktgkat");
        });
        QFAIL("no error");
    } catch (const FinalError& e) {
        message = e.message();
    }
    QVERIFY2(message.startsWith(QStringLiteral("Az adatok tárolása megtörtént, de a megjelenített adatok frissítése nem "
                                               "sikerült (")),
             qPrintable(message));
    QCOMPARE(f.db.column("SELECT TIP FROM Ktgtip"), QStringList{"Gép"});
    QCOMPARE(column(t, "TIP"), QStringList{"Gép"});
    QCOMPARE(t.fieldByName("TIP").asString(), QString("Gép"));
}

void UnitOfWorkTest::retryRunsTheWholeUnitAgain() {
    Fixture f;
    f.db.run("INSERT INTO Project (NEV, AKTKTG) VALUES ('Híd', 100)");
    Table p(&f.conn, "Project", {"NEV"});
    Table h(&f.conn, "Projosszktg", {"FELHDAT"});
    p.open();
    h.open();
    QSqlDatabase other = f.db.other();
    QSqlQuery lock(other);
    QVERIFY(lock.exec("LOCK TABLES Projosszktg WRITE"));
    int runs = 0, asked = 0;
    // The totals are read with a lock inside the unit; the history row is blocked the first time.
    f.conn.runUnit(
        [&] {
            ++runs;
            f.conn.exec("UPDATE Project SET AKTKTG = COALESCE(AKTKTG, 0) + 27 WHERE NEV = 'Híd'");
            double total = 0;
            f.conn.select("SELECT AKTKTG FROM Project WHERE NEV = 'Híd' FOR UPDATE", [](const auto&) {},
                          [&](const std::string_view* cells, const bool*) { std::memcpy(&total, cells[0].data(), 8); });
            h.append();
            h.fieldByName("PROJNEV").setAsString("Híd");
            h.fieldByName("AKTKTG").setAsFloat(total);
            h.post();
        },
        [&](const DbError&) {
            if (++asked == 1) QSqlQuery(other).exec("UNLOCK TABLES");
            return ErrorAction::Retry;
        });
    QCOMPARE(runs, 2);
    QCOMPARE(asked, 1);
    // Once, not twice: the first run was rolled back whole.
    QCOMPARE(f.db.scalar("SELECT AKTKTG FROM Project").toDouble(), 127.0);
    QCOMPARE(f.db.column("SELECT AKTKTG FROM Projosszktg"), QStringList{"127"});
    QCOMPARE(h.recordCount(), 1);
}

void UnitOfWorkTest::droppedConnectionIsOpenedAgain() {
    Fixture f;
    f.conn.sessionStatements << "SET SESSION sql_mode = 'STRICT_ALL_TABLES'";
    f.conn.disconnect();
    f.conn.connect();
    Table t(&f.conn, "Ktgtip", {"TIP"});
    t.open();
    int asked = 0;
    t.onPostError = [&](Dataset&, const DbError&) {
        ++asked;
        return ErrorAction::Abort;
    };

    // A single post, a unit, a read and an edit, each after the session was ended.
    f.killSession();
    appendType(t, "Anyag");
    f.killSession();
    f.conn.runUnit([&] {
        appendType(t, "Gép");
        appendType(t, "Munka");
    });
    f.killSession();
    t.refresh();
    f.killSession();
    QVERIFY(t.locate("TIP", "Gép"));
    t.edit();
    t.fieldByName("TIP").setAsString("Gépek");
    t.post();

    QCOMPARE(asked, 0);
    QCOMPARE(f.conn.reconnects(), 4);
    QCOMPARE(f.db.column("SELECT TIP FROM Ktgtip ORDER BY TIP"), (QStringList{"Anyag", "Gépek", "Munka"}));
    QCOMPARE(column(t, "TIP"), (QStringList{"Anyag", "Gépek", "Munka"}));
    // The new session has the same settings.
    QStringList settings;
    f.conn.select("SELECT @@SESSION.sql_mode, @@SESSION.innodb_lock_wait_timeout", [](const auto&) {},
                  [&](const std::string_view* cells, const bool*) {
                      settings << QString::fromUtf8(cells[0].data(), qsizetype(cells[0].size()));
                      qint64 n = 0;
                      std::memcpy(&n, cells[1].data(), 8);
                      settings << QString::number(n);
                  });
    QCOMPARE(settings, (QStringList{"STRICT_ALL_TABLES", "1"}));
}

void UnitOfWorkTest::lockWaitOfAWriteOfItsOwnAsksOnce_data() {
    QTest::addColumn<bool>("removal");
    QTest::addColumn<int>("answer");
    for (const bool removal : {false, true}) {
        const char* w = removal ? "removal" : "change";
        QTest::newRow(qPrintable(QString("%1, yes").arg(w))) << removal << int(ErrorAction::Retry);
        QTest::newRow(qPrintable(QString("%1, no").arg(w))) << removal << int(ErrorAction::Abort);
        QTest::newRow(qPrintable(QString("%1, no question").arg(w))) << removal << int(ErrorAction::Fail);
    }
}

// Another workstation holds the row's lock past the wait: the table's question once per try. Yes
// (the lock gone by then) stores the write once; No gives the change up and leaves the row as
// stored; a handler that fails keeps what was typed, in edit.
void UnitOfWorkTest::lockWaitOfAWriteOfItsOwnAsksOnce() {
    QFETCH(bool, removal);
    QFETCH(int, answer);
    Fixture f;
    f.db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyag'), ('Gép')");
    Table t(&f.conn, "Ktgtip", {"TIP"});
    t.open();
    QVERIFY(t.locate("TIP", "Anyag"));
    QSqlDatabase other = f.db.other();
    QSqlQuery lock(other);
    int asked = 0;
    auto handler = [&](Dataset&, const DbError& e) {
        ++asked;
        qInfo("asked: %d %s", e.code(), qPrintable(e.message()));
        if (ErrorAction(answer) == ErrorAction::Retry) QSqlQuery(other).exec("ROLLBACK");
        return ErrorAction(answer);
    };
    t.onPostError = handler;
    t.onDeleteError = handler;
    if (!removal) {
        t.edit();
        t.fieldByName("TIP").setAsString("Anyagok");
    }
    QVERIFY(lock.exec("START TRANSACTION"));
    QVERIFY(lock.exec("SELECT * FROM Ktgtip WHERE TIP = 'Anyag' FOR UPDATE"));
    bool aborted = false, failed = false;
    try {
        if (removal)
            t.deleteRecord();
        else
            t.post();
    } catch (const AbortError&) {
        aborted = true;
    } catch (const DbError&) {
        failed = true;
    }
    QSqlQuery(other).exec("ROLLBACK");
    QCOMPARE(asked, 1);
    QCOMPARE(aborted, ErrorAction(answer) == ErrorAction::Abort);
    QCOMPARE(failed, ErrorAction(answer) == ErrorAction::Fail);
    const QString changed = removal ? "Gép" : "Anyagok|Gép";
    const QString stored = ErrorAction(answer) == ErrorAction::Retry ? changed : "Anyag|Gép";
    QCOMPARE(f.db.column("SELECT TIP FROM Ktgtip ORDER BY TIP").join('|'), stored);
    QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM Naplo").toInt(),
             ErrorAction(answer) == ErrorAction::Retry ? 1 : 0);
    if (!removal && ErrorAction(answer) == ErrorAction::Fail) {
        QCOMPARE(t.state(), Dataset::State::Edit);
        QCOMPARE(t.fieldByName("TIP").asString(), QString("Anyagok"));
    } else {
        QCOMPARE(t.state(), Dataset::State::Browse);
        QCOMPARE(column(t, "TIP").join('|'), stored);
    }
}

void UnitOfWorkTest::unreachableServerAsksTheQuestion() {
    Fixture f;
    Table t(&f.conn, "Ktgtip", {"TIP"});
    t.open();
    const int port = f.conn.port;
    QStringList asked;
    t.onPostError = [&](Dataset&, const DbError& e) {
        asked << e.message();
        if (asked.size() == 2) f.conn.port = port;  // the network is back
        return ErrorAction::Retry;
    };
    f.conn.port = 1;  // nothing listens there
    f.killSession();
    appendType(t, "Anyag");
    QCOMPARE(asked.size(), 2);
    QCOMPARE(f.db.column("SELECT TIP FROM Ktgtip"), QStringList{"Anyag"});
    QCOMPARE(column(t, "TIP"), QStringList{"Anyag"});
}

void UnitOfWorkTest::deadlockRunsTheUnitAgainWithoutAQuestion() {
    // Another workstation and this one take two project rows in opposite orders: the server ends
    // this one's unit with a deadlock, which is run again by itself, not asked about.
    Fixture f;
    f.db.run("INSERT INTO Project (NEV, AKTKTG) VALUES ('Híd', 0), ('Út', 0)");
    f.db.run("INSERT INTO Tmp (A) VALUES ('1'), ('2'), ('3'), ('4'), ('5'), ('6'), ('7'), ('8')");
    Connection other(QStringLiteral("unit_test_deadlock_%1").arg(quintptr(this)));
    f.db.configure(other);
    other.lockWaitTimeout = 20;
    other.connect();
    f.conn.disconnect();
    f.conn.lockWaitTimeout = 20;
    f.conn.connect();
    auto waiting = [&] {
        return f.db.scalar("SELECT COUNT(*) FROM information_schema.INNODB_LOCK_WAITS").toInt();
    };
    // The other holds Út, with more written than this unit (so that this unit is the one the server
    // ends), and then waits for Híd.
    std::atomic<bool> wantHid{false};
    std::thread second;
    int runs = 0, asked = 0;
    f.conn.runUnit(
        [&] {
            ++runs;
            f.conn.exec("UPDATE Project SET AKTKTG = AKTKTG + 1 WHERE NEV = 'Híd'");
            if (runs == 1) {
                second = std::thread([&] {
                    other.runUnit([&] {
                        other.exec("UPDATE Tmp SET B = 'x'");
                        other.exec("UPDATE Project SET AKTKTG = AKTKTG + 10 WHERE NEV = 'Út'");
                        wantHid = true;
                        other.exec("UPDATE Project SET AKTKTG = AKTKTG + 10 WHERE NEV = 'Híd'");
                    });
                });
                QDeadlineTimer deadline(20000);
                while (!(wantHid && waiting() > 0) && !deadline.hasExpired()) QThread::msleep(20);
            }
            f.conn.exec("UPDATE Project SET AKTKTG = AKTKTG + 1 WHERE NEV = 'Út'");
        },
        [&](const DbError& e) {
            qWarning("asked: %s", qPrintable(e.message()));
            ++asked;
            return ErrorAction::Abort;
        });
    second.join();
    QCOMPARE(asked, 0);
    QCOMPARE(runs, 2);
    QCOMPARE(f.conn.conflictReruns(), 1);
    // Each unit once, whole.
    QCOMPARE(f.db.column("SELECT AKTKTG FROM Project ORDER BY NEV"), (QStringList{"11", "11"}));
}

void UnitOfWorkTest::otherServersAreTriedInOrder() {
    // The login's server does not answer; of the others, the first that does takes the session, also
    // when it is opened again.
    Fixture f;
    f.conn.disconnect();
    const int port = f.conn.port;
    f.conn.port = 1;  // nothing listens there
    f.conn.otherServers = {{QStringLiteral("127.0.0.1"), 2}, {f.conn.server, port}, {f.conn.server, 0}};
    f.conn.sessionStatements << "SET SESSION sql_mode = 'STRICT_ALL_TABLES'";
    f.conn.connect();
    QCOMPARE(f.conn.sessionServer()->port, port);
    Table t(&f.conn, "Ktgtip", {"TIP"});
    t.open();
    int asked = 0;
    t.onPostError = [&](Dataset&, const DbError&) {
        ++asked;
        return ErrorAction::Abort;
    };
    f.killSession();
    appendType(t, "Anyag");
    QCOMPARE(asked, 0);
    QCOMPARE(f.conn.reconnects(), 1);
    QCOMPARE(f.conn.sessionServer()->port, port);
    QCOMPARE(f.db.column("SELECT TIP FROM Ktgtip"), QStringList{"Anyag"});
    QString mode;
    f.conn.select("SELECT @@SESSION.sql_mode", [](const auto&) {},
                  [&](const std::string_view* cells, const bool*) { mode = QString::fromUtf8(cells[0].data(), qsizetype(cells[0].size())); });
    QCOMPARE(mode, QStringLiteral("STRICT_ALL_TABLES"));
    // A server that answers with a refusal is the answer: a wrong password is not tried elsewhere.
    f.conn.disconnect();
    f.conn.port = port;
    f.conn.password += "x";
    QVERIFY_THROWS_EXCEPTION(DbError, f.conn.connect());
    // None answers: the error of the login's server.
    f.conn.port = 1;
    f.conn.otherServers = {{QStringLiteral("127.0.0.1"), 2}};
    try {
        f.conn.connect();
        QFAIL("connected");
    } catch (const DbError& e) {
        QVERIFY2(Connection::isServerUnavailable(e.code()), qPrintable(e.message()));
        QVERIFY(!f.conn.connected());
    }
}

void UnitOfWorkTest::serverListEntries() {
    struct Case {
        QStringList entries;
        QList<ServerAddress> servers;  // empty with bad: refused
        bool bad = false;
    };
    const Case cases[] = {
        {{"db2", " db3:3307 ", "", "10.0.0.4:13306"}, {{"db2", 0}, {"db3", 3307}, {"10.0.0.4", 13306}}},
        {{"[::1]:3307", "[fe80::2]", "fe80::3"}, {{"::1", 3307}, {"fe80::2", 0}, {"fe80::3", 0}}},
        {{"db2:port"}, {}, true},
        {{"db2:0"}, {}, true},
        {{"db2:70000"}, {}, true},
        {{":3306"}, {}, true},
        {{"db 2"}, {}, true},
        {{"[::1]3307"}, {}, true},
    };
    for (const Case& c : cases) {
        if (c.bad) {
            QVERIFY_THROWS_EXCEPTION(DbError, parseServerList(c.entries));
            continue;
        }
        const auto servers = parseServerList(c.entries);
        QCOMPARE(servers.size(), c.servers.size());
        for (qsizetype i = 0; i < servers.size(); ++i) {
            QCOMPARE(servers[i].host, c.servers[i].host);
            QCOMPARE(servers[i].port, c.servers[i].port);
        }
    }
}

void UnitOfWorkTest::batchKeysAreTheServers() {
    Fixture f;
    // Keys two apart, as on a replicated server; another workstation's row in between.
    f.conn.sessionStatements << "SET SESSION auto_increment_increment = 2";
    f.conn.disconnect();
    f.conn.connect();
    f.db.run("INSERT INTO Bazisktg (NEV) VALUES ('Régi')");
    Table t(&f.conn, "Bazisktg", {"NEV"});
    t.open();
    std::vector<std::vector<QVariant>> rows;
    for (const char* n : {"Cement", "Homok", "Kavics", "Tégla"}) rows.push_back({QString::fromUtf8(n), 1.0});
    t.insertBatch({"NEV", "EGYSAR"}, rows);
    for (int i = 0; i < t.recordCount(); ++i) {
        t.moveTo(i);
        QCOMPARE(f.db.scalar("SELECT NEV FROM Bazisktg WHERE AZ = ?", {t.currentKey()}).toString(),
                 t.fieldByName("NEV").asString());
    }
    QVERIFY(t.locate("NEV", "Kavics"));
    t.deleteRecord();
    QCOMPARE(f.db.column("SELECT NEV FROM Bazisktg ORDER BY NEV"), (QStringList{"Cement", "Homok", QStringLiteral("Régi"), QStringLiteral("Tégla")}));
}

namespace {

// How many statements of a kind the session ran ("Com_load", "Com_insert").
qint64 statements(Connection& c, const char* name) {
    qint64 n = -1;
    c.select(QByteArray("SHOW SESSION STATUS LIKE '") + name + "'", [](const std::vector<FieldDef>&) {},
             [&](const std::string_view* cells, const bool*) { n = QByteArray(cells[1].data(), qsizetype(cells[1].size())).toLongLong(); });
    return n;
}

}  // namespace

void UnitOfWorkTest::batchKeysAreTheServersWhileAnotherSessionInserts() {
    // Another workstation inserts rows without pause while a batch is stored, by LOAD DATA and by
    // INSERT statements in turn; keys three apart here, one apart there. Every row of the batch is
    // held with the key the server gave that very row.
    Fixture f;
    f.conn.sessionStatements << "SET SESSION auto_increment_increment = 3";
    f.conn.disconnect();
    f.conn.connect();
    Connection other(QStringLiteral("unit_test_other_%1").arg(quintptr(this)));
    f.db.configure(other);
    other.connect();
    Table t(&f.conn, "Bazisktg", {"NEV"});
    t.open();
    for (const bool viaLoadData : {true, false}) {
        if (!viaLoadData) f.conn.setLocalDataRefused();
        std::atomic<bool> stop{false};
        std::atomic<int> inserted{0};
        std::thread writer([&] {
            while (!stop) {
                other.exec(QStringLiteral("INSERT INTO Bazisktg (NEV) VALUES ('Másik gép')"));
                ++inserted;
            }
        });
        while (inserted < 20) std::this_thread::yield();
        const int before = inserted;
        std::vector<std::vector<QVariant>> rows;
        for (int i = 0; i < 5000; ++i)
            rows.push_back({QStringLiteral("%1 %2").arg(viaLoadData ? "Betöltött" : "Beszúrt").arg(i, 4, 10, QChar('0')), 1.0});
        const qint64 loads = statements(f.conn, "Com_load"), inserts = statements(f.conn, "Com_insert");
        t.insertBatch({"NEV", "EGYSAR"}, rows);
        const qint64 loadsAfter = statements(f.conn, "Com_load"), insertsAfter = statements(f.conn, "Com_insert");
        const int during = inserted - before;
        stop = true;
        writer.join();
        QVERIFY(during > 0);
        // LOAD DATA only where it gives its rows consecutive keys: not on a cluster, whose nodes take
        // auto-increment locks in the interleaved mode.
        if (viaLoadData && f.db.scalar("SELECT @@GLOBAL.innodb_autoinc_lock_mode").toInt() != 2) {
            QCOMPARE(loadsAfter - loads, 1);
            QCOMPARE(insertsAfter - inserts, 1);  // the journal's entry of the batch
        } else {
            QCOMPARE(loadsAfter - loads, 0);
            QVERIFY(insertsAfter - inserts >= 1);
        }
        QHash<qint64, QString> onServer;
        for (const QString& s : f.db.column("SELECT CONCAT(AZ, '|', NEV) FROM Bazisktg"))
            onServer.insert(s.section(u'|', 0, 0).toLongLong(), s.section(u'|', 1));
        int mine = 0;
        for (int i = 0; i < t.recordCount(); ++i) {
            t.moveTo(i);
            const QString name = t.fieldByName("NEV").asString();
            QVERIFY2(name != QStringLiteral("Másik gép"), "another session's row joined the table");
            QCOMPARE(onServer.value(t.currentKey()), name);
            ++mine;
        }
        QCOMPARE(mine, viaLoadData ? 5000 : 10000);
    }
}

void UnitOfWorkTest::localDataOnlyForTheProgramsOwnStatement() {
    Fixture f;
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write("Titok\n");
    file.close();
    const QByteArray path = file.fileName().toUtf8();
    auto rows = [&] { return f.db.column("SELECT A FROM Tmp"); };
    const Connection::LocalDataSource source = [](std::string& out) {
        out += "Saját\n";
        return false;
    };

    // A statement that names a file of this machine gets nothing from it.
    QVERIFY_THROWS_EXCEPTION(DbError, f.conn.runUnit([&] {
        f.conn.execute("LOAD DATA LOCAL INFILE '" + path + "' INTO TABLE Tmp CHARACTER SET utf8mb4 (A)");
    }));
    QCOMPARE(rows(), QStringList());
    // The data armed for one name is not handed out for another.
    QVERIFY_THROWS_EXCEPTION(DbError, f.conn.runUnit([&] {
        f.conn.loadLocalData("LOAD DATA LOCAL INFILE '" + path + "' INTO TABLE Tmp CHARACTER SET utf8mb4 (A)",
                             "sajat.txt", source);
    }));
    QCOMPARE(rows(), QStringList());
    // For its own name it is, once.
    f.conn.runUnit([&] {
        f.conn.loadLocalData("LOAD DATA LOCAL INFILE 'sajat.txt' INTO TABLE Tmp CHARACTER SET utf8mb4 (A)",
                             "sajat.txt", source);
    });
    QCOMPARE(rows(), QStringList{QStringLiteral("Saját")});
    QVERIFY_THROWS_EXCEPTION(DbError, f.conn.runUnit([&] {
        f.conn.execute("LOAD DATA LOCAL INFILE 'sajat.txt' INTO TABLE Tmp CHARACTER SET utf8mb4 (A)");
    }));
    // Outside a unit of work it is not offered at all.
    QVERIFY_THROWS_EXCEPTION(DbError, f.conn.loadLocalData("LOAD DATA LOCAL INFILE 'sajat.txt' INTO TABLE Tmp (A)",
                                                           "sajat.txt", source));
    QCOMPARE(rows(), QStringList{QStringLiteral("Saját")});
    // What the source throws ends the statement, and nothing of it stays.
    const Connection::LocalDataSource failing = [](std::string& out) -> bool {
        out += "Félkész\n";
        throw FinalError(QStringLiteral("rossz sor"));
    };
    QVERIFY_THROWS_EXCEPTION(FinalError, f.conn.runUnit([&] {
        f.conn.loadLocalData("LOAD DATA LOCAL INFILE 'felkesz.txt' INTO TABLE Tmp CHARACTER SET utf8mb4 (A)",
                             "felkesz.txt", failing);
    }));
    QCOMPARE(rows(), QStringList{QStringLiteral("Saját")});
}

void UnitOfWorkTest::changeOrDeleteOfAVanishedRowIsAnError() {
    Fixture f;
    f.db.run("INSERT INTO Ktgkat (KAT) VALUES ('Építés'), ('Szerelés'), ('Festés'), ('Bontás')");
    Table t(&f.conn, "Ktgkat", {"KAT"});
    t.open();
    int asked = 0;
    auto ask = [&](Dataset&, const DbError&) {
        ++asked;
        return ErrorAction::Retry;
    };
    t.onPostError = t.onDeleteError = t.onEditError = ask;

    QVERIFY(t.locate("KAT", "Szerelés"));
    t.edit();
    t.fieldByName("KAT").setAsString("Szerelések");
    f.db.run("DELETE FROM Ktgkat WHERE KAT = 'Szerelés'");
    QVERIFY_THROWS_EXCEPTION(FinalError, t.post());
    // The row gone is no longer held, and what was typed into it goes with it.
    QVERIFY(!t.editing());
    QVERIFY(!t.locate("KAT", "Szerelés"));
    QVERIFY(t.locate("KAT", "Festés"));
    f.db.run("DELETE FROM Ktgkat WHERE KAT = 'Festés'");
    QVERIFY_THROWS_EXCEPTION(FinalError, t.deleteRecord());
    QVERIFY(t.locate("KAT", "Bontás"));
    f.db.run("DELETE FROM Ktgkat WHERE KAT = 'Bontás'");
    QVERIFY_THROWS_EXCEPTION(FinalError, t.edit());
    QCOMPARE(asked, 0);  // retrying cannot bring the row back
    QCOMPARE(t.recordCount(), 1);
    QCOMPARE(f.db.column("SELECT KAT FROM Ktgkat"), QStringList{QStringLiteral("Építés")});
}

void UnitOfWorkTest::aRowFoundGoneIsReadAgainOnceTheUnitEnds_data() {
    QTest::addColumn<bool>("byTheUnit");   // removed by the unit itself, else by another workstation
    QTest::addColumn<bool>("serverDown");  // no server answers between the two runs
    QTest::addColumn<bool>("stored");      // the unit ends stored, else given up
    for (const bool byTheUnit : {true, false})
        for (const bool serverDown : {false, true})
            for (const bool stored : {true, false})
                QTest::newRow(qPrintable(QString("%1%2, %3")
                                             .arg(byTheUnit ? "removed by the unit" : "removed elsewhere",
                                                  serverDown ? ", no server between the runs" : "",
                                                  stored ? "stored" : "given up")))
                    << byTheUnit << serverDown << stored;
}

// A unit finds a row gone and goes on; its session is lost, and the unit runs again (after the
// question when no server answers meanwhile). The row is read again by its key between the runs
// and once the unit has ended: it stays held while it is on the server (gone only to the unit that
// was given up), and leaves once it is gone. The unit ends with its own outcome and error.
void UnitOfWorkTest::aRowFoundGoneIsReadAgainOnceTheUnitEnds() {
    QFETCH(bool, byTheUnit);
    QFETCH(bool, serverDown);
    QFETCH(bool, stored);
    Fixture f;
    f.db.run("INSERT INTO Ktgtip (TIP) VALUES ('a'), ('b'), ('c')");
    Table t(&f.conn, "Ktgtip", {"TIP"});
    t.open();
    if (!byTheUnit) f.db.run("DELETE FROM Ktgtip WHERE TIP = 'b'");
    const int port = f.conn.port;
    int runs = 0;
    QStringList asked;
    QString error;
    try {
        f.conn.runUnit(
            [&] {
                ++runs;
                if (byTheUnit && t.locate("TIP", "b", {false, false})) t.deleteRecord();
                if (t.locate("TIP", "b", {false, false})) {
                    try {
                        t.edit();
                    } catch (const RowGoneError&) {
                        // The unit goes on without it.
                    }
                }
                if (runs == 1) {
                    if (serverDown) f.conn.port = 1;  // nothing listens there
                    f.killSession();
                }
                appendType(t, "x");
                if (!stored) throw FinalError(QStringLiteral("a later write of the unit failed"));
            },
            [&](const DbError& e) {
                asked << e.message();
                f.conn.port = port;  // the network is back
                return ErrorAction::Retry;
            });
    } catch (const DbError& e) {
        error = e.message();
    }
    QCOMPARE(runs, 2);
    QCOMPARE(asked.size(), serverDown ? 1 : 0);
    QCOMPARE(error, stored ? QString() : QStringLiteral("a later write of the unit failed"));
    QVERIFY(!t.editing());
    QStringList expected{"a"};
    if (byTheUnit && !stored) expected << "b";
    expected << "c";
    if (stored) expected << "x";
    QCOMPARE(f.db.column("SELECT TIP FROM Ktgtip ORDER BY TIP"), expected);
    QCOMPARE(column(t, "TIP"), expected);
}

void UnitOfWorkTest::aRowFoundGoneLeavesALongTableReadAgainInTheSameUnit() {
    // Another tool removed a row (no journal entry tells of it) of a table larger than a re-read
    // counts. A unit finds it gone, and the same unit asks for the table to be read again: once the
    // unit is stored, the row has left all the same. A table destroyed before its unit ends takes
    // its steps with it.
    Fixture f;
    f.db.run("INSERT INTO Ktgtip (TIP) SELECT CONCAT('x', seq) FROM seq_1_to_20500");
    f.db.run("INSERT INTO Ktgtip (TIP) VALUES ('b')");
    Table t(&f.conn, "Ktgtip", {"TIP"});
    t.open();
    auto gone = std::make_unique<Table>(&f.conn, "Ktgtip", QStringList{"TIP"});
    gone->open();
    const int all = t.recordCount();
    QVERIFY(t.locate("TIP", "b", {false, false}));
    QVERIFY(gone->locate("TIP", "b", {false, false}));
    f.db.run("DELETE FROM Ktgtip WHERE TIP = 'b'");
    f.conn.runUnit([&] {
        QVERIFY_THROWS_EXCEPTION(RowGoneError, t.edit());
        QVERIFY_THROWS_EXCEPTION(RowGoneError, gone->edit());
        gone.reset();
        t.refresh();
    });
    QCOMPARE(t.recordCount(), all - 1);
    QVERIFY(!t.locate("TIP", "b", {false, false}));
}

void UnitOfWorkTest::textsTheColumnCannotHoldNeverReachTheServer() {
    Fixture f;
    Table t(&f.conn, "Bazisktg", {"NEV"});
    t.open();
    int asked = 0;
    t.onPostError = [&](Dataset&, const DbError&) {
        ++asked;
        return ErrorAction::Retry;
    };
    struct Case {
        QString name;
        QString message;
    };
    const Case cases[] = {
        {QStringLiteral("Csempe 20 €"), QStringLiteral("A(z) \"NEV\" mező nem tárolható karaktert tartalmaz: \"€\" !")},
        {QStringLiteral("Lé 🙂"), QStringLiteral("A(z) \"NEV\" mező nem tárolható karaktert tartalmaz: \"🙂\" !")},
        {QString(251, QChar('x')), QStringLiteral("A(z) \"NEV\" mező legfeljebb 250 karaktert tárolhat !")},
    };
    for (const Case& c : cases) {
        t.append();
        t.fieldByName("NEV").setAsString(c.name);
        try {
            t.post();
            QFAIL("stored");
        } catch (const FinalError& e) {
            QCOMPARE(e.message(), c.message);
        }
        QCOMPARE(t.state(), Dataset::State::Insert);  // the input is kept
        t.cancel();
    }
    // Hungarian and other latin2 letters, and exactly 250 characters, are stored.
    t.append();
    t.fieldByName("NEV").setAsString(QStringLiteral("Árvíztűrő tükörfúrógép ŐŰőű ČčŠšŽž"));
    t.post();
    t.append();
    t.fieldByName("NEV").setAsString(QString(250, QChar('y')));
    t.post();
    QCOMPARE(asked, 0);
    QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM Bazisktg").toInt(), 2);
    QCOMPARE(f.db.scalar("SELECT NEV FROM Bazisktg WHERE NEV LIKE 'Á%'").toString(),
             QStringLiteral("Árvíztűrő tükörfúrógép ŐŰőű ČčŠšŽž"));
}

void UnitOfWorkTest::rereadOfATableEmptyAtOpeningHasACurrentRow() {
    Fixture f;
    f.db.run("INSERT INTO Mitip (TIP) VALUES ('A'), ('B'), ('C')");
    Table t(&f.conn, "Ktgtip", {"TIP"});
    t.open();
    QCOMPARE(t.recNo(), -1);
    f.db.run("INSERT INTO Ktgtip (TIP) VALUES ('Munka'), ('Anyag')");
    t.refresh();
    QCOMPARE(t.recNo(), 0);
    QCOMPARE(t.fieldByName("TIP").asString(), QString("Anyag"));
    // The current record gone after a re-read: the first one.
    QVERIFY(t.locate("TIP", "Munka"));
    f.db.run("DELETE FROM Ktgtip WHERE TIP = 'Munka'");
    f.db.run("INSERT INTO Ktgtip (TIP) VALUES ('Zsalu')");
    t.refresh();
    QCOMPARE(t.fieldByName("TIP").asString(), QString("Anyag"));
    // Emptied elsewhere: no current record.
    f.db.run("DELETE FROM Ktgtip");
    t.refresh();
    QCOMPARE(t.recNo(), -1);
}

void UnitOfWorkTest::aCompoundStatementFailingPastItsRowsFails() {
    // Statements sent as one: the rows of a read come first, and a statement after them that fails
    // fails the whole, with its own error; the connection goes on.
    Fixture f;
    if (!f.conn.supportsCompoundStatements()) QSKIP("the server takes no compound statements");
    int rows = 0;
    auto count = [&](const std::string_view*, const bool*) { ++rows; };
    try {
        f.conn.select("BEGIN NOT ATOMIC SELECT 1; SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'later'; END",
                      [](const std::vector<FieldDef>&) {}, count);
        QFAIL("the failure after the rows was lost");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), QStringLiteral("later"));
    }
    QCOMPARE(rows, 1);
    rows = 0;
    QVERIFY(f.conn.select("SELECT 2", [](const std::vector<FieldDef>&) {}, count));
    QCOMPARE(rows, 1);
}

QTEST_GUILESS_MAIN(UnitOfWorkTest)
#include "unit_of_work_test.moc"
