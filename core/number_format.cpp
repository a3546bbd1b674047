/*
 * Builds the display text of a double from the digits and exponent of its printf scientific form.
 * The value is rounded to 15 digits, the fewest digits that read back the same are looked for, and
 * the exponent then decides where the comma and zeros go. NaN, infinities and zero are answered
 * beforehand.
 */
#include "number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zormina {

QString formatAmount(double v) {
    if (std::isnan(v)) return QStringLiteral("NAN");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (v == 0) return QStringLiteral("0");
    // Shortest precision up to 15 digits that reads back as the value rounded to 15 digits.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", v);
    const double target = std::strtod(buf, nullptr);
    int prec = 1;
    // For 1234.5 the loop stops at five digits with "1.2345e+03", which leaves digits 12345 and
    // exp 3.
    for (; prec <= 15; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*e", prec - 1, v);
        if (std::strtod(buf, nullptr) == target) break;
    }
    if (prec > 15) prec = 15;
    // buf: d.ddde±XX
    const char* e = std::strchr(buf, 'e');
    int exp = std::atoi(e + 1);
    QString digits;
    for (const char* p = buf; p < e; ++p)
        if (*p >= '0' && *p <= '9') digits += QLatin1Char(*p);
    while (digits.size() > 1 && digits.endsWith(u'0')) digits.chop(1);
    const bool neg = v < 0;
    QString out;
    const double a = std::fabs(target);
    // With exp 3, 12345 becomes "1234,5" and 12 becomes "1200"; with exp -3, 15 becomes "0,0015".
    if (a >= 1e15 || a < 1e-5) {
        out = digits.left(1);
        if (digits.size() > 1) out += u',' + digits.mid(1);
        out += QStringLiteral("E") + (exp < 0 ? QStringLiteral("-") : QString()) + QString::number(std::abs(exp));
    } else if (exp < 0) {
        out = QStringLiteral("0,") + QString(-exp - 1, u'0') + digits;
    } else if (digits.size() <= exp + 1) {
        out = digits + QString(exp + 1 - digits.size(), u'0');
    } else {
        out = digits.left(exp + 1) + u',' + digits.mid(exp + 1);
    }
    return neg ? u'-' + out : out;
}

QString invalidNumberMessage(const QString& text) {
    return QStringLiteral("'%1' nem érvényes lebegőpontos érték").arg(text);
}

}  // namespace zormina
