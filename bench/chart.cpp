// The cost chart over a long history: 5,000 snapshot rows (several bookings a day, a few without
// work-time cost). Prints the seconds from showing the chart to its first painting, and of each resize
// until it is painted again, against the goal of 0.3 s for each; beside each the processor seconds of
// the program, which tell the same on a machine that other work keeps busy. The first argument is the
// number of rows; a second keeps a picture of the chart at that path.
#include <QApplication>
#include <QChartView>
#include <QDate>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "bench_support.h"
#include "chart_window.h"
#include "connection.h"
#include "data_module.h"
#include "dialogs.h"

using namespace zormina;

namespace {

constexpr double kGoal = 0.3;

double processorSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Wall and processor seconds since a start.
struct Stopwatch {
    QElapsedTimer wall;
    double cpu = 0;
    void start() {
        wall.start();
        cpu = processorSeconds();
    }
    double seconds() const { return wall.nsecsElapsed() / 1e9; }
    double processor() const { return processorSeconds() - cpu; }
};

// Lays out and paints what the window shows now.
void paint(TForm41& chart) {
    QApplication::processEvents();
    chart.grab();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 5000;
    const QString keep = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const auto server = bench::Server::fromEnv();
    const QString dbName = "bench_chart";
    QTemporaryDir tmp;
    bench::useWorkFolder(tmp);
    bench::freshDatabase(server, dbName, {"Projosszktg"});

    // The running totals grow with every booking; a few bookings a day, so dates repeat.
    QRandomGenerator r(11);
    QDate day(2019, 3, 1);
    double costs = 0, work = 0;
    server.client(dbName, bench::loadStatement(
                              tmp, "Projosszktg", {"PROJNEV", "AKTKTG", "AKTMIKTG", "AKTOSSZKTG", "FELHDAT"},
                              [&](int) {
                                  if (r.bounded(3) == 0) day = day.addDays(1 + r.bounded(3));
                                  if (r.bounded(4) == 0)
                                      work += r.bounded(50000) / 100.0;
                                  else
                                      costs += r.bounded(200000) / 100.0;
                                  return QStringList{QStringLiteral("Híd"), QString::number(costs, 'f', 2),
                                                     QString::number(work, 'f', 2),
                                                     QString::number(costs + work, 'f', 2),
                                                     day.toString(QStringLiteral("yyyy.MM.dd"))};
                              },
                              rows));

    setDialogs(std::make_unique<ScriptedDialogs>());
    TDM dm;
    Connection& c = *dm.UniConnection2;
    server.connect(c, dbName);
    dm.tbl_Projosszktg->open();
    dm.Qry_Project->setSql(QStringLiteral("SELECT 'Híd' AS NEV"));
    dm.Qry_Project->open();

    TForm41 chart;
    chart.resize(900, 560);
    Stopwatch t;
    t.start();
    chart.show();  // reads the rows into the series
    const double reading = t.seconds();
    paint(chart);
    const double opening = t.seconds(), openingCpu = t.processor();
    std::printf("%d history rows, %lld points in the longest series\n", rows,
                qlonglong(std::max({chart.pointLabels(0).size(), chart.pointLabels(1).size(),
                                    chart.pointLabels(2).size()})));
    std::printf(
        "opening: %.3f s, processor %.3f s (goal < %.1f s); reading the rows into the chart %.3f s of it\n",
        opening, openingCpu, kGoal, reading);

    double worst = opening, worstCpu = openingCpu;
    const QSize sizes[] = {{1200, 700}, {640, 420}, {1600, 900}, {900, 560}};
    for (const QSize& s : sizes) {
        t.start();
        chart.resize(s);
        paint(chart);
        const double seconds = t.seconds(), cpu = t.processor();
        worst = std::max(worst, seconds);
        worstCpu = std::max(worstCpu, cpu);
        std::printf("resize to %dx%d: %.3f s, processor %.3f s (goal < %.1f s)\n", s.width(), s.height(),
                    seconds, cpu, kGoal);
    }
    std::printf("slowest: %.3f s, %.2f of the goal; processor %.3f s, %.2f of the goal\n", worst,
                worst / kGoal, worstCpu, worstCpu / kGoal);
    if (!keep.isEmpty()) chart.grab().save(keep);
    chart.close();
    dm.tbl_Projosszktg->close();
    dm.Qry_Project->close();
    c.disconnect();
    server.client({}, QStringLiteral("DROP DATABASE %1").arg(dbName));
    return 0;
}
