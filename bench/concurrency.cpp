// Workstations booking, changing and removing at once (the ledger's concurrency run): units of work
// per second on one server and on a three-node cluster (the stations spread over its nodes), on two
// projects and, for comparison, on twelve; the units run again by themselves after a conflict, and
// the retry questions asked (goal: none for a conflict). ZORMINA_BENCH_STATIONS and ZORMINA_BENCH_UNITS
// change the number of stations and their units; ZORMINA_BENCH_ONE leaves out the cluster.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "connection.h"
#include "ledger_stations.h"

using namespace zormina;

namespace {

const int kStations = qEnvironmentVariableIntValue("ZORMINA_BENCH_STATIONS") > 0
                          ? qEnvironmentVariableIntValue("ZORMINA_BENCH_STATIONS")
                          : 6;
// A run of 6 x 150 units took a quarter of a second on one server, and its ratios moved by 0.1 from
// run to run; 1,000 units a station take some seconds, and move by a few hundredths.
const int kUnits = qEnvironmentVariableIntValue("ZORMINA_BENCH_UNITS") > 0
                       ? qEnvironmentVariableIntValue("ZORMINA_BENCH_UNITS")
                       : 1000;

struct Target {
    const char* what;
    bench::Server server;
    QList<int> ports;  // the nodes' (one for a server)
};

// The cluster that bench/run started: its env file (ZORMINA_GALERA_ENV), or nothing.
std::optional<Target> cluster() {
    QFile f(qEnvironmentVariable("ZORMINA_GALERA_ENV"));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    Target t{"cluster of 3 nodes", {}, {}};
    for (const QByteArray& line : f.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq < 0) continue;
        const QByteArray k = line.left(eq), v = line.mid(eq + 1).trimmed();
        if (k == "ZORMINA_DB_HOST") t.server.host = QString::fromUtf8(v);
        if (k == "ZORMINA_DB_PORT") t.server.port = v.toInt();
        if (k == "ZORMINA_DB_USER") t.server.user = QString::fromUtf8(v);
        if (k == "ZORMINA_DB_PASSWORD") t.server.password = QString::fromUtf8(v);
        if (k == "ZORMINA_DB_PORTS")
            for (const QByteArray& p : v.split(',')) t.ports << p.toInt();
    }
    return t;
}

// Units per second of one run, with the change journal written or not, the stations working on
// the first `projects` projects.
double run(const Target& t, bool journal, int projects) {
    const QString db = QStringLiteral("bench_concurrency");
    bench::freshDatabase(t.server, db, {"Project", "PROJKTG", "Projmiktg", "Projosszktg"});
    t.server.client(db, QString::fromUtf8(stations::kProjects));
    for (int p = 2; p < projects; ++p)
        t.server.client(
            db, QStringLiteral("INSERT INTO Project (NEV) VALUES ('%1')").arg(stations::projectName(p)));
    const auto o = stations::runStations(
        kStations, kUnits,
        [&](Connection& c, int station) {
            c.server = t.server.host;
            c.port = t.ports.value(station % int(t.ports.size()));
            c.username = t.server.user;
            c.password = t.server.password;
            c.database = db;
            c.journaling = journal;
        },
        projects);
    QByteArray totals;
    t.server.client(db, QString::fromUtf8(stations::kTotalsLessBookings), &totals);
    bool exact = totals.contains("Híd|10|20|100");
    for (int p = 1; p < projects; ++p)
        exact = exact && totals.contains((stations::projectName(p) + "|0|0|0").toUtf8());
    // A unit stored whole or not at all keeps the totals exact even when it is missing: the history
    // rows tell, one for each adjustment the stations were told was stored.
    QByteArray counts;
    t.server.client(db,
                    QStringLiteral("SELECT CONCAT((SELECT COUNT(*) FROM Projosszktg), ' of ', %1, ' "
                                   "adjustments; journal entries: ', "
                                   "(SELECT COUNT(*) FROM Naplo))")
                        .arg(o.adjustments),
                    &counts);
    const QByteArray history = counts.trimmed().split('\n').last();  // the line under the column's name
    std::printf(
        "%s, %d projects, journal %s: %d stations x %d units: %.1f units/s (%.2f s); run again by "
        "themselves: %d; "
        "questions: %d, of them for a conflict: %d (goal 0); failures: %d; own bookings lost: %d (goal 0); "
        "totals %s; history rows: %s\n",
        t.what, projects, journal ? "on" : "off", kStations, kUnits, o.units / o.seconds, o.seconds, o.reruns,
        o.questions, o.conflictQuestions, o.failures, o.lostBookings, exact ? "exact" : "WRONG",
        history.constData());
    t.server.client({}, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(db));
    return o.units / o.seconds;
}

// Runs without and with the journal, in turns, and prints the ratio of the medians (goal: at least
// 0.85), with the stations on two projects (every unit waits for the others' locks on the same
// project's totals) and, for comparison, spread over twelve.
void compare(const Target& t, int projects) {
    constexpr int kRounds = 5;
    std::vector<double> off, on;
    for (int i = 0; i < kRounds; ++i) {
        off.push_back(run(t, false, projects));
        on.push_back(run(t, true, projects));
    }
    std::sort(off.begin(), off.end());
    std::sort(on.begin(), on.end());
    const double ratio = on[kRounds / 2] / off[kRounds / 2];
    if (projects == 2)
        std::printf("%s: units/s with the journal / without: %.2f (goal >= 0.85: %s)\n", t.what, ratio,
                    ratio >= 0.85 ? "met" : "NOT met");
    else
        std::printf("%s, %d projects (for comparison): units/s with the journal / without: %.2f\n", t.what,
                    projects, ratio);
    // The ratio falls as the rest of a unit gets faster. What the journal itself costs: the time
    // between two units, with it less without (medians).
    std::printf(
        "%s, %d projects: a unit every %.0f us with the journal, every %.0f us without: the journal's %.0f "
        "us\n",
        t.what, projects, 1e6 / on[kRounds / 2], 1e6 / off[kRounds / 2],
        1e6 / on[kRounds / 2] - 1e6 / off[kRounds / 2]);
}

void compare(const Target& t) {
    compare(t, 2);
    compare(t, 12);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Target one{"one server", bench::Server::fromEnv(), {}};
    one.ports << one.server.port;
    compare(one);
    if (qEnvironmentVariableIsSet("ZORMINA_BENCH_ONE")) return 0;
    if (auto c = cluster())
        compare(*c);
    else
        std::printf("cluster: none (bench/run concurrency starts one)\n");
    return 0;
}
