#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset.h"
#include "journal.h"

struct st_mysql;

namespace zormina {

// The connection to the MySQL/MariaDB server, through the MariaDB client library. The client talks
// UTF-8; the server stores latin2.
//
// A server of the cluster that the login's server belongs to: a host, and its port (0: the login's).
struct ServerAddress {
    QString host;
    int port = 0;
    bool operator==(const ServerAddress&) const = default;
};
// The servers of a list of "host" or "host:port" entries ("[::1]:3307" for an IPv6 address with a
// port). Throws DbError for an entry that is no host or whose port is not a whole number from 1 to
// 65535.
QList<ServerAddress> parseServerList(const QStringList& entries);

class Connection;

// A login's settings, which a connection of its own (another thread's, a long task's) takes from the
// program's: where, as whom, and the session's settings. The password is copied into memory only.
struct LoginSettings {
    QString server;
    int port = 0;
    QList<ServerAddress> otherServers;
    QString username, password, database;
    int lockWaitTimeout = 10, connectTimeout = 10, readTimeout = 120;
    QStringList sessionStatements;
    bool operator==(const LoginSettings&) const = default;

    static LoginSettings of(const Connection& c);
    void applyTo(Connection& c) const;
};

// A connection that the server dropped (an idle night past wait_timeout, a restart, a network break)
// is opened again with the same settings, and the statement run once more, before any error reaches
// the caller; inside a unit of work the whole unit is run again instead. When the login's server
// cannot be reached, or is a cluster node not ready for work, the other servers of its cluster are
// tried in order. Only when none can be reached does the caller see the failure (and its retry
// question).
class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(const QString& name, QObject* parent = nullptr);
    ~Connection() override;

    QString server;
    int port = 3306;
    // The other servers of the same cluster (the installation's [database] servers), tried in order
    // after `server` each time a session is opened.
    QList<ServerAddress> otherServers;
    QString username;
    QString password;
    QString database;  // empty: no default database
    // Seconds a statement waits for a lock held by another workstation before it fails.
    int lockWaitTimeout = 10;
    int connectTimeout = 10;
    // The most seconds the program waits on the server's answer to a statement, or to send one (0:
    // no limit): a server that hangs, or a cable cut without a word, ends the session as a lost
    // connection instead of keeping the program waiting. Well above the lock wait and a cluster's
    // sync wait, and above what the program's longest statements take.
    int readTimeout = 120;
    // Statements run on every new session (after the lock wait settings), for example
    // "SET SESSION auto_increment_increment = 1".
    QStringList sessionStatements;
    // Whether units of work write their journal entries (the journal table exists in the database).
    bool journaling = true;
    // The workstation's name in the journal entries.
    QString workstation = workstationName();

    void connect();  // throws DbError
    void disconnect();
    bool connected() const;
    void setConnected(bool on) { on ? connect() : disconnect(); }

    st_mysql* handle() const { return handle_; }
    // How many times the connection was opened again after the server dropped it.
    int reconnects() const { return reconnects_; }
    // The server of the session, as host and port; none while there is no session.
    std::optional<ServerAddress> sessionServer() const;
    // How many times a unit of work was run again by itself after a conflict with another
    // workstation's unit (a deadlock or a failed certification) or on a node not ready for work.
    int conflictReruns() const { return conflictReruns_; }
    // The server's thread id of this session (what KILL takes).
    qint64 threadId() const;

    // Runs statements that return no rows (their results are dropped).
    void exec(const QString& sql);
    struct ExecResult {
        qint64 affectedRows = 0;
        qint64 insertId = 0;
        qint64 warnings = 0;
    };
    // Runs one statement that returns no rows, and tells what it did.
    ExecResult execute(const QByteArray& sql);
    // A string literal escaped by the server's rules, with its quotes.
    QByteArray quoteString(const QString& value) const;
    // The same for a UTF-8 text.
    QByteArray quoteUtf8(std::string_view utf8) const;
    // A value as SQL text: NULL, a number, or an escaped string literal.
    QByteArray literal(const QVariant& value) const;
    // Replaces the :name parameters of sql (outside literals, identifiers and comments) by literals.
    QByteArray expand(const QString& sql, const QVariantMap& params) const;

