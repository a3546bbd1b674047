/*
 * Keeps the rows of a table or query as an ordered list of references and lets a window move
 * through them, filter them, search them and edit one at a time. Row bodies sit in a cache,
 * complete or read in pages by key, while sort, filter and master columns are held apart as ids
 * into dictionaries. refs_ and the ids of held columns run parallel and must change together;
 * visible_ holds positions in refs_, so changed rows call for rebuildVisible, then reset and
 * setCurrent. Edits live in buffer_, are written by post, and reach the stored rows through
 * afterUnit. With openWhenUsed, settle reads the rows at first need.
 */
#include "dataset.h"

#include <malloc.h>

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "column_dictionary.h"
#include "number_format.h"
#include "row_sort.h"
#include "text_order.h"

namespace zormina {

namespace {

QString notEditing() { return QStringLiteral("Az adathalmaz nincs szerkesztés vagy felvétel módban."); }

// Rows read on demand come a page at a time (the rows around the one wanted, in the rows' order);
// this many rows are kept, the ones used last.
constexpr size_t kPageRows = 128;
// 16384 rows are 128 whole pages of kPageRows. The limit holds for paged datasets only;
// readAndSortRows passes 0 for the others.
constexpr size_t kCachedRows = 16384;
// The largest table whose rows a refresh counts on the server (see reread).
constexpr size_t kCountedRows = 20000;

}  // namespace

// ---- Dataset ------------------------------------------------------------------------------------

Dataset::Dataset(QObject* parent) : QObject(parent) {}
Dataset::~Dataset() = default;

// Has to run before rows are added, because addRow fills the held columns that are set up here. An
// unknown sort field throws; an unknown held, filter or detail field is passed over by
// setUpHeldColumns.
void Dataset::setFieldDefs(std::vector<FieldDef> defs, int keyColumn) {
    fields_ = std::move(defs);
    keyCol_ = keyColumn;
    sortCols_.clear();
    for (const QString& s : sortNames_) {
        int c = findField(s);
        if (c < 0) throw DbError(QStringLiteral("Nincs ilyen mező: %1").arg(s));
        sortCols_.push_back(c);
    }
    setUpHeldColumns();
}

// The sort columns come first and in sort order, because the comparisons take held_[k] as the
// column of sortCols_[k]. Sorting by FELHDAT and NEV with PROJNEV held gives FELHDAT, NEV,
// PROJNEV. A column wanted for two reasons is held once.
void Dataset::setUpHeldColumns() {
    held_.clear();
    std::vector<int> cols = sortCols_;
    auto add = [&](int c) {
        if (c >= 0 && std::find(cols.begin(), cols.end(), c) == cols.end()) cols.push_back(c);
    };
    for (const QString& name : heldNames_) add(findField(name));
    add(filterField_.isEmpty() ? -1 : findField(filterField_));
    add(master_ ? findField(detailField_) : -1);
    for (int c : cols) {
        HeldColumn h;
        h.col = c;
        h.dict = std::make_unique<ColumnDictionary>(fields_[size_t(c)].type);
        // The dictionary stays in bulk mode while rows are read; readAndSortRows ends it before
        // any label is compared.
        h.dict->beginBulk();
        held_.push_back(std::move(h));
    }
}

Dataset::HeldColumn* Dataset::heldColumn(int col) {
    // Both overloads share one search. Casting const away is allowed here because this object is
    // not const.
    return const_cast<HeldColumn*>(std::as_const(*this).heldColumn(col));
}

const Dataset::HeldColumn* Dataset::heldColumn(int col) const {
    for (const HeldColumn& h : held_)
        if (h.col == col) return &h;
    return nullptr;
}

// Returns the held column, building it for the rows already there if need be. A new one goes to
// the end of held_, so the sort columns keep their places. The reference is good only until held_
// grows or is reordered.
Dataset::HeldColumn& Dataset::holdColumn(int col) {
    if (HeldColumn* h = heldColumn(col)) return *h;
    HeldColumn h;
    h.col = col;
    h.dict = std::make_unique<ColumnDictionary>(fields_[size_t(col)].type);
    // Starting from NULL covers both the NULL cells and the rows for which the server returns
    // nothing any more.
    h.ids.assign(refs_.size(), ColumnDictionary::kNull);
    if (paged_) {
        // The column's value of every row, from the server, by key.
        std::unordered_map<int32_t, uint32_t> byKey;
        byKey.reserve(refs_.size());
        h.dict->beginBulk();
        // The server's order need not be the order of refs_, so the values are collected by key
        // first and then dealt out to the rows.
        readOrder({col}, [&](qint64 key, const std::string_view* cells, const bool* nulls) {
            byKey[int32_t(key)] = nulls[0] ? ColumnDictionary::kNull : h.dict->intern(cells[0]);
        });
        h.dict->endBulk();
        h.dict->compact();
        for (size_t i = 0; i < refs_.size(); ++i) {
            auto it = byKey.find(refs_[i]);
            if (it != byKey.end()) h.ids[i] = it->second;
        }
    } else {
        const int n = int(fields_.size());
        for (size_t i = 0; i < refs_.size(); ++i) {
            const PackedRow r = body(i);
            if (!r.isNull(n, col)) h.ids[i] = h.dict->intern(r.cell(n, col));
        }
    }
    held_.push_back(std::move(h));
    return held_.back();
}

void Dataset::reserveRows(size_t n) { refs_.reserve(n); }

// Puts a body into the cache and returns its reference. In a paged dataset this is the row's key,
// by which the body can be read again. Otherwise it is the next running number, so a replaced row
// gets a higher one and comes last among rows with equal sort values.
int32_t Dataset::holdBody(const std::string& bytes) {
    int32_t ref;
    if (paged_) {
        ref = int32_t(PackedRow::integerOf(PackedRow(bytes.data()).cell(int(fields_.size()), keyCol_)));
    } else {
        ref = nextRef_++;
    }
    cache_.put(ref, bytes);
    return ref;
}

// Returns the ids in the order of held_. A value not met before enters the dictionary, even if the
// row is then not stored.
std::vector<uint32_t> Dataset::heldIdsOf(const PackedRow& r) {
    const int n = int(fields_.size());
    std::vector<uint32_t> ids;
    ids.reserve(held_.size());
    for (HeldColumn& h : held_)
        ids.push_back(r.isNull(n, h.col) ? ColumnDictionary::kNull : h.dict->intern(r.cell(n, h.col)));
    return ids;
}

// Adds one row of a complete read at the end, unsorted; readAndSortRows sorts them all afterwards.
// The cells are indexed by column number here, while the callbacks of readOrder get them in the
// order of the columns asked for.
void Dataset::addRow(const std::string_view* cells, const bool* nulls) {
    const int n = int(fields_.size());
    const std::string bytes = PackedRow::build(n, cells, nulls);
    const int32_t ref = nextRef_++;
    cache_.put(ref, bytes);
    refs_.push_back(ref);
    keysChanged();
    for (HeldColumn& h : held_) {
        const int c = h.col;
        h.ids.push_back(nulls[c] ? ColumnDictionary::kNull : h.dict->intern(cells[c]));
    }
}

void Dataset::readAndSortRows() {
    keysChanged();
    refs_.clear();
    refs_.shrink_to_fit();
    held_.clear();
    cache_.clear();
    nextRef_ = 0;
    paged_ = pagedRows();
    // Without paging, a body dropped from the cache could not be read again, so no limit is
    // passed.
    cache_.setLimit(paged_ ? kCachedRows : 0);
    mark_.clear();
    if (paged_) {
        // The mark is taken before the rows are read. A change made during the read then lies
        // after the mark and is found by the next refresh; taken afterwards, the mark would hide
        // it.
        mark_ = changeMark();
        readFieldDefs();
        // Comes after readFieldDefs because the kept order is compared with the columns just set
        // up. It needs no sorting, as only an order without sort columns is accepted.
        if (takeKeptOrder()) return;
        std::vector<int> cols;
        for (const HeldColumn& h : held_) cols.push_back(h.col);
        readOrder(cols, [&](qint64 key, const std::string_view* cells, const bool* nulls) {
            refs_.push_back(int32_t(key));
            for (size_t k = 0; k < held_.size(); ++k)
                held_[k].ids.push_back(nulls[k] ? ColumnDictionary::kNull : held_[k].dict->intern(cells[k]));
        });
    } else {
        readRows();
    }
    // The dictionaries must leave bulk mode before sortRows, which reads their labels.
    for (HeldColumn& h : held_) {
        h.dict->endBulk();
        h.dict->compact();
        h.ids.shrink_to_fit();
    }
    sortRows();
    refs_.shrink_to_fit();
    // What the read took for a while (the texts' keys, the hash, room for growth) goes back to the
    // system, not only to the heap: the next table's read may not fit in the holes it leaves.
    if (refs_.size() >= ColumnDictionary::kHashedValues) malloc_trim(0);
}

// Ignores case and returns -1 when there is no such field; fieldIndex is the variant that throws.
// It may cause the first read of the rows, as the fields are known only then.
int Dataset::findField(const QString& name) const {
    settle();
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

int Dataset::fieldIndex(const QString& name) const {
    int c = findField(name);
    if (c < 0) throw DbError(QStringLiteral("%1: nincs ilyen mező: %2").arg(objectName(), name));
    return c;
}

// On a closed or not yet read dataset only the names are stored, and the next read resolves them.
// Otherwise the rows in memory are sorted again and the same record stays current.
void Dataset::setSortFields(const QStringList& fields) {
    sortNames_ = fields;
    if (!active() || !settled_) return;
    std::vector<int> cols;
    for (const QString& s : sortNames_) cols.push_back(fieldIndex(s));
    // The key is taken before sorting, since positions mean nothing afterwards.
    const qint64 key = cur_ >= 0 && cur_ < recordCount() && keyCol_ >= 0 ? keyAt(size_t(storeIndex(cur_))) : -1;
    // The sort columns held first, in their order; the other held columns after them.
    for (int c : cols) holdColumn(c);
    // First the sort columns go to the front, then they are put in the requested order. With A, B,
    // C held and a sort by C and A, the partition gives A, C, B and the sort below C, A, B.
    std::stable_partition(held_.begin(), held_.end(), [&](const HeldColumn& h) {
        return std::find(cols.begin(), cols.end(), h.col) != cols.end();
    });
    std::stable_sort(held_.begin(), held_.begin() + ptrdiff_t(cols.size()), [&](const HeldColumn& a, const HeldColumn& b) {
        return std::find(cols.begin(), cols.end(), a.col) < std::find(cols.begin(), cols.end(), b.col);
    });
    sortCols_ = cols;
    sortRows();
    rebuildVisible();
    emit reset();
    // A record that cannot be found gives -1, which the max turns into the first row.
    setCurrent(key >= 0 ? std::max(0, findVisibleByKey(key)) : (recordCount() ? 0 : -1));
}

// Makes a paged dataset active without reading any row; the first call that needs rows reads them
// in settle. On this path currentChanged and afterOpen do not fire, neither now nor at the later
// read. A dataset that is not paged is opened at once.
void Dataset::openWhenUsed() {
    if (active()) return;
    if (!pagedRows()) return open();
    state_ = State::Browse;
    settled_ = false;
    cur_ = -1;
    bof_ = eof_ = true;
    emit reset();
    emit stateChanged();
}

// The state becomes Browse only after the read, so a read that throws leaves the dataset closed.
// The visible rows are built before recordCount is asked. With no rows cur_ is -1 and both bof_
// and eof_ are true.
void Dataset::open() {
    if (active()) return;
    settled_ = true;
    readAndSortRows();
    state_ = State::Browse;
    rebuildVisible();
    cur_ = recordCount() ? 0 : -1;
    bof_ = true;
    eof_ = recordCount() == 0;
    emit reset();
    emit stateChanged();
    emit currentChanged(cur_);
    if (afterOpen) afterOpen(*this);
    fireScroll();
}

// Const because getters reach it too. It emits no signal and calls no handler, so a caller in the
// middle of a question is not interrupted by a reset.
void Dataset::settle() const {
    if (settled_ || state_ == State::Inactive) return;
    auto* self = const_cast<Dataset*>(this);
    // Set before the read, because findField and recordCount call settle again on the way; without
    // the flag they would recurse.
    self->settled_ = true;
    try {
        self->readAndSortRows();
    } catch (...) {
        // Not read: the next use tries again.
        self->settled_ = false;
        throw;
    }
    self->rebuildVisible();
    self->cur_ = recordCount() ? 0 : -1;
    self->bof_ = true;
    self->eof_ = recordCount() == 0;
}

// Reuses the order saved by close if the signature and the held columns are the same and the
// server shows no change since. The saved order is moved out first, so a refused one is freed
// here.
bool Dataset::takeKeptOrder() {
    std::unique_ptr<KeptOrder> kept = std::move(kept_);
    if (!kept || mark_.isEmpty() || !sortCols_.empty() || kept->signature != orderSignature()) return false;
    std::vector<int> cols;
    for (const HeldColumn& h : held_) cols.push_back(h.col);
    if (cols != kept->heldCols) return false;
    // The highest key catches rows added without a journal entry. With 500 as the highest kept
    // key, a server highest of 500 or less passes and 501 does not.
    qint64 highest = -1;
    for (int32_t r : kept->refs) highest = std::max<qint64>(highest, r);
    if (!unchangedSince(kept->mark, highest, false)) return false;
    refs_ = std::move(kept->refs);
    keysChanged();
    held_ = std::move(kept->held);
    return true;
}

// True only if the journal names no key since the mark and the server's highest key fits: equal to
// highest when exact, otherwise not above it. An empty mark or a failed query counts as changed.
// The mark moves forward only on success.
bool Dataset::unchangedSince(QByteArray& mark, qint64 highest, bool exact) const {
    auto* self = const_cast<Dataset*>(this);
    std::vector<qint64> keys;
    QByteArray now;
    qint64 serverHighest = -1;
    if (mark.isEmpty() || !self->changedKeys(mark, keys, now) || !keys.empty() ||
        !self->rowsAndHighestKey(nullptr, serverHighest) ||
        (exact ? serverHighest != highest : serverHighest > highest))
        return false;
    mark = now;
    return true;
}

void Dataset::close() {
    if (!active()) return;
    // A dataset that was opened but not yet read is closed without reading it: with this flag set,
    // settle has nothing to do.
    settled_ = true;
    kept_.reset();
    // Only an order that costs more to read than to check is kept (see kCountedRows).
    if (paged_ && !mark_.isEmpty() && sortCols_.empty() && refs_.size() > kCountedRows) {
        const QByteArray signature = orderSignature();
        if (!signature.isEmpty()) {
            kept_ = std::make_unique<KeptOrder>();
            kept_->signature = signature;
            kept_->mark = mark_;
            kept_->refs = std::move(refs_);
            // The column numbers are noted before held_ is moved away; takeKeptOrder compares them
            // at the next open.
            for (const HeldColumn& h : held_) kept_->heldCols.push_back(h.col);
            kept_->held = std::move(held_);
        }
    }
    closeSource();
    // refs_ and held_ may have been moved into the kept order just above; clearing them gives them
    // a definite empty state.
    refs_.clear();
    keysChanged();
    refs_.shrink_to_fit();
    held_.clear();
    cache_.clear();
    visible_.clear();
    buffer_.clear();
    state_ = State::Inactive;
    cur_ = -1;
    bof_ = eof_ = true;
    emit reset();
    emit stateChanged();
}

// An open edit is posted if it was modified and cancelled if not, before the rows are read again.
void Dataset::refresh() {
    if (!active()) throw DbError(QStringLiteral("%1: az adathalmaz nincs megnyitva").arg(objectName()));
    if (!settled_) {
        // Not read yet: the first use reads what the server holds then.
        if (afterRefresh) afterRefresh(*this);
        return;
    }
    checkBrowseMode();
    // Inside a unit of work the rows are read once the unit's changes are committed.
    afterUnit([this] { reread(); }, true);
}

// Tries to bring in only what the journal names and falls back to reading all rows. It may run
// after a unit of work has ended, so the dataset can be closed by then.
void Dataset::reread() {
    if (!active()) return;
    const qint64 key = currentKey();
    if (paged_ && !mark_.isEmpty()) {
        // What changed since the last read, from the journal, instead of every row.
        std::vector<qint64> keys;
        QByteArray now;
        // The bodies are read again as they are shown: another program may have changed them.
        cache_.clear();
        if (changedKeys(mark_, keys, now) && placeChangedRows(keys)) {
            // The journal alone is not trusted: a row added or removed without an entry shows up
            // as a different row count or a higher key. If 5000 rows are held and the server
            // counts 5001, everything is read again.
            const qint64 highest = highestHeldKey();
            // Rows counted on the server up to a size where the count costs little against a whole
            // read; a row that another program removed from a larger table shows empty until the
            // table is read again.
            const bool count = refs_.size() <= kCountedRows;
            // Starts with the count held here, so that the comparison passes when the server is
            // not asked to count.
            qint64 serverRows = qint64(refs_.size()), serverHighest = 0;
            if (rowsAndHighestKey(count ? &serverRows : nullptr, serverHighest) && serverRows == qint64(refs_.size()) &&
                serverHighest <= highest) {
                // The mark moves on only after both checks have passed; before that, the changes
                // found would be lost to the next refresh.
                mark_ = now;
                showChangedRows(key);
                if (afterRefresh) afterRefresh(*this);
                return;
            }
        }
    }
    readAndSortRows();
    rebuildVisible();
    // The same record stays current while it exists; otherwise the first one.
    int pos = key >= 0 ? findVisibleByKey(key) : -1;
    if (pos < 0) pos = recordCount() ? 0 : -1;
    bof_ = pos <= 0;
    eof_ = recordCount() == 0;
    // No row has position -2, so setCurrent sees a move and fires afterScroll even if the record
    // ends up at the same number as before.
    cur_ = -2;
    emit reset();
    setCurrent(pos);
    if (afterRefresh) afterRefresh(*this);
}

// Takes in rows changed elsewhere by key. A dataset not read yet ignores them, as its first read
// will bring them anyway. mark_ is left alone, so a later refresh asks for these keys once more.
void Dataset::takeChangedRows(const std::vector<qint64>& keys) {
    if (!active() || !settled_ || keys.empty()) return;
    if (editing()) {
        // The edit in progress stays as it is; the changes come once it has ended.
        waiting_.insert(waiting_.end(), keys.begin(), keys.end());
        return;
    }
    // Must be taken before the rows move, as it is read through cur_.
    const qint64 key = currentKey();
    if (!placeChangedRows(keys)) {
        reread();
        return;
    }
    showChangedRows(key);
    if (afterRefresh) afterRefresh(*this);
}

// Returns false when the caller has to read everything, as without sort columns. Otherwise it
// reads the given rows, takes out those that are gone or whose held values changed, and merges the
// changed and new ones back in their places. The visible rows are left to showChangedRows.
bool Dataset::placeChangedRows(const std::vector<qint64>& keys) {
    if (!paged_ || keyCol_ < 0) return false;
    if (sortCols_.empty()) {
        // In the server's order: only the server can place a row; the bodies are read again.
        for (qint64 k : keys) cache_.erase(int32_t(k));
        return false;
    }
    std::vector<qint64> unique = keys;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    const int n = int(fields_.size());
    // A key asked for but missing from here no longer exists on the server.
    std::unordered_map<qint64, std::string> bodies;
    readBodies(unique, [&](qint64 k, const std::string_view* cells, const bool* nulls) {
        bodies[k] = PackedRow::build(n, cells, nulls);
    });
    // One pass over the rows: a changed row stays where it is when its held values are the same,
    // and leaves otherwise (removed, or to be placed again below).
    std::unordered_set<qint64> stayed;
    // The rows left are moved down in place. kept is at most i, so no unread row is overwritten:
    // with rows 4, 7, 9 and 7 gone, 9 moves from index 2 to index 1.
    size_t kept = 0;
    for (size_t i = 0; i < refs_.size(); ++i) {
        const int32_t ref = refs_[i];
        bool leaves = false;
        if (std::binary_search(unique.begin(), unique.end(), qint64(ref))) {
            const auto it = bodies.find(ref);
            leaves = it == bodies.end();
            if (!leaves) {
                // A dictionary holds a value under one id, so comparing ids is comparing values.
                // Filter and master columns count as well, because the visible rows depend on
                // them.
                const std::vector<uint32_t> ids = heldIdsOf(PackedRow(it->second.data()));
                for (size_t h = 0; h < held_.size() && !leaves; ++h) leaves = held_[h].ids[i] != ids[h];
                if (!leaves) stayed.insert(ref);
            }
            if (leaves) cache_.erase(ref);
        }
        if (leaves) continue;
        refs_[kept] = ref;
        for (HeldColumn& h : held_) h.ids[kept] = h.ids[i];
        ++kept;
    }
    refs_.resize(kept);
    keysChanged();
    for (HeldColumn& h : held_) h.ids.resize(kept);
    std::vector<std::string_view> placed;
    for (qint64 k : unique) {
        const auto it = bodies.find(k);
        if (it == bodies.end()) continue;
        // A row that kept its place needs only its new body. The others, including rows added
        // elsewhere and unknown here until now, go through the merge.
        if (stayed.count(k)) {
            cache_.put(int32_t(k), it->second);
        } else {
            placed.push_back(it->second);
        }
    }
    mergeRows(placed);
    return true;
}

// If the record is gone, the position is kept as near as possible, unlike in reread, which goes to
// the first row. With cur_ 9 and only 9 rows left it becomes 8; with no rows left, -1.
void Dataset::showChangedRows(qint64 key) {
    rebuildVisible();
    int pos = key >= 0 ? findVisibleByKey(key) : -1;
    if (pos < 0) pos = std::min(std::max(cur_, 0), recordCount() - 1);
    bof_ = pos <= 0;
    eof_ = recordCount() == 0;
    cur_ = -2;
    emit reset();
    setCurrent(pos);
}

// ---- order ------------------------------------------------------------------------------------------

int Dataset::compareAt(size_t a, size_t b) const {
    // Labels sort as the values do, so no text is compared. Rows equal in all sort columns go by
    // reference, which makes the order definite.
    for (size_t k = 0; k < sortCols_.size(); ++k) {
        const ColumnDictionary& d = *held_[k].dict;
        const uint64_t x = d.label(held_[k].ids[a]), y = d.label(held_[k].ids[b]);
        if (x != y) return x < y ? -1 : 1;
    }
    return refs_[a] < refs_[b] ? -1 : (refs_[a] > refs_[b] ? 1 : 0);
}

// Sorts a list of positions and then applies it to refs_ and to each held column, which keeps them
// parallel. Without sort columns the rows stay in the order they were read.
void Dataset::sortRows() {
    if (sortCols_.empty() || refs_.size() < 2) return;
    std::vector<uint32_t> order(refs_.size());
    std::iota(order.begin(), order.end(), 0u);
    // The labels of the sort columns side by side, so that the comparisons read one array.
    const size_t depth = sortCols_.size();
    // The labels of one row lie next to each other: with two sort columns, those of row 5 are at
    // 10 and 11.
    std::vector<uint64_t> labels(refs_.size() * depth);
    for (size_t k = 0; k < depth; ++k)
        for (size_t i = 0; i < refs_.size(); ++i) labels[i * depth + k] = held_[k].dict->label(held_[k].ids[i]);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        for (size_t k = 0; k < depth; ++k) {
            const uint64_t x = labels[a * depth + k], y = labels[b * depth + k];
            if (x != y) return x < y;
        }
        // std::sort is not stable, so the reference decides between equal rows; placeFor relies on
        // the same rule.
        return refs_[a] < refs_[b];
    });
    std::vector<int32_t> refs(refs_.size());
    for (size_t i = 0; i < order.size(); ++i) refs[i] = refs_[order[i]];
    refs_.swap(refs);
    // One scratch array serves all columns: after the swap it holds the column's old ids, has the
    // same size and is overwritten for the next one.
    std::vector<uint32_t> ids(order.size());
    for (HeldColumn& h : held_) {
        for (size_t i = 0; i < order.size(); ++i) ids[i] = h.ids[order[i]];
        h.ids.swap(ids);
    }
}

