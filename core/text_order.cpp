#include "text_order.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/utf16.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace zormina {

namespace {

// The characters the tables cover: Latin-1, Latin Extended-A and the spacing accents of latin2
// (caron, breve, dot above, ogonek, double acute). Together they hold every character of latin2.
bool inRepertoire(char32_t c) {
    if (c < 0x180) return true;
    return c == 0x2C7 || c == 0x2D8 || c == 0x2D9 || c == 0x2DB || c == 0x2DD;
}

// The primary weights of a text, as ICU's collation elements give them (32 bits, left-aligned, so
// that their numeric order is ICU's order). Elements without a primary weight are left out.
std::vector<uint32_t> primaryWeights(UCollator* collator, const std::u16string& text) {
    std::vector<uint32_t> out;
    UErrorCode status = U_ZERO_ERROR;
    UCollationElements* it = ucol_openElements(collator, reinterpret_cast<const UChar*>(text.data()),
                                               int32_t(text.size()), &status);
    if (U_FAILURE(status)) return {0xFFFFFFFFu};  // cannot be read: no table for this text
    bool previous = false;  // the last element had a primary weight that a continuation may extend
    for (;;) {
        status = U_ZERO_ERROR;
        const int32_t element = ucol_next(it, &status);
        if (U_FAILURE(status)) {
            out.assign(1, 0xFFFFFFFFu);
            break;
        }
        if (element == UCOL_NULLORDER) break;
        const uint32_t ce = uint32_t(element);
        const uint32_t primary16 = ce >> 16;
        // The old 32-bit elements split a long weight in two; the second half is marked 0xC0.
        const bool continuation = (ce & 0xC0) == 0xC0;
        if (continuation) {
            if (previous && primary16) out.back() |= primary16;
            continue;
        }
        previous = primary16 != 0;
        if (primary16) out.push_back(primary16 << 16);
    }
    ucol_closeElements(it);
    return out;
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

const TextOrder& TextOrder::instance() {
    // Not const itself: its tables are built in place when first needed.
    static TextOrder order;
    return order;
}

TextOrder::TextOrder() {
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open("hu_HU", &status);
    if (U_FAILURE(status) || !collator_) {
        collator_ = nullptr;
        return;
    }
    // As QCollator sets up a case-sensitive collator.
    ucol_setAttribute(collator_, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    status = U_ZERO_ERROR;
    ucol_setAttribute(collator_, UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH, &status);
    status = U_ZERO_ERROR;
    ucol_setAttribute(collator_, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    status = U_ZERO_ERROR;
    ucol_setAttribute(collator_, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
}

void TextOrder::ensureTables() const {
    std::call_once(tablesBuilt_, [this] {
        if (collator_) const_cast<TextOrder*>(this)->buildTables();
    });
}

TextOrder::~TextOrder() {
    delete[] contractions_;
    if (collator_) ucol_close(collator_);
}

void TextOrder::buildTables() {
    // The contractions, and the rules that look back at the character before (prefixes). A
    // character that such a rule maps (the middle dot after "l") is left out of the tables: a text
    // holding it goes to ICU.
    UErrorCode status = U_ZERO_ERROR;
    USet* withPrefixes = uset_openEmpty();
    USet* plain = uset_openEmpty();
    ucol_getContractionsAndExpansions(collator_, withPrefixes, nullptr, true, &status);
    if (U_SUCCESS(status)) {
        status = U_ZERO_ERROR;
        ucol_getContractionsAndExpansions(collator_, plain, nullptr, false, &status);
    }
    const bool setsRead = U_SUCCESS(status);
    auto strings = [](USet* set) {
        std::vector<std::u16string> out;
        const int32_t items = uset_getItemCount(set);
        std::vector<UChar> buffer(64);
        for (int32_t i = 0; i < items; ++i) {
            UChar32 start, end;
            UErrorCode st = U_ZERO_ERROR;
            int32_t len = uset_getItem(set, i, &start, &end, buffer.data(), int32_t(buffer.size()), &st);
            if (st == U_BUFFER_OVERFLOW_ERROR) {
                buffer.resize(size_t(len) + 1);
                st = U_ZERO_ERROR;
                len = uset_getItem(set, i, &start, &end, buffer.data(), int32_t(buffer.size()), &st);
            }
            if (U_FAILURE(st) || len <= 0) continue;  // a range of single code points: no contraction
            out.emplace_back(reinterpret_cast<const char16_t*>(buffer.data()), size_t(len));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::u16string> all = setsRead ? strings(withPrefixes) : std::vector<std::u16string>{};
    const std::vector<std::u16string> forward = setsRead ? strings(plain) : std::vector<std::u16string>{};
    uset_close(withPrefixes);
    uset_close(plain);
    if (!setsRead) return;
    std::vector<bool> covered(kTableSize);
    for (char32_t c = 0; c < kTableSize; ++c) covered[c] = inRepertoire(c);
    for (const auto& s : all)
        if (!std::binary_search(forward.begin(), forward.end(), s) && s.back() < kTableSize)
            covered[s.back()] = false;

    // The weights of every covered character alone.
    std::vector<std::vector<uint32_t>> charWeights(kTableSize);
    for (char32_t c = 0; c < kTableSize; ++c)
        if (covered[c]) charWeights[c] = primaryWeights(collator_, std::u16string(1, char16_t(c)));

    // The contractions made of covered characters only: a text of covered characters meets no other.
    struct Found {
        std::u32string chars;
        std::vector<uint32_t> weights;
    };
    std::vector<Found> found;
    for (const auto& s : forward) {
        if (s.size() < 2) continue;
        if (!std::all_of(s.begin(), s.end(), [&](char16_t c) { return c < kTableSize && covered[c]; }))
            continue;
        if (s.size() > size_t(kMaxContraction)) return;
        found.push_back({std::u32string(s.begin(), s.end()), primaryWeights(collator_, s)});
    }

    // Every weight met, renumbered densely from 1, so that a key is one byte per weight.
    std::vector<uint32_t> weights;
    for (const auto& w : charWeights) weights.insert(weights.end(), w.begin(), w.end());
    for (const auto& f : found) weights.insert(weights.end(), f.weights.begin(), f.weights.end());
    std::sort(weights.begin(), weights.end());
    weights.erase(std::unique(weights.begin(), weights.end()), weights.end());
    if (!weights.empty() && weights.back() == 0xFFFFFFFFu) return;  // ICU could not be read
    if (weights.size() > 255) return;
    auto toWeights = [&](const std::vector<uint32_t>& w, UnitWeights& out) {
        if (w.size() > size_t(kMaxWeights)) return false;
        out.count = uint8_t(w.size());
        for (size_t i = 0; i < w.size(); ++i)
            out.rank[i] =
                uint8_t(1 + (std::lower_bound(weights.begin(), weights.end(), w[i]) - weights.begin()));
        return true;
    };

    for (char32_t c = 0; c < kTableSize; ++c)
        if (covered[c]) table_[c].known = toWeights(charWeights[c], table_[c].weights);
    // Contractions grouped by their first character, the longest first (ICU takes the longest match).
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.chars[0] != b.chars[0]) return a.chars[0] < b.chars[0];
        return a.chars.size() > b.chars.size();
    });
    contractions_ = new Contraction[found.size() ? found.size() : 1];
    contractionTotal_ = found.size();
    for (size_t i = 0; i < found.size(); ++i) {
        Contraction& k = contractions_[i];
        k.length = uint8_t(found[i].chars.size());
        std::copy(found[i].chars.begin(), found[i].chars.end(), k.chars);
        if (!toWeights(found[i].weights, k.weights)) return;
        Entry& e = table_[found[i].chars[0]];
        // A character that begins a contraction must itself be known, or the text falls to ICU.
        if (!e.known) continue;
        if (e.contractionCount == 0) {
            e.firstContraction = uint16_t(i);
            e.seconds = uint16_t(seconds_.size());
            seconds_.emplace_back();
        }
        ++e.contractionCount;
        seconds_[e.seconds].set(found[i].chars[1]);
    }
    for (char32_t c = 0; c < 0x80; ++c) {
        const Entry& e = table_[c];
        if (e.known && e.weights.count == 1 && e.contractionCount == 0) simple_[c] = e.weights.rank[0];
    }
    tablesOk_.store(true, std::memory_order_release);
}

bool TextOrder::covers(std::string_view utf8) const {
    if (!usesTables()) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        if ((b & 0xE0) != 0xC0 || i + 1 >= n || (p[i + 1] & 0xC0) != 0x80) return false;
        const char32_t c = (char32_t(b & 0x1F) << 6) | char32_t(p[i + 1] & 0x3F);
        if (c < 0x80 || c >= kTableSize || !table_[c].known) return false;
        i += 2;
    }
    return true;
}

bool TextOrder::decode(std::string_view utf8, std::u32string& out) const {
    out.resize(utf8.size());
    char32_t* o = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        char32_t c;
        if (b < 0x80) {
            c = b;
            ++i;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            c = (char32_t(b & 0x1F) << 6) | char32_t(p[i + 1] & 0x3F);
            if (c < 0x80) return false;
            i += 2;
        } else {
            return false;
        }
        if (c >= kTableSize || !table_[c].known) return false;
        *o++ = c;
    }
    out.resize(size_t(o - out.data()));
    return true;
}

inline const TextOrder::UnitWeights& TextOrder::unitAt(const std::u32string& chars, size_t i,
                                                       size_t& length) const {
    const Entry& e = table_[chars[i]];
    length = 1;
    // Most characters begin no contraction here: the next one is none that a contraction continues with.
    if (e.contractionCount == 0 || i + 1 >= chars.size() || !seconds_[e.seconds].test(chars[i + 1]))
        return e.weights;
    for (uint16_t k = 0; k < e.contractionCount; ++k) {
        const Contraction& c = contractions_[e.firstContraction + k];
        if (i + c.length > chars.size()) continue;
        bool match = true;
        for (uint8_t j = 1; j < c.length && match; ++j) match = chars[i + j] == c.chars[j];
        if (match) {
            length = c.length;
            return c.weights;
        }
    }
    return e.weights;
}

inline bool TextOrder::characterAt(const unsigned char* p, size_t n, size_t i, char32_t& c,
                                   size_t& bytes) const {
    const unsigned char b = p[i];
    if (b < 0x80) {
        c = b;
        bytes = 1;
    } else if ((b & 0xE0) == 0xC0 && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
        c = (char32_t(b & 0x1F) << 6) | char32_t(p[i + 1] & 0x3F);
        if (c < 0x80) return false;
        bytes = 2;
    } else {
        return false;
    }
    return c < kTableSize && table_[c].known;
}

bool TextOrder::appendPrimaryKey(std::string_view utf8, std::string& out) const {
    if (!usesTables()) return false;
    // A character takes at least a byte, a unit at most kMaxWeights weights. The key is made aside
    // (on the stack for a usual text) and appended at its length.
    const size_t most = utf8.size() * size_t(kMaxWeights);
    char local[1024];
    std::string large;
    if (most > sizeof local) large.resize(most);
    char* const begin = most > sizeof local ? large.data() : local;
    char* o = begin;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        if (p[i] < 0x80 && simple_[p[i]]) {
            *o++ = char(simple_[p[i]]);
            ++i;
            continue;
        }
        char32_t c;
        size_t bytes;
        if (!characterAt(p, n, i, c, bytes)) return false;
        const Entry& e = table_[c];
        const UnitWeights* w = &e.weights;
        size_t used = bytes;
        if (e.contractionCount) {
            // The characters that follow, as far as a contraction may reach (up to one the tables
            // do not cover: the loop stops there on its own).
            char32_t next[kMaxContraction - 1];
            size_t ends[kMaxContraction - 1];
            size_t have = 0;
            for (size_t j = i + bytes; have < size_t(kMaxContraction - 1) && j < n;) {
                size_t b;
                if (!characterAt(p, n, j, next[have], b)) break;
                j += b;
                ends[have++] = j;
            }
            if (have && seconds_[e.seconds].test(next[0])) {
                for (uint16_t k = 0; k < e.contractionCount; ++k) {
                    const Contraction& con = contractions_[e.firstContraction + k];
                    if (size_t(con.length - 1) > have) continue;
                    bool match = true;
                    for (uint8_t j = 1; j < con.length && match; ++j) match = next[j - 1] == con.chars[j];
                    if (match) {
                        w = &con.weights;
                        used = ends[con.length - 2] - i;
                        break;
                    }
                }
            }
        }
        std::memcpy(o, w->rank, kMaxWeights);
        o += w->count;
        i += used;
    }
    out.append(begin, size_t(o - begin));
    return true;
}

const TextOrder::Folding& TextOrder::folding() const {
    std::call_once(foldingBuilt_, [this] {
        auto f = std::make_unique<Folding>();
        for (char32_t c = 0; c < kTableSize; ++c) f->folded[c] = c;
        // Every character that folding changes, by what it folds to (that one among them).
        std::map<char32_t, std::vector<char32_t>> groups;
        UErrorCode status = U_ZERO_ERROR;
        USet* changing = uset_openEmpty();
        uset_applyIntPropertyValue(changing, UCHAR_CHANGES_WHEN_CASEFOLDED, 1, &status);
        if (U_FAILURE(status)) {
            // Nothing is known of folding: no text is looked up by its keys ignoring case.
            f->unsafe.set();
        } else {
            for (int32_t i = 0, n = uset_getItemCount(changing); i < n; ++i) {
                UChar32 start, end;
                UErrorCode st = U_ZERO_ERROR;
                if (uset_getItem(changing, i, &start, &end, nullptr, 0, &st) != 0) continue;  // a string
                for (UChar32 c = start; c <= end; ++c) groups[char32_t(u_foldCase(c, U_FOLD_CASE_DEFAULT))].push_back(char32_t(c));
            }
        }
        uset_close(changing);
        const auto weightsOf = [this](char32_t c) {
            std::u16string text;
            if (c <= 0xFFFF) {
                text.push_back(char16_t(c));
            } else {
                text.push_back(char16_t(U16_LEAD(c)));
                text.push_back(char16_t(U16_TRAIL(c)));
            }
            return primaryWeights(collator_, text);
        };
        for (auto& [to, members] : groups) {
            if (std::find(members.begin(), members.end(), to) == members.end()) members.push_back(to);
            std::vector<char32_t> covered, others;
            for (char32_t c : members) (c < kTableSize && table_[c].known ? covered : others).push_back(c);
            if (covered.empty()) continue;
            bool unsafe = false;
            if (!others.empty()) {
                const std::vector<uint32_t> weights = weightsOf(covered.front());
                for (char32_t c : others) unsafe = unsafe || weightsOf(c) != weights;
            }
            for (char32_t c : covered) {
                f->mates[c] = covered;
                f->folded[c] = to;
                if (unsafe) f->unsafe.set(c);
            }
        }
        folding_ = std::move(f);
    });
    return *folding_;
}

bool TextOrder::matchKeys(std::string_view utf8, bool prefix, bool ignoreCase, std::vector<std::string>& out,
                          size_t most) const {
    out.clear();
    if (!usesTables()) return false;
    std::u32string text;
    if (!decode(utf8, text)) return false;
    const Folding* fold = ignoreCase ? &folding() : nullptr;
    if (fold)
        for (char32_t c : text)
            if (fold->unsafe[c]) return false;
    const size_t n = text.size();
    const auto same = [&](char32_t a, char32_t b) { return fold ? fold->folded[a] == fold->folded[b] : a == b; };
    // The contractions that may begin at `at` with the text's characters there and reach past its end.
    std::vector<const Contraction*> past;
    const auto contractionsPast = [&](size_t at) {
        past.clear();
        const size_t left = n - at;
        if (left >= size_t(kMaxContraction)) return;
        for (size_t k = 0; k < contractionTotal_; ++k) {
            const Contraction& c = contractions_[k];
            if (c.length <= left) continue;
            bool match = true;
            for (size_t j = 0; j < left && match; ++j) match = same(c.chars[j], text[at + j]);
            if (match) past.push_back(&c);
        }
    };
    struct Branch {
        size_t at;
        std::string key;
    };
    std::vector<Branch> todo{{0, {}}};
    std::vector<std::string> keys;
    std::vector<std::vector<char32_t>> choices;
    std::vector<size_t> pick;
    std::u32string window;
    std::vector<std::pair<size_t, const UnitWeights*>> units;
    while (!todo.empty()) {
        Branch b = std::move(todo.back());
        todo.pop_back();
        if (b.at == n) {
            keys.push_back(std::move(b.key));
            if (keys.size() > most * 8) return false;
            continue;
        }
        if (prefix) {
            // A prefix may end inside a contraction of the texts that begin with it: such a
            // contraction is a unit of theirs, which gives a key of its own. (The texts whose
            // units here stay within the prefix follow below.)
            contractionsPast(b.at);
            for (const Contraction* c : past) {
                std::string key = b.key;
                key.append(reinterpret_cast<const char*>(c->weights.rank), c->weights.count);
                keys.push_back(std::move(key));
            }
            if (keys.size() > most * 8) return false;
        }
        // The units that may stand here: the characters here, each in every letter case it folds
        // with, as far as a contraction reaches.
        const size_t w = std::min(n - b.at, size_t(kMaxContraction));
        choices.assign(w, {});
        for (size_t j = 0; j < w; ++j) {
            const char32_t c = text[b.at + j];
            if (fold && !fold->mates[c].empty()) choices[j] = fold->mates[c];
            else choices[j] = {c};
        }
        pick.assign(w, 0);
        window.assign(w, 0);
        units.clear();
        for (;;) {
            for (size_t j = 0; j < w; ++j) window[j] = choices[j][pick[j]];
            size_t length;
            const UnitWeights& u = unitAt(window, 0, length);
            const bool seen = std::any_of(units.begin(), units.end(), [&](const auto& x) {
                return x.first == length && x.second->count == u.count &&
                       std::equal(u.rank, u.rank + u.count, x.second->rank);
            });
            if (!seen) units.push_back({length, &u});
            size_t j = 0;
            while (j < w && ++pick[j] == choices[j].size()) pick[j++] = 0;
            if (j == w) break;
        }
        for (const auto& [length, u] : units) {
            std::string key = b.key;
            key.append(reinterpret_cast<const char*>(u->rank), u->count);
            todo.push_back({b.at + length, std::move(key)});
        }
        if (todo.size() > most * 8) return false;
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (prefix) {
        // A key that begins with another adds no text: the shorter one holds its texts.
        std::vector<std::string> kept;
        for (std::string& k : keys)
            if (kept.empty() || k.compare(0, kept.back().size(), kept.back()) != 0) kept.push_back(std::move(k));
        keys.swap(kept);
    }
    if (keys.size() > most) return false;
    out = std::move(keys);
    return true;
}

// The primary weights of a key, or of a text decoded only as far as they are read (with the
// characters a contraction may need ahead). next() gives 1..255, 0 after the last, and -1 at a
// character the tables do not cover.
struct TextOrder::Weights {
    const TextOrder& order;
    std::string_view bytes;
    bool isKey;
    std::u32string& chars;  // decoded so far
    size_t decoded = 0;     // bytes decoded so far
    size_t unit = 0;        // the next unit's first character
    const UnitWeights* current = nullptr;
    uint8_t taken = 0;
    bool bad = false;

    // Decodes until `count` characters are there or the text ends; false at a character the
    // tables do not cover.
    bool ensure(size_t count) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        while (chars.size() < count && decoded < bytes.size()) {
            const unsigned char b = p[decoded];
            char32_t c;
            if (b < 0x80) {
                c = b;
                ++decoded;
            } else if ((b & 0xE0) == 0xC0 && decoded + 1 < bytes.size() && (p[decoded + 1] & 0xC0) == 0x80) {
                c = (char32_t(b & 0x1F) << 6) | char32_t(p[decoded + 1] & 0x3F);
                if (c < 0x80) return false;
                decoded += 2;
            } else {
                return false;
            }
            if (c >= kTableSize || !order.table_[c].known) return false;
            chars.push_back(c);
        }
        return true;
    }

    int next() {
        if (isKey) return decoded < bytes.size() ? uint8_t(bytes[decoded++]) : 0;
        while (!current || taken == current->count) {
            if (!ensure(unit + 1)) return -1;
            if (unit >= chars.size()) return 0;
            // What a contraction here may reach must be known, or the text is ICU's.
            if (!ensure(unit + size_t(kMaxContraction))) return -1;
            size_t length;
            current = &order.unitAt(chars, unit, length);
            unit += length;
            taken = 0;
        }
        return current->rank[taken++];
    }
};

int TextOrder::comparePrimary(Weights& a, Weights& b) const {
    for (;;) {
        const int x = a.next(), y = b.next();
        if (x < 0 || y < 0) return 2;
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

int TextOrder::collate(std::string_view a, std::string_view b) const {
    if (!collator_) return sign(a.compare(b));
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r =
        ucol_strcollUTF8(collator_, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &status);
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

int TextOrder::compare(std::string_view a, std::string_view b) const {
    if (a == b) return 0;
    // The tables only speed ICU's answer up: a comparison does not build them.
    if (tablesOk_.load(std::memory_order_acquire)) {
        thread_local std::u32string ca, cb;
        ca.clear();
        cb.clear();
        Weights wa{*this, a, false, ca}, wb{*this, b, false, cb};
        const int c = comparePrimary(wa, wb);
        if (c == -1 || c == 1) return c;
    }
    return collate(a, b);
}

int TextOrder::compare(std::string_view a, std::string_view aKey, std::string_view b) const {
    if (a == b) return 0;
    if (tablesOk_.load(std::memory_order_acquire)) {
        thread_local std::u32string none, cb;
        cb.clear();
        Weights wa{*this, aKey, true, none}, wb{*this, b, false, cb};
        const int c = comparePrimary(wa, wb);
        if (c == -1 || c == 1) return c;
    }
    return collate(a, b);
}

void TextOrder::appendSortKey(std::string_view utf8, std::string& out) const {
    thread_local std::u16string text;
    text.resize(utf8.size() + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(text.data()), int32_t(text.size()), &length, utf8.data(),
                         int32_t(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) length = 0;
    if (!collator_) {
        out.append(utf8);
        out.push_back('\0');
        return;
    }
    const size_t at = out.size();
    out.resize(at + size_t(length) * 4 + 16);
    int32_t size = ucol_getSortKey(collator_, reinterpret_cast<const UChar*>(text.data()), length,
                                   reinterpret_cast<uint8_t*>(out.data() + at), int32_t(out.size() - at));
    if (size_t(size) > out.size() - at) {
        out.resize(at + size_t(size));
        size = ucol_getSortKey(collator_, reinterpret_cast<const UChar*>(text.data()), length,
                               reinterpret_cast<uint8_t*>(out.data() + at), int32_t(out.size() - at));
    }
    out.resize(at + size_t(size));
}

}  // namespace zormina
