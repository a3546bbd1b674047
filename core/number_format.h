#pragma once

#include <QString>

namespace zormina {

// A number as the program shows it: the shortest text that reads back as the same value with at
// most 15 significant digits, a decimal comma, no thousands separator, and the exponent form
// ("1E15", "1E-6") outside 1e-5 .. 1e15.
QString formatAmount(double v);

// The conversion error of a text that is no number.
QString invalidNumberMessage(const QString& text);

}  // namespace zormina