// Binary search for the position of a row not in the list yet. The rows must be in order, and
// heldIds must come from the same dictionaries, in the order of held_. Without sort columns the
// place is the end.
size_t Dataset::placeFor(const std::vector<uint32_t>& heldIds, int32_t ref) const {
    if (sortCols_.empty()) return refs_.size();
    // The first row that comes after the new one.
    size_t low = 0, high = refs_.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        int c = 0;
        for (size_t k = 0; k < sortCols_.size() && c == 0; ++k) {
            const ColumnDictionary& d = *held_[k].dict;
            const uint64_t x = d.label(heldIds[k]), y = d.label(held_[k].ids[mid]);
            if (x != y) c = x < y ? -1 : 1;
        }
        // Equal labels are decided by reference: between rows 3 and 8 with the same values,
        // reference 5 gets place 1.
        if (c == 0) c = ref < refs_[mid] ? -1 : 1;
        if (c < 0) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return low;
}

// Shifts the references and all held columns alike. visible_ is out of date afterwards until
// rebuildVisible runs.
void Dataset::insertAt(size_t at, int32_t ref, const std::vector<uint32_t>& ids) {
    refs_.insert(refs_.begin() + ptrdiff_t(at), ref);
    keysChanged();
    for (size_t k = 0; k < held_.size(); ++k) held_[k].ids.insert(held_[k].ids.begin() + ptrdiff_t(at), ids[k]);
}