    // Runs sql and streams its result: header(fields) once, then row(cells, nulls) per row.
    // Returns false when the statement has no result set.
    bool select(const QByteArray& sql, const std::function<void(const std::vector<FieldDef>&)>& header,
                const std::function<void(const std::string_view*, const bool*)>& row);

    // True when the server takes INSERT ... RETURNING (MariaDB 10.5 and later).
    bool supportsInsertReturning() const;
    // True when the server runs statements together as one compound statement (BEGIN NOT ATOMIC
    // ... END, MariaDB 10.1 and later): one round trip for them all.
    bool supportsCompoundStatements() const;

    // The data of a LOAD DATA LOCAL statement, made while the server reads it: each call appends
    // some to out, and returns false once there is no more.
    using LocalDataSource = std::function<bool(std::string& out)>;
    // Runs a LOAD DATA LOCAL INFILE statement that names the file name: when the server asks for
    // exactly that name, the client library hands it what source makes, from memory. Any other
    // request of the server, now or at any other time, is refused; no file is ever opened for it.
    // Like execute, throws DbError; what source throws is thrown again once the statement ended.
    // Inside a unit of work only.
    ExecResult loadLocalData(const QByteArray& sql, const QByteArray& name, const LocalDataSource& source);
    // Whether an error code says that the server or the client does not take local data at all.
    static bool refusesLocalData(int code);
    // The server refused local data on this connection; it is not offered again.
    bool localDataRefused() const { return localDataRefused_; }
    void setLocalDataRefused() { localDataRefused_ = true; }

    // ---- units of work ----
    // Runs work as one unit inside one transaction. Writes of the tables on this connection go to
    // the server at once, but reach the in-memory tables only after the commit; when anything fails
    // the transaction is rolled back, a pending insert or edit of a table is cancelled, and every
    // table keeps the rows it had before the unit began.
    // A dropped connection is opened again (on another server of the cluster when its own is gone)
    // and the unit run once more. A unit refused for a conflict (isConflict) runs again at once, up
    // to kConflictReruns times, each after a short random pause that grows. Any other failure (a
    // lock held elsewhere past the lock wait, repeated conflicts, no server that can be reached)
    // goes to onError: Retry runs the whole unit again from its start, Abort unwinds silently
    // (AbortError), Fail (or no handler) passes the error on. A FinalError is passed on at once.
    // Within a unit, a nested runUnit is simply part of it.
    // Each run of a unit has an id of its own, written with its journal entries. When the answer to
    // its COMMIT is lost (the connection dropped, the server went down), the unit may be stored or
    // not: its entries are looked up by the id on a new session (on a cluster after the sync wait,
    // so that any node answers truly; on the same server after the old session has ended). Found,
    // the unit counts as stored and is not run again; not found, it is run again as above. A unit
    // that writes no entry of its own tells how else to find its rows (storedWhen); one that does
    // neither is simply run again.
    void runUnit(const std::function<void()>& work,
                 const std::function<ErrorAction(const DbError&)>& onError = {});
    bool inUnit() const { return unit_ != nullptr; }
    // Inside a unit: fn runs after the commit, in order (nothing runs when the unit fails). A re-read
    // of a dataset (refresh) stands in for every other change queued for that dataset. A step that
    // fails (a read that no server answers) does not keep the others from running; runUnit then
    // passes on a FinalError that says the data were stored. Outside a unit: fn runs at once.
    void afterCommit(Dataset* owner, std::function<void()> fn, bool isRefresh = false);
    // Inside a unit: fn runs once the unit has ended, stored or given up: among the commit's own
    // steps in the order they were queued (a re-read of its dataset does not stand in for it), or
    // once the edits of a unit given up are cancelled, also of a run that is run again; a failure
    // of fn is not told. Outside a unit: fn runs at once.
    void afterUnitEnds(Dataset* owner, std::function<void()> fn);
    // Inside a unit: the dataset's pending insert or edit is cancelled when the unit fails.
    void enlist(Dataset* dataset);
    // Inside a unit: an entry of the change journal, written with the unit (nothing when journaling
    // is off).
    void journal(JournalEntry entry);
    // The id of the running unit's current run; empty outside a unit.
    QByteArray unitId() const;
    // Inside a unit that writes rows without journal entries of the connection's own: sql is a read
    // that finds a row when, and only when, the unit was stored. It is what tells after a lost
    // COMMIT answer (an entry of the connection's own is looked up first).
    void storedWhen(const QByteArray& sql);
    // How many units whose COMMIT answer was lost were found stored (and so not run again).
    int unitsFoundStored() const { return unitsFoundStored_; }
    // Whether a unit of this id was committed on this connection lately (its changes are in the
    // tables already).
    bool committedHere(const QByteArray& unit) const { return recentUnits_.contains(unit); }

