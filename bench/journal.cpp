// The change journal's window over 1,000,000 entries: opening it, a filter by table, a text filter,
// the read of the next page when the grid is scrolled to its end, and "Last", each against the goal
// of half a second (ratio = time / 0.5 s, goal <= 1). Five rounds each; prints the median and the
// best. Also tells how long the counter takes (it is counted meanwhile, the window does not wait for
// it), how long a text that no entry holds takes to be looked for (the window shows its progress
// with "Mégse"), and how many rows the window holds after scrolling.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

#include "bench_support.h"
#include "change_journal_window.h"
#include "connection.h"
#include "data_module.h"
#include "db_navigator.h"
#include "dialogs.h"
#include "journal_view.h"
#include "window_parts.h"

using namespace zormina;

namespace {

// In seconds. The printed ratios divide by it, so 1 means exactly on the goal and anything above 1
// misses it.
constexpr double kGoal = 0.5;

// Makes the ADATOK text of one entry, shaped by its operation: a change holds a pair of values for
// each field it names, an import holds its file and row counts, and the two other operations hold
// a whole row. The operation must be spelled exactly as in the fill below, since an unknown one
// falls through to the whole row.
QString sampleJson(QRandomGenerator& r, const QString& operation) {
    // Adds the quotation marks but escapes nothing, so the sample names and words must hold no
    // quotation mark or backslash for the text to stay valid JSON.
    auto quoted = [](const QString& s) { return u'"' + s + u'"'; };
    if (operation == QLatin1String("módosítás")) {
        QString j = QStringLiteral("{\"BRAR\": [%1, %2]").arg(bench::sampleAmount(r), bench::sampleAmount(r));
        // About one change in three names a second field, so the texts differ in length.
        if (r.bounded(3) == 0)
            j += QStringLiteral(", \"NEV\": [%1, %2]").arg(quoted(bench::sampleName(r)), quoted(bench::sampleName(r)));
        return j + u'}';
    }
    if (operation == QLatin1String("import"))
        return QStringLiteral("{\"fájl\": \"arak.txt\", \"beolvasott sorok\": %1, \"tárolt sorok\": %1}").arg(r.bounded(500));
    return QStringLiteral("{\"NEV\": %1, \"TIP\": %2, \"EGYSAR\": %3, \"LEIRAS\": null}")
        .arg(quoted(bench::sampleName(r)), quoted(bench::sampleWord(r)), bench::sampleAmount(r));
}

// Collects the seconds of one measured step over the rounds. Order does not matter to the figures,
// but at least one time must be added before any of them is asked for.
struct Timing {
    std::vector<double> seconds;
    void add(double s) { seconds.push_back(s); }
    double median() const {
        // Sorts a copy, which leaves the collected times as they were added.
        std::vector<double> v = seconds;
        std::sort(v.begin(), v.end());
        // With an odd count the middle one, with an even count the mean of the two middle ones:
        // 0.1, 0.2, 0.4 and 0.9 give (0.2 + 0.4) / 2 = 0.3.
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    double best() const { return *std::min_element(seconds.begin(), seconds.end()); }
    double worst() const { return *std::max_element(seconds.begin(), seconds.end()); }
    // For a median of 0.2 s and a worst of 0.6 s the ratios are 0.40 and 1.20: the usual case is
    // within the goal, the slowest is not.
    void print(const char* what) const {
        std::printf("%s: median %.3f s, best %.3f s; ratio to the %.1f s goal: median %.2f, worst %.2f (goal <= 1)\n",
                    what, median(), best(), kGoal, median() / kGoal, worst() / kGoal);
    }
    // What the window does not wait for.
    void printMeanwhile(const char* what) const {
        std::printf("  %s: median %.3f s, best %.3f s (meanwhile: the window shows \"…\" and goes on)\n", what,
                    median(), best());
    }
};

// Counts only what happens before f returns. Work that the window leaves to the event loop is
// included only if f processes the events itself.
template <typename F>
double timed(F f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

// Until the counter shows a number.
double untilCounted(TForm50& form) {
    // The clock starts at this call, not at the click or the opening before it, so the figure is
    // the wait that remains after the page is there. If the label already shows a number, the
    // result is close to 0. Events have to be processed in the loop, or the label would have no
    // chance to change.
    QElapsedTimer t;
    t.start();
    while (form.Label2->text() == QStringLiteral("…")) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return t.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const auto server = bench::Server::fromEnv();
    const QString dbName = "bench_journal";
    QTemporaryDir tmp;
    bench::useWorkFolder(tmp);
    bench::freshDatabase(server, dbName, {"Naplo"});

    // A fixed seed, as the start date below is fixed too, so repeated runs of one build with the
    // same number of entries measure the same data.
    QRandomGenerator r(11);
    const char* accounts[] = {"zormina@localhost", "anna@%", "bela@%", "csaba@%", "dora@%", "erik@%", "olvaso@%"};
    const char* hosts[] = {"iroda-1", "iroda-2", "raktar", "laptop-anna", "laptop-bela", "szerver"};
    // Repeated names are weights: PROJKTG gets 3 entries of 14, Bazisktg 1 of 14. The filter on
    // Bazisktg below therefore matches about 71,000 of 1,000,000 entries.
    const char* tables[] = {"PROJKTG", "PROJKTG", "PROJKTG", "Projmiktg", "Projmiktg", "Projosszktg", "Projosszktg",
                            "Bazisktg", "Bazismiktg", "Project", "Ktgkat", "Ktgtip", "Mitip", "Ptip"};
    QDateTime at(QDate(2020, 1, 1), QTime(7, 0));
    QString unit;
    QElapsedTimer fillClock;
    // Covers making the rows as well as loading them, because the statement's argument is built
    // before the client runs; load holds the client's part alone.
    fillClock.start();
    const double load = server.client(
        dbName,
        bench::loadStatement(
            tmp, "Naplo", {"IDO", "FIOK", "GEP", "EGYSEG", "TABLA", "KULCS", "MUVELET", "ADATOK"},
            [&](int) {
                // Each entry is 1 ms to 2 minutes later than the one before, so the times rise
                // strictly in the order of writing. At a mean of one minute, 1,000,000 entries
                // span nearly two years.
                at = at.addMSecs(1 + r.bounded(120000));
                // A unit is kept for three entries on average, as one in three starts a new one.
                // Two 64-bit numbers, each padded to 16 hexadecimal digits, make its 32
                // characters.
                if (unit.isEmpty() || r.bounded(3) == 0)
                    unit = QStringLiteral("%1%2").arg(r.generate64(), 16, 16, QChar(u'0')).arg(r.generate64(), 16, 16, QChar(u'0'));
                // Of 100 values, 0 to 44 are new rows, 45 to 84 changes, 85 to 98 deletions, and
                // 99 alone is an import.
                const int kind = r.bounded(100);
                const QString operation = kind < 45   ? QStringLiteral("új")
                                          : kind < 85 ? QStringLiteral("módosítás")
                                          : kind < 99 ? QStringLiteral("törlés")
                                                      : QStringLiteral("import");
                // The cells must follow the order of the column names given above.
                return QStringList{at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                                   QString::fromLatin1(accounts[r.bounded(int(std::size(accounts)))]),
                                   QString::fromLatin1(hosts[r.bounded(int(std::size(hosts)))]),
                                   unit,
                                   QString::fromLatin1(tables[r.bounded(int(std::size(tables)))]),
                                   QString::number(1 + r.bounded(500000)),
                                   operation,
                                   sampleJson(r, operation)};
            },
            entries));
    std::printf("%d entries written in %.1f s (loaded by the server in %.1f s)\n", entries,
                fillClock.nsecsElapsed() / 1e9, load);

    auto scripted = std::make_unique<ScriptedDialogs>();
    setDialogs(std::move(scripted));
    TDM dm;
    Connection& c = *dm.UniConnection2;
    server.connect(c, dbName);
    // Made once and then shown and closed in each round, so building the window is not part of the
    // opening time.
    TForm50 form;
    JournalGrid* grid = form.DBGrid1;

    Timing open, table, text, scroll, last, counted, tableCounted, textCounted;
    int held = 0;
    for (int round = 0; round < bench::kRounds; ++round) {
        open.add(timed([&] {
            form.show();
            // show() alone leaves pending events, such as the painting, to the event loop; they
            // belong to the opening.
            QApplication::processEvents();
        }));
        // Waiting here also keeps the counting from running on into the next timed step. The same
        // holds after each filter.
        counted.add(untilCounted(form));

        // Chosen before the clock starts, so only the click that applies the filter is timed.
        form.ComboBox2->setCurrentIndex(form.ComboBox2->findText(QStringLiteral("Bazisktg")));
        table.add(timed([&] { form.SpeedButton1->click(); }));
        tableCounted.add(untilCounted(form));
        // Takes the table choice back before the next click, so that the text is looked for
        // without it.
        form.ComboBox2->setCurrentIndex(0);

        form.Edit1->setText(QStringLiteral("Tetőcserép"));
        text.add(timed([&] { form.SpeedButton1->click(); }));
        textCounted.add(untilCounted(form));

        // Scrolled to the end of the grid, the next page is read; twenty times.
        form.Edit1->clear();
        // Untimed: puts the grid back on the unfiltered journal, where the scrolling starts.
        form.SpeedButton1->click();
        untilCounted(form);
        for (int page = 0; page < 20; ++page) {
            scroll.add(timed([&] {
                grid->scrollToBottom();
                QApplication::processEvents();
            }));
        }
        // Taken before "Last" moves the grid elsewhere, while the scrolled pages are still held.
        held = std::max(held, grid->model()->rowCount());

        last.add(timed([&] { form.DBNavigator1->click(DbNavigator::Last); }));
        // The next round can only measure an opening if the window is closed; the events of
        // closing are handled here, outside its time.
        form.close();
        QApplication::processEvents();
    }
    std::printf("over %d entries:\n", entries);
    open.print("open (the newest page and the choices)");
    table.print("filter by table");
    text.print("filter by a text (one name of 24)");
    scroll.print("scroll to the end of the grid (the next page)");
    last.print("\"Last\" (the oldest page)");
    counted.printMeanwhile("the counter, every entry (on a connection of its own)");
    tableCounted.printMeanwhile("the counter, a table");
    textCounted.printMeanwhile("the counter, a text");
    std::printf("  rows held after scrolling %d pages: %d\n", 20, held);

    // A text that no entry holds: looked for a stretch at a time, with its progress and "Mégse".
    form.show();
    QApplication::processEvents();
    form.Edit1->setText(QStringLiteral("nincs ilyen szöveg"));
    // Timed once and printed without a ratio, since the goal of half a second is not applied to
    // it.
    const double none = timed([&] { form.SpeedButton1->click(); });
    std::printf("  a text no entry holds: %.3f s through the whole journal (progress shown, can be given up)\n", none);
    form.close();

    c.disconnect();
    server.client({}, QStringLiteral("DROP DATABASE %1").arg(dbName));
    return 0;
}
