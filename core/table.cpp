#include "connection.h"

#include "schema.h"
#include "storable_text.h"

namespace zormina {

// ---- Table ----------------------------------------------------------------------------------------

Table::Table(Connection* connection, const QString& tableName, const QStringList& sortFields, QObject* parent)
    : Dataset(parent), conn_(connection), tableName_(tableName) {
    setSortFields(sortFields);
}

QString Table::quotedTable() const { return quoteIdentifier(tableName_); }

void Table::readRows() {
    conn_->select(
        QStringLiteral("SELECT * FROM %1").arg(quotedTable()).toUtf8(),
        [&](const std::vector<FieldDef>& defs) {
            int key = -1;
            for (size_t i = 0; i < defs.size(); ++i)
                if (defs[i].name.compare(QLatin1String("AZ"), Qt::CaseInsensitive) == 0) key = int(i);
            setFieldDefs(defs, key);
        },
        [&](const std::string_view* cells, const bool* nulls) { addRow(cells, nulls); });
}

void Table::checkStorable(int col, const QVariant& value) const {
    if (fields()[size_t(col)].type != FieldType::Text || !value.isValid() || value.isNull()) return;
    const schema::Column* c = schema::findColumn(tableName_, fields()[size_t(col)].name);
    const int length = c ? c->textLength() : 0;
    if (auto message = unstorableTextMessage(fields()[size_t(col)].name, value.toString(), length))
        throw FinalError(*message);
}

void Table::runWrite(const std::function<void()>& write) {
    // A write of its own is a unit of its own: a dropped connection is then opened again and the
    // write run once more without the risk of storing it twice.
    conn_->runUnit(write);
}

void Table::afterUnit(std::function<void()> apply, bool isRefresh) { conn_->afterCommit(this, std::move(apply), isRefresh); }

qint64 Table::writeInsert(const std::vector<QVariant>& values, const std::vector<bool>& changed) {
    QByteArray names, literals;
    for (int c = 0; c < fieldCount(); ++c) {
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
    return conn_->execute(sql).insertId;
}

void Table::writeUpdate(qint64 key, const std::vector<QVariant>& values, const std::vector<bool>& changed) {
    QByteArray sets;
    for (int c = 0; c < fieldCount(); ++c) {
        if (c == keyColumn() || !changed[size_t(c)]) continue;
        checkStorable(c, values[size_t(c)]);
        if (!sets.isEmpty()) sets += ',';
        sets += quoteIdentifier(fields()[size_t(c)].name).toUtf8() + '=' + conn_->literal(values[size_t(c)]);
    }
    if (sets.isEmpty()) return;
    const QByteArray sql = "UPDATE " + quotedTable().toUtf8() + " SET " + sets + " WHERE `AZ`=" + QByteArray::number(key);
    // The connection counts the rows found, so an unchanged row counts too.
    if (conn_->execute(sql).affectedRows == 0)
        throw FinalError(QStringLiteral("A rekordot időközben egy másik felhasználó törölte."));
}

void Table::writeDelete(qint64 key) {
    const QByteArray sql = "DELETE FROM " + quotedTable().toUtf8() + " WHERE `AZ`=" + QByteArray::number(key);
    if (conn_->execute(sql).affectedRows == 0)
        throw FinalError(QStringLiteral("A rekordot időközben egy másik felhasználó törölte."));
}

void Table::checkEditable(qint64 key) {
    // A row that another workstation holds locked, or that is gone, cannot be edited.
    bool found = false;
    conn_->select(QStringLiteral("SELECT `AZ` FROM %1 WHERE `AZ`=%2 FOR UPDATE NOWAIT").arg(quotedTable()).arg(key).toUtf8(),
                  [](const std::vector<FieldDef>&) {}, [&](const std::string_view*, const bool*) { found = true; });
    if (!found) throw FinalError(QStringLiteral("A rekordot időközben egy másik felhasználó törölte."));
}

}  // namespace zormina
