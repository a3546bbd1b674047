/*
 * Reads a table's rows by their AZ key and finds out which keys changed since an earlier moment.
 * fieldsOf locates the key column, readOrder lists keys with chosen columns, and readBodies
 * fetches whole rows for given keys, using the position fieldsOf found. For a refresh, changeMark
 * supplies the first mark; changedKeys then takes a mark and returns the changed keys with the
 * next one. Rows reach the caller's sink as string views, which own no text, so a sink that keeps
 * a cell must copy it.
 */
#include "keyed_rows.h"

#include "connection.h"
#include "journal.h"
#include "schema.h"

namespace zormina::keyed_rows {

std::vector<FieldDef> fieldsOf(Connection& c, const QByteArray& quotedTable, int& keyColumn) {
    std::vector<FieldDef> fields;
    // LIMIT 0 returns no rows, but the column definitions still reach the first callback.
    c.select("SELECT * FROM " + quotedTable + " LIMIT 0", [&](const std::vector<FieldDef>& defs) { fields = defs; },
             [](const std::string_view*, const bool*) {});
    keyColumn = -1;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(QLatin1String("AZ"), Qt::CaseInsensitive) == 0) keyColumn = int(i);
    if (keyColumn < 0)
        throw DbError(QStringLiteral("A(z) %1 táblának nincs AZ kulcsa.").arg(QString::fromUtf8(quotedTable)));
    return fields;
}

void readOrder(Connection& c, const QByteArray& from, const QStringList& columns,
               const std::function<void(qint64, const std::string_view*, const bool*)>& sink) {
    QByteArray names = "`AZ`";
    for (const QString& name : columns) names += ',' + quoteIdentifier(name).toUtf8();
    c.select("SELECT " + names + ' ' + from, [](const std::vector<FieldDef>&) {},
             [&](const std::string_view* cells, const bool* nulls) {
                 // The key is taken off the front, so the sink's cells[0] is the first of columns.
                 sink(PackedRow::integerOf(cells[0]), cells + 1, nulls + 1);
             });
}

void readBodies(Connection& c, const QByteArray& quotedTable, int keyColumn, const std::vector<qint64>& keys,
                const std::function<void(qint64, const std::string_view*, const bool*)>& sink) {
    constexpr size_t kKeysPerStatement = 1000;
    // Splits a long key list to bound the length of each statement: 2500 keys make three, of 1000,
    // 1000 and 500, and no keys make none. Rows come in the server's order, not that of keys, and
    // a key whose row is gone yields no call.
    for (size_t from = 0; from < keys.size(); from += kKeysPerStatement) {
        QByteArray list;
        for (size_t i = from; i < std::min(keys.size(), from + kKeysPerStatement); ++i) {
            if (!list.isEmpty()) list += ',';
            list += QByteArray::number(keys[i]);
        }
        c.select("SELECT * FROM " + quotedTable + " WHERE `AZ` IN (" + list + ")", [](const std::vector<FieldDef>&) {},
                 [&](const std::string_view* cells, const bool* nulls) {
                     sink(PackedRow::integerOf(cells[keyColumn]), cells, nulls);
                 });
    }
}

std::optional<std::vector<qint64>> candidateKeys(Connection& c, const QByteArray& quotedTable, const FieldDef& field,
                                                 const QString& value, LocateOptions opts) {
    // No answer is not the same as an empty list, which means that no row can match.
    if (field.type != FieldType::Text) return std::nullopt;
    QByteArray condition;
    if (opts.partialKey) {
        QString pattern = value;
        // The escape character is doubled first; done later, it would double the marks just put
        // before % and _. "5%_a!" becomes "5!%!_a!!", and the % added after it is the only
        // wildcard.
        pattern.replace(u'!', QStringLiteral("!!")).replace(u'%', QStringLiteral("!%")).replace(u'_', QStringLiteral("!_"));
        condition = " LIKE " + c.quoteString(pattern + u'%') + " ESCAPE '!'";
    } else {
        condition = " = " + c.quoteString(value);
    }
    std::vector<qint64> keys;
    c.select("SELECT `AZ` FROM " + quotedTable + " WHERE " + quoteIdentifier(field.name).toUtf8() + condition,
             [](const std::vector<FieldDef>&) {},
             [&](const std::string_view* cells, const bool*) { keys.push_back(PackedRow::integerOf(cells[0])); });
    return keys;
}

namespace {

// How far back a look at the journal reaches before the moment it starts from: a unit writes its
// entries just before its COMMIT, and the servers of a cluster keep their clocks only so close.
constexpr int kJournalOverlapSeconds = 120;

QByteArray serverNow(Connection& c) {
    QByteArray now;
    c.select("SELECT NOW(6)", [](const std::vector<FieldDef>&) {},
             [&](const std::string_view* cells, const bool*) { now = QByteArray(cells[0].data(), qsizetype(cells[0].size())); });
    return now;
}

}  // namespace

QByteArray changeMark(Connection& c, const QString& name) {
    // An empty mark says that the journal cannot tell this table's changes.
    if (!c.journaling || !isJournaled(name)) return QByteArray();
    return serverNow(c);
}

bool changedKeys(Connection& c, const QString& name, const QByteArray& since, std::vector<qint64>& keys, QByteArray& now) {
    // Taken before the entries are read, so that an entry written during the read falls after the
    // new mark and is found next time.
    now = serverNow(c);
    bool whole = false;
    try {
        // The window opens 120 seconds before since, so keys from the previous look can come
        // again. Keys are appended as they are found, and a row changed twice is listed twice.
        c.select("SELECT `KULCS` FROM " + quoteIdentifier(QLatin1String(schema::kJournalTable)).toUtf8() +
                          " WHERE `TABLA` = " + c.quoteString(name) + " AND `IDO` >= TIMESTAMP(" +
                          c.quoteUtf8(since.toStdString()) + ") - INTERVAL " +
                          QByteArray::number(kJournalOverlapSeconds) + " SECOND",
                      [](const std::vector<FieldDef>&) {},
                      [&](const std::string_view* cells, const bool* nulls) {
                          if (nulls[0]) whole = true;  // an entry for many rows
                          else keys.push_back(PackedRow::integerOf(cells[0]));
                      });
    } catch (const FinalError&) {
        // FinalError derives from DbError, so it must be caught first to pass through whatever its
        // code.
        throw;
    } catch (const DbError& e) {
        if (e.code() == 1146) return false;  // no journal in this database
        throw;
    }
    // False means that keys is not the full list and the caller cannot rely on it; now is set all
    // the same.
    return !whole;
}

bool rowsAndHighestKey(Connection& c, const QByteArray& quotedTable, qint64* rows, qint64& highest) {
    // MAX over an empty table is NULL, which leaves highest at -1.
    highest = -1;
    // A null rows pointer leaves out the COUNT(*), and the callback then does not touch the second
    // cell.
    c.select(QByteArray(rows ? "SELECT MAX(`AZ`), COUNT(*) FROM " : "SELECT MAX(`AZ`) FROM ") + quotedTable,
                  [](const std::vector<FieldDef>&) {},
                  [&](const std::string_view* cells, const bool* nulls) {
                      if (!nulls[0]) highest = PackedRow::integerOf(cells[0]);
                      if (rows) *rows = PackedRow::integerOf(cells[1]);
                  });
    return true;
}

}  // namespace zormina::keyed_rows
