#pragma once

// The rules of the change journal's window that are not about widgets: the readable summary of an
// entry's values, the time as shown, the statements of the filter (with their values bound, never
// written into the text), and the account a typed text stands for.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "journal.h"

namespace zormina::journal {

// ---- an entry, readably ---------------------------------------------------------------------------

// The operations an entry records (MUVELET) are journal::kNew, kChanged, kRemoved, kImport and
// kRestore (journal.h).

// The readable parts of an entry's values (ADATOK, JSON), one per column or key, in the order they
// were written:
//   a change {"BRAR": [127, 254], "LEIRAS": [null, "x"]}  -> "BRAR: 127 → 254", "LEIRAS: → x"
//   a new or removed row {"NEV": "Cement", "EGYSAR": 1200.5, "LEIRAS": null}
//                                                        -> "NEV: Cement", "EGYSAR: 1200,5"
//   an import or a restore: their keys and values alike; a value that is an object in brackets:
//                                                           "táblák: (Ktgkat: 12, PROJKTG: 4000)"
// Numbers are in the amount display, texts as they are (line breaks kept), NULL is empty (and a
// column that is NULL in a new or removed row is left out), true and false are "igen" and "nem".
// Values that are no JSON (another tool wrote them) are one part: the text as it is. Nothing for an
// empty text.
QStringList changeParts(const QString& operation, const QString& data);
// The parts joined by "; ".
QString changeSummary(const QString& operation, const QString& data);
// A text on one line of a grid: each line break as " ↵ " (CR LF, CR, LF, and the line and paragraph
// separators U+2028 and U+2029, at which a grid's cell breaks a line too). Of a text longer than any
// cell shows, its first kOneLineMost characters and "…": an entry of megabytes (its values come from
// outside the program too) paints as quickly as any other.
inline constexpr qsizetype kOneLineMost = 2000;
QString oneLine(const QString& text);
// The parts as the tooltip of an entry's change shows them: a part a line, plain text even where it
// looks like markup (a value's "<b>" is shown, not followed); of parts longer than a tooltip shows,
// the first kToolTipMost characters and "…".
inline constexpr qsizetype kToolTipMost = 10000;
QString toolTipText(const QStringList& parts);

// The stored time ("2024-03-05 14:07:09.123456", as the server gives a DATETIME(6)) as shown:
// "2024.03.05 14:07:09". Any other text as it is.
QString timeText(const QString& stored);

// ---- the filter -----------------------------------------------------------------------------------

struct Filter {
    QString table;           // the entries of one table; empty: of every table
    QStringList accounts;    // of these accounts; empty: of every account
    std::optional<QDate> from, to;  // days of IDO, both included; none: no bound
    QString text;            // in any of the entry's texts or its values; empty: no text
    bool operator==(const Filter&) const = default;
};

// Where an entry stands in the journal's order (IDO, then AZ): the stored time as the server gives
// it, and the key.
struct Key {
    QString time;
    qint64 az = 0;
    bool operator==(const Key&) const = default;
};

// Newest first is the order shown; Older walks it down, Newer up.
enum class Direction { Older, Newer };

// A statement with :name parameters and their values.
struct Statement {
    QString sql;
    QVariantMap params;
};

// The columns every entry statement reads, in this order.
inline constexpr int kTimeColumn = 0, kAccountColumn = 1, kHostColumn = 2, kTableColumn = 3, kRowKeyColumn = 4,
                     kOperationColumn = 5, kDataColumn = 6, kAzColumn = 7;

// The entries of the filter beyond `from` (none: from the newest, or the oldest, end) in the
// direction's order, at most limit of them. With a bound, only those up to the bound, the bound
// itself included. The statement reads through the index that serves the filter (the time, the
// table and time, or the account and time), so that it never sorts.
Statement pageSql(const Filter& filter, Direction direction, const std::optional<Key>& from,
                  const std::optional<Key>& bound, int limit);

// Whether the filter holds conditions that its index does not serve (the text; an account beside a
// table; several accounts): the entries are then looked for a stretch of the index at a time, so that
// a rare text does not keep the window waiting for the whole journal at once.
bool searchesInStretches(const Filter& filter);
// The key of the entry `entries` places beyond `from` on the index of the filter (its served
// conditions only): where a stretch ends. No row: the stretch reaches the end.
Statement stretchEndSql(const Filter& filter, Direction direction, const std::optional<Key>& from, int entries);

// The number of the filter's entries.
Statement countSql(const Filter& filter);

// The account that wrote entries next after `after` in the server's order (none: the first one), read
// through the account index: a walk of one look-up per account, as quick with a million entries as
// with ten (a DISTINCT would read the whole index).
Statement nextAccountSql(const std::optional<QString>& after);

// The accounts a typed text stands for, among the known ones: the one it names exactly; else those
// it names in any letter case; else those whose user part (before "@") it names; else the text
// itself. Nothing for an empty text or "(mind)".
QStringList accountsFor(const QString& typed, const QStringList& known);

// The text of the "every table" and "every account" choices.
QString everyChoice();

}  // namespace zormina::journal
