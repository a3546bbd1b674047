// Reading a backup file back: every line is checked to be one that a backup writes, in the order it
// writes them, and every value to be one that its column takes (a text latin2 holds within the
// column's length, a number the column holds, a key that comes once in its table), so that a file
// that passes goes into the server whole. This is the part that takes files from outside; it knows
// no server.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backup_file.h"
#include "backup_format.h"

class QIODevice;

namespace zormina::backup {

class GzipLines;

// A value of an INSERT as the file holds it: a string's inner text still escaped.
struct Token {
    enum Type : char { Null, Number, String } type;
    std::string_view text;
};

// What reading a backup does with the rows of one INSERT statement (the tokens of all its rows,
// row after row, each as many as format.kinds).
using RowsHandler = std::function<void(const Format& format, const std::vector<Token>& values, qint64 rows)>;
// Progress of reading: the table being read (its index in formats(), -1 before the first), and the
// position in the compressed data of size bytes. Returning false stops the reading (cancelled).
using ReadProgress = std::function<bool(int table, qint64 position, qint64 size)>;

// Reads a backup through from in and checks it; rows (when given) gets every INSERT's values once
// they are checked. The outcome holds every table of the program, with the rows the file gives
// it (0 for a table the file does not hold). Throws BackupError at the first line that is no
// backup's, with its number.
Outcome readBackup(GzipLines& in, const RowsHandler& rows, const ReadProgress& progress);
// The same for the file at path.
Outcome readBackupFile(const QString& path, const RowsHandler& rows, const ReadProgress& progress);
// The same for gzip data in device, named name in messages.
Outcome readBackupData(QIODevice& device, const QString& name, const RowsHandler& rows,
                       const ReadProgress& progress);

// The text of a string literal of the file (checked by the reader), unescaped.
void unescape(std::string_view s, std::string& out);

}  // namespace zormina::backup
