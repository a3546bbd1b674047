/*
 * Keeps a run of journal entries in memory, newest first, and reads on from either end of it in
 * pages. Reading and storing are separate: the read methods are const and hand back a Batch, and
 * the run changes only when the caller gives that batch to replace, append or prepend. For each
 * end the object holds the key where the next read starts and a flag that nothing lies beyond.
 * Dropping rows at one end moves that key and clears the flag, so the dropped entries can be read
 * again.
 */
#include "journal_pages.h"

#include <algorithm>

#include "connection.h"
#include "journal.h"

namespace zormina::journal {

namespace {

QString textOf(std::string_view cell) { return QString::fromUtf8(cell.data(), qsizetype(cell.size())); }

// Whether a comes after b in the order shown (is older). Stored times are all of one form, and
// compare as texts in their order.
bool olderThan(const Key& a, const Key& b) { return a.time < b.time || (a.time == b.time && a.az < b.az); }

}  // namespace

Pages::Pages(Connection& connection, Sizes sizes) : connection_(connection), sizes_(sizes) {}

std::vector<Entry> Pages::readPage(Direction direction, const std::optional<Key>& from,
                                   const std::optional<Key>& bound, int limit) const {
    const Statement st = pageSql(filter_, direction, from, bound, limit);
    std::vector<Entry> rows;
    connection_.select(
        connection_.expand(st.sql, st.params), [](const std::vector<FieldDef>&) {},
        [&](const std::string_view* cells, const bool* nulls) {
            Entry e;
            e.key.time = textOf(cells[kTimeColumn]);
            e.key.az = PackedRow::integerOf(cells[kAzColumn]);
            e.account = textOf(cells[kAccountColumn]);
            e.host = textOf(cells[kHostColumn]);
            e.table = textOf(cells[kTableColumn]);
            // The row key and the data may be NULL; the entry then keeps its default row key and
            // has no parts.
            if (!nulls[kRowKeyColumn]) e.rowKey = PackedRow::integerOf(cells[kRowKeyColumn]);
            e.operation = textOf(cells[kOperationColumn]);
            if (!nulls[kDataColumn]) e.parts = changeParts(e.operation, textOf(cells[kDataColumn]));
            rows.push_back(std::move(e));
        });
    return rows;
}

// Empty when the statement gives no row. The read loop then reads the rest without a bound and
// takes it as the end of the journal.
std::optional<Key> Pages::stretchEnd(Direction direction, const std::optional<Key>& from) const {
    const Statement st = stretchEndSql(filter_, direction, from, sizes_.stretch);
    std::optional<Key> end;
    connection_.select(connection_.expand(st.sql, st.params), [](const std::vector<FieldDef>&) {},
                       [&](const std::string_view* cells, const bool*) {
                           end = Key{textOf(cells[0]), PackedRow::integerOf(cells[1])};
                       });
    return end;
}

Batch Pages::read(Direction direction, const std::optional<Key>& from, const SearchProgress& progress) const {
    Batch b;
    std::vector<Entry> got;  // in the order read
    const bool inStretches = searchesInStretches(filter_);
    std::optional<Key> at = from;
    qint64 examined = 0;
    for (;;) {
        // A filter searched in stretches may need several to fill one page: with a page of 50 and
        // 20 entries found in the first stretch, the next is asked for 30.
        const int wanted = sizes_.page - int(got.size());
        if (!inStretches) {
            // One entry more than wanted tells whether any lies beyond.
            std::vector<Entry> page = readPage(direction, at, std::nullopt, wanted + 1);
            if (int(page.size()) > wanted)
                page.resize(size_t(wanted));
            else
                b.reachedEnd = true;
            std::move(page.begin(), page.end(), std::back_inserter(got));
            break;
        }
        const std::optional<Key> end = stretchEnd(direction, at);
        std::vector<Entry> page = readPage(direction, at, end, wanted);
        std::move(page.begin(), page.end(), std::back_inserter(got));
        // A full page leaves reachedEnd false even if nothing lies beyond; the next read finds
        // that out.
        if (int(got.size()) >= sizes_.page) break;
        if (!end) {
            b.reachedEnd = true;
            break;
        }
        at = end;
        examined += sizes_.stretch;
        if (progress && !progress(examined)) {
            b.stopped = true;
            break;
        }
    }
    // A stopped search goes on from the end of the last stretch examined, even if that stretch
    // gave no entry. Otherwise the last entry read is the place, since the rest of its stretch may
    // be unread. This must come before the reversal: reading newer from 5 gives 6, 7, 8, and
    // back() has to be 8.
    b.reachedTo = b.stopped || got.empty() ? at : std::optional<Key>(got.back().key);
    if (direction == Direction::Newer) std::reverse(got.begin(), got.end());
    b.rows = std::move(got);
    return b;
}

Batch Pages::readNewest(const SearchProgress& progress) const { return read(Direction::Older, std::nullopt, progress); }

Batch Pages::readOldest(const SearchProgress& progress) const { return read(Direction::Newer, std::nullopt, progress); }

// At the end no query runs, and the batch carries the present key and flag, so appending it
// changes nothing.
Batch Pages::readOlder(const SearchProgress& progress) const {
    if (atOldest_) {
        Batch b;
        b.reachedEnd = true;
        b.reachedTo = olderFrom_;
        return b;
    }
    return read(Direction::Older, olderFrom_, progress);
}

Batch Pages::readNewer(const SearchProgress& progress) const {
    if (atNewest_) {
        Batch b;
        b.reachedEnd = true;
        b.reachedTo = newerFrom_;
        return b;
    }
    return read(Direction::Newer, newerFrom_, progress);
}

QString Pages::serverTime() const { return QString::fromLatin1(journal::serverTime(connection_)); }

std::optional<std::vector<Entry>> Pages::readSince(const Key& from, int most) const {
    std::vector<Entry> got;  // newest first
    std::optional<Key> at = from;
    for (;;) {
        Batch b = read(Direction::Newer, at, {});
        std::vector<Entry> taken;
        for (Entry& e : b.rows)
            if (rowFor(e) >= 0) taken.push_back(std::move(e));
        // Each batch is newer than the one before it, so it goes in front to keep the whole newest
        // first.
        got.insert(got.begin(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
        if (int(got.size()) > most) return std::nullopt;
        // A key that did not move would repeat the same read for ever.
        if (b.reachedEnd || b.stopped || !b.reachedTo || b.reachedTo == at) break;
        at = b.reachedTo;
    }
    return got;
}

// Returns the row at which the entry belongs, or -1 if it is already held or lies beyond the
// oldest row while older ones are still unread. With rows 9, 7, 5 of one time, 8 gives 1 and 7
// gives -1; 4 gives 3 if the oldest end is reached, otherwise -1.
int Pages::rowFor(const Entry& e) const {
    if (!atOldest_ && !rows_.empty() && olderThan(e.key, rows_.back().key)) return -1;
    // The first row older than the entry; the one before it may be the entry itself.
    const auto at = std::partition_point(rows_.begin(), rows_.end(),
                                         [&](const Entry& r) { return !olderThan(r.key, e.key); });
    if (at != rows_.begin() && std::prev(at)->key == e.key) return -1;
    return int(at - rows_.begin());
}

// The row must come from rowFor on the present rows, as each insertion shifts those after it; the
// binary search there relies on the order.
void Pages::insertAt(int row, Entry&& e) { rows_.insert(rows_.begin() + row, std::move(e)); }

// fromNewest must tell which end the batch was read from. The key of that end is cleared, as its
// flag keeps it from being used until rows are dropped there.
void Pages::replace(Batch&& batch, bool fromNewest) {
    rows_.assign(std::make_move_iterator(batch.rows.begin()), std::make_move_iterator(batch.rows.end()));
    if (fromNewest) {
        atNewest_ = true;
        atOldest_ = batch.reachedEnd;
        olderFrom_ = batch.reachedTo;
        newerFrom_.reset();
    } else {
        atOldest_ = true;
        atNewest_ = batch.reachedEnd;
        newerFrom_ = batch.reachedTo;
        olderFrom_.reset();
    }
}

void Pages::append(Batch&& older) {
    std::move(older.rows.begin(), older.rows.end(), std::back_inserter(rows_));
    olderFrom_ = older.reachedTo;
    atOldest_ = older.reachedEnd;
}

void Pages::prepend(Batch&& newer) {
    rows_.insert(rows_.begin(), std::make_move_iterator(newer.rows.begin()), std::make_move_iterator(newer.rows.end()));
    newerFrom_ = newer.reachedTo;
    atNewest_ = newer.reachedEnd;
}

void Pages::dropNewest(int n) {
    n = std::clamp(n, 0, size());
    if (n == 0) return;
    rows_.erase(rows_.begin(), rows_.begin() + n);
    atNewest_ = false;
    // With no rows left, reading newer starts where the older side had got to.
    newerFrom_ = rows_.empty() ? olderFrom_ : std::optional<Key>(rows_.front().key);
}

void Pages::dropOldest(int n) {
    n = std::clamp(n, 0, size());
    if (n == 0) return;
    rows_.erase(rows_.end() - n, rows_.end());
    atOldest_ = false;
    olderFrom_ = rows_.empty() ? newerFrom_ : std::optional<Key>(rows_.back().key);
}

void Pages::clear() {
    rows_.clear();
    olderFrom_.reset();
    newerFrom_.reset();
    // With both flags set, readOlder and readNewer give empty batches without a query until
    // replace brings in a new run.
    atNewest_ = atOldest_ = true;
}

}  // namespace zormina::journal