// The cached body goes first, while refs_[at] still names it. As after insertAt, the caller has to
// rebuild the visible rows.
void Dataset::eraseRow(size_t at) {
    cache_.erase(refs_[at]);
    refs_.erase(refs_.begin() + ptrdiff_t(at));
    keysChanged();
    for (HeldColumn& h : held_) h.ids.erase(h.ids.begin() + ptrdiff_t(at));
}

// Takes in rows that are stored already, given in packed form, without reading the table again. If
// there was no current record, or it is not visible afterwards, the first row becomes current.
void Dataset::mergeStoredRows(const std::vector<std::string_view>& packedRows) {
    if (packedRows.empty()) return;
    const bool keep = cur_ >= 0 && cur_ < recordCount() && keyCol_ >= 0 && !editing();
    const qint64 key = keep ? keyAt(size_t(storeIndex(cur_))) : -1;
    mergeRows(packedRows);
    rebuildVisible();
    emit reset();
    // The current record stays current.
    const int pos = key >= 0 ? findVisibleByKey(key) : -1;
    bof_ = eof_ = recordCount() == 0;
    cur_ = -2;
    setCurrent(pos >= 0 ? pos : (recordCount() ? 0 : -1));
}

// Adds many rows in one pass over the list; inserting them singly would shift the arrays for each.
// Like insertAt, it leaves visible_ to the caller.
void Dataset::mergeRows(const std::vector<std::string_view>& packedRows) {
    if (packedRows.empty()) return;
    struct Fresh {
        int32_t ref;
        std::vector<uint32_t> ids;
        // The position in the old list, before any new row is in; several new rows can share one.
        size_t at;
    };
    std::vector<Fresh> fresh;
    fresh.reserve(packedRows.size());
    // The rows' new values join the order of the held columns all at once.
    for (HeldColumn& h : held_) h.dict->beginBulk();
    for (std::string_view bytes : packedRows) {
        const int32_t ref = holdBody(std::string(bytes));
        fresh.push_back({ref, heldIdsOf(PackedRow(cache_.find(ref))), 0});
    }
    // The bulk phase must end before placeFor, which compares the labels of the new values.
    for (HeldColumn& h : held_) h.dict->endBulk();
    // Each new row's place among the rows there were; the new rows in order among themselves.
    for (Fresh& f : fresh) f.at = placeFor(f.ids, f.ref);
    // Rows meant for the same gap are ordered among themselves by the rule of sortRows, so the
    // merged list is as if sorted whole.
    std::stable_sort(fresh.begin(), fresh.end(), [&](const Fresh& a, const Fresh& b) {
        if (a.at != b.at) return a.at < b.at;
        for (size_t k = 0; k < sortCols_.size(); ++k) {
            const ColumnDictionary& d = *held_[k].dict;
            const uint64_t x = d.label(a.ids[k]), y = d.label(b.ids[k]);
            if (x != y) return x < y;
        }
        return a.ref < b.ref;
    });
    std::vector<int32_t> refs;
    refs.reserve(refs_.size() + fresh.size());
    std::vector<std::vector<uint32_t>> ids(held_.size());
    for (auto& v : ids) v.reserve(refs_.size() + fresh.size());
    size_t next = 0;
    // Runs one step past the last old row to take the new rows placed at the end. Three old rows
    // and new ones at 1, 1 and 3 give old, new, new, old, old, new.
    for (size_t i = 0; i <= refs_.size(); ++i) {
        while (next < fresh.size() && fresh[next].at == i) {
            refs.push_back(fresh[next].ref);
            for (size_t k = 0; k < held_.size(); ++k) ids[k].push_back(fresh[next].ids[k]);
            ++next;
        }
        if (i < refs_.size()) {
            refs.push_back(refs_[i]);
            for (size_t k = 0; k < held_.size(); ++k) ids[k].push_back(held_[k].ids[i]);
        }
    }
    refs_.swap(refs);
    keysChanged();
    for (size_t k = 0; k < held_.size(); ++k) held_[k].ids.swap(ids[k]);
}

