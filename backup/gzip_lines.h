// A gzip-compressed text read line by line, as the backup reader takes a file it does not trust:
// one gzip member and nothing after it, no line longer than a backup writes, and a word after every
// piece of data inflated, so that a caller can show progress and stop however the lines fall.
#pragma once

#include <zlib.h>

#include <QString>
#include <functional>
#include <string>
#include <string_view>

class QIODevice;

namespace zormina::backup {

// Thrown out of GzipLines::next() when its piece callback asked to stop.
struct ReadStopped {};

class GzipLines {
  public:
    // Reads device (open for reading) from where it stands; name is the file's name in messages.
    GzipLines(QIODevice& device, const QString& name);
    ~GzipLines();
    GzipLines(const GzipLines&) = delete;
    GzipLines& operator=(const GzipLines&) = delete;

    // The next line without its line end; false at the end of the data. A line is only valid until
    // the next call. Throws BackupError when the data is no whole gzip text of lines up to
    // kMaxLine bytes, ReadStopped when onPiece said to stop.
    bool next(std::string_view& line);
    // The number of the line last returned (1 for the first).
    qint64 line() const { return number_; }
    // Bytes of the compressed data read so far, and in all (0 when unknown).
    qint64 position() const;
    qint64 size() const { return size_; }
    const QString& name() const { return name_; }
    [[noreturn]] void fail(qint64 line, const QString& why) const;

    // Called after each piece of at most kPiece bytes inflated; false stops the reading.
    std::function<bool()> onPiece;
    static constexpr size_t kPiece = 1 << 20;

  private:
    void inflateMore();

    QIODevice& device_;
    QString name_;
    qint64 size_ = 0;
    qint64 read_ = 0;
    z_stream z_{};
    bool ready_ = false;
    bool ended_ = false;
    std::string in_;
    std::string buf_;
    size_t start_ = 0, scan_ = 0, filled_ = 0;
    qint64 number_ = 0;
};

}  // namespace zormina::backup
