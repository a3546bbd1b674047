// The overview and detail windows, used as a person uses them: the searches and their counters, the
// record sheet and the list of what the query holds, the projects pair with its cost tables, shares
// and chart button.
#include <QAccessible>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

#include "db_navigator.h"
#include "overview_windows.h"
#include "project_detail_window.h"
#include "report_preview.h"
#include "report_templates.h"
#include "window_test_env.h"

using namespace zormina;
using namespace zormina::test;
using Kind = ScriptedDialogs::Kind;

namespace {


// Reads the column from the model in row order, so rows scrolled out of view count too. Values
// come as the display text, not as stored.
QStringList gridColumn(DbGrid* grid, int column = 0) {
    QStringList l;
    for (int r = 0; r < grid->model()->rowCount(); ++r) l << grid->model()->index(r, column).data().toString();
    return l;
}

// Runs a search from a window's magnifier with the text typed into the dialog (nullopt: cancelled).
void search(ScriptedDialogs& dlg, QToolButton* magnifier, const std::optional<QString>& text) {
    // The answer is queued before the press, because the dialog opens and closes within it. The
    // other way round, the dialog would come up with no answer ready.
    dlg.input(text);
    press(magnifier);
}

// Compared as a whole, so the blank before the exclamation mark belongs to the expected text.
const QString kNoHistory = QStringLiteral("A projekthez nem lettek költség adatok rögzítve !");

}  // namespace

// Each test fills a database of its own through WindowTestEnv, queues the answers to coming
// dialogs in ScriptedDialogs, and then presses the windows' own buttons. An overview opens its
// detail window modally from SpeedButton2, so whatever is checked in the detail window runs inside
// the callback given to dlg->modal before the press. The two windows of a pair work on the same
// query, and several tests look at how a search or a move in one shows in the other. Printing and
// the project's cost tables are checked through the same buttons and through the tables of env.dm.
class OverviewWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void searchFindsTheTextInAnyListedColumn();
    void searchTextStandsForItselfExceptTheWildcards();
    void countersOfEveryPair();
    void sheetAndListPrintWhatTheQueryHolds();
    void printsOpenOverTheWindowWhoseButtonWasPressed();
    void projectsPairLinksTheCostTablesWhileOpen();
    void projectDetailFollowsEveryMove();
    void chartButtonFiltersTheHistory();
    void detailBoxesFollowTheQuery();
    void keyboardReachesAndPressesTheBar();
    void screenReadersReadBoxesAndCountersByCaption();

private:
    // Removed together with the test object, along with whatever the tests wrote into it.
    QTemporaryDir dir_;
};

// Qt Test runs this once before the other slots, so the settings path and the working directory
// are in place before any window is made.
void OverviewWindowsTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
    QVERIFY(QDir::setCurrent(dir_.path()));
}

void OverviewWindowsTest::searchFindsTheTextInAnyListedColumn() {
    WindowTestEnv env([](TestDb& db) {
        // Each matching row holds "cem" in a different column: Tégla in ME, Cement in NEV, Homok
        // in TIP, Kavics in KAT and Ablak in FELVDAT. Zsalu has it nowhere, and the last row has
        // only a price.
        insertRows(db, "Bazisktg", {"NEV", "TIP", "KAT", "ME", "EGYSAR", "ARFRDAT", "FELVDAT"},
               {{"Tégla", "Falazó", "Építés", "cemzsák", 10, "2024.01.01", "2024.01.01"},
                {"Cement 25 kg", "Anyag", "Építés", "Kg", 100, "2024.01.01", "2024.01.01"},
                {"Homok", QStringLiteral("Cementáru"), "Építés", "Kg", 5, "2024.01.01", "2024.01.01"},
                {"Kavics", "Anyag", "CEMENTES", "Kg", 7, "2024.01.01", "2024.01.01"},
                {"Ablak", "Nyílászáró", "Szerelés", "db", 50, "2024.01.01", "ce.m.cem"},
                {"Zsalu", "Anyag", "Építés", "db", 8, "2024.01.01", "2024.01.01"},
                {QVariant(), QVariant(), QVariant(), QVariant(), 300, QVariant(), QVariant()}});
    });
    ScriptedDialogsScope dlg;
    TForm21 form;
    QVERIFY(activate(&form));
    QCOMPARE(form.Label2->text(), QString("7"));

    // The letter case of the search must not matter: the three spellings find the same five rows,
    // listed by name.
    for (const QString& text : {QStringLiteral("cem"), QStringLiteral("CEM"), QStringLiteral("Cem")}) {
        search(*dlg, form.SpeedButton1, text);
        QCOMPARE(gridColumn(form.DBGrid1), (QStringList{"Ablak", "Cement 25 kg", "Homok", "Kavics", QStringLiteral("Tégla")}));
        QCOMPARE(form.Label2->text(), QString("5"));
    }
    QCOMPARE(dlg->shown.last().caption, QString("Keresés:"));
    QCOMPARE(dlg->shown.last().text, QString("Keresendő kifejezés:"));
    // Cancelled: the empty text finds every row with something in a searched column.
    search(*dlg, form.SpeedButton1, std::nullopt);
    // Six of seven: the row whose texts are all NULL matches no pattern, not even one that accepts
    // anything, and its price of 300 is not among the searched columns.
    QCOMPARE(form.Label2->text(), QString("6"));
    QCOMPARE(form.DBGrid1->model()->rowCount(), 6);
    // Accented letters by the database's Hungarian collation, in any letter case.
    search(*dlg, form.SpeedButton1, QStringLiteral("ÉPÍTÉS"));
    // Tégla, Cement, Homok and Zsalu have "Építés" as their KAT, so capitals with accents match
    // small letters with accents.
    QCOMPARE(form.Label2->text(), QString("4"));
    QCOMPARE(dlg->texts(Kind::Error), QStringList());
}

