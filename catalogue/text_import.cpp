#include "text_import.h"

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringDecoder>
#include <charconv>
#include <cmath>
#include <string>

#include "catalogue_kind.h"
#include "connection.h"
#include "dialogs.h"
#include "input_rules.h"
#include "schema.h"
#include "storable_text.h"
#include "long_task.h"

namespace zormina {

namespace {

const QString kCaption = QStringLiteral("Figyelem:");

// Windows-1250 from 0x80 to 0xFF. The unassigned 0x81, 0x83, 0x88, 0x90 and 0x98 keep their value.
constexpr char16_t kWindows1250High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Expects the byte-order mark already cut off. Stateless makes the call treat the bytes as a
// complete text, so a sequence cut short at the end is an error and not kept for a next call.
QString decodeWith(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder(bytes);
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }
// ASCII digits only, because readImportNumber narrows each accepted digit to a char;
// QChar::isDigit would let other scripts' digits through.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Characters of a text as the server counts them: a surrogate pair is one.
qsizetype characterCount(const QString& text) {
    // The size counts UTF-16 units, so a character outside the basic plane counts twice until its
    // low surrogate is taken off.
    qsizetype n = text.size();
    for (QChar c : text)
        if (c.isLowSurrogate()) --n;
    return n;
}

// The length of a CHAR(n) or VARCHAR(n) column of the schema; 0 when it has none.
int declaredLength(const QString& table, const QString& column) {
    const schema::Table* t = schema::findTable(table);
    if (!t) return 0;
    for (const schema::Column& c : t->columns) {
        if (c.name != column) continue;
        const qsizetype open = c.type.indexOf(u'(');
        const qsizetype close = c.type.indexOf(u')');
        if (open < 0 || close < open) return 0;
        // For "VARCHAR(50)" the brackets are at 7 and 10, so mid(8, 2) gives 50. Brackets holding
        // something other than one whole number give 0, which buildImportRow takes as no limit.
        return c.type.mid(open + 1, close - open - 1).toInt();
    }
    return 0;
}

ImportLayout::Column text(const char* table, const char* column) {
    const QString name = QString::fromLatin1(column);
    return {name, false, declaredLength(QString::fromLatin1(table), name)};
}

ImportLayout::Column number(const char* column) { return {QString::fromLatin1(column), true, 0}; }

// Stores one built row through the table's own append and post, so that a refused post gets the
// data module's question. A row that is given up is cancelled: nothing of it stays pending.
bool storeRow(Table& table, const QStringList& columns, const std::vector<QVariant>& row) {
    // An AbortError or a DbError costs only this row: control falls through to the cancel below
    // and the result is false.
    try {
        table.append();
        for (qsizetype i = 0; i < columns.size(); ++i) {
            Field f = table.fieldByName(columns[i]);
            const QVariant& v = row[size_t(i)];
            // An invalid variant is an empty amount. An empty text is still a valid QString
            // variant in Qt 6, so it goes to setAsString and not to setNull.
            if (!v.isValid() || v.isNull()) {
                f.setNull();
            } else if (v.typeId() == QMetaType::Double) {
                f.setAsFloat(v.toDouble());
            } else {
                f.setAsString(v.toString());
            }
        }
        table.post();
        return true;
    } catch (const AbortError&) {
    } catch (const RightsError&) {
        // The account may not store rows at all: no line would go.
        if (table.editing()) table.cancel();
        throw;
    } catch (const DbError&) {
    }
    if (table.editing()) table.cancel();
    return false;
}

}  // namespace

// ---- reading the file ---------------------------------------------------------------------------

QString decodeWindows1250(const QByteArray& bytes) {
    // Each byte gives exactly one character, so the full size is known beforehand and the loop
    // overwrites the whole uninitialized buffer.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (char b : bytes) {
        // A plain char may be signed; without the cast, bytes from 0x80 up could turn negative and
        // miss the table. Byte 0xF5 is looked up at index 117.
        const auto u = static_cast<unsigned char>(b);
        *d++ = u < 0x80 ? QChar(u) : QChar(kWindows1250High[u - 0x80]);
    }
    return out;
}

