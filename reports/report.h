#pragma once

// The report engine. A report is a set of bands (page header, detail, sub-details, page footer)
// holding items (fixed texts, data-bound texts, text areas, the date-time and page-number items,
// lines). Running a report walks its dataset from the first row to the last and lays the bands
// out into pages of positioned items; those pages are plain data that the preview, the printer
// and the PDF writer paint in the same way, and that tests read directly.
//
// Coordinates are in points (1/72 inch). A band's items are placed relative to the band's top
// and to the page's left margin; a laid-out page's items relative to the paper's top-left corner.
//
// Using a report from a window:
//
//     TQuickReport39 r;             // the base cost list over DM()->qry_Bazisktg
//     r.preview(this);              // modal preview: pages through, prints, saves (PDF, CSV)
//     r.writePdf(path);             // or straight into a PDF file
//     r.writeCsv(path);             // the lists and the statistics report only (offersCsv())
//     r.writeXlsx(path);            // the same table as an Excel workbook
//
// Record sheets take their values before printing: `TQuickReport38 r; r.setText("NEV", …);`.

#include <QDateTime>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;
class QPainter;
class QPrinter;
class QWidget;

namespace zormina {

class Dataset;

// ---- measures -----------------------------------------------------------------------------------

constexpr qreal mm(qreal millimetres) { return millimetres * 72.0 / 25.4; }

// A4 portrait with 10 mm margins on every side.
constexpr qreal kPaperWidth = mm(210);
constexpr qreal kPaperHeight = mm(297);
constexpr qreal kMargin = mm(10);
constexpr qreal kContentWidth = kPaperWidth - 2 * kMargin;

// ---- fonts --------------------------------------------------------------------------------------

// Arial and Arial Narrow print with their metric-compatible Liberation Sans and Liberation Sans
// Narrow.
enum class Typeface : quint8 { Arial, ArialNarrow };

struct ReportFont {
    Typeface face = Typeface::Arial;
    quint8 size = 10;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const ReportFont&) const = default;

    // The font for a painter whose unit is the point.
    QFont font() const;
    // Width of a text in points; the line spacing in points.
    qreal width(QStringView text) const;
    qreal lineSpacing() const;
    QString describe() const;  // "Arial 10 bold" and the like
};

// ---- laid-out pages -----------------------------------------------------------------------------

struct PageItem {
    enum class Kind : quint8 { Text, Line };
    Kind kind = Kind::Text;
    ReportFont font;
    // Horizontal and vertical alignment of the text in its box.
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    QRectF rect;  // a text's box, cut at its edges; a line runs from topLeft to topRight
    QString text;
};

struct Page {
    int number = 0;
    std::vector<PageItem> items;  // in painting order

    // The page as a reader sees it: one line per row of texts, top to bottom, the texts of a row
    // left to right, separated by a blank unless one ends where the next begins. Empty texts and
    // lines leave nothing.
    QStringList lines() const;
    QString text() const { return lines().join(u'\n'); }
};

// The lines of a text in a box of the given width, at most maxLines of them: each paragraph on lines
// of its own, wrapped at blanks (the blanks at a wrap are dropped); a word wider than the box is
// broken where it reaches the edge.
QStringList wrapText(const QString& text, const ReportFont& font, qreal width, int maxLines = INT_MAX);

// The text of every page, pages separated by a line "----".
QString reportText(const std::vector<Page>& pages);

// Paints a page onto a painter whose unit is the point, with (0, 0) at the paper's top-left.
void paintPage(QPainter& painter, const Page& page);

// ---- report definitions -------------------------------------------------------------------------

struct ReportItem {
    enum class Kind : quint8 {
        Label,       // a fixed text; the program may set its caption before printing
        DataText,    // a column of the current row of a dataset
        TextArea,    // a multi-line text: own line breaks kept, long lines wrapped at blanks,
                     // whatever does not fit is cut at the box's bottom edge
        DateTime,    // the date and time the report was started
        PageNumber,  // the number of the page
        Line,        // a line along the top edge of rect
    };
    Kind kind = Kind::Label;
    QString name;  // to find a label or text area by
    QRectF rect;
    ReportFont font;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    QString text;  // a label's caption, a text area's text
    Dataset* dataset = nullptr;
    QString field;
};

