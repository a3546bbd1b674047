#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zormina {

// The bodies of a dataset's rows by their reference (the key AZ of a row read on demand, or the
// place of a row held whole). With a limit it keeps the rows used last and forgets the others, which
// are read again when wanted; without one it holds every row.
class RowCache {
public:
    // 0: no limit.
    void setLimit(size_t rows) { limit_ = rows; }
    size_t limit() const { return limit_; }
    // The row, now the one used last; nullptr when it is not held.
    const char* find(int32_t ref);
    bool contains(int32_t ref) const { return map_.count(ref) != 0; }
    // Holds the row's bytes (in place of what was held for it); with a limit the rows used longest
    // ago go. The bytes of a row found or put just before stay.
    const char* put(int32_t ref, std::string_view packed);
    void erase(int32_t ref);
    void clear();
    size_t size() const { return map_.size(); }
    size_t memoryBytes() const { return bytes_ + map_.size() * 64; }

private:
    struct Entry {
        std::string bytes;
        std::list<int32_t>::iterator used;
    };
    std::unordered_map<int32_t, Entry> map_;
    std::list<int32_t> lru_;  // front: used last (only with a limit)
    size_t limit_ = 0;
    size_t bytes_ = 0;
};

}  // namespace zormina