    // Whether a server error code means that the connection is gone.
    static bool isConnectionLost(int code);
    // Whether a server error code means that the server cannot take a session now (not reached, not
    // ready, busy, shutting down): another server of the cluster may.
    static bool isServerUnavailable(int code);
    // Whether a server error code refuses a unit of work for a conflict that running it again
    // resolves: a deadlock, a failed certification of a cluster, a node not ready for work.
    static bool isConflict(int code);
    // Whether a server error code refuses a statement for good (a cluster's limit, a statement it
    // does not replicate): asking again cannot help.
    static bool isRefusal(int code);
    // How many times a unit refused for a conflict is run again before the question.
    static constexpr int kConflictReruns = 20;

signals:
    void afterConnect();
    void afterDisconnect();
    // The connection was opened again after the server dropped it (session state is new).
    void afterReconnect();
    // A unit given up while no server could tell whether it was stored was found stored after all,
    // when the next unit began: the rows it wrote, by table and key (-1: many).
    void storedAfterAll(const QList<QPair<QString, qint64>>& rows);

private:
    struct Pending {
        QPointer<Dataset> owner;
        std::function<void()> fn;
        bool refresh = false;
        bool always = false;  // runs however the unit ends
    };
    struct Unit {
        std::vector<Pending> pending;
        std::vector<QPointer<Dataset>> enlisted;
        QByteArray id;
        std::vector<JournalEntry> journal;
        QByteArray storedWhen;
        // The login it ran under (a unit given up in doubt is looked up under the same).
        QString server, database;
        int port = 0;
        bool begun = false;  // its transaction was started on the session
        // Whether a lost COMMIT answer can be resolved: the unit left something to look up.
        bool findable() const { return !journal.empty() || !storedWhen.isEmpty(); }
        // Where its COMMIT went: the session's server and thread, for the look-up after a lost answer.
        std::optional<ServerAddress> committedOn;
        qint64 committedThread = -1;
    };

    void open();   // makes a session with the settings, on the first server that takes one; throws DbError
    // Makes a session on one server; throws DbError.
    void openOn(const ServerAddress& address);
    // Whether the session's server is ready for work (a cluster node that is a synced member of the
    // primary component, or any server outside a cluster). On a cluster node the session's reads
    // are made to wait for what the cluster committed before them.
    bool sessionReady();
    void close();  // drops the session
    // The session, opened again when the connection is wanted but was dropped.
    st_mysql* session();
    // Runs sql; a dropped connection is opened again and sql run once more (outside a unit).
    void query(const QByteArray& sql);
    [[noreturn]] void fail(const QString& context);
    void rollbackQuietly();
    // Whether the session's server is MariaDB of that version or later.
    bool mariaDbAtLeast(int major, int minor) const;
    void finishUnit(Unit& unit, bool committed);
    // Notes a unit committed here, so that the live view does not take its entries for another's.
    void rememberCommitted(const QByteArray& id);
    // Looks up the units given up in doubt (see doubtful_); throws FinalError when one was stored,
    // after storedAfterAll, so that the unit about to begin does not store the same again unseen.
    void lookUpDoubtfulUnits();
    // Writes the unit's journal entries (before its COMMIT). Where the session's COMMIT can carry a
    // statement (see commitCarriesStatement_), the last INSERT is handed back unsent, for the COMMIT
    // to take; otherwise every INSERT is run and nothing is handed back.
    QByteArray writeJournal(Unit& unit);
    // Whether a unit whose COMMIT answer was lost was stored: looked up on a new session. Throws
    // DbError when no server can answer.
    bool unitWasStored(const Unit& unit);