void OverviewWindowsTest::searchTextStandsForItselfExceptTheWildcards() {
    WindowTestEnv env([](TestDb& db) {
        // 105, 10a and 1x0 tell a wildcard from a plain character, and the two Ács rows differ
        // only in the exclamation mark.
        insertRows(db, "Bazismiktg", {"NEV"},
                   {{"O'Brien munka"},
                    {"C:\\munka\\bontás"},
                    {"105"},
                    {"10a"},
                    {"1x0"},
                    {"100% kész"},
                    {"Ács!"},
                    {"Ács"},
                    {"Két\nsoros"},
                    {"Tíz_év"}});
    });
    ScriptedDialogsScope dlg;
    TForm23 form;
    QVERIFY(activate(&form));
    struct Case {
        QString text;
        QStringList found;
    };
    // "%" stands for any run of characters and "_" for exactly one: "10_" finds 100% kész, 105 and
    // 10a, but not 1x0. Everything else is taken literally, so a backslash finds a backslash and
    // "Ács!" does not find "Ács". An apostrophe cannot end the text, so "' OR '1'='1" finds
    // nothing instead of every row.
    const Case cases[] = {
        {"'", {"O'Brien munka"}},
        {"\\", {"C:\\munka\\bontás"}},
        {"\\munka\\", {"C:\\munka\\bontás"}},
        {"10_", {"100% kész", "105", "10a"}},
        {"t\ns", {"Két\nsoros"}},
        {"\n", {"Két\nsoros"}},
        {"z_é", {"Tíz_év"}},
        {"ÍZ_ÉV", {"Tíz_év"}},
        {"%",
         {"O'Brien munka", "C:\\munka\\bontás", "105", "10a", "1x0", "100% kész", "Ács!", "Ács", "Két\nsoros",
          "Tíz_év"}},
        {"_",
         {"O'Brien munka", "C:\\munka\\bontás", "105", "10a", "1x0", "100% kész", "Ács!", "Ács", "Két\nsoros",
          "Tíz_év"}},
        {"0%k", {"100% kész"}},
        {"Ács!", {"Ács!"}},
        {"' OR '1'='1", {}},
        {QStringLiteral("€"), {}},
        {QStringLiteral("Ács €"), {}},
        // Longer than any column: nothing holds it.
        {QString(300, u'x'), {}},
        {QStringLiteral("Ács") + QString(70000, u'ő'), {}},
    };
    for (const Case& c : cases) {
        search(*dlg, form.SpeedButton1, c.text);
        QStringList found = gridColumn(form.DBGrid1);
        // Both lists are sorted the same way because the grid follows the database's collation,
        // which differs from QString's order. This test is about which rows are found, not about
        // their sequence.
        found.sort();
        QStringList want = c.found;
        want.sort();
        QVERIFY2(found == want, qPrintable(c.text + ": " + found.join(" | ")));
        // The counter is checked separately from the rows, since it is a text of its own and could
        // keep the number of an earlier search.
        QVERIFY2(form.Label2->text() == QString::number(want.size()), qPrintable(c.text));
    }
    QCOMPARE(dlg->texts(Kind::Error), QStringList());
}

