#include "row_sort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>

#include "text_order.h"

namespace zormina {

namespace {

// A number as an unsigned value of the same order: -0 and +0 alike, a NaN after everything.
uint64_t orderedBits(double d) {
    if (std::isnan(d)) return std::numeric_limits<uint64_t>::max();
    if (d == 0) d = 0;
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return (u & 0x8000000000000000ull) ? ~u : (u | 0x8000000000000000ull);
}

uint64_t orderedBits(qint64 v) { return uint64_t(v) ^ 0x8000000000000000ull; }

// A number cell as an unsigned value of the same order.
uint64_t orderedBits(FieldType type, std::string_view cell) {
    return type == FieldType::Real ? orderedBits(PackedRow::realOf(cell))
                                   : orderedBits(PackedRow::integerOf(cell));
}

int compareNumbers(FieldType type, std::string_view a, std::string_view b) {
    const uint64_t x = orderedBits(type, a);
    const uint64_t y = orderedBits(type, b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The first eight bytes of a key as a number of the same order (missing bytes count as zero).
uint64_t prefixOf(const char* p, size_t n) {
    unsigned char b[8] = {};
    std::memcpy(b, p, std::min<size_t>(n, 8));
    uint64_t v;
    std::memcpy(&v, b, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

void numberColumnOrdinals(const std::vector<PackedRow>& rows, int columns, int col, FieldType type,
                          std::vector<uint32_t>& ordinal) {
    const size_t count = rows.size();
    std::vector<std::pair<uint64_t, uint32_t>> values;
    values.reserve(count);
    ordinal.assign(count, 0);
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].isNull(columns, col)) continue;
        const std::string_view b = rows[i].cell(columns, col);
        values.emplace_back(orderedBits(type, b), uint32_t(i));
    }
    std::sort(values.begin(), values.end());
    uint32_t next = 0;
    for (size_t k = 0; k < values.size(); ++k) {
        if (k == 0 || values[k].first != values[k - 1].first) ++next;
        ordinal[values[k].second] = next;
    }
}

}  // namespace

// A text sort column: its distinct values (found with an open-addressing hash of their bytes,
// which stay where the rows keep them), the key of each, and the value of each row. The values are
// put in order in runs as they come; the end merges the runs. A column of a few values (a small
// table) makes no keys: ICU orders them, and the collation tables are not built for them.
struct RowSorter::TextColumn {
    static constexpr size_t kRun = 8192;
    static constexpr size_t kFew = 64;

    std::vector<std::string_view> values;
    std::vector<uint32_t> hashes;   // of each value
    std::vector<uint32_t> buckets;  // value index + 1, 0 when free
    std::string keys;
    std::vector<uint32_t> at{0};  // where each value's key begins; the last: where the keys end
    bool keyed = false;           // keys are made (once the values are more than a few)
    bool oneRun = false;          // the keys are ordered at the end only (values may move meanwhile)
    bool primary = false;         // the keys are primary keys
    std::vector<uint32_t> ids;    // per row: value index + 1, 0 for NULL
    // The values by key: the first eight bytes of the key (as a number of the same order) with it.
    struct Item {
        uint64_t prefix;
        uint32_t index;
    };
    std::vector<Item> items;
    std::vector<size_t> runEnds;  // items up to each end are in order within their run

    // -1, 0, 1 by the keys (primary keys: ICU decides between equal ones).
    int compare(uint32_t a, uint32_t b) const {
        const size_t la = at[a + 1] - at[a], lb = at[b + 1] - at[b];
        const size_t common = std::min(la, lb);
        const int c = common ? std::memcmp(keys.data() + at[a], keys.data() + at[b], common) : 0;
        if (c) return c < 0 ? -1 : 1;
        if (la != lb) return la < lb ? -1 : 1;
        return primary ? TextOrder::instance().collate(values[a], values[b]) : 0;
    }
    bool less(const Item& x, const Item& y) const {
        if (x.prefix != y.prefix) return x.prefix < y.prefix;
        const int c = compare(x.index, y.index);
        return c ? c < 0 : x.index < y.index;
    }
    void sortRun() {
        const size_t from = runEnds.empty() ? 0 : runEnds.back();
        if (from == items.size()) return;
        std::sort(items.begin() + ptrdiff_t(from), items.end(),
                  [this](const Item& x, const Item& y) { return less(x, y); });
        runEnds.push_back(items.size());
    }

