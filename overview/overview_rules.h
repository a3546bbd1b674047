#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace zormina {

// ---- search -------------------------------------------------------------------------------------

// The pattern of a search: the text as typed, anywhere in a column ("%" + text + "%"). "%" and "_"
// typed by the user stand for any text and any one character; every other character, quotes and
// backslashes included, stands for itself (the statement escapes with "!", see searchSql).
QString searchPattern(const QString& text);
// The pattern of a text looked for as it is, anywhere in a column: "%" and "_" stand for themselves
// too (escaped with "!", which the statement names with ESCAPE '!').
QString literalSearchPattern(const QString& text);

// The search statement over a table for a text: every column of the table where one of the columns is
// LIKE the bound parameter :pattern, in the given order. Table and column names are back-quoted; the
// pattern reaches the server only as the parameter. A text with a character that the database's
// latin2 has no place for is in no stored text: the statement then finds no row (the server would
// refuse to compare it).
QString searchSql(const QString& text, const QString& table, const QStringList& columns,
                  const QStringList& order);

// ---- spent share --------------------------------------------------------------------------------

// The share of planned spent: empty when actual or planned is not greater than 0, otherwise
// actual × 100 / planned rounded to cents (an exact half to the even cent) in the amount display,
// followed by "%" (1250 of 5000: "25%"; 1 of 3: "33,33%").
QString spentShare(double actual, double planned);

// A number put into a label: the amount display, an empty value as 0.
QString labelAmount(const std::optional<double>& value);

}  // namespace zormina