void OverviewWindowsTest::countersOfEveryPair() {
    // Five rows in every table: "x" is in three names, "xy" in one.
    WindowTestEnv env([](TestDb& db) {
        // The names give a different number for each stage: 5 rows in all, 3 for "x" (Béta x,
        // Gamma x, Delta xy) and 1 for "xy". A counter left behind is thus recognised by its
        // value.
        for (const char* table : {"Bazisktg", "Bazismiktg", "PROJKTG", "Projmiktg", "Project"})
            insertRows(db, table, {"NEV"}, {{"Alfa"}, {"Béta x"}, {"Gamma x"}, {"Delta xy"}, {"Epszilon"}});
    });
    ScriptedDialogsScope dlg;
    // A detail window is given its overview when it is made, so the overview has to be declared
    // first. It is then also destroyed last.
    TForm21 f21;
    TForm22 f22(&f21);
    TForm23 f23;
    TForm24 f24(&f23);
    TForm27 f27;
    TForm28 f28(&f27);
    TForm31 f31;
    TForm34 f34(&f31);
    TForm35 f35;
    TForm40 f40(&f35);

    // The expected counters are kept as text, so that an empty string can stand for a window
    // without one.
    struct Case {
        OverviewWindow* overview;
        QDialog* detail;
        QToolButton* detailSearch;
        CounterLabel* detailCounter;  // none in TForm24
        QString detailAtShowing;      // after a search of "x" in the overview
        QString overviewAfterDetailSearch;
        QString detailAfterDetailSearch;
    };
    // The pairs differ on purpose. On opening, TForm34 shows the 3 of the overview's search where
    // the other counters show 5. After the detail search, the counters of TForm23 and TForm27
    // follow to 1, while the other overviews keep their own 3. Don't level these out into one
    // common rule.
    const Case cases[] = {
        {&f21, &f22, f22.SpeedButton1, f22.Label2, "5", "3", "1"},
        {&f23, &f24, f24.SpeedButton1, nullptr, "", "1", ""},
        {&f27, &f28, f28.SpeedButton1, f28.Label2, "5", "1", "1"},
        {&f31, &f34, f34.SpeedButton1, f34.Label2, "3", "3", "1"},
        {&f35, &f40, f40.SpeedButton1, f40.Label2, "5", "3", "1"},
    };
    for (const Case& c : cases) {
        const char* name = qPrintable(c.overview->objectName());
        QVERIFY(activate(c.overview));
        QVERIFY2(c.overview->Label2->text() == "5", name);
        search(*dlg, c.overview->SpeedButton1, QStringLiteral("x"));
        QVERIFY2(c.overview->Label2->text() == "3", name);
        QString atShowing, detailAfter, overviewAfter;
        // The texts are copied out and compared after the press. A failing QVERIFY returns only
        // from the function it stands in, and inside the callback that is the lambda, so the test
        // would run on.
        dlg->modal([&](QDialog* d) {
            QCOMPARE(d, c.detail);
            if (c.detailCounter) atShowing = c.detailCounter->text();
            // This search runs while the detail window is still open, so its input dialog opens on
            // top of that window.
            search(*dlg, c.detailSearch, QStringLiteral("xy"));
            if (c.detailCounter) detailAfter = c.detailCounter->text();
            overviewAfter = c.overview->Label2->text();
        });
        press(c.overview->SpeedButton2);
        QVERIFY2(atShowing == c.detailAtShowing, qPrintable(QString(name) + " " + atShowing));
        QVERIFY2(detailAfter == c.detailAfterDetailSearch, name);
        QVERIFY2(overviewAfter == c.overviewAfterDetailSearch, name);
        c.overview->close();
    }
    // The projects' detail view reloads every project; the overview then shows them all again under the
    // counter of its own search.
    QVERIFY(activate(&f35));
    search(*dlg, f35.SpeedButton1, QStringLiteral("x"));
    // The empty callback lets the detail window open and close with nothing done in it, so showing
    // it is the only cause of what follows.
    dlg->modal([](QDialog*) {});
    press(f35.SpeedButton2);
    QCOMPARE(f35.DBGrid1->model()->rowCount(), 5);
    QCOMPARE(f35.Label2->text(), QString("3"));
    f35.close();
}

