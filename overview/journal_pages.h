#pragma once

// The rows of the change journal that a window holds: a stretch of the filter's entries in their
// order (newest first), read page by page from where the stretch ends, so that a journal of a
// million entries opens, filters and scrolls without being read whole. The stretch grows at either
// end and gives up rows at the other beyond its limit; "Last" reads the oldest page at once.
//
// Reading is done in two steps, so that a view can be told before the rows change: read…() gives
// a batch and changes nothing, then append, prepend or replace puts it in place, and drop… gives up
// what is beyond the limit.

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "journal_rules.h"

namespace zormina {

class Connection;

namespace journal {

// One entry as the window shows it.
struct Entry {
    Key key;
    QString account, host, table, operation;
    std::optional<qint64> rowKey;  // KULCS
    QStringList parts;            // the readable parts of its values
    QString summary() const { return parts.join(QStringLiteral("; ")); }
};

// Where a long search stands: entries looked at so far. Returning false stops it.
using SearchProgress = std::function<bool(qint64 examined)>;

struct Batch {
    std::vector<Entry> rows;         // in the order shown (newest first), whichever way they were read
    std::optional<Key> reachedTo;    // how far the reading went: what lies beyond is not looked at yet
    bool reachedEnd = false;         // nothing lies beyond
    bool stopped = false;            // the progress stopped it before the page was full
};

struct PageSizes {
    int page = 100;       // entries read at a time
    int limit = 1000;     // entries held at most (beyond what is in sight)
    int stretch = 10000;  // index entries looked through per statement while searching a text
};

class Pages {
public:
    using Sizes = PageSizes;

    explicit Pages(Connection& connection, Sizes sizes = {});

    void setFilter(const Filter& filter) { filter_ = filter; }
    const Filter& filter() const { return filter_; }
    const Sizes& sizes() const { return sizes_; }

    const std::deque<Entry>& rows() const { return rows_; }
    int size() const { return int(rows_.size()); }
    // Whether the newest, or the oldest, entry of the filter is held (or beyond reach, for an empty
    // result).
    bool atNewest() const { return atNewest_; }
    bool atOldest() const { return atOldest_; }

    // A page from the newest or the oldest end of the filter's entries.
    Batch readNewest(const SearchProgress& progress = {}) const;
    Batch readOldest(const SearchProgress& progress = {}) const;
    // A page more beyond the oldest, or the newest, held entry.
    Batch readOlder(const SearchProgress& progress = {}) const;
    Batch readNewer(const SearchProgress& progress = {}) const;

    // The server's time now, as the journal stores times.
    QString serverTime() const;
    // The entries from a key on that go among the rows held (rowFor), newest first; none when more
    // than `most` of them are there.
    std::optional<std::vector<Entry>> readSince(const Key& from, int most) const;
    // Where an entry read since goes among the rows held, in the order shown; -1 when it is held,
    // or lies beyond the oldest held while older ones are still to be read (it comes with them).
    int rowFor(const Entry& e) const;
    void insertAt(int row, Entry&& e);

    // The batch of readNewest (fromNewest) or readOldest in place of every row held.
    void replace(Batch&& batch, bool fromNewest);
    void append(Batch&& older);
    void prepend(Batch&& newer);
    // Rows held beyond the limit.
    int excess() const { return std::max(0, size() - sizes_.limit); }
    void dropNewest(int n);
    void dropOldest(int n);
    // Nothing held, nothing read.
    void clear();

private:
    Batch read(Direction direction, const std::optional<Key>& from, const SearchProgress& progress) const;
    std::vector<Entry> readPage(Direction direction, const std::optional<Key>& from, const std::optional<Key>& bound,
                                int limit) const;
    std::optional<Key> stretchEnd(Direction direction, const std::optional<Key>& from) const;

    Connection& connection_;
    Sizes sizes_;
    Filter filter_;
    std::deque<Entry> rows_;
    // How far the reading went at each end; none: from the very end.
    std::optional<Key> olderFrom_, newerFrom_;
    bool atNewest_ = true, atOldest_ = true;
};

}  // namespace journal
}  // namespace zormina
