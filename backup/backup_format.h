// The form of a backup file: its header, the statements of each table, its last line. The writer
// writes the current form; the reader takes every form a Zormina program ever wrote.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "schema.h"

namespace zormina::backup {

// The first line of a backup: what the file is, and the version of its form.
//   1: the eleven tables of the first program, Config_zormina left out and Tmp without rows; the
//      tables without a character set (loaded into a database made latin2).
//   2: every table of the program with its rows, each with its character set and collation; rows in
//      the order of their keys.
inline constexpr std::string_view kMarkerV1 = "-- Zormina adatbázis mentés, 1. változat";
inline constexpr std::string_view kMarker = "-- Zormina adatbázis mentés, 2. változat";
inline constexpr int kVersion = 2;
// Comment lines of the header after the first: "-- Adatbázis: ..." and "-- Készült: ...".
inline constexpr int kHeaderComments = 2;
// The session the statements of a backup are written for (also the restore's own session).
inline constexpr std::string_view kSetNames = "SET NAMES utf8mb4;";
inline constexpr std::string_view kSqlMode =
    "SET SESSION sql_mode = 'STRICT_ALL_TABLES,NO_AUTO_VALUE_ON_ZERO,NO_ENGINE_SUBSTITUTION';";
// The last line: the number of rows the file holds.
inline constexpr std::string_view kTrailerStart = "-- Vége: ";
inline constexpr std::string_view kTrailerEnd = " sor";
// The last line of a CREATE TABLE of form 1, which gave no character set.
inline constexpr std::string_view kCreateEndV1 = ") ENGINE=InnoDB;";

// An INSERT statement holds rows up to about this many bytes (well under the server's packet limit).
inline constexpr size_t kStatementBytes = 1 << 20;
// No line of a backup is longer than a statement with one more row of the widest table; a longer
// one is no backup, and is not read into memory whole.
inline constexpr size_t kMaxLine = 8 << 20;

// How a column's values are written: a text, a double, a single-precision float, the key AZ, a
// whole number of an INT column, a moment of a DATETIME column (as a text: 2026-12-16 23:05:01.123456).
enum class Kind : char { Text, Real, Float, Key, Integer, DateTime };

// How one table is written and read back.
struct Format {
    const schema::Table* table = nullptr;
    std::vector<Kind> kinds;          // the columns, then AZ
    std::vector<int> lengths;         // the characters each text column holds (0: no text)
    std::vector<QString> names;       // the columns' names, then AZ
    std::vector<std::string> create;  // the lines of its CREATE TABLE IF NOT EXISTS statement
    std::string insertPrefix;         // INSERT INTO `T` (`A`,`B`,`AZ`) VALUES
    QByteArray columnList;            // (`A`,`B`,`AZ`)
    QByteArray select;                // the columns as the writer reads them, in the order of AZ

    // The i-th line of the CREATE TABLE statement as a file of the given version holds it.
    std::string_view createLine(size_t i, int version) const {
        return version == 1 && i + 1 == create.size() ? kCreateEndV1 : std::string_view(create[i]);
    }
};

// Every table of the program (schema::tables()), in its order.
const std::vector<Format>& formats();

// CREATE TABLE IF NOT EXISTS of a table as the login makes it, qualified by database when given.
QString createIfNotExists(const schema::Table& t, const QString& database = QString());

// The file's name without its folder, for messages.
QString fileName(const QString& path);

// "A(z) b.sql.gz nem Zormina adatbázis mentés, vagy sérült (13. sor: why) !" (line 0: no line).
QString notABackup(const QString& name, qint64 line, const QString& why);

}  // namespace zormina::backup
