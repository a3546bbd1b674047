/*
 * Turns bands and datasets into pages of placed texts and lines, which go to a PDF, a printer or
 * plain text, and writes table rows as CSV. A ReportRun walks the datasets one band at a time:
 * nextBand() reads the texts of the current rows, and nextPage() stacks the bands between header
 * and footer and holds back the one that does not fit. Coordinates are points from the paper's
 * corner, and the PDF and printer painters are scaled to match. The walks move the datasets' own
 * current rows, so two walks over one dataset must not be mixed; mark() and resume() note a
 * position and return to it.
 */
#include "report.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <map>

#include "dataset.h"
#include "number_format.h"

namespace zormina {

namespace {

// ---- fonts --------------------------------------------------------------------------------------

const QString kSans = QStringLiteral("Liberation Sans");
const QString kSansNarrow = QStringLiteral("Liberation Sans Narrow");

// The Liberation fonts come with the system's fonts; when the font database does not list them
// (a bare platform plugin), they are loaded from the package's files.
void ensureFonts() {
    // Runs once, at the first font made and not at program start, because Qt's font database needs
    // the application object. Files that do not exist are passed over, so the value says that the
    // search was made, not that the fonts were found.
    static const bool done = [] {
        const QStringList families = QFontDatabase::families();
        if (families.contains(kSans) && families.contains(kSansNarrow)) return true;
        for (const char* dir : {"/usr/share/fonts/truetype/liberation", "/usr/share/fonts/truetype/liberation2"}) {
            for (const char* file : {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
                                     "LiberationSans-BoldItalic.ttf", "LiberationSansNarrow-Regular.ttf",
                                     "LiberationSansNarrow-Bold.ttf", "LiberationSansNarrow-Italic.ttf",
                                     "LiberationSansNarrow-BoldItalic.ttf"}) {
                const QString path = QString::fromLatin1(dir) + u'/' + QString::fromLatin1(file);
                if (QFile::exists(path)) QFontDatabase::addApplicationFont(path);
            }
        }
        return true;
    }();
    (void)done;
}

// Packs a font into one number for the caches: face in bits 0 and 1, size in bits 2 to 9, then one
// bit for each style. Face value 0 with size 10 and bold gives 40 + 1024 = 1064. The size must
// stay below 256, since 256 shifted by 2 is 1024, the bit for bold.
int fontKey(const ReportFont& f) {
    return int(f.face) | f.size << 2 | int(f.bold) << 10 | int(f.italic) << 11 | int(f.underline) << 12;
}

// The size is set in pixels because the painters are already scaled to points. A size in points
// would be converted by the device's resolution a second time.
QFont makeFont(const ReportFont& f, int pixelSize) {
    ensureFonts();
    QFont font(f.face == Typeface::Arial ? kSans : kSansNarrow);
    font.setPixelSize(pixelSize);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

// Texts are measured with the font a hundred times enlarged, so that the widths are those of the
// font's design, whatever the device and its hinting.
constexpr int kMeasureScale = 100;

const QFontMetricsF& metrics(const ReportFont& f) {
    // Kept to the end of the process: fonts must not outlive the application object's font
    // machinery in a destructor of their own.
    static auto* cache = new std::map<int, QFontMetricsF>;
    const int key = fontKey(f);
    auto it = cache->find(key);
    // Elements of a std::map stay where they are when others are added, so the reference returned
    // remains valid while further fonts are measured.
    if (it == cache->end()) it = cache->emplace(key, QFontMetricsF(makeFont(f, f.size * kMeasureScale))).first;
    return it->second;
}

// ---- text areas ---------------------------------------------------------------------------------

// The paragraphs of a text: its lines, each ending at CR LF, a lone CR or a lone LF.
QStringList paragraphs(const QString& text) {
    // A text of n line ends gives n + 1 paragraphs: "a", CR LF, "b" gives two, "a" and LF gives
    // "a" and an empty one, and an empty text gives one empty paragraph.
    QStringList out;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        out << text.mid(start, i - start);
        // Steps over the LF of a CR LF pair, which would otherwise count as a second, empty
        // paragraph.
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    out << text.mid(start);
    return out;
}

}  // namespace

// Fills each line with as many words as fit and breaks a word only when it is wider than a whole
// line. The result has at most maxLines lines and the rest of the text is dropped without a sign,
// so the caller must pass the room it has.
QStringList wrapText(const QString& text, const ReportFont& font, qreal width, int maxLines) {
    QStringList lines;
    // The small allowance keeps a text that is exactly as wide as the area from being wrapped by a
    // rounding error.
    auto fits = [&](QStringView s) { return font.width(s) <= width + 1e-6; };
    for (const QString& para : paragraphs(text)) {
        if (lines.size() >= maxLines) break;
        const QStringView p(para);
        const qsizetype n = p.size();
        if (n == 0) {
            // An empty paragraph uses up one of the maxLines, which keeps blank lines visible
            // between paragraphs.
            lines << QString();
            continue;
        }
        qsizetype start = 0;
        while (start < n && lines.size() < maxLines) {
            // The most whole words from start that fit.
            qsizetype lineEnd = -1, next = start, i = start;
            // Each turn tries the line with one more word. For "ab  cd" with room for "ab" alone,
            // the first turn sets lineEnd to 2 and next to 4, and the second finds that all six
            // characters are too wide. The line becomes "ab" and the next starts at "cd", without
            // the blanks between.
            while (i < n) {
                qsizetype j = i;
                while (j < n && p[j] != u' ') ++j;
                if (!fits(p.sliced(start, j - start))) break;
                qsizetype k = j;
                while (k < n && p[k] == u' ') ++k;
                lineEnd = j;
                next = i = k;
            }
            // lineEnd equals start when a paragraph opens with blanks and the word after them does
            // not fit. Taking that would add an empty line, so the text is then cut by characters
            // instead.
            if (lineEnd > start) {
                lines << para.mid(start, lineEnd - start);
                start = next;
                continue;
            }
            // Not even one word fits: as many characters as do, at least one.
            qsizetype m = 1;
            while (start + m < n && fits(p.sliced(start, m + 1))) ++m;
            // Taking one character even when it is wider than the area moves start on, and so the
            // loop ends for any width.
            lines << para.mid(start, m);
            start += m;
        }
    }
    return lines;
}

namespace {

// Holds the clock set by setReportClock(). While it is empty, reportClockNow() uses the system
// time; a set one gives reports a fixed date and time.
std::function<QDateTime()>& clock() {
    static std::function<QDateTime()> c;
    return c;
}

// ---- painting -----------------------------------------------------------------------------------

class FontCache {
public:
    // Builds a font at its first use in a job and gives the same one for all later pages. The
    // references stay valid while the map grows.
    const QFont& get(const ReportFont& f) {
        const int key = fontKey(f);
        auto it = fonts_.find(key);
        if (it == fonts_.end()) it = fonts_.emplace(key, f.font()).first;
        return it->second;
    }

private:
    std::map<int, QFont> fonts_;
};

void paintItems(QPainter& p, const Page& page, FontCache& fonts) {
    p.setPen(QPen(Qt::black, 0.5));
    p.setBrush(Qt::NoBrush);
    // No font key is negative, so the first text of each page sets its font. After that the
    // painter's font changes only where the key does.
    int current = -1;
    for (const PageItem& item : page.items) {
        if (item.kind == PageItem::Kind::Line) {
            p.drawLine(item.rect.topLeft(), item.rect.topRight());
            continue;
        }
        if (item.text.isEmpty()) continue;
        const int key = fontKey(item.font);
        if (key != current) {
            p.setFont(fonts.get(item.font));
            current = key;
        }
        p.drawText(item.rect, int(item.align) | Qt::TextSingleLine, item.text);
    }
}

// Pages into a PDF file, one after the other. The file is written under another name and takes
// its own name only at the end, so that a PDF given up or failed leaves no file behind and an
// earlier file of the name as it was.
class PdfSink {
public:
    // Each step needs the one before: the writer writes into the open file, and its page layout
    // must be set before the painter begins. If a step fails, ok() stays false and add() and end()
    // do nothing. The margins are zero because the items already carry their distance from the
    // paper's edge.
    PdfSink(const QString& path, const QString& title) : file_(path) {
        if (!file_.open(QIODevice::WriteOnly)) return;
        writer_.emplace(&file_);
        writer_->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(),
                                           QPageLayout::Point));
        writer_->setTitle(title);
        writer_->setCreator(QStringLiteral("Zormina"));
        ok_ = painter_.begin(&*writer_);
        // From here on one unit is a point. At 1200 dots per inch the factor is 1200 / 72, about
        // 16.7 device units.
        if (ok_) painter_.scale(writer_->resolution() / 72.0, writer_->resolution() / 72.0);
    }
    // A painter must end before its device is destroyed. The file is not committed here, so a sink
    // dropped halfway throws its output away.
    ~PdfSink() {
        if (painter_.isActive()) painter_.end();
    }
    bool ok() const { return ok_; }
    void add(const Page& page) {
        if (!ok_) return;
        // Beginning to paint opens the first page already. A new one is asked for before each
        // later page, not after each page, which would leave a blank one at the end.
        if (!first_) writer_->newPage();
        first_ = false;
        paintItems(painter_, page, fonts_);
    }
    // The order is fixed: ending the painter completes the PDF in the file, and only then may the
    // file take its own name. If the painter fails, commit() is not reached.
    bool end() { return ok_ && painter_.end() && file_.commit(); }

private:
    QSaveFile file_;
    std::optional<QPdfWriter> writer_;
    QPainter painter_;
    FontCache fonts_;
    bool ok_ = false;
    bool first_ = true;
};

// True for a right-aligned text that ends where the next one starts, such as a rectangle ending at
// 200 beside one starting at 200. Page::lines() joins such a pair without a blank, because on
// paper the two read as one.
bool touching(const PageItem& a, const PageItem& b) {
    return (a.align & Qt::AlignRight) && std::abs(a.rect.right() - b.rect.left()) < 0.01;
}

}  // namespace

