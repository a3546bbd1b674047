// The cost chart over a long history: 5,000 snapshot rows (several bookings a day, a few without
// work-time cost). Prints the seconds from showing the chart to its first painting, and of each resize
// until it is painted again, against the goal of 0.3 s for each; beside each the processor seconds of
// the program, which tell the same on a machine that other work keeps busy; and the memory the chart
// holds while it shows, against the goal of 50 MB. The first argument is the number of rows; a second
// keeps a picture of the chart at that path. With more than 5,000 rows, the rows beyond the first
// 5,000 belong to other projects (a decade of every project's history): the chart is shown twice, for
// one project ("Híd", its 5,000 rows picked by the filter, as the projects overview shows it) and for
// every project (as the aggregated project data show it).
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
constexpr double kMemoryGoalMb = 50;
constexpr int kProjectRows = 5000;

// The resident memory of the program, in MB.
double residentMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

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
    const int rows = argc > 1 ? std::atoi(argv[1]) : kProjectRows;
    const QString keep = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const auto server = bench::Server::fromEnv();
    const QString dbName = "bench_chart";
    QTemporaryDir tmp;
    bench::useWorkFolder(tmp);
    bench::freshDatabase(server, dbName, {"Projosszktg"});

    // The running totals of "Híd" grow with every booking; a few bookings a day, so dates repeat. The
    // other projects' rows come in any order over ten years.
    QRandomGenerator r(11);
    QDate day(2019, 3, 1);
    double costs = 0, work = 0;
    const QString null = QStringLiteral("\\N");
    server.client(
        dbName,
        bench::loadStatement(
            tmp, "Projosszktg", {"PROJNEV", "AKTKTG", "AKTMIKTG", "AKTOSSZKTG", "FELHDAT"},
            [&](int i) {
                if (i >= kProjectRows) {
                    const double c = r.bounded(50000000) / 100.0, w = r.bounded(20000000) / 100.0;
                    const bool costSide = r.bounded(2);
                    return QStringList{QStringLiteral("Projekt %1").arg(i % 2000),
                                       costSide ? QString::number(c, 'f', 2) : null,
                                       costSide ? null : QString::number(w, 'f', 2), QString::number(c + w, 'f', 2),
                                       QDate(2016, 1, 1).addDays(r.bounded(3653)).toString(QStringLiteral("yyyy.MM.dd"))};
                }
                if (r.bounded(3) == 0) day = day.addDays(1 + r.bounded(3));
                if (r.bounded(4) == 0)
                    work += r.bounded(50000) / 100.0;
                else
                    costs += r.bounded(200000) / 100.0;
                return QStringList{QStringLiteral("Híd"), QString::number(costs, 'f', 2), QString::number(work, 'f', 2),
                                   QString::number(costs + work, 'f', 2), day.toString(QStringLiteral("yyyy.MM.dd"))};
            },
            rows));

    setDialogs(std::make_unique<ScriptedDialogs>());
    TDM dm;
    Connection& c = *dm.UniConnection2;
    server.connect(c, dbName);
    Table& history = *dm.tbl_Projosszktg;
    history.open();
    history.recordCount();
    dm.Qry_Project->setSql(QStringLiteral("SELECT 'Híd' AS NEV"));
    dm.Qry_Project->open();

    double worst = 0, worstCpu = 0, worstMb = 0;
    // Shows the chart of the rows the history shows now, resizes it, and closes it again.
    auto measure = [&](const char* what) {
        TForm41 chart;
        chart.resize(900, 560);
        const double before = residentMb();
        Stopwatch t;
        t.start();
        chart.show();  // reads the rows into the series
        const double reading = t.seconds();
        paint(chart);
        const double opening = t.seconds(), openingCpu = t.processor();
        std::printf("%s: %d history rows, %lld points in the longest series\n", what, history.recordCount(),
                    qlonglong(std::max({chart.pointCount(0), chart.pointCount(1), chart.pointCount(2)})));
        std::printf("  opening: %.3f s, processor %.3f s (goal < %.1f s); reading the rows into the chart %.3f s of it\n",
                    opening, openingCpu, kGoal, reading);
        worst = std::max(worst, opening);
        worstCpu = std::max(worstCpu, openingCpu);
        const QSize sizes[] = {{1200, 700}, {640, 420}, {1600, 900}, {900, 560}};
        for (const QSize& s : sizes) {
            t.start();
            chart.resize(s);
            paint(chart);
            const double seconds = t.seconds(), cpu = t.processor();
            worst = std::max(worst, seconds);
            worstCpu = std::max(worstCpu, cpu);
            std::printf("  resize to %dx%d: %.3f s, processor %.3f s (goal < %.1f s)\n", s.width(), s.height(), seconds,
                        cpu, kGoal);
        }
        const double held = residentMb() - before;
        worstMb = std::max(worstMb, held);
        std::printf("  memory while the chart shows: %.1f MB (goal < %.0f MB)\n", held, kMemoryGoalMb);
        if (!keep.isEmpty()) chart.grab().save(keep);
        chart.close();
    };
    if (rows > kProjectRows) {
        history.setFilter(QStringLiteral("PROJNEV = 'Híd'"));
        history.setFiltered(true);
        measure("one project");
        history.setFiltered(false);
        history.setFilter(QString());
    }
    measure(rows > kProjectRows ? "every project" : "the history");
    std::printf(
        "slowest: %.3f s, %.2f of the goal; processor %.3f s, %.2f of the goal; memory %.1f MB, %.2f of the goal\n",
        worst, worst / kGoal, worstCpu, worstCpu / kGoal, worstMb, worstMb / kMemoryGoalMb);
    history.close();
    dm.Qry_Project->close();
    c.disconnect();
    server.client({}, QStringLiteral("DROP DATABASE %1").arg(dbName));
    return 0;
}