    // What the local-infile handler may hand out: armed for one statement by loadLocalData.
    struct LocalData {
        bool armed = false;
        QByteArray name;
        const LocalDataSource* source = nullptr;
        std::string pending;  // made, not yet handed out from position on
        size_t position = 0;
        bool finished = false;
        std::exception_ptr failure;  // what the source threw
        QByteArray refused;          // the name of a request that was refused
    };
    static int localInit(void** handle, const char* fileName, void* userData);
    static int localRead(void* handle, char* buffer, unsigned int length);
    static void localEnd(void* handle);
    static int localError(void* handle, char* buffer, unsigned int length);

    QString name_;
    st_mysql* handle_ = nullptr;
    LocalData localData_;
    bool localDataRefused_ = false;
    bool wanted_ = false;  // connect() was called and disconnect() was not
    int reconnects_ = 0;
    int conflictReruns_ = 0;
    int unitsFoundStored_ = 0;
    // Units whose COMMIT answer was lost and that were given up while no server could tell whether
    // they were stored: the next unit looks them up first.
    std::vector<std::unique_ptr<Unit>> doubtful_;
    QSet<QByteArray> recentUnits_;          // the ids of the units committed lately
    std::deque<QByteArray> recentOrder_;    // the same, oldest first
    std::optional<ServerAddress> sessionServer_;
    // Whether the session's server runs a unit's last statement and its COMMIT as one compound
    // statement (a MariaDB server outside a cluster). The journal's INSERT then costs no round trip
    // of its own while the unit holds its locks (a project's totals, which every workstation booking
    // on that project waits for). On a cluster node the COMMIT stays a statement of its own.
    bool commitCarriesStatement_ = false;
    Unit* unit_ = nullptr;
};

// A table read whole into memory; changes are written back by its key field AZ.
class Table : public Dataset {
    Q_OBJECT
public:
    Table(Connection* connection, const QString& tableName, const QStringList& sortFields,
          QObject* parent = nullptr);
    QString tableName() const { return tableName_; }
    Connection* connection() const { return conn_; }

    // Stores many new rows at once, inside one unit of work, so that either every row is stored or
    // (on a refusal, thrown as DbError) none. columns name the values of each row; the other fields
    // stay NULL. The stored rows, with the keys the server gave them, join the open table in one pass.
    // The unit journals one entry for all of them: kind, and about (a JSON object's members without
    // its braces, for example "\"fájl\":\"a.csv\"") followed by the rows stored and the first and
    // last key. onError is the unit's (see runUnit).
    void insertBatch(const QStringList& columns, const std::vector<std::vector<QVariant>>& rows,
                     const QString& kind = journal::kNew, const QByteArray& about = QByteArray(),
                     const std::function<ErrorAction(const DbError&)>& onError = {});

    // Refuses (FinalError) a value that the column cannot hold, before it reaches the server.
    void checkStorable(const QString& field, const QVariant& value) const;

protected:
    void readRows() override;
    bool pagedRows() override;
    void readFieldDefs() override;
    void readOrder(const std::vector<int>& cols, const OrderSink& sink) override;
    void readBodies(const std::vector<qint64>& keys, const BodySink& sink) override;
    std::optional<std::vector<qint64>> candidateKeys(int col, const QString& value, LocateOptions opts) override;
    QByteArray changeMark() override;
    bool changedKeys(const QByteArray& since, std::vector<qint64>& keys, QByteArray& now) override;
    bool rowsAndHighestKey(qint64* rows, qint64& highest) override;
    qint64 writeInsert(const std::vector<QVariant>& values, const std::vector<bool>& changed) override;
    void writeUpdate(qint64 key, const std::vector<QVariant>& values, const std::vector<bool>& changed) override;
    void writeDelete(qint64 key) override;
    void checkEditable(qint64 key) override;
    void runWrite(const std::function<void()>& write,
                  const std::function<ErrorAction(const DbError&)>& onError) override;
    bool inUnit() const override { return conn_->inUnit(); }
    void afterUnit(std::function<void()> apply, bool isRefresh) override;
    void afterUnitEnds(std::function<void()> apply) override { conn_->afterUnitEnds(this, std::move(apply)); }
    void enlistInUnit() override { conn_->enlist(this); }
    // The journal's entry of a new row (values of the assigned columns).
    void noteStoredInsert(qint64 key, const std::vector<QVariant>& values, const std::vector<bool>& changed) override;

private:
  // The rows of one insertBatch on their way to the server and into the table.
  class Batch;
  QString quotedTable() const;
  // Refuses (FinalError) a text that the column cannot hold, before it reaches the server.
  void checkStorable(int col, const QVariant& value) const;
  // Whether the table's changes go into the change journal.
  bool journaled() const;
  Connection* conn_;
  QString tableName_;
};

