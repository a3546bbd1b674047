#include "connection.h"

#include <errmsg.h>
#include <mysql.h>

#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "row_sort.h"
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
    // Local data goes to the server only through our own handler, which hands out nothing but the
    // memory loadLocalData armed it with, and only for the name that statement sent.
    const unsigned int localFiles = 1;
    mysql_options(h, MYSQL_OPT_LOCAL_INFILE, &localFiles);
    mysql_set_local_infile_handler(h, &Connection::localInit, &Connection::localRead, &Connection::localEnd,
                                   &Connection::localError, &localData_);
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
    r.warnings = qint64(mysql_warning_count(h));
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

// ---- local data ---------------------------------------------------------------------------------------

int Connection::localInit(void** handle, const char* fileName, void* userData) {
    auto* d = static_cast<LocalData*>(userData);
    *handle = d;
    if (!d->armed || !d->source || !fileName || d->name != QByteArray(fileName)) {
        d->refused = fileName ? QByteArray(fileName) : QByteArray();
        return 1;
    }
    d->armed = false;  // served once
    d->pending.clear();
    d->position = 0;
    d->finished = false;
    return 0;
}

int Connection::localRead(void* handle, char* buffer, unsigned int length) {
    auto* d = static_cast<LocalData*>(handle);
    // Nothing may unwind through the client library: a failure of the source ends the data with
    // an error, and loadLocalData throws it again.
    try {
        size_t written = 0;
        while (written < length) {
            if (d->position == d->pending.size()) {
                d->pending.clear();
                d->position = 0;
                while (!d->finished && d->pending.size() < length) d->finished = !(*d->source)(d->pending);
                if (d->pending.empty()) break;
            }
            const size_t n = std::min(size_t(length) - written, d->pending.size() - d->position);
            std::memcpy(buffer + written, d->pending.data() + d->position, n);
            written += n;
            d->position += n;
        }
        return int(written);
    } catch (...) {
        d->failure = std::current_exception();
        return -1;
    }
}

void Connection::localEnd(void*) {}

int Connection::localError(void* handle, char* buffer, unsigned int length) {
    auto* d = static_cast<LocalData*>(handle);
    const QByteArray msg = d->failure ? QByteArray("A helyi adat előállítása nem sikerült.")
                                      : "A kiszolgáló által kért helyi adat nem küldhető: " + d->refused;
    std::snprintf(buffer, length, "%s", msg.constData());
    return CR_UNKNOWN_ERROR;
}

bool Connection::refusesLocalData(int code) {
    switch (code) {
        case 1148:  // the used command is not allowed (local_infile off on the server)
        case 3948:  // loading local data is disabled (MySQL 8)
        case 2068:  // the client rejected the request
            return true;
        default: return false;
    }
}

Connection::ExecResult Connection::loadLocalData(const QByteArray& sql, const QByteArray& name,
                                                const LocalDataSource& source) {
    // Outside a unit a dropped session would run the statement again; the data is served once.
    if (!inUnit()) throw DbError(QStringLiteral("Helyi adat csak tranzakcióban tölthető."));
    localData_.armed = true;
    localData_.name = name;
    localData_.source = &source;
    localData_.failure = nullptr;
    localData_.refused.clear();
    struct Disarm {
        LocalData& d;
        ~Disarm() {
            d.armed = false;
            d.source = nullptr;
            d.failure = nullptr;
            d.pending.clear();
            d.pending.shrink_to_fit();
        }
    } disarm{localData_};
    try {
        return execute(sql);
    } catch (const DbError&) {
        if (localData_.failure) std::rethrow_exception(localData_.failure);
        throw;
    }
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

QByteArray Connection::quoteUtf8(std::string_view utf8) const {
    QByteArray out(qsizetype(utf8.size()) * 2 + 3, Qt::Uninitialized);
    out[0] = '\'';
    unsigned long n;
    if (handle_) {
        n = mysql_real_escape_string(handle_, out.data() + 1, utf8.data(),
                                     static_cast<unsigned long>(utf8.size()));
    } else {
        n = mysql_escape_string(out.data() + 1, utf8.data(), static_cast<unsigned long>(utf8.size()));
    }
    out[qsizetype(n) + 1] = '\'';
    out.truncate(qsizetype(n) + 2);
    return out;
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

namespace {

// The text of a value, without a copy when it holds one.
const QString& textOf(const QVariant& v, QString& converted) {
    if (v.typeId() == QMetaType::QString) return *static_cast<const QString*>(v.constData());
    converted = v.toString();
    return converted;
}

bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: return true;
        default: return false;
    }
}

// UTF-16 as UTF-8, appended (a lone surrogate as U+FFFD, as QString::toUtf8 has it).
void appendUtf8(std::string& out, QStringView s) {
    QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const size_t at = out.size();
    out.resize(at + size_t(utf8.requiredSpace(s.size())));
    char* end = utf8.appendToBuffer(out.data() + at, s);
    out.resize(size_t(end - out.data()));
}

// A number as text that reads back as the same double.
template <typename T>
void appendNumber(T& out, double d) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
    out.append(buffer, int(r.ptr - buffer));
}

