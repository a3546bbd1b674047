#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

#include "dataset.h"

namespace zormina {

class Connection;

// The change journal: who changed what, written with the change. Every unit of work that changes
// rows writes, just before its COMMIT, one entry per changed row into the journal table (see
// schema::journalTable), with the unit's own id; the entries commit with the change or go with it.
// After a COMMIT whose answer was lost, the id tells whether the unit was stored.

// The kinds of entries, as the journal holds them.
namespace journal {
inline const QString kNew = QStringLiteral("új");
inline const QString kChanged = QStringLiteral("módosítás");
inline const QString kRemoved = QStringLiteral("törlés");
inline const QString kImport = QStringLiteral("import");
inline const QString kRestore = QStringLiteral("visszatöltés");

// How far a look at the journal's new entries reaches back before the time of the last look: a
// unit's entries carry the time of its last statement, before its COMMIT, and a cluster's servers
// keep their clocks only so close.
inline constexpr int kLookBackSeconds = 120;
// The server's time now, as the journal stores times ("2024-03-05 14:07:09.123456").
QByteArray serverTime(Connection& c);
// A stored time, seconds earlier, to the second ("2024-03-05 14:05:09"); the time is taken as it
// stands (as UTC, in which no hour is skipped or repeated). None when it is no time.
std::optional<QString> secondsBefore(QStringView stored, int seconds);
}  // namespace journal

struct JournalEntry {
    QString table;
    qint64 key = -1;  // -1: none (an entry that stands for many rows)
    QString kind;
    QByteArray data;  // JSON
};

// A new unit of work's id: 32 hexadecimal digits of a random number, unique across workstations and
// restarts.
QByteArray newUnitId();
// This workstation's name as the journal keeps it: the host name, with what latin2 cannot hold
// replaced by "?", at most 255 characters.
QString workstationName();

// Whether a table's changes are journaled: every table of the program but the statistics' work table
// and the journal itself.
bool isJournaled(const QString& table);

// JSON of a row: every column with a value (a column that is NULL is left out), numbers as numbers.
// values and fields side by side; the key column is left out.
QByteArray rowJson(const std::vector<FieldDef>& fields, const std::vector<QVariant>& values, int keyColumn);
// JSON of a change: {"COL": [before, after]} for each column whose value differs; empty when none does.
// columns, before and after side by side.
QByteArray changeJson(const std::vector<FieldDef>& columns, const std::vector<QVariant>& before,
                      const std::vector<QVariant>& after);
// A text as a JSON string, with its quotes.
QByteArray jsonString(const QString& text);
// Whether two values of a column are the same stored value (NULL equals NULL only).
bool sameValue(FieldType type, const QVariant& a, const QVariant& b);

}  // namespace zormina
