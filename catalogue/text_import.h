#pragma once

// The import of base costs and base work-time costs from semicolon-separated text files, as a
// spreadsheet exports them: one new catalogue row per line, appended, with today's date in both
// date columns. The pieces are plain functions; importTextFile is what the registers' "i" runs.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace zormina {

struct CatalogueKind;
class Table;

// ---- reading the file ---------------------------------------------------------------------------

// The text of a file's bytes: a byte-order mark names the encoding (UTF-8, UTF-16 little- or
// big-endian) and is dropped; without one the bytes are UTF-8 when they are valid UTF-8, and
// otherwise each line is UTF-8 when it is valid UTF-8 and Windows-1250 (the Hungarian ANSI code
// page) when it is not.
QString decodeImportText(const QByteArray& bytes);

// Windows-1250 bytes as text. The five bytes the code page leaves unassigned keep their value.
QString decodeWindows1250(const QByteArray& bytes);

// The lines of a text: each ends at CR LF, at a lone CR or at a lone LF; a break at the very end
// makes no extra empty line, so an empty text has no lines. A break inside a quoted field (one that
// begins with a double quote, see splitImportFields) belongs to the field, as a spreadsheet writes
// a text with a line break; a quote that is never closed does not reach past its own line.
QStringList splitImportLines(const QString& text);

// ---- one line -----------------------------------------------------------------------------------

// The fields of a line, separated by semicolons only; blanks belong to their field. A field that
// begins with a double quote runs to its closing quote and may hold semicolons, two double quotes
// in it standing for one; what follows the closing quote up to the next semicolon is kept as it
// stands. A line with a quote that is never closed cannot be read and, like an empty line, has no
// fields.
QStringList splitImportFields(QStringView line);

// An amount field: empty is no amount (NULL); otherwise a number with a decimal comma, with blanks
// around it allowed, an optional sign, digits with at most one comma, an optional exponent.
// Anything else (a full stop, a unit after the number, blanks only) is no number.
struct ImportNumber {
    bool ok = false;
    std::optional<double> value;  // empty: NULL
};
ImportNumber readImportNumber(QStringView field);

// ---- layouts ------------------------------------------------------------------------------------

// The column layout of one catalogue's files: the columns the leading fields go to, in order.
struct ImportLayout {
    struct Column {
        QString name;
        bool number = false;
        int maxLength = 0;  // characters a text column holds
    };
    std::vector<Column> columns;
    QString formatMessage;  // shown after the summary when a line failed
};

// Base costs: Név;Típus;Kategória;Mennyiség egység;Egységár;ÁFA;Bruttó egységár.
const ImportLayout& baseCostImportLayout();
// Base work-time costs: Név;Típus;Mennyiség egység;Egységár.
const ImportLayout& workTimeCostImportLayout();
const ImportLayout& importLayoutOf(const CatalogueKind& kind);

// The column names a built row's values belong to: the layout's columns, then ARFRDAT and FELVDAT.
QStringList importColumnNames(const ImportLayout& layout);

// The values of one line for importColumnNames, or nothing when the line fails: fewer fields than
// the layout needs, an amount field that is no number, a text longer than its column, a text
// with a character that the database's latin2 cannot store, or one with a NUL or another control
// character (a tab and a line break excepted). Fields
// after the layout's are ignored; the date columns receive today.
std::optional<std::vector<QVariant>> buildImportRow(const ImportLayout& layout, const QStringList& fields,
                                                    const QString& today);

// ---- storing ------------------------------------------------------------------------------------

struct ImportCounts {
    int stored = 0;
    int failed = 0;
    bool cancelled = false;  // the progress stopped the import
    int lines = 0;           // lines of the file dealt with (all of them unless cancelled)
    int unknown = 0;         // lines after those, sent but not known to be stored (the server went away)
};

// How far an import is: lines done of total. Returning false stops it.
using ImportProgress = std::function<bool(qint64 done, qint64 total)>;

// The most lines of a batch when a register imports a file.
constexpr int kImportBatchSize = 20000;

// Stores the lines in table: the good lines go to the server in batches, each batch in one
// transaction, and join the open table in one pass. When the server refuses a batch, its lines are
// stored one by one through the table's own post, so that each refused line gets the post-error
// question and only the lines the user gives up fail. With a progress, the batches are made as
// large as about a quarter of a second of work (at most batchSize lines), so that the progress
// window stays painted; the progress is asked before each line, and when it stops the import the
// batches sent so far stay stored and the lines after them are not stored (counts.lines tells how
// many lines the stored and failed counts cover). Each batch journals one import entry, with the
// name of the file (fileName) and the lines read so far. A refusal for the account's rights ends
// the import at once (RightsError): no line could be stored. A server that cannot be reached
// refuses no line: the table's post question is asked for the batch, whose Retry first looks up a
// batch whose COMMIT answer was lost; giving up ends the import as the progress does.
ImportCounts importLines(const ImportLayout& layout, Table& table, const QStringList& lines,
                         int batchSize = 20000, const ImportProgress& progress = {},
                         const QString& fileName = QString());

// "Beolvasva : <stored> rekord.   Fellépett hibák száma : <failed>."
QString importSummary(const ImportCounts& counts);
// The message of an import given up: how many of the file's lines were dealt with, how many rows
// were stored and how many lines failed.
QString importCancelledSummary(const ImportCounts& counts);

// The file dialog's filter.
QString importFileFilter();

// The whole import of a register: the file dialog, reading the file, storing its lines with the
// wait pointer and, when that takes long, the progress window with "Mégse", the summary (or, given
// up, what was stored) and, after a failed line, the format message. Returns whether lines were
// imported (the caller then writes its counter); a cancelled dialog, an unreadable or empty file
// return false.
bool importTextFile(QWidget* parent, const ImportLayout& layout, Table& table);

}  // namespace zormina
