#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "dataset.h"

namespace zormina {

class Connection;

// Reading the rows of one server table by their keys (AZ): what a table, and a query of the rows of
// one table, read on demand.
namespace keyed_rows {

// The fields of the table (no rows read); keyColumn: where AZ is among them. Throws DbError when the
// table has no AZ.
std::vector<FieldDef> fieldsOf(Connection& c, const QByteArray& quotedTable, int& keyColumn);
// Every row of "SELECT `AZ`, <columns> <from>" (from: FROM, and what follows it): its key and cells.
void readOrder(Connection& c, const QByteArray& from, const QStringList& columns,
               const std::function<void(qint64, const std::string_view*, const bool*)>& sink);
// The rows with keys, every field.
void readBodies(Connection& c, const QByteArray& quotedTable, int keyColumn, const std::vector<qint64>& keys,
                const std::function<void(qint64, const std::string_view*, const bool*)>& sink);
// The keys of the rows whose text column may match value: the server's comparison, without letter
// case, finds more than match, never fewer. Nothing for a column that is not text.
std::optional<std::vector<qint64>> candidateKeys(Connection& c, const QByteArray& quotedTable, const FieldDef& field,
                                                 const QString& value, LocateOptions opts);

// The change journal's view of a table (name: as the journal names it), for a refresh that reads
// only what changed: see Dataset::changeMark, changedKeys and rowsAndHighestKey.
QByteArray changeMark(Connection& c, const QString& name);
bool changedKeys(Connection& c, const QString& name, const QByteArray& since, std::vector<qint64>& keys, QByteArray& now);
bool rowsAndHighestKey(Connection& c, const QByteArray& quotedTable, qint64* rows, qint64& highest);

}  // namespace keyed_rows
}  // namespace zormina
