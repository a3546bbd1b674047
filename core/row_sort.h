#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataset.h"

namespace zormina {

// The order of a dataset's rows: on its sort columns in turn, texts in TextOrder (Hungarian
// collation), numbers numerically, NULL before any value; rows equal on every sort column keep
// the order they had.
struct SortColumn {
    int column;
    FieldType type;
    bool operator==(const SortColumn&) const = default;
};

std::vector<uint32_t> valueOrdinals(const std::vector<std::string_view>& values, FieldType type);

// Sorts rows. Every column is first turned into dense ordinals (each distinct value is ordered
// once), so that the rows themselves are ordered by counting, column by column.
void sortRows(std::vector<PackedRow>& rows, int columns, const std::vector<SortColumn>& by);

// The same sort, prepared row by row while the rows arrive (a read mostly waits for the server):
// each new text value of a sort column gets its key at once, and what is left for the end is to
// order the distinct values and count.
class RowSorter {
  public:
    RowSorter(int columns, std::vector<SortColumn> by);
    ~RowSorter();
    // The next row (rows are added in the order they are held).
    void add(const PackedRow& row);
    // Puts rows (the ones added, in the same order) in order.
    void sort(std::vector<PackedRow>& rows);
    // The same as the places the rows had: order()[k] is the row that goes k-th.
    std::vector<uint32_t> order(const std::vector<PackedRow>& rows);
    const std::vector<SortColumn>& columns() const { return by_; }

    RowSorter(const RowSorter&) = delete;
    RowSorter& operator=(const RowSorter&) = delete;

  private:
    struct TextColumn;
    friend std::vector<uint32_t> valueOrdinals(const std::vector<std::string_view>& values, FieldType type);
    friend class TextOrdinals;
    int columns_;
    std::vector<SortColumn> by_;
    std::vector<std::unique_ptr<TextColumn>> text_;  // per sort column; null for a number column
    size_t count_ = 0;
};

// The dense ordinals (1, 2, ...) of distinct values of one column in the rows' order: equal values
// share one. values stay where they are while this runs.
std::vector<uint32_t> valueOrdinals(const std::vector<std::string_view>& values, FieldType type);

// The ordinals valueOrdinals gives distinct texts, prepared text by text while they arrive (a read
// mostly waits for the server): each text gets its key when it is added, so it need not stay where
// it was; ordinals is handed the same texts again, in the same order, where they are then.
class TextOrdinals {
  public:
    TextOrdinals();
    ~TextOrdinals();
    void add(std::string_view text);
    std::vector<uint32_t> ordinals(const std::vector<std::string_view>& texts);

    TextOrdinals(const TextOrdinals&) = delete;
    TextOrdinals& operator=(const TextOrdinals&) = delete;

  private:
    std::unique_ptr<RowSorter::TextColumn> t_;
    std::vector<std::string> early_;  // the first texts, kept until their keys are made
};

// -1, 0 or 1: two cells of a column (texts in TextOrder, numbers numerically).
int compareCells(FieldType type, std::string_view a, std::string_view b);

// -1, 0 or 1.
int compareRows(const PackedRow& a, const PackedRow& b, int columns, const std::vector<SortColumn>& by);

// One row to be compared with many others (a binary search for its place): the keys of its texts
// are made once.
class RowProbe {
  public:
    RowProbe(const PackedRow& row, int columns, const std::vector<SortColumn>& by);
    // The probe row against other: -1, 0 or 1.
    int compare(const PackedRow& other) const;

  private:
    PackedRow row_;
    int columns_;
    const std::vector<SortColumn>& by_;
    std::vector<std::string> keys_;
    std::vector<char> keyed_;
};

}  // namespace zormina