// ---- visibility -----------------------------------------------------------------------------------

bool Dataset::rowVisible(size_t at) const {
    // Compares the stored bytes exactly, so case counts, and NULL equals an empty value.
    auto matches = [&](int col, const QByteArray& want) {
        for (const HeldColumn& h : held_) {
            if (h.col != col) continue;
            const uint32_t id = h.ids[at];
            const std::string_view v = id == ColumnDictionary::kNull ? std::string_view() : h.dict->value(id);
            return v == std::string_view(want.constData(), size_t(want.size()));
        }
        // The column is not held, so the row itself has to be read, which in a paged dataset can
        // mean a request to the server.
        const int n = int(fields_.size());
        const PackedRow r = body(at);
        const std::string_view v = r.isNull(n, col) ? std::string_view() : r.cell(n, col);
        return v == std::string_view(want.constData(), size_t(want.size()));
    };
    if (filtered_ && filterCol_ >= 0 && !matches(filterCol_, filterValue_)) return false;
    if (master_) {
        // While the master has no current record, the detail shows no rows at all.
        if (!masterHasRow_ || detailCol_ < 0) return false;
        if (!matches(detailCol_, masterValue_)) return false;
    }
    return true;
}

// Column numbers are looked up again each time, since a read can bring new field definitions. The
// list comes out in ascending order, on which the binary searches in visible_ rely. A filter on an
// unknown field does not restrict anything.
void Dataset::rebuildVisible() {
    filterCol_ = filterField_.isEmpty() ? -1 : findField(filterField_);
    if (master_) detailCol_ = findField(detailField_);
    restricted_ = (filtered_ && filterCol_ >= 0) || master_;
    visible_.clear();
    // Without a restriction visible_ stays empty and storeIndex returns the row number unchanged.
    if (!restricted_) return;
    // The columns the rows are picked by are held, so that no row is read for it.
    if (filtered_ && filterCol_ >= 0) holdColumn(filterCol_);
    if (master_ && detailCol_ >= 0) holdColumn(detailCol_);
    for (size_t i = 0; i < refs_.size(); ++i)
        if (rowVisible(i)) visible_.push_back(int(i));
}

// Counts the stored rows that are visible. A row being inserted is not included; viewRowCount adds
// it.
int Dataset::recordCount() const {
    if (!active()) return 0;
    settle();
    return restricted_ ? int(visible_.size()) : int(refs_.size());
}

// Does no range check; callers compare with recordCount first.
int Dataset::storeIndex(int visibleRow) const { return restricted_ ? visible_[size_t(visibleRow)] : visibleRow; }

PackedRow Dataset::body(size_t at) const {
    const int32_t ref = refs_[at];
    if (const char* p = cache_.find(ref)) return PackedRow(p);
    if (!paged_) throw DbError(QStringLiteral("%1: hiányzó sor").arg(objectName()));
    // The page of rows around it, those not held.
    const size_t from = at - at % kPageRows, to = std::min(refs_.size(), from + kPageRows);
    std::vector<qint64> keys;
    for (size_t i = from; i < to; ++i)
        if (!cache_.contains(refs_[i])) keys.push_back(refs_[i]);
    auto* self = const_cast<Dataset*>(this);
    std::unordered_set<qint64> found;
    const int n = int(fields_.size());
    self->readBodies(keys, [&](qint64 key, const std::string_view* cells, const bool* nulls) {
        cache_.put(int32_t(key), PackedRow::build(n, cells, nulls));
        found.insert(key);
    });
    // A row removed meanwhile by another workstation shows empty until the rows are read again.
    for (qint64 key : keys) {
        if (found.count(key)) continue;
        std::vector<QVariant> values(fields_.size());
        if (keyCol_ >= 0) values[size_t(keyCol_)] = key;
        cache_.put(int32_t(key), packValues(values));
    }
    return PackedRow(cache_.find(ref));
}

PackedRow Dataset::rowAt(int visibleRow) const { return body(size_t(storeIndex(visibleRow))); }

// In a paged dataset the reference is the key and no row is read. Otherwise the key comes from the
// body. Without a key column the result is -1.
qint64 Dataset::keyAt(size_t at) const {
    if (keyCol_ < 0) return -1;
    if (paged_) return refs_[at];
    return keyOf(body(at));
}

qint64 Dataset::keyOf(const PackedRow& r) const {
    if (keyCol_ < 0) return -1;
    return PackedRow::integerOf(r.cell(int(fields_.size()), keyCol_));
}

// Finds the position in the whole list and then translates it: with 2, 5, 9 visible, stored row 5
// is visible row 1, and stored row 6 gives -1 because it is filtered out.
int Dataset::findVisibleByKey(qint64 key) const {
    if (keyCol_ < 0) return -1;
    const int at = findStoredByKey(key);
    if (at < 0) return -1;
    if (!restricted_) return at;
    const auto it = std::lower_bound(visible_.begin(), visible_.end(), at);
    return it != visible_.end() && *it == at ? int(it - visible_.begin()) : -1;
}

// Accepts a single form, a field name, an equals sign and a quoted value; anything else throws.
// PROJNEV = 'A''B' gives the field PROJNEV and the value A'B. A blank expression removes the
// filter. It takes effect only while setFiltered is on.
void Dataset::setFilter(const QString& expression) {
    checkBrowseMode();
    filterText_ = expression;
    filterField_.clear();
    filterValue_.clear();
    if (!expression.trimmed().isEmpty()) {
        static const QRegularExpression re(QStringLiteral(R"(^\s*(\w+)\s*=\s*'((?:[^']|'')*)'\s*$)"));
        auto m = re.match(expression);
        if (!m.hasMatch()) throw DbError(QStringLiteral("Érvénytelen szűrőfeltétel: %1").arg(expression));
        filterField_ = m.captured(1);
        // Called only for its exception on an unknown field. On a closed dataset the fields may
        // not be known yet.
        if (active()) fieldIndex(filterField_);
        filterValue_ = m.captured(2).replace(QStringLiteral("''"), QStringLiteral("'")).toUtf8();
    }
    if (active()) {
        rebuildVisible();
        emit reset();
        first();
    }
}

// Setting the same value again returns before checkBrowseMode, so an open edit is not touched.
void Dataset::setFiltered(bool on) {
    if (filtered_ == on) return;
    checkBrowseMode();
    filtered_ = on;
    if (active()) {
        rebuildVisible();
        emit reset();
        first();
    }
}

// Makes this dataset show only the rows whose detailField equals the master's masterField. A null
// master removes the link. The detail column may stay unresolved until the dataset is open.
void Dataset::setMasterLink(Dataset* master, const QString& masterField, const QString& detailField) {
    checkBrowseMode();
    for (auto& c : masterConn_) QObject::disconnect(c);
    master_ = master;
    masterField_ = masterField;
    detailField_ = detailField;
    detailCol_ = -1;
    if (master_) {
        masterConn_[0] = connect(master_, &Dataset::currentChanged, this, [this] { onMasterMoved(); });
        masterConn_[1] = connect(master_, &Dataset::reset, this, [this] { onMasterMoved(); });
        // Editing the linked field in the master changes the value without a move, so rowChanged
        // has to be followed too.
        masterConn_[2] = connect(master_, &Dataset::rowChanged, this, [this] { onMasterMoved(); });
    }
    masterHasRow_ = false;
    masterValue_.clear();
    if (master_ && active()) {
        detailCol_ = fieldIndex(detailField_);
        onMasterMoved();
        return;
    }
    if (active()) {
        rebuildVisible();
        emit reset();
        first();
    }
}

void Dataset::onMasterMoved() {
    if (!master_ || !active()) return;
    settle();
    if (detailCol_ < 0) detailCol_ = fieldIndex(detailField_);
    // A master in the middle of an insert counts as having a record, even if it has no stored rows
    // yet; its value then comes from the edit buffer.
    bool has = master_->active() && (master_->recordCount() > 0 || master_->state() == State::Insert) &&
               master_->cur_ >= 0;
    QByteArray value;
    if (has) {
        int mc = master_->fieldIndex(masterField_);
        QVariant v = master_->currentValue(mc);
        value = (v.isValid() && !v.isNull()) ? v.toString().toUtf8() : QByteArray();
    }
    // With the same master value nothing happens, so a reset or a repaint of the master neither
    // moves the detail's current row nor ends its edit.
    if (has == masterHasRow_ && value == masterValue_) return;
    // The edit is dropped, not posted. Without this line, first() below would post a modified one
    // by way of checkBrowseMode.
    if (editing()) cancel();
    masterHasRow_ = has;
    masterValue_ = value;
    rebuildVisible();
    emit reset();
    first();
}

// ---- navigation -----------------------------------------------------------------------------------

void Dataset::setCurrent(int row, bool notify) {
    // currentChanged is emitted even if the row number is the same, but afterScroll fires only on
    // a real move. Callers set cur_ to -2 beforehand when the same number may now mean another
    // record.
    bool moved = row != cur_;
    cur_ = row;
    if (paged_ && row >= 0 && row < recordCount()) {
        // The current row's values are read as it becomes current, as a whole table's were: a lock
        // that another workstation takes afterwards keeps none of them from this one.
        try {
            body(size_t(storeIndex(row)));
        } catch (const DbError&) {
            // Read again at its first use, where the error is met in its place.
        }
    }
    if (notify) {
        emit currentChanged(cur_);
        if (moved) fireScroll();
    }
}

void Dataset::fireScroll() {
    if (afterScroll) afterScroll(*this);
}

void Dataset::first() {
    checkBrowseMode();
    // Counted after checkBrowseMode, since posting an open edit can add a row.
    const int count = recordCount();
    bof_ = true;
    eof_ = count == 0;
    setCurrent(count ? 0 : -1);
}

void Dataset::last() {
    checkBrowseMode();
    const int count = recordCount();
    eof_ = true;
    bof_ = count == 0;
    setCurrent(count - 1);
}

