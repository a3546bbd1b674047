/*
 * Converts between what inputs hold and what columns store: amounts, dates and memo line breaks.
 * Amounts are checked in two stages: isAmountText() looks at the characters only, and
 * amountValue() throws on a second comma, so a text that passes the first can still fail the
 * second. Empty text stays distinct from zero throughout.
 */
#include "input_rules.h"

#include <QDate>
#include <QLineEdit>
#include <QRegularExpression>
#include <cmath>

#include "connection.h"
#include "number_format.h"

namespace zormina {

QString trimText(const QString& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= 0x20) ++b;
    while (e > b && text[e - 1].unicode() <= 0x20) --e;
    return text.mid(b, e - b);
}

bool isAmountText(const QString& text) {
    const QString t = trimText(text);
    // Only the digits 0 to 9 pass, so a minus sign or a dot is refused, while "1,2,3" is accepted
    // here.
    for (QChar c : t)
        if (!(c.unicode() >= '0' && c.unicode() <= '9') && c != u',') return false;
    return true;
}

std::optional<double> amountValue(const QString& text) {
    const QString t = trimText(text);
    if (t.isEmpty()) return std::nullopt;
    bool ok = t.count(u',') <= 1;
    double v = 0;
    if (ok) {
        QString s = t;
        s.replace(u',', u'.');
        if (s.startsWith(u'.')) s.prepend(u'0');
        if (s.endsWith(u'.')) s.append(u'0');
        v = s.toDouble(&ok);
        if (ok && !std::isfinite(v)) ok = false;
    }
    if (!ok) throw DbError(invalidNumberMessage(t));
    return v;
}

QString amountDisplay(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return QString();
    return formatAmount(value.toDouble());
}

double roundToCents(double value) {
    const long double scaled = static_cast<long double>(value) * 100.0L;
    // For example, 0.125 scales to 12.5 and gives 0.12, while 0.375 scales to 37.5 and gives 0.38.
    const long double whole = std::nearbyint(scaled);  // ties to even in the default rounding mode
    return static_cast<double>(whole * 0.01L);
}

std::optional<QString> grossUnitPrice(const QString& netText, const QString& vatText) {
    if (!isAmountText(netText) || !isAmountText(vatText)) return std::nullopt;
    if (trimText(netText).isEmpty() || trimText(vatText).isEmpty()) return std::nullopt;
    const double sum = *amountValue(netText) + *amountValue(vatText);
    return formatAmount(roundToCents(sum));
}

QString todayText() { return dateText(QDate::currentDate()); }

QString dateText(const QDate& date) { return date.toString(QStringLiteral("yyyy.MM.dd")); }

std::optional<QDate> dateOfText(const QString& text) {
    static const QRegularExpression re(QStringLiteral(R"(^ *(\d{1,4})\.(\d{1,2})\.(\d{1,2})\.? *$)"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    int year = m.captured(1).toInt();
    // One or two digits mean a year from 2000 on, so "24.3.5" is 2024.03.05; a year of three
    // digits is taken literally.
    if (m.captured(1).size() <= 2) year += 2000;
    const QDate date(year, m.captured(2).toInt(), m.captured(3).toInt());
    // The pattern checks only the shape; a day such as 2024.02.30 is refused here.
    if (!date.isValid()) return std::nullopt;
    return date;
}

bool isDateText(const QString& text) { return dateOfText(text).has_value(); }

QString memoToColumn(const QString& memo) {
    QString s = memo;
    // Expects bare LFs: a CR LF already in the text would come out as CR CR LF.
    s.replace(u'\n', QStringLiteral("\r\n"));
    return s;
}

QString columnToMemo(const QString& column) {
    QString s = column;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

void setAmountField(Dataset& table, const QString& column, const QLineEdit* input, bool setNullWhenEmpty) {
    // Read before the column is touched, so a text that throws leaves the field as it was.
    const auto v = amountValue(input->text());
    if (v) {
        table.fieldByName(column).setAsFloat(*v);
    } else if (setNullWhenEmpty) {
        table.fieldByName(column).setNull();
    }
}

}  // namespace zormina
