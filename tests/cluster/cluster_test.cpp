// Zormina on a three-node Galera cluster: workstations writing through different nodes, a node that
// goes down under a workstation, the login's provisioning seen from every node, the keys of an
// import, sessions' own tables, and what the cluster refuses.
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

#include "commit_proxy.h"
#include "connection.h"
#include "ledger_env.h"
#include "ledger_stations.h"
#include "login_window.h"
#include "schema.h"
#include "text_import.h"

using namespace zormina;
using namespace zormina::test;

namespace {

const QString kStored = QStringLiteral("Adatok tárolása megtörtént !");

const TestServer& cluster() { return TestServer::cluster(); }
int nodePort(int node) { return cluster().ports.value(node); }

// Runs the cluster sandbox's command on node (1..3) of the run's cluster, bounded.
bool sandbox(const QString& command, int node) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(qEnvironmentVariable("ZORMINA_SOURCE_DIR") + "/scripts/galera-sandbox.sh",
            {command, cluster().folder, QString::number(node)});
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished(5000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// An installation settings file of the test's own, naming the cluster's other servers.
class Installation {
public:
    explicit Installation(const QString& servers) {
        QFile f(dir_.filePath("zormina.ini"));
        if (!f.open(QIODevice::WriteOnly)) qFatal("zormina.ini");
        f.write("[database]\nservers = " + servers.toUtf8() + "\n");
        f.close();
        qputenv("ZORMINA_INI", f.fileName().toUtf8());
        QDir::setCurrent(dir_.path());  // the local settings table lives in the working folder
    }

private:
    QTemporaryDir dir_;
};

// Logs in through the login window as a person does; returns the messages and questions shown.
QStringList logIn(ScriptedDialogs& dlg, int node, const QString& database, const QList<bool>& answers = {}) {
    TForm125 login;
    login.show();
    QCoreApplication::processEvents();
    typeInto(login.Edit1, cluster().host);
    typeInto(login.Edit2, QString::number(nodePort(node)));
    typeInto(login.Edit3, database);
    typeInto(login.Edit4, cluster().user);
    typeInto(login.Edit5, cluster().password);
    login.CheckBox1->setChecked(false);
    dlg.clear();
    for (bool a : answers) dlg.answer(a);
    QTest::mouseClick(login.BitBtn1, Qt::LeftButton);
    QStringList shown = dlg.texts();
    if (!login.loggedIn()) shown << QStringLiteral("<not logged in>");
    return shown;
}

}  // namespace

class ClusterTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void stationsOnThreeNodesKeepTheTotalsExact();
    void aNodeGoingDownCostsTheUserNothing();
    void aNodeDyingRightAfterTheCommitStoresTheBookingOnce();
    void loginOnOneNodeProvisionsForEveryNode();
    void importedRowsKeepTheKeysTheClusterGave();
    void sessionTablesStayWithTheirSession();
    void whatTheClusterRefusesIsToldNotRetried();
};

void ClusterTest::initTestCase() {
    QCOMPARE(cluster().ports.size(), 3);
    for (const QString& k : TForm125::environmentKeys()) qunsetenv(k.toLatin1().constData());
}

void ClusterTest::stationsOnThreeNodesKeepTheTotalsExact() {
    TestDb db(QStringLiteral("t"), cluster());
    db.createSchema();
    db.run(stations::kProjects);
    // Three workstations, each on a node of its own.
    const auto o = stations::runStations(3, 100, [&](Connection& c, int station) { db.configure(c, true, station); });
    QCOMPARE(o.failures, 0);
    QCOMPARE(o.lostBookings, 0);
    qInfo("units: %d, adjustments: %d, run again by themselves: %d, questions: %d", o.units, o.adjustments, o.reruns,
          o.questions);
    // The conflicts between nodes were there, and no one was asked about them.
    QCOMPARE(o.conflictQuestions, 0);
    QCOMPARE(db.column(stations::kTotalsLessBookings),
             (QStringList{QStringLiteral("Híd|10|20|100"), QStringLiteral("Út|0|0|0")}));
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Projosszktg").toInt(), o.adjustments);
}