// On the last row only eof_ is set and no signal goes out, so a loop running until the end stops
// without moving. prior does the same with bof_ on the first row.
void Dataset::next() {
    checkBrowseMode();
    const int count = recordCount();
    if (cur_ + 1 < count) {
        bof_ = false;
        eof_ = false;
        setCurrent(cur_ + 1);
    } else {
        eof_ = true;
    }
}

void Dataset::prior() {
    checkBrowseMode();
    if (cur_ > 0) {
        bof_ = false;
        eof_ = false;
        setCurrent(cur_ - 1);
    } else {
        bof_ = true;
    }
}

// The row number is meant as the view shows it, with a row being inserted counted in. Going to
// another row ends the edit first.
void Dataset::moveTo(int visibleRow) {
    settle();
    if (state_ == State::Insert && visibleRow == insertAt_) return;
    qint64 key = -1;
    // Rows below the one being inserted stand one higher in the list: with the insert at 2, view
    // row 5 is stored row 4.
    if (editing() && state_ == State::Insert && visibleRow > insertAt_) --visibleRow;
    // The key is noted before the edit is posted, because posting can sort the edited row to
    // another place and shift the target.
    if (editing() && visibleRow >= 0 && visibleRow < recordCount()) key = keyAt(size_t(storeIndex(visibleRow)));
    if (editing() && (state_ != State::Edit || visibleRow != cur_)) {
        checkBrowseMode();
        // If the target is gone, the -1 found here is clamped to the first row below.
        if (key >= 0) visibleRow = findVisibleByKey(key);
    }
    if (editing()) return;  // still editing the same row
    const int count = recordCount();
    if (count == 0) return;
    visibleRow = std::clamp(visibleRow, 0, count - 1);
    bof_ = eof_ = false;
    setCurrent(visibleRow);
}

