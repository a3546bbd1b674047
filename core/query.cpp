#include "connection.h"

#include <QRegularExpression>

#include "keyed_rows.h"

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

bool Query::pagedRows() {
    table_.clear();
    if (executing_) return false;
    // The rows of one table, all their columns, picked and ordered: read on demand by their keys.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*select\s+\*\s+from\s+(`(?:[^`]|``)+`|\w+)(\s+(?:where|order)\b.*)?$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QString text = sql().trimmed();
    const auto m = re.match(text);
    if (!m.hasMatch()) return false;
    static const QRegularExpression other(QStringLiteral(R"(\b(limit|group|having|join|union|procedure|into|for)\b|;)"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Words like these may stand inside a literal too: then the rows are simply read whole.
    if (other.match(m.captured(2)).hasMatch()) return false;
    QString name = m.captured(1);
    if (name.startsWith(u'`')) name = name.mid(1, name.size() - 2).replace(QStringLiteral("``"), QStringLiteral("`"));
    table_ = quoteIdentifier(name).toUtf8();
    tableName_ = name;
    rest_ = conn_->expand(m.captured(2), params_);
    return true;
}

// The journal tells what changed in the one table: a query of its rows that is closed and opened
// again with the same statement takes the order it read when nothing changed there since.
QByteArray Query::changeMark() { return keyed_rows::changeMark(*conn_, tableName_); }

bool Query::changedKeys(const QByteArray& since, std::vector<qint64>& keys, QByteArray& now) {
    return keyed_rows::changedKeys(*conn_, tableName_, since, keys, now);
}

bool Query::rowsAndHighestKey(qint64* rows, qint64& highest) {
    return keyed_rows::rowsAndHighestKey(*conn_, table_, rows, highest);
}

QByteArray Query::orderSignature() const {
    // Only a statement whose result follows the table's rows alone (no moment, no session, no
    // randomness in it).
    static const QRegularExpression moving(QStringLiteral(R"(\b(now|curdate|curtime|current_\w+|sysdate|rand|uuid|user|connection_id|utc_\w+|unix_timestamp|localtime\w*|@)\b|@)"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (table_.isEmpty() || moving.match(QString::fromUtf8(rest_)).hasMatch()) return QByteArray();
    return table_ + '\0' + rest_;
}

void Query::readFieldDefs() {
    int key = -1;
    std::vector<FieldDef> defs = keyed_rows::fieldsOf(*conn_, table_, key);
    setFieldDefs(std::move(defs), key);
}

void Query::readOrder(const std::vector<int>& cols, const OrderSink& sink) {
    QStringList names;
    for (int c : cols) names << fields()[size_t(c)].name;
    keyed_rows::readOrder(*conn_, "FROM " + table_ + ' ' + rest_, names, sink);
}

void Query::readBodies(const std::vector<qint64>& keys, const BodySink& sink) {
    keyed_rows::readBodies(*conn_, table_, keyColumn(), keys, sink);
}

std::optional<std::vector<qint64>> Query::candidateKeys(int col, const QString& value, LocateOptions opts) {
    return keyed_rows::candidateKeys(*conn_, table_, fields()[size_t(col)], value, opts);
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