void ClusterTest::aNodeGoingDownCostsTheUserNothing() {
    // A workstation logged in on node 2, with nodes 1 and 3 in its zormina.ini.
    Installation ini(QStringLiteral("%1:%2, %1:%3").arg(cluster().host).arg(nodePort(0)).arg(nodePort(2)));
    LedgerEnv env(cluster());
    env.db.run("INSERT INTO Project (NEV) VALUES ('Híd')");
    QCOMPARE(logIn(*env.dlg, 1, env.db.name()), QStringList());
    env.startLoggedIn();
    Connection& conn = *env.dm.UniConnection2;
    QCOMPARE(conn.sessionServer()->port, nodePort(1));
    auto book = [&](const QString& cost, const QString& price) {
        env.dlg->clear();
        env.inEntry([&](BookingWindow* w) {
            typeInto(w->ComboBox2, "Híd");
            typeInto(w->ComboBox3, cost);
            typeInto(w->Edit6, "1");
            typeInto(w->Edit7, price);
            typeInto(w->Edit8, "0");
            press(w->BitBtn2);
            QCOMPARE(env.dlg->texts(), QStringList{kStored});
            press(w->BitBtn1);
        });
    };
    book("Cement", "100");

    // Node 2 goes down (the one this test's cluster started, by its own pid file).
    struct NodeBack {
        ~NodeBack() {
            if (!sandbox("start-node", 2)) qWarning("node 2 did not come back");
        }
    } nodeBack;
    QVERIFY(sandbox("stop-node", 2));
    book("Homok", "50");  // no question: on another node, once
    QVERIFY(conn.sessionServer());
    QVERIFY(conn.sessionServer()->port != nodePort(1));
    QCOMPARE(env.db.column("SELECT NEV FROM PROJKTG ORDER BY NEV"), (QStringList{"Cement", "Homok"}));
    QCOMPARE(env.totals("Híd"), QString("150|NULL|150"));
    QCOMPARE(env.history().size(), 2);
    QCOMPARE(env.costs().recordCount(), 2);
    // The remembered login is still the one typed.
    QCOMPARE(conn.port, nodePort(1));
    // A login on the node that is down goes to the first of the others that answers.
    QCOMPARE(logIn(*env.dlg, 1, env.db.name()), QStringList());
    QCOMPARE(conn.sessionServer()->port, nodePort(0));
}

void ClusterTest::aNodeDyingRightAfterTheCommitStoresTheBookingOnce() {
    // A workstation on node 2 through a proxy; node 2 commits a booking and goes down before its
    // answer reaches the workstation. The workstation goes on on node 1, finds the booking there,
    // and stores nothing twice.
    LedgerEnv env(cluster());
    env.db.run("INSERT INTO Project (NEV) VALUES ('Híd')");
    CommitProxy proxy(cluster().host, nodePort(1));
    struct NodeBack {
        bool stopped = false;
        ~NodeBack() {
            if (stopped && !sandbox("start-node", 2)) qWarning("node 2 did not come back");
        }
    } nodeBack;
    proxy.setAfterCommitAnswered([&] { nodeBack.stopped = sandbox("stop-node", 2); });
    Connection& conn = *env.dm.UniConnection2;
    env.db.configure(conn, true, 1);
    conn.server = QStringLiteral("127.0.0.1");
    conn.port = proxy.port();
    conn.otherServers = {{cluster().host, nodePort(0)}, {cluster().host, nodePort(2)}};
    conn.connect();
    env.startLoggedIn();

    proxy.arm(CommitProxy::Fault::DropCommitAnswer);
    env.inEntry([&](BookingWindow* w) {
        typeInto(w->ComboBox2, "Híd");
        typeInto(w->ComboBox3, "Cement");
        typeInto(w->Edit6, "1");
        typeInto(w->Edit7, "100");
        typeInto(w->Edit8, "0");
        press(w->BitBtn2);
        press(w->BitBtn1);
    });
    QVERIFY(nodeBack.stopped);
    QCOMPARE(env.dlg->texts(), QStringList{kStored});
    QCOMPARE(conn.unitsFoundStored(), 1);
    QCOMPARE(conn.sessionServer()->port, nodePort(0));
    QCOMPARE(env.db.column("SELECT CONCAT(NEV, '/', BRAR) FROM PROJKTG"), QStringList{"Cement/100"});
    QCOMPARE(env.totals("Híd"), QString("100|NULL|100"));
    QCOMPARE(env.history().size(), 1);
    QCOMPARE(env.costs().recordCount(), 1);
}

