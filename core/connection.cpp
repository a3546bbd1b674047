#include "connection.h"

#include <errmsg.h>
#include <mysql.h>

#include <array>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>

#include "schema.h"
#include "storable_text.h"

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

QString noConnection() { return QStringLiteral("Nincs kapcsolat az adatbázissal."); }

void dropResults(MYSQL* h) {
    do {
        if (MYSQL_RES* r = mysql_store_result(h)) mysql_free_result(r);
    } while (mysql_next_result(h) == 0);
}

}  // namespace

QString quoteIdentifier(const QString& name) {
    QString q = name;
    q.replace(u'`', QStringLiteral("``"));
    return u'`' + q + u'`';
}

// ---- Connection -----------------------------------------------------------------------------------

Connection::Connection(const QString& name, QObject* parent) : QObject(parent), name_(name) { setObjectName(name); }

Connection::~Connection() { close(); }

bool Connection::isConnectionLost(int code) {
    switch (code) {
        case CR_SERVER_GONE_ERROR:     // 2006
        case CR_SERVER_LOST:           // 2013
        case 2055:                     // lost, with the system's reason
        case 1053:                     // the server is shutting down
        case 1927:                     // the connection was killed
        case 4031:                     // disconnected by the server for inactivity
            return true;
        default: return false;
    }
}

bool Connection::connected() const { return wanted_ && handle_ != nullptr; }

