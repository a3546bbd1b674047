// The laid-out pages of the reports, read directly: what is printed, in which order, on which
// page, in which font and where.
#include <QtTest>
#include <functional>
#include <memory>

#include "report_env.h"
#include "report_templates.h"

using namespace zormina;
using namespace zormina::test;

namespace {

const QStringList kBaseCostColumns{"NEV", "TIP", "KAT", "ME", "EGYSAR", "AFA", "BREGYSAR", "ARFRDAT", "FELVDAT"};

// Values in the order of kBaseCostColumns. Tax and gross follow from net at 27%: the default 100
// gives 27 and 127, which the list test expects in print.
QVariantList baseCost(const QString& name, double net = 100) {
    return {name, "Anyag", "Építőanyag", "db", net, net * 0.27, net * 1.27, "2024.01.10", "2024.01.02"};
}

const QStringList kProjectColumns{"NEV",       "TARGY",  "TIP",       "HELYSZIN", "TSTARTDAT",  "TENDDAT", "TERVKTG",
                                  "TERVMIKTG", "TERVOSSZKTG", "AKTKTG", "AKTMIKTG", "AKTOSSZKTG", "LEIRAS"};

// Values in the order of kProjectColumns. The subject contains the name, so a printed block shows
// which project it came from, and 250.5 shows the decimal comma in print.
QVariantList project(const QString& name) {
    return {name, "Tárgy " + name, "Út", "Szeged", "2024.01.01", "2024.12.31", 1000, 500, 1500, 250.5, 0, 250.5,
            "Leírás"};
}

const QStringList kCostColumns{"PROJNEV", "NEV", "TIP", "KAT", "ME", "MENNY", "EGYSAR", "AFA", "BRAR", "FELHDAT", "RDAT"};

// The date is a parameter because the project costs are queried in order of FELHDAT; tests that
// need a certain order pass their own dates.
QVariantList cost(const QString& projectName, const QString& name, const QString& date = "2024.02.01") {
    return {projectName, name, "Anyag", "Beton", "m3", 2, 100, 54, 254, date, "2024.02.02"};
}

const QStringList kWorkColumns{"PROJNEV", "NEV", "TIP", "MEGYSEG", "MENNY", "EGYSEGAR", "AR", "FELHDAT", "RDAT"};

QVariantList work(const QString& projectName, const QString& name) {
    return {projectName, name, "Kőműves", "óra", 8, 4000, 32000, "2024.02.03", "2024.02.04"};
}

// The project costs and work-time costs follow the current row of the project query, as the
// project overview links them.
void linkToProjects(TDM& dm, Dataset* projects) {
    // The tables show only the rows whose PROJNEV equals the current NEV of projects, so moving
    // that dataset changes what they hold. The links are not undone, as each test has its own
    // environment.
    dm.tbl_Projktg->setMasterLink(projects, "NEV", "PROJNEV");
    dm.tbl_Projmiktg->setMasterLink(projects, "NEV", "PROJNEV");
}

// Collects, in page order, what follows the caption on each line that starts with it: for "Név:"
// the line "Név: Cement" gives "Cement". A caption printed without a value is skipped, since the
// blank after it is required, and a second pair on the same line would come back as part of the
// value.
QStringList valuesAfter(const std::vector<Page>& pages, const QString& caption) {
    QStringList values;
    for (const Page& p : pages)
        for (const QString& line : p.lines())
            if (line.startsWith(caption + u' ')) values << line.mid(caption.size() + 1);
    return values;
}

// Returns the first text item that matches exactly, or null. The pointer leads into the page, so
// the page must outlive it, and a text that occurs twice gives the earlier item.
const PageItem* itemWithText(const Page& page, const QString& text) {
    for (const PageItem& i : page.items)
        if (i.kind == PageItem::Kind::Text && i.text == text) return &i;
    return nullptr;
}

// Every report, built over the test's data module, with its record sheets filled.
struct Template {
    const char* name;
    // Takes the data module even for record sheets, which ignore it, so that callers can build
    // every report the same way. Each call gives a new report owned by the caller.
    std::function<std::unique_ptr<QuickReport>(TDM&)> make;
};

// Builds a report without a data module and fills each place with its own name in lower case, so
// NEV prints as "nev" and a test can find any value by its place. LEIRAS gets the given
// description, empty by default.
template <typename T>
std::unique_ptr<QuickReport> sheet(const QString& description = {}) {
    auto r = std::make_unique<T>();
    for (const QString& place : r->places()) r->setText(place, place == "LEIRAS" ? description : place.toLower());
    return r;
}

const std::vector<Template>& templates() {
    // Built once, on the first call. The order here is also the order of the test rows made from
    // it, and a report added here is picked up by the title, footer and overlap tests.
    static const std::vector<Template> t{
        {"QuickReport38", [](TDM&) { return sheet<TQuickReport38>(); }},
        {"QuickReport25", [](TDM&) { return sheet<TQuickReport25>(); }},
        {"QuickReport29", [](TDM&) { return sheet<TQuickReport29>("Első sor\r\nMásodik sor"); }},
        {"QuickReport32", [](TDM&) { return sheet<TQuickReport32>("Leírás"); }},
        {"QuickReport36", [](TDM&) { return sheet<TQuickReport36>("Leírás"); }},
        {"QuickReport39", [](TDM& dm) { return std::make_unique<TQuickReport39>(&dm); }},
        {"QuickReport26", [](TDM& dm) { return std::make_unique<TQuickReport26>(&dm); }},
        {"QuickReport30", [](TDM& dm) { return std::make_unique<TQuickReport30>(&dm); }},
        {"QuickReport33", [](TDM& dm) { return std::make_unique<TQuickReport33>(&dm); }},
        {"QuickReport45", [](TDM& dm) { return std::make_unique<TQuickReport45>(&dm); }},
        {"QuickReport180", [](TDM& dm) { return std::make_unique<TQuickReport180>(&dm); }},
        {"QuickReport43", [](TDM&) { return sheet<TQuickReport43>(); }},
    };
    return t;
}

// Looks the report up by name. An unknown name ends the program through qFatal, so nothing is
// returned after the loop.
std::unique_ptr<QuickReport> make(const QString& name, TDM& dm) {
    for (const Template& t : templates())
        if (name == QLatin1String(t.name)) return t.make(dm);
    qFatal("no template %s", qPrintable(name));
}

// Rows in every table that a report reads, and the overview queries open on them.
void seedAll(TestDb& db) {
    insertRows(db, "Bazisktg", kBaseCostColumns, {baseCost("Cement"), baseCost("Tégla")});
    insertRows(db, "Bazismiktg", {"NEV", "TIP", "MEGYSEG", "EGYSEGAR", "ARFRDAT", "FELVDAT"},
               {{"Falazás", "Kőműves", "óra", 4000, "2024.01.10", "2024.01.02"}});
    insertRows(db, "Project", kProjectColumns, {project("Híd"), project("Út")});
    // One cost for each project but work time only for Híd, so a project list over these rows has
    // both a filled and an empty work-time section.
    insertRows(db, "PROJKTG", kCostColumns, {cost("Híd", "Beton"), cost("Út", "Aszfalt")});
    insertRows(db, "Projmiktg", kWorkColumns, {work("Híd", "Zsaluzás")});
    insertRows(db, "Tmp", {"A", "B"}, {{"01. - Költség típusok száma", "3"}, {"02. - Költség kategóriák száma", "5"}});
}

// Opens the queries on whatever the tables hold, so it also serves the empty environment, where
// each query is open but has no rows.
void openQueries(TDM& dm) {
    ReportEnv::openQuery(dm.qry_Bazisktg, "Select * FROM Bazisktg ORDER By NEV");
    ReportEnv::openQuery(dm.qry_Bazismiktg, "Select * FROM Bazismiktg ORDER By NEV");
    ReportEnv::openQuery(dm.qry_Projktg, "Select * FROM PROJKTG ORDER By FELHDAT");
    ReportEnv::openQuery(dm.qry_Projmiktg, "Select * FROM Projmiktg ORDER By FELHDAT, NEV");
    ReportEnv::openQuery(dm.Qry_Project, "Select * FROM Project ORDER By NEV");
}

}  // namespace

