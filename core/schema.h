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

struct Table {
    QString name;  // as created
    std::vector<Column> columns;  // without AZ, which every table ends with
    QString indexName;
    QStringList indexColumns;
};

// The twelve tables, in the order and with the numbers (index + 1) in which they are checked and made.
const std::vector<Table>& tables();
const Table* findTable(const QString& name);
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
