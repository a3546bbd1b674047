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

double readDouble(std::string_view b) {
    double d = 0;
    if (b.size() == sizeof d) std::memcpy(&d, b.data(), sizeof d);
    return d;
}

qint64 readInt(std::string_view b) {
    qint64 v = 0;
    if (b.size() == sizeof v) std::memcpy(&v, b.data(), sizeof v);
    return v;
}

// A number as an unsigned value of the same order: -0 and +0 alike, a NaN after everything.
uint64_t orderedBits(double d) {
    if (std::isnan(d)) return std::numeric_limits<uint64_t>::max();
    if (d == 0) d = 0;
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return (u & 0x8000000000000000ull) ? ~u : (u | 0x8000000000000000ull);
}

uint64_t orderedBits(qint64 v) { return uint64_t(v) ^ 0x8000000000000000ull; }

int compareNumbers(FieldType type, std::string_view a, std::string_view b) {
    const uint64_t x = type == FieldType::Real ? orderedBits(readDouble(a)) : orderedBits(readInt(a));
    const uint64_t y = type == FieldType::Real ? orderedBits(readDouble(b)) : orderedBits(readInt(b));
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

// The ordinals (from 1) of distinct texts in TextOrder; equal texts share one.
std::vector<uint32_t> textOrdinals(const std::vector<std::string_view>& values) {
    const TextOrder& order = TextOrder::instance();
    const size_t n = values.size();
    std::string keys;
    size_t bytes = 0;
    for (auto v : values) bytes += v.size() + 1;
    keys.reserve(bytes);
    std::vector<uint32_t> at(n + 1);
    // The primary keys decide most pairs; ICU decides the rest. A text the tables do not cover
    // makes the whole column use ICU's keys, which decide alone.
    bool primary = order.usesTables();
    for (size_t i = 0; i < n && primary; ++i) {
        at[i] = uint32_t(keys.size());
        primary = order.appendPrimaryKey(values[i], keys);
    }
    if (!primary) {
        keys.clear();
        for (size_t i = 0; i < n; ++i) {
            at[i] = uint32_t(keys.size());
            order.appendSortKey(values[i], keys);
        }
    }
    at[n] = uint32_t(keys.size());
    auto compare = [&](uint32_t a, uint32_t b) {
        const size_t la = at[a + 1] - at[a], lb = at[b + 1] - at[b];
        const size_t common = std::min(la, lb);
        const int c = common ? std::memcmp(keys.data() + at[a], keys.data() + at[b], common) : 0;
        if (c) return c < 0 ? -1 : 1;
        if (la != lb) return la < lb ? -1 : 1;
        return primary ? order.collate(values[a], values[b]) : 0;
    };
    // The values by their keys, eight bytes at a time: the next eight only within a run of values
    // whose keys tie so far. A key's bytes are never zero before its end, so a run whose eight bytes
    // end in zero has ended: its keys are equal, and (primary keys) ICU orders the run.
    struct Item {
        uint64_t prefix;
        uint32_t index;
    };
    std::vector<Item> items(n);
    for (uint32_t i = 0; i < n; ++i) items[i].index = i;
    auto byPrefix = [](const Item& x, const Item& y) { return x.prefix != y.prefix ? x.prefix < y.prefix : x.index < y.index; };
    std::vector<std::pair<size_t, size_t>> runs{{0, n}};  // with the depth in runsDepth
    std::vector<size_t> runsDepth{0};
    while (!runs.empty()) {
        const auto [from, to] = runs.back();
        const size_t depth = runsDepth.back();
        runs.pop_back();
        runsDepth.pop_back();
        for (size_t k = from; k < to; ++k) {
            const uint32_t i = items[k].index;
            items[k].prefix = prefixOf(keys.data() + at[i] + depth, at[i + 1] - at[i] - depth);
        }
        std::sort(items.begin() + ptrdiff_t(from), items.begin() + ptrdiff_t(to), byPrefix);
        for (size_t r = from; r < to;) {
            size_t e = r + 1;
            while (e < to && items[e].prefix == items[r].prefix) ++e;
            if (e - r > 1) {
                if ((items[r].prefix & 0xFF) != 0) {
                    runs.emplace_back(r, e);
                    runsDepth.push_back(depth + 8);
                } else if (primary) {
                    std::sort(items.begin() + ptrdiff_t(r), items.begin() + ptrdiff_t(e), [&](const Item& x, const Item& y) {
                        const int c = order.collate(values[x.index], values[y.index]);
                        return c ? c < 0 : x.index < y.index;
                    });
                }
            }
            r = e;
        }
    }
    std::vector<uint32_t> ordinal(n);
    uint32_t next = 0;
    for (size_t k = 0; k < n; ++k) {
        if (k == 0 || compare(items[k - 1].index, items[k].index) != 0) ++next;
        ordinal[items[k].index] = next;
    }
    return ordinal;
}

// Fills ordinal[row] for one text column: 0 for NULL, the value's ordinal otherwise.
void textColumnOrdinals(const std::vector<PackedRow>& rows, int columns, int col, std::vector<uint32_t>& ordinal) {
    const size_t count = rows.size();
    // The distinct values, found with an open-addressing hash of the rows' own bytes.
    std::vector<std::string_view> distinct;
    std::vector<uint32_t> id(count, 0);  // distinct index + 1; 0 for NULL
    size_t capacity = 16;
    while (capacity < count * 2) capacity <<= 1;
    std::vector<uint32_t> buckets(capacity, 0);
    const std::hash<std::string_view> hash;
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].isNull(columns, col)) continue;
        const std::string_view v = rows[i].cell(columns, col);
        size_t h = hash(v) & (capacity - 1);
        for (;;) {
            const uint32_t s = buckets[h];
            if (s == 0) {
                distinct.push_back(v);
                buckets[h] = uint32_t(distinct.size());
                id[i] = buckets[h];
                break;
            }
            if (distinct[s - 1] == v) {
                id[i] = s;
                break;
            }
            h = (h + 1) & (capacity - 1);
        }
    }
    buckets = {};
    const std::vector<uint32_t> byValue = textOrdinals(distinct);
    ordinal.resize(count);
    for (size_t i = 0; i < count; ++i) ordinal[i] = id[i] ? byValue[id[i] - 1] : 0;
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
        values.emplace_back(type == FieldType::Real ? orderedBits(readDouble(b)) : orderedBits(readInt(b)), uint32_t(i));
    }
    std::sort(values.begin(), values.end());
    uint32_t next = 0;
    for (size_t k = 0; k < values.size(); ++k) {
        if (k == 0 || values[k].first != values[k - 1].first) ++next;
        ordinal[values[k].second] = next;
    }
}

}  // namespace

