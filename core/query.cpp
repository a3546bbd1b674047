#include "connection.h"

namespace zormina {

// ---- Query ----------------------------------------------------------------------------------------

Query::Query(Connection* connection, QObject* parent) : Dataset(parent), conn_(connection) {}

void Query::readRows() {
    bool any = conn_->select(
        conn_->expand(sql(), params_), [&](const std::vector<FieldDef>& defs) { setFieldDefs(defs, -1); },
        [&](const std::string_view* cells, const bool* nulls) { addRow(cells, nulls); });
    if (any) return;
    if (!executing_) throw DbError(QStringLiteral("A lekérdezés nem adott vissza adatokat."));
    noResult_ = true;
    setFieldDefs({}, -1);
}

void Query::execute() {
    close();
    executing_ = true;
    noResult_ = false;
    try {
        open();
    } catch (...) {
        executing_ = false;
        throw;
    }
    executing_ = false;
    if (noResult_) close();
}

void Query::afterUnit(std::function<void()> apply, bool isRefresh) { conn_->afterCommit(this, std::move(apply), isRefresh); }

qint64 Query::writeInsert(const std::vector<QVariant>&, const std::vector<bool>&) { return -1; }
void Query::writeUpdate(qint64, const std::vector<QVariant>&, const std::vector<bool>&) {}
void Query::writeDelete(qint64) {}

// ---- SqlCommand -----------------------------------------------------------------------------------

SqlCommand::SqlCommand(Connection* connection, QObject* parent) : QObject(parent), conn_(connection) {}

void SqlCommand::execute() { affected_ = conn_->execute(conn_->expand(sql(), params_)).affectedRows; }

}  // namespace zormina
