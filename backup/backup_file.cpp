/*
 * Writes the rows of the program's tables as SQL text into one gzip file, and reads such a file
 * back into an empty database. formats() derives from the schema the exact lines and prefixes that
 * both directions use, so what writeBackup puts down is what readBackup demands, in the same table
 * order. checkBackup runs readBackup without a row handler; restoreBackup runs it twice, first
 * only to check, then with a handler that sends each INSERT to the server. GzipWriter lets the
 * file appear only once finish() has run.
 */
#include "backup_file.h"

#include <mysql.h>
#include <zlib.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <charconv>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "connection.h"
#include "errors.h"

namespace zormina::backup {

namespace {

// The first line of every backup: what the file is, and the version of its form.
constexpr std::string_view kMarker = "-- Zormina adatbázis mentés, 1. változat";
// The session the statements of a backup are written for (also the restore's own session).
constexpr std::string_view kSetNames = "SET NAMES utf8mb4;";
// Strict mode turns a value that does not fit its column into an error, and NO_AUTO_VALUE_ON_ZERO
// stores a key of 0 as 0 instead of drawing the next number. The semicolon must stay the last
// character: restoreBackup cuts exactly one off.
constexpr std::string_view kSqlMode =
    "SET SESSION sql_mode = 'STRICT_ALL_TABLES,NO_AUTO_VALUE_ON_ZERO,NO_ENGINE_SUBSTITUTION';";
// The last line: the number of rows the file holds.
constexpr std::string_view kTrailerStart = "-- Vége: ";
// With kTrailerStart it makes a last line such as "-- Vége: 1250 sor", which readBackup compares
// whole with its own count.
constexpr std::string_view kTrailerEnd = " sor";

// An INSERT statement holds rows up to about this many bytes (well under the server's packet limit).
constexpr size_t kStatementBytes = 1 << 20;
// The SQL text goes to the compressor in pieces of about this size.
constexpr size_t kFlushBytes = 1 << 18;
// No line of a backup is longer than a statement with one more row of the widest table; a longer
// one is no backup, and is not read into memory whole.
constexpr size_t kMaxLine = 8 << 20;
// Compression: the fastest level, so that the compressor does not hold the backup up.
constexpr int kLevel = 1;
// Rows between two reports of progress.
constexpr qint64 kRowsPerReport = 1024;

// The kind decides both the written form and what parseRows accepts: Text is a quoted, escaped
// string, Real a decimal number, Key a whole number without a sign. Text and Real may also be
// NULL, Key may not.
enum class Kind : char { Text, Real, Key };

// How one table is written and read back.
struct Format {
    const schema::Table* table = nullptr;
    // When false, only the CREATE TABLE lines are written, and an INSERT for the table makes
    // readBackup refuse the file.
    bool withRows = true;
    std::vector<Kind> kinds;          // the columns, then AZ
    std::vector<std::string> create;  // the lines of its CREATE TABLE IF NOT EXISTS statement
    std::string insertPrefix;         // INSERT INTO `T` (`A`,`B`,`AZ`) VALUES
    QByteArray columnList;            // (`A`,`B`,`AZ`)
    // Names the columns in the order of kinds, so that cell i of a row is always handled as
    // kinds[i].
    QByteArray select;
};

// Whatever is not REAL or FLOAT counts as Text. A wrong guess does not reach the file: writeBackup
// compares the kinds with the types the server reports before it takes a row.
Kind kindOf(const schema::Column& c) {
    return c.type.compare(QLatin1String("REAL"), Qt::CaseInsensitive) == 0 ||
                   c.type.compare(QLatin1String("FLOAT"), Qt::CaseInsensitive) == 0
               ? Kind::Real
               : Kind::Text;
}

// Puts the words in right after the first 12 characters, so "CREATE TABLE `T`" becomes "CREATE
// TABLE IF NOT EXISTS `T`". The text from createTableSql must therefore begin with exactly "CREATE
// TABLE".
QString createIfNotExists(const schema::Table& t, const QString& database = QString()) {
    QString sql = schema::createTableSql(t, database);
    sql.insert(int(qstrlen("CREATE TABLE")), QLatin1String(" IF NOT EXISTS"));
    return sql;
}

// Built at the first call and kept for the whole run; restoreBackup relies on the elements staying
// where they are. A changed table definition changes these lines, and files written with the
// former definition are then refused.
const std::vector<Format>& formats() {
    static const std::vector<Format> all = [] {
        std::vector<Format> v;
        for (const schema::Table* t : backupTables()) {
            Format f;
            f.table = t;
            f.withRows = t->name != QLatin1String("Tmp");
            QStringList names;
            for (const auto& c : t->columns) {
                f.kinds.push_back(kindOf(c));
                names << quoteIdentifier(c.name);
            }
            f.kinds.push_back(Kind::Key);
            names << quoteIdentifier(QStringLiteral("AZ"));
            // Split at line ends because GzipLines hands the file over line by line; the semicolon
            // lands on the last line.
            for (const QString& line : (createIfNotExists(*t) + u';').split(u'\n'))
                f.create.push_back(line.toStdString());
            f.columnList = '(' + names.join(u',').toUtf8() + ')';
            f.insertPrefix =
                ("INSERT INTO " + quoteIdentifier(t->name).toUtf8() + ' ' + f.columnList + " VALUES ")
                    .toStdString();
            f.select = ("SELECT " + names.join(u',') + " FROM " + quoteIdentifier(t->name)).toUtf8();
            v.push_back(std::move(f));
        }
        return v;
    }();
    return all;
}

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

QString cannotWrite(const QString& path, const QString& why) {
    return QStringLiteral("A mentés fájl nem írható: %1 (%2), a mentés nem készült el !").arg(path, why);
}

// ---- the gzip file, written --------------------------------------------------------------------------

// Compresses what it is given into a file that appears under its name only once it is whole.
class GzipWriter {
  public:
    // If this throws, the destructor does not run, but file_ is destroyed and QSaveFile drops what
    // was not committed. The 16 added to the window bits asks zlib for a gzip header and trailer
    // instead of its own.
    explicit GzipWriter(const QString& path) : path_(path), file_(path) {
        if (!file_.open(QIODevice::WriteOnly)) throw BackupError(cannotWrite(path, file_.errorString()));
        if (deflateInit2(&z_, kLevel, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw BackupError(cannotWrite(path, QStringLiteral("a tömörítés nem indítható")));
        ready_ = true;
        out_.resize(1 << 18);
    }
    ~GzipWriter() {
        if (ready_) deflateEnd(&z_);
        // Without a commit, as after an exception or a cancelled backup, an older file of the same
        // name stays as it was.
        if (!committed_) file_.cancelWriting();
    }
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    void write(std::string_view data) { run(data, Z_NO_FLUSH); }
    // Must come last and once: it closes the gzip stream, then commit() moves the finished file to
    // its name. A failed commit leaves committed_ false, so the destructor still cancels.
    void finish() {
        run({}, Z_FINISH);
        if (!file_.commit()) throw BackupError(cannotWrite(path_, file_.errorString()));
        committed_ = true;
    }

  private:
    // Feeds data through the compressor and writes out each full or partial output buffer. The
    // data is used up before the return, so the caller may clear its buffer at once.
    void run(std::string_view data, int flush) {
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z_.avail_in = uInt(data.size());
        int r = Z_OK;
        do {
            z_.next_out = reinterpret_cast<Bytef*>(out_.data());
            z_.avail_out = uInt(out_.size());
            r = deflate(&z_, flush);
            // Z_BUF_ERROR is not a failure here: deflate returns it when the round before filled
            // the output exactly and nothing was left to do.
            if (r == Z_STREAM_ERROR) throw BackupError(cannotWrite(path_, QStringLiteral("tömörítési hiba")));
            const qint64 n = qint64(out_.size() - z_.avail_out);
            if (n > 0 && file_.write(out_.data(), n) != n)
                throw BackupError(cannotWrite(path_, file_.errorString()));
        } while (z_.avail_out == 0 || (flush == Z_FINISH && r != Z_STREAM_END));
    }

    QString path_;
    QSaveFile file_;
    // Zeroed, so that zlib finds null allocator pointers and uses its own allocation.
    z_stream z_{};
    bool ready_ = false;
    bool committed_ = false;
    std::string out_;
};

// ---- the gzip file, read line by line -----------------------------------------------------------------

QString notABackup(const QString& path, qint64 line, const QString& why) {
    return line > 0 ? QStringLiteral("A(z) %1 nem Zormina adatbázis mentés, vagy sérült (%2. sor: %3) !")
                          .arg(fileName(path))
                          .arg(line)
                          .arg(why)
                    : QStringLiteral("A(z) %1 nem Zormina adatbázis mentés, vagy sérült (%2) !")
                          .arg(fileName(path), why);
}

// Unpacks the file into buf_ and hands out views of its lines. In buf_, start_ is where the
// current line begins, the bytes from start_ to scan_ are known to hold no line end, and those
// from scan_ to filled_ are still to be searched; start_ <= scan_ <= filled_ holds throughout.
class GzipLines {
  public:
    explicit GzipLines(const QString& path) : path_(path), file_(path) {
        if (!file_.open(QIODevice::ReadOnly))
            throw BackupError(
                QStringLiteral("A mentés fájl nem olvasható: %1 (%2) !").arg(path, file_.errorString()));
        size_ = file_.size();
        if (inflateInit2(&z_, 15 + 16) != Z_OK)
            throw BackupError(QStringLiteral("A mentés fájl nem olvasható: %1 !").arg(path));
        ready_ = true;
        in_.resize(1 << 18);
        buf_.resize(1 << 20);
    }
    ~GzipLines() {
        if (ready_) inflateEnd(&z_);
    }
    GzipLines(const GzipLines&) = delete;
    GzipLines& operator=(const GzipLines&) = delete;

    // The next line without its line end; false at the end of the data. A line is only valid until
    // the next call.
    bool next(std::string_view& line) {
        // Each round either returns a line or unpacks more data. base is taken anew every time,
        // because the resize below may move the buffer.
        for (;;) {
            const char* base = buf_.data();
            if (const void* nl = std::memchr(base + scan_, '\n', filled_ - scan_)) {
                const size_t end = size_t(static_cast<const char*>(nl) - base);
                line = std::string_view(base + start_, end - start_);
                // The next line starts behind the line end: with a line end at offset 57, both
                // offsets become 58.
                start_ = scan_ = end + 1;
                ++number_;
                return true;
            }
            // The part already searched is not searched again, which matters for INSERT lines of a
            // megabyte that arrive in many pieces.
            scan_ = filled_;
            if (ended_) {
                // Every line of a backup ends with a line end, so leftover bytes after the end of
                // the data mean a file cut within a line.
                if (start_ == filled_) return false;
                fail(number_ + 1, QStringLiteral("a fájl sor közepén ér véget"));
            }
            // Moves the unfinished line to the front to make room. This overwrites the lines
            // handed out before, hence their short life.
            if (start_ > 0) {
                std::memmove(buf_.data(), base + start_, filled_ - start_);
                filled_ -= start_;
                scan_ -= start_;
                start_ = 0;
            }
            // Keeps at least 64 KiB free for inflate. The buffer doubles from 1 MiB to 2, 4 and 8
            // MiB; an unfinished line that still leaves too little room at 8 MiB ends the reading.
            if (buf_.size() - filled_ < (1 << 16)) {
                if (buf_.size() >= kMaxLine) fail(number_ + 1, QStringLiteral("túl hosszú sor"));
                buf_.resize(buf_.size() * 2);
            }
            inflateMore();
        }
    }
    qint64 line() const { return number_; }
    // Counts compressed bytes read from the file, in pieces of up to 256 KiB, so it runs somewhat
    // ahead of the line being handled. It is meant for progress against size(), not for finding a
    // line.
    qint64 position() const { return file_.pos(); }
    qint64 size() const { return size_; }
    [[noreturn]] void fail(qint64 line, const QString& why) const {
        throw BackupError(notABackup(path_, line, why));
    }

  private:
    void inflateMore() {
        // New input is read only when the old is used up; one piece of input may fill the free
        // part of buf_ several times.
        if (z_.avail_in == 0) {
            const qint64 n = file_.read(in_.data(), qint64(in_.size()));
            if (n < 0)
                throw BackupError(
                    QStringLiteral("A mentés fájl nem olvasható: %1 (%2) !").arg(path_, file_.errorString()));
            // The file ended before inflate saw the end of the gzip stream, so its tail is
            // missing.
            if (n == 0) fail(0, QStringLiteral("a fájl hiányos, a vége hiányzik"));
            z_.next_in = reinterpret_cast<Bytef*>(in_.data());
            z_.avail_in = uInt(n);
        }
        z_.next_out = reinterpret_cast<Bytef*>(buf_.data() + filled_);
        z_.avail_out = uInt(buf_.size() - filled_);
        // Z_STREAM_END comes only after zlib has compared the checksum and length in the gzip
        // trailer, so altered data ends in the error branch. Z_BUF_ERROR just means that no
        // progress was possible with the present input; the next call reads more.
        const int r = inflate(&z_, Z_NO_FLUSH);
        filled_ = buf_.size() - z_.avail_out;
        if (r == Z_STREAM_END) {
            // One gzip member and nothing after it.
            if (z_.avail_in != 0 || !file_.atEnd())
                fail(0, QStringLiteral("a tömörített adat után még adat következik"));
            ended_ = true;
        } else if (r != Z_OK && r != Z_BUF_ERROR) {
            // An error before any output points to a file that was never gzip; later ones point to
            // damage.
            fail(0, z_.total_out == 0 ? QStringLiteral("nem gzip tömörített fájl")
                                      : QStringLiteral("sérült tömörített adat"));
        }
    }

    QString path_;
    QFile file_;
    qint64 size_ = 0;
    z_stream z_{};
    bool ready_ = false;
    bool ended_ = false;
    std::string in_;
    std::string buf_;
    size_t start_ = 0, scan_ = 0, filled_ = 0;
    qint64 number_ = 0;
};

// ---- the statements of a backup, read back ------------------------------------------------------------

// A value of an INSERT as the file holds it: a string's inner text still escaped.
struct Token {
    enum Type : char { Null, Number, String } type;
    // Points into the line that GzipLines handed out, so a RowsHandler must use or copy it before
    // it returns.
    std::string_view text;
};

// What reading a backup does with the rows of one INSERT statement (the tokens of all its rows).
using RowsHandler = std::function<void(const Format& format, const std::vector<Token>& values, qint64 rows)>;
// Progress of reading: the table being read (-1 before the first), position of the compressed file.
using ReadProgress = std::function<bool(int table, qint64 position, qint64 size)>;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A string literal as mysql_escape_string writes it: nothing but the escapes it makes.
bool scanString(std::string_view s, size_t& pos) {
    // pos moves only when the whole literal was accepted; on false it still stands at the start.
    if (pos >= s.size() || s[pos] != '\'') return false;
    for (size_t i = pos + 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\'') {
            pos = i + 1;
            return true;
        }
        if (c == '\\') {
            if (++i >= s.size()) return false;
            // This list and the switch in unescape belong together: an escape allowed here must be
            // turned back there.
            switch (s[i]) {
                case '0':
                case 'n':
                case 'r':
                case '\\':
                case '\'':
                case '"':
                case 'Z':
                    break;
                default:
                    return false;
            }
        } else if (c == '\0' || c == '\r' || c == '\032') {
            // mysql_escape_string would have escaped these bytes, so a bare one shows text that a
            // backup did not write.
            return false;
        }
    }
    return false;
}

// A number as the backup writes it: -12, 3.25, 1e+300, 1.5e-07.
bool scanNumber(std::string_view s, size_t& pos) {
    size_t i = pos;
    if (i < s.size() && s[i] == '-') ++i;
    const size_t digits = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    // At least one digit is required, and the limit of 400 stops a run of digits that no double
    // needs.
    if (i == digits || i - digits > 400) return false;
    if (i < s.size() && s[i] == '.') {
        const size_t d = ++i;
        while (i < s.size() && isDigit(s[i])) ++i;
        if (i == d || i - d > 400) return false;
    }
    if (i < s.size() && s[i] == 'e') {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const size_t d = i;
        while (i < s.size() && isDigit(s[i])) ++i;
        // Three digits suffice for the exponents of a double, as in 1e+300.
        if (i == d || i - d > 3) return false;
    }
    // What follows the number is left to parseRows: of "12abc" only 12 is taken, and the "a" is
    // then refused where a comma or bracket must stand.
    pos = i;
    return true;
}

// The key: a whole number the INT column holds.
bool scanKey(std::string_view s, size_t& pos) {
    size_t i = pos;
    while (i < s.size() && isDigit(s[i])) ++i;
    // Ten digits are the length of 2147483647 and cannot overflow the long long below, so
    // from_chars needs no error check. 2147483648 also has ten digits and is refused by the
    // comparison.
    if (i == pos || i - pos > 10) return false;
    long long v = 0;
    std::from_chars(s.data() + pos, s.data() + i, v);
    if (v > 2147483647LL) return false;
    pos = i;
    return true;
}

// Parses the rows of one INSERT statement of f after its prefix into values; returns the rows, or
// -1 with why set when the statement is not one a backup writes.
qint64 parseRows(const Format& f, std::string_view s, std::vector<Token>& values, QString& why) {
    values.clear();
    // The caller has already compared the prefix, so reading starts at the first bracket. From
    // here pos only passes characters that were checked, and so never goes beyond s.size(), which
    // substr needs.
    size_t pos = f.insertPrefix.size();
    qint64 rows = 0;
    const size_t n = f.kinds.size();
    for (;;) {
        if (pos >= s.size() || s[pos] != '(') {
            why = QStringLiteral("sor kezdete hiányzik");
            return -1;
        }
        ++pos;
        // Tokens are stored flat, without row marks: with three kinds, the text
        // (1.5,'a',7),(NULL,'b',8); gives six tokens and two rows, and token i belongs to column i
        // % 3.
        for (size_t c = 0; c < n; ++c) {
            if (c > 0) {
                if (pos >= s.size() || s[pos] != ',') {
                    why = QStringLiteral("kevesebb érték, mint oszlop");
                    return -1;
                }
                ++pos;
            }
            const size_t start = pos;
            const Kind k = f.kinds[c];
            // Unquoted NULL cannot be mixed up with a text, since a text begins with a quote.
            if (k != Kind::Key && s.substr(pos, 4) == "NULL") {
                pos += 4;
                values.push_back({Token::Null, {}});
            } else if (k == Kind::Text && scanString(s, pos)) {
                // Drops the two quotes: for 'ab' starting at 10, pos is now 14, and the token
                // takes 2 characters from 11.
                values.push_back({Token::String, s.substr(start + 1, pos - start - 2)});
            } else if ((k == Kind::Real && scanNumber(s, pos)) || (k == Kind::Key && scanKey(s, pos))) {
                values.push_back({Token::Number, s.substr(start, pos - start)});
            } else {
                why = QStringLiteral("hibás érték a(z) %1 oszlopban")
                          .arg(c < f.table->columns.size() ? f.table->columns[c].name : QStringLiteral("AZ"));
                return -1;
            }
        }
        if (pos >= s.size() || s[pos] != ')') {
            why = QStringLiteral("több érték, mint oszlop");
            return -1;
        }
        ++pos;
        ++rows;
        if (pos < s.size() && s[pos] == ',') {
            ++pos;
            continue;
        }
        // The semicolon must be the last character of the line; nothing may follow it, not even a
        // blank.
        if (pos + 1 == s.size() && s[pos] == ';') return rows;
        why = QStringLiteral("ismeretlen szöveg az utasítás végén");
        return -1;
    }
}

QString lineText(std::string_view line) {
    // Only the first 40 bytes go into a message, as a line may be megabytes long.
    QString t = QString::fromUtf8(line.data(), qsizetype(std::min<size_t>(line.size(), 40)));
    return line.size() > 40 ? t + QStringLiteral("…") : t;
}

// Reads a backup through, statement by statement, and checks that each is one that a backup
// writes, in the order it writes them. rows (when given) gets every INSERT's values.
Outcome readBackup(const QString& path, const RowsHandler& rows, const ReadProgress& progress) {
    // Both the order and the text are fixed by formats(), so a file with its tables in another
    // order is refused too.
    const auto& fs = formats();
    GzipLines in(path);
    std::string_view line;
    auto next = [&](const char* missing) {
        // For lines that must be there: running out of data is an error, reported for the line
        // after the last one read.
        if (!in.next(line)) in.fail(in.line() + 1, QString::fromUtf8(missing));
    };
    auto unknown = [&]() {
        in.fail(in.line(), QStringLiteral("ismeretlen utasítás: %1").arg(lineText(line)));
    };

    next("üres fájl");
    if (line != kMarker) in.fail(in.line(), QStringLiteral("hiányzik a mentés fejléce"));
    // Skips the comment lines with the database name and the time, whatever they say. The first
    // line that does not start with "-- " ends the header and must be the SET NAMES line.
    do next("hiányos fejléc");
    while (line.substr(0, 3) == "-- ");
    if (line != kSetNames) unknown();
    next("hiányos fejléc");
    if (line != kSqlMode) unknown();

    Outcome out;
    std::vector<Token> values;
    QString why;
    bool pending = false;  // line holds a line not yet taken
    for (size_t t = 0; t < fs.size(); ++t) {
        const Format& f = fs[t];
        // Asked before each table as well as after each INSERT, so that tables without rows can be
        // cancelled too. The table's index is passed on, which restoreBackup uses for its text.
        if (progress && !progress(int(t), in.position(), in.size())) {
            out.cancelled = true;
            return out;
        }
        // The line that ended the rows of the table before is already in line; reading another
        // here would lose it. Usually it is the blank line that writeBackup puts before each
        // table.
        if (!pending) next("hiányzó táblák");
        while (line.empty()) next("hiányzó táblák");
        for (size_t i = 0; i < f.create.size(); ++i) {
            if (i > 0) next("hiányos CREATE TABLE");
            // The comparison is exact, so a table with other columns or types never gets as far as
            // its rows.
            if (line != f.create[i])
                in.fail(in.line(), QStringLiteral("a(z) %1 tábla helyén ismeretlen utasítás: %2")
                                       .arg(f.table->name, lineText(line)));
        }
        qint64 count = 0;
        pending = false;
        while (in.next(line)) {
            // A line that is no INSERT of this table ends its rows and is kept for the next table
            // or the trailer.
            if (line.substr(0, f.insertPrefix.size()) != f.insertPrefix) {
                pending = true;
                break;
            }
            if (!f.withRows) unknown();
            const qint64 n = parseRows(f, line, values, why);
            if (n < 0) in.fail(in.line(), why);
            // The handler runs before the progress question, so a cancel may come after rows were
            // stored. They are counted in out, and removing them is left to restoreBackup.
            if (rows) rows(f, values, n);
            count += n;
            if (progress && !progress(int(t), in.position(), in.size())) {
                out.cancelled = true;
                out.tables.push_back({f.table->name, count});
                return out;
            }
        }
        out.tables.push_back({f.table->name, count});
    }
    if (!pending) next("a fájl hiányos, a vége hiányzik");
    while (line.empty()) next("a fájl hiányos, a vége hiányzik");
    // Built from the rows counted here; a missing or doubled INSERT line therefore shows even when
    // each line is well formed.
    const std::string trailer =
        std::string(kTrailerStart) + std::to_string(out.totalRows()) + std::string(kTrailerEnd);
    if (line.substr(0, kTrailerStart.size()) != kTrailerStart) unknown();
    if (line != trailer)
        in.fail(in.line(), QStringLiteral("a sorok száma nem egyezik a mentés végén írttal"));
    if (in.next(line)) unknown();
    // Shows the end of the work; the answer is ignored, as there is nothing left to cancel.
    if (progress) progress(int(fs.size()) - 1, in.size(), in.size());
    return out;
}

// The text of a string literal of the file, unescaped.
void unescape(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\\') {
            // Reading one character on needs no bounds check: scanString has already refused a
            // backslash at the end of a literal.
            switch (s[++i]) {
                case '0':
                    c = '\0';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 'Z':
                    c = '\032';
                    break;
                default:
                    c = s[i];
                    break;  // \\ \' \"
            }
        }
        out.push_back(c);
    }
}

// Returns the first cell of the first row, empty when there is no row or the cell is NULL. With
// all given, it also gets the first cell of each row, so an empty list means that no row came.
QByteArray selectOne(Connection& c, const QByteArray& sql, QStringList* all = nullptr) {
    QByteArray first;
    bool any = false;
    c.select(
        sql, [](const std::vector<FieldDef>&) {},
        [&](const std::string_view* cells, const bool* nulls) {
            const QByteArray v =
                nulls[0] ? QByteArray() : QByteArray(cells[0].data(), qsizetype(cells[0].size()));
            if (!any) first = v;
            any = true;
            if (all) *all << QString::fromUtf8(v);
        });
    return first;
}

// The restore's connection is opened without a database, so each table must be named together with
// its database.
QByteArray qualified(const QString& database, const schema::Table& t) {
    return (quoteIdentifier(database) + u'.' + quoteIdentifier(t.name)).toUtf8();
}

// The target of a restore: refused when any of its tables holds a row; made when missing; then
// every table of the program made in it where missing.
void prepareTarget(Connection& c, const QString& database) {
    QStringList schemas;
    selectOne(
        c,
        "SELECT SCHEMA_NAME FROM information_schema.schemata WHERE SCHEMA_NAME = " + c.quoteString(database),
        &schemas);
    // The exact comparison is made here because the server's own may ignore case and return a name
    // that differs from the one asked for.
    if (!schemas.contains(database)) {
        c.exec(schema::createDatabaseSql(database));
    } else {
        QStringList found;
        c.select(
            "SELECT TABLE_SCHEMA, TABLE_NAME FROM information_schema.tables WHERE TABLE_TYPE = 'BASE TABLE' "
            "AND "
            "TABLE_SCHEMA = " +
                c.quoteString(database),
            [](const std::vector<FieldDef>&) {},
            [&](const std::string_view* cells, const bool*) {
                // Names are compared exactly again, so only tables of this very database are
                // looked into.
                if (QString::fromUtf8(cells[0].data(), qsizetype(cells[0].size())) == database)
                    found << QString::fromUtf8(cells[1].data(), qsizetype(cells[1].size()));
            });
        // Looks at every base table found, also those the program does not know. One row is enough
        // to refuse; nothing has been changed in the database by then.
        for (const QString& table : found) {
            QStringList any;
            selectOne(
                c,
                ("SELECT 1 FROM " + quoteIdentifier(database) + u'.' + quoteIdentifier(table) + " LIMIT 1")
                    .toUtf8(),
                &any);
            if (!any.isEmpty())
                throw BackupError(
                    QStringLiteral("A(z) „%1” adatbázis nem üres (a(z) %2 táblában adatok vannak), "
                                   "a mentés csak üres vagy új adatbázisba tölthető vissza !")
                        .arg(database, table));
        }
    }
    // Goes through all tables of the schema, including the one that backupTables() leaves out.
    // Tables already there stay as they are.
    for (const auto& t : schema::tables()) c.exec(createIfNotExists(t, database));
}

// Empties the tables a restore wrote into, as they were before it.
void emptyTarget(Connection& c, const QString& database) {
    // May run only after prepareTarget has accepted the database: TRUNCATE removes every row, and
    // only that check makes sure that all of them came from the restore. It also commits at once
    // and cannot be rolled back.
    for (const Format& f : formats())
        c.exec(QString::fromUtf8("TRUNCATE TABLE " + qualified(database, *f.table)));
}

}  // namespace