void sortRows(std::vector<PackedRow>& rows, int columns, const std::vector<SortColumn>& by) {
    const size_t count = rows.size();
    if (by.empty() || count < 2) return;
    std::vector<uint32_t> order(count), spare(count), ordinal;
    std::iota(order.begin(), order.end(), 0u);
    // Counting sorts from the last sort column to the first: each keeps the order of the rows it
    // finds equal, so the result is ordered on all columns and stable.
    for (size_t k = by.size(); k-- > 0;) {
        const SortColumn& c = by[k];
        if (c.type == FieldType::Text) {
            textColumnOrdinals(rows, columns, c.column, ordinal);
        } else {
            numberColumnOrdinals(rows, columns, c.column, c.type, ordinal);
        }
        const uint32_t top = *std::max_element(ordinal.begin(), ordinal.end());
        std::vector<uint32_t> start(size_t(top) + 2, 0);
        for (uint32_t r : order) ++start[ordinal[r] + 1];
        for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
        for (uint32_t r : order) spare[start[ordinal[r]]++] = r;
        order.swap(spare);
    }
    std::vector<PackedRow> sorted;
    sorted.reserve(count);
    for (uint32_t i : order) sorted.push_back(rows[i]);
    rows.swap(sorted);
}

int compareRows(const PackedRow& a, const PackedRow& b, int columns, const std::vector<SortColumn>& by) {
    for (const SortColumn& c : by) {
        const bool na = a.isNull(columns, c.column), nb = b.isNull(columns, c.column);
        if (na || nb) {
            if (na != nb) return na ? -1 : 1;
            continue;
        }
        const std::string_view x = a.cell(columns, c.column), y = b.cell(columns, c.column);
        const int r = c.type == FieldType::Text ? TextOrder::instance().compare(x, y) : compareNumbers(c.type, x, y);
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