// ---- fonts --------------------------------------------------------------------------------------

QFont ReportFont::font() const { return makeFont(*this, size); }

qreal ReportFont::width(QStringView text) const {
    // Undoes the enlargement: an advance of 1234 at a hundred times the size is a width of 12.34.
    return metrics(*this).horizontalAdvance(text.toString()) / kMeasureScale;
}

qreal ReportFont::lineSpacing() const { return metrics(*this).lineSpacing() / kMeasureScale; }

QString ReportFont::describe() const {
    QString s = face == Typeface::Arial ? QStringLiteral("Arial") : QStringLiteral("Arial Narrow");
    s += u' ' + QString::number(size);
    if (bold) s += QStringLiteral(" bold");
    if (italic) s += QStringLiteral(" italic");
    if (underline) s += QStringLiteral(" underline");
    return s;
}

// ---- pages --------------------------------------------------------------------------------------

QStringList Page::lines() const {
    std::vector<const PageItem*> texts;
    for (const PageItem& i : items)
        if (i.kind == PageItem::Kind::Text && !i.text.isEmpty()) texts.push_back(&i);
    std::stable_sort(texts.begin(), texts.end(), [](const PageItem* a, const PageItem* b) {
        return a->rect.top() < b->rect.top() - 0.01;
    });
    QStringList out;
    size_t i = 0;
    while (i < texts.size()) {
        // A row: the items whose middle lies within the height of the row's first item.
        const QRectF& first = texts[i]->rect;
        std::vector<const PageItem*> row;
        for (; i < texts.size(); ++i) {
            const qreal middle = texts[i]->rect.center().y();
            // The first item enters without a test, so each row holds at least one and the outer
            // loop moves on. With a first item from 100 to 112, an item whose middle is at 108
            // joins the row and one at 118 starts the next.
            if (!row.empty() && (middle < first.top() || middle > first.bottom())) break;
            row.push_back(texts[i]);
        }
        // The items came in order of height, so the row still has to be put in reading order
        // before its texts are joined.
        std::stable_sort(row.begin(), row.end(),
                         [](const PageItem* a, const PageItem* b) { return a->rect.left() < b->rect.left(); });
        QString line = row.front()->text;
        for (size_t k = 1; k < row.size(); ++k) {
            if (!touching(*row[k - 1], *row[k])) line += u' ';
            line += row[k]->text;
        }
        out << line;
    }
    return out;
}