    void grow() {
        std::vector<uint32_t> b(buckets.empty() ? 1024 : buckets.size() * 2, 0);
        const size_t mask = b.size() - 1;
        for (uint32_t v = 0; v < values.size(); ++v) {
            size_t h = hashes[v] & mask;
            while (b[h]) h = (h + 1) & mask;
            b[h] = v + 1;
        }
        buckets.swap(b);
    }

    // The key of the value at index, the values before it keyed already.
    void addKey(uint32_t index) {
        // A text the tables do not cover makes the column use ICU's whole keys, made at the end.
        if (primary) primary = TextOrder::instance().appendPrimaryKey(values[index], keys);
        at.push_back(uint32_t(keys.size()));
        if (primary) {
            items.push_back({prefixOf(keys.data() + at[index], at[index + 1] - at[index]), index});
            if (!oneRun && items.size() - (runEnds.empty() ? 0 : runEnds.back()) == kRun) sortRun();
        }
    }

    // The ordinal of each value, a few values ordered by ICU alone.
    std::vector<uint32_t> fewValueOrdinals() const {
        const TextOrder& order = TextOrder::instance();
        std::vector<uint32_t> sorted(values.size());
        std::iota(sorted.begin(), sorted.end(), 0u);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](uint32_t a, uint32_t b) { return order.collate(values[a], values[b]) < 0; });
        std::vector<uint32_t> byValue(values.size());
        uint32_t next = 0;
        for (size_t k = 0; k < sorted.size(); ++k) {
            if (k == 0 || order.collate(values[sorted[k - 1]], values[sorted[k]]) != 0) ++next;
            byValue[sorted[k]] = next;
        }
        return byValue;
    }

    void add(std::string_view v) {
        if ((values.size() + 1) * 2 > buckets.size()) grow();
        const uint32_t hash = uint32_t(std::hash<std::string_view>()(v));
        const size_t mask = buckets.size() - 1;
        for (size_t h = hash & mask;; h = (h + 1) & mask) {
            const uint32_t s = buckets[h];
            if (s == 0) {
                const uint32_t index = uint32_t(values.size());
                values.push_back(v);
                hashes.push_back(hash);
                buckets[h] = index + 1;
                ids.push_back(index + 1);
                added(index);
                return;
            }
            if (hashes[s - 1] == hash && values[s - 1] == v) {
                ids.push_back(s);
                return;
            }
        }
    }

    // Keys the value just added at index (once the values are more than a few).
    void added(uint32_t index) {
        if (keyed) {
            addKey(index);
        } else if (values.size() > kFew) {
            keyed = true;
            primary = TextOrder::instance().usesTables();
            for (uint32_t i = 0; i <= index; ++i) addKey(i);
        }
    }

    // Values known to differ from each other (no hash is kept): bytes, their sum.
    void addDistinct(const std::vector<std::string_view>& distinct, size_t bytes) {
        values.reserve(distinct.size());
        at.reserve(distinct.size() + 1);
        items.reserve(distinct.size());
        keys.reserve(bytes + bytes / 4 + 64);
        for (std::string_view v : distinct) {
            values.push_back(v);
            added(uint32_t(values.size() - 1));
        }
    }
    // The ordinal of each of them, after addDistinct.
    std::vector<uint32_t> distinctOrdinals() { return keyed ? keyedValueOrdinals() : fewValueOrdinals(); }

    // The ordinal of each row (0 for NULL).
    std::vector<uint32_t> ordinals() {
        buckets = decltype(buckets)();
        hashes = decltype(hashes)();
        const std::vector<uint32_t> byValue = keyed ? keyedValueOrdinals() : fewValueOrdinals();
        std::vector<uint32_t> ordinal(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) ordinal[i] = ids[i] ? byValue[ids[i] - 1] : 0;
        return ordinal;
    }

