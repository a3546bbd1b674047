// A search in the project costs overview over 100,000 booked costs (the query, the grid's fill and the
// counters), against the mariadb client running the same SELECT. Five rounds, the client and the
// window taking turns; prints the median and the best ratio.
#include <QApplication>
#include <QFile>
#include <QTextStream>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

#include "bench_support.h"
#include "connection.h"
#include "data_module.h"
#include "dialogs.h"
#include "overview_kind.h"
#include "overview_rules.h"
#include "overview_windows.h"
#include "schema.h"
#include "window_parts.h"

using namespace zormina;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // A first argument that is not a number gives 0 rows, as atoi reports no error.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const auto server = bench::Server::fromEnv();
    const QString dbName = "bench_search";
    QTemporaryDir tmp;
    bench::useWorkFolder(tmp);
    bench::freshDatabase(server, dbName, {"PROJKTG"});

    // The fixed seed makes every run search the same data.
    QRandomGenerator r(7);
    server.client(
        dbName,
        bench::loadStatement(
            tmp, "PROJKTG",
            {"PROJNEV", "NEV", "TIP", "KAT", "ME", "MENNY", "EGYSAR", "AFA", "BRAR", "FELHDAT", "RDAT",
             "LEIRAS"},
            [&](int) {
                return QStringList{
                    bench::sampleName(r),   bench::sampleName(r),
                    bench::sampleWord(r),   bench::sampleWord(r),
                    QStringLiteral("db"),   QString::number(r.bounded(100)),
                    bench::sampleAmount(r), bench::sampleAmount(r),
                    bench::sampleAmount(r), bench::sampleDate(r),
                    bench::sampleDate(r),   QStringLiteral("Megjegyzés a tételhez: ") + bench::sampleName(r)};
            },
            rows));

    auto scripted = std::make_unique<ScriptedDialogs>();
    // The pointer is taken before the move, since setDialogs receives the ownership; it is used
    // below to script the answers.
    ScriptedDialogs* dlg = scripted.get();
    setDialogs(std::move(scripted));
    TDM dm;
    Connection& c = *dm.UniConnection2;
    server.connect(c, dbName);
    TForm27 form;
    form.show();
    // Handles the pending show and paint events now, so that they do not fall into the first timed
    // search.
    QApplication::processEvents();

    const OverviewKind& kind = projectCostOverview();
    struct Case {
        const char* what;
        QString text;
    };
    for (const Case& cs : {Case{"most rows", QStringLiteral("e")}, Case{"a few rows", QStringLiteral("cement 25")}}) {
        // The client runs the statement the window runs, with the pattern as a literal.
        QString sql = searchSql(cs.text, kind.table, kind.searchColumns, kind.searchOrder);
        // The client has no bound parameters, so the connection quotes and escapes the pattern for
        // use inside the statement.
        sql.replace(QStringLiteral(":pattern"), QString::fromUtf8(c.quoteString(searchPattern(cs.text))));
        std::vector<double> ratios;
        int found = 0;
        double bestWindow = 1e9, bestClient = 1e9;
        for (int round = 0; round < 5; ++round) {
            const double client = server.client(dbName, sql);
            QElapsedTimer t;
            t.start();
            // The answer must be set before the click, because click() runs the connected slots
            // before it returns and the search asks for its text there.
            dlg->input(cs.text);
            form.SpeedButton1->click();
            const double window = t.nsecsElapsed() / 1e9;
            // Read after the clock has stopped; a label that is not a plain number would give 0.
            found = form.Label2->text().toInt();
            ratios.push_back(window / client);
            bestWindow = std::min(bestWindow, window);
            bestClient = std::min(bestClient, client);
        }
        std::sort(ratios.begin(), ratios.end());
        // With five sorted ratios, index 2 is the median and index 0 the best; another number of
        // rounds needs another index. The two best times may come from different rounds, so their
        // quotient need not equal the best ratio.
        std::printf("search for \"%s\" (%s, %d of %d rows): window %.3f s, mariadb client %.3f s (best); "
                    "ratio median %.2f, best %.2f (goal <= 1.5)\n",
                    qPrintable(cs.text), cs.what, found, rows, bestWindow, bestClient, ratios[2], ratios[0]);
    }
    // The window closes before its connection does, and the database is dropped once this program
    // no longer uses it.
    form.close();
    c.disconnect();
    server.client({}, QStringLiteral("DROP DATABASE %1").arg(dbName));
    return 0;
}
