/*
 * Turns a gzip stream into lines without holding the whole text in memory. next() looks for a line
 * end in buf_ and, when there is none, calls inflateMore() to add data behind what is there, which
 * in turn refills in_ from the device. Lines are handed out as views into buf_, so the next call
 * may move or overwrite them.
 */
#include "gzip_lines.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>

#include "backup_file.h"
#include "backup_format.h"

namespace zormina::backup {

namespace {
constexpr size_t kInput = 1 << 16;   // compressed bytes read at a time
constexpr size_t kBuffer = 1 << 17;  // the lines' buffer at first; it grows with the longest line
constexpr size_t kRoom = 1 << 14;    // the buffer grows when less than this is free after its lines
}  // namespace

GzipLines::GzipLines(QIODevice& device, const QString& name) : device_(device), name_(name) {
    size_ = device.isSequential() ? 0 : device.size() - device.pos();
    if (inflateInit2(&z_, 15 + 16) != Z_OK)
        throw BackupError(QStringLiteral("A mentés fájl nem olvasható: %1 !").arg(name));
    ready_ = true;
    in_.resize(kInput);
    buf_.resize(kBuffer);
}

GzipLines::~GzipLines() {
    if (ready_) inflateEnd(&z_);
}

// Input read but not yet inflated is left out: 65,536 bytes read with 15,536 still waiting gives
// 50,000.
qint64 GzipLines::position() const { return read_ - qint64(z_.avail_in); }

void GzipLines::fail(qint64 line, const QString& why) const {
    throw BackupError(notABackup(name_, line, why));
}

// Keeps start_ <= scan_ <= filled_: the line begins at start_, and the bytes before scan_ are
// known to hold no line end, so a long line is not searched again from its beginning.
bool GzipLines::next(std::string_view& line) {
    for (;;) {
        const char* base = buf_.data();
        if (const void* nl = std::memchr(base + scan_, '\n', filled_ - scan_)) {
            const size_t end = size_t(static_cast<const char*>(nl) - base);
            if (end - start_ > kMaxLine) fail(number_ + 1, QStringLiteral("túl hosszú sor"));
            line = std::string_view(base + start_, end - start_);
            start_ = scan_ = end + 1;
            ++number_;
            return true;
        }
        scan_ = filled_;
        // An unfinished line is measured too, or data without line ends would fill the buffer
        // before the limit was noticed.
        if (filled_ - start_ > kMaxLine) fail(number_ + 1, QStringLiteral("túl hosszú sor"));
        if (ended_) {
            if (start_ == filled_) return false;
            fail(number_ + 1, QStringLiteral("a fájl sor közepén ér véget"));
        }
        if (start_ > 0) {
            std::memmove(buf_.data(), base + start_, filled_ - start_);
            filled_ -= start_;
            scan_ -= start_;
            start_ = 0;
        }
        // With 120,000 of 131,072 bytes filled, 11,072 are free, less than kRoom, so the buffer
        // doubles. At the cap a line of kMaxLine still leaves room for a full piece.
        if (buf_.size() - filled_ < kRoom) buf_.resize(std::min(buf_.size() * 2, kMaxLine + kPiece + kRoom));
        inflateMore();
        if (onPiece && !onPiece()) throw ReadStopped{};
    }
}

void GzipLines::inflateMore() {
    if (z_.avail_in == 0) {
        const qint64 n = device_.read(in_.data(), qint64(in_.size()));
        if (n < 0)
            throw BackupError(
                QStringLiteral("A mentés fájl nem olvasható: %1 (%2) !").arg(name_, device_.errorString()));
        // The device ran out before zlib saw the end of the stream.
        if (n == 0) fail(0, QStringLiteral("a fájl hiányos, a vége hiányzik"));
        read_ += n;
        z_.next_in = reinterpret_cast<Bytef*>(in_.data());
        z_.avail_in = uInt(n);
    }
    const size_t room = std::min(buf_.size() - filled_, kPiece);
    z_.next_out = reinterpret_cast<Bytef*>(buf_.data() + filled_);
    z_.avail_out = uInt(room);
    const uLong before = z_.total_out;
    const int r = inflate(&z_, Z_NO_FLUSH);
    filled_ += size_t(z_.total_out - before);
    if (r == Z_STREAM_END) {
        // One gzip member and nothing after it.
        if (z_.avail_in != 0 || !device_.atEnd())
            fail(0, QStringLiteral("a tömörített adat után még adat következik"));
        ended_ = true;
    } else if (r != Z_OK && r != Z_BUF_ERROR) {
        // Z_BUF_ERROR is no damage, only a call that could not go on. If nothing has come out yet,
        // the data is taken for no gzip at all.
        fail(0, z_.total_out == 0 ? QStringLiteral("nem gzip tömörített fájl")
                                  : QStringLiteral("sérült tömörített adat"));
    }
}

}  // namespace zormina::backup
