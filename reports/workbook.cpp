// The table form of a list as an Excel workbook, through libxlsxwriter.
#include <xlsxwriter.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

#include "dataset.h"
#include "report.h"

namespace zormina {

namespace {

// Excel keeps at most this many characters in a cell and 31 in a sheet's name, which may not hold
// []:*?/\ and may not begin or end with an apostrophe. A sheet has 1,048,576 rows: the title row
// and 1,048,575 rows of the list under it.
constexpr qsizetype kMaxCellText = 32767;
constexpr qsizetype kMaxSheetName = 31;
constexpr qint64 kSheetRows = 1048575;
constexpr double kMaxColumnWidth = 80;

qint64 sheetRows = kSheetRows;

// The name of the n-th sheet of a list (from 1): the title, and for the further sheets the title
// with " (n)" after it, the title cut so that the whole stays within Excel's limit.
QString sheetName(const QString& title, int n) {
    const QString suffix = n > 1 ? QStringLiteral(" (%1)").arg(n) : QString();
    const qsizetype room = kMaxSheetName - suffix.size();
    QString name;
    for (QChar c : title) name += QStringLiteral("[]:*?/\\").contains(c) ? u'_' : c;
    if (name.size() > room) {
        // Cut at the last blank that keeps it short enough, or at the limit (not inside a character
        // of two halves).
        const qsizetype blank = name.lastIndexOf(u' ', room);
        name.truncate(blank > 0 ? blank : room);
        if (!name.isEmpty() && name.back().isHighSurrogate()) name.chop(1);
    }
    while (name.startsWith(u'\'')) name.remove(0, 1);
    while (name.endsWith(u'\'')) name.chop(1);
    name = name.trimmed();
    return (name.isEmpty() ? QStringLiteral("Lista") : name) + suffix;
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A control character other than tab and line feed, which a cell holds as "_xHHHH_".
bool isEscapedControl(QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n'; }

// Whether the underscore at i begins "_xHHHH_", which Excel reads as the character of that code.
// A control character after the four digits counts as the underscore of its own "_xHHHH_".
bool escapeBeginsAt(QStringView t, qsizetype i) {
    if (i + 6 >= t.size() || (t[i + 1] != u'x' && t[i + 1] != u'X')) return false;
    for (qsizetype k = i + 2; k < i + 6; ++k)
        if (!isHexDigit(t[k])) return false;
    return t[i + 6] == u'_' || (t[i + 6] != u'\r' && isEscapedControl(t[i + 6]));
}

// A text as a cell holds it, so that Excel reads back the text itself: a line break is a line feed
// alone; a control character is written "_xHHHH_", and the underscore of a "_xHHHH_" the text
// holds "_x005F_" (else Excel would read the sequence as one character). Cut at Excel's limit of
// a cell, counted on what is written, so that the library takes it whole (never inside a
// character of two halves or a written sequence).
QString cellText(const QString& text) {
    if (text.size() <= kMaxCellText) {
        bool plain = true;
        for (QChar c : text)
            if (c == u'_' || isEscapedControl(c)) {
                plain = false;
                break;
            }
        if (plain) return text;
    }
    QString t;
    t.reserve(std::min(text.size(), kMaxCellText) + 16);
    const QStringView in(text);
    for (qsizetype i = 0; i < in.size();) {
        const QChar c = in[i];
        qsizetype taken = 1;
        QString piece;
        if (c == u'\r') {
            piece = QStringLiteral("\n");
            if (i + 1 < in.size() && in[i + 1] == u'\n') taken = 2;
        } else if (isEscapedControl(c)) {
            piece = QStringLiteral("_x%1_").arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
        } else if (c == u'_' && escapeBeginsAt(in, i)) {
            piece = QStringLiteral("_x005F_");
        } else if (c.isHighSurrogate() && i + 1 < in.size() && in[i + 1].isLowSurrogate()) {
            taken = 2;
        }
        const qsizetype size = piece.isNull() ? taken : piece.size();
        if (t.size() + size > kMaxCellText) break;
        if (piece.isNull())
            t += in.mid(i, taken);
        else
            t += piece;
        i += taken;
    }
    return t;
}

// The number format of a column: the program's decimal places, no thousands separator. Excel shows
// the decimal comma of the user's settings.
QByteArray numberFormat(int decimals) {
    if (decimals < 0) return QByteArray("General");
    if (decimals == 0) return QByteArray("0");
    return "0." + QByteArray(decimals, '0');
}

// How wide a text shows, in characters of the sheet's default font.
double textWidth(const QString& text) {
    double w = 0;
    for (QChar c : text) {
        if (c == u'\r' || c == u'\n') break;  // the first line decides
        if (!c.isLowSurrogate()) ++w;
    }
    return w;
}

// The text a number cell shows with its column's decimals.
qsizetype shownNumberLength(double v, int decimals, const QString& displayed) {
    if (decimals < 0) return std::min<qsizetype>(displayed.size(), 11);  // Excel shows General in 11
    return QString::number(v, 'f', decimals).size();
}

// A workbook given up is freed without being written.
struct Workbook {
    lxw_workbook* book = nullptr;
    ~Workbook() {
        if (book) lxw_workbook_free(book);
    }
};

}  // namespace

void setWorkbookSheetRowsForTests(qint64 rows) { sheetRows = rows > 0 ? std::min(rows, kSheetRows) : kSheetRows; }

bool QuickReport::writeXlsx(const QString& path, const OutputProgress& progress) {
    // Written under a name of its own beside the target, which it takes only when complete.
    const QFileInfo target(path);
    const QString temp = target.absoluteDir().filePath(
        QStringLiteral(".%1.%2.tmp").arg(target.fileName()).arg(QCoreApplication::applicationPid()));
    auto giveUp = [&] {
        QFile::remove(temp);
        return false;
    };
    const QByteArray tempName = QFile::encodeName(temp);
    // A folder that takes no file is found out before the walk, not at its end.
    if (QFile probe(temp); !probe.open(QIODevice::WriteOnly)) return giveUp();
    // Rows go out to a file as they are written, with their texts in the cells, so that a list of a
    // million rows takes no more memory than one of ten. The library's files of the rows are made
    // beside the target (and unlinked at once): where the workbook finds room, they do too, and a
    // temporary folder kept in memory is not filled.
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(folder.constData());
    Workbook wb;
    wb.book = workbook_new_opt(tempName.constData(), &options);
    if (!wb.book) return giveUp();

    const QByteArray titleText = title_.toUtf8();
    lxw_doc_properties properties{};
    properties.title = const_cast<char*>(titleText.constData());
    properties.author = const_cast<char*>("Zormina");
    workbook_set_properties(wb.book, &properties);

    lxw_format* header = workbook_add_format(wb.book);
    format_set_bold(header);
    std::vector<lxw_format*> formats;
    std::vector<QByteArray> formatTexts;
    std::vector<double> widths;
    std::vector<QByteArray> captions;
    for (const CsvColumn& c : csvColumns_) {
        formatTexts.push_back(numberFormat(c.decimals));
        lxw_format* f = nullptr;
        if (c.decimals >= 0) {
            f = workbook_add_format(wb.book);
            format_set_num_format(f, formatTexts.back().constData());
        }
        formats.push_back(f);
        widths.push_back(textWidth(c.caption) * 1.1 + 1);  // bold
        captions.push_back(cellText(c.caption).toUtf8());
    }

    bool ok = true;
    auto check = [&](lxw_error e) {
        if (e != LXW_NO_ERROR && e != LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) ok = false;
    };
    // A list longer than a sheet holds goes on over further sheets, each under the title row.
    std::vector<lxw_worksheet*> sheets;
    auto addSheet = [&] {
        const QByteArray name = sheetName(title_, int(sheets.size()) + 1).toUtf8();
        lxw_worksheet* sheet = workbook_add_worksheet(wb.book, name.constData());
        if (!sheet) return false;
        sheets.push_back(sheet);
        for (size_t k = 0; k < captions.size(); ++k)
            check(worksheet_write_string(sheet, 0, lxw_col_t(k), captions[k].constData(), header));
        worksheet_freeze_panes(sheet, 1, 0);
        return ok;
    };
    if (!addSheet()) return giveUp();

    lxw_worksheet* sheet = sheets.back();
    lxw_row_t rowNumber = 0;  // of the sheet, the title row being 0
    qint64 written = 0;
    const qint64 rows = tableDataset() && tableDataset()->active() ? tableDataset()->recordCount() : 0;
    bool stopped = false;
    QByteArray utf8;
    walkTable([&](const std::vector<TableValue>& values) {
        if (progress && !progress(written, rows)) {
            stopped = true;
            return false;
        }
        if (qint64(rowNumber) == sheetRows) {
            if (!addSheet()) {
                ok = false;
                return false;
            }
            sheet = sheets.back();
            rowNumber = 0;
        }
        ++rowNumber;
        ++written;
        for (size_t k = 0; k < values.size(); ++k) {
            const TableValue& v = values[k];
            const auto col = lxw_col_t(k);
            if (v.number) {
                check(worksheet_write_number(sheet, rowNumber, col, *v.number, formats[k]));
                widths[k] = std::max(
                    widths[k], double(shownNumberLength(*v.number, csvColumns_[k].decimals, v.text)) + 1);
            } else if (!v.text.isEmpty()) {
                // Always a text: a text that looks like a formula ("=…") stays the text.
                utf8 = cellText(v.text).toUtf8();
                check(worksheet_write_string(sheet, rowNumber, col, utf8.constData(), nullptr));
                widths[k] = std::max(widths[k], textWidth(v.text) + 1);
            }
        }
        return ok;
    });
    if (stopped || !ok) return giveUp();
    // The widths of every row: the library writes the columns ahead of the rows only when it puts
    // the sheet together, on closing.
    for (lxw_worksheet* s : sheets)
        for (size_t k = 0; k < widths.size(); ++k)
            worksheet_set_column(s, lxw_col_t(k), lxw_col_t(k), std::min(widths[k], kMaxColumnWidth), nullptr);

    const lxw_error closed = workbook_close(wb.book);
    wb.book = nullptr;
    if (closed != LXW_NO_ERROR) return giveUp();
    // The new file takes the name, in place of an earlier one.
    if (std::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) return giveUp();
    return true;
}

}  // namespace zormina
