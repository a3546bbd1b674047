#include "connection.h"

#include <mysql.h>

#include <QRandomGenerator>
#include <algorithm>
#include <map>
#include <optional>
#include <thread>

#include "mysql_results.h"
#include "schema.h"

#include <errmsg.h>

namespace zormina {

namespace {

// A random pause before the n-th run of a unit after a conflict: up to 10 ms the first time, twice
// as long each time after, at most 160 ms.
void pauseAfterConflict(int n) {
    const int limit = 10 << std::min(n - 1, 4);
    std::this_thread::sleep_for(std::chrono::microseconds(QRandomGenerator::global()->bounded(limit * 1000) + 500));
}

}  // namespace

// ---- units of work ----------------------------------------------------------------------------------

void Connection::afterCommit(Dataset* owner, std::function<void()> fn, bool isRefresh) {
    if (!unit_) return fn();
    unit_->pending.push_back({owner, std::move(fn), isRefresh});
}

void Connection::afterUnitEnds(Dataset* owner, std::function<void()> fn) {
    if (!unit_) return fn();
    unit_->pending.push_back({owner, std::move(fn), false, true});
}

void Connection::enlist(Dataset* dataset) {
    if (unit_) unit_->enlisted.emplace_back(dataset);
}

void Connection::rollbackQuietly() {
    if (!handle_) return;  // a dropped session took its transaction with it
    if (mysql_real_query(handle_, "ROLLBACK", 8) == 0) {
        dropResults(handle_);
    } else if (isConnectionLost(int(mysql_errno(handle_)))) {
        close();
    }
}

void Connection::rememberCommitted(const QByteArray& id) {
    constexpr size_t kRecentUnits = 4096;
    recentUnits_.insert(id);
    recentOrder_.push_back(id);
    if (recentOrder_.size() > kRecentUnits) {
        recentUnits_.remove(recentOrder_.front());
        recentOrder_.pop_front();
    }
}

void Connection::lookUpDoubtfulUnits() {
    if (doubtful_.empty()) return;
    QList<QPair<QString, qint64>> rows;
    std::vector<std::unique_ptr<Unit>> still;
    for (auto& u : doubtful_) {
        // Looked up only in the database it was sent to, when that is the one logged in again.
        if (u->server != server || u->port != port || u->database != database) {
            still.push_back(std::move(u));
            continue;
        }
        bool found = false;
        try {
            found = unitWasStored(*u);
        } catch (const DbError&) {
            // Still no server to tell: looked up again before the next unit.
            still.push_back(std::move(u));
            continue;
        }
        if (!found) continue;
        ++unitsFoundStored_;
        rememberCommitted(u->id);
        for (const JournalEntry& e : u->journal) rows.append({e.table, e.key});
    }
    doubtful_ = std::move(still);
    if (rows.isEmpty()) return;
    emit storedAfterAll(rows);
    throw StoredAfterAllError(
        QStringLiteral("A korábbi tárolás, amelyről nem lehetett megállapítani, hogy megtörtént-e, "
                       "mégis megtörtént: az adatai most megjelennek. Nézze meg őket, mielőtt újra "
                       "tárolná !"));
}

void Connection::finishUnit(Unit& unit, bool committed) {
    unit_ = nullptr;
    if (committed && !unit.journal.empty()) rememberCommitted(unit.id);
    if (!committed) {
        for (auto& d : unit.enlisted)
            if (d && d->editing()) d->cancel();
        for (const Pending& p : unit.pending) {
            if (!p.always || !p.owner) continue;
            try {
                p.fn();
            } catch (const DbError&) {
                // Nothing stored to tell of: what it would have shown comes with the next read.
            }
        }
        return;
    }
    // A re-read of a dataset stands in for every other change queued for it: it runs once, where
    // its last request stood. A row found gone is read again by its key all the same: a re-read of a
    // long table does not find a row gone that no journal entry tells of.
    std::map<Dataset*, size_t> lastRefresh;
    for (size_t i = 0; i < unit.pending.size(); ++i)
        if (unit.pending[i].refresh && unit.pending[i].owner) lastRefresh[unit.pending[i].owner] = i;
    // The unit is stored: every step runs, even after one that fails (a read that no server answers
    // now). Such a failure is told together with the news that the data were stored, so that nobody
    // stores them once more.
    std::optional<DbError> failed;
    for (size_t i = 0; i < unit.pending.size(); ++i) {
        Pending& p = unit.pending[i];
        if (!p.owner) continue;
        auto it = lastRefresh.find(p.owner);
        if (!p.always && it != lastRefresh.end() && it->second != i) continue;
        try {
            p.fn();
        } catch (const DbError& e) {
            if (!failed && !p.always) failed = e;
        }
    }
    if (failed)
        throw FinalError(QStringLiteral("Az adatok tárolása megtörtént, de a megjelenített adatok frissítése nem "
                                        "sikerült (%1) !")
                             .arg(failed->message()),
                         failed->code());
}

void Connection::journal(JournalEntry entry) {
    if (unit_ && journaling) unit_->journal.push_back(std::move(entry));
}

QByteArray Connection::unitId() const { return unit_ ? unit_->id : QByteArray(); }

void Connection::storedWhen(const QByteArray& sql) {
    if (unit_) unit_->storedWhen = sql;
}

QByteArray Connection::writeJournal(Unit& unit) {
    if (unit.journal.empty()) return QByteArray();
    // Well below the server's packet limit: a long description of a removed row is kept whole.
    constexpr qsizetype kStatementBytes = 1 << 20;
    const QByteArray head = "INSERT INTO " + quoteIdentifier(QLatin1String(schema::kJournalTable)).toUtf8() +
                            " (`IDO`,`FIOK`,`GEP`,`EGYSEG`,`TABLA`,`KULCS`,`MUVELET`,`ADATOK`) VALUES ";
    const QByteArray common =
        "(NOW(6),CONVERT(CURRENT_USER() USING latin2)," + quoteString(workstation) + ',' + quoteUtf8(unit.id.toStdString()) + ',';
    QByteArray sql = head;
    bool any = false;
    for (const JournalEntry& e : unit.journal) {
        const QByteArray row = common + quoteString(e.table) + ',' + (e.key >= 0 ? QByteArray::number(e.key) : QByteArray("NULL")) +
                               ',' + quoteString(e.kind) + ',' + quoteUtf8(std::string_view(e.data.constData(), size_t(e.data.size()))) + ')';
        if (any && sql.size() + row.size() > kStatementBytes) {
            execute(sql);
            sql = head;
            any = false;
        }
        if (any) sql += ',';
        sql += row;
        any = true;
    }
    if (commitCarriesStatement_) return sql;
    execute(sql);
    return QByteArray();
}

bool Connection::unitWasStored(const Unit& unit) {
    // A new session: on a cluster node its reads wait for everything the cluster committed before
    // them, so a unit that reached the cluster is seen on any node.
    session();
    if (unit.committedOn && sessionServer_ == unit.committedOn && unit.committedThread > 0) {
        // The same server: the old session may still be finishing its COMMIT. It is ended, and the
        // look-up waits until it is gone, so that its unit is stored or not for good.
        const QByteArray thread = QByteArray::number(unit.committedThread);
        try {
            execute("KILL CONNECTION " + thread);
        } catch (const FinalError&) {
            throw;
        } catch (const DbError& e) {
            if (isConnectionLost(e.code())) throw;  // an unknown thread is gone already
        }
        bool gone = false;
        for (int i = 0; i < 200 && !gone; ++i) {
            gone = true;
            select("SELECT 1 FROM information_schema.PROCESSLIST WHERE ID = " + thread, [](const std::vector<FieldDef>&) {},
                   [&](const std::string_view*, const bool*) { gone = false; });
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!gone)
            throw DbError(QStringLiteral("Nem állapítható meg, hogy a megszakadt kapcsolaton küldött adatok tárolódtak-e."),
                          CR_SERVER_LOST);
    }
    bool found = false;
    const QByteArray sql = !unit.journal.empty()
                               ? "SELECT 1 FROM " + quoteIdentifier(QLatin1String(schema::kJournalTable)).toUtf8() +
                                     " WHERE `EGYSEG` = " + quoteUtf8(unit.id.toStdString()) + " LIMIT 1"
                               : unit.storedWhen;
    select(sql, [](const std::vector<FieldDef>&) {}, [&](const std::string_view*, const bool*) { found = true; });
    return found;
}

void Connection::runUnit(const std::function<void()>& work, const std::function<ErrorAction(const DbError&)>& onError) {
    if (unit_) return work();
    bool reopened = false;
    int conflicts = 0;
    // A run whose COMMIT answer was lost, until it is known whether it was stored.
    std::unique_ptr<Unit> unknown;
    auto giveUp = [&](ErrorAction a) {
        const bool wasUnknown = bool(unknown);
        if (unknown) {
            finishUnit(*unknown, false);
            // Stored or not: the next unit asks first.
            doubtful_.push_back(std::move(unknown));
        }
        unknown.reset();
        if (a == ErrorAction::Abort) {
            if (wasUnknown) throw OutcomeUnknownError();
            throw AbortError();
        }
    };
    for (;;) {
        if (unknown) {
            bool stored = false;
            try {
                stored = unitWasStored(*unknown);
            } catch (const DbError& e) {
                // No server answers now: the question; another try looks the unit up again.
                const ErrorAction a =
                    !dynamic_cast<const FinalError*>(&e) && onError ? onError(e) : ErrorAction::Fail;
                if (a == ErrorAction::Retry) continue;
                if (a == ErrorAction::Abort) {
                    // Given up: one last look, without a question (the server may be back by the
                    // answer), so that a unit that was stored ends as stored and is not lost from view.
                    std::optional<bool> found;
                    try {
                        found = unitWasStored(*unknown);
                    } catch (const DbError&) {
                        // Still not known: given up as asked.
                    }
                    if (found) {
                        const std::unique_ptr<Unit> resolved = std::move(unknown);
                        if (*found) ++unitsFoundStored_;
                        finishUnit(*resolved, *found);
                        if (!*found) throw AbortError();
                        return;
                    }
                }
                giveUp(a);
                throw;
            }
            const std::unique_ptr<Unit> resolved = std::move(unknown);
            if (stored) {
                ++unitsFoundStored_;
                finishUnit(*resolved, true);
                return;
            }
            finishUnit(*resolved, false);
        }
        // Every run, also one after the question, first looks up the units given up in doubt.
        lookUpDoubtfulUnits();
        auto unit = std::make_unique<Unit>();
        unit->id = newUnitId();
        unit->server = server;
        unit->port = port;
        unit->database = database;
        unit_ = unit.get();
        bool commitSent = false;
        try {
            MYSQL* h = session();
            if (mysql_real_query(h, "START TRANSACTION", 17)) fail(QStringLiteral("START TRANSACTION"));
            dropResults(h);
            unit->begun = true;
            work();
            const QByteArray last = writeJournal(*unit);
            h = session();
            unit->committedOn = sessionServer_;
            unit->committedThread = qint64(mysql_thread_id(h));
            // The journal's last INSERT goes with the COMMIT: a refused INSERT ends the compound
            // statement before its COMMIT, with the INSERT's error.
            const QByteArray commit = last.isEmpty() ? QByteArray("COMMIT") : "BEGIN NOT ATOMIC " + last + "; COMMIT; END";
            commitSent = true;
            if (mysql_real_query(h, commit.constData(), static_cast<unsigned long>(commit.size())))
                fail(QStringLiteral("COMMIT"));
            dropResults(h);
        } catch (const AbortError&) {
            rollbackQuietly();
            finishUnit(*unit, false);
            throw;
        } catch (const FinalError&) {
            rollbackQuietly();
            finishUnit(*unit, false);
            throw;
        } catch (const DbError& e) {
            rollbackQuietly();
            if (commitSent && isConnectionLost(e.code()) && unit->findable()) {
                // Sent, but its answer lost: stored or not, the journal tells.
                unit_ = nullptr;
                unknown = std::move(unit);
                reopened = true;
                continue;
            }
            finishUnit(*unit, false);
            if (isConnectionLost(e.code()) && !reopened) {
                // The session is gone and its transaction with it: once more on a new one.
                reopened = true;
                continue;
            }
            if (isConflict(e.code()) && conflicts < kConflictReruns) {
                // Nobody holds a lock to wait for: another workstation's unit came first. Once more,
                // after a pause that keeps the two apart.
                ++conflicts;
                ++conflictReruns_;
                pauseAfterConflict(conflicts);
                continue;
            }
            const ErrorAction a = onError ? onError(e) : ErrorAction::Fail;
            if (a == ErrorAction::Retry) {
                reopened = false;
                conflicts = 0;
                continue;
            }
            if (a == ErrorAction::Abort) throw AbortError();
            throw;
        } catch (...) {
            rollbackQuietly();
            finishUnit(*unit, false);
            throw;
        }
        finishUnit(*unit, true);
        return;
    }
}

}  // namespace zormina