QString decodeImportText(const QByteArray& bytes) {
    const QByteArrayView all(bytes);
    if (all.startsWith("\xEF\xBB\xBF")) return decodeWith(QStringConverter::Utf8, all.sliced(3));
    if (all.startsWith("\xFF\xFE")) return decodeWith(QStringConverter::Utf16LE, all.sliced(2));
    if (all.startsWith("\xFE\xFF")) return decodeWith(QStringConverter::Utf16BE, all.sliced(2));
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(all);
    if (!utf8.hasError()) return text;
    // A file put together from sources of both encodings: each line is read in its own, so that
    // the UTF-8 lines are not stored as Windows-1250 look-alikes. A line break is the same byte in
    // both, and never part of a UTF-8 sequence.
    text.clear();
    text.reserve(bytes.size());
    for (qsizetype start = 0; start < all.size();) {
        qsizetype end = start;
        while (end < all.size() && all[end] != '\r' && all[end] != '\n') ++end;
        while (end < all.size() && (all[end] == '\r' || all[end] == '\n')) ++end;
        const QByteArrayView piece = all.sliced(start, end - start);
        QStringDecoder line(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString decoded = line(piece);
        text += line.hasError() ? decodeWindows1250(piece.toByteArray()) : decoded;
        start = end;
    }
    return text;
}

QStringList splitImportLines(const QString& text) {
    QStringList lines;
    const QStringView all(text);
    const qsizetype n = all.size();
    qsizetype start = 0;
    bool fieldStart = true;  // at the first character of a field
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = all[i];
        if (fieldStart && c == u'"') {
            // A quoted field runs to its closing quote, over line breaks too; "" stands for a quote.
            qsizetype q = all.indexOf(u'"', i + 1);
            while (q >= 0 && q + 1 < n && all[q + 1] == u'"') q = all.indexOf(u'"', q + 2);
            if (q >= 0) {
                // Stands on the closing quote; the loop's ++i goes on behind it, so breaks inside
                // the quotes are never seen as line ends.
                i = q;
            } else {
                // Never closed: no quote follows, and the line ends at the next break, so that the
                // lines after it are read on their own. (Its field fails the line.)
                qsizetype brk = i + 1;
                while (brk < n && all[brk] != u'\r' && all[brk] != u'\n') ++brk;
                // One before the break, so that ++i lands on the break itself and the code below
                // ends the line there.
                i = brk - 1;
            }
            fieldStart = false;
            continue;
        }
        // Only a quote right after a semicolon or a line break opens a quoted field; one in the
        // middle of a field is an ordinary character.
        fieldStart = c == u';';
        if (c != u'\r' && c != u'\n') continue;
        lines << text.mid(start, i - start);
        // CR LF is one break; without this step its LF would add an empty line.
        if (c == u'\r' && i + 1 < n && all[i + 1] == u'\n') ++i;
        start = i + 1;
        fieldStart = true;
    }
    if (start < n) lines << text.mid(start);
    return lines;
}

// ---- one line -----------------------------------------------------------------------------------

QStringList splitImportFields(QStringView line) {
    QStringList fields;
    const qsizetype n = line.size();
    // A blank line in the file therefore yields no fields and is counted as failed by importLines.
    if (n == 0) return fields;
    qsizetype i = 0;
    // At the top of each round i is below n, so line[i] exists. Example: "a;""b""";c gives the
    // field a;"b" and then the field c, the semicolon inside the quotes being skipped because the
    // search for it starts only after the closing quote.
    for (;;) {
        QString field;
        if (line[i] == u'"') {
            ++i;
            for (;;) {
                const qsizetype q = line.indexOf(u'"', i);
                if (q < 0) return {};  // no closing quote: the line cannot be read
                field += line.sliced(i, q - i);
                if (q + 1 < n && line[q + 1] == u'"') {
                    field += u'"';
                    i = q + 2;
                    continue;
                }
                i = q + 1;
                break;
            }
        }
        qsizetype end = line.indexOf(u';', i);
        if (end < 0) end = n;
        field += line.sliced(i, end - i);
        fields << field;
        if (end >= n) break;
        i = end + 1;
        // Leaving here also keeps the next round from reading line[n]. "a;" gives "a" and an empty
        // field.
        if (i == n) {  // a semicolon at the end: one more, empty field
            fields << QString();
            break;
        }
    }
    return fields;
}

