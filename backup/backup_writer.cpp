/*
 * Saves the program's tables as a gzip-compressed SQL script, read in one transaction so that they
 * agree with each other. writeBackup takes each table's layout from formats(), turns the rows into
 * text in one shared buffer, and hands it to GzipWriter whenever it is full enough. GzipWriter
 * compresses it into a QSaveFile, which takes its target name only in finish(). So finish() has to
 * come last, after the trailer; a cancel or an error before it leaves no new file.
 */
#include <mysql.h>
#include <zlib.h>

#include <QDateTime>
#include <QSaveFile>
#include <charconv>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "backup_file.h"
#include "backup_format.h"
#include "connection.h"
#include "errors.h"

namespace zormina::backup {

namespace {

// The SQL text goes to the compressor in pieces of about this size.
constexpr size_t kFlushBytes = 1 << 18;
// Compression: the fastest level, so that the compressor does not hold the backup up.
constexpr int kLevel = 1;
// Rows between two reports of progress.
constexpr qint64 kRowsPerReport = 1024;

QString cannotWrite(const QString& path, const QString& why) {
    return QStringLiteral("A mentés fájl nem írható: %1 (%2), a mentés nem készült el !").arg(path, why);
}

// Compresses what it is given into a file that appears under its name only once it is whole.
class GzipWriter {
  public:
    explicit GzipWriter(const QString& path) : path_(path), file_(path) {
        if (!file_.open(QIODevice::WriteOnly)) throw BackupError(cannotWrite(path, file_.errorString()));
        // 15 is zlib's largest window; adding 16 asks for a gzip header and trailer, so ordinary
        // gzip tools can read the file.
        if (deflateInit2(&z_, kLevel, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw BackupError(cannotWrite(path, QStringLiteral("a tömörítés nem indítható")));
        ready_ = true;
        out_.resize(1 << 18);
    }
    ~GzipWriter() {
        if (ready_) deflateEnd(&z_);
        // Without a commit the temporary data is dropped, and a file already standing under this
        // name stays as it was.
        if (!committed_) file_.cancelWriting();
    }
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    void write(std::string_view data) { run(data, Z_NO_FLUSH); }
    // Z_FINISH brings out what zlib still holds back, so it must precede commit(). No write() may
    // follow.
    void finish() {
        run({}, Z_FINISH);
        if (!file_.commit()) throw BackupError(cannotWrite(path_, file_.errorString()));
        committed_ = true;
    }

  private:
    void run(std::string_view data, int flush) {
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z_.avail_in = uInt(data.size());
        int r = Z_OK;
        // A completely filled out_ means more may be waiting: 600,000 compressed bytes would take
        // passes of 262,144, 262,144 and 75,712. Space left over ends a plain write, while
        // finishing goes on until Z_STREAM_END.
        do {
            z_.next_out = reinterpret_cast<Bytef*>(out_.data());
            z_.avail_out = uInt(out_.size());
            r = deflate(&z_, flush);
            // Z_BUF_ERROR is let through: it only says that this call could make no progress, as
            // when the last one filled out_ exactly.
            if (r == Z_STREAM_ERROR) throw BackupError(cannotWrite(path_, QStringLiteral("tömörítési hiba")));
            const qint64 n = qint64(out_.size() - z_.avail_out);
            if (n > 0 && file_.write(out_.data(), n) != n)
                throw BackupError(cannotWrite(path_, file_.errorString()));
        } while (z_.avail_out == 0 || (flush == Z_FINISH && r != Z_STREAM_END));
    }

    QString path_;
    QSaveFile file_;
    z_stream z_{};
    bool ready_ = false;
    bool committed_ = false;
    std::string out_;
};

// Gives the first column of the first row, or an empty value when there is no row or it is NULL.
QByteArray selectOne(Connection& c, const QByteArray& sql) {
    QByteArray first;
    bool any = false;
    c.select(
        sql, [](const std::vector<FieldDef>&) {},
        [&](const std::string_view* cells, const bool* nulls) {
            if (!any && !nulls[0]) first = QByteArray(cells[0].data(), qsizetype(cells[0].size()));
            any = true;
        });
    return first;
}

}  // namespace

Outcome writeBackup(Connection& source, const QString& path, const Progress& progress) {
    const auto& fs = formats();
    const QByteArray database = selectOne(source, "SELECT DATABASE()");
    // InnoDB's TABLE_ROWS is approximate, so the sum serves progress reports and nothing else. A
    // NULL sum becomes 0.
    qint64 estimate =
        selectOne(source,
                  "SELECT SUM(TABLE_ROWS) FROM information_schema.tables WHERE TABLE_SCHEMA = DATABASE()")
            .toLongLong();

    GzipWriter file(path);
    std::string buf;
    buf.reserve(kFlushBytes + kStatementBytes);
    QString name = QString::fromUtf8(database);
    // A line break in the name would end the SQL comment early, so control characters become
    // spaces.
    for (QChar& c : name)
        if (c.unicode() < 0x20) c = u' ';
    buf.append(kMarker).append("\n-- Adatbázis: ").append(name.toStdString()).append("\n-- Készült: ");
    buf.append(QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd HH:mm:ss")).toStdString());
    buf.append("\n").append(kSetNames).append("\n").append(kSqlMode).append("\n");

    // One snapshot for every table: bookings stored meanwhile by other workstations are in the file
    // with their totals, or neither is.
    source.exec(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
    // WITH CONSISTENT SNAPSHOT works only under REPEATABLE READ, hence the level is set first. The
    // view is fixed here, not at the first SELECT.
    source.exec(QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY"));
    // Rolls back on every way out before the COMMIT, by return or by exception. Errors of the
    // ROLLBACK are swallowed because an exception leaving a destructor would end the program.
    struct Snapshot {
        Connection& c;
        bool open = true;
        ~Snapshot() {
            if (open) try {
                    c.exec(QStringLiteral("ROLLBACK"));
                } catch (...) {
                }
        }
    } snapshot{source};
    // A session opened again would read outside the snapshot: the backup is then given up.
    const int session = source.reconnects();

    Outcome out;
    qint64 done = 0;
    for (const Format& f : fs) {
        const QString what = QStringLiteral("Adatbázis mentése: %1 tábla").arg(f.table->name);
        // The total is raised when done passes the estimate: with an estimate of 900 and 1,024
        // rows done, the report says 1,024 of 1,024.
        if (progress && !progress(what, done, std::max(estimate, done))) {
            out.cancelled = true;
            return out;
        }
        buf += '\n';
        for (const std::string& line : f.create) buf.append(line).append("\n");
        qint64 rows = 0;
        bool stop = false;
        std::exception_ptr failure;
        // Counted apart from buf, because a flush can empty buf in the middle of a statement; the
        // next row must then still start with a comma.
        size_t statement = 0;  // bytes of the open INSERT statement; 0: none open
        char number[32];
        source.select(
            f.select,
            [&](const std::vector<FieldDef>& defs) {
                // The row callback converts by f.kinds alone and copies a fixed number of bytes
                // for each number, so the count and types of the columns must match before a row
                // is read.
                bool same = defs.size() == f.kinds.size();
                for (size_t i = 0; same && i < defs.size(); ++i)
                    same = defs[i].type == (f.kinds[i] == Kind::Text || f.kinds[i] == Kind::DateTime ? FieldType::Text
                                            : f.kinds[i] == Kind::Key || f.kinds[i] == Kind::Integer
                                                ? FieldType::Integer
                                                : FieldType::Real);
                if (!same)
                    throw BackupError(
                        QStringLiteral(
                            "A(z) %1 tábla oszlopai eltérnek a programétól, a mentés nem készült el !")
                            .arg(f.table->name));
            },
            [&](const std::string_view* cells, const bool* nulls) {
                if (stop) return;  // the rest of the result is read through and dropped
                try {
                    const size_t before = buf.size();
                    if (statement == 0) {
                        buf += f.insertPrefix;
                    } else {
                        buf += ',';
                    }
                    buf += '(';
                    for (size_t i = 0; i < f.kinds.size(); ++i) {
                        if (i > 0) buf += ',';
                        if (nulls[i]) {
                            buf += "NULL";
                            continue;
                        }
                        switch (f.kinds[i]) {
                            case Kind::Text:
                            case Kind::DateTime: {
                                const std::string_view v = cells[i];
                                const size_t at = buf.size();
                                // Room for every byte escaped, plus two quotes. For O'Hara (6
                                // bytes) 14 bytes are added, escaping yields 7, and the second
                                // resize keeps 7 + 2 = 9. p is taken after the resize, which may
                                // move the text.
                                buf.resize(at + v.size() * 2 + 2);
                                char* p = buf.data() + at;
                                *p++ = '\'';
                                const unsigned long n =
                                    mysql_escape_string(p, v.data(), (unsigned long)v.size());
                                // The closing quote replaces the zero byte that
                                // mysql_escape_string puts after its output.
                                p[n] = '\'';
                                buf.resize(at + n + 2);
                                break;
                            }
                            case Kind::Real:
                            case Kind::Float: {
                                double d;
                                // The cell holds the raw bytes of a double, perhaps unaligned,
                                // hence memcpy. to_chars writes the shortest digits that read back
                                // as the same double, at most 24 characters, so number is large
                                // enough.
                                std::memcpy(&d, cells[i].data(), sizeof d);
                                buf.append(number, std::to_chars(number, number + sizeof number, d).ptr);
                                break;
                            }
                            case Kind::Key:
                            case Kind::Integer: {
                                long long k;
                                std::memcpy(&k, cells[i].data(), sizeof k);
                                buf.append(number, std::to_chars(number, number + sizeof number, k).ptr);
                                break;
                            }
                        }
                    }
                    buf += ')';
                    statement += buf.size() - before;
                    // Checked after the row, so a statement may pass the limit by part of a row,
                    // but a row is never split.
                    if (statement >= kStatementBytes) {
                        buf += ";\n";
                        statement = 0;
                    }
                    if (buf.size() >= kFlushBytes) {
                        file.write(buf);
                        buf.clear();
                    }
                    if (++rows % kRowsPerReport == 0 && progress &&
                        !progress(what, done + rows, std::max(estimate, done + rows))) {
                        stop = true;
                        out.cancelled = true;
                    }
                } catch (...) {
                    // Kept instead of thrown through select, so that the result is read to its
                    // end; it is rethrown once select has returned.
                    failure = std::current_exception();
                    stop = true;
                }
            });
        if (failure) std::rethrow_exception(failure);
        if (out.cancelled) return out;
        // An empty table has no open statement here, and neither has one whose last row reached
        // the limit.
        if (statement > 0) buf += ";\n";
        if (source.reconnects() != session)
            throw DbError(QStringLiteral("A kapcsolat a szerverrel megszakadt a mentés közben."));
        out.tables.push_back({f.table->name, rows});
        done += rows;
    }
    source.exec(QStringLiteral("COMMIT"));
    // Cleared only after the COMMIT has gone through; if that throws, the guard still sends its
    // ROLLBACK.
    snapshot.open = false;

    buf.append("\n")
        .append(kTrailerStart)
        .append(std::to_string(out.totalRows()))
        .append(kTrailerEnd)
        .append("\n");
    file.write(buf);
    file.finish();
    // The answer is ignored, since the file already has its name and nothing is left to cancel.
    if (progress) progress(QStringLiteral("Adatbázis mentése"), done, done);
    return out;
}

}  // namespace zormina::backup