void OverviewWindowsTest::sheetAndListPrintWhatTheQueryHolds() {
    WindowTestEnv env([](TestDb& db) {
        // The second row matches the search and has no AFA or BREGYSAR, which shows how empty
        // amounts print. Homok does not match and must stay out of the list.
        insertRows(db, "Bazisktg", {"NEV", "TIP", "EGYSAR", "AFA", "BREGYSAR", "FELVDAT"},
               {{"Cement", "Anyag", 100, 27, 127, "2024.02.03"},
                {"Cementes zsák", "Anyag", 12.5, QVariant(), QVariant(), "2024.02.04"},
                {"Homok", "Anyag", 5, 1, 6, "2024.02.05"}});
    });
    ScriptedDialogsScope dlg;
    // The reports are handed over as pointers and declared before the form, so they are destroyed
    // after it.
    TQuickReport38 sheet;
    TQuickReport39 list(&env.dm);
    TForm21 form;
    form.setReports(&sheet, &list);
    QVERIFY(activate(&form));
    search(*dlg, form.SpeedButton1, QStringLiteral("cem"));
    // The sheet prints the current record only. Moving to the second result proves that it follows
    // the cursor and does not take the first row.
    form.DBNavigator1->click(DbNavigator::Next);

    dlg->modal([](QDialog*) {});
    press(form.SpeedButton3);
    QCOMPARE(dlg->shown.last().kind, Kind::Modal);
    QCOMPARE(sheet.text("NEV"), QString("Cementes zsák"));
    QCOMPARE(sheet.text("EGYSAR"), QString("12,5"));
    QCOMPARE(sheet.text("AFA"), QString("0"));  // an empty amount prints as 0
    QCOMPARE(sheet.text("FELVDAT"), QString("2024.02.04"));

    // The list prints the search result, in its order, and nothing else.
    QStringList pages;
    // The pages are collected while the preview is open, after its layout has been finished, and
    // are searched only once it has closed.
    dlg->modal([&](QDialog* d) {
        auto* p = qobject_cast<ReportPreview*>(d);
        QVERIFY(p);
        p->finishLayout();
        for (const Page& page : p->pages()) pages << page.text();
    });
    press(form.SpeedButton4);
    const QString all = pages.join('\n');
    // "Cement" is also the start of "Cementes zsák". If that row came first, both searches would
    // give the same position and the strict comparison would fail, so this checks the order as
    // well.
    QVERIFY(all.indexOf("Cement") >= 0 && all.indexOf("Cementes zsák") > all.indexOf("Cement"));
    QVERIFY(!all.contains("Homok"));

    // A search that finds nothing: empty texts and 0 in the number places.
    search(*dlg, form.SpeedButton1, QStringLiteral("nincs ilyen"));
    dlg->modal([](QDialog*) {});
    // With no current record the sheet still opens. Nothing may remain in it from the record
    // printed earlier.
    press(form.SpeedButton3);
    QCOMPARE(sheet.text("NEV"), QString());
    QCOMPARE(sheet.text("BREGYSAR"), QString("0"));
    QCOMPARE(dlg->texts(Kind::Error), QStringList());
}