namespace {

// The first character of a UTF-8 text folded as QString folds case, 0 for an empty text, and
// 0xFFFFFFFF for bytes that are not UTF-8 (whatever QString makes of them).
char32_t foldedFirst(std::string_view utf8) {
    if (utf8.empty()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    char32_t c;
    size_t n;
    // The first byte tells the length of the character and holds its highest bits.
    if (p[0] < 0x80) {
        c = p[0];
        n = 1;
    } else if ((p[0] & 0xE0) == 0xC0) {
        c = p[0] & 0x1F;
        n = 2;
    } else if ((p[0] & 0xF0) == 0xE0) {
        c = p[0] & 0x0F;
        n = 3;
    } else if ((p[0] & 0xF8) == 0xF0) {
        c = p[0] & 0x07;
        n = 4;
    } else {
        return 0xFFFFFFFF;
    }
    if (n > utf8.size()) return 0xFFFFFFFF;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0xFFFFFFFF;
        // Each following byte adds six bits. C3 96 starts as 3 and becomes D6, the letter Ö, which
        // folds to F6.
        c = (c << 6) | (p[i] & 0x3F);
    }
    // The smallest code point that needs this many bytes, indexed by length. A longer encoding
    // than necessary, a surrogate or a value past the Unicode range is treated as not UTF-8.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFFFFFF;
    return QChar::toCaseFolded(c);
}

// Whether a text (UTF-8, as a cell holds it) is text, or begins with it (prefix), in its bytes or
// ignoring case as QString does; want is text in UTF-8.
bool textMatches(std::string_view cell, std::string_view want, const QString& text, bool prefix, Qt::CaseSensitivity cs) {
    // With case observed, the bytes are compared directly. A cell shorter than the wanted prefix
    // yields a shorter piece, which is not equal.
    if (cs == Qt::CaseSensitive) return prefix ? cell.substr(0, want.size()) == want : cell == want;
    const QString s = QString::fromUtf8(cell.data(), qsizetype(cell.size()));
    return prefix ? s.startsWith(text, Qt::CaseInsensitive) : s.compare(text, Qt::CaseInsensitive) == 0;
}

// The first of the rows low .. high - 1 for which below(row) is false, when it is true for some of
// the first of them and false for the rest; high when it is true for all.
template <class Below>
int firstRowNotBelow(int low, int high, const Below& below) {
    // With rows 0 to 7 and below true for 0 to 2, it looks at rows 4, 2 and 3 and returns 3. If
    // below changed back to true further on, the result would mean nothing.
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (below(mid))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// Which values of a text column's dictionary match text: the same text, or one beginning with it,
// in its bytes or ignoring case as QString does. Values whose first character differs (folded) are
// passed over without being made a QString.
std::vector<char> matchingValues(const ColumnDictionary& dict, const QString& text, bool prefix, Qt::CaseSensitivity cs) {
    // The result is indexed by value id. NULL has no text in the dictionary and is set apart: it
    // matches only when the wanted text is empty.
    std::vector<char> ok(dict.size(), 0);
    const QByteArray want = text.toUtf8();
    const std::string_view w(want.constData(), size_t(want.size()));
    if (cs == Qt::CaseSensitive) {
        if (!prefix) {
            // An exact match can be only one value, which the dictionary finds without going
            // through the others.
            if (const auto id = dict.find(w)) ok[*id] = 1;
            ok[ColumnDictionary::kNull] = w.empty();
            return ok;
        }
        for (uint32_t id = 1; id < ok.size(); ++id) ok[id] = textMatches(dict.value(id), w, text, true, cs);
        ok[ColumnDictionary::kNull] = w.empty();
        return ok;
    }
    const char32_t first = foldedFirst(w);
    for (uint32_t id = 1; id < ok.size(); ++id) {
        const std::string_view v = dict.value(id);
        const char32_t f = foldedFirst(v);
        // A value is skipped only if both first characters are known and differ. An empty value
        // has 0 here and is skipped too, rightly, as it cannot begin with a text that is not
        // empty.
        if (first != 0 && first != 0xFFFFFFFF && f != 0xFFFFFFFF && f != first) continue;
        ok[id] = textMatches(v, w, text, prefix, cs);
    }
    ok[ColumnDictionary::kNull] = text.isEmpty();
    return ok;
}

}  // namespace

// Gives a row before which no match can stand, so that a scan may start there. It returns the row
// count when no value matches, and 0 when the rows are not ordered by this column first.
int Dataset::firstRowThatMayMatch(int col, const HeldColumn& held, const std::vector<char>& ok) const {
    const int count = recordCount();
    bool any = false;
    uint64_t least = std::numeric_limits<uint64_t>::max();
    for (uint32_t id = 0; id < ok.size(); ++id) {
        if (!ok[id]) continue;
        any = true;
        least = std::min(least, held.dict->label(id));
    }
    // No value matches: no row does.
    if (!any) return count;
    if (sortCols_.empty() || sortCols_[0] != col) return 0;
    // The rows go in this column's order: none that matches comes before the first row of the least
    // matching value.
    return firstRowNotBelow(0, count, [&](int row) { return held.dict->label(held.ids[size_t(storeIndex(row))]) < least; });
}

// Searches by binary search instead of a scan. No value means that this way cannot decide and the
// caller must use another, -1 means that no row matches, and otherwise it is the first matching
// visible row from from on. skip must be in ascending order.
std::optional<int> Dataset::findTextInOrder(int col, const HeldColumn& held, const QString& text, bool prefix,
                                            Qt::CaseSensitivity cs, int from, const std::vector<int>& skip) const {
    if (sortCols_.empty() || sortCols_[0] != col || fields_[size_t(col)].type != FieldType::Text) return std::nullopt;
    const int count = recordCount();
    from = std::max(from, 0);
    const auto idAt = [&](int i) { return held.ids[size_t(storeIndex(i))]; };
    auto skipped = std::lower_bound(skip.begin(), skip.end(), from);
    // The position in skip only moves forward, so the rows must be asked about in rising order; it
    // is set anew for each range below.
    const auto passedOver = [&](int i) {
        while (skipped != skip.end() && *skipped < i) ++skipped;
        return skipped != skip.end() && *skipped == i;
    };
    if (text.isEmpty()) {
        // Every row begins with an empty text (NULL too); only NULL and empty texts are one, and
        // they come first.
        for (int i = from; i < count; ++i) {
            const uint32_t id = idAt(i);
            if (!prefix && id != ColumnDictionary::kNull && !held.dict->value(id).empty()) break;
            if (!passedOver(i)) return i;
        }
        return -1;
    }
    const QByteArray want = text.toUtf8();
    const std::string_view w(want.constData(), size_t(want.size()));
    const TextOrder& order = TextOrder::instance();
    std::vector<std::string> keys;
    // Gives the keys under which a match can stand, several if need be. If it fails for this text,
    // the search is handed back to the caller.
    if (!order.matchKeys(w, prefix, cs == Qt::CaseInsensitive, keys)) return std::nullopt;
    const ColumnDictionary& dict = *held.dict;
    // A value's primary key; false for NULL and for a value the tables do not cover.
    std::string primary;
    const auto primaryOf = [&](uint32_t id) {
        primary.clear();
        return id != ColumnDictionary::kNull && order.appendPrimaryKey(dict.value(id), primary);
    };
    const auto matches = [&](uint32_t id) { return id != ColumnDictionary::kNull && textMatches(dict.value(id), w, text, prefix, cs); };
    // The earliest match so far. Each later range ends there, because only a row before it could
    // still improve the result.
    int best = -1;
    for (const std::string& key : keys) {
        // The rows whose keys can match: from the first row whose key is not below this one to the
        // first row whose key is past it (neither it, nor beginning with it in a prefix lookup). A
        // NULL is below every key; a value the tables do not cover is taken as neither below nor
        // past (ICU put it in its place: a row before it that is below the key is below every row
        // that can match, a row after it past the key past them all).
        const auto below = [&](uint32_t id) { return id == ColumnDictionary::kNull || (primaryOf(id) && primary < key); };
        const auto past = [&](uint32_t id) {
            if (id == ColumnDictionary::kNull || !primaryOf(id)) return false;
            // In a prefix lookup, a longer key that begins with the wanted one is still in range;
            // otherwise the keys must be equal.
            const bool inRange = prefix ? primary.compare(0, key.size(), key) == 0 : primary == key;
            return !inRange && primary > key;
        };
        const int end = best >= 0 ? best : count;
        const int low = firstRowNotBelow(from, end, [&](int row) { return below(idAt(row)); });
        const int last = firstRowNotBelow(low, end, [&](int row) { return !past(idAt(row)); });
        skipped = std::lower_bound(skip.begin(), skip.end(), low);
        // Neighbouring rows often hold the same value; its result is kept, so the text is compared
        // once for a run of equal ids.
        uint32_t seen = ColumnDictionary::kNull;
        bool seenMatches = false;
        for (int i = low; i < last; ++i) {
            const uint32_t id = idAt(i);
            if (i == low || id != seen) {
                seen = id;
                seenMatches = matches(id);
            }
            if (seenMatches && !passedOver(i)) {
                best = i;
                break;
            }
        }
    }
    // A text outside the tables may match and still have a key outside every range: its
    // characters after a prefix can change the prefix's last letter ("o" and a combining
    // diaeresis are "ö"). Each is looked for among the rows of its own place.
    for (const uint32_t id : dict.textsOutsideTheTables()) {
        if (!matches(id)) continue;
        const uint64_t label = dict.label(id);
        const int end = best >= 0 ? best : count;
        // Rows with equal labels lie together in this order. Different texts might share a label,
        // which is why the loop also compares the id.
        const int low = firstRowNotBelow(from, end, [&](int row) { return dict.label(idAt(row)) < label; });
        for (int i = low; i < end && dict.label(idAt(i)) == label; ++i)
            if (idAt(i) == id && !std::binary_search(skip.begin(), skip.end(), i)) {
                best = i;
                break;
            }
    }
    return best;
}

// Moves to the first visible row whose field matches and returns true; otherwise the position
// stays. An open edit ends first. A held column is searched by its values, a paged dataset may ask
// the server for candidates, and what remains is a scan of the rows.
bool Dataset::locate(const QString& fieldName, const QString& value, LocateOptions opts) {
    checkBrowseMode();
    const int c = fieldIndex(fieldName);
    const int count = recordCount();
    const QByteArray want = value.toUtf8();
    const std::string_view w(want.constData(), size_t(want.size()));
    const Qt::CaseSensitivity cs = opts.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Whether a value of the column (a cell, or NULL) matches.
    auto matches = [&](bool null, std::string_view cell) {
        // Numbers are compared as text in the form in which they are displayed, so a partial
        // lookup of 12 finds the integer 123 too. NULL counts as an empty text.
        if (fields_[size_t(c)].type != FieldType::Text) {
            QString s;
            if (!null)
                s = fields_[size_t(c)].type == FieldType::Real ? formatAmount(PackedRow::realOf(cell))
                                                               : QString::number(PackedRow::integerOf(cell));
            return opts.partialKey ? s.startsWith(value, cs) : s.compare(value, cs) == 0;
        }
        return textMatches(null ? std::string_view() : cell, w, value, opts.partialKey, cs);
    };
    auto found = [&](int i) {
        bof_ = eof_ = false;
        setCurrent(i);
        return true;
    };
    if (const HeldColumn* h = heldColumn(c)) {
        // A result of -1 is final: no row matches, and the scans below would not find one either.
        if (const auto at = findTextInOrder(c, *h, value, opts.partialKey, cs, 0, {})) return *at >= 0 && found(*at);
        // Each value once, then the first row holding a matching one.
        std::vector<char> ok;
        if (fields_[size_t(c)].type == FieldType::Text) {
            ok = matchingValues(*h->dict, value, opts.partialKey, cs);
        } else {
            ok.resize(h->dict->size());
            for (uint32_t id = 0; id < ok.size(); ++id)
                ok[id] = matches(id == ColumnDictionary::kNull, id == ColumnDictionary::kNull ? std::string_view() : h->dict->value(id));
        }
        const int from = firstRowThatMayMatch(c, *h, ok);
        for (int i = from; i < count; ++i)
            if (ok[h->ids[size_t(storeIndex(i))]]) return found(i);
        return false;
    }
    const int n = int(fields_.size());
    auto rowMatches = [&](int i) {
        const PackedRow r = rowAt(i);
        return matches(r.isNull(n, c), r.isNull(n, c) ? std::string_view() : r.cell(n, c));
    };
    if (paged_) {
        // The rows the server finds (more than match, never fewer), checked here in the rows' order.
        if (auto keys = candidateKeys(c, value, opts)) {
            // The rows are walked in their own order, not in that of the candidates, so the first
            // visible match is found; only candidates have their bodies read.
            const std::unordered_set<qint64> candidates(keys->begin(), keys->end());
            for (int i = 0; i < count; ++i)
                if (candidates.count(refs_[size_t(storeIndex(i))]) && rowMatches(i)) return found(i);
            return false;
        }
    }
    for (int i = 0; i < count; ++i)
        if (rowMatches(i)) return found(i);
    return false;
}

qint64 Dataset::currentKey() const {
    settle();
    // During an insert cur_ points at the new row's place, where the stored list has another
    // record or none, so there is no key to give.
    if (keyCol_ < 0 || state_ == State::Insert || cur_ < 0 || cur_ >= recordCount()) return -1;
    return keyAt(size_t(storeIndex(cur_)));
}

// Returns false for a row that is missing or filtered out and then leaves the position as it is,
// though an open edit has been ended by then.
bool Dataset::locateKey(qint64 key) {
    checkBrowseMode();
    const int pos = findVisibleByKey(key);
    if (pos < 0) return false;
    bof_ = eof_ = false;
    setCurrent(pos);
    return true;
}

// ---- values ---------------------------------------------------------------------------------------

QVariant Dataset::cellValue(const PackedRow& r, int col) const {
    const int n = int(fields_.size());
    // NULL becomes an invalid QVariant, which packValues turns back into NULL.
    if (r.isNull(n, col)) return QVariant();
    auto b = r.cell(n, col);
    switch (fields_[col].type) {
        case FieldType::Real: return PackedRow::realOf(b);
        case FieldType::Integer: return PackedRow::integerOf(b);
        case FieldType::Text: break;
    }
    return QString::fromUtf8(b.data(), qsizetype(b.size()));
}

QString Dataset::cellText(const PackedRow& r, int col) const {
    const int n = int(fields_.size());
    if (r.isNull(n, col)) return QString();
    auto b = r.cell(n, col);
    switch (fields_[col].type) {
        // Real numbers get the display format here, while cellValue returns the number itself.
        case FieldType::Real: return formatAmount(PackedRow::realOf(b));
        case FieldType::Integer: return QString::number(PackedRow::integerOf(b));
        case FieldType::Text: break;
    }
    return QString::fromUtf8(b.data(), qsizetype(b.size()));
}

QVariant Dataset::currentValue(int col) const {
    if (col < 0 || col >= int(fields_.size())) return QVariant();
    // During an edit the values come from the buffer, so a window or a linked detail sees what has
    // been typed but not posted.
    if (editing()) return buffer_[size_t(col)];
    if (cur_ < 0 || cur_ >= recordCount()) return QVariant();
    return cellValue(rowAt(cur_), col);
}

// assigned_ tells the write functions which columns were set, and modified_ makes checkBrowseMode
// post instead of cancel. Both are set even if the new value equals the old one. The column number
// must be valid.
void Dataset::setCurrentValue(int col, const QVariant& v) {
    if (!editing()) throw DbError(notEditing());
    buffer_[size_t(col)] = v;
    assigned_[size_t(col)] = true;
    modified_ = true;
    emit rowChanged(viewCurrentRow());
}

std::string Dataset::packValues(const std::vector<QVariant>& values) const {
    const int n = int(fields_.size());
    const size_t cols = static_cast<size_t>(n);
    std::vector<std::string_view> cells(cols);
    std::unique_ptr<bool[]> nulls(new bool[cols]);
    // keep and nums own the bytes that the cells point to until the row is built. They have their
    // full size from the start, because growing would move the short values.
    std::vector<QByteArray> keep(cols);
    std::vector<std::array<char, 8>> nums(cols);
    for (int i = 0; i < n; ++i) {
        const QVariant& v = values[size_t(i)];
        nulls[i] = !v.isValid() || v.isNull();
        if (nulls[i]) continue;
        switch (fields_[i].type) {
            case FieldType::Text:
                keep[size_t(i)] = v.toString().toUtf8();
                cells[size_t(i)] = std::string_view(keep[size_t(i)].constData(), size_t(keep[size_t(i)].size()));
                break;
            case FieldType::Real: {
                double d = v.toDouble();
                std::memcpy(nums[size_t(i)].data(), &d, 8);
                cells[size_t(i)] = std::string_view(nums[size_t(i)].data(), 8);
                break;
            }
            case FieldType::Integer: {
                qint64 x = v.toLongLong();
                std::memcpy(nums[size_t(i)].data(), &x, 8);
                cells[size_t(i)] = std::string_view(nums[size_t(i)].data(), 8);
                break;
            }
        }
    }
    return PackedRow::build(n, cells.data(), nulls.get());
}

// ---- changes --------------------------------------------------------------------------------------

template <typename Op>
void Dataset::withRetry(const std::function<ErrorAction(Dataset&, const DbError&)>& handler, Op op) {
    // Inside a unit of work a failure goes to the unit, which asks once for the whole of it.
    if (inUnit()) return op();
    // On Retry the operation runs again from its beginning, so it must be repeatable. Without a
    // handler the error goes straight to the caller.
    for (;;) {
        try {
            op();
            return;
        } catch (const FinalError&) {
            // Passed on without a question; the handler for DbError below is not consulted.
            throw;
        } catch (const DbError& e) {
            ErrorAction a = handler ? handler(*this, e) : ErrorAction::Fail;
            if (a == ErrorAction::Retry) continue;
            // The database error is replaced by AbortError, by which post knows that it has to
            // drop the edit.
            if (a == ErrorAction::Abort) throw AbortError();
            throw;
        }
    }
}

std::function<ErrorAction(const DbError&)> Dataset::askedBy(
    const std::function<ErrorAction(Dataset&, const DbError&)>& handler) {
    // An absent handler has to stay an empty function. Wrapped in a lambda it would look present
    // to runWrite and fail when called.
    if (!handler) return {};
    return [this, handler](const DbError& e) { return handler(*this, e); };
}

void Dataset::runWrite(const std::function<void()>& write,
                       const std::function<ErrorAction(const DbError&)>& onError) {
    withRetry(onError ? [&onError](Dataset&, const DbError& e) { return onError(e); }
                      : std::function<ErrorAction(Dataset&, const DbError&)>(),
              write);
}

void Dataset::setState(State s) {
    // Stands before the comparison so that the flag is cleared even if the state does not change.
    if (s != State::Edit && s != State::Insert) modified_ = false;
    if (state_ == s) return;
    state_ = s;
    emit stateChanged();
    // The queued call waits for the event loop, so post or cancel can finish its own work on the
    // rows first.
    if (s == State::Browse && !waiting_.empty()) {
        // Changes made elsewhere during the edit, once the edit has ended.
        QMetaObject::invokeMethod(
            this,
            [this] {
                std::vector<qint64> keys;
                // Takes the keys out before they are used. If another edit has begun by then,
                // takeChangedRows puts them back into waiting_ for its end.
                keys.swap(waiting_);
                runGuarded([&] { takeChangedRows(keys); });
            },
            Qt::QueuedConnection);
    }
}

// Most moves and changes of the rows go through here first. An edit in which nothing was set is
// cancelled; a modified one is posted, and if that throws, the caller's action does not take
// place.
void Dataset::checkBrowseMode() {
    settle();
    if (editing()) modified_ ? post() : cancel();
}

// The new row goes before the current one; in an empty dataset cur_ is -1 and the place becomes 0.
void Dataset::insert() {
    if (!active()) throw DbError(QStringLiteral("%1: az adathalmaz nincs megnyitva").arg(objectName()));
    if (!canModify()) throw DbError(QStringLiteral("%1: az adathalmaz csak olvasható").arg(objectName()));
    checkBrowseMode();
    beginInsert(std::max(cur_, 0));
}

void Dataset::append() {
    if (!active()) throw DbError(QStringLiteral("%1: az adathalmaz nincs megnyitva").arg(objectName()));
    if (!canModify()) throw DbError(QStringLiteral("%1: az adathalmaz csak olvasható").arg(objectName()));
    checkBrowseMode();
    // Counted after checkBrowseMode, so a row that was just posted stands before the new one.
    beginInsert(recordCount());
}

void Dataset::beginInsert(int at) {
    if (inUnit()) enlistInUnit();
    buffer_.assign(fields_.size(), QVariant());
    assigned_.assign(fields_.size(), false);
    // A new detail row starts with the master's value and has it marked as assigned; otherwise it
    // would not belong to the master record it was added under.
    if (master_ && detailCol_ >= 0 && masterHasRow_) {
        buffer_[size_t(detailCol_)] = QString::fromUtf8(masterValue_);
        assigned_[size_t(detailCol_)] = true;
    }
    // Set before the state changes, because listeners to stateChanged may ask for values, and
    // viewValue then looks at insertAt_.
    insertAt_ = at;
    setState(State::Insert);
    emit reset();
    bof_ = eof_ = false;
    setCurrent(insertAt_);
}

// Checks with the server that the row can be edited, asking onEditError on failure, and then
// copies its values into the buffer. An empty dataset gets a new row instead.
void Dataset::edit() {
    if (editing()) return;
    if (!active()) throw DbError(QStringLiteral("%1: az adathalmaz nincs megnyitva").arg(objectName()));
    if (!canModify()) throw DbError(QStringLiteral("%1: az adathalmaz csak olvasható").arg(objectName()));
    if (recordCount() == 0) return insert();
    const qint64 key = keyAt(size_t(storeIndex(cur_)));
    try {
        withRetry(onEditError, [&] { checkEditable(key); });
    } catch (const RowGoneError&) {
        // The row no longer exists on the server, so it is taken out of the list here before the
        // error goes on.
        forgetGoneRow(key);
        throw;
    }
    if (inUnit()) enlistInUnit();
    const PackedRow& r = rowAt(cur_);
    buffer_.resize(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i) buffer_[i] = cellValue(r, int(i));
    // Nothing counts as assigned yet; only the columns set from now on are marked for writeUpdate.
    assigned_.assign(fields_.size(), false);
    setState(State::Edit);
}

// Writes the buffer to the server and then brings the stored row up to date through finishPost.
// After an AbortError the edit is cancelled; after other errors it stays open with its values, so
// that it can be corrected or posted again.
void Dataset::post() {
    if (!editing()) return;
    const bool inserting = state_ == State::Insert;
    // The key comes from the stored row, as the one in the buffer may have been changed.
    const qint64 oldKey = inserting ? -1 : keyAt(size_t(storeIndex(cur_)));
    try {
        runWrite(
            [&] {
                if (inserting) {
                    qint64 key = writeInsert(buffer_, assigned_);
                    // The key returned by the insert has to be in the buffer before finishPost
                    // packs it, or the stored row would be without it.
                    if (keyCol_ >= 0) buffer_[size_t(keyCol_)] = key;
                } else {
                    writeUpdate(oldKey, buffer_, assigned_);
                }
            },
            askedBy(onPostError));
    } catch (const AbortError&) {
        cancel();
        throw;
    } catch (const RowGoneError&) {
        if (!inserting) forgetGoneRow(oldKey);
        throw;
    }
    finishPost(inserting, oldKey);
}

// For a new row that has been written by other means: it does the rest of post without writing.
// Outside an insert it does nothing.
void Dataset::postStored(qint64 key) {
    if (state_ != State::Insert) return;
    if (keyCol_ >= 0) buffer_[size_t(keyCol_)] = key;
    noteStoredInsert(key, buffer_, assigned_);
    finishPost(true, -1);
}

void Dataset::finishPost(bool inserting, qint64 oldKey) {
    // Packed before the buffer is cleared, and shared with the callback, which may run long after
    // this method has returned.
    auto row = std::make_shared<std::string>(packValues(buffer_));
    buffer_.clear();
    assigned_.clear();
    setState(State::Browse);
    if (inserting) {
        // The new record shows once it is in place (after the commit of a running unit).
        emit reset();
        // The new row's line is gone from the view for now. After an append to 10 rows insertAt_
        // is 10 and is brought back to 9; with no rows it becomes -1.
        setCurrent(std::min(insertAt_, recordCount() - 1));
    } else {
        emit rowChanged(cur_);
    }
    afterUnit([this, oldKey, row] { applyPost(oldKey, *row); }, false);
}

// Returns a position in the whole list, not among the visible rows. A paged dataset compares the
// references; otherwise the current row is tried first, because searching on means taking the key
// from each body.
int Dataset::findStoredByKey(qint64 key) const {
    if (keyCol_ < 0 || key < 0) return -1;
    if (paged_) {
        const auto it = std::find(refs_.begin(), refs_.end(), int32_t(key));
        return it == refs_.end() ? -1 : int(it - refs_.begin());
    }
    if (cur_ >= 0 && cur_ < recordCount() && keyAt(size_t(storeIndex(cur_))) == key) return storeIndex(cur_);
    for (size_t i = 0; i < refs_.size(); ++i)
        if (keyAt(i) == key) return int(i);
    return -1;
}

// Puts the posted row in its place and makes it current. It may run only after a commit, so the
// dataset can be closed or in another edit by then, and that edit is dropped. An oldKey of -1
// means a new row.
void Dataset::applyPost(qint64 oldKey, const std::string& bytes) {
    if (!active()) return;
    if (editing()) cancel();
    const size_t at = replaceRow(oldKey >= 0 ? findStoredByKey(oldKey) : -1, bytes);
    const qint64 key = keyAt(at);
    int pos = -1;
    if (restricted_) {
        auto it = std::lower_bound(visible_.begin(), visible_.end(), int(at));
        if (it != visible_.end() && *it == int(at)) pos = int(it - visible_.begin());
    } else {
        pos = int(at);
    }
    if (pos < 0) pos = key >= 0 ? findVisibleByKey(key) : -1;
    // The row may not pass the filter any more; then the old position is kept as nearly as
    // possible.
    if (pos < 0) pos = std::min(std::max(cur_, 0), recordCount() - 1);
    emit reset();
    bof_ = eof_ = recordCount() == 0;
    cur_ = -2;
    setCurrent(pos);
    if (afterPost) afterPost(*this);
}

size_t Dataset::replaceRow(int old, const std::string& bytes) {
    // The old row has to go before the new body is put in: in a paged dataset both have the same
    // key, and erasing afterwards would drop the new body.
    if (old >= 0) eraseRow(size_t(old));
    const int32_t ref = holdBody(bytes);
    const std::vector<uint32_t> ids = heldIdsOf(PackedRow(cache_.find(ref)));
    const size_t at = placeFor(ids, ref);
    insertAt(at, ref, ids);
    rebuildVisible();
    return at;
}

// Changes values in the rows held here and writes nothing to the server. Names are resolved at
// once, so an unknown field throws here and not later in the callback. A row that is not held is
// passed over.
void Dataset::setStoredValues(qint64 key, const QVariantMap& values) {
    std::vector<std::pair<int, QVariant>> cells;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) cells.emplace_back(fieldIndex(it.key()), it.value());
    afterUnit(
        [this, key, cells] {
            if (!active()) return;
            const int at = findStoredByKey(key);
            if (at < 0) return;
            std::vector<QVariant> v(fields_.size());
            const PackedRow old = body(size_t(at));
            for (size_t i = 0; i < fields_.size(); ++i) v[i] = cellValue(old, int(i));
            for (const auto& [col, value] : cells) v[size_t(col)] = value;
            const std::string bytes = packValues(v);
            // The ids show whether a sort, filter or master value has changed. Only then must the
            // row be moved.
            const std::vector<uint32_t> ids = heldIdsOf(PackedRow(bytes.data()));
            bool sameHeld = true;
            for (size_t k = 0; k < held_.size(); ++k) sameHeld = sameHeld && ids[k] == held_[k].ids[size_t(at)];
            if (sameHeld) {
                // The order and the visible rows stand: change the record in place.
                cache_.put(refs_[size_t(at)], bytes);
                const int pos = findVisibleByKey(key);
                if (pos >= 0) emit rowChanged(pos);
                if (pos >= 0 && pos == cur_) emit currentChanged(cur_);
                return;
            }
            // The row may move past the current one, so the current record is found again by its
            // key.
            const qint64 current = currentKey();
            replaceRow(at, bytes);
            emit reset();
            const int pos = current >= 0 ? findVisibleByKey(current) : -1;
            cur_ = -2;
            setCurrent(pos >= 0 ? pos : (recordCount() ? 0 : -1));
        },
        false);
}