QString reportText(const std::vector<Page>& pages) {
    QStringList parts;
    for (const Page& p : pages) parts << p.text();
    return parts.join(QStringLiteral("\n----\n")) + u'\n';
}

void paintPage(QPainter& painter, const Page& page) {
    FontCache fonts;
    paintItems(painter, page, fonts);
}

namespace {

// Wraps finished pages as a source, with pages counted from 1. It keeps a reference to the vector,
// so it must not outlive it; both callers use it within their own call.
PageSource sourceOf(const std::vector<Page>& pages) {
    return [&pages](int from, int to, const std::function<bool(const Page&)>& each) {
        for (int n = from; n <= to; ++n)
            if (!each(pages[size_t(n - 1)])) return false;
        return true;
    };
}

}  // namespace

bool writePdf(const QString& path, const std::vector<Page>& pages, const QString& title,
              const OutputProgress& progress) {
    return writePdf(path, int(pages.size()), sourceOf(pages), title, progress);
}

bool printPages(QPrinter& printer, const std::vector<Page>& pages, const OutputProgress& progress) {
    return printPages(printer, int(pages.size()), sourceOf(pages), progress);
}

// Takes the pages one at a time from the source, so they need not all be held at once. With a
// count of zero the source is not called and the sink is still completed.
bool writePdf(const QString& path, int pageCount, const PageSource& pages, const QString& title,
              const OutputProgress& progress) {
    PdfSink sink(path, title);
    if (!sink.ok()) return false;
    const qint64 total = pageCount;
    qint64 n = 0;
    // Progress is asked before a page is added and gets the number already done: 0, 1 and 2 for
    // three pages. A refusal, or a source that gives up itself, returns before end(), and the
    // sink's destructor then discards the file.
    if (total > 0 && !pages(1, pageCount, [&](const Page& page) {
            if (progress && !progress(n, total)) return false;
            sink.add(page);
            ++n;
            return true;
        }))
        return false;
    return sink.end();
}

