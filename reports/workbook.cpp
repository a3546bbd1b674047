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
// []:*?/\ and may not begin or end with an apostrophe.
constexpr qsizetype kMaxCellText = 32767;
constexpr qsizetype kMaxSheetName = 31;
constexpr double kMaxColumnWidth = 80;

QString sheetName(const QString& title) {
    QString name;
    for (QChar c : title) name += QStringLiteral("[]:*?/\\").contains(c) ? u'_' : c;
    if (name.size() > kMaxSheetName) {
        // Cut at the last blank that keeps it short enough, or at the limit.
        const qsizetype blank = name.lastIndexOf(u' ', kMaxSheetName);
        name.truncate(blank > 0 ? blank : kMaxSheetName);
    }
    while (name.startsWith(u'\'')) name.remove(0, 1);
    while (name.endsWith(u'\'')) name.chop(1);
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("Lista") : name;
}

// A text as a cell holds it: a line break in a cell is a line feed alone.
QString cellText(const QString& text) {
    QString t = text.left(kMaxCellText);
    if (t.contains(u'\r')) {
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        t.replace(u'\r', u'\n');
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
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    Workbook wb;
    wb.book = workbook_new_opt(tempName.constData(), &options);
    if (!wb.book) return giveUp();

    const QByteArray titleText = title_.toUtf8();
    lxw_doc_properties properties{};
    properties.title = const_cast<char*>(titleText.constData());
    properties.author = const_cast<char*>("Zormina");
    workbook_set_properties(wb.book, &properties);

    const QByteArray name = sheetName(title_).toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(wb.book, name.constData());
    if (!sheet) return giveUp();

    lxw_format* header = workbook_add_format(wb.book);
    format_set_bold(header);
    std::vector<lxw_format*> formats;
    std::vector<QByteArray> formatTexts;
    std::vector<double> widths;
    for (const CsvColumn& c : csvColumns_) {
        formatTexts.push_back(numberFormat(c.decimals));
        lxw_format* f = nullptr;
        if (c.decimals >= 0) {
            f = workbook_add_format(wb.book);
            format_set_num_format(f, formatTexts.back().constData());
        }
        formats.push_back(f);
        widths.push_back(textWidth(c.caption) * 1.1 + 1);  // bold
    }

    bool ok = true;
    auto check = [&](lxw_error e) {
        if (e != LXW_NO_ERROR && e != LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) ok = false;
    };
    for (size_t k = 0; k < csvColumns_.size(); ++k) {
        const QByteArray caption = csvColumns_[k].caption.toUtf8();
        check(worksheet_write_string(sheet, 0, lxw_col_t(k), caption.constData(), header));
    }
    worksheet_freeze_panes(sheet, 1, 0);

    lxw_row_t rowNumber = 0;
    const qint64 rows = tableDataset() && tableDataset()->active() ? tableDataset()->recordCount() : 0;
    bool stopped = false;
    QByteArray utf8;
    walkTable([&](const std::vector<TableValue>& values) {
        if (progress && !progress(qint64(rowNumber), rows)) {
            stopped = true;
            return false;
        }
        ++rowNumber;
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
    for (size_t k = 0; k < widths.size(); ++k)
        worksheet_set_column(sheet, lxw_col_t(k), lxw_col_t(k), std::min(widths[k], kMaxColumnWidth),
                             nullptr);

    const lxw_error closed = workbook_close(wb.book);
    wb.book = nullptr;
    if (closed != LXW_NO_ERROR) return giveUp();
    // The new file takes the name, in place of an earlier one.
    if (std::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) return giveUp();
    return true;
}

}  // namespace zormina