void OverviewWindowsTest::printsOpenOverTheWindowWhoseButtonWasPressed() {
    WindowTestEnv env([](TestDb& db) {
        for (const char* table : {"Bazisktg", "Bazismiktg", "PROJKTG", "Projmiktg", "Project"})
            insertRows(db, table, {"NEV"}, {{"Alfa"}});
    });
    ScriptedDialogsScope dlg;
    // Every overview gets a sheet and a list of its own, and its detail window prints through them
    // too, since setReports is called on the overviews alone.
    TQuickReport38 sheet21;
    TQuickReport39 list21(&env.dm);
    TQuickReport25 sheet23;
    TQuickReport26 list23(&env.dm);
    TQuickReport29 sheet27;
    TQuickReport30 list27(&env.dm);
    TQuickReport32 sheet31;
    TQuickReport33 list31(&env.dm);
    TQuickReport36 sheet35;
    TQuickReport180 list35(&env.dm);
    TForm21 f21;
    TForm22 f22(&f21);
    TForm23 f23;
    TForm24 f24(&f23);
    TForm27 f27;
    TForm28 f28(&f27);
    TForm31 f31;
    TForm34 f34(&f31);
    TForm35 f35;
    TForm40 f40(&f35);
    f21.setReports(&sheet21, &list21);
    f23.setReports(&sheet23, &list23);
    f27.setReports(&sheet27, &list27);
    f31.setReports(&sheet31, &list31);
    f35.setReports(&sheet35, &list35);
    // Only the detail's print buttons are listed, as those of the overview are reached through
    // OverviewWindow itself.
    struct Case {
        OverviewWindow* overview;
        QDialog* detail;
        QToolButton* sheet;  // the detail view's buttons
        QToolButton* list;
    };
    const Case cases[] = {{&f21, &f22, f22.SpeedButton3, f22.SpeedButton4},
                          {&f23, &f24, f24.SpeedButton3, f24.SpeedButton4},
                          {&f27, &f28, f28.SpeedButton3, f28.SpeedButton4},
                          {&f31, &f34, f34.SpeedButton3, f34.SpeedButton4},
                          {&f35, &f40, f40.SpeedButton3, f40.SpeedButton4}};
    for (const Case& c : cases) {
        const QString name = c.overview->objectName();
        QStringList over;  // the window under each preview, by name
        // Notes the name of the window that the preview belongs to. A preview without a parent is
        // noted as "-", so it shows up in the comparison instead of going missing.
        auto look = [&](QDialog* preview) {
            QVERIFY(qobject_cast<ReportPreview*>(preview));
            over << (preview->parentWidget() ? preview->parentWidget()->objectName() : QStringLiteral("-"));
        };
        QVERIFY(activate(c.overview));
        dlg->modal(look);
        press(c.overview->SpeedButton3);
        dlg->modal(look);
        press(c.overview->SpeedButton4);
        // The callbacks nest: while the detail window is open, one look is queued before each of
        // its print buttons. The names therefore arrive in the order of the presses.
        dlg->modal([&](QDialog*) {
            dlg->modal(look);
            press(c.sheet);
            dlg->modal(look);
            press(c.list);
        });
        press(c.overview->SpeedButton2);
        c.overview->close();
        const QString detail = c.detail->objectName();
        // Two previews over the overview, then two over the detail window. Had the detail's prints
        // opened over the overview, they would lie behind the modal window in use, and its name
        // would stand here four times.
        QCOMPARE(over, (QStringList{name, name, detail, detail}));
    }
    QCOMPARE(dlg->texts(Kind::Error), QStringList());
}

void OverviewWindowsTest::projectsPairLinksTheCostTablesWhileOpen() {
    WindowTestEnv env([](TestDb& db) {
        insertRows(db, "Project", {"NEV"}, {{"Híd"}, {"Út"}});
        // The cost rows belong to a project by name, PROJNEV matching the project's NEV: two for
        // Híd and one for Út.
        insertRows(db, "PROJKTG", {"PROJNEV", "NEV"}, {{"Híd", "Cement"}, {"Híd", "Homok"}, {"Út", "Aszfalt"}});
        insertRows(db, "Projmiktg", {"PROJNEV", "NEV"}, {{"Út", "Gépkezelő"}});
    });
    ScriptedDialogsScope dlg;
    TForm35 form;
    QVERIFY(activate(&form));
    // Opening the window is enough to narrow the shared cost tables to the current project, before
    // any move is made.
    QCOMPARE(env.dm.tbl_Projktg->recordCount(), 2);  // Híd's costs
    QCOMPARE(env.dm.tbl_Projmiktg->recordCount(), 0);
    form.DBNavigator1->click(DbNavigator::Next);
    // Moving to Út narrows both tables again: Aszfalt in one, Gépkezelő in the other.
    QCOMPARE(env.dm.tbl_Projktg->recordCount(), 1);
    QCOMPARE(env.dm.tbl_Projmiktg->recordCount(), 1);
    form.close();
    // Closed: every reader of the cost tables sees every row again.
    QCOMPARE(env.dm.tbl_Projktg->recordCount(), 3);
    QCOMPARE(env.dm.tbl_Projmiktg->recordCount(), 1);
    // The link is gone altogether, not just without effect, and the projects' query is closed.
    QVERIFY(!env.dm.tbl_Projktg->master());
    QVERIFY(!env.dm.Qry_Project->active());
    // Esc closes it the same way.
    QVERIFY(activate(&form));
    QCOMPARE(env.dm.tbl_Projktg->recordCount(), 2);
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(!form.isVisible());
    QCOMPARE(env.dm.tbl_Projktg->recordCount(), 3);
}