void Connection::open() {
    MYSQL* h = mysql_init(nullptr);
    if (!h) throw DbError(QStringLiteral("A MySQL kliens nem indítható."));
    const unsigned timeout = unsigned(connectTimeout);
    mysql_options(h, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(h, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const my_bool noLocalFiles = 0;
    mysql_options(h, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles);
    const QByteArray host = server.toUtf8(), user = username.toUtf8(), pass = password.toUtf8(),
                     db = database.toUtf8();
    if (!mysql_real_connect(h, host.constData(), user.constData(), pass.constData(),
                            database.isEmpty() ? nullptr : db.constData(), unsigned(port), nullptr,
                            CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS)) {
        const QString msg = QString::fromUtf8(mysql_error(h));
        const int code = int(mysql_errno(h));
        mysql_close(h);
        throw DbError(msg, code);
    }
    handle_ = h;
    try {
        QStringList session = {QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1, lock_wait_timeout = %1")
                                   .arg(lockWaitTimeout)};
        session += sessionStatements;
        for (const QString& sql : session) {
            const QByteArray q = sql.toUtf8();
            if (mysql_real_query(h, q.constData(), static_cast<unsigned long>(q.size()))) fail(sql);
            dropResults(h);
        }
    } catch (...) {
        close();
        throw;
    }
}

void Connection::close() {
    if (!handle_) return;
    mysql_close(handle_);
    handle_ = nullptr;
}

void Connection::connect() {
    if (connected()) return;
    open();
    wanted_ = true;
    emit afterConnect();
}

void Connection::disconnect() {
    const bool was = wanted_;
    wanted_ = false;
    close();
    if (was) emit afterDisconnect();
}

qint64 Connection::threadId() const { return handle_ ? qint64(mysql_thread_id(handle_)) : -1; }

MYSQL* Connection::session() {
    if (handle_) return handle_;
    if (!wanted_) throw DbError(noConnection());
    // The server dropped the connection earlier: a new session with the same settings.
    open();
    ++reconnects_;
    emit afterReconnect();
    return handle_;
}

void Connection::fail(const QString& context) {
    MYSQL* h = handle_;
    QString msg = h ? QString::fromUtf8(mysql_error(h)) : noConnection();
    const int code = h ? int(mysql_errno(h)) : 0;
    if (msg.isEmpty()) msg = context;
    // A dropped session is of no more use; the next statement opens a new one.
    if (isConnectionLost(code)) close();
    throw DbError(msg, code);
}

void Connection::query(const QByteArray& sql) {
    MYSQL* h = session();
    if (mysql_real_query(h, sql.constData(), static_cast<unsigned long>(sql.size())) == 0) return;
    if (isConnectionLost(int(mysql_errno(h))) && !inUnit()) {
        // Outside a unit every statement is a read or a write in a transaction of its own, so a
        // statement the dropped session did not finish can be run again on a new session.
        close();
        h = session();
        if (mysql_real_query(h, sql.constData(), static_cast<unsigned long>(sql.size())) == 0) return;
    }
    fail(QString::fromUtf8(sql));
}

void Connection::exec(const QString& sql) {
    query(sql.toUtf8());
    MYSQL* h = handle_;
    dropResults(h);
    if (mysql_errno(h)) fail(sql);
}

Connection::ExecResult Connection::execute(const QByteArray& sql) {
    query(sql);
    MYSQL* h = handle_;
    ExecResult r;
    r.affectedRows = qint64(mysql_affected_rows(h));
    r.insertId = qint64(mysql_insert_id(h));
    dropResults(h);
    if (mysql_errno(h)) fail(QString::fromUtf8(sql));
    return r;
}

bool Connection::supportsInsertReturning() const {
    if (!handle_) return false;
    const QString info = QString::fromUtf8(mysql_get_server_info(handle_));
    if (!info.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive)) return false;
    // "10.11.6-MariaDB", or with the old "5.5.5-" prefix of the replication protocol.
    QString v = info;
    if (v.startsWith(QLatin1String("5.5.5-"))) v = v.mid(6);
    const QStringList parts = v.section(u'-', 0, 0).split(u'.');
    const int major = parts.value(0).toInt(), minor = parts.value(1).toInt();
    return major > 10 || (major == 10 && minor >= 5);
}

// ---- units of work ----------------------------------------------------------------------------------

void Connection::afterCommit(Dataset* owner, std::function<void()> fn, bool isRefresh) {
    if (!unit_) return fn();
    unit_->pending.push_back({owner, std::move(fn), isRefresh});
}

void Connection::enlist(Dataset* dataset) {
    if (unit_) unit_->enlisted.emplace_back(dataset);
}

void Connection::rollbackQuietly() {
    if (!handle_) return;  // a dropped session took its transaction with it
    if (mysql_real_query(handle_, "ROLLBACK", 8) == 0) {
        dropResults(handle_);
    } else if (isConnectionLost(int(mysql_errno(handle_)))) {
        close();
    }
}

void Connection::finishUnit(Unit& unit, bool committed) {
    unit_ = nullptr;
    if (!committed) {
        for (auto& d : unit.enlisted)
            if (d && d->editing()) d->cancel();
        return;
    }
    // A re-read of a dataset stands in for every other change queued for it: it runs once, where
    // its last request stood.
    std::map<Dataset*, size_t> lastRefresh;
    for (size_t i = 0; i < unit.pending.size(); ++i)
        if (unit.pending[i].refresh && unit.pending[i].owner) lastRefresh[unit.pending[i].owner] = i;
    for (size_t i = 0; i < unit.pending.size(); ++i) {
        Pending& p = unit.pending[i];
        if (!p.owner) continue;
        auto it = lastRefresh.find(p.owner);
        if (it != lastRefresh.end() && it->second != i) continue;
        p.fn();
    }
}

void Connection::runUnit(const std::function<void()>& work, const std::function<ErrorAction(const DbError&)>& onError) {
    if (unit_) return work();
    bool reopened = false;
    for (;;) {
        Unit unit;
        unit_ = &unit;
        try {
            MYSQL* h = session();
            if (mysql_real_query(h, "START TRANSACTION", 17)) fail(QStringLiteral("START TRANSACTION"));
            dropResults(h);
            work();
            h = session();
            if (mysql_real_query(h, "COMMIT", 6)) fail(QStringLiteral("COMMIT"));
            dropResults(h);
        } catch (const AbortError&) {
            rollbackQuietly();
            finishUnit(unit, false);
            throw;
        } catch (const FinalError&) {
            rollbackQuietly();
            finishUnit(unit, false);
            throw;
        } catch (const DbError& e) {
            rollbackQuietly();
            finishUnit(unit, false);
            if (isConnectionLost(e.code()) && !reopened) {
                // The session is gone and its transaction with it: once more on a new one.
                reopened = true;
                continue;
            }
            const ErrorAction a = onError ? onError(e) : ErrorAction::Fail;
            if (a == ErrorAction::Retry) {
                reopened = false;
                continue;
            }
            if (a == ErrorAction::Abort) throw AbortError();
            throw;
        } catch (...) {
            rollbackQuietly();
            finishUnit(unit, false);
            throw;
        }
        finishUnit(unit, true);
        return;
    }
}

QByteArray Connection::quoteString(const QString& value) const {
    MYSQL* h = handle_;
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
    query(sql);
    MYSQL* h = handle_;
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

void Table::insertBatch(const QStringList& columns, const std::vector<std::vector<QVariant>>& rows) {
    if (rows.empty()) return;
    if (!active()) throw DbError(QStringLiteral("%1: az adathalmaz nincs megnyitva").arg(objectName()));
    std::vector<int> cols;
    QStringList names;
    for (const QString& c : columns) {
        cols.push_back(fieldIndex(c));
        names << quoteIdentifier(fields()[size_t(cols.back())].name);
    }
    for (const auto& row : rows)
        for (size_t i = 0; i < cols.size() && i < row.size(); ++i) checkStorable(cols[i], row[i]);
    const QByteArray head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(quotedTable(), names.join(u',')).toUtf8();
    // The keys are read back from the server: with an auto_increment_increment other than 1, or rows
    // of other sessions in between, they need not follow each other.
    const bool returning = conn_->supportsInsertReturning();
    // Statements stay well below the server's packet limit.
    constexpr qsizetype kStatementBytes = 1 << 20;
    std::vector<qint64> keys;
    conn_->runUnit([&] {
        keys.clear();
        keys.reserve(rows.size());
        QByteArray sql = head;
        size_t inStatement = 0;
        auto flush = [&] {
            if (!inStatement) return;
            if (returning) {
                sql += " RETURNING `AZ`";
                conn_->select(sql, [](const std::vector<FieldDef>&) {},
                              [&](const std::string_view* cells, const bool* nulls) {
                                  qint64 k = 0;
                                  if (!nulls[0]) std::memcpy(&k, cells[0].data(), sizeof k);
                                  keys.push_back(k);
                              });
            } else {
                keys.push_back(conn_->execute(sql).insertId);
            }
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
            // Without RETURNING each row goes alone, so that each key is known.
            if (!returning || sql.size() > kStatementBytes) flush();
        }
        flush();
        if (keys.size() != rows.size())
            throw DbError(QStringLiteral("A tárolt rekordok azonosítói nem olvashatók vissza."));
    });
    RowStore store;
    std::vector<PackedRow> stored;
    stored.reserve(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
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
        if (keyColumn() >= 0) v[size_t(keyColumn())] = keys[r];
        stored.push_back(store.add(packValues(v)));
    }
    auto pending = std::make_shared<std::pair<RowStore, std::vector<PackedRow>>>(std::move(store), std::move(stored));
    afterUnit([this, pending] { mergeStoredRows(std::move(pending->first), std::move(pending->second)); }, false);
}

void Table::checkEditable(qint64 key) {
    // A row that another workstation holds locked, or that is gone, cannot be edited.
    bool found = false;
    conn_->select(QStringLiteral("SELECT `AZ` FROM %1 WHERE `AZ`=%2 FOR UPDATE NOWAIT").arg(quotedTable()).arg(key).toUtf8(),
                  [](const std::vector<FieldDef>&) {}, [&](const std::string_view*, const bool*) { found = true; });
    if (!found) throw FinalError(QStringLiteral("A rekordot időközben egy másik felhasználó törölte."));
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

void Query::afterUnit(std::function<void()> apply, bool isRefresh) { conn_->afterCommit(this, std::move(apply), isRefresh); }

qint64 Query::writeInsert(const std::vector<QVariant>&, const std::vector<bool>&) { return -1; }
void Query::writeUpdate(qint64, const std::vector<QVariant>&, const std::vector<bool>&) {}
void Query::writeDelete(qint64) {}

// ---- SqlCommand -----------------------------------------------------------------------------------

SqlCommand::SqlCommand(Connection* connection, QObject* parent) : QObject(parent), conn_(connection) {}

void SqlCommand::execute() { affected_ = conn_->execute(conn_->expand(sql(), params_)).affectedRows; }

}  // namespace zormina