// Walks the field once with i, collecting sign, digits and exponent, then has from_chars convert a
// rebuilt text. Each early return of r leaves ok false, which fails the line.
ImportNumber readImportNumber(QStringView field) {
    ImportNumber r;
    if (field.isEmpty()) {
        r.ok = true;
        return r;
    }
    qsizetype i = 0, n = field.size();
    while (i < n && isBlank(field[i])) ++i;
    while (n > i && isBlank(field[n - 1])) --n;
    bool negative = false;
    if (i < n && (field[i] == u'+' || field[i] == u'-')) negative = field[i++] == u'-';
    std::string whole, fraction;
    bool comma = false;
    // Stops at the first character that does not fit, such as a second comma, a full stop or a
    // blank between digits; the i != n test below then rejects the field.
    for (; i < n; ++i) {
        const QChar c = field[i];
        if (isDigit(c)) {
            (comma ? fraction : whole) += char(c.unicode());
        } else if (c == u',' && !comma) {
            comma = true;
        } else {
            break;
        }
    }
    // One side of the comma may be missing: ",5" is 0.5 and "5," is 5. A lone comma, a lone sign
    // or blanks only end here.
    if (whole.empty() && fraction.empty()) return r;
    std::string exponent;
    if (i < n && (field[i] == u'e' || field[i] == u'E')) {
        ++i;
        if (i < n && (field[i] == u'+' || field[i] == u'-')) exponent += char(field[i++].unicode());
        const size_t signs = exponent.size();
        while (i < n && isDigit(field[i])) exponent += char(field[i++].unicode());
        // No digit came after the e and its optional sign, as in "1e+".
        if (exponent.size() == signs) return r;
    }
    if (i != n) return r;
    // from_chars ignores the locale and wants a full stop, so "1,5e3" is rebuilt as "1.5e3" and
    // gives 1500. It refuses a leading plus, which is why the sign is kept apart.
    std::string s = (whole.empty() ? std::string("0") : whole) + '.' + (fraction.empty() ? std::string("0") : fraction);
    if (!exponent.empty()) s += 'e' + exponent;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A number outside the range of double, such as "1e999", fails its line.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return r;
    r.ok = true;
    r.value = negative ? -v : v;
    return r;
}

// ---- layouts ------------------------------------------------------------------------------------

const ImportLayout& baseCostImportLayout() {
    // Built once, on the first call, when text() looks the column lengths up in the schema; later
    // calls return the same object.
    static const ImportLayout layout{
        {text("Bazisktg", "NEV"), text("Bazisktg", "TIP"), text("Bazisktg", "KAT"), text("Bazisktg", "ME"),
         number("EGYSAR"), number("AFA"), number("BREGYSAR")},
        QStringLiteral("A beolvasandó fájlnak pontos vesszővel tagolt CSV fájlnak kell lennie "
                       "(Név;Típus;Kategória;Mennyiség egység;Egységár;ÁFA;Bruttó egységár) !")};
    return layout;
}

const ImportLayout& workTimeCostImportLayout() {
    static const ImportLayout layout{
        {text("Bazismiktg", "NEV"), text("Bazismiktg", "TIP"), text("Bazismiktg", "MEGYSEG"), number("EGYSEGAR")},
        QStringLiteral("A beolvasandó fájlnak pontos vesszővel tagolt CSV fájlnak kell lennie "
                       "(Név;Típus;Mennyiség egység;Egységár) !")};
    return layout;
}