void OverviewWindowsTest::projectDetailFollowsEveryMove() {
    WindowTestEnv env([](TestDb& db) {
        // Híd's numbers cover the cases of a share: 1000 of 3000 is 33,33%, 5000 of 1250 is 400%
        // and is not capped, and with no total planned there is no share. Út has planned amounts
        // of 0, which must not be divided by.
        insertRows(db, "Project", {"NEV", "TARGY", "TSTARTDAT", "TERVKTG", "TERVMIKTG", "TERVOSSZKTG", "AKTKTG", "AKTMIKTG", "AKTOSSZKTG"},
               {{"Híd", "Felújítás", "2024.01.02", 3000, 1250, QVariant(), 1000, 5000, 1}, {"Út", "Aszfalt", QVariant(), 0, 0, 0, 500, 0, 500}});
        insertRows(db, "PROJKTG", {"PROJNEV", "NEV"}, {{"Híd", "Cement"}, {"Híd", "Homok"}, {"Út", "Aszfalt"}});
    });
    ScriptedDialogsScope dlg;
    TForm35 overview;
    TForm40 detail(&overview);
    QVERIFY(activate(&overview));
    dlg->modal([&](QDialog*) {
        // Label2 counts the projects and Label32 the cost rows of the current one. Both are 2
        // here, and only the second changes after the move to Út.
        QCOMPARE(detail.Label2->text(), QString("2"));
        QCOMPARE(detail.Label6->text(), QStringLiteral("Híd"));
        QCOMPARE(detail.Label8->text(), QStringLiteral("Felújítás"));
        QCOMPARE(detail.Label15->text(), QStringLiteral("2024.01.02"));
        QCOMPARE(detail.Label20->text(), QStringLiteral("3000"));
        QCOMPARE(detail.Label22->text(), QStringLiteral("0"));  // empty shows as 0
        QCOMPARE(detail.Label29->text(), QStringLiteral("33,33%"));
        QCOMPARE(detail.Label30->text(), QStringLiteral("400%"));
        // An empty plan shows as 0 among the amounts, but its share is an empty text, not "0%".
        QCOMPARE(detail.Label31->text(), QString());  // nothing planned
        QCOMPARE(detail.Label32->text(), QString("2"));
        QCOMPARE(detail.DBGrid1->model()->rowCount(), 2);
        // The caption is in the accessible name only, so a screen reader says what the percentage
        // is of although the screen shows just the value.
        QCOMPARE(detail.Label29->accessibleName(), QStringLiteral("Felhasználva (aktuális költség): 33,33%"));
        QCOMPARE(detail.Label30->accessibleName(),
                 QStringLiteral("Felhasználva (aktuális munkaidő költség): 400%"));
        // The shares show as values alone: no caption of theirs is on the screen.
        for (QLabel* l : detail.findChildren<QLabel*>())
            QVERIFY2(!l->isVisible() || !l->text().startsWith(QStringLiteral("Felhaszn")), qPrintable(l->objectName()));
        // Every label has to be filled again, including those with nothing to show now: an empty
        // start date and an empty share must replace Híd's values.
        detail.DBNavigator1->click(DbNavigator::Next);
        QCOMPARE(detail.Label6->text(), QStringLiteral("Út"));
        QCOMPARE(detail.Label15->text(), QString());
        QCOMPARE(detail.Label26->text(), QStringLiteral("500"));
        QCOMPARE(detail.Label29->text(), QString());  // planned 0: no share
        QCOMPARE(detail.Label32->text(), QString("1"));
        // Column 2 of the cost grid holds the cost's name, and only Út's row is left in it.
        QCOMPARE(gridColumn(detail.DBGrid1, 2), QStringList{"Aszfalt"});
    });
    press(overview.SpeedButton2);
    QCOMPARE(dlg->texts(Kind::Error), QStringList());
}