    // The ordinal of each value, by the keys.
    std::vector<uint32_t> keyedValueOrdinals() {
        const size_t n = values.size();
        if (!primary) {
            keys.clear();
            for (size_t i = 0; i < n; ++i) {
                at[i] = uint32_t(keys.size());
                TextOrder::instance().appendSortKey(values[i], keys);
            }
            at[n] = uint32_t(keys.size());
            items.clear();
            runEnds.clear();
            for (uint32_t i = 0; i < n; ++i)
                items.push_back({prefixOf(keys.data() + at[i], at[i + 1] - at[i]), i});
        }
        sortRun();
        // Runs merged two by two until one is left.
        auto byKey = [this](const Item& x, const Item& y) { return less(x, y); };
        while (runEnds.size() > 1) {
            std::vector<size_t> merged;
            size_t from = 0;
            for (size_t r = 0; r < runEnds.size(); r += 2) {
                if (r + 1 < runEnds.size()) {
                    std::inplace_merge(items.begin() + ptrdiff_t(from), items.begin() + ptrdiff_t(runEnds[r]),
                                       items.begin() + ptrdiff_t(runEnds[r + 1]), byKey);
                    from = runEnds[r + 1];
                } else {
                    from = runEnds[r];
                }
                merged.push_back(from);
            }
            runEnds.swap(merged);
        }
        std::vector<uint32_t> byValue(n);
        uint32_t next = 0;
        for (size_t k = 0; k < items.size(); ++k) {
            if (k == 0 || items[k].prefix != items[k - 1].prefix ||
                compare(items[k - 1].index, items[k].index) != 0)
                ++next;
            byValue[items[k].index] = next;
        }
        return byValue;
    }
};

RowSorter::RowSorter(int columns, std::vector<SortColumn> by) : columns_(columns), by_(std::move(by)) {
    for (const SortColumn& c : by_)
        text_.push_back(c.type == FieldType::Text ? std::make_unique<TextColumn>() : nullptr);
}

RowSorter::~RowSorter() = default;

void RowSorter::add(const PackedRow& row) {
    ++count_;
    for (size_t k = 0; k < by_.size(); ++k) {
        TextColumn* t = text_[k].get();
        if (!t) continue;
        if (row.isNull(columns_, by_[k].column)) {
            t->ids.push_back(0);
        } else {
            t->add(row.cell(columns_, by_[k].column));
        }
    }
}

std::vector<uint32_t> RowSorter::order(const std::vector<PackedRow>& rows) {
    const size_t count = rows.size();
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    if (by_.empty() || count < 2 || count != count_) return order;
    std::vector<uint32_t> spare(count), ordinal;
    // Counting sorts from the last sort column to the first: each keeps the order of the rows it
    // finds equal, so the result is ordered on all columns and stable.
    for (size_t k = by_.size(); k-- > 0;) {
        if (text_[k]) {
            ordinal = text_[k]->ordinals();
            text_[k].reset();
        } else {
            numberColumnOrdinals(rows, columns_, by_[k].column, by_[k].type, ordinal);
        }
        const uint32_t top = *std::max_element(ordinal.begin(), ordinal.end());
        std::vector<uint32_t> start(size_t(top) + 2, 0);
        for (uint32_t r : order) ++start[ordinal[r] + 1];
        for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
        for (uint32_t r : order) spare[start[ordinal[r]]++] = r;
        order.swap(spare);
    }
    return order;
}

void RowSorter::sort(std::vector<PackedRow>& rows) {
    if (by_.empty() || rows.size() < 2 || rows.size() != count_) return;
    const std::vector<uint32_t> sequence = order(rows);
    std::vector<PackedRow> sorted;
    sorted.reserve(rows.size());
    for (uint32_t i : sequence) sorted.push_back(rows[i]);
    rows.swap(sorted);
}

TextOrdinals::TextOrdinals() : t_(std::make_unique<RowSorter::TextColumn>()) {
    t_->oneRun = true;
    early_.reserve(RowSorter::TextColumn::kFew + 1);
}