struct ReportBand {
    enum class Type : quint8 { PageHeader, Detail, SubDetail, PageFooter };
    Type type = Type::Detail;
    qreal height = 0;
    // A detail band may begin a new page (unless nothing has been printed on the page yet).
    bool forceNewPage = false;
    // A sub-detail band prints once per row of its dataset for each row of the report's dataset,
    // or once per row of the report's dataset when it has none.
    Dataset* dataset = nullptr;
    std::vector<ReportItem> items;

    ReportItem& label(const QRectF& rect, const QString& caption, ReportFont font = {},
                      Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
    ReportItem& dataText(const QRectF& rect, Dataset* dataset, const QString& field, ReportFont font = {},
                         Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
    ReportItem& textArea(const QRectF& rect, const QString& name, ReportFont font = {});
    ReportItem& system(ReportItem::Kind kind, const QRectF& rect, ReportFont font, Qt::Alignment align);
    ReportItem& line(qreal x, qreal y, qreal width);
};

// A column of the table form of a list (its CSV file and Excel workbook): a caption and a column of
// the report's dataset. In a workbook the dataset's number columns are number cells shown with
// `decimals` decimals (-1: as many as the number has, as the program shows it); with
// numbersInText, a text column's values that are numbers in the program's display (the statistics'
// counts and amounts) are number cells too. Everything else is a text cell.
struct CsvColumn {
    QString caption;
    QString field;
    int decimals = -1;
    bool numbersInText = false;
};

// One value of a row of the table form: the text as the report prints it, and the number a
// workbook's cell holds when the value is one.
struct TableValue {
    QString text;
    std::optional<double> number;
};

// Long output (a PDF, a print, a workbook) tells how far it is: done of total (total <= 0:
// unknown). Returning false stops it.
using OutputProgress = std::function<bool(qint64 done, qint64 total)>;

// The clock of the date-time item; tests put a fixed time here. Empty: the current time.
void setReportClock(std::function<QDateTime()> clock);
// The date-time item's text: year first, as the program writes dates.
QString reportDateTimeText(const QDateTime& t);
// The time by the clock of the date-time item.
QDateTime reportClockNow();

// The name a report is offered under when it is saved: "<title>-yyyy.MM.dd-HHmm.<suffix>", the
// characters a file name cannot hold (and a leading dot, which would hide the file) replaced with
// "_", the title cut so that the name stays within the 255 bytes a file name may take.
QString reportFileName(const QString& title, const QDateTime& when, const QString& suffix);

class QuickReport {
public:
    explicit QuickReport(const QString& title);
    virtual ~QuickReport();
    QuickReport(const QuickReport&) = delete;
    QuickReport& operator=(const QuickReport&) = delete;

    QString title() const { return title_; }
    // The dataset the report walks; none: the detail band prints once.
    Dataset* dataset() const { return dataset_; }
    // The dataset of the table form (CSV, workbook): the report's own unless another is set (a
    // report whose printed lines are not the rows of its table).
    Dataset* tableDataset() const { return tableDataset_ ? tableDataset_ : dataset_; }
    const std::vector<std::unique_ptr<ReportBand>>& bands() const { return bands_; }

    // A label or text area by name; nullptr when there is none.
    ReportItem* findItem(const QString& name);
    const ReportItem* findItem(const QString& name) const;

    // The whole report laid out into pages (walks the dataset to its end).
    std::vector<Page> layout();

    // Shows the modal preview; returns when the user closes it.
    void preview(QWidget* parent = nullptr);
    // Prints every page on printer (A4 portrait, the pages placed on the whole paper).
    bool print(QPrinter& printer);
    // Lays the report out page by page into a PDF file; false when the file cannot be written or the
    // progress stopped it, and then no file of the name is left behind (an earlier one stays).
    bool writePdf(const QString& path, const OutputProgress& progress = {});

    // Whether the report has a CSV form, and writing it: a header line of the block's captions,
    // then one line per row of the dataset; semicolons, UTF-8 with a byte-order mark, CR LF. The file
    // is written as the rows are walked, in memory that does not grow with the list; false when it
    // cannot be written or the progress stopped it, and then an earlier file of the name stays.
    bool offersCsv() const { return !csvColumns_.empty(); }
    const std::vector<CsvColumn>& csvColumns() const { return csvColumns_; }
    QByteArray csv();
    bool writeCsv(const QString& path, const OutputProgress& progress = {});
    // The same table as an Excel workbook: a sheet named by the title, a bold frozen header row of
    // the captions, then a row per row of the dataset (numbers as number cells, texts and dates as
    // text cells, each read back by Excel as the text itself), columns as wide as their texts. A
    // list longer than a sheet holds (1,048,575 rows under the header) goes on over further sheets
    // "<title> (2)", "<title> (3)", ..., each with the header row. Written row by row, in memory
    // that does not grow with the list. False when the file cannot be written or the progress
    // stopped it; then an earlier file of the name stays as it was.
    bool writeXlsx(const QString& path, const OutputProgress& progress = {});
    // Walks the dataset from its first row to its last, giving the values of the table's columns;
    // row returns false to stop the walk.
    void walkTable(const std::function<bool(const std::vector<TableValue>& values)>& row);

    // Building a report: its dataset, its bands (sub-details print in the order they are added),
    // the columns of its CSV form.
    void setDataset(Dataset* d) { dataset_ = d; }
    void setTableDataset(Dataset* d) { tableDataset_ = d; }
    ReportBand& addBand(ReportBand::Type type, qreal height);
    void setCsvColumns(std::vector<CsvColumn> columns) { csvColumns_ = std::move(columns); }

private:
    bool writeCsvTo(QIODevice& out, const OutputProgress& progress = {});

    QString title_;
    Dataset* dataset_ = nullptr;
    Dataset* tableDataset_ = nullptr;
    std::vector<std::unique_ptr<ReportBand>> bands_;
    std::vector<CsvColumn> csvColumns_;
};

// One run of a report: walks the dataset and lays out one page at a time, so that the first page
// is ready at once and a long report never has to be held whole.
class ReportRun {
public:
    explicit ReportRun(QuickReport& report);
    ~ReportRun();
    // The next page; nothing once the last page has been given. A page whose rows cannot be read
    // (the error is passed on) leaves the walk where it was: the next call lays out that page again,
    // with its rows and its number.
    std::optional<Page> nextPage();
    bool finished() const;

    // Where the walk stands before its next page. Resumed, the run lays out that page and the ones
    // after it again, as it did the first time (the same rows, the same date-time text); so a
    // reader can go back to a page without the run holding every page it gave.
    struct Mark;
    std::shared_ptr<const Mark> mark() const;
    void resume(const Mark& mark);
    // Ends the walk where laying out the rest would end it (the report's dataset and each
    // sub-detail's on their last row, at their end), without laying out the pages.
    void endWalk();

private:
    struct State;
    std::unique_ptr<State> s_;
};

// Pages into a PDF file and onto a printer. Stopped by the progress, the PDF file is not written
// (an earlier one stays) and the printer gets no more pages (its job is dropped whole where the
// printer's driver can).
bool writePdf(const QString& path, const std::vector<Page>& pages, const QString& title,
              const OutputProgress& progress = {});
bool printPages(QPrinter& printer, const std::vector<Page>& pages, const OutputProgress& progress = {});

// The same from pages that are laid out as they are needed: a source gives the pages from one
// number to another (from 1), one after the other, to each, until each returns false; false when
// it stopped.
using PageSource = std::function<bool(int from, int to, const std::function<bool(const Page&)>& each)>;
bool writePdf(const QString& path, int pageCount, const PageSource& pages, const QString& title,
              const OutputProgress& progress = {});
bool printPages(QPrinter& printer, int pageCount, const PageSource& pages,
                const OutputProgress& progress = {});

// Tests: the rows a workbook's sheet holds under its header row (below 1: as many as Excel's).
void setWorkbookSheetRowsForTests(qint64 rows);

// One CSV field: quoted (inner quotes doubled) when it holds a semicolon, a quote or a line break.
QString csvField(const QString& value);

}  // namespace zormina