// Each test makes its own ReportEnv, so rows, open queries, links and cursor positions never pass
// from one test to the next.
class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void listPrintsTheQueryRowsInItsOrder();
    void emptyDatasetPrintsOnePageWithTitleAndFooter_data();
    void emptyDatasetPrintsOnePageWithTitleAndFooter();
    void longListBreaksPagesBetweenBlocks();
    void projectListStartsEveryProjectOnANewPage();
    void projectCostsRunOnToTheNextPage();
    void walkEndsOnTheLastRow();
    void textAreaKeepsBreaksWrapsAtBlanksAndCutsAtItsBottom();
    void wordWiderThanTheTextAreaIsBroken();
    void recordSheetKeepsItsTextsUntilSetAgain();
    void recordSheetFilledFromTheCurrentRow();
    void titleAndFooterLookTheSameInEveryReport_data();
    void titleAndFooterLookTheSameInEveryReport();
    void blockFonts();
    void textsFitTheirBoxesWithinTheMarginsWithoutOverlap_data();
    void textsFitTheirBoxesWithinTheMarginsWithoutOverlap();
};

void LayoutTest::listPrintsTheQueryRowsInItsOrder() {
    // The rows go in out of order, and Tégla has no "m". The search must give Mész, Csempe,
    // Cement, which is neither the order of insertion nor the ascending order, so the report can
    // only get it from the open query.
    ReportEnv env([](TestDb& db) {
        insertRows(db, "Bazisktg", kBaseCostColumns,
                   {baseCost("Cement"), baseCost("Tégla"), baseCost("Csempe"), baseCost("Mész")});
    });
    // A search result: the rows found, in the search's order.
    ReportEnv::openQuery(env.dm.qry_Bazisktg, "SELECT * FROM Bazisktg WHERE NEV LIKE '%m%' ORDER BY NEV DESC");
    TQuickReport39 r(&env.dm);
    const auto pages = r.layout();
    QCOMPARE(pages.size(), size_t(1));
    QCOMPARE(valuesAfter(pages, "Név:"), (QStringList{"Mész", "Csempe", "Cement"}));
    // Eleven lines are the title, the nine lines of the first block and the first line of the
    // second, which shows that blocks follow each other with nothing between them.
    QCOMPARE(pages[0].lines().mid(0, 11), (QStringList{"Bázis Költségek Listája", "Név: Mész", "Típus: Anyag",
                                                        "Kategória: Építőanyag", "Mérték egység: db", "Egységár: 100",
                                                        "ÁFA: 27", "Bruttó ár: 127", "Árfrissítés dátuma: 2024.01.10",
                                                        "Felvétel dátuma: 2024.01.02", "Név: Csempe"}));
    QCOMPARE(pages[0].lines().last(), footer(1));
}