// A read-only result of a statement with :name parameters; the statement is set before opening.
class Query : public Dataset {
    Q_OBJECT
public:
    explicit Query(Connection* connection, QObject* parent = nullptr);
    void clearSql() { sql_.clear(); params_.clear(); }
    void addSql(const QString& line) { sql_ << line; }
    void setSql(const QString& text) { sql_ = QStringList{text}; params_.clear(); }
    QString sql() const { return sql_.join(u'\n'); }
    void bindValue(const QString& name, const QVariant& value) { params_[name] = value; }
    // Runs the statement; opens the result when there is one.
    void execute();
    Connection* connection() const { return conn_; }
    // The table whose rows the open query reads on demand (back-quoted); empty when it reads its
    // rows whole.
    QByteArray baseTable() const { return table_; }

protected:
    void readRows() override;
    bool pagedRows() override;
    void readFieldDefs() override;
    void readOrder(const std::vector<int>& cols, const OrderSink& sink) override;
    void readBodies(const std::vector<qint64>& keys, const BodySink& sink) override;
    std::optional<std::vector<qint64>> candidateKeys(int col, const QString& value, LocateOptions opts) override;
    QByteArray changeMark() override;
    bool changedKeys(const QByteArray& since, std::vector<qint64>& keys, QByteArray& now) override;
    bool rowsAndHighestKey(qint64* rows, qint64& highest) override;
    QByteArray orderSignature() const override;
    qint64 writeInsert(const std::vector<QVariant>&, const std::vector<bool>&) override;
    void writeUpdate(qint64, const std::vector<QVariant>&, const std::vector<bool>&) override;
    void writeDelete(qint64) override;
    bool canModify() const override { return false; }
    bool inUnit() const override { return conn_->inUnit(); }
    void afterUnit(std::function<void()> apply, bool isRefresh) override;
    void afterUnitEnds(std::function<void()> apply) override { conn_->afterUnitEnds(this, std::move(apply)); }

private:
    Connection* conn_;
    QStringList sql_;
    QVariantMap params_;
    bool executing_ = false;
    bool noResult_ = false;
    // A query of the rows of one table: the table, and what follows FROM it.
    QByteArray table_;
    QByteArray rest_;
    QString tableName_;  // the same, as the change journal names it
};

// A statement without result (DDL, INSERT, UPDATE) with :name parameters.
class SqlCommand : public QObject {
    Q_OBJECT
public:
    explicit SqlCommand(Connection* connection, QObject* parent = nullptr);
    void clearSql() { sql_.clear(); params_.clear(); }
    void addSql(const QString& line) { sql_ << line; }
    void setSql(const QString& text) { sql_ = QStringList{text}; params_.clear(); }
    QString sql() const { return sql_.join(u'\n'); }
    void bindValue(const QString& name, const QVariant& value) { params_[name] = value; }
    void execute();  // throws DbError
    // Rows the last execute changed.
    qint64 rowsAffected() const { return affected_; }

private:
    Connection* conn_;
    QStringList sql_;
    QVariantMap params_;
    qint64 affected_ = 0;
};

// `name` with inner back-quotes doubled.
QString quoteIdentifier(const QString& name);

}  // namespace zormina