void ClusterTest::loginOnOneNodeProvisionsForEveryNode() {
    Installation ini(QString{});
    ScriptedDialogsScope dlg;
    TDM dm;
    TestDb admin(QStringLiteral("adm"), cluster());  // for the checks, and its database to make way for
    const QString name = admin.name() + QStringLiteral("_login");
    struct Drop {
        TestDb& db;
        QString name;
        ~Drop() { db.run(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(quoteIdentifier(name))); }
    } drop{admin, name};

    // On node 1: the database and its thirteen tables, on the user's word.
    QList<bool> yes;
    for (int i = 0; i < 14; ++i) yes << true;
    const QStringList first = logIn(*dlg, 0, name, yes);
    QCOMPARE(first.size(), 15);
    QVERIFY(!first.contains(QStringLiteral("<not logged in>")));
    // On node 3 at once: everything is there, nothing is asked.
    QCOMPARE(logIn(*dlg, 2, name), QStringList());
    QCOMPARE(dm.UniConnection2->sessionServer()->port, nodePort(2));
    // And node 2 holds the same thirteen tables.
    Connection c(QStringLiteral("cluster_check"));
    admin.configure(c, false, 1);
    c.connect();
    int tables = 0;
    c.select("SELECT COUNT(*) FROM information_schema.tables WHERE TABLE_SCHEMA = " + c.quoteString(name),
             [](const auto&) {}, [&](const std::string_view* cells, const bool*) { tables = int(PackedRow::integerOf(cells[0])); });
    QCOMPARE(tables, int(schema::tables().size()));
}

void ClusterTest::importedRowsKeepTheKeysTheClusterGave() {
    // An import on node 2 while another workstation adds base costs through node 3: the cluster's
    // keys step by its size, from an offset of each node; every imported row is held with its own.
    TestDb db(QStringLiteral("t"), cluster());
    db.createSchema();
    Connection conn(QStringLiteral("cluster_import"));
    db.configure(conn, true, 1);
    conn.connect();
    Connection other(QStringLiteral("cluster_import_other"));
    db.configure(other, true, 2);
    other.connect();
    Table t(&conn, "Bazisktg", {"NEV"});
    t.open();
    // Its first read waits for the tables the cluster made.
    other.select("SELECT COUNT(*) FROM Bazisktg", [](const auto&) {}, [](const std::string_view*, const bool*) {});
    std::atomic<bool> stop{false};
    std::atomic<int> inserted{0};
    std::thread writer([&] {
        while (!stop) {
            other.exec(QStringLiteral("INSERT INTO Bazisktg (NEV) VALUES ('Másik gép')"));
            ++inserted;
        }
    });
    QDeadlineTimer deadline(30000);
    while (inserted < 5 && !deadline.hasExpired()) QThread::msleep(5);
    QStringList lines;
    for (int i = 0; i < 3000; ++i) lines << QStringLiteral("Tétel %1;Anyag;Építés;db;%2;0;%2").arg(i, 4, 10, QChar('0')).arg(i % 100 + 1);
    const ImportCounts counts = importLines(baseCostImportLayout(), t, lines, 1000);
    stop = true;
    writer.join();
    QCOMPARE(counts.stored, 3000);
    QCOMPARE(counts.failed, 0);
    QHash<qint64, QString> onServer;
    for (const QString& s : db.column("SELECT CONCAT(AZ, '|', NEV) FROM Bazisktg"))
        onServer.insert(s.section(u'|', 0, 0).toLongLong(), s.section(u'|', 1));
    QCOMPARE(t.recordCount(), 3000);
    for (int i = 0; i < t.recordCount(); ++i) {
        t.moveTo(i);
        QCOMPARE(onServer.value(t.currentKey()), t.fieldByName("NEV").asString());
    }
    // A delete of an imported row deletes that row.
    QVERIFY(t.locate("NEV", QStringLiteral("Tétel 1234")));
    t.deleteRecord();
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Bazisktg WHERE NEV LIKE 'Tétel %'").toInt(), 2999);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Bazisktg WHERE NEV = 'Tétel 1234'").toInt(), 0);
}

