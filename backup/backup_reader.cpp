#include "backup_reader.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTime>
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "gzip_lines.h"
#include "storable_text.h"

namespace zormina::backup {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The longest run of digits before or after the point of a number a backup writes (a double's
// shortest form has 17 significant digits, and a few zeros when it is written without exponent).
constexpr size_t kNumberDigits = 25;

// A string literal as mysql_escape_string writes it: nothing but the escapes it makes.
bool scanString(std::string_view s, size_t& pos) {
    if (pos >= s.size() || s[pos] != '\'') return false;
    for (size_t i = pos + 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\'') {
            pos = i + 1;
            return true;
        }
        if (c == '\\') {
            if (++i >= s.size()) return false;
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
    if (i == digits || i - digits > kNumberDigits) return false;
    if (i < s.size() && s[i] == '.') {
        const size_t d = ++i;
        while (i < s.size() && isDigit(s[i])) ++i;
        if (i == d || i - d > kNumberDigits) return false;
    }
    if (i < s.size() && s[i] == 'e') {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const size_t d = i;
        while (i < s.size() && isDigit(s[i])) ++i;
        if (i == d || i - d > 3) return false;
    }
    pos = i;
    return true;
}

// The key: a whole number the INT column holds, from -2147483648 to 2147483647.
bool scanKey(std::string_view s, size_t& pos, std::int32_t& key) {
    size_t i = pos;
    if (i < s.size() && s[i] == '-') ++i;
    const size_t digits = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == digits || i - digits > 10) return false;
    long long v = 0;
    std::from_chars(s.data() + digits, s.data() + i, v);
    if (i > digits && s[pos] == '-') v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    key = std::int32_t(v);
    pos = i;
    return true;
}

// Whether a number that a double cannot hold is too large (rather than too small, which the server
// takes as 0): its first significant digit stands at a power of ten of 0 or more.
bool tooLarge(std::string_view n) {
    size_t i = n[0] == '-' ? 1 : 0;
    long long power = -1;
    bool seen = false;
    for (; i < n.size() && isDigit(n[i]); ++i) {
        if (seen)
            ++power;
        else if (n[i] != '0')
            seen = true, power = 0;
    }
    if (i < n.size() && n[i] == '.') {
        long long zeros = 0;
        for (++i; i < n.size() && isDigit(n[i]); ++i) {
            if (!seen && n[i] == '0')
                ++zeros;
            else if (!seen)
                seen = true, power = -zeros - 1;
        }
    }
    if (!seen) return false;
    if (i < n.size() && n[i] == 'e') {
        ++i;
        const bool negative = n[i] == '-';
        if (n[i] == '-' || n[i] == '+') ++i;
        int e = 0;
        std::from_chars(n.data() + i, n.data() + n.size(), e);
        power += negative ? -e : e;
    }
    return power >= 0;
}

QString lineText(std::string_view line) {
    QString t = QString::fromUtf8(line.data(), qsizetype(std::min<size_t>(line.size(), 40)));
    return line.size() > 40 ? t + QStringLiteral("…") : t;
}

// The keys of one table as they are read, to find one that comes again. Keys that come in rising
// order, as a backup writes them, take 4 bytes each and a repeat among them is seen at once; others
// take 8, with their line, and are sorted at the end of the table.
class KeySet {
  public:
    // Takes the key of a row on line; false when the key came before.
    bool add(std::int32_t key, qint64 line) {
        if (others_.empty() && (rising_.empty() || key > rising_.back())) {
            rising_.push_back(key);
            return true;
        }
        if (std::binary_search(rising_.begin(), rising_.end(), key)) return false;
        others_.push_back(std::uint64_t(std::uint32_t(key) ^ 0x80000000u) << 32 |
                          std::uint32_t(std::min<qint64>(line, UINT32_MAX)));
        return true;
    }
    // A key that came again among those not in rising order, and the first line it came again on
    // (line 0: none came again). Empties the set.
    struct Repeat {
        qint64 line = 0;
        std::int32_t key = 0;
    };
    Repeat finish() {
        Repeat first;
        std::sort(others_.begin(), others_.end());
        for (size_t i = 1; i < others_.size(); ++i)
            if (others_[i] >> 32 == others_[i - 1] >> 32) {
                const qint64 line = qint64(others_[i] & 0xFFFFFFFFu);
                if (first.line == 0 || line < first.line)
                    first = {line, std::int32_t(std::uint32_t(others_[i] >> 32) ^ 0x80000000u)};
            }
        std::vector<std::int32_t>().swap(rising_);
        std::vector<std::uint64_t>().swap(others_);
        return first;
    }

  private:
    std::vector<std::int32_t> rising_;
    std::vector<std::uint64_t> others_;
};

// Checks the statements of one table and its values against their columns.
class StatementCheck {
  public:
    // Parses the rows of one INSERT statement of f after its prefix into values, each checked
    // against its column; returns the rows, or -1 with why set when the statement is not one a
    // backup writes or a value is not one its column takes.
    qint64 parseRows(const Format& f, std::string_view s, qint64 line, std::vector<Token>& values,
                     QString& why) {
        values.clear();
        size_t pos = f.insertPrefix.size();
        qint64 rows = 0;
        const size_t n = f.kinds.size();
        for (;;) {
            if (pos >= s.size() || s[pos] != '(') {
                why = QStringLiteral("sor kezdete hiányzik");
                return -1;
            }
            ++pos;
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
                std::int32_t key = 0;
                if (k != Kind::Key && s.substr(pos, 4) == "NULL") {
                    pos += 4;
                    values.push_back({Token::Null, {}});
                } else if (k == Kind::Text && scanString(s, pos)) {
                    values.push_back({Token::String, s.substr(start + 1, pos - start - 2)});
                    if (!textFits(f, c, values.back().text, why)) return -1;
                } else if ((k == Kind::Real || k == Kind::Float) && scanNumber(s, pos)) {
                    values.push_back({Token::Number, s.substr(start, pos - start)});
                    if (!numberFits(f, c, values.back().text, why)) return -1;
                } else if (k == Kind::Integer && scanKey(s, pos, key)) {
                    values.push_back({Token::Number, s.substr(start, pos - start)});
                } else if (k == Kind::DateTime && scanString(s, pos)) {
                    values.push_back({Token::String, s.substr(start + 1, pos - start - 2)});
                    if (!momentFits(f, c, values.back().text, why)) return -1;
                } else if (k == Kind::Key && scanKey(s, pos, key)) {
                    values.push_back({Token::Number, s.substr(start, pos - start)});
                    if (!keys.add(key, line)) {
                        why = repeatedKey(f, key);
                        return -1;
                    }
                } else {
                    why = QStringLiteral("hibás érték a(z) %1 oszlopban").arg(f.names[c]);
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
            if (pos + 1 == s.size() && s[pos] == ';') return rows;
            why = QStringLiteral("ismeretlen szöveg az utasítás végén");
            return -1;
        }
    }

    static QString repeatedKey(const Format& f, qint64 key) {
        return QStringLiteral("a(z) %1 táblában ismétlődő AZ kulcs: %2").arg(f.table->name).arg(key);
    }

    KeySet keys;

  private:
    // A text goes into its column as the server converts it to latin2: whole UTF-8, every
    // character one that latin2 holds, no more characters than the column's length.
    bool textFits(const Format& f, size_t c, std::string_view escaped, QString& why) {
        std::string_view text = escaped;
        if (std::memchr(escaped.data(), '\\', escaped.size())) {
            unescape(escaped, text_);
            text = text_;
        }
        qsizetype characters = qsizetype(text.size());
        if (std::any_of(text.begin(), text.end(), [](char ch) { return ch & 0x80; })) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            wide_.resize(qsizetype(text.size()));
            const QChar* end =
                utf8.appendToBuffer(wide_.data(), QByteArrayView(text.data(), qsizetype(text.size())));
            wide_.resize(end - wide_.constData());
            if (utf8.hasError()) {
                why = QStringLiteral("hibás UTF-8 kódolású szöveg a(z) %1 oszlopban").arg(column(f, c));
                return false;
            }
            if (const auto ch = firstUnstorableCharacter(wide_)) {
                why = QStringLiteral("a(z) %1 oszlopban nem tárolható karakter: „%2”").arg(column(f, c), *ch);
                return false;
            }
            characters = wide_.size();
        }
        if (characters > f.lengths[c]) {
            why = QStringLiteral("a(z) %1 oszlopba túl hosszú szöveg (%2 karakter, legfeljebb %3)")
                      .arg(column(f, c))
                      .arg(characters)
                      .arg(f.lengths[c]);
            return false;
        }
        return true;
    }

    // A number goes into its column when a double holds it (one too small for it the server takes
    // as 0) and, in a single-precision column, when that holds it too.
    static bool numberFits(const Format& f, size_t c, std::string_view n, QString& why) {
        double d = 0;
        const auto r = std::from_chars(n.data(), n.data() + n.size(), d);
        const bool fits =
            r.ec == std::errc::result_out_of_range
                ? !tooLarge(n)
                : r.ec == std::errc() && (f.kinds[c] != Kind::Float || (d <= FLT_MAX && d >= -FLT_MAX));
        if (!fits)
            why = QStringLiteral("a(z) %1 oszlopba nem tárolható szám: %2")
                      .arg(column(f, c), QString::fromLatin1(n.data(), qsizetype(n.size())));
        return fits;
    }

    // A moment as the server writes a DATETIME(6): 2026-12-16 23:05:01, with up to six digits of the
    // second after a point; a day and a time that exist.
    static bool momentFits(const Format& f, size_t c, std::string_view t, QString& why) {
        const QString text = QString::fromLatin1(t.data(), qsizetype(t.size()));
        static const QRegularExpression form(QStringLiteral(R"(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})(\.\d{1,6})?$)"));
        const auto m = form.match(text);
        if (m.hasMatch() && QDate::fromString(m.captured(1).left(10), QStringLiteral("yyyy-MM-dd")).isValid() &&
            QTime::fromString(m.captured(1).mid(11), QStringLiteral("HH:mm:ss")).isValid())
            return true;
        why = QStringLiteral("a(z) %1 oszlopba nem tárolható időpont: %2").arg(column(f, c), text.left(40));
        return false;
    }

    static QString column(const Format& f, size_t c) { return f.table->name + u'.' + f.names[c]; }

    std::string text_;
    QString wide_;
};

}  // namespace

void unescape(std::string_view s, std::string& out) {
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        // The text up to the next escape at once, then the escaped character.
        const void* escape = std::memchr(s.data() + i, '\\', s.size() - i);
        const size_t plain = escape ? size_t(static_cast<const char*>(escape) - s.data()) : s.size();
        out.append(s.data() + i, plain - i);
        if (plain + 1 >= s.size()) break;
        switch (const char c = s[plain + 1]) {
            case '0':
                out.push_back('\0');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 'Z':
                out.push_back('\032');
                break;
            default:
                out.push_back(c);  // \\ \' \"
                break;
        }
        i = plain + 2;
    }
}