void OverviewWindowsTest::chartButtonFiltersTheHistory() {
    WindowTestEnv env([](TestDb& db) {
        insertRows(db, "Project", {"NEV"}, {{"Híd"}, {"O'Neill út"}});
        // The apostrophe in the second name would end a quoted text in the filter too early if it
        // were put in unescaped.
        insertRows(db, "Projosszktg", {"PROJNEV", "AKTKTG", "FELHDAT"},
               {{"O'Neill út", 100, "2024.01.01"}, {"O'Neill út", 200, "2024.01.02"}, {"Más", 5, "2024.01.03"}});
    });
    ScriptedDialogsScope dlg;
    TForm35 form;
    QDialog chart;
    chart.setObjectName("TForm41");
    // The form only shows the window it is given, so a plain dialog with an object name is enough
    // here.
    form.setChartWindow(&chart);
    QVERIFY(activate(&form));
    press(form.SpeedButton5);  // Híd has no history rows
    // The message is the only dialog, so the chart did not open. The count below shows that the
    // attempt left no filter on the history.
    QCOMPARE(dlg->texts(), QStringList{kNoHistory});
    QCOMPARE(env.dm.tbl_Projosszktg->recordCount(), 3);

    form.DBNavigator1->click(DbNavigator::Next);
    // -1 is no possible count, so the check below also fails if the chart was never shown.
    int rowsWhileShown = -1;
    dlg->modal([&](QDialog* d) {
        QCOMPARE(d, &chart);
        // Read while the chart is open, because the filter is taken off once it closes. Two of the
        // three rows belong to O'Neill út.
        rowsWhileShown = env.dm.tbl_Projosszktg->recordCount();
    });
    press(form.SpeedButton5);
    QCOMPARE(rowsWhileShown, 2);
    QVERIFY(!env.dm.tbl_Projosszktg->filtered());
    QCOMPARE(env.dm.tbl_Projosszktg->recordCount(), 3);
}

void OverviewWindowsTest::detailBoxesFollowTheQuery() {
    WindowTestEnv env([](TestDb& db) {
        // The second row leaves BRAR and LEIRAS empty, so that moving to it shows whether a box is
        // cleared or keeps the former value.
        insertRows(db, "PROJKTG", {"PROJNEV", "NEV", "BRAR", "FELHDAT", "LEIRAS"},
               {{"Híd", "Cement", 127, "2024.01.01", "első sor\r\nmásodik sor"}, {"Út", "Aszfalt", QVariant(), "2024.01.02", QVariant()}});
    });
    ScriptedDialogsScope dlg;
    TForm27 overview;
    TForm28 detail(&overview);
    QVERIFY(activate(&overview));
    // Finds a box by its column through the object name. It returns a plain QWidget because long
    // texts are in a QPlainTextEdit and the others in a QLineEdit.
    auto box = [&](const char* column) { return detail.findChild<QWidget*>(QStringLiteral("DBEdit_") + column); };
    dlg->modal([&](QDialog*) {
        QCOMPARE(qobject_cast<QLineEdit*>(box("NEV"))->text(), QString("Cement"));
        QCOMPARE(qobject_cast<QLineEdit*>(box("BRAR"))->text(), QString("127"));
        // The text is stored with \r\n, while the box gives its lines back with \n alone.
        QCOMPARE(qobject_cast<QPlainTextEdit*>(box("LEIRAS"))->toPlainText(), QString("első sor\nmásodik sor"));
        QCOMPARE(box("NEV")->accessibleName(), QString("Költség név"));
        detail.DBNavigator1->click(DbNavigator::Next);
        QCOMPARE(qobject_cast<QLineEdit*>(box("NEV"))->text(), QString("Aszfalt"));
        // An empty amount stays empty in a box, unlike on the printed sheet, where it becomes 0.
        QCOMPARE(qobject_cast<QLineEdit*>(box("BRAR"))->text(), QString());
        // Enter moves from box to box.
        box("PROJNEV")->setFocus();
        QTest::keyClick(box("PROJNEV"), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), box("NEV"));
    });
    press(overview.SpeedButton2);
    // Moving in the detail view moved the overview's grid too: they share the query.
    QCOMPARE(overview.DBGrid1->currentIndex().row(), 1);
    QCOMPARE(dlg->texts(Kind::Error), QStringList());
}