void ClusterTest::sessionTablesStayWithTheirSession() {
    // The statistics window's own table: each session's on its own node, none replicated, the shared
    // table untouched.
    TestDb db(QStringLiteral("t"), cluster());
    db.createSchema();
    std::vector<std::unique_ptr<Connection>> sessions;
    for (int node = 0; node < 2; ++node) {
        auto c = std::make_unique<Connection>(QStringLiteral("cluster_tmp_%1").arg(node));
        db.configure(*c, true, node);
        c->connect();
        c->exec(schema::createTemporaryTableSql(*schema::findTable(QStringLiteral("Tmp"))));
        Table tmp(c.get(), "Tmp", {"A"});
        tmp.open();
        c->runUnit([&] {
            tmp.append();
            tmp.fieldByName("A").setAsString(QStringLiteral("Csomópont %1").arg(node + 1));
            tmp.post();
        });
        sessions.push_back(std::move(c));
    }
    for (int node = 0; node < 2; ++node) {
        Table tmp(sessions[size_t(node)].get(), "Tmp", {"A"});
        tmp.open();
        QCOMPARE(tmp.columnTexts("A"), QStringList{QStringLiteral("Csomópont %1").arg(node + 1)});
    }
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Tmp").toInt(), 0);
}

void ClusterTest::whatTheClusterRefusesIsToldNotRetried() {
    // Node 3 takes no unit of more than two rows: a unit of three is refused at its commit, with a
    // clear message, no question and nothing stored.
    TestDb db(QStringLiteral("t"), cluster());
    db.createSchema();
    Connection conn(QStringLiteral("cluster_refused"));
    db.configure(conn, true, 2);
    conn.connect();
    conn.exec(QStringLiteral("SET GLOBAL wsrep_max_ws_rows = 2"));
    struct Reset {
        Connection& c;
        ~Reset() { c.exec(QStringLiteral("SET GLOBAL wsrep_max_ws_rows = 0")); }
    } reset{conn};
    Table t(&conn, "Ktgtip", {"TIP"});
    t.open();
    int asked = 0;
    try {
        conn.runUnit(
            [&] {
                for (const char* tip : {"Anyag", "Gép", "Munka"}) {
                    t.append();
                    t.fieldByName("TIP").setAsString(QString::fromUtf8(tip));
                    t.post();
                }
            },
            [&](const DbError&) {
                ++asked;
                return ErrorAction::Retry;
            });
        QFAIL("stored");
    } catch (const FinalError& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Az adatbázis-kiszolgáló nem hajtja végre a műveletet")),
                 qPrintable(e.message()));
    }
    QCOMPARE(asked, 0);
    QCOMPARE(t.recordCount(), 0);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Ktgtip").toInt(), 0);
}

QTEST_MAIN(ClusterTest)
#include "cluster_test.moc"