Outcome readBackup(GzipLines& in, const RowsHandler& rows, const ReadProgress& progress) {
    const auto& fs = formats();
    Outcome out;
    for (const Format& f : fs) out.tables.push_back({f.table->name, 0});
    int current = -1;  // the table being read
    std::string_view line;
    auto next = [&](const char* missing) {
        if (!in.next(line)) in.fail(in.line() + 1, QString::fromUtf8(missing));
    };
    // A line that is not the one a backup writes there.
    auto unknown = [&](size_t expected) {
        if (line.empty()) in.fail(in.line(), QStringLiteral("váratlan üres sor"));
        if (expected < fs.size())
            in.fail(in.line(), QStringLiteral("a(z) %1 tábla helyén ismeretlen utasítás: %2")
                                   .arg(fs[expected].table->name, lineText(line)));
        in.fail(in.line(), QStringLiteral("ismeretlen utasítás: %1").arg(lineText(line)));
    };
    in.onPiece = [&] { return !progress || progress(current, in.position(), in.size()); };

    try {
        next("üres fájl");
        const int version = line == kMarker ? kVersion : line == kMarkerV1 ? 1 : 0;
        if (version == 0) {
            // "-- Zormina adatbázis mentés, " and a version this program does not know.
            const std::string_view named = kMarker.substr(0, kMarker.rfind(", ") + 2);
            if (line.substr(0, named.size()) == named)
                in.fail(in.line(), QStringLiteral("a mentés a program egy újabb változatával készült: %1")
                                       .arg(lineText(line)));
            in.fail(in.line(), QStringLiteral("hiányzik a mentés fejléce"));
        }
        for (int comments = 0;; ++comments) {
            next("hiányos fejléc");
            if (line.substr(0, 3) != "-- ") break;
            if (comments == kHeaderComments)
                in.fail(in.line(), QStringLiteral("túl sok megjegyzés a fejlécben"));
        }
        if (line != kSetNames) unknown(fs.size());
        next("hiányos fejléc");
        if (line != kSqlMode) unknown(fs.size());

        StatementCheck check;
        std::vector<Token> values;
        QString why;
        qint64 total = 0;
        size_t expected = 0;  // the tables before it are behind
        next("a fájl hiányos, a vége hiányzik");
        for (;;) {
            // The one empty line a backup writes here, then a table's CREATE TABLE or the last line.
            if (line.empty()) next("a fájl hiányos, a vége hiányzik");
            if (line.substr(0, kTrailerStart.size()) == kTrailerStart) break;
            size_t t = expected;
            while (t < fs.size() && line != fs[t].createLine(0, version)) ++t;
            if (t == fs.size()) unknown(expected);
            const Format& f = fs[t];
            expected = t + 1;
            for (size_t i = 1; i < f.create.size(); ++i) {
                next("hiányos CREATE TABLE");
                if (line != f.createLine(i, version))
                    in.fail(in.line(), QStringLiteral("a(z) %1 tábla helyén ismeretlen utasítás: %2")
                                           .arg(f.table->name, lineText(line)));
            }
            current = int(t);
            if (progress && !progress(current, in.position(), in.size())) throw ReadStopped{};
            qint64 count = 0;
            for (;;) {
                next("a fájl hiányos, a vége hiányzik");
                if (line.substr(0, f.insertPrefix.size()) != f.insertPrefix) break;
                const qint64 n = check.parseRows(f, line, in.line(), values, why);
                if (n < 0) in.fail(in.line(), why);
                count += n;
                out.tables[t].rows = count;
                if (rows) rows(f, values, n);
                if (progress && !progress(current, in.position(), in.size())) throw ReadStopped{};
            }
            if (const auto repeat = check.keys.finish(); repeat.line > 0)
                in.fail(repeat.line, StatementCheck::repeatedKey(f, repeat.key));
            total += count;
        }
        const std::string trailer =
            std::string(kTrailerStart) + std::to_string(total) + std::string(kTrailerEnd);
        if (line != trailer)
            in.fail(in.line(), QStringLiteral("a sorok száma nem egyezik a mentés végén írttal"));
        if (in.next(line)) unknown(fs.size());
    } catch (const ReadStopped&) {
        out.cancelled = true;
        return out;
    }
    if (progress) progress(current, in.size(), in.size());
    return out;
}

Outcome readBackupData(QIODevice& device, const QString& name, const RowsHandler& rows,
                       const ReadProgress& progress) {
    GzipLines in(device, name);
    return readBackup(in, rows, progress);
}

Outcome checkBackup(const QString& path, const Progress& progress) {
    const QString what = QStringLiteral("Mentés ellenőrzése: %1").arg(fileName(path));
    return readBackupFile(path, {}, [&](int, qint64 position, qint64 size) {
        return !progress || progress(what, position, size);
    });
}

Outcome readBackupFile(const QString& path, const RowsHandler& rows, const ReadProgress& progress) {
    // Only a plain file: opening a named pipe waits for a sender, and a restore reads its file twice.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw BackupError(
            QStringLiteral("A mentés fájl nem olvasható: %1 (nem közönséges fájl) !").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BackupError(
            QStringLiteral("A mentés fájl nem olvasható: %1 (%2) !").arg(path, file.errorString()));
    return readBackupData(file, fileName(path), rows, progress);
}

}  // namespace zormina::backup