const ImportLayout& importLayoutOf(const CatalogueKind& kind) {
    // The kind is recognised by its address, not its contents, so a copy of workTimeCostKind()
    // would get the base cost layout.
    return &kind == &workTimeCostKind() ? workTimeCostImportLayout() : baseCostImportLayout();
}

QStringList importColumnNames(const ImportLayout& layout) {
    QStringList names;
    for (const auto& c : layout.columns) names << c.name;
    // The order must match the two dates buildImportRow puts at the end of each row.
    names << QStringLiteral("ARFRDAT") << QStringLiteral("FELVDAT");
    return names;
}

std::optional<std::vector<QVariant>> buildImportRow(const ImportLayout& layout, const QStringList& fields,
                                                    const QString& today) {
    if (size_t(fields.size()) < layout.columns.size()) return std::nullopt;
    std::vector<QVariant> row;
    row.reserve(layout.columns.size() + 2);
    for (size_t i = 0; i < layout.columns.size(); ++i) {
        const ImportLayout::Column& c = layout.columns[i];
        const QString& f = fields[qsizetype(i)];
        if (c.number) {
            const ImportNumber v = readImportNumber(f);
            if (!v.ok) return std::nullopt;
            row.emplace_back(v.value ? QVariant(*v.value) : QVariant());
        } else {
            // A text longer than its column fails its line; it is never cut. So does a text with a
            // character that latin2 has no place for: the server would refuse it.
            if (c.maxLength > 0 && f.size() > c.maxLength && characterCount(f) > c.maxLength) return std::nullopt;
            if (firstUnstorableCharacter(f)) return std::nullopt;
            // Nor does a NUL or another control byte, which a name would hold unseen; a tab, and a
            // line break in a quoted field, are text.
            for (QChar ch : f)
                if (ch.unicode() < 0x20 && ch != u'\t' && ch != u'\r' && ch != u'\n') return std::nullopt;
            row.emplace_back(f);
        }
    }
    row.emplace_back(today);
    row.emplace_back(today);
    return row;
}

// ---- storing ------------------------------------------------------------------------------------

ImportCounts importLines(const ImportLayout& layout, Table& table, const QStringList& lines, int batchSize,
                         const ImportProgress& progress, const QString& fileName) {
    ImportCounts counts;
    const QStringList columns = importColumnNames(layout);
    const QString today = todayText();
    std::vector<std::vector<QVariant>> batch;
    batch.reserve(size_t(std::max(batchSize, 1)));
    // With a progress to keep painted, a batch is about a quarter of a second of work.
    constexpr qint64 kBatchMs = 250;
    constexpr int kFirstBatch = 2000, kLeastBatch = 500;
    int size = progress ? std::min(batchSize, kFirstBatch) : batchSize;
    QElapsedTimer batchTime;
    batchTime.start();
    // The counts as they stand after the last batch that went to the server.
    ImportCounts sent;
    // A server that cannot be reached refuses no line: the batch is the unit's to look up or run
    // again, after the table's post question. Its lines are not stored one by one, which would
    // store again a batch whose COMMIT answer was lost.
    auto unreachable = [&table](const DbError& e) {
        return Connection::isServerUnavailable(e.code()) && table.onPostError ? table.onPostError(table, e)
                                                                              : ErrorAction::Fail;
    };
    bool givenUp = false;
    auto flush = [&](int linesDone) {
        const qint64 rows = qint64(batch.size());
        if (!batch.empty()) {
            try {
                // The journal's entry of the batch: the file, and where in it the batch ends.
                QByteArray about = "\"beolvasott sorok\":" + QByteArray::number(linesDone);
                if (!fileName.isEmpty()) about = "\"fájl\":" + jsonString(fileName) + ',' + about;
                table.insertBatch(columns, batch, journal::kImport, about, unreachable);
                counts.stored += int(batch.size());
            } catch (const OutcomeUnknownError&) {
                // Given up while no server could tell whether the batch was stored.
                sent.unknown = int(batch.size());
                batch.clear();
                givenUp = true;
                return;
            } catch (const AbortError&) {
                // Given up at the question: the import ends after the batches stored before.
                batch.clear();
                givenUp = true;
                return;
            } catch (const RightsError&) {
                throw;
            } catch (const StoredAfterAllError&) {
                // A store given up in doubt was stored after all: the import ends before its lines.
                throw;
            } catch (const DbError& e) {
                if (Connection::isServerUnavailable(e.code())) throw;
                // Nothing of the batch was stored: each line now goes on its own, with the question.
                for (const auto& row : batch) ++(storeRow(table, columns, row) ? counts.stored : counts.failed);
            }
            batch.clear();
        }
        counts.lines = linesDone;
        sent = counts;
        if (progress && rows > 0) {
            const qint64 ms = std::max<qint64>(batchTime.elapsed(), 1);
            size = int(std::clamp<qint64>(rows * kBatchMs / ms, std::min(kLeastBatch, batchSize), batchSize));
        }
        batchTime.start();
    };
    const qint64 total = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (progress && !progress(i, total)) {
            // Given up: the lines of the batch not yet sent are not stored.
            sent.cancelled = true;
            return sent;
        }
        auto row = buildImportRow(layout, splitImportFields(lines[i]), today);
        if (!row) {
            ++counts.failed;
            continue;
        }
        batch.push_back(std::move(*row));
        if (int(batch.size()) >= size) flush(int(i + 1));
        if (givenUp) break;
    }
    if (!givenUp) flush(int(lines.size()));
    if (givenUp) {
        sent.cancelled = true;
        return sent;
    }
    return counts;
}