void LayoutTest::emptyDatasetPrintsOnePageWithTitleAndFooter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("lines");
    // Adds the footer of page 1 to each expected list, so the rows below state only what stands
    // above it.
    auto row = [](const char* name, QStringList lines) {
        lines << footer(1);
        QTest::newRow(name) << QString::fromLatin1(name) << lines;
    };
    row("QuickReport39", {"Bázis Költségek Listája"});
    row("QuickReport26", {"Bázis munkaidő költségek listája"});
    row("QuickReport30", {"Projekt Költségek Listája"});
    row("QuickReport33", {"Projekt munkaidő költségek listája"});
    row("QuickReport45", {"Statisztikai adatok", "Azonosító Érték"});
    row("QuickReport180", {"Projektek listája"});
    // The totals are places rather than dataset rows, so they print even without data, here with
    // the lower-case place names that sheet() put in.
    row("QuickReport43", {"Projektek összesített adatai", "Tervezett költségek: tervktg Aktuális költségek: aktktg",
                          "Tervezett munkaidő költségek: tervmiktg Aktuális munkaidő költségek: aktmiktg",
                          "Tervezett összes költség: tervosszktg Aktuális összes költség: aktosszktg"});
}

void LayoutTest::emptyDatasetPrintsOnePageWithTitleAndFooter() {
    QFETCH(QString, name);
    QFETCH(QStringList, lines);
    // Without a seed function the tables are there but empty.
    ReportEnv env;
    openQueries(env.dm);
    auto r = make(name, env.dm);
    const auto pages = r->layout();
    QCOMPARE(pages.size(), size_t(1));
    QCOMPARE(pages[0].lines(), lines);
}

void LayoutTest::longListBreaksPagesBetweenBlocks() {
    QStringList names;
    // The numbers are padded to two digits so that sorting by name keeps the counting order;
    // unpadded, "Költség 10" would come before "Költség 2".
    for (int i = 1; i <= 20; ++i) names << QStringLiteral("Költség %1").arg(i, 2, 10, QLatin1Char('0'));
    ReportEnv env([&](TestDb& db) {
        QList<QVariantList> rows;
        for (const QString& n : names) rows << baseCost(n);
        insertRows(db, "Bazisktg", kBaseCostColumns, rows);
    });
    ReportEnv::openQuery(env.dm.qry_Bazisktg, "Select * FROM Bazisktg ORDER By NEV");
    TQuickReport39 r(&env.dm);
    const auto pages = r.layout();
    QVERIFY(pages.size() > 1);
    // The names of all pages joined must equal the full list, so no row is lost or printed twice
    // at a page break.
    QCOMPARE(valuesAfter(pages, "Név:"), names);
    for (const Page& p : pages) {
        const QStringList lines = p.lines();
        QCOMPARE(lines.first(), QStringLiteral("Bázis Költségek Listája"));
        QCOMPARE(lines.last(), footer(p.number));
        // Whole blocks only: each starts with its name and ends with its entry date.
        QCOMPARE((lines.size() - 2) % 9, 0);
        // Starts after the title and stops before the footer, one block of nine lines per step.
        // The remainder check above has already returned on failure, so lines[i + 8] always exists
        // here.
        for (int i = 1; i + 1 < lines.size(); i += 9) {
            QVERIFY2(lines[i].startsWith("Név: "), qPrintable(lines[i]));
            QVERIFY2(lines[i + 8].startsWith("Felvétel dátuma: "), qPrintable(lines[i + 8]));
        }
        // Nothing runs into the footer.
        const qreal footerTop = itemWithText(p, "Zormina")->rect.top();
        for (const PageItem& i : p.items)
            if (i.text.startsWith("Felvétel")) QVERIFY(i.rect.bottom() < footerTop);
    }
    QCOMPARE(pages.back().number, int(pages.size()));
    // A full page holds as many blocks as fit: the first page is not cut short.
    QVERIFY((pages[0].lines().size() - 2) / 9 >= 5);
}

