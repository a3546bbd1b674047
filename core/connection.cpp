#include "connection.h"

#include <mysql.h>

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <array>
#include <charconv>
#include <cstring>

namespace zormina {

namespace {

FieldType fieldTypeOf(const MYSQL_FIELD& f) {
    switch (f.type) {
        case MYSQL_TYPE_DOUBLE:
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL: return FieldType::Real;
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_YEAR: return FieldType::Integer;
        default: return FieldType::Text;
    }
}

QString sqlError(const QSqlQuery& q) {
    QString t = q.lastError().databaseText();
    if (t.isEmpty()) t = q.lastError().text();
    return t;
}

}  // namespace

QString quoteIdentifier(const QString& name) {
    QString q = name;
    q.replace(u'`', QStringLiteral("``"));
    return u'`' + q + u'`';
}

// ---- Connection -----------------------------------------------------------------------------------

Connection::Connection(const QString& name, QObject* parent) : QObject(parent), name_(name) {
    setObjectName(name);
    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name_);
}

Connection::~Connection() {
    disconnect();
    { QSqlDatabase::database(name_, false).close(); }
    QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase Connection::db() const { return QSqlDatabase::database(name_, false); }

st_mysql* Connection::handle() const {
    QVariant h = db().driver()->handle();
    if (!h.isValid()) return nullptr;
    return *static_cast<MYSQL* const*>(h.data());
}

bool Connection::connected() const { return db().isOpen(); }

void Connection::connect() {
    if (connected()) return;
    QSqlDatabase d = db();
    if (!d.isValid()) throw DbError(QStringLiteral("A MySQL adatbázis-meghajtó nem érhető el."));
    d.setHostName(server);
    d.setPort(port);
    d.setUserName(username);
    d.setPassword(password);
    d.setDatabaseName(database);
    d.setConnectOptions(QStringLiteral("CLIENT_FOUND_ROWS=1;MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(connectTimeout));
    if (!d.open()) {
        QString msg = d.lastError().databaseText();
        if (msg.isEmpty()) msg = d.lastError().text();
        throw DbError(msg, d.lastError().nativeErrorCode().toInt());
    }
    d.setPassword(QString());
    exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1, lock_wait_timeout = %1").arg(lockWaitTimeout));
    emit afterConnect();
}

void Connection::disconnect() {
    if (!connected()) return;
    db().close();
    emit afterDisconnect();
}

void Connection::fail(const QString& context) const {
    MYSQL* h = handle();
    QString msg = h ? QString::fromUtf8(mysql_error(h)) : QStringLiteral("Nincs kapcsolat az adatbázissal.");
    int code = h ? int(mysql_errno(h)) : 0;
    if (msg.isEmpty()) msg = context;
    throw DbError(msg, code);
}

void Connection::exec(const QString& sql) {
    MYSQL* h = handle();
    if (!h || !connected()) throw DbError(QStringLiteral("Nincs kapcsolat az adatbázissal."));
    QByteArray q = sql.toUtf8();
    if (mysql_real_query(h, q.constData(), static_cast<unsigned long>(q.size()))) fail(sql);
    // Drop whatever results the statement gave.
    do {
        if (MYSQL_RES* r = mysql_store_result(h)) mysql_free_result(r);
    } while (mysql_next_result(h) == 0);
    if (mysql_errno(h)) fail(sql);
}

QByteArray Connection::quoteString(const QString& value) const {
    MYSQL* h = handle();
    QByteArray in = value.toUtf8();
    QByteArray out(in.size() * 2 + 1, Qt::Uninitialized);
    unsigned long n;
    if (h) {
        n = mysql_real_escape_string(h, out.data(), in.constData(), static_cast<unsigned long>(in.size()));
    } else {
        n = mysql_escape_string(out.data(), in.constData(), static_cast<unsigned long>(in.size()));
    }
    out.truncate(qsizetype(n));
    return '\'' + out + '\'';
}

QByteArray Connection::literal(const QVariant& v) const {
    if (!v.isValid() || v.isNull()) return "NULL";
    switch (v.typeId()) {
        case QMetaType::Bool: return v.toBool() ? "1" : "0";
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: return QByteArray::number(v.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float: return QByteArray::number(v.toDouble(), 'g', 17);
        default: return quoteString(v.toString());
    }
}

QByteArray Connection::expand(const QString& sql, const QVariantMap& params) const {
    QByteArray out;
    const int n = int(sql.size());
    int i = 0;
    QString plain;
    auto flush = [&] {
        out += plain.toUtf8();
        plain.clear();
    };
    while (i < n) {
        QChar c = sql[i];
        if (c == u'\'' || c == u'"' || c == u'`') {
            int j = i + 1;
            while (j < n) {
                if (sql[j] == u'\\' && c != u'`') {
                    j += 2;
                    continue;
                }
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            plain += sql.mid(i, std::min(j + 1, n) - i);
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            int j = sql.indexOf(u'\n', i);
            if (j < 0) j = n;
            plain += sql.mid(i, j - i);
            i = j;
        } else if (c == u'#') {
            int j = sql.indexOf(u'\n', i);
            if (j < 0) j = n;
            plain += sql.mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            int j = sql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            plain += sql.mid(i, j - i);
            i = j;
        } else if (c == u':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == u'_') &&
                   (i == 0 || sql[i - 1] != u':')) {
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_')) ++j;
            QString name = sql.mid(i + 1, j - i - 1);
            auto it = params.constFind(name);
            if (it == params.constEnd()) {
                for (auto k = params.constBegin(); k != params.constEnd(); ++k)
                    if (k.key().compare(name, Qt::CaseInsensitive) == 0) it = k;
            }
            if (it == params.constEnd()) throw DbError(QStringLiteral("Hiányzó paraméter: %1").arg(name));
            flush();
            out += literal(it.value());
            i = j;
        } else {
            plain += c;
            ++i;
        }
    }
    flush();
    return out;
}

bool Connection::select(const QByteArray& sql, const std::function<void(const std::vector<FieldDef>&)>& header,
                        const std::function<void(const std::string_view*, const bool*)>& row) {
    MYSQL* h = handle();
    if (!h || !connected()) throw DbError(QStringLiteral("Nincs kapcsolat az adatbázissal."));
    if (mysql_real_query(h, sql.constData(), static_cast<unsigned long>(sql.size()))) fail(QString::fromUtf8(sql));
    MYSQL_RES* res = mysql_use_result(h);
    if (!res) {
        if (mysql_field_count(h) != 0) fail(QString::fromUtf8(sql));
        while (mysql_next_result(h) == 0) {
            if (MYSQL_RES* r = mysql_store_result(h)) mysql_free_result(r);
        }
        return false;
    }
    const unsigned n = mysql_num_fields(res);
    MYSQL_FIELD* f = mysql_fetch_fields(res);
    std::vector<FieldDef> defs(n);
    for (unsigned i = 0; i < n; ++i) {
        defs[i].name = QString::fromUtf8(f[i].name);
        defs[i].type = fieldTypeOf(f[i]);
    }
    try {
        header(defs);
    } catch (...) {
        mysql_free_result(res);
        throw;
    }
    std::vector<std::string_view> cells(n);
    std::unique_ptr<bool[]> nulls(new bool[n]);
    std::vector<std::array<char, 8>> nums(n);
    while (MYSQL_ROW r = mysql_fetch_row(res)) {
        unsigned long* len = mysql_fetch_lengths(res);
        for (unsigned i = 0; i < n; ++i) {
            nulls[i] = r[i] == nullptr;
            if (nulls[i]) continue;
            switch (defs[i].type) {
                case FieldType::Text: cells[i] = std::string_view(r[i], len[i]); break;
                case FieldType::Real: {
                    double d = 0;
                    std::from_chars(r[i], r[i] + len[i], d);
                    std::memcpy(nums[i].data(), &d, 8);
                    cells[i] = std::string_view(nums[i].data(), 8);
                    break;
                }
                case FieldType::Integer: {
                    long long x = 0;
                    std::from_chars(r[i], r[i] + len[i], x);
                    std::memcpy(nums[i].data(), &x, 8);
                    cells[i] = std::string_view(nums[i].data(), 8);
                    break;
                }
            }
        }
        row(cells.data(), nulls.get());
    }
    const bool failed = mysql_errno(h) != 0;
    mysql_free_result(res);
    if (failed) fail(QString::fromUtf8(sql));
    while (mysql_next_result(h) == 0) {
        if (MYSQL_RES* r = mysql_store_result(h)) mysql_free_result(r);
    }
    return true;
}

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

namespace {
void bindAll(QSqlQuery& q, const std::vector<QVariant>& values, const std::vector<int>& cols,
             const std::vector<FieldDef>& defs) {
    for (int c : cols) {
        const QVariant& v = values[size_t(c)];
        if (!v.isValid() || v.isNull()) {
            QMetaType t = defs[size_t(c)].type == FieldType::Text ? QMetaType(QMetaType::QString)
                                                                   : QMetaType(QMetaType::Double);
            q.addBindValue(QVariant(t));
        } else {
            q.addBindValue(v);
        }
    }
}
}  // namespace

qint64 Table::writeInsert(const std::vector<QVariant>& values, const std::vector<bool>& changed) {
    std::vector<int> cols;
    QStringList names, marks;
    for (int c = 0; c < fieldCount(); ++c) {
        if (c == keyColumn() || !changed[size_t(c)]) continue;
        cols.push_back(c);
        names << quoteIdentifier(fields()[size_t(c)].name);
        marks << QStringLiteral("?");
    }
    QSqlQuery q(conn_->db());
    q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(quotedTable(), names.join(u','), marks.join(u',')));
    bindAll(q, values, cols, fields());
    if (!q.exec()) throw DbError(sqlError(q), q.lastError().nativeErrorCode().toInt());
    return q.lastInsertId().toLongLong();
}

void Table::writeUpdate(qint64 key, const std::vector<QVariant>& values, const std::vector<bool>& changed) {
    std::vector<int> cols;
    QStringList sets;
    for (int c = 0; c < fieldCount(); ++c) {
        if (c == keyColumn() || !changed[size_t(c)]) continue;
        cols.push_back(c);
        sets << quoteIdentifier(fields()[size_t(c)].name) + QStringLiteral("=?");
    }
    if (cols.empty()) return;
    QSqlQuery q(conn_->db());
    q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE `AZ`=?").arg(quotedTable(), sets.join(u',')));
    bindAll(q, values, cols, fields());
    q.addBindValue(key);
    if (!q.exec()) throw DbError(sqlError(q), q.lastError().nativeErrorCode().toInt());
    if (q.numRowsAffected() == 0)
        throw DbError(QStringLiteral("A rekordot időközben egy másik felhasználó törölte."));
}

void Table::insertBatch(const QStringList& columns, const std::vector<std::vector<QVariant>>& rows) {
    if (rows.empty()) return;
    if (!active()) throw DbError(QStringLiteral("%1: az adathalmaz nincs megnyitva").arg(objectName()));
    std::vector<int> cols;
    QStringList names;
    for (const QString& c : columns) {
        cols.push_back(fieldIndex(c));
        names << quoteIdentifier(fields()[size_t(cols.back())].name);
    }
    const QByteArray head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(quotedTable(), names.join(u',')).toUtf8();
    // Statements stay well below the server's packet limit.
    constexpr qsizetype kStatementBytes = 1 << 20;
    std::vector<qint64> firstIds;
    std::vector<size_t> counts;
    conn_->exec(QStringLiteral("START TRANSACTION"));
    try {
        QByteArray sql = head;
        size_t inStatement = 0;
        auto flush = [&] {
            if (!inStatement) return;
            conn_->exec(QString::fromUtf8(sql));
            firstIds.push_back(qint64(mysql_insert_id(conn_->handle())));
            counts.push_back(inStatement);
            sql = head;
            inStatement = 0;
        };
        for (const auto& row : rows) {
            if (inStatement) sql += ',';
            sql += '(';
            for (size_t i = 0; i < cols.size(); ++i) {
                if (i) sql += ',';
                sql += conn_->literal(i < row.size() ? row[i] : QVariant());
            }
            sql += ')';
            ++inStatement;
            if (sql.size() > kStatementBytes) flush();
        }
        flush();
        conn_->exec(QStringLiteral("COMMIT"));
    } catch (const DbError&) {
        try {
            conn_->exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError&) {
        }
        throw;
    }
    // A multi-row INSERT takes consecutive keys from its first one.
    std::vector<std::vector<QVariant>> stored;
    stored.reserve(rows.size());
    size_t r = 0;
    for (size_t s = 0; s < firstIds.size(); ++s) {
        for (size_t k = 0; k < counts[s]; ++k, ++r) {
            std::vector<QVariant> v(static_cast<size_t>(fieldCount()));
            for (size_t i = 0; i < cols.size() && i < rows[r].size(); ++i) {
                const QVariant& x = rows[r][i];
                if (!x.isValid() || x.isNull()) continue;
                switch (fields()[size_t(cols[i])].type) {
                    case FieldType::Text: v[size_t(cols[i])] = x.toString(); break;
                    case FieldType::Real: v[size_t(cols[i])] = x.toDouble(); break;
                    case FieldType::Integer: v[size_t(cols[i])] = x.toLongLong(); break;
                }
            }
            if (keyColumn() >= 0) v[size_t(keyColumn())] = firstIds[s] + qint64(k);
            stored.push_back(std::move(v));
        }
    }
    mergeStoredRows(stored);
}

void Table::writeDelete(qint64 key) {
    QSqlQuery q(conn_->db());
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE `AZ`=?").arg(quotedTable()));
    q.addBindValue(key);
    if (!q.exec()) throw DbError(sqlError(q), q.lastError().nativeErrorCode().toInt());
}

void Table::checkEditable(qint64 key) {
    // A row that another workstation holds locked, or that is gone, cannot be edited.
    bool found = false;
    conn_->select(QStringLiteral("SELECT `AZ` FROM %1 WHERE `AZ`=%2 FOR UPDATE NOWAIT").arg(quotedTable()).arg(key).toUtf8(),
                  [](const std::vector<FieldDef>&) {}, [&](const std::string_view*, const bool*) { found = true; });
    if (!found) throw DbError(QStringLiteral("A rekordot időközben egy másik felhasználó törölte."));
}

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

qint64 Query::writeInsert(const std::vector<QVariant>&, const std::vector<bool>&) { return -1; }
void Query::writeUpdate(qint64, const std::vector<QVariant>&, const std::vector<bool>&) {}
void Query::writeDelete(qint64) {}

// ---- SqlCommand -----------------------------------------------------------------------------------

SqlCommand::SqlCommand(Connection* connection, QObject* parent) : QObject(parent), conn_(connection) {}

void SqlCommand::execute() { conn_->exec(QString::fromUtf8(conn_->expand(sql(), params_))); }

}  // namespace zormina
