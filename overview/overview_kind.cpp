/*
 * Supplies the configuration records behind the overview and detail windows. Each record is a
 * function-local static that a lambda fills on the first call and that is then handed out by const
 * reference. The windows and their shared pair object keep that reference instead of a copy, so
 * the records need static lifetime. The opening statement, search columns, grid columns and detail
 * boxes of a record all name columns of the same table, so a renamed column has to be followed
 * through each of these lists. Whatever a record does not assign keeps its default from
 * OverviewKind.
 */
#include "overview_kind.h"

#include "catalogue_kind.h"
#include "data_module.h"

namespace zormina {

namespace {

// AlignLeft alone sets no vertical position, so AlignVCenter is added to it; AlignCenter already
// covers both directions.
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignCenter;

// Column names are plain ASCII, so Latin-1 is enough for them, while captions must go through
// UTF-8 because letters such as "ő" have no place in Latin-1.
GridColumn left(const char* field, const char* caption, int width = 0) {
    return {QString::fromLatin1(field), QString::fromUtf8(caption), kLeft, width};
}
GridColumn centred(const char* field, const char* caption, int width = 0) {
    return {QString::fromLatin1(field), QString::fromUtf8(caption), kCentre, width};
}

// Four of the five pairs share these two hints; projectOverview sets its own.
const QString kSearchHint = QStringLiteral("Keresés|Adatok keresése !");
const QString kPrintHint = QStringLiteral("Nyomtat|Aktuális költség rekord nyomtatása !");

}  // namespace

// query points to a TDM member that itself holds a Query*, so dm.*query gives that pointer and the
// outer star the object. Nothing is checked here: the struct gives query no default, so each
// record must assign it, and the TDM must already have created its query.
Query& OverviewKind::queryOf(TDM& dm) const { return *(dm.*query); }

// The vector is built once. projectCostOverview copies it into its record, while a direct caller
// gets a reference to this one instance.
const std::vector<GridColumn>& projectCostColumns() {
    static const std::vector<GridColumn> c = {
        centred("FELHDAT", "Felh. dátuma", 90), left("PROJNEV", "Projekt neve", 180), left("NEV", "Költség név", 180),
        left("TIP", "Típus", 110),              left("KAT", "Kategória", 110),        centred("ME", "Menny. egység", 90),
        centred("MENNY", "Mennyiség", 80),      centred("EGYSAR", "Egységár", 80),    centred("AFA", "ÁFA", 70),
        centred("BRAR", "Bruttó ár", 85),       centred("RDAT", "Rögz. dátuma", 90)};
    return c;
}

// The work-time table names its unit and price columns MEGYSEG and EGYSEGAR, where the project
// cost table has ME and EGYSAR, so the two lists cannot be merged by caption.
const std::vector<GridColumn>& projectWorkTimeCostColumns() {
    static const std::vector<GridColumn> c = {
        centred("FELHDAT", "Felh. dátuma", 90), left("PROJNEV", "Projekt neve", 180),
        left("NEV", "Költség név", 180),        left("TIP", "Típus", 120),
        centred("MEGYSEG", "Mérték egység", 95), centred("MENNY", "Mennyiség", 80),
        centred("EGYSEGAR", "Egységár", 80),    centred("AR", "Ár", 85),
        centred("RDAT", "Rögz. dátuma", 90)};
    return c;
}

const OverviewKind& baseCostOverview() {
    static const OverviewKind k = [] {
        OverviewKind o;
        // This names a member of TDM and not an object, so the record can be built before a TDM
        // exists; queryOf joins the two later.
        o.query = &TDM::qry_Bazisktg;
        o.openSql = QStringLiteral("Select * FROM Bazisktg ORDER By NEV");
        o.table = QStringLiteral("Bazisktg");
        // Prices and tax are shown but not searched, so a row is not found by its amount. The
        // columns named here are joined with OR by searchSql.
        o.searchColumns = {"NEV", "TIP", "KAT", "ME", "ARFRDAT", "FELVDAT"};
        // Same order as in openSql, so a search narrows the rows without rearranging them.
        o.searchOrder = {"NEV"};
        o.objectName = QStringLiteral("TForm21");
        o.caption = QStringLiteral("Bázis költségek:");
        o.columns = baseCostKind().columns;  // as in the register
        o.searchHint = kSearchHint;
        o.printHint = kPrintHint;
        o.listHint = QStringLiteral("Listáz|Költségek listázása !");
        o.detailObjectName = QStringLiteral("TForm22");
        o.detailCaption = QStringLiteral("Bázis költségek áttekintése:");
        o.boxes = {{"Név", "NEV"},
                   {"Típus", "TIP"},
                   {"Kategória", "KAT"},
                   {"Mennyiség egység", "ME"},
                   {"Egységár", "EGYSAR"},
                   {"Áfa", "AFA"},
                   {"Bruttó egységár", "BREGYSAR"},
                   {"Árfrissítés dátuma", "ARFRDAT"},
                   {"Felvétel dátuma", "FELVDAT"}};
        // The detail view opens with the row count of the table, not of the query: if a search has
        // narrowed the query to 3 rows, the counter still starts with what the table reports. A
        // later search in the detail view replaces it with the number of rows found.
        o.detailCount = OverviewKind::DetailCount::TableRows;
        // Has to be set whenever detailCount is TableRows, because DetailWindow::showEvent
        // dereferences it without a test.
        o.countedTable = &TDM::tbl_Bazisktg;
        return o;
    }();
    return k;
}

const OverviewKind& baseWorkTimeCostOverview() {
    static const OverviewKind k = [] {
        OverviewKind o;
        o.query = &TDM::qry_Bazismiktg;
        o.openSql = QStringLiteral("Select * FROM Bazismiktg ORDER By NEV");
        o.table = QStringLiteral("Bazismiktg");
        o.searchColumns = {"NEV", "TIP", "MEGYSEG", "ARFRDAT", "FELVDAT"};
        o.searchOrder = {"NEV"};
        o.objectName = QStringLiteral("TForm23");
        o.caption = QStringLiteral("Bázis munkaidő költségek:");
        o.columns = {left("NEV", "Név", 300),           left("TIP", "Típus", 160),
                     centred("MEGYSEG", "Menny. egys.", 95), centred("EGYSEGAR", "Egységár", 95),
                     centred("ARFRDAT", "Friss. dátuma", 95), centred("FELVDAT", "Felv. dátuma", 95)};
        o.searchHint = kSearchHint;
        o.printHint = kPrintHint;
        o.listHint = QStringLiteral("Listáz|Költségek listázása !");
        o.detailObjectName = QStringLiteral("TForm24");
        o.detailCaption = QStringLiteral("Bázis munkaidő költségek áttekintése:");
        o.boxes = {{"Név", "NEV"},
                   {"Típus", "TIP"},
                   {"Mérték egység", "MEGYSEG"},
                   {"Egységár", "EGYSEGAR"},
                   {"Árfrissítés dátuma", "ARFRDAT"},
                   {"Felvétel dátuma", "FELVDAT"}};
        // With None the detail window builds no counter and its Label2 stays null.
        o.detailCount = OverviewKind::DetailCount::None;
        // Since this detail view has no counter of its own, a search started in it reports its row
        // count in the overview window's counter.
        o.detailSearchWritesDetail = false;
        o.detailSearchWritesOverview = true;
        return o;
    }();
    return k;
}

const OverviewKind& projectCostOverview() {
    static const OverviewKind k = [] {
        OverviewKind o;
        o.query = &TDM::qry_Projktg;
        // The table is named as it was created, so that servers with case-sensitive names find it.
        o.openSql = QStringLiteral("Select * FROM PROJKTG ORDER By FELHDAT");
        o.table = QStringLiteral("PROJKTG");
        // LEIRAS is searched although the grid has no such column, so a row can be listed for a
        // text that only the detail view shows.
        o.searchColumns = {"NEV", "PROJNEV", "TIP", "KAT", "ME", "FELHDAT", "RDAT", "LEIRAS"};
        o.searchOrder = {"FELHDAT"};
        o.objectName = QStringLiteral("TForm27");
        o.caption = QStringLiteral("Projekt költségek:");
        o.columns = projectCostColumns();
        o.searchHint = kSearchHint;
        o.printHint = kPrintHint;
        o.listHint = QStringLiteral("Listáz|Projekt költségek listázása !");
        // The query stays open with its last statement after the window closes. The next opening
        // still starts from the whole table, as openAll sets the statement afresh.
        o.closesQueryOnClose = false;
        o.detailObjectName = QStringLiteral("TForm28");
        o.detailCaption = QStringLiteral("Projekt költségek áttekintése:");
        // The order decides the layout: the first ten boxes fill five pairs, the multi-line LEIRAS
        // takes a whole row, and RDAT starts the row after it.
        o.boxes = {{"Projekt neve", "PROJNEV"},
                   {"Költség név", "NEV"},
                   {"Típus", "TIP"},
                   {"Kategória", "KAT"},
                   {"Mérték egység", "ME"},
                   {"Mennyiség", "MENNY"},
                   {"Egységár", "EGYSAR"},
                   {"ÁFA", "AFA"},
                   {"Bruttó ár", "BRAR"},
                   {"Felhasználás dátuma", "FELHDAT"},
                   {"Egyéb leírás", "LEIRAS", true},
                   {"Rögzítés dátuma", "RDAT"}};
        o.detailCount = OverviewKind::DetailCount::TableRows;
        o.countedTable = &TDM::tbl_Projktg;
        // detailSearchWritesDetail keeps its default of true, so a search in the detail view
        // updates the counters of both windows.
        o.detailSearchWritesOverview = true;
        return o;
    }();
    return k;
}

const OverviewKind& projectWorkTimeCostOverview() {
    static const OverviewKind k = [] {
        OverviewKind o;
        o.query = &TDM::qry_Projmiktg;
        o.openSql = QStringLiteral("Select * FROM Projmiktg ORDER By FELHDAT, NEV");
        o.table = QStringLiteral("Projmiktg");
        o.searchColumns = {"NEV", "PROJNEV", "TIP", "MEGYSEG", "FELHDAT", "RDAT", "LEIRAS"};
        // Both keys repeat the order of openSql: rows with the same FELHDAT are sorted by NEV.
        o.searchOrder = {"FELHDAT", "NEV"};
        o.objectName = QStringLiteral("TForm31");
        o.caption = QStringLiteral("Projekt munkaidő költségek:");
        o.columns = projectWorkTimeCostColumns();
        o.searchHint = kSearchHint;
        o.printHint = kPrintHint;
        o.listHint = QStringLiteral("Listáz|Projekt munkaidő költségek listázása !");
        o.closesQueryOnClose = false;
        o.detailObjectName = QStringLiteral("TForm34");
        o.detailCaption = QStringLiteral("Projekt munkaidő költségek áttekintése:");
        // Nine single-line boxes come before LEIRAS, so the ninth stands alone in its row and the
        // multi-line box has to move on to the next one.
        o.boxes = {{"Projekt neve", "PROJNEV"},
                   {"Költség név", "NEV"},
                   {"Típus", "TIP"},
                   {"Mérték egység", "MEGYSEG"},
                   {"Mennyiség", "MENNY"},
                   {"Egységár", "EGYSEGAR"},
                   {"Ár", "AR"},
                   {"Felhasználás dátuma", "FELHDAT"},
                   {"Rögzítés dátuma", "RDAT"},
                   {"Egyéb leírás", "LEIRAS", true}};
        // The detail view counts the rows of the query, so after a search in the overview it opens
        // with the number found. countedTable is not read in this case and stays null.
        o.detailCount = OverviewKind::DetailCount::QueryRows;
        return o;
    }();
    return k;
}

const OverviewKind& projectOverview() {
    static const OverviewKind k = [] {
        OverviewKind o;
        // The windows compare query with this very member to recognise the projects pair; the
        // chart button and the linking of the cost tables depend on it.
        o.query = &TDM::Qry_Project;
        o.openSql = QStringLiteral("Select * FROM Project ORDER By NEV");
        o.table = QStringLiteral("Project");
        o.searchColumns = {"NEV", "TARGY", "TIP", "HELYSZIN", "TSTARTDAT", "TENDDAT", "LEIRAS"};
        o.searchOrder = {"NEV"};
        o.objectName = QStringLiteral("TForm35");
        o.caption = QStringLiteral("Projektek:");
        // The last eight columns give no width and so pass 0 to the grid.
        o.columns = {left("NEV", "Projekt neve", 200),       left("TARGY", "Tárgy", 160),
                     left("TIP", "Típus", 110),              left("HELYSZIN", "Helyszin", 120),
                     centred("TSTARTDAT", "T. ind. dátum"),  centred("TENDDAT", "T. záró dátum"),
                     centred("TERVKTG", "Terv. ktg."),       centred("TERVMIKTG", "Terv. mi. ktg."),
                     centred("TERVOSSZKTG", "Terv. össz. ktg."), centred("AKTKTG", "Akt. ktg."),
                     centred("AKTMIKTG", "Akt. mi. ktg"),    centred("AKTOSSZKTG", "Akt. össz. ktg.")};
        o.searchHint = QStringLiteral("Keresés|Adatok keresése név alapján !");
        o.printHint = QStringLiteral("Nyomtat|Aktuális projekt nyomtatása !");
        o.listHint = QStringLiteral("Listáz|Projektek listázása !");
        o.detailObjectName = QStringLiteral("TForm40");
        o.detailCaption = QStringLiteral("Projektek áttekintése:");
        // boxes stays empty here, because the detail view of this pair is not laid out from the
        // record.
        o.detailCount = OverviewKind::DetailCount::QueryRows;
        return o;
    }();
    return k;
}

}  // namespace zormina
