#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "schema.h"

namespace zormina {
class Connection;
}

namespace zormina::backup {

// Why a backup or a restore stopped, in a sentence for the user.
class BackupError : public std::runtime_error {
  public:
    explicit BackupError(const QString& message);
    QString message() const { return message_; }

  private:
    QString message_;
};

// What a long step reports while it runs: what is being done, and done of total (total <= 0:
// unknown). Returning false cancels the work.
using Progress = std::function<bool(const QString& what, qint64 done, qint64 total)>;

struct TableRows {
    QString table;
    qint64 rows = 0;
};

struct Outcome {
    bool cancelled = false;
    std::vector<TableRows> tables;  // every table of the program, in its order
    qint64 totalRows() const;
};

// The tables a backup holds, in the order of their creation: every table of the program
// (schema::tables()), each with its rows.
const std::vector<const schema::Table*>& backupTables();

// The name a new backup file is offered under: zormina-<database>-<yyyy.MM.dd-HHmm>.sql.gz, with
// the characters a file name cannot hold replaced.
QString suggestedFileName(const QString& database, const QDateTime& when);

// Writes the database that source is connected to into path as one gzip-compressed SQL file that
// the mariadb client loads too, into any database: the session's character set, CREATE TABLE IF NOT
// EXISTS of every table as the login makes it (with its character set and collation), then its
// rows as multi-row INSERTs. Every table is read from one consistent snapshot. The file appears
// whole or not at all (a file of the same name stays as it was when the backup fails or is
// cancelled). source is the backup's own connection: it is left outside a
// transaction, in its own session settings.
// Throws BackupError (the file cannot be written) and DbError (the server).
Outcome writeBackup(Connection& source, const QString& path, const Progress& progress = {});

// Reads a backup file (of any version a Zormina program wrote) through and checks every statement
// and every value of it; tells how many rows each table holds. Throws BackupError at the first
// line that is not one of a whole, unaltered backup, or holds what the server would refuse.
Outcome checkBackup(const QString& path, const Progress& progress = {});

// Why the server would refuse a database of this name (empty, too long, ending in a blank, one of
// its own), in a sentence for the user; nothing when it takes it.
std::optional<QString> databaseNameProblem(const QString& name);

// Loads a backup into database on the server that connection reaches (the restore's own
// connection; its session is set for the load, and marked as a bulk load). The file is checked
// whole before anything is written; a database that holds rows in any table, or a table of the
// program with another collation, is refused (BackupError); a missing one is created as the login
// makes it. Rows go in one transaction per statement of the file; when the load fails or is
// cancelled the rows it wrote are removed again, and only those: what other workstations stored
// meanwhile stays.
// Throws BackupError and DbError.
Outcome restoreBackup(Connection& connection, const QString& path, const QString& database,
                      const Progress& progress = {});

}  // namespace zormina::backup