bool printPages(QPrinter& printer, int pageCount, const PageSource& pages, const OutputProgress& progress) {
    // Full page puts the origin at the corner of the paper. With the printer's own margins in
    // force, the margins within the items would be added to them.
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(),
                                      QPageLayout::Point));
    // A chosen range is cut to the pages there are: 3 to 20 of a 10-page report prints 3 to 10. An
    // end of 0 means up to the last page. A start past the end leaves from greater than to, and
    // then no page is asked for.
    int from = 1, to = pageCount;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(from, printer.fromPage());
        to = std::min(to, printer.toPage() > 0 ? printer.toPage() : to);
    }
    QPainter p;
    if (!p.begin(&printer)) return false;
    const qreal scale = printer.resolution() / 72.0;
    p.scale(scale, scale);
    FontCache fonts;
    int n = from;
    // n is the page number in the report, while progress counts within the range: pages 3 to 5
    // report 0, 1 and 2 of 3. A new sheet is started before each page but the first.
    const bool sent = from > to || pages(from, to, [&](const Page& page) {
                          if (progress && !progress(n - from, to - from + 1)) return false;
                          if (n > from) printer.newPage();
                          paintItems(p, page, fonts);
                          ++n;
                          return true;
                      });
    if (!sent) {
        // Given up: the printer gets no more pages. Where its driver can, the job is dropped whole;
        // elsewhere it ends with the pages sent so far.
        printer.abort();
        if (p.isActive()) p.end();
        return false;
    }
    return p.end();
}

// Quotes a value just when it holds a semicolon, a quotation mark or a line end, the characters
// that would otherwise break the row. Quotation marks inside are doubled, so a;b becomes "a;b" and
// x"y becomes "x""y".
QString csvField(const QString& value) {
    static const QString special = QStringLiteral(";\"\r\n");
    bool quote = false;
    for (QChar c : value)
        if (special.contains(c)) {
            quote = true;
            break;
        }
    if (!quote) return value;
    QString v = value;
    v.replace(u'"', QStringLiteral("\"\""));
    return u'"' + v + u'"';
}

// ---- report definitions -------------------------------------------------------------------------

namespace {

// The reference points into the band's vector and is good until the next item is added to that
// band. Finish setting up an item before adding another.
ReportItem& append(std::vector<ReportItem>& items, ReportItem item) {
    items.push_back(std::move(item));
    return items.back();
}

}  // namespace

ReportItem& ReportBand::label(const QRectF& rect, const QString& caption, ReportFont font, Qt::Alignment align) {
    return append(
        items,
        {.kind = ReportItem::Kind::Label, .rect = rect, .font = font, .align = align, .text = caption});
}

// Notes just the dataset and the field name. The text is read when the band is filled during a
// run, so the dataset must still exist then.
ReportItem& ReportBand::dataText(const QRectF& rect, Dataset* ds, const QString& field, ReportFont font,
                                 Qt::Alignment align) {
    return append(items, {.kind = ReportItem::Kind::DataText,
                          .rect = rect,
                          .font = font,
                          .align = align,
                          .dataset = ds,
                          .field = field});
}

// Added without text. It is found again by its name through findItem(), and its text has to be set
// before the run fills the band.
ReportItem& ReportBand::textArea(const QRectF& rect, const QString& name, ReportFont font) {
    return append(items, {.kind = ReportItem::Kind::TextArea,
                          .name = name,
                          .rect = rect,
                          .font = font,
                          .align = Qt::AlignLeft | Qt::AlignTop});
}

ReportItem& ReportBand::system(ReportItem::Kind kind, const QRectF& rect, ReportFont font, Qt::Alignment align) {
    return append(items, {.kind = kind, .rect = rect, .font = font, .align = align});
}

ReportItem& ReportBand::line(qreal x, qreal y, qreal width) {
    return append(items, {.kind = ReportItem::Kind::Line, .rect = QRectF(x, y, width, 0)});
}

void setReportClock(std::function<QDateTime()> c) { clock() = std::move(c); }

QString reportDateTimeText(const QDateTime& t) { return t.toString(QStringLiteral("yyyy.MM.dd H:mm:ss")); }

QDateTime reportClockNow() {
    const auto& c = clock();
    return c ? c() : QDateTime::currentDateTime();
}

