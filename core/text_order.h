#pragma once

#include <atomic>
#include <bitset>
#include <memory>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct UCollator;

namespace zormina {

// The order of texts in the in-memory tables: ICU's collation for hu_HU, set up as QCollator sets it
// (tertiary strength, punctuation not ignored, normalisation on, no numeric ordering).
//
// A collation key from ICU is costly (most of a microsecond for a name), so the first and deciding
// level is computed here from tables: every character that latin2 can hold (and the rest of
// Latin-1 and Latin Extended-A), and every Hungarian contraction made of them ("cs", "dzs", "ccs",
// "Cš"), maps to its primary weights, each renumbered densely into one byte. Two texts of such
// characters are in the order of their primary keys compared bytewise; when the primary keys are
// equal, ICU itself compares the texts (accents, letter case). A text with any other character is
// left to ICU whole. The tables are read out of ICU when a text first needs a primary key (a sort of
// many texts), so that they follow its rules; until then, and for a program that only sorts a few
// texts, every comparison is ICU's own.
class TextOrder {
  public:
    static const TextOrder& instance();

    // Appends the primary key of a UTF-8 text to out: one byte (1..255) per primary weight.
    // Returns false, with out in an unspecified state, when the text holds a character that the
    // tables do not cover; such a text is compared by ICU alone.
    bool appendPrimaryKey(std::string_view utf8, std::string& out) const;
    // Whether every character of the text is covered by the tables.
    bool covers(std::string_view utf8) const;

    // The primary keys that the texts matching a UTF-8 text have (exact) or begin with (prefix):
    // texts that match it as QString's compare and startsWith do, in their bytes, or ignoring
    // letter case (ignoreCase: Unicode's simple case folding, as QString folds). Every such text
    // of characters the tables cover has one of these keys or one that begins with it; some keys
    // may belong to no text. Letter case can change the units of a text ("cs" is one, "cS" two),
    // and a prefix's last characters may join those after them in a contraction (each such
    // contraction gives a key, the prefix's own units another), so there may be several keys.
    // Texts of characters the tables do not cover (a letter and a combining accent after it) may
    // have any key. False, with out unspecified, when the text holds a character the tables do not
    // cover, when a character folds together with one of another primary weight that they do not
    // cover, or when there would be more than `most` keys.
    bool matchKeys(std::string_view utf8, bool prefix, bool ignoreCase, std::vector<std::string>& out,
                   size_t most = 64) const;

    // -1, 0 or 1: the full comparison of two UTF-8 texts.
    int compare(std::string_view a, std::string_view b) const;
    // The same, with the primary key of a already made (appendPrimaryKey returned true for it).
    int compare(std::string_view a, std::string_view aPrimaryKey, std::string_view b) const;
    // ICU's comparison alone.
    int collate(std::string_view a, std::string_view b) const;
    // Appends ICU's complete sort key (it ends with a zero byte and holds no other).
    void appendSortKey(std::string_view utf8, std::string& out) const;

    // False when ICU's rules could not be turned into tables (then every comparison goes to ICU).
    // Builds the tables when they are not built yet.
    bool usesTables() const {
        ensureTables();
        return tablesOk_.load(std::memory_order_relaxed);
    }

    TextOrder(const TextOrder&) = delete;
    TextOrder& operator=(const TextOrder&) = delete;

  private:
    TextOrder();
    ~TextOrder();
    void buildTables();
    void ensureTables() const;
    struct Weights;
    // Compares the primary weights of two texts (or of a key and a text), as far as they differ:
    // -1 or 1, 0 when they are equal, 2 when a text holds a character the tables do not cover.
    int comparePrimary(Weights& a, Weights& b) const;
    bool decode(std::string_view utf8, std::u32string& out) const;

    static constexpr int kMaxWeights = 4;
    static constexpr int kMaxContraction = 4;
    static constexpr char32_t kTableSize = 0x300;
    // For each character the tables cover: the covered characters that fold to the same one (itself
    // among them, empty for a character that case folding leaves alone) and whether one that they
    // do not cover folds with it and weighs otherwise.
    struct Folding {
        std::vector<char32_t> mates[kTableSize];
        char32_t folded[kTableSize] = {};
        std::bitset<kTableSize> unsafe;
    };
    mutable std::once_flag foldingBuilt_;
    mutable std::unique_ptr<Folding> folding_;
    const Folding& folding() const;

    struct UnitWeights {
        uint8_t count = 0;
        uint8_t rank[kMaxWeights] = {};
    };
    struct Contraction {
        uint8_t length = 0;
        char32_t chars[kMaxContraction] = {};
        UnitWeights weights;
    };
    struct Entry {
        bool known = false;
        UnitWeights weights;
        uint16_t firstContraction = 0;  // into contractions_, longest first
        uint16_t contractionCount = 0;
        uint16_t seconds = 0;  // into seconds_: the characters that may follow in a contraction
    };

    UCollator* collator_ = nullptr;
    mutable std::once_flag tablesBuilt_;
    std::atomic<bool> tablesOk_{false};
    Entry table_[kTableSize];
    // The weights of the unit (a character or a contraction) at chars[i]; length: its characters.
    const UnitWeights& unitAt(const std::u32string& chars, size_t i, size_t& length) const;
    Contraction* contractions_ = nullptr;
    size_t contractionTotal_ = 0;
    std::vector<std::bitset<kTableSize>> seconds_;
    // The weight of each ASCII character that has one weight and begins no contraction; 0 else.
    uint8_t simple_[0x80] = {};
    // The character at p[i] (one or two bytes of UTF-8) when the tables cover it.
    bool characterAt(const unsigned char* p, size_t n, size_t i, char32_t& c, size_t& bytes) const;
};

}  // namespace zormina
