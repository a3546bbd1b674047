#include "connection.h"

#include <mysql.h>

#include <QRandomGenerator>
#include <algorithm>
#include <map>
#include <thread>

#include "mysql_results.h"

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

void Connection::finishUnit(Unit& unit, bool committed) {
    unit_ = nullptr;
    if (!committed) {
        for (auto& d : unit.enlisted)
            if (d && d->editing()) d->cancel();
        return;
    }
    // A re-read of a dataset stands in for every other change queued for it: it runs once, where
    // its last request stood.
    std::map<Dataset*, size_t> lastRefresh;
    for (size_t i = 0; i < unit.pending.size(); ++i)
        if (unit.pending[i].refresh && unit.pending[i].owner) lastRefresh[unit.pending[i].owner] = i;
    for (size_t i = 0; i < unit.pending.size(); ++i) {
        Pending& p = unit.pending[i];
        if (!p.owner) continue;
        auto it = lastRefresh.find(p.owner);
        if (it != lastRefresh.end() && it->second != i) continue;
        p.fn();
    }
}

void Connection::runUnit(const std::function<void()>& work, const std::function<ErrorAction(const DbError&)>& onError) {
    if (unit_) return work();
    bool reopened = false;
    int conflicts = 0;
    for (;;) {
        Unit unit;
        unit_ = &unit;
        try {
            MYSQL* h = session();
            if (mysql_real_query(h, "START TRANSACTION", 17)) fail(QStringLiteral("START TRANSACTION"));
            dropResults(h);
            work();
            h = session();
            if (mysql_real_query(h, "COMMIT", 6)) fail(QStringLiteral("COMMIT"));
            dropResults(h);
        } catch (const AbortError&) {
            rollbackQuietly();
            finishUnit(unit, false);
            throw;
        } catch (const FinalError&) {
            rollbackQuietly();
            finishUnit(unit, false);
            throw;
        } catch (const DbError& e) {
            rollbackQuietly();
            finishUnit(unit, false);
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
            finishUnit(unit, false);
            throw;
        }
        finishUnit(unit, true);
        return;
    }
}

}  // namespace zormina
