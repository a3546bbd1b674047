#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace zormina::schema {

struct Column {
    QString name;
    QString type;  // as declared: CHAR(150), VARCHAR(350), REAL, TEXT, FLOAT
    // The characters a text column holds (a TEXT column: its 65535 bytes, one byte a character in
    // latin2); 0 for a number column.
    int textLength() const;
};

struct Index {
    QString name;
    QStringList columns;
};

struct Table {
    QString name;  // as created
    std::vector<Column> columns;  // without AZ, which every table ends with
    QString indexName;
    QStringList indexColumns;
    std::vector<Index> moreIndexes = {};  // the journal's look-ups
};

// The tables, in the order and with the numbers (index + 1) in which they are checked and made: the
// twelve tables of the books, then the change journal.
const std::vector<Table>& tables();
const Table* findTable(const QString& name);
// The change journal (the last of the tables): one entry per changed row, written in the unit of work
// of the change. Its columns:
//   IDO     DATETIME(6)   the server's time of the write
//   FIOK    VARCHAR(400)  the database account (CURRENT_USER())
//   GEP     VARCHAR(255)  the workstation's host name
//   EGYSEG  CHAR(32)      the unit of work's own id (unique across workstations and restarts)
//   TABLA   VARCHAR(64)   the table of the row
//   KULCS   INT           the row's AZ (NULL for an entry that stands for many rows)
//   MUVELET VARCHAR(20)   "új", "módosítás", "törlés", "import", "visszatöltés"
//   ADATOK  MEDIUMTEXT    JSON: a new or removed row {"COL": value, ...}; a change
//                         {"COL": [before, after], ...} of the columns that changed; an import or a
//                         restore what it did
inline constexpr const char* kJournalTable = "Naplo";
const Table& journalTable();
// A column of a table, letter case of both names ignored; nullptr when there is none.
const Column* findColumn(const QString& table, const QString& column);

inline constexpr const char* kCharset = "latin2";
inline constexpr const char* kCollation = "latin2_hungarian_ci";

// CREATE DATABASE with the name as a back-quoted identifier.
QString createDatabaseSql(const QString& databaseName);
// CREATE TABLE of one table: its columns NULL-able without default, AZ last, index, primary key,
// the engine, and the character set and collation of the database as the login makes it.
// With a database name the table is qualified by it (both names back-quoted).
QString createTableSql(const Table& table, const QString& databaseName = QString());
// The same table as a temporary table of the session: it hides a stored table of the same name from
// this session only, and goes when the session ends.
QString createTemporaryTableSql(const Table& table);

}  // namespace zormina::schema
