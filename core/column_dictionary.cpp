#include "column_dictionary.h"

#include <algorithm>
#include <functional>

#include "row_sort.h"
#include "text_order.h"

namespace zormina {

namespace {
// Labels of values in order are this far apart, so that a new value finds room between two: as far
// as 32 bits allow for so many values, at most 2^24.
uint32_t spacingFor(size_t values) {
    uint64_t s = uint64_t(1) << 24;
    while (s > 1 && (uint64_t(values) + 2) * s > 0xFFFFFFFFu) s >>= 1;
    return uint32_t(s);
}
}  // namespace

ColumnDictionary::ColumnDictionary(FieldType type) : type_(type) {}

ColumnDictionary::~ColumnDictionary() = default;

void ColumnDictionary::beginBulk() {
    bulk_ = true;
    bulkFrom_ = size();
    if (type_ == FieldType::Text) bulkOrder_ = std::make_unique<TextOrdinals>();
}

uint32_t ColumnDictionary::hashOf(std::string_view v) const { return uint32_t(std::hash<std::string_view>()(v)) | 1u; }

void ColumnDictionary::grow() { placeHashes(buckets_.empty() ? 1024 : buckets_.size() * 2); }

void ColumnDictionary::placeHashes(size_t buckets) {
    std::vector<uint32_t> b(buckets, 0);
    const size_t mask = b.size() - 1;
    for (uint32_t id = 1; id < labels_.size(); ++id) {
        size_t h = hashes_[id] & mask;
        while (b[h]) h = (h + 1) & mask;
        b[h] = id;
    }
    buckets_.swap(b);
}

void ColumnDictionary::ensureSorted() const {
    if (!sortedDropped_) return;
    // The ids by their labels (equal labels by id, as the order keeps them): a stable sort on the
    // labels' two halves, of the ids in their own order.
    std::vector<uint32_t> a(sortedCount_ > 0 ? sortedCount_ - 1 : 0), b(a.size());
    for (uint32_t id = 1; id < sortedCount_; ++id) a[id - 1] = id;
    for (int shift = 0; shift < 32; shift += 16) {
        std::vector<uint32_t> start(65537, 0);
        for (uint32_t id : a) ++start[((labels_[id] >> shift) & 0xFFFF) + 1];
        for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
        for (uint32_t id : a) b[start[(labels_[id] >> shift) & 0xFFFF]++] = id;
        a.swap(b);
    }
    sorted_ = std::move(a);
    sortedDropped_ = false;
}

std::optional<uint32_t> ColumnDictionary::findInOrder(std::string_view cell) const {
    ensureSorted();
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), cell, [this](uint32_t id, std::string_view x) {
        return compareCells(type_, value(id), x) < 0;
    });
    // Values equal in the order but not in their bytes stand side by side.
    for (; it != sorted_.end() && compareCells(type_, value(*it), cell) == 0; ++it)
        if (value(*it) == cell) return *it;
    return std::nullopt;
}

uint32_t ColumnDictionary::append(std::string_view cell) {
    const uint32_t id = uint32_t(labels_.size());
    bytes_.append(cell);
    at_.push_back(uint32_t(bytes_.size()));
    labels_.push_back(0);
    return id;
}

void ColumnDictionary::rehash() {
    hashes_.resize(labels_.size());
    for (uint32_t id = 1; id < labels_.size(); ++id) hashes_[id] = hashOf(value(id));
    // Room for the values and one more, as intern keeps it.
    size_t n = 1024;
    while (n < labels_.size() * 2 + 2) n *= 2;
    placeHashes(n);
    hashed_ = true;
    bulkNew_ = decltype(bulkNew_)();
}

void ColumnDictionary::compact() {
    if (bulk_ || !hashed_ || size() < kHashedValues) return;
    hashed_ = false;
    // (Assigning {} would keep their memory: it takes the initializer-list assignment.)
    hashes_ = std::vector<uint32_t>();
    buckets_ = std::vector<uint32_t>();
    bytes_.shrink_to_fit();
    at_.shrink_to_fit();
    labels_.shrink_to_fit();
    // Made again from the labels when it is wanted.
    sortedCount_ = size();
    sorted_ = std::vector<uint32_t>();
    sortedDropped_ = true;
}