void LayoutTest::projectListStartsEveryProjectOnANewPage() {
    ReportEnv env([](TestDb& db) {
        // Inserted out of order; the query sorts them to Gát, Híd, Út. Gát has no costs at all,
        // Híd has both kinds and Út has one cost but no work time, so each combination gets a
        // page.
        insertRows(db, "Project", kProjectColumns, {project("Út"), project("Híd"), project("Gát")});
        insertRows(db, "PROJKTG", kCostColumns,
                   {cost("Híd", "Beton", "2024.02.05"), cost("Út", "Aszfalt"), cost("Híd", "Acél", "2024.02.01")});
        insertRows(db, "Projmiktg", kWorkColumns, {work("Híd", "Zsaluzás")});
    });
    ReportEnv::openQuery(env.dm.Qry_Project, "Select * FROM Project ORDER By NEV");
    linkToProjects(env.dm, env.dm.Qry_Project);
    TQuickReport180 r(&env.dm);
    const auto pages = r.layout();
    QCOMPARE(pages.size(), size_t(3));
    const QStringList projects{"Gát", "Híd", "Út"};
    // Indexed like projects. Híd's costs were inserted as Beton, Acél, but Acél has the earlier
    // date and is expected first.
    const QList<QStringList> costs{{}, {"Acél", "Beton"}, {"Aszfalt"}};
    const QList<QStringList> works{{}, {"Zsaluzás"}, {}};
    for (int i = 0; i < 3; ++i) {
        const QStringList lines = pages[size_t(i)].lines();
        QCOMPARE(lines[0], QStringLiteral("Projektek listája"));
        QCOMPARE(lines[1], "Projekt név: " + projects[i]);
        QCOMPARE(lines.last(), footer(i + 1));
        QCOMPARE(valuesAfter({pages[size_t(i)]}, "Költség név:"), costs[i]);
        QCOMPARE(valuesAfter({pages[size_t(i)]}, "Munkaidő költség neve:"), works[i]);
        // The headings, in their places: costs between them, work-time costs after the second.
        const int h1 = int(lines.indexOf("Költségek:")), h2 = int(lines.indexOf("Munkaidő költségek:"));
        QVERIFY(h1 > 1 && h2 > h1);
        // A cost takes six lines, so Híd's two costs put 12 lines between the headings.
        QCOMPARE(h2 - h1 - 1, 6 * int(costs[i].size()));
        // The 2 stands for the second heading itself and the footer; what remains is five lines
        // for each work-time cost.
        QCOMPARE(lines.size() - h2 - 2, 5 * int(works[i].size()));
    }
    // A project without costs: its block, the two headings and nothing under them.
    QCOMPARE(pages[0].lines(),
             (QStringList{"Projektek listája", "Projekt név: Gát", "Targy: Tárgy Gát", "Típus: Út", "Helyszin: Szeged",
                          "Induló dátum: 2024.01.01 Tervezett záró dátum: 2024.12.31",
                          "Terv. költség: 1000 Terv. munkaidő költség: 500", "Terv. összes költség: 1500",
                          "Aktuális költség: 250,5 Akt. munkaidő költség: 0", "Akt. összes költség: 250,5",
                          "Költségek:", "Munkaidő költségek:", footer(1)}));
    // The cost lines as they stand.
    const QStringList hid = pages[1].lines();
    // The block is found by its first line and compared whole, which fixes which values share a
    // printed line.
    const int at = int(hid.indexOf("Költség név: Acél"));
    QCOMPARE(hid.mid(at, 6), (QStringList{"Költség név: Acél", "Típus: Anyag", "Kategória: Beton",
                                          "Mérték egység: m3 Mennyiség: 2", "Egységár: 100 ÁFA: 54 Bruttó ár: 254",
                                          "Felhasználás dátuma: 2024.02.01 Rögzítés dátuma: 2024.02.02"}));
    QCOMPARE(hid.mid(int(hid.indexOf("Munkaidő költség neve: Zsaluzás")), 5),
             (QStringList{"Munkaidő költség neve: Zsaluzás", "Típus: Kőműves", "Mérték egység: óra Mennyiség: 8",
                          "Egységár: 4000 Ár: 32000", "Felhasználás dátuma: 2024.02.03 Rögzítés dátuma: 2024.02.04"}));
}