TextOrdinals::~TextOrdinals() = default;

void TextOrdinals::add(std::string_view text) {
    // Until keys are made the texts are kept here: the first key made reads them all.
    if (!t_->keyed) {
        early_.emplace_back(text);
        text = early_.back();
    }
    t_->values.push_back(text);
    t_->added(uint32_t(t_->values.size() - 1));
    if (t_->keyed && !early_.empty() && t_->values.size() > early_.size()) early_.clear();
}

std::vector<uint32_t> TextOrdinals::ordinals(const std::vector<std::string_view>& texts) {
    t_->values = texts;
    std::vector<uint32_t> ordinal = t_->distinctOrdinals();
    t_ = std::make_unique<RowSorter::TextColumn>();
    return ordinal;
}

std::vector<uint32_t> valueOrdinals(const std::vector<std::string_view>& values, FieldType type) {
    if (type == FieldType::Text) {
        RowSorter::TextColumn t;
        size_t bytes = 0;
        for (std::string_view v : values) bytes += v.size();
        t.addDistinct(values, bytes);
        return t.distinctOrdinals();
    }
    std::vector<std::pair<uint64_t, uint32_t>> items;
    items.reserve(values.size());
    for (uint32_t i = 0; i < values.size(); ++i) items.emplace_back(orderedBits(type, values[i]), i);
    std::sort(items.begin(), items.end());
    std::vector<uint32_t> ordinal(values.size());
    uint32_t next = 0;
    for (size_t k = 0; k < items.size(); ++k) {
        if (k == 0 || items[k].first != items[k - 1].first) ++next;
        ordinal[items[k].second] = next;
    }
    return ordinal;
}

int compareCells(FieldType type, std::string_view a, std::string_view b) {
    return type == FieldType::Text ? TextOrder::instance().compare(a, b) : compareNumbers(type, a, b);
}

void sortRows(std::vector<PackedRow>& rows, int columns, const std::vector<SortColumn>& by) {
    if (by.empty() || rows.size() < 2) return;
    RowSorter sorter(columns, by);
    for (const PackedRow& r : rows) sorter.add(r);
    sorter.sort(rows);
}

int compareRows(const PackedRow& a, const PackedRow& b, int columns, const std::vector<SortColumn>& by) {
    for (const SortColumn& c : by) {
        const bool na = a.isNull(columns, c.column), nb = b.isNull(columns, c.column);
        if (na || nb) {
            if (na != nb) return na ? -1 : 1;
            continue;
        }
        const std::string_view x = a.cell(columns, c.column), y = b.cell(columns, c.column);
        const int r =
            c.type == FieldType::Text ? TextOrder::instance().compare(x, y) : compareNumbers(c.type, x, y);
        if (r) return r;
    }
    return 0;
}

RowProbe::RowProbe(const PackedRow& row, int columns, const std::vector<SortColumn>& by)
    : row_(row), columns_(columns), by_(by), keys_(by.size()), keyed_(by.size(), 0) {
    for (size_t k = 0; k < by.size(); ++k) {
        if (by[k].type != FieldType::Text || row.isNull(columns, by[k].column)) continue;
        keyed_[k] = TextOrder::instance().appendPrimaryKey(row.cell(columns, by[k].column), keys_[k]);
    }
}

int RowProbe::compare(const PackedRow& other) const {
    for (size_t k = 0; k < by_.size(); ++k) {
        const SortColumn& c = by_[k];
        const bool na = row_.isNull(columns_, c.column), nb = other.isNull(columns_, c.column);
        if (na || nb) {
            if (na != nb) return na ? -1 : 1;
            continue;
        }
        const std::string_view x = row_.cell(columns_, c.column), y = other.cell(columns_, c.column);
        int r;
        if (c.type != FieldType::Text) {
            r = compareNumbers(c.type, x, y);
        } else if (keyed_[k]) {
            r = TextOrder::instance().compare(x, keys_[k], y);
        } else {
            r = TextOrder::instance().compare(x, y);
        }
        if (r) return r;
    }
    return 0;
}

}  // namespace zormina
