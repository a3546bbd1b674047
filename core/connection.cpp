#include "connection.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "mysql_results.h"
#include "rights.h"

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

// The client library's text of a server that cannot be reached or a connection lost, in the
// program's words, with the library's own in brackets; other texts as they are.
QString unavailableMessage(int code, const QString& text) {
    switch (code) {
        case CR_CONNECTION_ERROR:
        case CR_CONN_HOST_ERROR:
        case CR_UNKNOWN_HOST:
            return QStringLiteral("Az adatbázis-kiszolgáló nem érhető el (%1) !").arg(text);
        case ER_CON_COUNT_ERROR:
            return QStringLiteral("Az adatbázis-kiszolgáló most nem fogad több kapcsolatot (%1) !").arg(text);
        default:
            if (Connection::isConnectionLost(code))
                return QStringLiteral("A kapcsolat az adatbázis-kiszolgálóval megszakadt (%1) !").arg(text);
            return text;
    }
}

// Whether a statement changes rows: outside a unit it is not sent again after a lost connection,
// since it may have been carried out.
bool changesRows(const QByteArray& sql) {
    const QByteArray head = sql.trimmed().left(8).toUpper();
    for (const char* verb : {"INSERT", "UPDATE", "DELETE", "REPLACE", "LOAD"})
        if (head.startsWith(verb)) return true;
    return false;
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

LoginSettings LoginSettings::of(const Connection& c) {
    return {c.server,          c.port,           c.otherServers, c.username,         c.password, c.database,
            c.lockWaitTimeout, c.connectTimeout, c.readTimeout,  c.sessionStatements};
}

void LoginSettings::applyTo(Connection& c) const {
    c.server = server;
    c.port = port;
    c.otherServers = otherServers;
    c.username = username;
    c.password = password;
    c.database = database;
    c.lockWaitTimeout = lockWaitTimeout;
    c.connectTimeout = connectTimeout;
    c.readTimeout = readTimeout;
    c.sessionStatements = sessionStatements;
}

void Connection::openOn(const ServerAddress& address) {
    MYSQL* h = mysql_init(nullptr);
    if (!h) throw DbError(QStringLiteral("A MySQL kliens nem indítható."));
    const unsigned timeout = unsigned(connectTimeout);
    mysql_options(h, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    if (readTimeout > 0) {
        const unsigned io = unsigned(readTimeout);
        mysql_options(h, MYSQL_OPT_READ_TIMEOUT, &io);
        mysql_options(h, MYSQL_OPT_WRITE_TIMEOUT, &io);
    }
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
        const int code = int(mysql_errno(h));
        const QString msg = unavailableMessage(code, QString::fromUtf8(mysql_error(h)));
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
    commitCarriesStatement_ = provider.isEmpty() && supportsCompoundStatements();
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
    // A unit's transaction went with the session it began on: none of its statements go on a new
    // one, which would hold none of its work (and store, say, its journal entries alone). The unit
    // runs again whole instead.
    if (unit_ && unit_->begun) throw DbError(noConnection(), CR_SERVER_LOST);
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
    if (isRightsRefusal(code)) throw RightsError(rightsMessage(code, msg, username), code);
    if (isRefusal(code))
        throw FinalError(QStringLiteral("Az adatbázis-kiszolgáló nem hajtja végre a műveletet (%1) !").arg(msg), code);
    throw DbError(unavailableMessage(code, msg), code);
}

void Connection::query(const QByteArray& sql) {
    MYSQL* h = session();
    if (mysql_real_query(h, sql.constData(), static_cast<unsigned long>(sql.size())) == 0) return;
    const int code = int(mysql_errno(h));
    if (((isConnectionLost(code) && !changesRows(sql)) || code == ER_UNKNOWN_COM_ERROR) && !inUnit()) {
        // Outside a unit a read, or a statement that changes no rows, can be run again on a new
        // session. A write of its own may have been carried out before the answer was lost: the
        // program's writes run in units, which know whether they were stored.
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

bool Connection::mariaDbAtLeast(int major, int minor) const {
    if (!handle_) return false;
    const QString info = QString::fromUtf8(mysql_get_server_info(handle_));
    if (!info.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive)) return false;
    // "10.11.6-MariaDB", or with the old "5.5.5-" prefix of the replication protocol.
    QString v = info;
    if (v.startsWith(QLatin1String("5.5.5-"))) v = v.mid(6);
    const QStringList parts = v.section(u'-', 0, 0).split(u'.');
    const int has = parts.value(0).toInt(), hasMinor = parts.value(1).toInt();
    return has > major || (has == major && hasMinor >= minor);
}

bool Connection::supportsInsertReturning() const { return mariaDbAtLeast(10, 5); }

bool Connection::supportsCompoundStatements() const { return mariaDbAtLeast(10, 1); }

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
        dropResults(h);
        if (mysql_errno(h)) fail(QString::fromUtf8(sql));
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
    // A compound statement ends after its results: a statement of it that failed past them fails
    // the whole.
    dropResults(h);
    if (mysql_errno(h)) fail(QString::fromUtf8(sql));
    return true;
}

}  // namespace zormina