void LayoutTest::projectCostsRunOnToTheNextPage() {
    QStringList names;
    ReportEnv env([&](TestDb& db) {
        insertRows(db, "Project", kProjectColumns, {project("Híd"), project("Út")});
        QList<QVariantList> rows;
        for (int i = 1; i <= 15; ++i) {
            // The names are collected while the environment is being seeded, so they are complete
            // once env is constructed. Names and dates rise together, which gives one expected
            // order whether the costs sort by name or by date.
            names << QStringLiteral("Költség %1").arg(i, 2, 10, QLatin1Char('0'));
            rows << cost("Híd", names.back(), QStringLiteral("2024.03.%1").arg(i, 2, 10, QLatin1Char('0')));
        }
        insertRows(db, "PROJKTG", kCostColumns, rows);
    });
    ReportEnv::openQuery(env.dm.Qry_Project, "Select * FROM Project ORDER By NEV");
    linkToProjects(env.dm, env.dm.Qry_Project);
    TQuickReport180 r(&env.dm);
    const auto pages = r.layout();
    // Híd's costs fill its first page and go on over the next; Út starts a page of its own.
    QCOMPARE(pages.size(), size_t(3));
    // Read over both pages, the costs must come out complete and in order, so the page break
    // neither drops nor repeats one.
    QCOMPARE(valuesAfter({pages[0], pages[1]}, "Költség név:"), names);
    QVERIFY(!valuesAfter({pages[1]}, "Költség név:").isEmpty());
    // The second page goes on with the costs without repeating the project's block.
    QVERIFY(!pages[1].lines().contains("Projekt név: Híd"));
    // The work-time heading still follows the last cost, although Híd has no work time, so it
    // lands on the second page, exactly once.
    QCOMPARE(pages[1].lines().filter("Munkaidő költségek:").size(), 1);
    QCOMPARE(pages[2].lines()[1], QStringLiteral("Projekt név: Út"));
    for (const Page& p : pages) QCOMPARE(p.lines().last(), footer(p.number));
}

void LayoutTest::walkEndsOnTheLastRow() {
    ReportEnv env(seedAll);
    openQueries(env.dm);
    linkToProjects(env.dm, env.dm.Qry_Project);
    // Starting from the first row makes sure that the position checked below is the work of
    // layout().
    env.dm.qry_Bazisktg->first();
    TQuickReport39 list(&env.dm);
    list.layout();
    // Row numbers count from 0, so 1 is the second and last of the two seeded rows. The walk sets
    // eof but keeps that row current.
    QCOMPARE(env.dm.qry_Bazisktg->recNo(), 1);
    QVERIFY(env.dm.qry_Bazisktg->eof());

    env.dm.Qry_Project->first();
    TQuickReport180 projects(&env.dm);
    projects.layout();
    // Út is the last project by name. Its field can still be read after the walk, because the
    // dataset stays on the row at the end.
    QCOMPARE(env.dm.Qry_Project->fieldByName("NEV").asString(), QStringLiteral("Út"));
    QVERIFY(env.dm.Qry_Project->eof());
    // The linked costs follow the project where the walk stopped.
    QCOMPARE(env.dm.tbl_Projktg->recordCount(), 1);
}

void LayoutTest::textAreaKeepsBreaksWrapsAtBlanksAndCutsAtItsBottom() {
    ReportEnv env;
    QString paragraph;
    // Each word is followed by a blank; the last one is trimmed off so that the wrapped lines
    // joined by blanks can equal the paragraph exactly.
    for (int i = 1; i <= 60; ++i) paragraph += QStringLiteral("szó%1 ").arg(i);
    paragraph = paragraph.trimmed();
    QString description = QStringLiteral("Első sor\r\nMásodik sor\r\n\r\n") + paragraph;
    // A hundred more lines, far more than the area can hold, so that the cut at the bottom has to
    // happen.
    for (int i = 1; i <= 100; ++i) description += QStringLiteral("\r\nSor %1").arg(i);

    TQuickReport29 r;
    r.setText("LEIRAS", description);
    const auto pages = r.layout();
    QCOMPARE(pages.size(), size_t(1));
    // The box: right under its caption, at the left margin.
    const QRectF size = r.findItem("LEIRAS")->rect;
    // Only the width and height come from the template; the top is taken from the caption as
    // printed on the page.
    const QRectF box(kMargin, itemWithText(pages[0], "Egyéb leírás:")->rect.bottom(), size.width(), size.height());
    // Gathers the lines whose top lies inside the box. The 0.01 allows for rounding in the
    // coordinates, and the footer further down stays out.
    std::vector<const PageItem*> lines;
    for (const PageItem& i : pages[0].items)
        if (i.kind == PageItem::Kind::Text && i.rect.top() >= box.top() - 0.01 && i.rect.top() < box.bottom())
            lines.push_back(&i);
    QVERIFY(lines.size() > 10);
    // The distance between the first two lines is the line height that the checks below measure
    // with.
    const qreal spacing = lines[1]->rect.top() - lines[0]->rect.top();
    QCOMPARE(lines[0]->text, QStringLiteral("Első sor"));
    QCOMPARE(lines[1]->text, QStringLiteral("Második sor"));
    // The empty line keeps its place.
    QCOMPARE(lines[2]->rect.top(), lines[0]->rect.top() + 3 * spacing);
    // The long paragraph wrapped at its blanks: its lines give it back joined by blanks, each fits.
    QStringList wrapped;
    // The empty line produces no item, so index 2 is already the first line of the paragraph. Its
    // words start with "szó" and the numbered lines with "Sor ", which tells the loop where the
    // paragraph ends.
    size_t k = 2;
    for (; k < lines.size() && !lines[k]->text.startsWith("Sor "); ++k) {
        QVERIFY(lines[k]->font.width(lines[k]->text) <= box.width());
        wrapped << lines[k]->text;
    }
    QVERIFY(wrapped.size() >= 2);
    QCOMPARE(wrapped.join(u' '), paragraph);
    // Then the numbered lines until the box is full; the first line that would reach below its
    // bottom edge and everything after it are cut.
    const PageItem* lastLine = lines.back();
    QVERIFY(lastLine->rect.bottom() <= box.bottom() + 0.01);
    // One more line would reach past the bottom edge, so the text was not cut earlier than
    // necessary.
    QVERIFY(lastLine->rect.bottom() + spacing > box.bottom());
    // Drops "Sor " and reads the number, so "Sor 25" gives 25.
    const int shown = lastLine->text.mid(4).toInt();
    QVERIFY(shown > 10 && shown < 100);
    // k is the index of the first numbered line. If as many lines follow as the last number says,
    // none in between is missing.
    QCOMPARE(int(lines.size() - k), shown);
    QVERIFY(!pages[0].text().contains(QStringLiteral("Sor %1\n").arg(shown + 1)));
    QCOMPARE(pages[0].lines().last(), footer(1));
}