// Dropping a new row takes a line out of the view and needs a reset; dropping an edit changes only
// the contents of one row.
void Dataset::cancel() {
    if (state_ == State::Insert) {
        buffer_.clear();
        assigned_.clear();
        setState(State::Browse);
        emit reset();
        setCurrent(std::min(insertAt_, recordCount() - 1));
    } else if (state_ == State::Edit) {
        buffer_.clear();
        assigned_.clear();
        setState(State::Browse);
        emit rowChanged(cur_);
    }
}

// Deletes the current record. During an insert this only cancels the new row, and changes of an
// open edit are dropped, not posted. A refusal by beforeDelete throws AbortError before anything
// is written.
void Dataset::deleteRecord() {
    if (!active()) throw DbError(QStringLiteral("%1: az adathalmaz nincs megnyitva").arg(objectName()));
    if (state_ == State::Insert) return cancel();
    if (state_ == State::Edit) cancel();
    if (recordCount() == 0)
        throw DbError(QStringLiteral("Üres adathalmazon ez a művelet nem hajtható végre."));
    if (!canModify()) throw DbError(QStringLiteral("%1: az adathalmaz csak olvasható").arg(objectName()));
    if (beforeDelete && !beforeDelete(*this)) throw AbortError();
    const qint64 key = keyAt(size_t(storeIndex(cur_)));
    try {
        runWrite([&] { writeDelete(key); }, askedBy(onDeleteError));
    } catch (const RowGoneError&) {
        forgetGoneRow(key);
        throw;
    }
    afterUnit([this, key] { applyDelete(key); }, false);
}