// The QString is kept beside the UTF-8 text of what(), so that message() gives it back without a
// conversion.
BackupError::BackupError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

qint64 Outcome::totalRows() const {
    qint64 n = 0;
    for (const auto& t : tables) n += t.rows;
    return n;
}

// Every table of the schema but Config_zormina, in schema order, which is also the order in the
// file. The pointers lead into schema::tables(), whose elements must stay in place.
const std::vector<const schema::Table*>& backupTables() {
    static const std::vector<const schema::Table*> t = [] {
        std::vector<const schema::Table*> v;
        for (const auto& table : schema::tables())
            if (table.name != QLatin1String("Config_zormina")) v.push_back(&table);
        return v;
    }();
    return t;
}

// Control characters and those that file systems do not take in names become underscores: the
// database a/b gives zormina-a_b- and the time.
QString suggestedFileName(const QString& database, const QDateTime& when) {
    QString name = database;
    for (QChar& c : name)
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c)) c = u'_';
    return QStringLiteral("zormina-%1-%2.sql.gz").arg(name, when.toString(QStringLiteral("yyyy.MM.dd-HHmm")));
}

// Writes all tables from one snapshot. On a cancel or an exception the destructors roll the
// transaction back and drop the unfinished file, so no return path needs its own clean-up.
Outcome writeBackup(Connection& source, const QString& path, const Progress& progress) {
    const auto& fs = formats();
    const QByteArray database = selectOne(source, "SELECT DATABASE()");
    // The server's row counts are estimates, and an empty answer gives 0. Each progress call
    // therefore takes the larger of estimate and done as total: with 900 estimated and 1024 done
    // it reports 1024 of 1024.
    qint64 estimate =
        selectOne(source,
                  "SELECT SUM(TABLE_ROWS) FROM information_schema.tables WHERE TABLE_SCHEMA = DATABASE()")
            .toLongLong();

    GzipWriter file(path);
    std::string buf;
    buf.reserve(kFlushBytes + kStatementBytes);
    QString name = QString::fromUtf8(database);
    // A line end within the name would break the comment line, and readBackup would then meet a
    // line it does not know.
    for (QChar& c : name)
        if (c.unicode() < 0x20) c = u' ';
    buf.append(kMarker).append("\n-- Adatbázis: ").append(name.toStdString()).append("\n-- Készült: ");
    buf.append(QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd HH:mm:ss")).toStdString());
    buf.append("\n").append(kSetNames).append("\n").append(kSqlMode).append("\n");

    // One snapshot for every table: bookings stored meanwhile by other workstations are in the file
    // with their totals, or neither is.
    source.exec(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
    source.exec(QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY"));
    // Ends the transaction on every way out before the COMMIT. Errors are swallowed, because an
    // exception leaving a destructor ends the program.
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
        if (progress && !progress(what, done, std::max(estimate, done))) {
            out.cancelled = true;
            return out;
        }
        buf += '\n';
        for (const std::string& line : f.create) buf.append(line).append("\n");
        qint64 rows = 0;
        if (f.withRows) {
            bool stop = false;
            // An error in the row handler is kept and thrown again only after select has returned,
            // so that the result is still read to its end.
            std::exception_ptr failure;
            size_t statement = 0;  // bytes of the open INSERT statement; 0: none open
            char number[32];
            source.select(
                f.select,
                [&](const std::vector<FieldDef>& defs) {
                    // This check must come before the rows: the cells of Real and Key columns are
                    // copied below as 8-byte numbers, which holds only for the types demanded
                    // here.
                    bool same = defs.size() == f.kinds.size();
                    for (size_t i = 0; same && i < defs.size(); ++i)
                        same = defs[i].type == (f.kinds[i] == Kind::Text   ? FieldType::Text
                                                : f.kinds[i] == Kind::Real ? FieldType::Real
                                                                           : FieldType::Integer);
                    if (!same)
                        throw BackupError(
                            QStringLiteral(
                                "A(z) %1 tábla oszlopai eltérnek a programétól, a mentés nem készült el !")
                                .arg(f.table->name));
                },
                [&](const std::string_view* cells, const bool* nulls) {
                    if (stop) return;  // the rest of the result is read through and dropped
                    try {
                        // The growth of buf is added to statement, because buf itself may be
                        // emptied in the middle of a statement. A statement is closed at 1 MiB
                        // while buf goes out at 256 KiB, so a long one is spread over several
                        // writes.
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
                                case Kind::Text: {
                                    const std::string_view v = cells[i];
                                    const size_t at = buf.size();
                                    // Room for the worst case, every byte escaped, plus two
                                    // quotes. For O'k that is 8 bytes; the escaped text takes 4,
                                    // its closing zero is replaced by the quote, and the resize
                                    // below leaves 6.
                                    buf.resize(at + v.size() * 2 + 2);
                                    char* p = buf.data() + at;
                                    *p++ = '\'';
                                    const unsigned long n =
                                        mysql_escape_string(p, v.data(), (unsigned long)v.size());
                                    p[n] = '\'';
                                    buf.resize(at + n + 2);
                                    break;
                                }
                                case Kind::Real: {
                                    double d;
                                    std::memcpy(&d, cells[i].data(), sizeof d);
                                    // Without a precision, to_chars gives the shortest text that
                                    // reads back as the same double, with a point in any locale;
                                    // 32 characters are enough for it.
                                    buf.append(number, std::to_chars(number, number + sizeof number, d).ptr);
                                    break;
                                }
                                case Kind::Key: {
                                    long long k;
                                    std::memcpy(&k, cells[i].data(), sizeof k);
                                    buf.append(number, std::to_chars(number, number + sizeof number, k).ptr);
                                    break;
                                }
                            }
                        }
                        buf += ')';
                        statement += buf.size() - before;
                        if (statement >= kStatementBytes) {
                            buf += ";\n";
                            statement = 0;
                        }
                        if (buf.size() >= kFlushBytes) {
                            file.write(buf);
                            buf.clear();
                        }
                        // rows is raised even without a progress function, since it is also the
                        // count for the trailer. After a cancel the later rows are dropped by the
                        // test of stop.
                        if (++rows % kRowsPerReport == 0 && progress &&
                            !progress(what, done + rows, std::max(estimate, done + rows))) {
                            stop = true;
                            out.cancelled = true;
                        }
                    } catch (...) {
                        failure = std::current_exception();
                        stop = true;
                    }
                });
            if (failure) std::rethrow_exception(failure);
            if (out.cancelled) return out;
            // Closes the last statement, which stayed below the size limit; with statement at 0
            // there is none open, and a lone semicolon would be refused on reading.
            if (statement > 0) buf += ";\n";
            if (source.reconnects() != session)
                throw DbError(QStringLiteral("A kapcsolat a szerverrel megszakadt a mentés közben."));
        }
        out.tables.push_back({f.table->name, rows});
        done += rows;
    }
    source.exec(QStringLiteral("COMMIT"));
    // Set only after the COMMIT succeeded; if that throws, the ROLLBACK is still tried.
    snapshot.open = false;

    buf.append("\n")
        .append(kTrailerStart)
        .append(std::to_string(out.totalRows()))
        .append(kTrailerEnd)
        .append("\n");
    file.write(buf);
    // Until this call no file stands under the chosen name, so every check above must come before
    // it.
    file.finish();
    if (progress) progress(QStringLiteral("Adatbázis mentése"), done, done);
    return out;
}

