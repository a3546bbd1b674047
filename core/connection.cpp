#include "connection.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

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

// A random pause before the n-th run of a unit after a conflict: up to 10 ms the first time, twice
// as long each time after, at most 160 ms.
void pauseAfterConflict(int n) {
    const int limit = 10 << std::min(n - 1, 4);
    std::this_thread::sleep_for(std::chrono::microseconds(QRandomGenerator::global()->bounded(limit * 1000) + 500));
}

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

QList<ServerAddress> parseServerList(const QStringList& entries) {
    QList<ServerAddress> out;
    for (const QString& raw : entries) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty()) continue;
        auto bad = [&] { return DbError(QStringLiteral("Hibás kiszolgáló a többi kiszolgáló listájában: \"%1\" !").arg(entry)); };
        ServerAddress a;
        QString portText;
        if (entry.startsWith(u'[')) {
            // [IPv6 address] or [IPv6 address]:port
            const qsizetype close = entry.indexOf(u']');
            if (close < 2) throw bad();
            a.host = entry.mid(1, close - 1);
            const QString rest = entry.mid(close + 1);
            if (!rest.isEmpty()) {
                if (!rest.startsWith(u':')) throw bad();
                portText = rest.mid(1);
            }
        } else if (entry.count(u':') == 1) {
            a.host = entry.section(u':', 0, 0).trimmed();
            portText = entry.section(u':', 1).trimmed();
        } else {
            a.host = entry;  // a host name, or an IPv6 address without a port
        }
        if (a.host.isEmpty() || a.host.contains(QRegularExpression(QStringLiteral("[\\s,/]")))) throw bad();
        if (!portText.isNull()) {
            bool ok = false;
            a.port = portText.toInt(&ok);
            if (!ok || a.port < 1 || a.port > 65535) throw bad();
        }
        out << a;
    }
    return out;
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

bool Connection::isServerUnavailable(int code) {
    switch (code) {
        case CR_CONNECTION_ERROR:    // 2002: no server on the socket
        case CR_CONN_HOST_ERROR:     // 2003: no server at the address
        case CR_UNKNOWN_HOST:        // 2005
        case ER_CON_COUNT_ERROR:     // 1040: too many connections
        case ER_UNKNOWN_COM_ERROR:   // 1047: a cluster node not ready for work
            return true;
        default: return isConnectionLost(code);
    }
}

bool Connection::isConflict(int code) {
    // A cluster reports a failed certification, and a unit aborted for another node's write, as a
    // deadlock too.
    return code == ER_LOCK_DEADLOCK || code == ER_UNKNOWN_COM_ERROR;
}

bool Connection::isRefusal(int code) {
    switch (code) {
        case ER_UNKNOWN_ERROR:                     // 1105: a cluster's write-set size limit, among others
        case ER_ERROR_DURING_COMMIT:               // 1180: a cluster's row limit, among others
        case ER_NOT_SUPPORTED_YET:                 // 1235
        case ER_GALERA_REPLICATION_NOT_SUPPORTED:  // 4165
            return true;
        default: return false;
    }
}

bool Connection::connected() const { return wanted_ && handle_ != nullptr; }

void Connection::open() {
    std::vector<ServerAddress> servers{{server, port}};
    for (ServerAddress a : otherServers) {
        if (a.port == 0) a.port = port;
        if (std::find(servers.begin(), servers.end(), a) == servers.end()) servers.push_back(a);
    }
    std::optional<DbError> first;
    for (const ServerAddress& a : servers) {
        try {
            openOn(a);
        } catch (const DbError& e) {
            // A server that answers with a refusal (a wrong password) gives the answer of them all.
            if (!isServerUnavailable(e.code())) throw;
            if (!first) first = e;
            continue;
        }
        if (sessionReady()) return;
        close();
        if (!first)
            first = DbError(QStringLiteral("A(z) %1:%2 adatbázis-kiszolgáló még nem kész a munkára.").arg(a.host).arg(a.port),
                            ER_UNKNOWN_COM_ERROR);
    }
    throw *first;
}

