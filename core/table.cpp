/*
 * Reads and writes the rows of one database table over a shared connection, keyed by the `AZ`
 * column. Rows can be read whole with one SELECT, or piecemeal through the keyed_rows helpers:
 * field definitions, an order, then the bodies of given keys. A write checks its texts, builds one
 * statement from the changed fields and, when the table is journaled, adds a journal entry over
 * the same connection. Changes to a row that no longer exists end in RowGoneError. runWrite puts a
 * write into a unit, and afterUnit holds work back until the commit.
 */
#include "connection.h"

#include "keyed_rows.h"
#include "schema.h"
#include "storable_text.h"

namespace zormina {

namespace {

// A cell of a result as a value of its field's type.
QVariant cellVariant(FieldType type, std::string_view cell, bool null) {
    // NULL becomes an invalid QVariant, so it stays distinct from an empty text or a zero. Number
    // cells are not digits but the packed form that PackedRow decodes.
    if (null) return QVariant();
    switch (type) {
        case FieldType::Text: return QString::fromUtf8(cell.data(), qsizetype(cell.size()));
        case FieldType::Real: return PackedRow::realOf(cell);
        case FieldType::Integer: return PackedRow::integerOf(cell);
    }
    return QVariant();
}

const QString kRowGone = QStringLiteral("A rekordot időközben egy másik felhasználó törölte.");

}  // namespace

// ---- Table ----------------------------------------------------------------------------------------

Table::Table(Connection* connection, const QString& tableName, const QStringList& sortFields, QObject* parent)
    : Dataset(parent), conn_(connection), tableName_(tableName) {
    setSortFields(sortFields);
}

// For use inside statements only: the schema look-up, the journal and the change marks take the
// bare tableName_.
QString Table::quotedTable() const { return quoteIdentifier(tableName_); }

void Table::readRows() {
    conn_->select(
        QStringLiteral("SELECT * FROM %1").arg(quotedTable()).toUtf8(),
        [&](const std::vector<FieldDef>& defs) {
            // Stays -1 when the result has no AZ column. The name is matched without regard to
            // letter case.
            int key = -1;
            for (size_t i = 0; i < defs.size(); ++i)
                if (defs[i].name.compare(QLatin1String("AZ"), Qt::CaseInsensitive) == 0) key = int(i);
            setFieldDefs(defs, key);
        },
        [&](const std::string_view* cells, const bool* nulls) { addRow(cells, nulls); });
}

bool Table::pagedRows() { return true; }

void Table::readFieldDefs() {
    int key = -1;
    std::vector<FieldDef> defs = keyed_rows::fieldsOf(*conn_, quotedTable().toUtf8(), key);
    setFieldDefs(std::move(defs), key);
}

void Table::readOrder(const std::vector<int>& cols, const OrderSink& sink) {
    QStringList names;
    for (int c : cols) names << fields()[size_t(c)].name;
    keyed_rows::readOrder(*conn_, "FROM " + quotedTable().toUtf8(), names, sink);
}

void Table::readBodies(const std::vector<qint64>& keys, const BodySink& sink) {
    keyed_rows::readBodies(*conn_, quotedTable().toUtf8(), keyColumn(), keys, sink);
}

std::optional<std::vector<qint64>> Table::candidateKeys(int col, const QString& value, LocateOptions opts) {
    return keyed_rows::candidateKeys(*conn_, quotedTable().toUtf8(), fields()[size_t(col)], value, opts);
}

QByteArray Table::changeMark() { return keyed_rows::changeMark(*conn_, tableName_); }

bool Table::changedKeys(const QByteArray& since, std::vector<qint64>& keys, QByteArray& now) {
    return keyed_rows::changedKeys(*conn_, tableName_, since, keys, now);
}

bool Table::rowsAndHighestKey(qint64* rows, qint64& highest) {
    return keyed_rows::rowsAndHighestKey(*conn_, quotedTable().toUtf8(), rows, highest);
}

// NULL and number values pass unchecked. A column that the schema does not know gets length 0,
// which lifts the length limit but still has the characters checked. For a VARCHAR(350) column a
// text of 351 characters throws FinalError, and since the callers check while building their SQL,
// nothing has been sent by then.
void Table::checkStorable(int col, const QVariant& value) const {
    if (fields()[size_t(col)].type != FieldType::Text || !value.isValid() || value.isNull()) return;
    const schema::Column* c = schema::findColumn(tableName_, fields()[size_t(col)].name);
    const int length = c ? c->textLength() : 0;
    if (auto message = unstorableTextMessage(fields()[size_t(col)].name, value.toString(), length))
        throw FinalError(*message);
}

// The write can run more than once, so it must start from its inputs each time and keep nothing
// from a failed run, as the batch insert does by starting its rows over.
void Table::runWrite(const std::function<void()>& write,
                     const std::function<ErrorAction(const DbError&)>& onError) {
    // A write of its own is a unit of its own: a dropped connection is then opened again and the
    // write run once more without the risk of storing it twice. The question is the unit's too, so
    // that its Retry looks up a write whose COMMIT answer was lost instead of writing it again.
    conn_->runUnit(write, onError);
}

// Batch::merge hands its stored rows over this way, so rows of a unit that is rolled back do not
// appear in the table.
void Table::afterUnit(std::function<void()> apply, bool isRefresh) { conn_->afterCommit(this, std::move(apply), isRefresh); }

qint64 Table::writeInsert(const std::vector<QVariant>& values, const std::vector<bool>& changed) {
    QByteArray names, literals;
    for (int c = 0; c < fieldCount(); ++c) {
        // The server gives the key, so it is never sent. Unchanged fields are left out too and
        // take the column's default. With no changed field the statement ends in "() VALUES ()",
        // which stores a row of defaults.
        if (c == keyColumn() || !changed[size_t(c)]) continue;
        checkStorable(c, values[size_t(c)]);
        if (!names.isEmpty()) {
            names += ',';
            literals += ',';
        }
        names += quoteIdentifier(fields()[size_t(c)].name).toUtf8();
        literals += conn_->literal(values[size_t(c)]);
    }
    const QByteArray sql = "INSERT INTO " + quotedTable().toUtf8() + " (" + names + ") VALUES (" + literals + ")";
    const qint64 key = conn_->execute(sql).insertId;
    // The journal entry comes after the INSERT because it needs the new key.
    noteStoredInsert(key, values, changed);
    return key;
}

void Table::noteStoredInsert(qint64 key, const std::vector<QVariant>& values, const std::vector<bool>& changed) {
    if (!journaled()) return;
    // Fields not marked as changed stay invalid here, even if values holds something for them,
    // because the INSERT did not send them either.
    std::vector<QVariant> row(values.size());
    for (size_t c = 0; c < values.size(); ++c)
        if (changed[c]) row[c] = values[c];
    conn_->journal({tableName_, key, journal::kNew, rowJson(fields(), row, keyColumn())});
}

void Table::checkStorable(const QString& field, const QVariant& value) const {
    checkStorable(fieldIndex(field), value);
}

bool Table::journaled() const { return conn_->journaling && isJournaled(tableName_); }

void Table::writeUpdate(qint64 key, const std::vector<QVariant>& values, const std::vector<bool>& changed) {
    QByteArray sets;
    for (int c = 0; c < fieldCount(); ++c) {
        if (c == keyColumn() || !changed[size_t(c)]) continue;
        checkStorable(c, values[size_t(c)]);
        if (!sets.isEmpty()) sets += ',';
        sets += quoteIdentifier(fields()[size_t(c)].name).toUtf8() + '=' + conn_->literal(values[size_t(c)]);
    }
    // With no field to set, it returns without a statement or a journal entry, and without finding
    // out whether the row still exists.
    if (sets.isEmpty()) return;
    const QByteArray where = " WHERE `AZ`=" + QByteArray::number(key);
    // The values the server holds before the change, locked until the unit ends, for the journal.
    std::vector<FieldDef> columns;
    // columns, before and after run in parallel. If fields 2 and 5 changed, index 0 is field 2 and
    // index 1 is field 5 in all three, which is also the order of the SELECT list.
    std::vector<QVariant> before, after;
    if (journaled()) {
        QByteArray names;
        for (int c = 0; c < fieldCount(); ++c) {
            if (c == keyColumn() || !changed[size_t(c)]) continue;
            if (!names.isEmpty()) names += ',';
            names += quoteIdentifier(fields()[size_t(c)].name).toUtf8();
            columns.push_back(fields()[size_t(c)]);
            after.push_back(values[size_t(c)]);
        }
        bool found = false;
        // This has to come before the UPDATE, after which the old values could no longer be read.
        conn_->select("SELECT " + names + " FROM " + quotedTable().toUtf8() + where + " FOR UPDATE",
                      [](const std::vector<FieldDef>&) {},
                      [&](const std::string_view* cells, const bool* nulls) {
                          found = true;
                          for (size_t i = 0; i < columns.size(); ++i)
                              before.push_back(cellVariant(columns[i].type, cells[i], nulls[i]));
                      });
        if (!found) throw RowGoneError(kRowGone);
    }
    const QByteArray sql = "UPDATE " + quotedTable().toUtf8() + " SET " + sets + where;
    // The connection counts the rows found, so an unchanged row counts too.
    if (conn_->execute(sql).affectedRows == 0) throw RowGoneError(kRowGone);
    if (journaled()) {
        // An empty change adds no journal entry, although the UPDATE has run.
        const QByteArray change = changeJson(columns, before, after);
        if (!change.isEmpty()) conn_->journal({tableName_, key, journal::kChanged, change});
    }
}

void Table::writeDelete(qint64 key) {
    const QByteArray sql = "DELETE FROM " + quotedTable().toUtf8() + " WHERE `AZ`=" + QByteArray::number(key);
    // Without a journal the old values are not needed, so the count of removed rows alone tells
    // whether the row was there.
    if (!journaled()) {
        if (conn_->execute(sql).affectedRows == 0) throw RowGoneError(kRowGone);
        return;
    }
    // The row as it goes, for the journal: given back by the removal itself where the server can.
    std::vector<FieldDef> defs;
    std::vector<QVariant> row;
    // take relies on defs for the number and types of the cells, so header has to be called before
    // the first row arrives.
    auto header = [&](const std::vector<FieldDef>& d) { defs = d; };
    auto take = [&](const std::string_view* cells, const bool* nulls) {
        row.clear();
        for (size_t i = 0; i < defs.size(); ++i) row.push_back(cellVariant(defs[i].type, cells[i], nulls[i]));
    };
    // The test is named after INSERT, but a MariaDB server that can return inserted rows can
    // return deleted ones as well.
    if (conn_->supportsInsertReturning()) {
        conn_->select(sql + " RETURNING *", header, take);
        // A row that was found has one entry per column, NULLs included, so an empty row means
        // that nothing matched the key.
        if (row.empty()) throw RowGoneError(kRowGone);
    } else {
        // Two steps here: the lock taken by FOR UPDATE keeps the row from changing between this
        // reading and the removal within the unit.
        conn_->select("SELECT * FROM " + quotedTable().toUtf8() + " WHERE `AZ`=" + QByteArray::number(key) + " FOR UPDATE",
                      header, take);
        if (row.empty() || conn_->execute(sql).affectedRows == 0) throw RowGoneError(kRowGone);
    }
    // The key's place is looked up in the result's own columns, since row follows their order and
    // not necessarily that of fields().
    int keyAt = -1;
    for (size_t i = 0; i < defs.size(); ++i)
        if (defs[i].name.compare(QLatin1String("AZ"), Qt::CaseInsensitive) == 0) keyAt = int(i);
    conn_->journal({tableName_, key, journal::kRemoved, rowJson(defs, row, keyAt)});
}

void Table::checkEditable(qint64 key) {
    // A row that another workstation holds locked, or that is gone, cannot be edited.
    bool found = false;
    // NOWAIT makes the server refuse at once when another session holds the row, instead of
    // waiting for the lock. That shows as a database error, while a missing row gives an empty
    // result and so RowGoneError.
    conn_->select(QStringLiteral("SELECT `AZ` FROM %1 WHERE `AZ`=%2 FOR UPDATE NOWAIT").arg(quotedTable()).arg(key).toUtf8(),
                  [](const std::vector<FieldDef>&) {}, [&](const std::string_view*, const bool*) { found = true; });
    if (!found) throw RowGoneError(kRowGone);
}

}  // namespace zormina
