#pragma once

#include <QObject>
#include <QString>

#include "dataset.h"

struct sqlite3;

namespace zormina {

// The folder of the local settings file and how long a record lock held elsewhere is waited for.
class LocalDatabase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString directory;
    int lockTimeoutMs = 10;
    bool connected = false;
    void connect() { connected = true; }
    void disconnect() { connected = false; }
};

// The local settings table Config (text fields A and B, index A), kept encrypted with the
// installation's settings password in Config.db of the database folder. The file and the table are
// made when missing.
class LocalTable : public Dataset {
    Q_OBJECT
public:
    LocalTable(LocalDatabase* database, const QString& tableName, QObject* parent = nullptr);
    ~LocalTable() override;
    QString password;
    QString fileName() const;
    QString tableName() const { return tableName_; }
    // Opening the encrypted file derives its key from the password, which takes a noticeable moment.
    // prepareOpen starts that on a thread of its own, for the file and password known now; the next
    // open takes the prepared file when both are still the same, and opens the file itself otherwise.
    void prepareOpen();

protected:
    void readRows() override;
    qint64 writeInsert(const std::vector<QVariant>& values, const std::vector<bool>& changed) override;
    void writeUpdate(qint64 key, const std::vector<QVariant>& values, const std::vector<bool>& changed) override;
    void writeDelete(qint64 key) override;
    void checkEditable(qint64 key) override;
    void closeSource() override;

private:
    void openFile();
    struct Prepared;
    static Prepared& prepared();
    [[noreturn]] void fail() const;
    void run(const char* sql, const std::vector<QVariant>& binds);
    LocalDatabase* database_;
    QString tableName_;
    sqlite3* db_ = nullptr;
};

}  // namespace zormina