void OverviewWindowsTest::keyboardReachesAndPressesTheBar() {
    WindowTestEnv env([](TestDb& db) { insertRows(db, "Bazisktg", {"NEV"}, {{"Cement"}, {"Homok"}}); });
    ScriptedDialogsScope dlg;
    TForm21 form;
    TForm22 detail(&form);
    QVERIFY(activate(&form));
    // Tab reaches the bar's buttons; Enter presses the one that has the focus.
    QSet<QWidget*> reached;
    // Twelve steps are more than the five buttons need, because Tab stops at other widgets as
    // well. Collecting the stops in a set leaves their order free.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    // The casts give the list one element type, which the range needs as the buttons are not all
    // declared alike.
    for (QWidget* b : {static_cast<QWidget*>(form.SpeedButton1), static_cast<QWidget*>(form.SpeedButton3),
                       static_cast<QWidget*>(form.SpeedButton4), static_cast<QWidget*>(form.SpeedButton2),
                       static_cast<QWidget*>(form.BitBtn1)})
        QVERIFY2(reached.contains(b), qPrintable(b->objectName()));
    form.SpeedButton1->setFocus(Qt::TabFocusReason);
    dlg->input(QStringLiteral("hom"));
    QTest::keyClick(form.SpeedButton1, Qt::Key_Return);
    QCOMPARE(form.Label2->text(), QString("1"));
    form.SpeedButton2->setFocus(Qt::TabFocusReason);
    dlg->modal([](QDialog*) {});
    // Key_Enter is the key of the numeric pad and Key_Return the main one. Both have to press a
    // button.
    QTest::keyClick(form.SpeedButton2, Qt::Key_Enter);
    // For a modal window the text recorded is its object name, so this tells which window opened.
    QCOMPARE(dlg->shown.last().text, QString("TForm22"));
    form.BitBtn1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.BitBtn1, Qt::Key_Return);
    QVERIFY(!form.isVisible());
    // Closing from the keyboard also closes the query, so the window leaves nothing open behind
    // it.
    QVERIFY(!env.dm.qry_Bazisktg->active());
    // Restoring a minimised window is no new showing: the search result stays.
    QVERIFY(activate(&form));
    dlg->input(QStringLiteral("hom"));
    press(form.SpeedButton1);
    form.showMinimized();
    form.showNormal();
    QCoreApplication::processEvents();
    // Had the restoring counted as a new showing, the query would have been loaded afresh and the
    // counter would read 2.
    QCOMPARE(form.Label2->text(), QString("1"));
    QCOMPARE(form.DBGrid1->model()->rowCount(), 1);
}

void OverviewWindowsTest::screenReadersReadBoxesAndCountersByCaption() {
    WindowTestEnv env([](TestDb& db) {
        for (const char* table : {"Bazisktg", "Bazismiktg", "PROJKTG", "Projmiktg"}) insertRows(db, table, {"NEV"}, {{"Alfa"}});
    });
    ScriptedDialogsScope dlg;
    // Accessibility is normally switched on when an assistive program asks for it. None does in a
    // test, so it is switched on here.
    QAccessible::setActive(true);
    TForm21 f21;
    TForm22 f22(&f21);
    TForm23 f23;
    TForm24 f24(&f23);
    TForm27 f27;
    TForm28 f28(&f27);
    TForm31 f31;
    TForm34 f34(&f31);
    const std::pair<OverviewWindow*, DetailWindow*> pairs[] = {{&f21, &f22}, {&f23, &f24}, {&f27, &f28}, {&f31, &f34}};
    for (const auto& [overview, detail] : pairs) {
        QVERIFY(activate(overview));
        // The name has to hold both the caption and the number, since the label's own text is the
        // bare number.
        QCOMPARE(QAccessible::queryAccessibleInterface(overview->Label2)->text(QAccessible::Name),
                 QStringLiteral("Tárolt rekordok száma: 1"));
        // A structured binding cannot be captured by a lambda in C++17, so detail is copied into a
        // capture of its own.
        dlg->modal([&, detail = detail](QDialog*) {
            // The captions come from the labels' buddies, the link that also ties a label to its
            // box for keyboard shortcuts. The expected names thus follow the window's own texts.
            QHash<QWidget*, QString> captions;
            for (QLabel* label : detail->findChildren<QLabel*>())
                if (label->buddy()) captions[label->buddy()] = label->text();
            // A box that no label points to gets "?" as its expected name, so it fails the
            // comparison even when its own name is empty too.
            for (QWidget* box : detail->boxes)
                QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name), captions.value(box, "?"));
        });
        press(overview->SpeedButton2);
        overview->close();
    }
}

QTEST_MAIN(OverviewWindowsTest)
#include "overview_windows_test.moc"