void LayoutTest::wordWiderThanTheTextAreaIsBroken() {
    ReportEnv env;
    // 300 wide letters without a blank cannot fit on one line, so wrapping at blanks is not enough
    // here.
    const QString word(300, u'W');
    TQuickReport32 r;
    r.setText("LEIRAS", "Eleje " + word + " vége");
    const auto pages = r.layout();
    const QStringList lines = pages[0].lines();
    // "Eleje" stands alone on its line: the long word starts on a new line instead of filling up
    // the rest of this one.
    const int at = int(lines.indexOf("Eleje"));
    QVERIFY(at > 0);
    QString joined;
    int i = at + 1;
    // Joins the pieces of the word until the line with "vége", which may stand alone or follow the
    // last piece after a blank.
    for (; !lines[i].startsWith("vége") && !lines[i].endsWith("vége"); ++i) {
        QVERIFY(lines[i].size() < word.size());
        joined += lines[i];
    }
    // When the last piece shares its line with "vége", the blank and the word are cut off before
    // the piece is added.
    if (lines[i] != "vége") joined += lines[i].chopped(QStringLiteral(" vége").size());
    QCOMPARE(joined, word);
    // At least two lines must lie between "Eleje" and the line with "vége", so the word was really
    // split.
    QVERIFY(i - at >= 3);
}

void LayoutTest::recordSheetKeepsItsTextsUntilSetAgain() {
    ReportEnv env;
    TQuickReport38 r;
    // The order of places matters to callers that fill a sheet by position.
    QCOMPARE(r.places(), (QStringList{"NEV", "TIP", "KAT", "ME", "EGYSAR", "AFA", "BREGYSAR", "ARFRDAT", "FELVDAT"}));
    r.setText("NEV", "Cement");
    r.setText("EGYSAR", "1500,5");
    const QStringList first = r.layout()[0].lines();
    // Places that were never set print their caption alone, with no blank after it.
    QCOMPARE(first, (QStringList{"Bázis költség", "Név: Cement", "Típus:", "Kategória:", "Mérték egység:",
                                 "Egységár: 1500,5", "ÁFA:", "Bruttó ár:", "Árfriss. dátuma:", "Felvétel dátuma:",
                                 footer(1)}));
    // Laying out a second time gives the same lines, so layout() does not use up the texts.
    QCOMPARE(r.layout()[0].lines(), first);
    r.setText("EGYSAR", "0");
    QCOMPARE(r.layout()[0].lines()[5], QStringLiteral("Egységár: 0"));
    QCOMPARE(r.text("NEV"), QStringLiteral("Cement"));
}

void LayoutTest::recordSheetFilledFromTheCurrentRow() {
    ReportEnv env([](TestDb& db) {
        insertRows(db, "PROJKTG", {"PROJNEV", "NEV", "TIP", "KAT", "ME", "MENNY", "EGYSAR", "AFA", "BRAR", "FELHDAT",
                                   "RDAT", "LEIRAS"},
                   {{"Híd", "Beton", "Anyag", QVariant(), "m3", 2.5, 100.1, QVariant(), 250.25, "2024.02.01",
                     "2024.02.02", "Első sor\r\nMásodik sor"},
                    {"Út", "Aszfalt", "Anyag", "Út", "t", 1, 1, 1, 1, "2024.03.01", "2024.03.02", QVariant()}});
    });
    Query* q = env.dm.qry_Projktg;
    ReportEnv::openQuery(q, "Select * FROM PROJKTG ORDER By FELHDAT");
    TQuickReport29 r;
    // The query has just been opened, so its current row is the earliest by date, Beton. The sheet
    // prints that row only; Aszfalt must not appear.
    r.fillFrom(*q);
    // A null prints by the kind of its field: the category stays empty, while the tax becomes 0.
    QCOMPARE(r.layout()[0].lines(),
             (QStringList{"Projekt költség", "Név: Beton", "Projekt név: Híd", "Típus: Anyag", "Kategória:",
                          "Mérték egység: m3", "Mennyiség: 2,5", "Egységár: 100,1", "ÁFA: 0", "Bruttó ár: 250,25",
                          "Felhasználás dátuma: 2024.02.01", "Rögzítés dátuma: 2024.02.02", "Egyéb leírás:", "Első sor",
                          "Második sor", footer(1)}));
    // An empty search result: empty texts, 0 in the number places.
    ReportEnv::openQuery(q, "SELECT * FROM PROJKTG WHERE NEV LIKE '%nincs ilyen%' ORDER BY FELHDAT");
    // Filling from a query without rows has to overwrite every text of the earlier fill; anything
    // left over from Beton would show up in the lines below.
    r.fillFrom(*q);
    QCOMPARE(r.layout()[0].lines(),
             (QStringList{"Projekt költség", "Név:", "Projekt név:", "Típus:", "Kategória:", "Mérték egység:",
                          "Mennyiség: 0", "Egységár: 0", "ÁFA: 0", "Bruttó ár: 0", "Felhasználás dátuma:",
                          "Rögzítés dátuma:", "Egyéb leírás:", footer(1)}));
}

