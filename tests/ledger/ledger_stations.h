// Workstations that book, change and remove costs and work-time costs of the same two projects at
// once, each on a thread and connection of its own: the ledger's concurrency tests (on one server and
// on a cluster) and its benchmark run them.
#pragma once

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "connection.h"
#include "ledger_store.h"

namespace zormina::stations {

// One workstation: its connection and the ledger's tables, open.
struct Station {
    Connection conn;
    Table projects, costs, workTimes, history;
    // configure points the connection at the database (it is connected here).
    Station(const QString& name, const std::function<void(Connection&)>& configure)
        : conn(name),
          projects(&conn, "Project", {"NEV"}),
          costs(&conn, "PROJKTG", {"FELHDAT", "NEV"}),
          workTimes(&conn, "Projmiktg", {"FELHDAT", "NEV"}),
          history(&conn, "Projosszktg", {"FELHDAT"}) {
        configure(conn);
        conn.connect();
        for (Table* t : {&projects, &costs, &workTimes, &history}) t->open();
    }
    LedgerTables ledger(LedgerKind kind) {
        return {kind, kind == LedgerKind::Cost ? &costs : &workTimes, &projects, &history};
    }
    qint64 project(const QString& name) { return *findProjectByPrefix(projects, name); }
};

// A booking's columns as the windows set them.
inline std::function<void(Dataset&)> booking(const QString& project, const QString& name, const QVariant& amount,
                                             LedgerKind kind = LedgerKind::Cost,
                                             const QString& date = QStringLiteral("2026.03.01")) {
    return [=](Dataset& d) {
        d.fieldByName("PROJNEV").setAsString(project);
        d.fieldByName("NEV").setAsString(name);
        d.fieldByName(kind == LedgerKind::Cost ? "BRAR" : "AR").setValue(amount);
        d.fieldByName("FELHDAT").setAsString(date);
    };
}

// The projects the stations work on, with their starting totals: the database holds them before the
// run.
inline const char* kProjects =
    "INSERT INTO Project (NEV, AKTKTG, AKTMIKTG, AKTOSSZKTG) VALUES ('Híd', 10, 20, 100), ('Út', NULL, NULL, NULL)";
// Each project's totals less the sum of its stored bookings ("NEV|cost|work-time|all"): after any run,
// exactly the starting totals, "Híd|10|20|100" and "Út|0|0|0".
inline const char* kTotalsLessBookings =
    "SELECT CONCAT_WS('|', p.NEV, COALESCE(p.AKTKTG, 0) - (SELECT COALESCE(SUM(BRAR), 0) FROM PROJKTG WHERE "
    "PROJNEV = p.NEV), COALESCE(p.AKTMIKTG, 0) - (SELECT COALESCE(SUM(AR), 0) FROM Projmiktg WHERE PROJNEV = "
    "p.NEV), COALESCE(p.AKTOSSZKTG, 0) - (SELECT COALESCE(SUM(BRAR), 0) FROM PROJKTG WHERE PROJNEV = p.NEV) "
    "- (SELECT COALESCE(SUM(AR), 0) FROM Projmiktg WHERE PROJNEV = p.NEV)) FROM Project p ORDER BY p.NEV";

struct Outcome {
    int units = 0;
    int adjustments = 0;  // history rows the units appended
    int failures = 0;     // stations that stopped on an error
    int questions = 0;    // retry questions asked (each answered Yes)
    // Of them, for a conflict that running the unit again resolves (a deadlock, a failed
    // certification, a node not ready): what the user should never be asked.
    int conflictQuestions = 0;
    int reruns = 0;  // units run again by themselves after a conflict
    // A station's own booking that its copy of the ledger did not hold, or that the store found gone:
    // none may be.
    int lostBookings = 0;
    double seconds = 0;
};

// The name of the n-th project the stations may work on: the two of kProjects, then "Projekt 3"
// and on (with no totals), which the database must hold when more than two are used.
inline QString projectName(int n) {
    return n == 0 ? QStringLiteral("Híd") : n == 1 ? QStringLiteral("Út") : QStringLiteral("Projekt %1").arg(n + 1);
}

// Runs `stations` workstations of `units` units each (a booking, or a change or removal of one of the
// station's own bookings, on any of the first `projects` projects, in either ledger, at random);
// configure(connection, station) points a station's connection at the database.
inline Outcome runStations(int stations, int units, const std::function<void(Connection&, int)>& configure,
                           int projects = 2) {
    std::atomic<int> adjustments{0}, failures{0}, questions{0}, conflictQuestions{0}, reruns{0}, lost{0};
    std::vector<std::thread> threads;
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; n < stations; ++n) {
        threads.emplace_back([&, n] {
            try {
                Station s(QStringLiteral("station_%1").arg(n), [&](Connection& c) { configure(c, n); });
                std::mt19937 random(unsigned(n) * 7919u + 1u);
                std::vector<QString> names;
                std::vector<qint64> keys;
                for (int p = 0; p < projects; ++p) {
                    names.push_back(projectName(p));
                    keys.push_back(s.project(names.back()));
                }
                std::vector<qint64> mine[2];  // this station's bookings per ledger
                const LedgerErrorHandler again = [&](const DbError& e, LedgerWrite) {
                    ++questions;  // the user answers Yes: the whole unit once more
                    if (Connection::isConflict(e.code())) {
                        ++conflictQuestions;
                        qWarning("station %d asked after a conflict: %s", n, qPrintable(e.message()));
                    } else {
                        qWarning("station %d asked (error %d): %s", n, e.code(), qPrintable(e.message()));
                    }
                    return ErrorAction::Retry;
                };
                for (int u = 0; u < units; ++u) {
                    const int l = int(random() % 2);
                    const LedgerKind kind = l ? LedgerKind::WorkTime : LedgerKind::Cost;
                    const auto ledger = s.ledger(kind);
                    const int p = int(random() % unsigned(projects));
                    const double amount = double(random() % 1000);
                    const int op = mine[l].empty() ? 0 : int(random() % 3);
                    if (op == 0) {
                        bookLedgerRow(ledger, keys[p], booking(names[p], "Tétel", amount, kind), names[p],
                                      "2026.05.01", again);
                        // The new row is the current one.
                        Dataset& b = *ledger.bookings;
                        if (b.fieldByName("PROJNEV").asString() != names[p] ||
                            b.fieldByName(ledger.amountColumn()).asFloat() != amount ||
                            std::find(mine[l].begin(), mine[l].end(), b.currentKey()) != mine[l].end()) {
                            qWarning("station %d: the current row after booking %s %g is %lld (%s %g)", n,
                                     qPrintable(names[p]), amount, b.currentKey(),
                                     qPrintable(b.fieldByName("PROJNEV").asString()),
                                     b.fieldByName(ledger.amountColumn()).asFloat());
                            ++lost;
                        }
                        mine[l].push_back(b.currentKey());
                        ++adjustments;
                    } else if (op == 1) {
                        const qint64 row = mine[l][random() % mine[l].size()];
                        // The project the booking belongs to as stored (only this station changes it).
                        const auto stored = readBooking(ledger, row);
                        const bool moved = !stored || stored->projectText != names[p];
                        if (!ledger.bookings->locateKey(row)) {
                            qWarning("station %d: its booking %lld is not among its rows", n, row);
                            ++lost;
                        }
                        const LedgerResult r = changeLedgerRow(ledger, row, keys[p],
                                                               booking(names[p], "Tétel", amount, kind), names[p],
                                                               "2026.05.02", again);
                        if (r == LedgerResult::Stored) {
                            adjustments += moved ? 2 : 1;
                        } else {
                            qWarning("station %d: its booking %lld was not changed (%d)", n, row, int(r));
                            ++lost;
                        }
                    } else {
                        const size_t i = random() % mine[l].size();
                        const LedgerResult r = removeLedgerRow(ledger, mine[l][i], again);
                        if (r == LedgerResult::Stored) {
                            ++adjustments;
                        } else {
                            qWarning("station %d: its booking %lld was not removed (%d)", n, mine[l][i], int(r));
                            ++lost;
                        }
                        mine[l].erase(mine[l].begin() + qsizetype(i));
                    }
                }
                reruns += s.conn.conflictReruns();
            } catch (const std::exception& e) {
                qWarning("station %d: %s", n, e.what());
                ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    Outcome o;
    o.units = stations * units;
    o.adjustments = adjustments;
    o.failures = failures;
    o.questions = questions;
    o.conflictQuestions = conflictQuestions;
    o.reruns = reruns;
    o.lostBookings = lost;
    o.seconds = double(clock.nsecsElapsed()) / 1e9;
    return o;
}

}  // namespace zormina::stations