// Builds the title, the time and the suffix into one file name. "A/B" on 5 March 2024 at 14:07
// with suffix pdf gives "A_B-2024.03.05-1407.pdf". The tail is 20 bytes there, which leaves 235
// for the title; a longer title is cut, the tail is not.
QString reportFileName(const QString& title, const QDateTime& when, const QString& suffix) {
    // A name takes 255 bytes on Linux's file systems (UTF-8) and 255 UTF-16 units on Windows': the
    // first limit is the narrower.
    constexpr qsizetype kMaxNameBytes = 255;
    const QString tail = when.toString(QStringLiteral("-yyyy.MM.dd-HHmm.")) + suffix;
    qsizetype room = kMaxNameBytes - tail.toUtf8().size();
    const QString t = title.trimmed();
    QString name;
    for (qsizetype i = 0; i < t.size(); ++i) {
        QChar c = t[i];
        // Replaces control characters and those that Windows or Linux refuse in file names. A full
        // stop is replaced just at the start, where it would make the file hidden on Linux.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("/\\:*?\"<>|").contains(c) ||
            (name.isEmpty() && c == u'.'))
            c = u'_';
        // A character of two halves goes whole or not at all.
        const bool pair = c.isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate();
        const QString piece = pair ? t.mid(i, 2) : (c.isSurrogate() ? QString(u'_') : QString(c));
        // The room is counted in UTF-8 bytes, so an accented letter such as "ő" takes two. The
        // first character that no longer fits ends the name.
        room -= piece.toUtf8().size();
        if (room < 0) break;
        name += piece;
        i += pair ? 1 : 0;
    }
    // Trimmed again because the cut can fall right after a blank. If nothing is left, a fixed name
    // stands in, so the file name does not begin with the time.
    name = name.trimmed();
    return (name.isEmpty() ? QStringLiteral("Zormina") : name) + tail;
}

QuickReport::QuickReport(const QString& title) : title_(title) {}

QuickReport::~QuickReport() = default;

ReportBand& QuickReport::addBand(ReportBand::Type type, qreal height) {
    // Each band has its own allocation, so the reference returned stays valid when more bands are
    // added. ReportRun::State also relies on this for its plain pointers.
    auto b = std::make_unique<ReportBand>();
    b->type = type;
    b->height = height;
    bands_.push_back(std::move(b));
    return *bands_.back();
}

ReportItem* QuickReport::findItem(const QString& name) {
    for (auto& b : bands_)
        for (ReportItem& i : b->items)
            if (i.name == name) return &i;
    return nullptr;
}

const ReportItem* QuickReport::findItem(const QString& name) const {
    return const_cast<QuickReport*>(this)->findItem(name);
}

// Runs the whole report and keeps all its pages in memory. The datasets are left where the walk
// ended, not where they stood before.
std::vector<Page> QuickReport::layout() {
    std::vector<Page> pages;
    ReportRun run(*this);
    while (auto p = run.nextPage()) pages.push_back(std::move(*p));
    return pages;
}

bool QuickReport::print(QPrinter& printer) { return printPages(printer, layout()); }

// Paints each page as soon as it is laid out and keeps none. Progress is the current row out of
// the dataset's rows, or the pages done with a total of 0 when the report has no dataset.
bool QuickReport::writePdf(const QString& path, const OutputProgress& progress) {
    PdfSink sink(path, title_);
    if (!sink.ok()) return false;
    ReportRun run(*this);
    qint64 pages = 0;
    while (auto p = run.nextPage()) {
        if (progress && !progress(dataset_ ? dataset_->recNo() : pages, dataset_ ? dataset_->recordCount() : 0))
            return false;
        sink.add(*p);
        ++pages;
    }
    return sink.end();
}

namespace {

// A text that is exactly how the program shows a number: that number.
std::optional<double> displayedNumber(const QString& text) {
    // The length limit turns long texts away before any conversion is tried.
    if (text.isEmpty() || text.size() > 32) return std::nullopt;
    QString c = text;
    c.replace(u',', u'.');
    bool ok = false;
    const double v = QLocale::c().toDouble(c, &ok);
    // Writing the number back must give the very same text. A text with extra leading zeros may be
    // read as a number, but it stays text unless formatAmount() would write those zeros too, so
    // codes are not turned into amounts.
    if (!ok || !std::isfinite(v) || formatAmount(v) != text) return std::nullopt;
    return v;
}

}  // namespace

// Goes through the table from its first row and hands each row's values to the callback, which
// ends the walk by returning false. The table's current row is moved and not put back. The same
// vector is refilled for each row, so a callback that wants to keep values must copy them.
void QuickReport::walkTable(const std::function<bool(const std::vector<TableValue>&)>& row) {
    Dataset* table = tableDataset();
    if (!table || !table->active()) return;
    struct Column {
        int index;
        bool number;
        bool numbersInText;
    };
    // Field positions and types are looked up once here, so that the loop over the rows needs no
    // search by name.
    std::vector<Column> cols;
    for (const CsvColumn& c : csvColumns_) {
        const int i = table->fieldIndex(c.field);
        const FieldType t = table->field(i).type();
        cols.push_back({i, t == FieldType::Real || t == FieldType::Integer, c.numbersInText});
    }
    std::vector<TableValue> values(cols.size());
    for (table->first(); !table->eof(); table->next()) {
        for (size_t k = 0; k < cols.size(); ++k) {
            const Field f = table->field(cols[k].index);
            TableValue& v = values[k];
            v.text = f.asString();
            // The values are reused from row to row; without this a null would show the number of
            // the row before.
            v.number.reset();
            if (cols[k].number && !f.isNull()) {
                v.number = f.asFloat();
            } else if (cols[k].numbersInText) {
                v.number = displayedNumber(v.text);
            }
        }
        if (!row(values)) return;
    }
}