void LayoutTest::titleAndFooterLookTheSameInEveryReport_data() {
    QTest::addColumn<QString>("name");
    for (const Template& t : templates()) QTest::newRow(t.name) << QString::fromLatin1(t.name);
}

void LayoutTest::titleAndFooterLookTheSameInEveryReport() {
    QFETCH(QString, name);
    ReportEnv env(seedAll);
    openQueries(env.dm);
    linkToProjects(env.dm, env.dm.Qry_Project);
    auto r = make(name, env.dm);
    const auto pages = r->layout();
    for (const Page& p : pages) {
        const PageItem* title = itemWithText(p, r->title());
        QVERIFY(title);
        QCOMPARE(title->font, (ReportFont{Typeface::Arial, 16, true, false, true}));
        // The alignment may also carry vertical flags, so only its horizontal part is compared.
        QCOMPARE(int(title->align & Qt::AlignHorizontal_Mask), int(Qt::AlignHCenter));
        QCOMPARE(title->rect.center().x(), kPaperWidth / 2);
        QCOMPARE(title->rect.top(), kMargin);

        const ReportFont narrow{Typeface::ArialNarrow, 10, true, true, false};
        // The footer: the items from its line on.
        const auto lineAt = std::find_if(p.items.rbegin(), p.items.rend(),
                                         [](const PageItem& i) { return i.kind == PageItem::Kind::Line; });
        QVERIFY(lineAt != p.items.rend());
        const PageItem& line = *lineAt;
        Page footerItems;
        // base() of a reverse iterator points one past the element found, hence the - 1 to include
        // the line itself. The footer goes into a page of its own so that a page number such as 1
        // cannot match an equal text in the body.
        footerItems.items.assign(lineAt.base() - 1, p.items.end());
        // The expected time has no leading zero on the hour, but two digits for minutes and
        // seconds.
        const PageItem* date = itemWithText(footerItems, "2024.03.15 9:05:07");
        const PageItem* zormina = itemWithText(footerItems, "Zormina");
        const PageItem* number = itemWithText(footerItems, QString::number(p.number));
        const PageItem* suffix = itemWithText(footerItems, ". oldal");
        QVERIFY(date && zormina && number && suffix);
        // The line, the date, the name, the page number and its suffix, and nothing else.
        QCOMPARE(footerItems.items.size(), size_t(5));
        QCOMPARE(date->font, narrow);
        QCOMPARE(date->rect.left(), kMargin);
        QCOMPARE(zormina->font, narrow);
        QCOMPARE(zormina->rect.center().x(), kPaperWidth / 2);
        QCOMPARE(number->font, (ReportFont{Typeface::ArialNarrow, 10, true, false, false}));
        QVERIFY(number->align & Qt::AlignRight);
        QCOMPARE(suffix->font, narrow);
        // The right-aligned number ends where the suffix begins, so "1. oldal" reads as one text
        // however many digits the number has.
        QCOMPARE(number->rect.right(), suffix->rect.left());
        QVERIFY(suffix->rect.left() + suffix->font.width(u". oldal") <= kPaperWidth - kMargin);
        // The footer's line across the top, the footer at the bottom margin.
        QCOMPARE(line.rect.left(), kMargin);
        QCOMPARE(line.rect.right(), kPaperWidth - kMargin);
        QVERIFY(line.rect.top() < date->rect.top());
        QVERIFY(date->rect.bottom() <= kPaperHeight - kMargin);
        // Together with the check before it, this keeps the date's bottom edge within the last 3
        // mm above the bottom margin.
        QVERIFY(date->rect.bottom() > kPaperHeight - kMargin - mm(3));
    }
}

