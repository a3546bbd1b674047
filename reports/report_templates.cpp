/*
 * Lays out the printed reports as bands of captions, value places and dataset columns, which the
 * constructors put together through a few shared builders. Record sheets, the journal's filter
 * line and the sums of the project summary hold named labels that setText fills later, while lists
 * and project blocks are bound to datasets and take their texts from the rows walked.
 * RecordSheet::fillFrom joins the two ways by using the place names as column names. The lists,
 * the statistics and the journal also register table columns beside their printed bands, so a
 * changed column has to be changed in both forms. Bands are added in the order in which they are
 * to follow each other, between title and footer.
 */
#include "report_templates.h"

#include <cmath>

#include "data_module.h"
#include "dataset.h"
#include "number_format.h"

namespace zormina {

namespace {

using Kind = ReportItem::Kind;
using Type = ReportBand::Type;

// The flags after the size are positional booleans, so two swapped ones still compile and just
// change the look.
constexpr ReportFont kTitleFont{Typeface::Arial, 16, true, false, true};
constexpr ReportFont kFooterFont{Typeface::ArialNarrow, 10, true, true, false};
constexpr ReportFont kPageNumberFont{Typeface::ArialNarrow, 10, true, false, false};
constexpr ReportFont kNormal{};
constexpr ReportFont kBold{Typeface::Arial, 10, true};
constexpr ReportFont kBlock{Typeface::Arial, 8, true};
constexpr ReportFont kBlockUnderlined{Typeface::Arial, 8, true, false, true};
constexpr ReportFont kHeading{Typeface::Arial, 10, true, true, true};

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kLeftBottom = Qt::AlignLeft | Qt::AlignBottom;

// Captions hold accented letters, so they are decoded as UTF-8 and this source must stay saved in
// that encoding. Column names are plain ASCII and go through fromLatin1 instead.
QString str(const char* utf8) { return QString::fromUtf8(utf8); }

// The title, centred across the page, at the top of the page header.
ReportBand& titleHeader(QuickReport& r, qreal height) {
    ReportBand& b = r.addBand(Type::PageHeader, height);
    // The title takes the top 8 mm whatever the height. The rest of the band is the gap before the
    // content, or room for what the caller adds through the returned band, which must start below
    // 8 mm.
    b.label(QRectF(0, 0, kContentWidth, mm(8)), r.title(), kTitleFont, Qt::AlignHCenter | Qt::AlignVCenter);
    return b;
}

// A line across the top; under it the date and time, "Zormina" in the middle and "1. oldal".
void pageFooter(QuickReport& r) {
    ReportBand& b = r.addBand(Type::PageFooter, mm(8));
    b.line(0, 0, kContentWidth);
    const qreal top = mm(1.5), h = mm(5);
    b.system(Kind::DateTime, QRectF(0, top, mm(60), h), kFooterFont, kLeft);
    // Leaving 60 mm free on both sides keeps this label centred on the page, although the items at
    // its left and right differ in width.
    b.label(QRectF(mm(60), top, kContentWidth - mm(120), h), QStringLiteral("Zormina"), kFooterFont,
            Qt::AlignHCenter | Qt::AlignVCenter);
    const QString suffix = QStringLiteral(". oldal");
    // The suffix box is as wide as its measured text, rounded up with a unit to spare: a width of
    // 30.2 gives 32. The page number is right-aligned against the box's left edge, so "1" and ".
    // oldal" read as one text although they are two items in two fonts.
    const qreal w = std::ceil(kFooterFont.width(suffix) + 1);
    b.label(QRectF(kContentWidth - w, top, w, h), suffix, kFooterFont, kLeft);
    b.system(Kind::PageNumber, QRectF(kContentWidth - w - mm(30), top, mm(30), h), kPageNumberFont,
             Qt::AlignRight | Qt::AlignVCenter);
}

// A caption with a value place (a label named after the column) beside it.
void placePair(ReportBand& b, qreal x, qreal y, qreal captionWidth, qreal valueWidth, qreal h, const QString& caption,
               ReportFont captionFont, const char* place, ReportFont valueFont, Qt::Alignment align = kLeft) {
    b.label(QRectF(x, y, captionWidth, h), caption, captionFont, align);
    // The value label starts empty and gets its name through the reference label() returns. That
    // name is what setText looks up; the caption stays unnamed, so places() passes over it.
    b.label(QRectF(x + captionWidth, y, valueWidth, h), QString(), valueFont, align).name = QString::fromLatin1(place);
}

// A caption with a column of a dataset beside it.
void dataPair(ReportBand& b, qreal x, qreal y, qreal captionWidth, qreal valueWidth, qreal h, const QString& caption,
              ReportFont font, Dataset* ds, const char* field) {
    // Unlike placePair, the value is tied to a dataset column, so nobody has to set its text
    // before printing.
    b.label(QRectF(x, y, captionWidth, h), caption, font);
    b.dataText(QRectF(x + captionWidth, y, valueWidth, h), ds, QString::fromLatin1(field), font);
}

// ---- record sheets ------------------------------------------------------------------------------

struct SheetRow {
    const char* caption;
    // For a record sheet this must be the exact column name, since fillFrom looks the column up by
    // it.
    const char* place;
    // Applies to the caption and the value alike.
    bool bold = false;
};

constexpr qreal kSheetRow = mm(6);
constexpr qreal kSheetCaption = mm(45);
constexpr qreal kAreaWidth = mm(175);

// One row per value, caption at the left margin; with a description, "Egyéb leírás:" and the
// text area LEIRAS under it.
void recordSheet(RecordSheet& r, std::initializer_list<SheetRow> rows, qreal areaHeight = 0) {
    titleHeader(r, mm(16));
    // The description caption needs a row of its own, counted only when there is a text area.
    // TQuickReport29 has 11 values and a 165 mm area: 12 rows of 6 mm and the area give a band of
    // 237 mm.
    const int n = int(rows.size()) + (areaHeight > 0 ? 1 : 0);
    ReportBand& b = r.addBand(Type::Detail, n * kSheetRow + areaHeight);
    qreal y = 0;
    for (const SheetRow& row : rows) {
        const ReportFont f = row.bold ? kBold : kNormal;
        placePair(b, 0, y, kSheetCaption, kContentWidth - kSheetCaption, kSheetRow, str(row.caption), f, row.place, f);
        y += kSheetRow;
    }
    if (areaHeight > 0) {
        // After the loop y is the first free row, which is the extra one counted in n; the text
        // area begins one row further down and ends at the bottom of the band.
        b.label(QRectF(0, y, kSheetCaption, kSheetRow), str("Egyéb leírás:"), kNormal);
        b.textArea(QRectF(0, y + kSheetRow, kAreaWidth, areaHeight), QStringLiteral("LEIRAS"), kNormal);
    }
    pageFooter(r);
}

// ---- lists --------------------------------------------------------------------------------------

struct ListRow {
    const char* caption;
    const char* field;
    // A value of 0 or more becomes a fixed number format in writeXlsx, 2 giving "0.00"; the
    // default -1 leaves the cells without a format of their own.
    int decimals = -1;  // of a number column in the workbook: as the program shows it
};

// Amounts of money show in a workbook with two decimals; quantities as they are.
constexpr int kMoney = 2;

// Shared by the lists, the project blocks and the journal. Band heights made of multiples follow a
// change, but fixed offsets do not: in the journal's header two such rows start at 15 mm and must
// end above the rule at 24 mm, so 4.5 mm is the most that fits.
constexpr qreal kBlockRow = mm(4);

// A block of caption-value lines per row of the dataset; the table form (CSV, workbook) has the
// captions (without their colons) as its header line.
void listReport(QuickReport& r, Dataset* ds, std::initializer_list<ListRow> rows) {
    // The dataset drives the detail band, one block per row. The same list of rows then feeds the
    // printed block and the table columns, so both forms keep the same fields in the same order.
    r.setDataset(ds);
    titleHeader(r, mm(14));
    // The additional 4 mm separate one record from the next: the nine lines of TQuickReport39 take
    // 36 mm in a band of 40 mm.
    ReportBand& b = r.addBand(Type::Detail, int(rows.size()) * kBlockRow + mm(4));
    std::vector<CsvColumn> csv;
    qreal y = 0;
    for (const ListRow& row : rows) {
        const QString caption = str(row.caption);
        dataPair(b, 0, y, mm(35), kContentWidth - mm(35), kBlockRow, caption, kBlock, ds, row.field);
        // The colon belongs to the printed block only, so "Név:" heads its table column as "Név".
        // A caption without a colon is taken as it is.
        csv.push_back(
            {caption.endsWith(u':') ? caption.chopped(1) : caption, QString::fromLatin1(row.field), row.decimals});
        y += kBlockRow;
    }
    r.setCsvColumns(std::move(csv));
    pageFooter(r);
}

// ---- project reports ----------------------------------------------------------------------------

// Caption-value pairs of the project blocks: a row holds one, two or three of them.
struct Pair {
    const char* caption;
    const char* field;
};

// The right-hand column starts at a fixed place, whatever the indent of a block, so the second
// captions of project, cost and work-time rows stand under one another.
constexpr qreal kColumnA = 0, kColumnB = mm(95);

void pairsRow(ReportBand& b, qreal x, qreal y, Dataset* ds, std::initializer_list<Pair> pairs,
              ReportFont firstCaption = kBlock) {
    const Pair* p = pairs.begin();
    const qreal captionA = mm(38);
    // The number of pairs picks the layout. A list of any other length draws nothing, so a longer
    // row needs a case of its own. firstCaption is used for a single pair only; the other layouts
    // keep kBlock.
    switch (pairs.size()) {
        case 1:
            b.label(QRectF(x, y, captionA, kBlockRow), str(p[0].caption), firstCaption);
            b.dataText(QRectF(x + captionA, y, kContentWidth - x - captionA, kBlockRow), ds,
                       QString::fromLatin1(p[0].field), kBlock);
            break;
        case 2:
            // The first value ends where column B begins. With an indent of 5 mm it gets 95 - 5 -
            // 38 = 52 mm, without one 57 mm.
            dataPair(b, x, y, captionA, kColumnB - x - captionA, kBlockRow, str(p[0].caption), kBlock, ds, p[0].field);
            dataPair(b, kColumnB, y, mm(40), kContentWidth - kColumnB - mm(40), kBlockRow, str(p[1].caption), kBlock,
                     ds, p[1].field);
            break;
        case 3:
            // The middle pair is squeezed in before column B: its caption takes 68 to 77 mm and
            // its value 77 to 95 mm. With an indent of 5 mm the first value keeps 68 - 5 - 38 = 25
            // mm, so this layout suits short numbers and a very short middle caption.
            dataPair(b, x, y, captionA, mm(68) - x - captionA, kBlockRow, str(p[0].caption), kBlock, ds, p[0].field);
            dataPair(b, mm(68), y, mm(9), kColumnB - mm(77), kBlockRow, str(p[1].caption), kBlock, ds, p[1].field);
            dataPair(b, kColumnB, y, mm(40), kContentWidth - kColumnB - mm(40), kBlockRow, str(p[2].caption), kBlock,
                     ds, p[2].field);
            break;
    }
}

// Every project on a new page: its block and "Költségek:", its costs, "Munkaidő költségek:" once,
// its work-time costs.
void projectBands(QuickReport& r, Dataset* projects, Dataset* costs, Dataset* workTimeCosts) {
    r.setDataset(projects);
    // Nine rows take 36 mm and the other 9 mm hold the "Költségek:" heading: a 2 mm gap, 5 mm of
    // text and 2 mm below it. A row added here needs the count raised too.
    ReportBand& project = r.addBand(Type::Detail, 9 * kBlockRow + mm(9));
    project.forceNewPage = true;
    Dataset* p = projects;
    qreal y = 0;
    pairsRow(project, 0, y, p, {{"Projekt név:", "NEV"}}, kBlockUnderlined);
    // Here and in the blocks below, y moves on inside the argument, before the row is drawn. So
    // after the last call y is the top of the last row, not of the next free one, which is why the
    // heading under the block adds another kBlockRow.
    pairsRow(project, 0, y += kBlockRow, p, {{"Targy:", "TARGY"}});
    pairsRow(project, 0, y += kBlockRow, p, {{"Típus:", "TIP"}});
    pairsRow(project, 0, y += kBlockRow, p, {{"Helyszin:", "HELYSZIN"}});
    pairsRow(project, 0, y += kBlockRow, p, {{"Induló dátum:", "TSTARTDAT"}, {"Tervezett záró dátum:", "TENDDAT"}});
    pairsRow(project, 0, y += kBlockRow, p, {{"Terv. költség:", "TERVKTG"}, {"Terv. munkaidő költség:", "TERVMIKTG"}});
    pairsRow(project, 0, y += kBlockRow, p, {{"Terv. összes költség:", "TERVOSSZKTG"}});
    pairsRow(project, 0, y += kBlockRow, p, {{"Aktuális költség:", "AKTKTG"}, {"Akt. munkaidő költség:", "AKTMIKTG"}});
    pairsRow(project, 0, y += kBlockRow, p, {{"Akt. összes költség:", "AKTOSSZKTG"}});
    project.label(QRectF(0, y + kBlockRow + mm(2), mm(60), mm(5)), str("Költségek:"), kHeading);

    const qreal indent = mm(5);
    ReportBand& cost = r.addBand(Type::SubDetail, 6 * kBlockRow + mm(2));
    // The band repeats over the rows of this dataset. That these are the costs of the current
    // project comes from the master-detail link, which is not set up here; without it the rows
    // would not follow the project.
    cost.dataset = costs;
    y = 0;
    pairsRow(cost, indent, y, costs, {{"Költség név:", "NEV"}});
    pairsRow(cost, indent, y += kBlockRow, costs, {{"Típus:", "TIP"}});
    pairsRow(cost, indent, y += kBlockRow, costs, {{"Kategória:", "KAT"}});
    pairsRow(cost, indent, y += kBlockRow, costs, {{"Mérték egység:", "ME"}, {"Mennyiség:", "MENNY"}});
    pairsRow(cost, indent, y += kBlockRow, costs, {{"Egységár:", "EGYSAR"}, {"ÁFA:", "AFA"}, {"Bruttó ár:", "BRAR"}});
    pairsRow(cost, indent, y += kBlockRow, costs, {{"Felhasználás dátuma:", "FELHDAT"}, {"Rögzítés dátuma:", "RDAT"}});

    // A band without a dataset of its own, which makes it a heading and not a repeated row. It has
    // to be added between the cost and the work-time bands to stand between them in print.
    ReportBand& heading = r.addBand(Type::SubDetail, mm(8));
    heading.label(QRectF(0, mm(2), mm(60), mm(5)), str("Munkaidő költségek:"), kHeading);

    ReportBand& work = r.addBand(Type::SubDetail, 5 * kBlockRow + mm(2));
    // Work-time costs use other column names than costs, MEGYSEG and EGYSEGAR instead of ME and
    // EGYSAR, so the rows of the two blocks cannot be swapped or shared.
    work.dataset = workTimeCosts;
    Dataset* w = workTimeCosts;
    y = 0;
    pairsRow(work, indent, y, w, {{"Munkaidő költség neve:", "NEV"}});
    pairsRow(work, indent, y += kBlockRow, w, {{"Típus:", "TIP"}});
    pairsRow(work, indent, y += kBlockRow, w, {{"Mérték egység:", "MEGYSEG"}, {"Mennyiség:", "MENNY"}});
    pairsRow(work, indent, y += kBlockRow, w, {{"Egységár:", "EGYSEGAR"}, {"Ár:", "AR"}});
    pairsRow(work, indent, y += kBlockRow, w, {{"Felhasználás dátuma:", "FELHDAT"}, {"Rögzítés dátuma:", "RDAT"}});
}

}  // namespace

// ---- value places -------------------------------------------------------------------------------

void FilledReport::setText(const QString& place, const QString& value) {
    ReportItem* item = findItem(place);
    // Stops a debug build at a misspelt place. Where asserts are compiled out, the check below
    // makes the call do nothing.
    Q_ASSERT_X(item, "FilledReport::setText", qPrintable(place));
    if (item) item->text = value;
}

QString FilledReport::text(const QString& place) const {
    const ReportItem* item = findItem(place);
    // An unknown name gives the same empty text as a place that has not been filled, so the result
    // does not tell the two apart.
    return item ? item->text : QString();
}

// Goes through the bands in the order they were added and the items in the order within each.
// Named items of a page header count too, such as SZURES in the journal.
QStringList FilledReport::places() const {
    QStringList names;
    for (const auto& b : bands())
        for (const ReportItem& i : b->items)
            if (!i.name.isEmpty()) names << i.name;
    return names;
}

// ---- record sheets ------------------------------------------------------------------------------

void RecordSheet::fillFrom(Dataset& ds) {
    // An open dataset with no rows still knows its column types, so row and the column lookup are
    // kept apart: the types decide below how an empty sheet looks.
    const bool row = ds.active() && !ds.isEmpty();
    for (const QString& place : places()) {
        const int col = ds.active() ? ds.findField(place) : -1;
        // Whatever is not stored as text counts as a number. The test on col comes first because
        // -1, for a place without a column, must not be used as an index.
        const bool number = col >= 0 && ds.fields()[size_t(col)].type != FieldType::Text;
        QString value;
        // With a row, a number goes through formatAmount and a text is taken as stored. In an open
        // but empty dataset EGYSAR shows a formatted 0 if it is a number column, and NEV stays
        // empty. With a closed dataset, or a place that has no column, the text is empty.
        if (row && col >= 0)
            value = number ? formatAmount(ds.field(col).asFloat()) : ds.field(col).asString();
        else if (number)
            value = formatAmount(0);
        // Set for every place, even when the value is empty, since the sheet is reused and would
        // otherwise keep texts of the record before.
        setText(place, value);
    }
}

TQuickReport38::TQuickReport38() : RecordSheet(str("Bázis költség")) {
    // The gross price is BREGYSAR here but BRAR in the project cost sheet, though the caption is
    // the same. No area height is given, so this sheet has no LEIRAS place.
    recordSheet(*this, {{"Név:", "NEV", true},
                        {"Típus:", "TIP"},
                        {"Kategória:", "KAT"},
                        {"Mérték egység:", "ME"},
                        {"Egységár:", "EGYSAR"},
                        {"ÁFA:", "AFA"},
                        {"Bruttó ár:", "BREGYSAR"},
                        {"Árfriss. dátuma:", "ARFRDAT"},
                        {"Felvétel dátuma:", "FELVDAT"}});
}

TQuickReport25::TQuickReport25() : RecordSheet(str("Bázis munkaidő költség")) {
    recordSheet(*this, {{"Név:", "NEV", true},
                        {"Típus:", "TIP"},
                        {"Mérték egység:", "MEGYSEG"},
                        {"Egységár:", "EGYSEGAR"},
                        {"Árfriss. dátuma:", "ARFRDAT"},
                        {"Felvétel dátuma:", "FELVDAT"}});
}

TQuickReport29::TQuickReport29() : RecordSheet(str("Projekt költség")) {
    recordSheet(*this,
                {{"Név:", "NEV", true},
                 {"Projekt név:", "PROJNEV", true},
                 {"Típus:", "TIP"},
                 {"Kategória:", "KAT"},
                 {"Mérték egység:", "ME"},
                 {"Mennyiség:", "MENNY"},
                 {"Egységár:", "EGYSAR"},
                 {"ÁFA:", "AFA"},
                 {"Bruttó ár:", "BRAR"},
                 {"Felhasználás dátuma:", "FELHDAT"},
                 {"Rögzítés dátuma:", "RDAT"}},
                mm(165));
}

TQuickReport32::TQuickReport32() : RecordSheet(str("Projekt munkaidő költség")) {
    // Two rows fewer than in TQuickReport29 leave space for a taller area: ten rows of 6 mm and
    // 170 mm make 230 mm.
    recordSheet(*this,
                {{"Név:", "NEV", true},
                 {"Projekt név:", "PROJNEV", true},
                 {"Típus:", "TIP"},
                 {"Mérték egység:", "MEGYSEG"},
                 {"Mennyiség:", "MENNY"},
                 {"Egységár:", "EGYSEGAR"},
                 {"Ár:", "AR"},
                 {"Felhasználás dátuma:", "FELHDAT"},
                 {"Rögzítés dátuma:", "RDAT"}},
                mm(170));
}

TQuickReport36::TQuickReport36() : RecordSheet(str("Projektek listája")) {
    // Built by hand and not through recordSheet, because some rows here hold two pairs, and
    // captions and values differ in font.
    titleHeader(*this, mm(16));
    // Rows 0 to 8 hold values and row 9 the caption of the description; the text area starts at
    // row 10. The row numbers passed below are positions, so inserting a row means renumbering
    // those after it.
    constexpr int kRows = 10;
    const qreal area = mm(170);
    ReportBand& b = addBand(Type::Detail, kRows * kSheetRow + area);
    // Captions 8 pt bold, values 10 pt, standing on the same line.
    const qreal captionA = mm(38), captionB = mm(42);
    auto single = [&](int row, const char* caption, const char* place, ReportFont f = kBlock) {
        placePair(b, 0, row * kSheetRow, captionA, kContentWidth - captionA, kSheetRow, str(caption), f, place,
                  kNormal, kLeftBottom);
    };
    // Two pairs in one row: the left value ends at column B, and the right caption is 42 mm wide
    // to take the longer captions on that side.
    auto twin = [&](int row, const char* c1, const char* p1, const char* c2, const char* p2) {
        placePair(b, kColumnA, row * kSheetRow, captionA, kColumnB - captionA, kSheetRow, str(c1), kBlock, p1,
                  kNormal, kLeftBottom);
        placePair(b, kColumnB, row * kSheetRow, captionB, kContentWidth - kColumnB - captionB, kSheetRow, str(c2),
                  kBlock, p2, kNormal, kLeftBottom);
    };
    single(0, "Projekt név:", "NEV", kBlockUnderlined);
    single(1, "Targy:", "TARGY");
    single(2, "Típus:", "TIP");
    single(3, "Helyszin:", "HELYSZIN");
    twin(4, "Induló dátum:", "TSTARTDAT", "Tervezett záró dátum:", "TENDDAT");
    twin(5, "Terv. költség:", "TERVKTG", "Terv. munkaidő költség:", "TERVMIKTG");
    single(6, "Terv. összes költség:", "TERVOSSZKTG");
    twin(7, "Aktuális költség:", "AKTKTG", "Akt. munkaidő költség:", "AKTMIKTG");
    single(8, "Akt. összes költség:", "AKTOSSZKTG");
    b.label(QRectF(0, 9 * kSheetRow, captionA, kSheetRow), str("Leírás:"), kBlock, kLeftBottom);
    b.textArea(QRectF(0, kRows * kSheetRow, kAreaWidth, area), QStringLiteral("LEIRAS"), kNormal);
    pageFooter(*this);
}

// ---- lists --------------------------------------------------------------------------------------

TQuickReport39::TQuickReport39(TDM* dm) : QuickReport(str("Bázis Költségek Listája")) {
    // The data module is read at once and its query kept by the report, so dm must be valid and
    // its datasets created before a list is constructed.
    listReport(*this, dm->qry_Bazisktg,
               {{"Név:", "NEV"},
                {"Típus:", "TIP"},
                {"Kategória:", "KAT"},
                {"Mérték egység:", "ME"},
                {"Egységár:", "EGYSAR", kMoney},
                {"ÁFA:", "AFA", kMoney},
                {"Bruttó ár:", "BREGYSAR", kMoney},
                {"Árfrissítés dátuma:", "ARFRDAT"},
                {"Felvétel dátuma:", "FELVDAT"}});
}

TQuickReport26::TQuickReport26(TDM* dm) : QuickReport(str("Bázis munkaidő költségek listája")) {
    listReport(*this, dm->qry_Bazismiktg,
               {{"Név:", "NEV"},
                {"Típus:", "TIP"},
                {"Mérték egység:", "MEGYSEG"},
                {"Egységár:", "EGYSEGAR", kMoney},
                {"Árfrissítés dátuma:", "ARFRDAT"},
                {"Felvétel dátuma:", "FELVDAT"}});
}

TQuickReport30::TQuickReport30(TDM* dm) : QuickReport(str("Projekt Költségek Listája")) {
    // The project's name comes first because the rows of several projects can follow each other
    // here. MENNY has no decimals given, so a quantity is not rounded to two places as the amounts
    // are.
    listReport(*this, dm->qry_Projktg,
               {{"Projekt név:", "PROJNEV"},
                {"Név:", "NEV"},
                {"Típus:", "TIP"},
                {"Kategória:", "KAT"},
                {"Mérték egység:", "ME"},
                {"Mennyiség:", "MENNY"},
                {"Egységár:", "EGYSAR", kMoney},
                {"ÁFA:", "AFA", kMoney},
                {"Bruttó ár:", "BRAR", kMoney},
                {"Felhasználás dátuma:", "FELHDAT"},
                {"Rögzítés dátuma:", "RDAT"}});
}

TQuickReport33::TQuickReport33(TDM* dm) : QuickReport(str("Projekt munkaidő költségek listája")) {
    listReport(*this, dm->qry_Projmiktg,
               {{"Projekt név:", "PROJNEV"},
                {"Név:", "NEV"},
                {"Típus:", "TIP"},
                {"Mérték egység:", "MEGYSEG"},
                {"Mennyiség:", "MENNY"},
                {"Egységár:", "EGYSEGAR", kMoney},
                {"Ár:", "AR", kMoney},
                {"Felhasználás dátuma:", "FELHDAT"},
                {"Rögzítés dátuma:", "RDAT"}});
}

TQuickReport45::TQuickReport45(TDM* dm) : QuickReport(str("Statisztikai adatok")) {
    Dataset* tmp = dm->tbl_Tmp;
    setDataset(tmp);
    const qreal middle = kContentWidth / 2, row = mm(5);
    // The column captions go into the page header under the title, at 11 to 16 mm of its 18, and
    // share the halves of the page with the data columns below.
    ReportBand& header = titleHeader(*this, mm(18));
    header.label(QRectF(0, mm(11), middle, row), str("Azonosító"), kBold);
    header.label(QRectF(middle, mm(11), middle, row), str("Érték"), kBold);
    ReportBand& b = addBand(Type::Detail, row);
    b.dataText(QRectF(0, 0, middle, row), tmp, QStringLiteral("A"), kNormal);
    b.dataText(QRectF(middle, 0, middle, row), tmp, QStringLiteral("B"), kNormal);
    // The values are texts; the counts and amounts among them are numbers in a workbook.
    setCsvColumns({{str("Azonosító"), QStringLiteral("A")},
                   {str("Érték"), QStringLiteral("B"), -1, /*numbersInText=*/true}});
    pageFooter(*this);
}

// ---- the change journal -------------------------------------------------------------------------

namespace {
// A value's line stands indented under its entry's line, the further lines of the value indented
// once more.
const qreal kValueIndent = mm(6);
// Used both to measure in valueLines and to print SOR and FOLYTATAS. If the two fonts differed,
// lines wrapped to fit would come out too long or too short.
constexpr ReportFont kValue{Typeface::Arial, 8};
}  // namespace

QStringList TQuickReport50::valueLines(const QString& line, bool further) {
    // A value's first line is indented once and further lines twice, so the first printed piece
    // has the content width less 6 mm, or less 12 mm when further is set. What is left over is
    // always wrapped to the narrower width.
    const qreal first = kContentWidth - (further ? 2 : 1) * kValueIndent,
                rest = kContentWidth - 2 * kValueIndent;
    QStringList out = wrapText(line, kValue, first, 1);
    // An empty result would leave no first piece to cut off below; returning the line itself also
    // means the caller gets at least one line.
    if (out.isEmpty()) return {line};
    // The rest is found by length, which relies on the first piece being the unchanged beginning
    // of the line. If "alpha beta gamma" breaks after "alpha beta", " gamma" is left, and its
    // leading blank is dropped so that the next line starts flush.
    QStringView left = QStringView(line).sliced(out[0].size());
    while (left.startsWith(u' ')) left = left.sliced(1);
    if (!left.isEmpty()) out << wrapText(left.toString(), kValue, rest);
    return out;
}

TQuickReport50::TQuickReport50(Dataset* lines, Dataset* entries) : FilledReport(str("Változásnapló")) {
    // Print and table form walk different datasets: lines has several rows for an entry with
    // changed values, entries has one. The columns IDO to KULCS are read from both, so both must
    // have them.
    setDataset(lines);
    setTableDataset(entries);
    struct Column {
        const char* caption;
        const char* field;
        qreal x, width;
        Qt::Alignment align = kLeft;
    };
    // Positions leave 1 mm between neighbours, for example 0 to 31 and then 32 to 76 mm. This one
    // table places the captions, the data texts and the table columns, so they stay in line.
    const Column columns[] = {{"Időpont", "IDO", 0, mm(31)},
                              {"Felhasználó", "FIOK", mm(32), mm(44)},
                              {"Munkaállomás", "GEP", mm(77), mm(33)},
                              {"Tábla", "TABLA", mm(111), mm(25)},
                              {"Művelet", "MUVELET", mm(137), mm(24)},
                              {"Kulcs", "KULCS", mm(162), mm(28), Qt::AlignRight | Qt::AlignVCenter}};
    const qreal indent = kValueIndent;
    ReportBand& header = titleHeader(*this, mm(25));
    header.label(QRectF(0, mm(9), kContentWidth, kBlockRow), QString(), kNormal, Qt::AlignHCenter | Qt::AlignVCenter)
        .name = QStringLiteral("SZURES");
    for (const Column& c : columns) header.label(QRectF(c.x, mm(15), c.width, kBlockRow), str(c.caption), kBlock, c.align);
    header.label(QRectF(indent, mm(15) + kBlockRow, kContentWidth - indent, kBlockRow), str("Változás"), kBlock);
    header.line(0, mm(24), kContentWidth);

    // An entry's line and the lines of its values are lines of the same kind: each fills only its
    // own places.
    ReportBand& b = addBand(Type::Detail, kBlockRow);
    for (const Column& c : columns)
        b.dataText(QRectF(c.x, 0, c.width, kBlockRow), lines, QString::fromLatin1(c.field), kBlock, c.align);
    // This place and the next lie over the entry's columns and over each other, so a row must
    // leave the places of the other kinds empty or the texts print on top of one another. Their
    // indents must match the widths in valueLines.
    b.dataText(QRectF(indent, 0, kContentWidth - indent, kBlockRow), lines, QStringLiteral("SOR"), kValue);
    b.dataText(QRectF(2 * indent, 0, kContentWidth - 2 * indent, kBlockRow), lines, QStringLiteral("FOLYTATAS"), kValue);

    std::vector<CsvColumn> csv;
    for (const Column& c : columns) csv.push_back({str(c.caption), QString::fromLatin1(c.field)});
    // VALTOZAS is read from entries, in place of the SOR and FOLYTATAS of the printed lines.
    csv.push_back({str("Változás"), QStringLiteral("VALTOZAS")});
    setCsvColumns(std::move(csv));
    pageFooter(*this);
}

// ---- project reports ----------------------------------------------------------------------------

TQuickReport180::TQuickReport180(TDM* dm) : QuickReport(str("Projektek listája")) {
    titleHeader(*this, mm(14));
    // This report and TQuickReport43 share the two cost tables but walk different project
    // datasets, so the tables must be linked to Qry_Project while this one prints and to
    // tbl_Project for the other.
    projectBands(*this, dm->Qry_Project, dm->tbl_Projktg, dm->tbl_Projmiktg);
    pageFooter(*this);
}

TQuickReport43::TQuickReport43(TDM* dm) : FilledReport(str("Projektek összesített adatai")) {
    ReportBand& header = titleHeader(*this, mm(30));
    // The captions are wider than in the project blocks, which leaves 95 - 52 = 43 mm for a value
    // in the left column.
    const qreal caption = mm(52), value = kColumnB - caption;
    struct Row {
        const char *planned, *plannedPlace, *actual, *actualPlace;
    };
    const Row rows[] = {
        {"Tervezett költségek:", "TERVKTG", "Aktuális költségek:", "AKTKTG"},
        {"Tervezett munkaidő költségek:", "TERVMIKTG", "Aktuális munkaidő költségek:", "AKTMIKTG"},
        {"Tervezett összes költség:", "TERVOSSZKTG", "Aktuális összes költség:", "AKTOSSZKTG"},
    };
    qreal y = mm(11);
    // Rows start at 11, 15.5 and 20 mm, so the last ends at 24 mm, above the rule at 26.5. The
    // sums are not worked out here: the places stay empty until setText is called for them.
    for (const Row& r : rows) {
        placePair(header, kColumnA, y, caption, value, kBlockRow, str(r.planned), kBlock, r.plannedPlace, kBlock);
        placePair(header, kColumnB, y, caption, kContentWidth - kColumnB - caption, kBlockRow, str(r.actual), kBlock,
                  r.actualPlace, kBlock);
        y += kBlockRow + mm(0.5);
    }
    header.line(0, mm(26.5), kContentWidth);
    projectBands(*this, dm->tbl_Project, dm->tbl_Projktg, dm->tbl_Projmiktg);
    pageFooter(*this);
}

}  // namespace zormina
