/*
 * Produces the parts of a change journal entry: JSON for a whole row or for the columns that
 * differ, the unit id and the workstation name, plus the times used to look back. rowJson and
 * changeJson choose the columns, appendValue formats each value by its column type, and
 * appendString does the escaping. changeJson leaves out whatever sameValue calls equal. Only
 * serverTime talks to the database, and it only reads.
 */
#include "journal.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSysInfo>
#include <charconv>
#include <cmath>

#include "connection.h"
#include "schema.h"
#include "storable_text.h"

namespace zormina {

namespace {

void appendString(QByteArray& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    for (const char ch : utf8) {
        // Unsigned, because where char is signed the bytes of a multi-byte UTF-8 character would
        // be negative and pass the c < 0x20 test. As it is, they are copied unescaped.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

void appendValue(QByteArray& out, FieldType type, const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        out += "null";
        return;
    }
    switch (type) {
        case FieldType::Text: appendString(out, v.toString()); return;
        case FieldType::Integer: out += QByteArray::number(v.toLongLong()); return;
        case FieldType::Real: {
            bool ok = false;
            const double d = v.toDouble(&ok);
            // JSON has no NaN or infinity, so such a value is written as null.
            if (!ok || !std::isfinite(d)) {
                out += "null";
                return;
            }
            char buf[32];
            // Without a precision, to_chars writes the shortest text that reads back as the same
            // double, whatever the locale: 0.1 stays "0.1". That takes at most 24 characters, so
            // the buffer is large enough.
            out.append(buf, std::to_chars(buf, buf + sizeof buf, d).ptr - buf);
            return;
        }
    }
}

}  // namespace

QByteArray journal::serverTime(Connection& c) {
    QByteArray now;
    c.select(
        "SELECT NOW(6)", [](const std::vector<FieldDef>&) {},
        [&](const std::string_view* cells, const bool*) {
            now = QByteArray(cells[0].data(), qsizetype(cells[0].size()));
        });
    return now;
}

std::optional<QString> journal::secondsBefore(QStringView stored, int seconds) {
    // Characters 0-9 are the date and 11-18 the time; a fraction is ignored. "2024-03-05
    // 00:01:00.5" less 120 seconds gives "2024-03-04 23:59:00".
    const QDateTime t(QDate::fromString(stored.left(10).toString(), QStringLiteral("yyyy-MM-dd")),
                      QTime::fromString(stored.mid(11, 8).toString(), QStringLiteral("HH:mm:ss")), Qt::UTC);
    if (!t.isValid()) return std::nullopt;
    return t.addSecs(-seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QByteArray jsonString(const QString& text) {
    QByteArray out;
    appendString(out, text);
    return out;
}

QByteArray newUnitId() {
    quint64 words[2];
    QRandomGenerator::system()->fillRange(words);
    // number() drops leading zeros, so each half is padded to 16 digits. Unpadded, the pairs 1, 23
    // and 12, 3 would both read "123".
    return QByteArray::number(words[0], 16).rightJustified(16, '0') +
           QByteArray::number(words[1], 16).rightJustified(16, '0');
}

QString workstationName() {
    QString name = QSysInfo::machineHostName();
    for (QChar& c : name)
        if (firstUnstorableCharacter(QString(c)) || c.unicode() < 0x20) c = u'?';
    return name.left(255);
}

bool isJournaled(const QString& table) {
    // If the journal itself were journaled, its entries would call for entries of their own.
    return table.compare(QLatin1String("Tmp"), Qt::CaseInsensitive) != 0 &&
           table.compare(QLatin1String(schema::kJournalTable), Qt::CaseInsensitive) != 0;
}

bool sameValue(FieldType type, const QVariant& a, const QVariant& b) {
    const bool aNull = !a.isValid() || a.isNull(), bNull = !b.isValid() || b.isNull();
    if (aNull || bNull) return aNull == bNull;
    switch (type) {
        case FieldType::Text: return a.toString() == b.toString();
        case FieldType::Integer: return a.toLongLong() == b.toLongLong();
        // Compared exactly, with no tolerance: 0.1 + 0.2 and 0.3 count as different.
        case FieldType::Real: return a.toDouble() == b.toDouble();
    }
    return false;
}

QByteArray rowJson(const std::vector<FieldDef>& fields, const std::vector<QVariant>& values, int keyColumn) {
    QByteArray out = "{";
    for (size_t i = 0; i < fields.size() && i < values.size(); ++i) {
        if (int(i) == keyColumn || !values[i].isValid() || values[i].isNull()) continue;
        // Tests the output, not i, since the first columns may have been skipped: anything beyond
        // "{" means a pair is already there.
        if (out.size() > 1) out += ',';
        appendString(out, fields[i].name);
        out += ':';
        appendValue(out, fields[i].type, values[i]);
    }
    out += '}';
    return out;
}

QByteArray changeJson(const std::vector<FieldDef>& columns, const std::vector<QVariant>& before,
                      const std::vector<QVariant>& after) {
    QByteArray out = "{";
    for (size_t i = 0; i < columns.size(); ++i) {
        // before and after are indexed without a bounds check, so both must be at least as long as
        // columns; rowJson stops at the shorter list instead. A value going from 10 to 12.5 is
        // written as [10,12.5].
        if (sameValue(columns[i].type, before[i], after[i])) continue;
        if (out.size() > 1) out += ',';
        appendString(out, columns[i].name);
        out += ":[";
        appendValue(out, columns[i].type, before[i]);
        out += ',';
        appendValue(out, columns[i].type, after[i]);
        out += ']';
    }
    // Only the opening brace is there, so no column differed; the empty result tells the caller
    // there is nothing to record.
    if (out.size() == 1) return QByteArray();
    out += '}';
    return out;
}

}  // namespace zormina
