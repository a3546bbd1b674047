#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>

class QLineEdit;

namespace zormina {

class Dataset;

// ---- amounts ----------------------------------------------------------------------------------------

// The text with leading and trailing blanks and control characters removed.
QString trimText(const QString& text);

// An amount text is valid when its trimmed form is empty or holds only digits and commas.
bool isAmountText(const QString& text);

// The value of an amount text: nothing for an empty text, otherwise the number read with a decimal
// comma (",5" is 0.5, "12," is 12, "," is 0). A text with more than one comma is no number: the
// conversion error is thrown as DbError.
std::optional<double> amountValue(const QString& text);

// A stored amount for an input: the amount display, or empty text for NULL.
QString amountDisplay(const QVariant& value);

// Rounds to cents with an exact half going to the even cent, computed in extended precision.
double roundToCents(double value);

// The gross unit price for the net and VAT inputs: nothing when either is empty or not an amount
// text (the gross input keeps its text then); throws the conversion error for a text like "1,2,3".
std::optional<QString> grossUnitPrice(const QString& netText, const QString& vatText);

// ---- dates ------------------------------------------------------------------------------------------

// Today's date text, yyyy.MM.dd.
QString todayText();

// Whether the text converts to a date in the form yyyy.MM.dd (blanks around it are skipped).
bool isDateText(const QString& text);

// The date a date text converts to, as isDateText reads it; nothing when it is no date.
std::optional<QDate> dateOfText(const QString& text);

// The date text of a day, yyyy.MM.dd.
QString dateText(const QDate& date);

// ---- descriptions -----------------------------------------------------------------------------------

// A description memo's text as its column holds it: the lines separated by CR LF, no line break after
// the last line (the memo keeps its lines with LF).
QString memoToColumn(const QString& memo);

// A stored description for a memo, its CR LF line breaks as the memo's lines.
QString columnToMemo(const QString& column);

// ---- amount inputs ----------------------------------------------------------------------------------

// Sets an amount column from an amount input: only when its trimmed text is non-empty, or (for a
// new row) NULL when empty and setNullWhenEmpty.
void setAmountField(Dataset& table, const QString& column, const QLineEdit* input, bool setNullWhenEmpty);

}  // namespace zormina
