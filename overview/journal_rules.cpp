/*
 * Builds the SQL that reads the change journal and turns its stored values into text for people.
 * planOf translates a filter into conditions and bound values once, and the page, stretch and
 * count statements are all put together from it, so they agree on which entries belong to the
 * filter. stretchEndSql finds a key that pageSql can take as its bound, which lets a slow search
 * go on in pieces. On the text side, changeParts parses the stored data with JsonReader and
 * renders the resulting tree with shown. The functions keep no state between calls.
 */
#include "journal_rules.h"

#include <QLocale>
#include <QTextDocument>
#include <algorithm>
#include <vector>

#include "connection.h"
#include "number_format.h"
#include "overview_rules.h"
#include "schema.h"
#include "storable_text.h"

namespace zormina::journal {

namespace {

// ---- JSON, read in the order it was written --------------------------------------------------------

struct JsonMember;

// A parsed value of any kind; type tells which of the other fields counts. The defaults matter to
// the reader: a fresh value is already null and its boolean already false.
struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    QString text;
    std::vector<JsonValue> items;
    // A member of its own kind rather than a std::pair, which may not hold a type still being
    // declared (some standard libraries refuse it).
    std::vector<JsonMember> members;
};

struct JsonMember {
    QString name;
    JsonValue value;
};

// A reader of one JSON text (RFC 8259). The journal's values come from outside the program too: a
// text that is no JSON, or nests deeper than any entry does, is refused as a whole.
class JsonReader {
public:
    // Keeps pointers into the text without copying it, so the text must outlive the reader and
    // stay unchanged.
    explicit JsonReader(const QString& text) : p_(text.constData()), end_(text.constData() + text.size()) {}

    // Takes one value with blanks around it. Anything left after it refuses the text, so "1 2"
    // gives nothing rather than 1.
    std::optional<JsonValue> document() {
        JsonValue v;
        if (!value(v, 0)) return std::nullopt;
        skipBlanks();
        if (p_ != end_) return std::nullopt;
        return v;
    }

private:
    // Objects and arrays are read by recursion, so this bounds the stack that a text can use. The
    // outermost value has depth 0; one at depth 65 is refused.
    static constexpr int kMaxDepth = 64;

    void skipBlanks() {
        while (p_ != end_ && (*p_ == u' ' || *p_ == u'\t' || *p_ == u'\n' || *p_ == u'\r')) ++p_;
    }