// Needs no connection and changes nothing: without a row handler the values are only parsed and
// counted. Without a progress function it runs to the end.
Outcome checkBackup(const QString& path, const Progress& progress) {
    const QString what = QStringLiteral("Mentés ellenőrzése: %1").arg(fileName(path));
    return readBackup(path, {}, [&](int, qint64 position, qint64 size) {
        return !progress || progress(what, position, size);
    });
}

// Checks the file, prepares the target, then reads the file again and loads it. Cancelling during
// the check returns before the database is touched; after a cancel or an error during loading the
// tables are emptied again.
Outcome restoreBackup(Connection& connection, const QString& path, const QString& database,
                      const Progress& progress) {
    if (database.isEmpty()) throw BackupError(QStringLiteral("Adatbázis név nincs megadva !"));
    // The whole file first: nothing is written from a file that is not a whole, unaltered backup.
    const QString checking = QStringLiteral("Mentés ellenőrzése: %1").arg(fileName(path));
    // The file is read twice, so progress runs over twice its size: for 10 MB the check covers 0
    // to 10 of 20, the loading 10 to 20.
    const qint64 size = QFileInfo(path).size();
    Outcome checked = readBackup(path, {}, [&](int, qint64 position, qint64) {
        return !progress || progress(checking, position, 2 * size);
    });
    if (checked.cancelled) return checked;

    // Drops the closing semicolon, which belongs to the file's form and not to a single statement.
    // The mode is added to sessionStatements once and also run now, as the connection is already
    // open.
    const QString mode = QString::fromUtf8(kSqlMode.data(), qsizetype(kSqlMode.size() - 1));
    if (!connection.sessionStatements.contains(mode)) connection.sessionStatements << mode;
    connection.exec(mode);
    // Stays outside the try below on purpose: when it refuses a database that holds rows, the
    // error handling there would empty that database.
    prepareTarget(connection, database);

    const auto& fs = formats();
    std::vector<QByteArray> inserts;
    for (const Format& f : fs)
        inserts.push_back("INSERT INTO " + qualified(database, *f.table) + ' ' + f.columnList + " VALUES ");
    std::string text;
    QByteArray sql;
    auto load = [&](const Format& f, const std::vector<Token>& values, qint64) {
        // Every statement is the program's own: the table and columns from its definitions, each
        // value a NULL, a checked number or a string escaped again by the server's rules.
        connection.runUnit([&] {
            MYSQL* h = connection.handle();
            // The index comes from the address of f, which works only because readBackup passes an
            // element of formats() itself and not a copy. Starting from the bare prefix makes the
            // unit build the same statement each time it runs.
            sql = inserts[size_t(&f - fs.data())];
            const size_t n = f.kinds.size();
            for (size_t i = 0; i < values.size(); ++i) {
                const size_t c = i % n;
                // With three columns, i = 0 opens the first row, i = 3 closes it and opens the
                // second, and the others get a comma. The last bracket is added after the loop.
                sql += c == 0 ? (i == 0 ? "(" : "),(") : ",";
                const Token& v = values[i];
                switch (v.type) {
                    case Token::Null:
                        sql += "NULL";
                        break;
                    case Token::Number:
                        sql.append(v.text.data(), qsizetype(v.text.size()));
                        break;
                    case Token::String: {
                        unescape(v.text, text);
                        const qsizetype at = sql.size();
                        // Twice the length plus two quotes, as in writeBackup; the cut to the real
                        // length follows once the escaping has told it.
                        sql.resize(at + qsizetype(text.size()) * 2 + 2);
                        char* p = sql.data() + at;
                        *p++ = '\'';
                        const unsigned long m =
                            h ? mysql_real_escape_string(h, p, text.data(), (unsigned long)text.size())
                              : mysql_escape_string(p, text.data(), (unsigned long)text.size());
                        p[m] = '\'';
                        sql.resize(at + qsizetype(m) + 2);
                        break;
                    }
                }
            }
            sql += ')';
            connection.execute(sql);
        });
    };
    try {
        int current = -1;
        QString what;
        Outcome loaded = readBackup(path, load, [&](int table, qint64 position, qint64) {
            // The text is made only when the table changes, not for each INSERT.
            if (table != current) {
                current = table;
                what = QStringLiteral("Visszatöltés: %1 tábla").arg(fs[size_t(table)].table->name);
            }
            return !progress || progress(what, size + position, 2 * size);
        });
        // The reader stops at once on a cancel, with rows already stored. If emptying fails, the
        // handler below tries it once more and reports the error.
        if (loaded.cancelled) emptyTarget(connection, database);
        return loaded;
    } catch (const std::exception& e) {
        // The program's own errors carry their text as a QString; others give only what().
        const QString why = dynamic_cast<const BackupError*>(&e)
                                ? static_cast<const BackupError&>(e).message()
                            : dynamic_cast<const DbError*>(&e) ? static_cast<const DbError&>(e).message()
                                                               : QString::fromUtf8(e.what());
        // The first error is kept in why and shown in both cases; only the closing sentence
        // differs, telling whether rows may have been left in the tables.
        try {
            emptyTarget(connection, database);
        } catch (const DbError& again) {
            throw BackupError(
                QStringLiteral("Adatbázis visszatöltése nem sikerült !\n%1\nA(z) „%2” adatbázis tábláiban "
                               "visszatöltött sorok maradhattak (%3) !")
                    .arg(why, database, again.message()));
        }
        throw BackupError(
            QStringLiteral("Adatbázis visszatöltése nem sikerült !\n%1\nA(z) „%2” adatbázis táblái "
                           "üresen maradtak.")
                .arg(why, database));
    }
}

}  // namespace zormina::backup
