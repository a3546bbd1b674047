/*
 * Builds the patterns and the statement of a search, which must agree on "!" as the escape
 * character, and turns amounts into label texts.
 */
#include "overview_rules.h"

#include "connection.h"
#include "input_rules.h"
#include "number_format.h"
#include "storable_text.h"

namespace zormina {

QString searchPattern(const QString& text) {
    QString t = text;
    t.replace(u'!', QStringLiteral("!!"));
    return u'%' + t + u'%';
}

QString literalSearchPattern(const QString& text) {
    QString t;
    t.reserve(text.size() + 2);
    t += u'%';
    for (const QChar c : text) {
        // Typed "5%_" becomes "%5!%!_%": only the outer two "%" stay wildcards.
        if (c == u'!' || c == u'%' || c == u'_') t += u'!';
        t += c;
    }
    t += u'%';
    return t;
}

QString searchSql(const QString& text, const QString& table, const QStringList& columns,
                  const QStringList& order) {
    QStringList terms;
    if (firstUnstorableCharacter(text))
        terms << QStringLiteral("FALSE");
    else
        for (const QString& c : columns)
            terms << quoteIdentifier(c) + QStringLiteral(" LIKE :pattern ESCAPE '!'");
    QStringList by;
    for (const QString& c : order) by << quoteIdentifier(c);
    // One arg call fills all three places at once, so a "%2" inside a name is not replaced in its
    // turn.
    return QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY %3")
        .arg(quoteIdentifier(table), terms.join(QStringLiteral(" OR ")), by.join(QStringLiteral(", ")));
}

QString spentShare(double actual, double planned) {
    // The negated comparisons turn NaN away too, and no division by 0 is reached.
    if (!(actual > 0) || !(planned > 0)) return QString();
    return formatAmount(roundToCents(actual * 100 / planned)) + u'%';
}

QString labelAmount(const std::optional<double>& value) { return formatAmount(value.value_or(0)); }

}  // namespace zormina