std::optional<uint32_t> ColumnDictionary::find(std::string_view cell) const {
    if (!hashed_) {
        if (auto id = findInOrder(cell)) return id;
        const auto it = bulkNew_.find(std::string(cell));
        if (it != bulkNew_.end()) return it->second;
        return std::nullopt;
    }
    if (buckets_.empty()) return std::nullopt;
    const uint32_t hash = hashOf(cell);
    const size_t mask = buckets_.size() - 1;
    for (size_t h = hash & mask;; h = (h + 1) & mask) {
        const uint32_t id = buckets_[h];
        if (id == 0) return std::nullopt;
        if (hashes_[id] == hash && value(id) == cell) return id;
    }
}

uint32_t ColumnDictionary::intern(std::string_view cell) {
    if (!hashed_ && bulk_ && size() - bulkFrom_ >= kBulkWithoutHash) rehash();
    if (!hashed_) {
        if (auto id = find(cell)) return *id;
        const uint32_t id = append(cell);
        if (bulk_) {
            bulkNew_.emplace(std::string(cell), id);
            if (bulkOrder_) bulkOrder_->add(cell);
        } else {
            place(id);
        }
        return id;
    }
    if ((labels_.size() + 1) * 2 > buckets_.size()) grow();
    const uint32_t hash = hashOf(cell);
    const size_t mask = buckets_.size() - 1;
    size_t h = hash & mask;
    for (;; h = (h + 1) & mask) {
        const uint32_t id = buckets_[h];
        if (id == 0) break;
        if (hashes_[id] == hash && value(id) == cell) return id;
    }
    const uint32_t id = append(cell);
    hashes_.push_back(hash);
    buckets_[h] = id;
    if (!bulk_) place(id);
    else if (bulkOrder_) bulkOrder_->add(cell);
    return id;
}

void ColumnDictionary::endBulk() {
    ensureSorted();
    bulk_ = false;
    bulkNew_ = decltype(bulkNew_)();
    const std::unique_ptr<TextOrdinals> order = std::move(bulkOrder_);
    if (bulkFrom_ > 1 && sorted_.size() + 1 == bulkFrom_) return mergeBulk(order.get());
    const uint32_t n = size();
    std::vector<std::string_view> values;
    values.reserve(n - 1);
    for (uint32_t id = 1; id < n; ++id) values.push_back(value(id));
    const std::vector<uint32_t> ordinal =
        order && bulkFrom_ <= 1 ? order->ordinals(values) : valueOrdinals(values, type_);
    spacing_ = spacingFor(n);
    for (uint32_t id = 1; id < n; ++id) labels_[id] = ordinal[id - 1] * spacing_;
    sorted_.resize(n - 1);
    for (uint32_t id = 1; id < n; ++id) sorted_[id - 1] = id;
    std::sort(sorted_.begin(), sorted_.end(),
              [this](uint32_t a, uint32_t b) { return labels_[a] != labels_[b] ? labels_[a] < labels_[b] : a < b; });
}

