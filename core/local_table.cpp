/*
 * Keeps a two-column text table in an encrypted SQLite file and hands it to Dataset as rows keyed
 * by rowid. Reading goes through openFile, which takes a handle opened ahead by prepareOpen or
 * opens and keys the file itself, then makes the table and its index when missing. The write
 * methods send bound values through run on the same handle and need it open already. SQLite
 * failures leave as DbError, mostly by way of fail. The one prepared handle is shared by the whole
 * process behind a mutex; once taken it belongs to the table that took it, until closeSource.
 */
#include "local_table.h"

// Must stand before the include: sqlite3.h declares sqlite3_key only when this is defined.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <QDir>
#include <cstring>
#include <future>
#include <mutex>

namespace zormina {

LocalTable::LocalTable(LocalDatabase* database, const QString& tableName, QObject* parent)
    : Dataset(parent), database_(database), tableName_(tableName) {
    setSortFields({QStringLiteral("A")});
}

// Closed here because a virtual call from the base destructor no longer reaches this class's
// closeSource.
LocalTable::~LocalTable() { closeSource(); }

QString LocalTable::fileName() const {
    QString dir = database_->directory.isEmpty() ? QDir::currentPath() : database_->directory;
    return QDir(dir).filePath(tableName_ + QStringLiteral(".db"));
}

// Takes text and code from the handle's latest failure, so no other call may use db_ between the
// failing one and this. Without a handle the code is 0.
void LocalTable::fail() const {
    QString msg = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("A helyi beállítások nem érhetők el.");
    int code = db_ ? sqlite3_errcode(db_) : 0;
    throw DbError(msg, code);
}

namespace {

// Runs on the thread of prepareOpen and touches no table object, only its arguments. sqlite3_key
// alone does not notice a wrong key; the SELECT reads the file and so forces the slow key
// derivation to happen here. Any failure gives nullptr without a message: openFile then opens the
// file itself and reports the error.
sqlite3* openKeyed(const QByteArray& path, const QByteArray& key) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) == SQLITE_OK &&
        sqlite3_key(db, key.constData(), int(key.size())) == SQLITE_OK &&
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK)
        return db;
    // A failed open can still leave a handle to be closed; closing nullptr does nothing.
    sqlite3_close(db);
    return nullptr;
}

}  // namespace

// One file opened ahead on its own thread; whoever does not take it closes it.
struct LocalTable::Prepared {
    std::mutex lock;
    QByteArray path, key;
    std::future<sqlite3*> db;
    // Waits until the opening thread is done, then gives its handle away once: get() leaves the
    // future invalid, so the next call returns nullptr. A handle for another path or key is closed
    // here, which is how take({}, {}) discards whatever was prepared.
    sqlite3* take(const QByteArray& forPath, const QByteArray& forKey) {
        std::lock_guard guard(lock);
        if (!db.valid()) return nullptr;
        sqlite3* h = db.get();
        if (h && (forPath != path || forKey != key)) {
            sqlite3_close(h);
            h = nullptr;
        }
        return h;
    }
    ~Prepared() { sqlite3_close(take({}, {})); }
};

LocalTable::Prepared& LocalTable::prepared() {
    static Prepared p;
    return p;
}

void LocalTable::prepareOpen() {
    Prepared& p = prepared();
    // Drops an earlier prepared file. It has to come before the guard below, as take locks the
    // same non-recursive mutex.
    sqlite3_close(p.take({}, {}));
    std::lock_guard guard(p.lock);
    p.path = fileName().toUtf8();
    p.key = password.toUtf8();
    p.db = std::async(std::launch::async, openKeyed, p.path, p.key);
}

