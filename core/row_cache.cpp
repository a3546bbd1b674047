/*
 * Keeps packed rows by reference; with a limit, lru_ orders the references by last use and each
 * entry remembers its own place there, so a use moves it without a search. The limit has to be set
 * before the first put, since entries made without one have no place in lru_.
 */
#include "row_cache.h"

namespace zormina {

const char* RowCache::find(int32_t ref) {
    auto it = map_.find(ref);
    if (it == map_.end()) return nullptr;
    if (limit_) lru_.splice(lru_.begin(), lru_, it->second.used);
    return it->second.bytes.data();
}

const char* RowCache::put(int32_t ref, std::string_view packed) {
    auto [it, fresh] = map_.try_emplace(ref);
    Entry& e = it->second;
    // The old size goes before the new one is counted; a fresh entry takes off 0.
    bytes_ -= e.bytes.size();
    e.bytes.assign(packed);
    bytes_ += e.bytes.size();
    if (limit_) {
        if (fresh) {
            lru_.push_front(ref);
            e.used = lru_.begin();
        } else {
            lru_.splice(lru_.begin(), lru_, e.used);
        }
        // The row just put is at the front, so eviction from the back reaches it last.
        while (map_.size() > limit_) {
            const int32_t old = lru_.back();
            lru_.pop_back();
            auto o = map_.find(old);
            bytes_ -= o->second.bytes.size();
            map_.erase(o);
        }
    }
    return e.bytes.data();
}

void RowCache::erase(int32_t ref) {
    auto it = map_.find(ref);
    if (it == map_.end()) return;
    if (limit_) lru_.erase(it->second.used);
    bytes_ -= it->second.bytes.size();
    map_.erase(it);
}

void RowCache::clear() {
    map_.clear();
    lru_.clear();
    bytes_ = 0;
}

}  // namespace zormina
