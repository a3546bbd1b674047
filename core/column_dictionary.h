#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dataset.h"

namespace zormina {

class TextOrdinals;

// The distinct values of one column of a dataset, each with an id and a label of its place in the
// program's order (texts in Hungarian collation, numbers numerically, NULL first). A dataset keeps
// for each row only the ids of its sort and link columns: rows are put in order, placed and filtered
// by comparing labels, without their texts. Values are never forgotten while the dictionary lives.
class ColumnDictionary {
public:
    explicit ColumnDictionary(FieldType type);
    ~ColumnDictionary();
    static constexpr uint32_t kNull = 0;

    FieldType type() const { return type_; }
    // The id of a cell's value (its bytes as a packed row holds them), a new id for a value not seen
    // before. Between beginBulk and endBulk new values get their labels at the end, all at once.
    uint32_t intern(std::string_view cell);
    std::optional<uint32_t> find(std::string_view cell) const;
    std::string_view value(uint32_t id) const { return std::string_view(bytes_).substr(at_[id], at_[id + 1] - at_[id]); }
    // Labels compare as the values do; equal values have equal labels; NULL's is 0.
    uint64_t label(uint32_t id) const { return labels_[id]; }
    void beginBulk();
    void endBulk();
    // A dictionary of many values need keep no hash of them once they are in order (it takes about as
    // much memory as their ids and labels): compact drops it, and a value is then looked up in the
    // order. (A read calls it once its values are in order.) A bulk that brings more than a few new
    // values makes the hash again, until the next compact.
    static constexpr uint32_t kHashedValues = 4096;
    static constexpr uint32_t kBulkWithoutHash = 256;
    void compact();
    // Ids of the values, NULL's among them.
    uint32_t size() const { return uint32_t(labels_.size()); }
    // The ids, ascending, of the texts that the order's tables do not cover (ICU alone places them:
    // a letter with a combining accent after it, a character latin2 does not hold). Worked out when
    // asked, for the values new since the last time.
    const std::vector<uint32_t>& textsOutsideTheTables() const;
    size_t memoryBytes() const;

private:
    uint32_t hashOf(std::string_view v) const;
    // A new value's id (its bytes kept, no label yet).
    uint32_t append(std::string_view cell);
    // The id of a value among those in order; nothing when none has its bytes.
    std::optional<uint32_t> findInOrder(std::string_view cell) const;
    // Makes the hash of every value again.
    void rehash();
    void grow();
    // Puts every value's hash into a table of that many buckets (a power of two).
    void placeHashes(size_t buckets);
    // Gives a new value its label, between its neighbours in the order.
    void place(uint32_t id);
    void relabel(uint32_t fresh);

    FieldType type_;
    std::string bytes_;
    std::vector<uint32_t> at_{0, 0};  // value id: bytes at_[id] .. at_[id + 1]; id 0 is NULL
    std::vector<uint32_t> labels_{0};
    uint32_t spacing_ = uint32_t(1) << 24;  // between the labels of neighbours, as last given
    std::vector<uint32_t> hashes_{0};
    std::vector<uint32_t> buckets_;  // id, 0 when free
    // The ids of the values, in order (not while bulk). A compacted dictionary lets go of it and
    // makes it again from the labels (a pass linear in the values) when a value is looked up or
    // placed in the order: most read tables never need it.
    mutable std::vector<uint32_t> sorted_;
    mutable bool sortedDropped_ = false;
    uint32_t sortedCount_ = 0;  // when dropped: the values it held then are ids 1 .. sortedCount_ - 1
    void ensureSorted() const;
    bool bulk_ = false;
    uint32_t bulkFrom_ = 1;          // the first id interned since beginBulk
    // The texts interned since beginBulk, keyed as they come (the read waits for the server meanwhile).
    std::unique_ptr<TextOrdinals> bulkOrder_;
    bool hashed_ = true;  // hashes_ and buckets_ hold every value
    // Without the hash: the values new since beginBulk, by their bytes.
    std::unordered_map<std::string, uint32_t> bulkNew_;
    mutable std::vector<uint32_t> outside_;
    mutable uint32_t outsideChecked_ = 1;  // the values before this id are in outside_ or covered
    // Puts the values interned since beginBulk among those in order before it, in one pass.
    void mergeBulk(TextOrdinals* order);
};

}  // namespace zormina