template <typename T>
void appendNumber(T& out, qint64 v) {
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, int(r.ptr - buffer));
}

// A stored number cell as text.
template <typename T>
void appendNumberCell(T& out, FieldType type, std::string_view cell) {
    if (type == FieldType::Real)
        appendNumber(out, PackedRow::realOf(cell));
    else
        appendNumber(out, PackedRow::integerOf(cell));
}

// A field of LOAD DATA's default format (tab-separated lines): backslash, tab, line breaks and NUL
// escaped with a backslash.
void appendLoadField(std::string& out, std::string_view v) {
    size_t from = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        char e;
        switch (v[i]) {
            case '\\': e = '\\'; break;
            case '\t': e = 't'; break;
            case '\n': e = 'n'; break;
            case '\r': e = 'r'; break;
            case '\0': e = '0'; break;
            default: continue;
        }
        out.append(v.data() + from, i - from);
        out.push_back('\\');
        out.push_back(e);
        from = i + 1;
    }
    out.append(v.data() + from, v.size() - from);
}

}  // namespace

void Table::insertBatch(const QStringList& columns, const std::vector<std::vector<QVariant>>& rows) {
    if (rows.empty()) return;
    if (!active()) throw DbError(QStringLiteral("%1: az adathalmaz nincs megnyitva").arg(objectName()));
    const int n = fieldCount();
    std::vector<int> cols, lengths;
    QStringList names;
    for (const QString& c : columns) {
        cols.push_back(fieldIndex(c));
        const QString& name = fields()[size_t(cols.back())].name;
        names << quoteIdentifier(name);
        const schema::Column* def = schema::findColumn(tableName_, name);
        lengths.push_back(def ? def->textLength() : 0);
    }
    // A text that its column cannot hold refuses the batch before anything reaches the server.
    // The values go to the server from the rows as the table will hold them, unless one has a type
    // other than its column's (then as the values themselves, as literals).
    bool plain = std::find(cols.begin(), cols.end(), keyColumn()) == cols.end();
    QString converted;
    for (const auto& row : rows)
        for (size_t i = 0; i < cols.size() && i < row.size(); ++i) {
            const QVariant& v = row[i];
            if (!v.isValid() || v.isNull()) continue;
            if (fields()[size_t(cols[i])].type != FieldType::Text) {
                plain = plain && isNumber(v);
                continue;
            }
            plain = plain && v.typeId() == QMetaType::QString;
            const QString& name = fields()[size_t(cols[i])].name;
            if (auto message = unstorableTextMessage(name, textOf(v, converted), lengths[i])) throw FinalError(*message);
        }

    // The rows as the table will hold them, each value converted once. The key is filled in when
    // the server has given it.
    RowStore store;
    std::vector<PackedRow> stored;
    std::vector<std::string_view> cells(static_cast<size_t>(n));
    std::unique_ptr<bool[]> nulls(new bool[size_t(n)]);
    std::vector<std::array<char, 8>> numbers(static_cast<size_t>(n));
    std::vector<std::pair<size_t, size_t>> spans(static_cast<size_t>(n));
    std::string text;
    auto pack = [&](size_t r) {
        const auto& row = rows[r];
        text.clear();
        for (int c = 0; c < n; ++c) nulls[c] = true;
        for (size_t i = 0; i < cols.size() && i < row.size(); ++i) {
            const QVariant& v = row[i];
            if (!v.isValid() || v.isNull()) continue;
            const size_t c = size_t(cols[i]);
            nulls[c] = false;
            switch (fields()[c].type) {
                case FieldType::Text: {
                    const size_t at = text.size();
                    appendUtf8(text, textOf(v, converted));
                    spans[c] = {at, text.size() - at};
                    break;
                }
                case FieldType::Real: {
                    const double d = v.toDouble();
                    std::memcpy(numbers[c].data(), &d, 8);
                    cells[c] = std::string_view(numbers[c].data(), 8);
                    break;
                }
                case FieldType::Integer: {
                    const qint64 x = v.toLongLong();
                    std::memcpy(numbers[c].data(), &x, 8);
                    cells[c] = std::string_view(numbers[c].data(), 8);
                    break;
                }
            }
        }
        for (int c = 0; c < n; ++c)
            if (!nulls[c] && fields()[size_t(c)].type == FieldType::Text)
                cells[size_t(c)] = std::string_view(text.data() + spans[size_t(c)].first, spans[size_t(c)].second);
        if (keyColumn() >= 0) {
            nulls[keyColumn()] = false;
            numbers[size_t(keyColumn())] = {};
            cells[size_t(keyColumn())] = std::string_view(numbers[size_t(keyColumn())].data(), 8);
        }
        stored.push_back(store.add(n, cells.data(), nulls.get()));
    };
    auto packAll = [&] {
        store.clear();
        stored.clear();
        stored.reserve(rows.size());
        for (size_t r = 0; r < rows.size(); ++r) pack(r);
    };

    // A stored row as a line of LOAD DATA's default format.
    auto appendLine = [&](std::string& out, const PackedRow& row) {
        for (size_t i = 0; i < cols.size(); ++i) {
            if (i) out.push_back('\t');
            const int c = cols[i];
            if (row.isNull(n, c)) {
                out += "\\N";
                continue;
            }
            const std::string_view v = row.cell(n, c);
            if (fields()[size_t(c)].type == FieldType::Text)
                appendLoadField(out, v);
            else
                appendNumberCell(out, fields()[size_t(c)].type, v);
        }
        out.push_back('\n');
    };

    std::vector<qint64> keys;
    std::unique_ptr<NewRows> prepared;
    // LOAD DATA, when the keys it gives can be told: InnoDB holds its auto-increment lock to the end
    // of such a statement (unless its lock mode is 2, "interleaved"), so the rows get consecutive
    // keys, auto_increment_increment apart, in the order of the lines, whatever other sessions
    // insert meanwhile. The rows are made while the server reads the ones before. False when the
    // rows are to go as INSERT statements instead.
    auto load = [&]() -> bool {
        if (!plain || conn_->localDataRefused()) return false;
        qint64 step = 0;
        QByteArray engine, lockMode;
        conn_->select(
            "SELECT @@SESSION.auto_increment_increment, (SELECT ENGINE FROM information_schema.TABLES "
            "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = " +
                conn_->quoteString(tableName_) + ")",
            [](const std::vector<FieldDef>&) {},
            [&](const std::string_view* cells, const bool* nulls) {
                if (!nulls[0]) step = PackedRow::integerOf(cells[0]);
                if (!nulls[1]) engine = QByteArray(cells[1].data(), qsizetype(cells[1].size()));
            });
        conn_->select("SHOW GLOBAL VARIABLES LIKE 'innodb_autoinc_lock_mode'", [](const std::vector<FieldDef>&) {},
                      [&](const std::string_view* cells, const bool* nulls) {
                          if (!nulls[1]) lockMode = QByteArray(cells[1].data(), qsizetype(cells[1].size()));
                      });
        const bool consecutive = lockMode == "0" || lockMode == "1";
        if (step < 1 || engine.compare("InnoDB", Qt::CaseInsensitive) != 0 || !consecutive) return false;
        static std::atomic<quint64> serial{0};
        const QByteArray name = "zormina-rows-" + QByteArray::number(++serial) + ".txt";
        const QByteArray sql = "LOAD DATA LOCAL INFILE '" + name + "' INTO TABLE " + quotedTable().toUtf8() +
                               " CHARACTER SET utf8mb4 (" + names.join(u',').toUtf8() + ")";
        store.clear();
        stored.clear();
        stored.reserve(rows.size());
        // The rows' sort and places are prepared as they are made, while the server stores the
        // ones before.
        prepared = prepareNewRows();
        size_t next = 0;
        const Connection::LocalDataSource source = [&](std::string& out) {
            if (next == rows.size()) return false;
            pack(next++);
            if (prepared) prepared->add(stored.back());
            appendLine(out, stored.back());
            return next < rows.size();
        };
        Connection::ExecResult r;
        try {
            r = conn_->loadLocalData(sql, name, source);
        } catch (const DbError& e) {
            if (!Connection::refusesLocalData(e.code())) throw;
            conn_->setLocalDataRefused();
            return false;
        }
        // Every line stored as it stands, or none (the unit is rolled back).
        if (stored.size() != rows.size() || r.affectedRows != qint64(rows.size()) || r.warnings != 0)
            throw DbError(QStringLiteral("A kiszolgáló nem minden sort tárolt el változatlanul."));
        // The first key the statement gave (its OK packet does not carry it).
        qint64 first = 0;
        conn_->select(
            "SELECT LAST_INSERT_ID()", [](const std::vector<FieldDef>&) {},
            [&](const std::string_view* cells, const bool* nulls) {
                if (!nulls[0]) first = PackedRow::integerOf(cells[0]);
            });
        if (first <= 0) throw DbError(QStringLiteral("A tárolt rekordok azonosítói nem olvashatók vissza."));
        for (size_t i = 0; i < rows.size(); ++i) keys.push_back(first + qint64(i) * step);
        return true;
    };

    // A value as a literal of the INSERT statements.
    auto literal = [&](size_t r, size_t i) -> QByteArray {
        if (!plain) return conn_->literal(i < rows[r].size() ? rows[r][i] : QVariant());
        const int c = cols[i];
        if (stored[r].isNull(n, c)) return QByteArrayLiteral("NULL");
        const std::string_view v = stored[r].cell(n, c);
        if (fields()[size_t(c)].type == FieldType::Text) return conn_->quoteUtf8(v);
        QByteArray out;
        appendNumberCell(out, fields()[size_t(c)].type, v);
        return out;
    };

    const QByteArray head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(quotedTable(), names.join(u',')).toUtf8();
    // Otherwise the keys are read back from the server: with an auto_increment_increment other
    // than 1, or rows of other sessions in between, they need not follow each other.
    const bool returning = conn_->supportsInsertReturning();
    // Statements stay well below the server's packet limit.
    constexpr qsizetype kStatementBytes = 1 << 20;
    conn_->runUnit([&] {
        keys.clear();
        keys.reserve(rows.size());
        prepared.reset();
        if (load()) return;
        prepared.reset();
        packAll();
        QByteArray sql = head;
        size_t inStatement = 0;
        auto flush = [&] {
            if (!inStatement) return;
            if (returning) {
                sql += " RETURNING `AZ`";
                conn_->select(
                    sql, [](const std::vector<FieldDef>&) {},
                    [&](const std::string_view* cells, const bool* nulls) {
                        keys.push_back(nulls[0] ? 0 : PackedRow::integerOf(cells[0]));
                    });
            } else {
                keys.push_back(conn_->execute(sql).insertId);
            }
            sql = head;
            inStatement = 0;
        };
        for (size_t r = 0; r < rows.size(); ++r) {
            if (inStatement) sql += ',';
            sql += '(';
            for (size_t i = 0; i < cols.size(); ++i) {
                if (i) sql += ',';
                sql += literal(r, i);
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
    // The keys into the rows (their bytes are this batch's own until the table takes them).
    if (keyColumn() >= 0)
        for (size_t r = 0; r < stored.size(); ++r)
            std::memcpy(const_cast<char*>(stored[r].cell(n, keyColumn()).data()), &keys[r], sizeof(qint64));
    struct Pending {
        RowStore store;
        std::vector<PackedRow> rows;
        std::unique_ptr<NewRows> prepared;
    };
    auto pending = std::make_shared<Pending>(Pending{std::move(store), std::move(stored), std::move(prepared)});
    afterUnit(
        [this, pending] {
            mergeStoredRows(std::move(pending->store), std::move(pending->rows), std::move(pending->prepared));
        },
        false);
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