void ColumnDictionary::mergeBulk(TextOrdinals* order) {
    const uint32_t from = bulkFrom_, n = size();
    if (from >= n) return;
    // The new values in order among themselves.
    std::vector<std::string_view> values;
    values.reserve(n - from);
    for (uint32_t id = from; id < n; ++id) values.push_back(value(id));
    const std::vector<uint32_t> ordinal = order ? order->ordinals(values) : valueOrdinals(values, type_);
    std::vector<uint32_t> fresh(n - from);
    for (uint32_t i = 0; i < n - from; ++i) fresh[i] = from + i;
    std::sort(fresh.begin(), fresh.end(), [&](uint32_t a, uint32_t b) {
        return ordinal[a - from] != ordinal[b - from] ? ordinal[a - from] < ordinal[b - from] : a < b;
    });
    // Each new value after the values there were that come before it or equal it: the places only
    // grow along the new values' order, so each search starts where the one before ended.
    std::vector<uint32_t> merged;
    merged.reserve(sorted_.size() + fresh.size());
    std::vector<char> equalsBefore(fresh.size(), 0);  // the same value as the one placed before it
    size_t old = 0;
    const TextOrder& texts = TextOrder::instance();
    std::string key;
    for (size_t i = 0; i < fresh.size(); ++i) {
        const std::string_view v = value(fresh[i]);
        // The new value's key is made once for all its comparisons with old values.
        key.clear();
        const bool keyed = type_ == FieldType::Text && texts.appendPrimaryKey(v, key);
        const auto compareWith = [&](std::string_view old) {
            return keyed ? texts.compare(v, key, old) : compareCells(type_, v, old);
        };
        // Galloping from there: the new values spread over the old ones, so each place is near.
        const auto after = [&](size_t k) { return compareWith(value(sorted_[k])) < 0; };
        size_t low = old, step = 1;
        while (low + step <= sorted_.size() && !after(low + step - 1)) {
            low += step;
            step *= 2;
        }
        const size_t high = std::min(sorted_.size(), low + step);
        const auto it = std::upper_bound(sorted_.begin() + ptrdiff_t(low), sorted_.begin() + ptrdiff_t(high), v,
                                         [&](std::string_view, uint32_t other) { return compareWith(value(other)) < 0; });
        const size_t at = size_t(it - sorted_.begin());
        merged.insert(merged.end(), sorted_.begin() + ptrdiff_t(old), it);
        old = at;
        if (i > 0 && ordinal[fresh[i] - from] == ordinal[fresh[i - 1] - from] && !merged.empty() && merged.back() == fresh[i - 1])
            equalsBefore[i] = 1;
        else if (!merged.empty() && merged.back() < from && compareWith(value(merged.back())) == 0)
            equalsBefore[i] = 1;
        merged.push_back(fresh[i]);
    }
    merged.insert(merged.end(), sorted_.begin() + ptrdiff_t(old), sorted_.end());
    // Every value its label again, as far apart as after a read; equal values share theirs.
    std::vector<char> freshEqual(n - from, 0);
    for (size_t i = 0; i < fresh.size(); ++i) freshEqual[fresh[i] - from] = equalsBefore[i];
    spacing_ = spacingFor(merged.size());
    uint64_t next = 0, previous = 0;
    for (size_t k = 0; k < merged.size(); ++k) {
        const uint32_t id = merged[k];
        bool same = false;
        if (k > 0) {
            const uint32_t before = merged[k - 1];
            if (id >= from) same = freshEqual[id - from] != 0;
            else if (before < from) same = labels_[id] == previous;
            // An old value after a new one: the new one was placed after every value equal to it.
        }
        const uint64_t label = id < from ? labels_[id] : 0;
        if (!same) next += spacing_;
        if (id < from) previous = label;
        labels_[id] = uint32_t(next);
    }
    sorted_.swap(merged);
}

void ColumnDictionary::place(uint32_t id) {
    ensureSorted();
    const std::string_view v = value(id);
    // The first value after the new one.
    const auto it = std::upper_bound(sorted_.begin(), sorted_.end(), v, [this](std::string_view x, uint32_t other) {
        return compareCells(type_, x, value(other)) < 0;
    });
    const size_t at = size_t(it - sorted_.begin());
    if (at > 0 && compareCells(type_, value(sorted_[at - 1]), v) == 0) {
        labels_[id] = labels_[sorted_[at - 1]];  // an equal value
        sorted_.insert(it, id);
        return;
    }
    const uint64_t low = at > 0 ? labels_[sorted_[at - 1]] : 0;
    const uint64_t high = at < sorted_.size() ? labels_[sorted_[at]] : low + 2 * uint64_t(spacing_);
    sorted_.insert(it, id);
    if (high - low >= 2 && high <= 0xFFFFFFFFu) {
        labels_[id] = uint32_t(low + (high - low) / 2);
        return;
    }
    relabel(id);
}

void ColumnDictionary::relabel(uint32_t fresh) {
    // Every value its label again, as far apart as after a read; equal values stay equal (the new
    // value, equal to none, is the one without a label of its own yet).
    spacing_ = spacingFor(sorted_.size());
    uint64_t next = 0, previous = 0;
    for (size_t k = 0; k < sorted_.size(); ++k) {
        const uint32_t id = sorted_[k];
        const uint64_t old = labels_[id];
        if (k == 0 || id == fresh || sorted_[k - 1] == fresh || old != previous) next += spacing_;
        previous = old;
        labels_[id] = uint32_t(next);
    }
}

const std::vector<uint32_t>& ColumnDictionary::textsOutsideTheTables() const {
    if (type_ != FieldType::Text) return outside_;
    const TextOrder& order = TextOrder::instance();
    for (; outsideChecked_ < size(); ++outsideChecked_)
        if (!order.covers(value(outsideChecked_))) outside_.push_back(outsideChecked_);
    return outside_;
}

size_t ColumnDictionary::memoryBytes() const {
    return bytes_.capacity() + (at_.capacity() + hashes_.capacity() + buckets_.capacity() + sorted_.capacity() + outside_.capacity()) * 4 +
           labels_.capacity() * 4;
}

}  // namespace zormina