bool QuickReport::writeCsvTo(QIODevice& out, const OutputProgress& progress) {
    // Written in pieces as the rows come, so that a long list is never held whole.
    constexpr qsizetype kPiece = 64 * 1024;
    QStringList captions;
    for (const CsvColumn& c : csvColumns_) captions << csvField(c.caption);
    // The three bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding and show accented letters correctly.
    QByteArray piece("\xEF\xBB\xBF");
    piece += (captions.join(u';') + QStringLiteral("\r\n")).toUtf8();
    Dataset* table = tableDataset();
    const qint64 total = table && table->active() ? table->recordCount() : 0;
    qint64 done = 0;
    bool ok = true;
    QString line;
    walkTable([&](const std::vector<TableValue>& values) {
        // The assignment does two things: it returns false, which stops the walk, and it leaves ok
        // false, so that the result tells the caller the list is not complete.
        if (progress && !progress(done, total)) return ok = false;
        line.clear();
        for (size_t k = 0; k < values.size(); ++k) {
            if (k > 0) line += u';';
            line += csvField(values[k].text);
        }
        line += QStringLiteral("\r\n");
        piece += line.toUtf8();
        ++done;
        // Writes whenever at least 65536 bytes have gathered. A write that takes fewer bytes than
        // given clears ok and ends the walk at this row.
        if (piece.size() >= kPiece) {
            ok = out.write(piece) == piece.size();
            piece.clear();
        }
        return ok;
    });
    // Writes what is left after the last full piece. With no active table this is the caption row
    // alone; after a stop nothing more is written.
    return ok && out.write(piece) == piece.size();
}

QByteArray QuickReport::csv() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeCsvTo(buffer);
    return buffer.data();
}