void Connection::openOn(const ServerAddress& address) {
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
    const QByteArray host = address.host.toUtf8(), user = username.toUtf8(), pass = password.toUtf8(),
                     db = database.toUtf8();
    if (!mysql_real_connect(h, host.constData(), user.constData(), pass.constData(),
                            database.isEmpty() ? nullptr : db.constData(), unsigned(address.port), nullptr,
                            CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS)) {
        const QString msg = QString::fromUtf8(mysql_error(h));
        const int code = int(mysql_errno(h));
        mysql_close(h);
        throw DbError(msg, code);
    }
    handle_ = h;
    sessionServer_ = address;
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

bool Connection::sessionReady() {
    // A server without a cluster provider (wsrep off, or no such thing) is ready.
    QByteArray provider, ready;
    const QByteArray sql = "SHOW GLOBAL STATUS WHERE Variable_name IN ('wsrep_provider_name', 'wsrep_ready')";
    if (mysql_real_query(handle_, sql.constData(), static_cast<unsigned long>(sql.size()))) return false;
    if (MYSQL_RES* r = mysql_store_result(handle_)) {
        if (mysql_num_fields(r) >= 2) {
            while (MYSQL_ROW row = mysql_fetch_row(r)) {
                if (!row[0] || !row[1]) continue;
                const QByteArray name(row[0]);
                if (name.compare("wsrep_provider_name", Qt::CaseInsensitive) == 0) provider = row[1];
                if (name.compare("wsrep_ready", Qt::CaseInsensitive) == 0) ready = row[1];
            }
        }
        mysql_free_result(r);
    }
    dropResults(handle_);
    if (provider.isEmpty()) return true;
    if (ready.compare("ON", Qt::CaseInsensitive) != 0) return false;
    // A cluster node applies what other nodes committed a moment after they did: the session's
    // reads wait for it, so that a workstation reads everything committed before, on any node (the
    // tables a login made on another node, the rows of a unit committed on a node that went down
    // since), as it would on one server.
    const QByteArray wait = "SET SESSION wsrep_sync_wait = @@SESSION.wsrep_sync_wait | 1";
    if (mysql_real_query(handle_, wait.constData(), static_cast<unsigned long>(wait.size()))) return false;
    dropResults(handle_);
    return true;
}

std::optional<ServerAddress> Connection::sessionServer() const {
    if (!handle_) return std::nullopt;
    return sessionServer_;
}

void Connection::close() {
    if (!handle_) return;
    mysql_close(handle_);
    handle_ = nullptr;
    sessionServer_.reset();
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
    // A dropped session, or one whose server is not ready for work, is of no more use; the next
    // statement opens a new one (on another server of the cluster, when need be).
    if (isConnectionLost(code) || code == ER_UNKNOWN_COM_ERROR) close();
    if (isRefusal(code))
        throw FinalError(QStringLiteral("Az adatbázis-kiszolgáló nem hajtja végre a műveletet (%1) !").arg(msg), code);
    throw DbError(msg, code);
}

void Connection::query(const QByteArray& sql) {
    MYSQL* h = session();
    if (mysql_real_query(h, sql.constData(), static_cast<unsigned long>(sql.size())) == 0) return;
    if ((isConnectionLost(int(mysql_errno(h))) || mysql_errno(h) == ER_UNKNOWN_COM_ERROR) && !inUnit()) {
        // Outside a unit every statement is a read or a write in a transaction of its own, so a
        // statement the dropped session did not finish, or a node not ready for work refused, can be
        // run again on a new session.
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
    int conflicts = 0;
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
            if (isConflict(e.code()) && conflicts < kConflictReruns) {
                // Nobody holds a lock to wait for: another workstation's unit came first. Once more,
                // after a pause that keeps the two apart.
                ++conflicts;
                ++conflictReruns_;
                pauseAfterConflict(conflicts);
                continue;
            }
            const ErrorAction a = onError ? onError(e) : ErrorAction::Fail;
            if (a == ErrorAction::Retry) {
                reopened = false;
                conflicts = 0;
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

class Table::Batch {
  public:
    // Checks every value: a text that its column cannot hold refuses the batch (FinalError) before
    // anything reaches the server.
    Batch(Table& table, const QStringList& columns, const std::vector<std::vector<QVariant>>& rows);
    // LOAD DATA, when the keys it gives can be told; false when the rows are to go as INSERT
    // statements instead.
    bool load();
    void insertStatements();
    // The stored rows, with their keys, join the table after the unit's commit.
    void merge();

  private:
    // Starts the rows over (a unit run again, or INSERT after a LOAD DATA that did not run).
    void restart();
    // Packs row r as the table will hold it, each value converted once; the key is filled in when
    // the server has given it.
    void pack(size_t r);
    // A stored row as a line of LOAD DATA's default format.
    void appendLine(std::string& out, const PackedRow& row) const;
    // Whether LOAD DATA gives this table's rows consecutive keys; their distance in step.
    bool keysConsecutive(qint64& step) const;
    // A value as a literal of the INSERT statements.
    QByteArray literal(size_t r, size_t i) const;
    FieldType typeOf(int col) const { return table_.fields()[size_t(col)].type; }

    Table& table_;
    Connection& conn_;
    const std::vector<std::vector<QVariant>>& rows_;
    const int n_;            // fields of the table
    std::vector<int> cols_;  // the field of each value of a row
    QStringList names_;      // quoted
    // The values go to the server from the rows as the table will hold them, unless one has a type
    // other than its column's (then as the values themselves, as literals).
    bool plain_ = true;

    RowStore store_;
    std::vector<PackedRow> stored_;
    std::unique_ptr<NewRows> prepared_;
    std::vector<qint64> keys_;

    // Room for packing one row.
    std::vector<std::string_view> cells_;
    std::unique_ptr<bool[]> nulls_;
    std::vector<std::array<char, 8>> numbers_;
    std::vector<std::pair<size_t, size_t>> spans_;
    std::string text_;
    QString converted_;
};

Table::Batch::Batch(Table& table, const QStringList& columns, const std::vector<std::vector<QVariant>>& rows)
    : table_(table),
      conn_(*table.conn_),
      rows_(rows),
      n_(table.fieldCount()),
      cells_(size_t(n_)),
      nulls_(new bool[size_t(n_)]),
      numbers_(size_t(n_)),
      spans_(size_t(n_)) {
    std::vector<int> lengths;
    for (const QString& c : columns) {
        cols_.push_back(table.fieldIndex(c));
        const QString& name = table.fields()[size_t(cols_.back())].name;
        names_ << quoteIdentifier(name);
        const schema::Column* def = schema::findColumn(table.tableName_, name);
        lengths.push_back(def ? def->textLength() : 0);
    }
    plain_ = std::find(cols_.begin(), cols_.end(), table.keyColumn()) == cols_.end();
    for (const auto& row : rows)
        for (size_t i = 0; i < cols_.size() && i < row.size(); ++i) {
            const QVariant& v = row[i];
            if (!v.isValid() || v.isNull()) continue;
            if (typeOf(cols_[i]) != FieldType::Text) {
                plain_ = plain_ && isNumber(v);
                continue;
            }
            plain_ = plain_ && v.typeId() == QMetaType::QString;
            const QString& name = table.fields()[size_t(cols_[i])].name;
            if (auto message = unstorableTextMessage(name, textOf(v, converted_), lengths[i]))
                throw FinalError(*message);
        }
}

void Table::Batch::restart() {
    store_.clear();
    stored_.clear();
    stored_.reserve(rows_.size());
    prepared_.reset();
    keys_.clear();
    keys_.reserve(rows_.size());
}

void Table::Batch::pack(size_t r) {
    const auto& row = rows_[r];
    text_.clear();
    for (int c = 0; c < n_; ++c) nulls_[c] = true;
    for (size_t i = 0; i < cols_.size() && i < row.size(); ++i) {
        const QVariant& v = row[i];
        if (!v.isValid() || v.isNull()) continue;
        const size_t c = size_t(cols_[i]);
        nulls_[c] = false;
        switch (typeOf(int(c))) {
            case FieldType::Text: {
                const size_t at = text_.size();
                appendUtf8(text_, textOf(v, converted_));
                spans_[c] = {at, text_.size() - at};
                break;
            }
            case FieldType::Real: {
                const double d = v.toDouble();
                std::memcpy(numbers_[c].data(), &d, 8);
                cells_[c] = std::string_view(numbers_[c].data(), 8);
                break;
            }
            case FieldType::Integer: {
                const qint64 x = v.toLongLong();
                std::memcpy(numbers_[c].data(), &x, 8);
                cells_[c] = std::string_view(numbers_[c].data(), 8);
                break;
            }
        }
    }
    for (int c = 0; c < n_; ++c)
        if (!nulls_[c] && typeOf(c) == FieldType::Text)
            cells_[size_t(c)] =
                std::string_view(text_.data() + spans_[size_t(c)].first, spans_[size_t(c)].second);
    if (const int key = table_.keyColumn(); key >= 0) {
        nulls_[key] = false;
        numbers_[size_t(key)] = {};
        cells_[size_t(key)] = std::string_view(numbers_[size_t(key)].data(), 8);
    }
    stored_.push_back(store_.add(n_, cells_.data(), nulls_.get()));
}

void Table::Batch::appendLine(std::string& out, const PackedRow& row) const {
    for (size_t i = 0; i < cols_.size(); ++i) {
        if (i) out.push_back('\t');
        const int c = cols_[i];
        if (row.isNull(n_, c)) {
            out += "\\N";
            continue;
        }
        const std::string_view v = row.cell(n_, c);
        if (typeOf(c) == FieldType::Text)
            appendLoadField(out, v);
        else
            appendNumberCell(out, typeOf(c), v);
    }
    out.push_back('\n');
}

// InnoDB holds its auto-increment lock to the end of a LOAD DATA statement (unless its lock mode is
// 2, "interleaved"), so the rows get consecutive keys, auto_increment_increment apart, in the order
// of the lines, whatever other sessions insert meanwhile.
bool Table::Batch::keysConsecutive(qint64& step) const {
    step = 0;
    QByteArray engine, lockMode;
    conn_.select(
        "SELECT @@SESSION.auto_increment_increment, (SELECT ENGINE FROM information_schema.TABLES "
        "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = " +
            conn_.quoteString(table_.tableName_) + ")",
        [](const std::vector<FieldDef>&) {},
        [&](const std::string_view* cells, const bool* nulls) {
            if (!nulls[0]) step = PackedRow::integerOf(cells[0]);
            if (!nulls[1]) engine = QByteArray(cells[1].data(), qsizetype(cells[1].size()));
        });
    conn_.select(
        "SHOW GLOBAL VARIABLES LIKE 'innodb_autoinc_lock_mode'", [](const std::vector<FieldDef>&) {},
        [&](const std::string_view* cells, const bool* nulls) {
            if (!nulls[1]) lockMode = QByteArray(cells[1].data(), qsizetype(cells[1].size()));
        });
    const bool consecutive = lockMode == "0" || lockMode == "1";
    return step >= 1 && engine.compare("InnoDB", Qt::CaseInsensitive) == 0 && consecutive;
}

bool Table::Batch::load() {
    restart();
    if (!plain_ || conn_.localDataRefused()) return false;
    qint64 step = 0;
    if (!keysConsecutive(step)) return false;
    static std::atomic<quint64> serial{0};
    const QByteArray name = "zormina-rows-" + QByteArray::number(++serial) + ".txt";
    const QByteArray sql = "LOAD DATA LOCAL INFILE '" + name + "' INTO TABLE " +
                           table_.quotedTable().toUtf8() + " CHARACTER SET utf8mb4 (" +
                           names_.join(u',').toUtf8() + ")";
    // The rows are made, and their sort and places prepared, while the server stores the ones
    // before.
    prepared_ = table_.prepareNewRows();
    size_t next = 0;
    const Connection::LocalDataSource source = [&](std::string& out) {
        if (next == rows_.size()) return false;
        pack(next++);
        if (prepared_) prepared_->add(stored_.back());
        appendLine(out, stored_.back());
        return next < rows_.size();
    };
    Connection::ExecResult r;
    try {
        r = conn_.loadLocalData(sql, name, source);
    } catch (const DbError& e) {
        if (!Connection::refusesLocalData(e.code())) throw;
        conn_.setLocalDataRefused();
        return false;
    }
    // Every line stored as it stands, or none (the unit is rolled back).
    if (stored_.size() != rows_.size() || r.affectedRows != qint64(rows_.size()) || r.warnings != 0)
        throw DbError(QStringLiteral("A kiszolgáló nem minden sort tárolt el változatlanul."));
    // The first key the statement gave (its OK packet does not carry it).
    qint64 first = 0;
    conn_.select(
        "SELECT LAST_INSERT_ID()", [](const std::vector<FieldDef>&) {},
        [&](const std::string_view* cells, const bool* nulls) {
            if (!nulls[0]) first = PackedRow::integerOf(cells[0]);
        });
    if (first <= 0) throw DbError(QStringLiteral("A tárolt rekordok azonosítói nem olvashatók vissza."));
    for (size_t i = 0; i < rows_.size(); ++i) keys_.push_back(first + qint64(i) * step);
    return true;
}

QByteArray Table::Batch::literal(size_t r, size_t i) const {
    if (!plain_) return conn_.literal(i < rows_[r].size() ? rows_[r][i] : QVariant());
    const int c = cols_[i];
    if (stored_[r].isNull(n_, c)) return QByteArrayLiteral("NULL");
    const std::string_view v = stored_[r].cell(n_, c);
    if (typeOf(c) == FieldType::Text) return conn_.quoteUtf8(v);
    QByteArray out;
    appendNumberCell(out, typeOf(c), v);
    return out;
}

void Table::Batch::insertStatements() {
    restart();
    for (size_t r = 0; r < rows_.size(); ++r) pack(r);
    const QByteArray head =
        QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table_.quotedTable(), names_.join(u',')).toUtf8();
    // The keys are read back from the server: with an auto_increment_increment other than 1, or
    // rows of other sessions in between, they need not follow each other.
    const bool returning = conn_.supportsInsertReturning();
    // Statements stay well below the server's packet limit.
    constexpr qsizetype kStatementBytes = 1 << 20;
    QByteArray sql = head;
    size_t inStatement = 0;
    auto flush = [&] {
        if (!inStatement) return;
        if (returning) {
            sql += " RETURNING `AZ`";
            conn_.select(
                sql, [](const std::vector<FieldDef>&) {},
                [&](const std::string_view* cells, const bool* nulls) {
                    keys_.push_back(nulls[0] ? 0 : PackedRow::integerOf(cells[0]));
                });
        } else {
            keys_.push_back(conn_.execute(sql).insertId);
        }
        sql = head;
        inStatement = 0;
    };
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (inStatement) sql += ',';
        sql += '(';
        for (size_t i = 0; i < cols_.size(); ++i) {
            if (i) sql += ',';
            sql += literal(r, i);
        }
        sql += ')';
        ++inStatement;
        // Without RETURNING each row goes alone, so that each key is known.
        if (!returning || sql.size() > kStatementBytes) flush();
    }
    flush();
    if (keys_.size() != rows_.size())
        throw DbError(QStringLiteral("A tárolt rekordok azonosítói nem olvashatók vissza."));
}

void Table::Batch::merge() {
    // The keys into the rows (their bytes are this batch's own until the table takes them).
    if (const int key = table_.keyColumn(); key >= 0)
        for (size_t r = 0; r < stored_.size(); ++r)
            std::memcpy(const_cast<char*>(stored_[r].cell(n_, key).data()), &keys_[r], sizeof(qint64));
    struct Pending {
        RowStore store;
        std::vector<PackedRow> rows;
        std::unique_ptr<NewRows> prepared;
    };
    auto pending =
        std::make_shared<Pending>(Pending{std::move(store_), std::move(stored_), std::move(prepared_)});
    Table* table = &table_;
    table_.afterUnit(
        [table, pending] {
            table->mergeStoredRows(std::move(pending->store), std::move(pending->rows),
                                   std::move(pending->prepared));
        },
        false);
}

void Table::insertBatch(const QStringList& columns, const std::vector<std::vector<QVariant>>& rows) {
    if (rows.empty()) return;
    if (!active()) throw DbError(QStringLiteral("%1: az adathalmaz nincs megnyitva").arg(objectName()));
    Batch batch(*this, columns, rows);
    conn_->runUnit([&] {
        if (!batch.load()) batch.insertStatements();
    });
    batch.merge();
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
