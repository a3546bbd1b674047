// The statistics and the aggregated project data over a decade of history: the eleven tables of
// bench/scale with 400,000 rows each (the first argument). The tables are opened as the login opens
// them (their rows read when first used); then the statistics window is shown, closed and shown
// again, and the aggregated project data window likewise. Prints the seconds until each shows its
// figures against the goal of 1 s the first time and 0.3 s the second, and the processor seconds.
//   bench_statistics [rows]
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

#include "bench_support.h"
#include "connection.h"
#include "data_module.h"
#include "dialogs.h"
#include "project_totals_window.h"
#include "scale_data.h"
#include "statistics_window.h"

using namespace zormina;

namespace {

double processorSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 400000;
    const auto server = bench::Server::fromEnv();
    const QString dbName = "bench_statistics";
    QTemporaryDir tmp;
    bench::useWorkFolder(tmp);
    bench::scale::fillDatabase(server, tmp, dbName, rows);

    setDialogs(std::make_unique<ScriptedDialogs>());
    TDM dm;
    Connection& c = *dm.UniConnection2;
    server.connect(c, dbName);
    for (Table* t : dm.serverTables()) t->openWhenUsed();

    double worst = 0;
    auto measure = [&](QDialog& window, const char* what, int round) {
        const double goal = round == 0 ? 1.0 : 0.3;
        QElapsedTimer t;
        t.start();
        const double cpu = processorSeconds();
        window.show();
        QApplication::processEvents();
        const double seconds = t.nsecsElapsed() / 1e9;
        std::printf("%s, %s showing: %.3f s, processor %.3f s (goal < %.1f s, %.2f of it)\n", what,
                    round == 0 ? "first" : "second", seconds, processorSeconds() - cpu, goal, seconds / goal);
        worst = std::max(worst, seconds / goal);
        window.close();
        QApplication::processEvents();
    };
    {
        TForm44 statistics;
        for (int round = 0; round < 2; ++round) measure(statistics, "statistics", round);
    }
    {
        TForm42 totals;
        for (int round = 0; round < 2; ++round) measure(totals, "aggregated project data", round);
    }
    std::printf("%d rows per table; slowest: %.2f of its goal\n", rows, worst);
    c.disconnect();
    server.client({}, QStringLiteral("DROP DATABASE %1").arg(dbName));
    return 0;
}