// Has the key read again; the server returns nothing for it, and so the row leaves the list. The
// edit is cancelled first, as takeChangedRows would otherwise only put the key aside until the
// edit ends.
void Dataset::forgetGoneRow(qint64 key) {
    if (!inUnit() && editing()) cancel();
    afterUnitEnds([this, key] { takeChangedRows({key}); });
}

void Dataset::applyDelete(qint64 key) {
    if (!active()) return;
    if (editing()) cancel();
    const int at = findStoredByKey(key);
    if (at < 0) return;
    // Where the record stood among the visible ones: the one after it becomes current.
    int pos = at;
    // Worked out before the row is removed. With 2, 5, 9 visible and 5 deleted, the position is 1,
    // where the former row 9 then stands.
    if (restricted_) pos = int(std::lower_bound(visible_.begin(), visible_.end(), at) - visible_.begin());
    eraseRow(size_t(at));
    rebuildVisible();
    emit reset();
    const int count = recordCount();
    // If the last row was deleted, there is none after it: eof_ is set and the new last row
    // becomes current.
    eof_ = pos >= count;
    bof_ = count == 0;
    pos = std::min(pos, count - 1);
    cur_ = -2;  // force the notifications
    setCurrent(pos);
    if (afterDelete) afterDelete(*this);
}

// Finds an equal text in a held text column without moving the current row or reading bodies. No
// value means that the column cannot be searched this way, and -1 that no row matches. skip lists
// visible rows to pass over, in ascending order.
std::optional<int> Dataset::findStoredText(int col, const QString& text, Qt::CaseSensitivity cs, int from,
                                           const std::vector<int>& skip) const {
    if (col < 0 || col >= int(fields_.size()) || fields_[size_t(col)].type != FieldType::Text) return std::nullopt;
    const HeldColumn* held = heldColumn(col);
    if (!held) return std::nullopt;
    if (const auto at = findTextInOrder(col, *held, text, false, cs, from, skip)) return at;
    const std::vector<char> ok = matchingValues(*held->dict, text, false, cs);
    const int count = recordCount();
    // Starts at the latest of the caller's row and the first row that can match; the place in skip
    // is then set to fit.
    from = std::max({from, 0, firstRowThatMayMatch(col, *held, ok)});
    auto skipped = std::lower_bound(skip.begin(), skip.end(), from);
    for (int i = from; i < count; ++i) {
        if (skipped != skip.end() && *skipped == i) {
            ++skipped;
            continue;
        }
        if (ok[held->ids[size_t(storeIndex(i))]]) return i;
    }
    return -1;
}

// Gives one text for each visible row, in their order, with a null string for NULL. If the column
// is not held, all the rows' bodies are needed.
QStringList Dataset::columnTexts(const QString& field) const {
    const int c = fieldIndex(field);
    const int count = recordCount();
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) out << storedText(i, c);
    return out;
}

// Shows what is stored, even while the row is being edited, and does not count a row being
// inserted. viewValue is the one that looks into the buffer.
QString Dataset::storedText(int visibleRow, int col) const {
    if (visibleRow < 0 || visibleRow >= recordCount() || col < 0 || col >= int(fields_.size())) return QString();
    const size_t at = size_t(storeIndex(visibleRow));
    if (const HeldColumn* h = heldColumn(col)) {
        // A held value needs no row read.
        const uint32_t id = h->ids[at];
        if (id == ColumnDictionary::kNull) return QString();
        const std::string_view v = h->dict->value(id);
        switch (fields_[size_t(col)].type) {
            case FieldType::Real: return formatAmount(PackedRow::realOf(v));
            case FieldType::Integer: return QString::number(PackedRow::integerOf(v));
            case FieldType::Text: return QString::fromUtf8(v.data(), qsizetype(v.size()));
        }
    }
    return cellText(body(at), col);
}

qint64 Dataset::highestVisibleKey() const {
    if (!active() || keyCol_ < 0) return -1;
    const int count = recordCount();
    qint64 highest = -1;
    // Without a restriction all held rows are visible, so the remembered maximum serves and no
    // loop is needed.
    if (paged_ && !restricted_) return highestHeldKey();
    for (int i = 0; i < count; ++i) highest = std::max(highest, keyAt(size_t(storeIndex(i))));
    return highest;
}

// Takes the references for keys, so it is meant for paged datasets only. The result is remembered
// in highestKnown_ and highestKey_ to avoid going through the list at each call.
qint64 Dataset::highestHeldKey() const {
    if (!highestKnown_) {
        highestKey_ = -1;
        for (int32_t k : refs_) highestKey_ = std::max<qint64>(highestKey_, k);
        highestKnown_ = true;
    }
    return highestKey_;
}

// Returns row numbers in ascending order, by the keys alone; with keys 3, 12, 7 and a limit of 5
// the result is 1 and 2.
std::vector<int> Dataset::visibleRowsWithKeyAbove(qint64 key) const {
    std::vector<int> rows;
    if (!active() || keyCol_ < 0) return rows;
    const int count = recordCount();
    for (int i = 0; i < count; ++i)
        if (keyAt(size_t(storeIndex(i))) > key) rows.push_back(i);
    return rows;
}

qint64 Dataset::storedKey(int visibleRow) const {
    if (visibleRow < 0 || visibleRow >= recordCount()) return -1;
    return keyAt(size_t(storeIndex(visibleRow)));
}

// ---- view access ----------------------------------------------------------------------------------

int Dataset::viewRowCount() const { return recordCount() + (state_ == State::Insert ? 1 : 0); }

int Dataset::viewCurrentRow() const {
    settle();
    // During an insert this is the place of the new row, counted as the view counts it.
    return cur_;
}

QVariant Dataset::viewValue(int row, int col) const {
    if (state_ == State::Insert) {
        if (row == insertAt_) return buffer_[size_t(col)];
        // With the insert at 2, view row 2 shows the buffer and view row 3 shows stored row 2.
        if (row > insertAt_) --row;
    } else if (state_ == State::Edit && row == cur_) {
        return buffer_[size_t(col)];
    }
    if (row < 0 || row >= recordCount()) return QVariant();
    return cellValue(rowAt(row), col);
}

bool Dataset::viewIsNull(int row, int col) const {
    QVariant v = viewValue(row, col);
    return !v.isValid() || v.isNull();
}

size_t Dataset::memoryBytes() const {
    // Asking for the size settles the dataset first, so it can itself cause the first read.
    settle();
    // Everything the rows hold: the order, the held columns with their values, the visible list, and
    // the bodies held.
    size_t bytes = refs_.capacity() * sizeof(int32_t) + visible_.capacity() * sizeof(int) + cache_.memoryBytes();
    for (const HeldColumn& h : held_) bytes += h.ids.capacity() * sizeof(uint32_t) + h.dict->memoryBytes();
    return bytes;
}

// The caller must have begun an insert or edit already. If filling or posting throws, the edit is
// cancelled and the error passed on, so the table is not left in edit mode. A second cancel after
// the one in post does nothing.
void postFilled(Dataset& table, const std::function<void()>& fill) {
    try {
        fill();
        table.post();
    } catch (...) {
        table.cancel();
        throw;
    }
}

}  // namespace zormina