QString importSummary(const ImportCounts& counts) {
    return QStringLiteral("Beolvasva : %1 rekord.   Fellépett hibák száma : %2.").arg(counts.stored).arg(counts.failed);
}

QString importCancelledSummary(const ImportCounts& counts) {
    const QString done = QStringLiteral(
                             "Az importálás megszakítva ! A fájl első %1 sorából beolvasva : %2 rekord.   "
                             "Fellépett hibák száma : %3.")
                             .arg(counts.lines)
                             .arg(counts.stored)
                             .arg(counts.failed);
    if (counts.unknown > 0)
        return done + QStringLiteral(
                          " Az ezután következő %1 sorról nem állapítható meg, hogy tárolódott-e, mert a "
                          "kiszolgáló nem érhető el. A további sorok nem kerültek tárolásra.")
                          .arg(counts.unknown);
    return done + QStringLiteral(" A további sorok nem kerültek tárolásra.");
}

QString importFileFilter() { return QStringLiteral("CSV fájlok (*.csv);;TXT fájlok (*.txt)"); }

bool importTextFile(QWidget* parent, const ImportLayout& layout, Table& table) {
    const QString path = dialogs().openFileName(parent, QString(), QString(), importFileFilter());
    if (path.isEmpty()) return false;
    std::optional<LongTask> task(std::in_place, parent, QStringLiteral("Importálás: ") + QFileInfo(path).fileName());
    QFile file(path);
    QByteArray bytes;
    // Only a plain file is read: a named pipe or a device would hold the window until a sender
    // comes, or never end.
    bool read = QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly) && !file.isSequential();
    if (read) {
        bytes = file.readAll();
        read = file.error() == QFileDevice::NoError;
    }
    if (!read) {
        task.reset();
        dialogs().message(kCaption, QStringLiteral("A fájl nem olvasható !"));
        return false;
    }
    const QStringList lines = splitImportLines(decodeImportText(bytes));
    bytes.clear();
    if (lines.isEmpty()) {
        task.reset();
        dialogs().message(kCaption, QStringLiteral("A fájl nem tartalmaz adatokat !"));
        return false;
    }
    const ImportCounts counts = importLines(
        layout, table, lines, kImportBatchSize, [&task](qint64 done, qint64 total) { return task->step(done, total); },
        QFileInfo(path).fileName());
    task.reset();
    dialogs().message(kCaption, counts.cancelled ? importCancelledSummary(counts) : importSummary(counts));
    if (counts.failed > 0) dialogs().message(kCaption, layout.formatMessage);
    return true;
}

}  // namespace zormina