void LayoutTest::blockFonts() {
    ReportEnv env(seedAll);
    openQueries(env.dm);
    const ReportFont block{Typeface::Arial, 8, true};
    const ReportFont normal{};
    const ReportFont bold{Typeface::Arial, 10, true};

    TQuickReport30 list(&env.dm);
    const Page listPage = list.layout()[0];
    // Captions and values are both sampled, since the list prints both in the same font, unlike
    // the record sheets below.
    for (const char* text : {"Projekt név:", "Aszfalt", "Bruttó ár:", "254", "Rögzítés dátuma:", "2024.02.02"})
        QCOMPARE(itemWithText(listPage, text)->font, block);

    auto sheet38 = sheet<TQuickReport38>();
    const Page sheetPage = sheet38->layout()[0];
    QCOMPARE(itemWithText(sheetPage, "Név:")->font, bold);
    // "nev" is the text sheet() put into NEV. Only the name pair is bold; the type pair stands for
    // the ordinary ones.
    QCOMPARE(itemWithText(sheetPage, "nev")->font, bold);
    QCOMPARE(itemWithText(sheetPage, "Típus:")->font, normal);
    QCOMPARE(itemWithText(sheetPage, "tip")->font, normal);

    auto sheet36 = sheet<TQuickReport36>("Leírás szövege");
    const Page projectPage = sheet36->layout()[0];
    QCOMPARE(itemWithText(projectPage, "Projekt név:")->font, (ReportFont{Typeface::Arial, 8, true, false, true}));
    QCOMPARE(itemWithText(projectPage, "Tervezett záró dátum:")->font, block);
    QCOMPARE(itemWithText(projectPage, "tenddat")->font, normal);
    QCOMPARE(itemWithText(projectPage, "Leírás szövege")->font, normal);
    // Two pairs on one line: the second's caption right of the first's value.
    QCOMPARE(itemWithText(projectPage, "Tervezett záró dátum:")->rect.top(),
             itemWithText(projectPage, "tstartdat")->rect.top());

    // The link has to be set before the layout, so that the first page shows Híd with its own cost
    // under the headings.
    linkToProjects(env.dm, env.dm.Qry_Project);
    TQuickReport180 projects(&env.dm);
    const Page p = projects.layout()[0];
    const ReportFont heading{Typeface::Arial, 10, true, true, true};
    QCOMPARE(itemWithText(p, "Költségek:")->font, heading);
    QCOMPARE(itemWithText(p, "Munkaidő költségek:")->font, heading);
    QCOMPARE(itemWithText(p, "Projekt név:")->font, (ReportFont{Typeface::Arial, 8, true, false, true}));
    QCOMPARE(itemWithText(p, "Költség név:")->font, block);

    TQuickReport45 stat(&env.dm);
    const Page s = stat.layout()[0];
    QCOMPARE(itemWithText(s, "Azonosító")->font, bold);
    // The value column starts at the middle of the paper, in the heading and in the rows alike,
    // while the identifiers start at the left margin.
    QCOMPARE(itemWithText(s, "Érték")->rect.left(), kPaperWidth / 2);
    QCOMPARE(itemWithText(s, "3")->rect.left(), kPaperWidth / 2);
    QCOMPARE(itemWithText(s, "3")->font, normal);
    QCOMPARE(itemWithText(s, "01. - Költség típusok száma")->rect.left(), kMargin);
}

void LayoutTest::textsFitTheirBoxesWithinTheMarginsWithoutOverlap_data() {
    // The direct call adds its rows to this test's own table, so both tests run over the same
    // reports.
    titleAndFooterLookTheSameInEveryReport_data();
}

void LayoutTest::textsFitTheirBoxesWithinTheMarginsWithoutOverlap() {
    QFETCH(QString, name);
    ReportEnv env(seedAll);
    openQueries(env.dm);
    linkToProjects(env.dm, env.dm.Qry_Project);
    auto r = make(name, env.dm);
    // Every fixed text is whole in its box.
    for (const auto& band : r->bands())
        for (const ReportItem& i : band->items)
            if (i.kind == ReportItem::Kind::Label && i.name.isEmpty())
                QVERIFY2(i.font.width(i.text) <= i.rect.width(), qPrintable(i.text));
    // The printable area: the paper without its margins.
    const QRectF paper(kMargin, kMargin, kContentWidth, kPaperHeight - 2 * kMargin);
    for (const Page& p : r->layout()) {
        std::vector<const PageItem*> texts;
        for (const PageItem& i : p.items) {
            // QRectF::contains() is false for a rectangle without height, so a horizontal line is
            // checked by its left and right ends instead.
            QVERIFY2(paper.contains(i.rect) || (i.rect.height() == 0 && i.rect.left() >= paper.left() - 0.01 &&
                                                 i.rect.right() <= paper.right() + 0.01),
                     qPrintable(i.text));
            if (i.kind == PageItem::Kind::Text) texts.push_back(&i);
        }
        // Each pair of texts is compared once.
        for (size_t a = 0; a < texts.size(); ++a)
            for (size_t b = a + 1; b < texts.size(); ++b) {
                const QRectF both = texts[a]->rect.intersected(texts[b]->rect);
                // Boxes may touch, as the page number and its suffix do; they overlap only if the
                // shared area is at least 0.01 in both directions.
                QVERIFY2(both.width() < 0.01 || both.height() < 0.01,
                         qPrintable(texts[a]->text + " / " + texts[b]->text));
            }
    }
}

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