void LocalTable::openFile() {
    if (db_) return;
    QByteArray path = fileName().toUtf8();
    QByteArray key = password.toUtf8();
    // A file prepared ahead for the same path and password is open and keyed already.
    db_ = prepared().take(path, key);
    const bool keyed = db_ != nullptr;
    if (!keyed && sqlite3_open_v2(path.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                  nullptr) != SQLITE_OK) {
        QString msg = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString();
        // The message is copied out first, because closing the handle frees it.
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError(QStringLiteral("A helyi beállítások fájlja nem nyitható meg: %1").arg(msg));
    }
    try {
        if (!keyed && sqlite3_key(db_, key.constData(), int(key.size())) != SQLITE_OK) fail();
        // Set for both ways of opening, since a prepared handle comes without a time-out.
        sqlite3_busy_timeout(db_, database_->lockTimeoutMs);
        // Reading the schema proves the key; a wrong one reads as "file is not a database".
        run("SELECT count(*) FROM sqlite_master", {});
        QByteArray t = tableName_.toUtf8();
        QByteArray create = "CREATE TABLE IF NOT EXISTS \"" + t + "\" (A TEXT, B TEXT)";
        run(create.constData(), {});
        QByteArray index = "CREATE INDEX IF NOT EXISTS A ON \"" + t + "\" (A)";
        run(index.constData(), {});
    } catch (...) {
        // With db_ back at nullptr the next openFile starts afresh instead of taking a
        // half-prepared handle for an open one.
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

void LocalTable::closeSource() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

void LocalTable::run(const char* sql, const std::vector<QVariant>& binds) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) fail();
    // SQLITE_STATIC tells SQLite not to copy the text, so these bytes must live until the
    // statement is finalized.
    std::vector<QByteArray> keep;
    keep.reserve(binds.size());
    for (size_t i = 0; i < binds.size(); ++i) {
        const QVariant& v = binds[i];
        if (!v.isValid() || v.isNull()) {
            sqlite3_bind_null(st, int(i) + 1);
        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            sqlite3_bind_int64(st, int(i) + 1, v.toLongLong());
        } else {
            keep.push_back(v.toString().toUtf8());
            sqlite3_bind_text(st, int(i) + 1, keep.back().constData(), int(keep.back().size()), SQLITE_STATIC);
        }
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    // Finalized before the check, because fail throws and would leave the statement open.
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) fail();
}

void LocalTable::readRows() {
    openFile();
    // The 2 makes ROWID the key column; its values come back as the key in writeUpdate and
    // writeDelete.
    setFieldDefs({{QStringLiteral("A"), FieldType::Text}, {QStringLiteral("B"), FieldType::Text},
                  {QStringLiteral("ROWID"), FieldType::Integer}},
                 2);
    QByteArray sql = "SELECT A, B, rowid FROM \"" + tableName_.toUtf8() + "\"";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.constData(), -1, &st, nullptr) != SQLITE_OK) fail();
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::string_view cells[3];
        bool nulls[3];
        // The cells point into SQLite's own memory, valid only until the next step, so addRow has
        // to run within the same round.
        for (int i = 0; i < 2; ++i) {
            nulls[i] = sqlite3_column_type(st, i) == SQLITE_NULL;
            if (!nulls[i])
                cells[i] = std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                            size_t(sqlite3_column_bytes(st, i)));
        }
        // The integer cell is passed as its eight raw bytes, not as digits.
        qint64 id = sqlite3_column_int64(st, 2);
        char idBytes[8];
        std::memcpy(idBytes, &id, 8);
        cells[2] = std::string_view(idBytes, 8);
        nulls[2] = false;
        addRow(cells, nulls);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) fail();
}

qint64 LocalTable::writeInsert(const std::vector<QVariant>& values, const std::vector<bool>&) {
    QByteArray sql = "INSERT INTO \"" + tableName_.toUtf8() + "\" (A, B) VALUES (?, ?)";
    run(sql.constData(), {values[0], values[1]});
    return sqlite3_last_insert_rowid(db_);
}

// Both columns are written whatever changed says. A key that matches no row changes nothing and
// raises no error.
void LocalTable::writeUpdate(qint64 key, const std::vector<QVariant>& values, const std::vector<bool>&) {
    QByteArray sql = "UPDATE \"" + tableName_.toUtf8() + "\" SET A = ?, B = ? WHERE rowid = ?";
    run(sql.constData(), {values[0], values[1], QVariant(key)});
}

void LocalTable::writeDelete(qint64 key) {
    QByteArray sql = "DELETE FROM \"" + tableName_.toUtf8() + "\" WHERE rowid = ?";
    run(sql.constData(), {QVariant(key)});
}

// Probes the lock of the whole file, whichever key is asked for, and gives it back at once:
// nothing stays reserved for the write that follows.
void LocalTable::checkEditable(qint64) {
    // A write lock held by another process shows here, after the set lock time-out.
    run("BEGIN IMMEDIATE", {});
    run("COMMIT", {});
}

}  // namespace zormina
