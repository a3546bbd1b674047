/*
 * Packs a row's cells into one run of bytes and keeps such runs in blocks that do not move. A
 * packed row is a layout byte, a bitmap of NULLs, one end offset per column and then the cell
 * bytes. Sizing, writing and reading each work out these positions from the column count, which is
 * not stored, so the same count must be given each time. RowStore hands out space from its last
 * block and returns rows that point into it; they hold until the store owning the block is cleared
 * or destroyed.
 */
#include "dataset.h"

#include <cstring>
#include <memory>

namespace zormina {

// ---- PackedRow ----------------------------------------------------------------------------------

namespace {

constexpr uint8_t kWideOffsets = 1;  // layout byte: four-byte offsets

size_t nullBytes(int columns) { return size_t(columns + 7) / 8; }

size_t dataBytes(int columns, const std::string_view* cells, const bool* nulls) {
    size_t data = 0;
    for (int i = 0; i < columns; ++i)
        if (!nulls[i]) data += cells[i].size();
    return data;
}

}  // namespace

// For the cells "ab", NULL, "c" the data is 3 bytes, so offsets take two: 1 + 1 + 3 * 2 + 3 = 11
// bytes. Data of exactly 65535 bytes still fits two-byte offsets. write picks the width by the
// same test, and the two must agree or it would run past the space allocated.
size_t PackedRow::sizeFor(int columns, const std::string_view* cells, const bool* nulls) {
    const size_t data = dataBytes(columns, cells, nulls);
    const size_t width = data > 0xFFFF ? 4 : 2;
    return 1 + nullBytes(columns) + size_t(columns) * width + data;
}

void PackedRow::write(char* p, int columns, const std::string_view* cells, const bool* nulls) {
    const size_t data = dataBytes(columns, cells, nulls);
    const bool wide = data > 0xFFFF;
    const size_t width = wide ? 4 : 2;
    p[0] = char(wide ? kWideOffsets : 0);
    uint8_t* nullBits = reinterpret_cast<uint8_t*>(p + 1);
    std::memset(nullBits, 0, nullBytes(columns));
    char* offsets = p + 1 + nullBytes(columns);
    char* out = offsets + size_t(columns) * width;
    uint32_t end = 0;
    for (int i = 0; i < columns; ++i) {
        if (nulls[i]) {
            // "ab", NULL, "c" sets bit 1 of the first bitmap byte and gives the end offsets 2, 2,
            // 3. A NULL gets an offset too, because the next cell begins where this one ends.
            nullBits[i / 8] |= uint8_t(1u << (i % 8));
        } else if (!cells[i].empty()) {
            std::memcpy(out + end, cells[i].data(), cells[i].size());
            end += uint32_t(cells[i].size());
        }
        if (wide) {
            // Copied with memcpy because the offsets follow the bitmap at whatever address that
            // gives, often not an aligned one.
            std::memcpy(offsets + size_t(i) * 4, &end, 4);
        } else {
            const uint16_t e = uint16_t(end);
            std::memcpy(offsets + size_t(i) * 2, &e, 2);
        }
    }
}

std::string PackedRow::build(int columns, const std::string_view* cells, const bool* nulls) {
    std::string out(sizeFor(columns, cells, nulls), '\0');
    write(out.data(), columns, cells, nulls);
    return out;
}

bool PackedRow::isNull(int /*columns*/, int col) const {
    return uint8_t(data_[1 + col / 8]) & (1u << (col % 8));
}

// A cell runs from the end of the one before it (0 for the first) to its own end. A NULL and an
// empty text both come back empty, so isNull has to tell them apart. The view points into the
// row's bytes and copies nothing.
std::string_view PackedRow::cell(int columns, int col) const {
    const char* offsets = data_ + 1 + nullBytes(columns);
    uint32_t begin = 0, end = 0;
    size_t width;
    if (data_[0] & kWideOffsets) {
        width = 4;
        if (col > 0) std::memcpy(&begin, offsets + size_t(col - 1) * 4, 4);
        std::memcpy(&end, offsets + size_t(col) * 4, 4);
    } else {
        width = 2;
        uint16_t b = 0, e = 0;
        if (col > 0) std::memcpy(&b, offsets + size_t(col - 1) * 2, 2);
        std::memcpy(&e, offsets + size_t(col) * 2, 2);
        begin = b;
        end = e;
    }
    const char* cells = offsets + size_t(columns) * width;
    return std::string_view(cells + begin, end - begin);
}

// The last column's end offset is the size of all the cell data, so the total is found without
// visiting the others.
size_t PackedRow::byteSize(int columns) const {
    if (!data_ || columns == 0) return 0;
    const bool wide = data_[0] & kWideOffsets;
    const size_t width = wide ? 4 : 2;
    uint32_t end = 0;
    if (wide) {
        std::memcpy(&end, data_ + 1 + nullBytes(columns) + size_t(columns - 1) * 4, 4);
    } else {
        uint16_t e = 0;
        std::memcpy(&e, data_ + 1 + nullBytes(columns) + size_t(columns - 1) * 2, 2);
        end = e;
    }
    return 1 + nullBytes(columns) + size_t(columns) * width + end;
}

// ---- RowStore -----------------------------------------------------------------------------------

namespace {
// Rows are packed into blocks of this size; a larger row gets a block of its own.
constexpr size_t kBlockBytes = 64 * 1024;
}  // namespace

char* RowStore::allocate(size_t n) {
    // Rows above 16384 bytes go to large_ and leave the current block as it is. A row that does
    // not fit the current block is therefore at most 16384 bytes, and the tail given up for it is
    // at most 16383.
    if (n > kBlockBytes / 4) {
        large_.emplace_back(new char[n]);
        held_ += n;
        return large_.back().get();
    }
    if (n > left_) {
        unused_ += left_;
        blocks_.emplace_back(new char[kBlockBytes]);
        held_ += kBlockBytes;
        next_ = blocks_.back().get();
        left_ = kBlockBytes;
    }
    char* p = next_;
    next_ += n;
    left_ -= n;
    return p;
}

PackedRow RowStore::add(int columns, const std::string_view* cells, const bool* nulls) {
    char* p = allocate(PackedRow::sizeFor(columns, cells, nulls));
    PackedRow::write(p, columns, cells, nulls);
    return PackedRow(p);
}

PackedRow RowStore::add(std::string_view packed) {
    char* p = allocate(packed.size());
    std::memcpy(p, packed.data(), packed.size());
    return PackedRow(p);
}

// Only the ownership of the blocks moves, not their bytes, so rows handed out by either store stay
// valid under this one.
void RowStore::adopt(RowStore&& other) {
    // The other's blocks join ours; the block being filled stays ours, so the rest of the other's
    // last block is never filled.
    for (auto& b : other.large_) large_.push_back(std::move(b));
    if (!other.blocks_.empty()) {
        std::unique_ptr<char[]> current;
        if (!blocks_.empty()) {
            // Our current block is set aside and put back last, as the block being filled is taken
            // to be blocks_.back(). The other's free tail then counts as unused; with no block of
            // our own, we go on filling the other's last one instead.
            current = std::move(blocks_.back());
            blocks_.pop_back();
        }
        for (auto& b : other.blocks_) blocks_.push_back(std::move(b));
        if (current) {
            blocks_.push_back(std::move(current));
            unused_ += other.left_;
        } else {
            next_ = other.next_;
            left_ = other.left_;
        }
    }
    held_ += other.held_;
    unused_ += other.unused_;
    other.large_.clear();
    other.blocks_.clear();
    // Without this reset the other store would go on writing into a block that is now ours.
    other.next_ = nullptr;
    other.left_ = other.held_ = other.unused_ = 0;
}

void RowStore::clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    large_.clear();
    large_.shrink_to_fit();
    next_ = nullptr;
    left_ = held_ = unused_ = 0;
}

}  // namespace zormina
