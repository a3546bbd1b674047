// Workstations booking, changing and removing at once (the ledger's concurrency run): units of work
// per second on one server and on a three-node cluster (the stations spread over its nodes), the
// units run again by themselves after a conflict, and the retry questions asked (goal: none for a
// conflict).
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "bench_support.h"
#include "connection.h"
#include "ledger_stations.h"

using namespace zormina;

namespace {

constexpr int kStations = 6;
constexpr int kUnits = 150;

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

void run(const Target& t) {
    const QString db = QStringLiteral("bench_concurrency");
    bench::freshDatabase(t.server, db, {"Project", "PROJKTG", "Projmiktg", "Projosszktg"});
    t.server.client(db, QString::fromUtf8(stations::kProjects));
    const auto o = stations::runStations(kStations, kUnits, [&](Connection& c, int station) {
        c.server = t.server.host;
        c.port = t.ports.value(station % int(t.ports.size()));
        c.username = t.server.user;
        c.password = t.server.password;
        c.database = db;
    });
    QByteArray totals;
    t.server.client(db, QString::fromUtf8(stations::kTotalsLessBookings), &totals);
    const bool exact = totals.contains("Híd|10|20|100") && totals.contains("Út|0|0|0");
    std::printf("%s: %d stations x %d units: %.1f units/s (%.2f s); run again by themselves: %d; questions: %d, "
                "of them for a conflict: %d (goal 0); failures: %d; totals %s\n",
                t.what, kStations, kUnits, o.units / o.seconds, o.seconds, o.reruns, o.questions, o.conflictQuestions,
                o.failures, exact ? "exact" : "WRONG");
    t.server.client({}, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(db));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Target one{"one server", bench::Server::fromEnv(), {}};
    one.ports << one.server.port;
    run(one);
    if (auto c = cluster())
        run(*c);
    else
        std::printf("cluster: none (bench/run concurrency starts one)\n");
    return 0;
}