bool QuickReport::writeCsv(const QString& path, const OutputProgress& progress) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (!writeCsvTo(f, progress)) {
        // Drops the temporary file, so that a list given up or failed leaves an earlier file of
        // that name as it was.
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

// ---- running ------------------------------------------------------------------------------------

struct ReportRun::State {
    explicit State(QuickReport& r) : report(r) {
        // The time is taken once for the run, so each page shows the same one, however long the
        // run takes.
        now = reportDateTimeText(reportClockNow());
        for (const auto& b : r.bands()) {
            switch (b->type) {
                case ReportBand::Type::PageHeader: header = b.get(); break;
                case ReportBand::Type::PageFooter: footer = b.get(); break;
                case ReportBand::Type::Detail:
                    // The first detail band is kept and further ones are not used, while for
                    // header and footer the last one added counts. Sub-details are all kept, in
                    // the order they were added.
                    if (!detail) detail = b.get();
                    break;
                case ReportBand::Type::SubDetail: subs.push_back(b.get()); break;
            }
        }
    }

    // A band with the texts of this moment, ready to be put on a page.
    struct Filled {
        std::vector<PageItem> items;  // x from the paper's edge, y from the band's top
        qreal height = 0;
        bool forceNewPage = false;
    };

    // Copies the texts at once, because the datasets move on before a band held back for the next
    // page is placed. Items get their left margin here; their height on the page is added later by
    // place().
    Filled fill(const ReportBand& band, int pageNumber) const {
        Filled f;
        f.height = band.height;
        f.forceNewPage = band.forceNewPage;
        f.items.reserve(band.items.size());
        for (const ReportItem& i : band.items) {
            const QRectF rect = i.rect.translated(kMargin, 0);
            auto text = [&](QString s) {
                // An empty text makes no item, so pages hold just what can be seen.
                if (s.isEmpty()) return;
                PageItem p;
                p.font = i.font;
                p.align = i.align;
                p.rect = rect;
                p.text = std::move(s);
                f.items.push_back(std::move(p));
            };
            switch (i.kind) {
                case ReportItem::Kind::Label: text(i.text); break;
                case ReportItem::Kind::DataText:
                    if (i.dataset && i.dataset->active() && !i.dataset->isEmpty())
                        text(i.dataset->fieldByName(i.field).asString());
                    break;
                case ReportItem::Kind::DateTime: text(now); break;
                case ReportItem::Kind::PageNumber: text(QString::number(pageNumber)); break;
                case ReportItem::Kind::Line: {
                    PageItem p;
                    p.kind = PageItem::Kind::Line;
                    p.rect = rect;
                    f.items.push_back(std::move(p));
                    break;
                }
                case ReportItem::Kind::TextArea: {
                    const qreal spacing = i.font.lineSpacing();
                    // Whole lines that fit: a height of 50 with a spacing of 12 gives 4. The small
                    // addition keeps a height of exactly 4 spacings from being rounded down to 3.
                    const int maxLines = int(std::floor(rect.height() / spacing + 1e-6));
                    const QStringList lines = wrapText(i.text, i.font, rect.width(), maxLines);
                    for (int n = 0; n < lines.size(); ++n) {
                        // A blank line makes no item but still counts in n, so the lines after it
                        // keep their distance.
                        if (lines[n].isEmpty()) continue;
                        PageItem p;
                        p.font = i.font;
                        p.align = Qt::AlignLeft | Qt::AlignTop;
                        p.rect = QRectF(rect.left(), rect.top() + n * spacing, rect.width(), spacing);
                        p.text = lines[n];
                        f.items.push_back(std::move(p));
                    }
                    break;
                }
            }
        }
        return f;
    }

    // The next body band of the walk, filled from the rows where the walk stands.
    std::optional<Filled> nextBand() {
        // Gives one band per call and remembers in phase, sub and subStarted where to go on. For
        // two rows, a sub-detail with three rows and one without a dataset, the order is detail,
        // three bands, one band, then the same for the second row. The step to the next row is
        // taken at the following call, so a band is filled while its own row is current.
        Dataset* ds = report.dataset();
        for (;;) {
            switch (phase) {
                case Phase::Start:
                    if (!detail) {
                        phase = Phase::End;
                        continue;
                    }
                    if (!ds) {
                        // A report without a dataset prints its detail band once and ends, without
                        // going through the sub-details.
                        phase = Phase::End;
                        return fill(*detail, pageNumber);
                    }
                    ds->first();
                    // An empty dataset gives no body bands at all, so the report is one page of
                    // header and footer.
                    phase = ds->eof() ? Phase::End : Phase::Detail;
                    continue;
                case Phase::Detail:
                    phase = Phase::Sub;
                    sub = 0;
                    subStarted = false;
                    return fill(*detail, pageNumber);
                case Phase::Sub: {
                    // All sub-details of this row are done, so the report's dataset moves on. This
                    // comes last because linked sub-details follow that row.
                    if (sub == subs.size()) {
                        ds->next();
                        phase = ds->eof() ? Phase::End : Phase::Detail;
                        continue;
                    }
                    const ReportBand& band = *subs[sub];
                    // A sub-detail without a dataset is printed once for each row of the report.
                    if (!band.dataset) {
                        ++sub;
                        return fill(band, pageNumber);
                    }
                    // The first call for a sub-detail goes to its first row and later calls step
                    // on. The flag is cleared at the end, so the next sub-detail, or this one
                    // under the next row, starts from its beginning.
                    if (!subStarted) {
                        band.dataset->first();
                        subStarted = true;
                    } else {
                        band.dataset->next();
                    }
                    if (band.dataset->eof()) {
                        ++sub;
                        subStarted = false;
                        continue;
                    }
                    return fill(band, pageNumber);
                }
                case Phase::End: return std::nullopt;
            }
        }
    }

    static void place(Page& page, Filled&& band, qreal y) {
        for (PageItem& i : band.items) {
            i.rect.translate(0, y);
            page.items.push_back(std::move(i));
        }
    }

    // Lays out one page and returns nothing once the walk is over. The first call gives a page
    // even when there are no body bands, so an empty report still has its header and footer.
    std::optional<Page> nextPage() {
        if (done) return std::nullopt;
        Page page;
        page.number = ++pageNumber;
        qreal y = kMargin;
        if (header) {
            place(page, fill(*header, pageNumber), y);
            y += header->height;
        }
        // The footer has a fixed place at the bottom of the paper, and bands may fill the space
        // down to its top edge.
        const qreal footerTop = kPaperHeight - kMargin - (footer ? footer->height : 0);
        int placed = 0;
        bool finished = false;
        for (;;) {
            std::optional<Filled> band;
            if (pending) {
                band = std::move(pending);
                // Needed although the band was moved out: a moved-from optional still counts as
                // holding a value, and the emptied band would be placed again.
                pending.reset();
            } else {
                band = nextBand();
            }
            if (!band) {
                finished = true;
                break;
            }
            const bool breakBefore = band->forceNewPage || y + band->height > footerTop + 0.01;
            // A page must hold a band before it can be broken off. A band taller than the page is
            // thus placed alone instead of being put off without end, and a forced break at the
            // top of a page leaves no empty page.
            if (placed > 0 && breakBefore) {
                pending = std::move(band);
                break;
            }
            const qreal h = band->height;
            place(page, std::move(*band), y);
            y += h;
            ++placed;
        }
        if (footer) place(page, fill(*footer, pageNumber), footerTop);
        // The page is finished only when the walk gave no further band. As that is asked before
        // the page is closed, bands that just fill a page are not followed by an empty one.
        done = finished;
        return page;
    }

    QuickReport& report;
    QString now;
    const ReportBand* header = nullptr;
    const ReportBand* footer = nullptr;
    const ReportBand* detail = nullptr;
    std::vector<const ReportBand*> subs;
    enum class Phase { Start, Detail, Sub, End } phase = Phase::Start;
    size_t sub = 0;
    bool subStarted = false;
    std::optional<Filled> pending;
    int pageNumber = 0;
    bool done = false;
};

// A copy of all that changes in State during a run, together with the rows of the datasets. A
// changing field added to State has to be added here and in mark() and resume() as well, or a
// resumed run would go on from mixed positions.
struct ReportRun::Mark {
    QString now;
    State::Phase phase;
    size_t sub;
    bool subStarted;
    std::optional<State::Filled> pending;
    int pageNumber;
    bool done;
    // The rows the report's dataset and the sub-details' stand on (-1: none), and whether at the end.
    int row;
    bool eof;
    std::vector<std::pair<int, bool>> subRows;
};

ReportRun::ReportRun(QuickReport& report) : s_(std::make_unique<State>(report)) {}

std::shared_ptr<const ReportRun::Mark> ReportRun::mark() const {
    const State& s = *s_;
    // The values are given in the order in which the fields of Mark are declared. The last three
    // say that no row is known yet, and stay so when the dataset is missing or not active.
    auto m = std::make_shared<Mark>(
        Mark{s.now, s.phase, s.sub, s.subStarted, s.pending, s.pageNumber, s.done, -1, true, {}});
    if (Dataset* ds = s.report.dataset(); ds && ds->active()) {
        m->row = ds->recNo();
        m->eof = ds->eof();
    }
    // Each sub-detail gets an entry, even one without an active dataset, because resume() matches
    // the entries to the sub-details by position.
    for (const ReportBand* b : s.subs) {
        Dataset* d = b->dataset;
        m->subRows.emplace_back(d && d->active() ? d->recNo() : -1, d && d->active() ? d->eof() : true);
    }
    return m;
}

void ReportRun::resume(const Mark& m) {
    State& s = *s_;
    s.now = m.now;
    s.phase = m.phase;
    s.sub = m.sub;
    s.subStarted = m.subStarted;
    s.pending = m.pending;
    s.pageNumber = m.pageNumber;
    s.done = m.done;
    // The report's row first: linked sub-details follow it, then take their own rows.
    auto place = [](Dataset* d, int row, bool eof) {
        if (!d || !d->active() || row < 0) return;
        // Rows count from 0, so in a dataset of 5 the last is 4. A walk that has run out stands on
        // that row and at the end as well; last() is used there, because the end belongs to the
        // position and moveTo() is given just the row.
        if (eof && row == d->recordCount() - 1)
            d->last();
        else
            d->moveTo(row);
    };
    // Before the first band the walk has not touched the report's dataset and will start with
    // first() itself, so that dataset is left alone.
    if (s.phase != State::Phase::Start) place(s.report.dataset(), m.row, m.eof);
    for (size_t i = 0; i < s.subs.size() && i < m.subRows.size(); ++i)
        place(s.subs[i]->dataset, m.subRows[i].first, m.subRows[i].second);
}

ReportRun::~ReportRun() = default;

// Makes a page all or nothing. If reading a row throws halfway, the walk, the page number and the
// datasets return to where they were before the call, so the caller can ask for the same page
// again.
std::optional<Page> ReportRun::nextPage() {
    const std::shared_ptr<const Mark> start = mark();
    try {
        return s_->nextPage();
    } catch (...) {
        resume(*start);
        throw;
    }
}

// Ends a run early without laying out the remaining pages, leaving the datasets as a full walk
// would. After it, finished() is true and nextPage() returns nothing.
void ReportRun::endWalk() {
    State& s = *s_;
    if (s.done) return;
    // Linked sub-details follow the report's last row; each ends where its own walk would.
    Dataset* ds = s.report.dataset();
    // Without a detail band a walk does not move the datasets, and with an empty dataset it does
    // not reach the sub-details, so in both cases nothing is moved here.
    if (s.detail && ds && ds->active() && !ds->isEmpty()) {
        ds->last();
        for (const ReportBand* b : s.subs)
            if (b->dataset && b->dataset->active()) b->dataset->last();
    }
    s.phase = State::Phase::End;
    // A band held back for the next page must go too, since the run is over and no page will take
    // it.
    s.pending.reset();
    s.done = true;
}

bool ReportRun::finished() const { return s_->done; }

}  // namespace zormina