    bool literal(QStringView word) {
        // The length is tested first, so a text cut short, such as "tru", is refused without
        // reading past its end.
        if (end_ - p_ < word.size() || QStringView(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    // Chooses the kind by the first character after the blanks. It expects a freshly made v, since
    // the cases for false and null leave the defaults standing. A character that starts nothing
    // known ends up in number, which refuses it.
    bool value(JsonValue& v, int depth) {
        if (depth > kMaxDepth) return false;
        skipBlanks();
        if (p_ == end_) return false;
        switch (p_->unicode()) {
            case '{': return object(v, depth);
            case '[': return array(v, depth);
            case '"':
                v.type = JsonValue::Type::String;
                return string(v.text);
            case 't':
                v.type = JsonValue::Type::Bool;
                v.boolean = true;
                return literal(u"true");
            case 'f':
                v.type = JsonValue::Type::Bool;
                return literal(u"false");
            case 'n': return literal(u"null");
            default: return number(v);
        }
    }

    bool object(JsonValue& v, int depth) {
        v.type = JsonValue::Type::Object;
        ++p_;
        skipBlanks();
        // The empty object is settled before the loop. Within the loop a name must follow each
        // comma, so {"a":1,} is refused.
        if (p_ != end_ && *p_ == u'}') {
            ++p_;
            return true;
        }
        for (;;) {
            skipBlanks();
            QString name;
            if (p_ == end_ || *p_ != u'"' || !string(name)) return false;
            skipBlanks();
            if (p_ == end_ || *p_ != u':') return false;
            ++p_;
            JsonValue member;
            if (!value(member, depth + 1)) return false;
            // Members are appended as they come, so their order is kept and a name given twice
            // stays twice.
            v.members.push_back({std::move(name), std::move(member)});
            skipBlanks();
            if (p_ == end_) return false;
            if (*p_ == u'}') {
                ++p_;
                return true;
            }
            if (*p_ != u',') return false;
            ++p_;
        }
    }

    bool array(JsonValue& v, int depth) {
        v.type = JsonValue::Type::Array;
        ++p_;
        skipBlanks();
        // As with objects, the empty array is taken here; after a comma a value must follow, so
        // [1,] fails when number meets the bracket.
        if (p_ != end_ && *p_ == u']') {
            ++p_;
            return true;
        }
        for (;;) {
            JsonValue item;
            if (!value(item, depth + 1)) return false;
            v.items.push_back(std::move(item));
            skipBlanks();
            if (p_ == end_) return false;
            if (*p_ == u']') {
                ++p_;
                return true;
            }
            if (*p_ != u',') return false;
            ++p_;
        }
    }

    static int hexDigit(QChar c) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') return u - '0';
        if (u >= 'a' && u <= 'f') return u - 'a' + 10;
        if (u >= 'A' && u <= 'F') return u - 'A' + 10;
        return -1;
    }

    // Reads from the opening quote, where p_ must stand, to just after the closing one, appending
    // to out. On failure out may hold a part of the string, which does no harm as the whole
    // document is then refused.
    bool string(QString& out) {
        ++p_;  // the opening quote
        for (;;) {
            if (p_ == end_) return false;
            const QChar c = *p_++;
            if (c == u'"') return true;
            // A bare control character is not allowed in a JSON string; a line break has to come
            // as an escape.
            if (c.unicode() < 0x20) return false;
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (p_ == end_) return false;
            const QChar e = *p_++;
            switch (e.unicode()) {
                case '"': out += u'"'; break;
                case '\\': out += u'\\'; break;
                case '/': out += u'/'; break;
                case 'b': out += u'\b'; break;
                case 'f': out += u'\f'; break;
                case 'n': out += u'\n'; break;
                case 'r': out += u'\r'; break;
                case 't': out += u'\t'; break;
                case 'u': {
                    // All four digits must be there before p_[i] is read below.
                    if (end_ - p_ < 4) return false;
                    int code = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int d = hexDigit(p_[i]);
                        if (d < 0) return false;
                        code = code * 16 + d;
                    }
                    p_ += 4;
                    // A surrogate pair is two escapes; UTF-16 holds them as they are.
                    out += QChar(char16_t(code));
                    break;
                }
                default: return false;
            }
        }
    }

    // Walks over the number by JSON's grammar first and converts afterwards, so forms that a
    // converter might accept but JSON does not, such as "+1", ".5" or "1.", are refused.
    bool number(JsonValue& v) {
        const QChar* start = p_;
        auto digits = [&] {
            const QChar* at = p_;
            while (p_ != end_ && p_->unicode() >= '0' && p_->unicode() <= '9') ++p_;
            return p_ != at;
        };
        if (p_ != end_ && *p_ == u'-') ++p_;
        // A leading zero stands alone: in "01" the number ends after the 0, and the 1 left over
        // makes the caller refuse the text.
        if (p_ != end_ && *p_ == u'0')
            ++p_;
        else if (!digits())
            return false;
        if (p_ != end_ && *p_ == u'.') {
            ++p_;
            if (!digits()) return false;
        }
        if (p_ != end_ && (*p_ == u'e' || *p_ == u'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == u'+' || *p_ == u'-')) ++p_;
            if (!digits()) return false;
        }
        bool ok = false;
        v.type = JsonValue::Type::Number;
        // The C locale reads the point as the decimal sign whatever the user's own locale is.
        v.number = QLocale::c().toDouble(QStringView(start, p_ - start), &ok);
        return ok;
    }

    const QChar* p_;
    const QChar* end_;
};

// Renders a value for reading, going down into arrays and objects. Null becomes an empty text,
// which words later leaves out.
QString shown(const JsonValue& v) {
    switch (v.type) {
        case JsonValue::Type::Null: return QString();
        case JsonValue::Type::Bool: return v.boolean ? QStringLiteral("igen") : QStringLiteral("nem");
        case JsonValue::Type::Number: return formatAmount(v.number);
        case JsonValue::Type::String: return v.text;
        case JsonValue::Type::Array: {
            QStringList items;
            // A null item keeps its place as an empty text: ["a",null,"b"] gives "a, , b".
            for (const JsonValue& i : v.items) items << shown(i);
            return items.join(QStringLiteral(", "));
        }
        case JsonValue::Type::Object: {
            QStringList members;
            // Null members are left out here, unlike null items of an array: {"a":"x","b":null}
            // gives "(a: x)".
            for (const auto& [name, value] : v.members)
                if (value.type != JsonValue::Type::Null) members << name + QStringLiteral(": ") + shown(value);
            return u'(' + members.join(QStringLiteral(", ")) + u')';
        }
    }
    return QString();
}

// The first `most` characters of a text and "…", if it is longer; a character of two code units is
// kept whole or left out.
QString cut(const QString& text, qsizetype most) {
    if (text.size() <= most) return text;
    // The ellipsis comes on top of the count, so a result can be one code unit longer than `most`.
    qsizetype n = most;
    if (text[n - 1].isHighSurrogate()) --n;
    return text.left(n) + QStringLiteral("…");
}

// The words of a part, those that are empty left out.
QString words(std::initializer_list<QString> parts) {
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty()) kept << p;
    return kept.join(u' ');
}

// ---- the filter ---------------------------------------------------------------------------------------

QString column(const char* name) { return quoteIdentifier(QString::fromLatin1(name)); }

// The conditions of a filter: those its index serves, and the others.
struct Plan {
    QString index;
    // Conditions that the chosen index can narrow by; stretchEndSql uses these alone.
    QStringList served;
    // Conditions tested entry by entry. If there are any, searchesInStretches tells the reader to
    // go in stretches.
    QStringList others;
    QVariantMap params;
};

QString stampOf(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"); }

// The text as it stands inside a JSON string: its backslashes and quotes escaped.
QString asInJson(const QString& text) {
    QString t = text;
    // Backslashes first: the other way round, the ones added before quotes would be doubled as
    // well.
    t.replace(u'\\', QStringLiteral("\\\\"));
    t.replace(u'"', QStringLiteral("\\\""));
    return t;
}

// The text with a decimal comma between two digits as a decimal point, as JSON writes numbers
// ("1200,5" is shown for 1200.5).
QString withDecimalPoints(const QString& text) {
    QString t = text;
    // Starts at 1 and stops before the last character, so both neighbours exist. "1,2,3" becomes
    // "1.2.3", while "1, 2" stays as it is.
    for (qsizetype i = 1; i + 1 < t.size(); ++i)
        if (t[i] == u',' && t[i - 1].isDigit() && t[i + 1].isDigit()) t[i] = u'.';
    return t;
}

// Sorts the filter's conditions by whether the index serves them, and picks that index: TABLAIDO
// when a table is given, FIOKIDO for a single account without a table, otherwise IDO. The filter's
// values go into params under the names used in the conditions, not into the SQL text.
Plan planOf(const Filter& f) {
    Plan p;
    p.index = QStringLiteral("IDO");
    // An entry without its time has no place in the order: it is neither shown nor counted.
    p.served << column("IDO") + QStringLiteral(" IS NOT NULL");
    if (f.from) {
        p.served << column("IDO") + QStringLiteral(" >= :dayFrom");
        p.params[QStringLiteral("dayFrom")] = stampOf(*f.from);
    }
    // The last day counts in full, so the bound is the next midnight: up to 2024-01-31 becomes IDO
    // < 2024-02-01 00:00:00. The day after 9999-12-31 has no four-digit year, so that date sets no
    // upper bound.
    if (f.to && *f.to < QDate(9999, 12, 31)) {
        p.served << column("IDO") + QStringLiteral(" < :dayAfter");
        p.params[QStringLiteral("dayAfter")] = stampOf(f.to->addDays(1));
    }
    if (!f.table.isEmpty()) {
        p.index = QStringLiteral("TABLAIDO");
        p.served << column("TABLA") + QStringLiteral(" = :table");
        p.params[QStringLiteral("table")] = f.table;
    }
    // The account decides the index only if no table has claimed it above; with both given, the
    // account is tested among the others.
    if (f.accounts.size() == 1 && f.table.isEmpty()) {
        p.index = QStringLiteral("FIOKIDO");
        p.served << column("FIOK") + QStringLiteral(" = :account0");
        p.params[QStringLiteral("account0")] = f.accounts.front();
    } else if (!f.accounts.isEmpty()) {
        // Several accounts, or one beside a table, become an IN list with a mark for each: two
        // accounts give (:account0, :account1).
        QStringList marks;
        for (qsizetype i = 0; i < f.accounts.size(); ++i) {
            const QString name = QStringLiteral("account%1").arg(i);
            marks << u':' + name;
            p.params[name] = f.accounts[i];
        }
        p.others << column("FIOK") + QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + u')';
    }
    if (!f.text.isEmpty()) {
        if (firstUnstorableCharacter(f.text)) {
            // No stored text holds a character that latin2 has no place for.
            p.others << QStringLiteral("FALSE");
        } else {
            // One match in any of these columns is enough, hence the OR and the brackets around
            // it, without which the AND of the other conditions would bind tighter.
            QStringList terms;
            for (const char* c : {"FIOK", "GEP", "TABLA", "MUVELET", "KULCS"})
                terms << column(c) + QStringLiteral(" LIKE :text ESCAPE '!'");
            // The values: the text as it is (values that are no JSON hold it so), as JSON writes it
            // (quotes and backslashes escaped), and with the decimal point of a number.
            terms << column("ADATOK") + QStringLiteral(" LIKE :text ESCAPE '!'");
            p.params[QStringLiteral("text")] = literalSearchPattern(f.text);
            // The extra term is added only where escaping changes the text; otherwise it would
            // repeat the term before it.
            if (asInJson(f.text) != f.text) {
                terms << column("ADATOK") + QStringLiteral(" LIKE :data ESCAPE '!'");
                p.params[QStringLiteral("data")] = literalSearchPattern(asInJson(f.text));
            }
            const QString number = withDecimalPoints(f.text);
            if (number != f.text) {
                terms << column("ADATOK") + QStringLiteral(" LIKE :number ESCAPE '!'");
                // Looking for "1200,5" binds it to :text as typed and "1200.5" to :number, so both
                // a text with the comma and a JSON number are found.
                p.params[QStringLiteral("number")] = literalSearchPattern(asInJson(number));
            }
            p.others << u'(' + terms.join(QStringLiteral(" OR ")) + u')';
        }
    }
    return p;
}

// Beyond a key in the direction (after it: older, or newer), or up to and with it.
QString beyond(Direction d, const char* name) {
    // AZ decides between entries of the same time. Going older from 10:00:00 with AZ 7, entry 6 of
    // that second is taken, 7 itself is not, and all earlier times are. The mark names are built
    // as in bindKey and must stay the same there.
    const QString time = QStringLiteral(":%1Time").arg(QLatin1String(name));
    const QString az = QStringLiteral(":%1Az").arg(QLatin1String(name));
    const char* op = d == Direction::Older ? "<" : ">";
    return QStringLiteral("(%1 %3 %4 OR (%1 = %4 AND %2 %3 %5))")
        .arg(column("IDO"), column("AZ"), QLatin1String(op), time, az);
}

QString upTo(Direction d, const char* name) {
    // The operators are turned round compared with beyond, and AZ is compared with equality
    // allowed, so the bound entry itself is included.
    const QString time = QStringLiteral(":%1Time").arg(QLatin1String(name));
    const QString az = QStringLiteral(":%1Az").arg(QLatin1String(name));
    const char* op = d == Direction::Older ? ">" : "<";
    const char* opEq = d == Direction::Older ? ">=" : "<=";
    return QStringLiteral("(%1 %3 %5 OR (%1 = %5 AND %2 %4 %6))")
        .arg(column("IDO"), column("AZ"), QLatin1String(op), QLatin1String(opEq), time, az);
}

void bindKey(QVariantMap& params, const char* name, const Key& key) {
    params[QStringLiteral("%1Time").arg(QLatin1String(name))] = key.time;
    params[QStringLiteral("%1Az").arg(QLatin1String(name))] = key.az;
}

// Both columns run the same way, matching the comparisons of beyond and upTo; if they differed, a
// page could skip or repeat entries of one second. Going newer gives the oldest first, so such
// rows must be turned round before they are shown.
QString orderOf(Direction d) {
    const char* way = d == Direction::Older ? "DESC" : "ASC";
    return QStringLiteral("ORDER BY %1 %3, %2 %3").arg(column("IDO"), column("AZ"), QLatin1String(way));
}

QString journalTable() { return quoteIdentifier(QString::fromLatin1(schema::kJournalTable)); }

}  // namespace

// Gives one readable part for each member of a JSON object, in the order written. Blank data gives
// no parts, a text that is no JSON is returned whole as one part, and JSON other than an object
// gives one part, or none if it renders empty.
QStringList changeParts(const QString& operation, const QString& data) {
    if (data.trimmed().isEmpty()) return {};
    const std::optional<JsonValue> doc = JsonReader(data).document();
    if (!doc) return {data};
    if (doc->type != JsonValue::Type::Object) {
        const QString s = shown(*doc);
        return s.isEmpty() ? QStringList() : QStringList{s};
    }
    const bool change = operation == kChanged;
    QStringList parts;
    for (const auto& [name, value] : doc->members) {
        // In a change, a two-item array is the value before and after: {"x":["a","b"]} gives "x: a
        // → b", and with null first "x: → b". For other operations the same array is an ordinary
        // list, "x: a, b".
        if (change && value.type == JsonValue::Type::Array && value.items.size() == 2) {
            parts << words({name + u':', shown(value.items[0]), QStringLiteral("→"), shown(value.items[1])});
            continue;
        }
        if (value.type == JsonValue::Type::Null) continue;
        parts << words({name + u':', shown(value)});
    }
    return parts;
}

QString changeSummary(const QString& operation, const QString& data) {
    return changeParts(operation, data).join(QStringLiteral("; "));
}

QString oneLine(const QString& text) {
    // Cut before anything else, so a very long value costs little here. The marks put in later can
    // make the result longer than kOneLineMost.
    QString t = cut(text, kOneLineMost);
    auto breaksLine = [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    if (std::none_of(t.cbegin(), t.cend(), breaksLine)) return t;
    // Pairs are joined first so that \r\n gives one mark, not two: "a\r\nb" becomes "a ↵ b".
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : t)
        if (breaksLine(c)) c = u'\n';
    t.replace(u'\n', QStringLiteral(" ↵ "));
    return t;
}

QString toolTipText(const QStringList& parts) {
    // Cut before escaping, so the cut can't fall inside an entity such as &lt; in the rich form.
    const QString text = cut(parts.join(u'\n'), kToolTipMost);
    // Qt guesses whether a tool tip is rich text. One that would be taken for it needs the escaped
    // form below, or its tags would be interpreted instead of shown.
    if (!Qt::mightBeRichText(text)) return text;
    // As rich text that shows the text as it is: escaped, its blanks and line breaks kept.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// Turns "2024-01-05 10:20:30" into "2024.01.05 10:20:30", dropping whatever follows the seconds. A
// text of another shape is returned unchanged.
QString timeText(const QString& stored) {
    auto digitsAt = [&](std::initializer_list<int> at) {
        for (int i : at)
            if (!stored[i].isDigit()) return false;
        return true;
    };
    // The length test comes first and ends the evaluation, so no position is read beyond a short
    // text.
    if (stored.size() < 19 || !digitsAt({0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) || stored[4] != u'-' ||
        stored[7] != u'-' || stored[10] != u' ' || stored[13] != u':' || stored[16] != u':')
        return stored;
    return stored.left(10).replace(u'-', u'.') + u' ' + stored.mid(11, 8);
}

// Selects a page of the filter's entries, starting just beyond `from` and reaching no further than
// `bound`, which is itself included. A stretch's end can thus serve as bound now and as from next
// time, with no entry lost or read twice.
Statement pageSql(const Filter& filter, Direction direction, const std::optional<Key>& from,
                  const std::optional<Key>& bound, int limit) {
    Plan p = planOf(filter);
    QStringList where = p.served + p.others;
    if (from) {
        where << beyond(direction, "from");
        bindKey(p.params, "from", *from);
    }
    if (bound) {
        where << upTo(direction, "bound");
        bindKey(p.params, "bound", *bound);
    }
    QStringList columns;
    for (const char* c : {"IDO", "FIOK", "GEP", "TABLA", "KULCS", "MUVELET", "ADATOK", "AZ"}) columns << column(c);
    // The first arg fills five places in one pass and leaves %6 for the limit. As the filter's
    // values are bound, a % in them can't be mistaken for a place marker.
    return {QStringLiteral("SELECT %1 FROM %2 FORCE INDEX (%3) WHERE %4 %5 LIMIT %6")
                .arg(columns.join(QStringLiteral(", ")), journalTable(), quoteIdentifier(p.index),
                     where.join(QStringLiteral(" AND ")), orderOf(direction))
                .arg(limit),
            p.params};
}

// With conditions the index doesn't serve, a LIMIT alone doesn't bound the work, since many
// entries may be examined before enough match.
bool searchesInStretches(const Filter& filter) { return !planOf(filter).others.isEmpty(); }

// Gives the key of the last entry in a stretch, counted by the served conditions alone, so no text
// is compared. It finds no row if fewer than `entries` remain.
Statement stretchEndSql(const Filter& filter, Direction direction, const std::optional<Key>& from, int entries) {
    Plan p = planOf(filter);
    QStringList where = p.served;
    if (from) {
        where << beyond(direction, "from");
        bindKey(p.params, "from", *from);
    }
    return {QStringLiteral("SELECT %1, %2 FROM %3 FORCE INDEX (%4) WHERE %5 %6 LIMIT 1 OFFSET %7")
                .arg(column("IDO"), column("AZ"), journalTable(), quoteIdentifier(p.index),
                     where.join(QStringLiteral(" AND ")), orderOf(direction))
                .arg(std::max(entries - 1, 0)),
            p.params};
}

// Uses the same conditions as the pages, both kinds, so the count matches what they show. It needs
// no order and leaves the index to the server.
Statement countSql(const Filter& filter) {
    Plan p = planOf(filter);
    return {QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                .arg(journalTable(), (p.served + p.others).join(QStringLiteral(" AND "))),
            p.params};
}

// Steps through the distinct accounts: pass the account found back as `after` until no row comes.
// A statement jumps to the next name in the index, so the many entries of one account needn't be
// read.
Statement nextAccountSql(const std::optional<QString>& after) {
    Statement st;
    st.sql = QStringLiteral("SELECT %1 FROM %2 FORCE INDEX (%3) WHERE %1 %4 ORDER BY %1 LIMIT 1")
                 .arg(column("FIOK"), journalTable(), quoteIdentifier(QStringLiteral("FIOKIDO")),
                      after ? QStringLiteral("> :after") : QStringLiteral("IS NOT NULL"));
    if (after) st.params[QStringLiteral("after")] = *after;
    return st;
}

QString everyChoice() { return QStringLiteral("(mind)"); }

// Tries the typed text against the known accounts from strict to loose: exact, then ignoring case,
// then the part before the @ alone. The first step that finds something decides, so accounts that
// differ only in case can still be chosen singly.
QStringList accountsFor(const QString& typed, const QStringList& known) {
    const QString t = typed.trimmed();
    if (t.isEmpty() || t == everyChoice()) return {};
    if (known.contains(t)) return {t};
    QStringList found;
    for (const QString& k : known)
        if (k.compare(t, Qt::CaseInsensitive) == 0) found << k;
    if (!found.isEmpty()) return found;
    // Typing a name without its host finds that name at every known host: "ANNA" gives both
    // "anna@%" and "anna@localhost".
    for (const QString& k : known)
        if (k.section(u'@', 0, 0).compare(t, Qt::CaseInsensitive) == 0) found << k;
    if (!found.isEmpty()) return found;
    // An empty list would mean no account condition at all in planOf, so an unknown name is kept
    // as typed and filters by exactly that.
    return {t};
}

}  // namespace zormina::journal
