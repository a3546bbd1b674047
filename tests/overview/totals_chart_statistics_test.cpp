// The aggregated project data with its report and chart, and the statistics: the figures, what the
// report prints, and two workstations showing statistics at the same time.
#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "accounts.h"
#include "chart_window.h"
#include "connection.h"
#include "data_grid.h"
#include "db_navigator.h"
#include "overview_windows.h"
#include "project_figures.h"
#include "project_totals_window.h"
#include "report_preview.h"
#include "report_templates.h"
#include "statistics_window.h"
#include "window_parts.h"
#include "window_test_env.h"

using namespace zormina;
using namespace zormina::test;
using Kind = ScriptedDialogs::Kind;

namespace {


// The order is a contract: each row of totalsAndShares_data lists its amounts in it, and they are
// inserted under these columns right after NEV.
const QStringList kAmounts = {"TERVKTG", "TERVMIKTG", "TERVOSSZKTG", "AKTKTG", "AKTMIKTG", "AKTOSSZKTG"};

// Turns a series into one text per point, so that number, order and values compare in one step and
// a failure shows which point differs. A point (1, 150) becomes "1:150".
QStringList pointValues(QLineSeries* s) {
    QStringList l;
    for (const QPointF& p : s->points()) l << QStringLiteral("%1:%2").arg(p.x()).arg(p.y());
    return l;
}

// Reads the rows by number and joins columns A and B as "caption = value", so a figure can be
// looked up with its caption, wherever it stands in the table.
QStringList rowsOf(Dataset& d) {
    QStringList l;
    for (int r = 0; r < d.recordCount(); ++r) l << d.viewValue(r, d.fieldIndex("A")).toString() + " = " + d.viewValue(r, d.fieldIndex("B")).toString();
    return l;
}

// Shows each modal window in its own event loop, as the program does, and runs the window's script
// from that loop.
class ModalLoopDialogs : public ScriptedDialogs {
public:
    int execModal(QDialog* dialog) override {
        shown.push_back({Kind::Modal, dialog->windowTitle(), dialog->objectName()});
        std::function<void(QDialog*)> script;
        if (!modals.empty()) {
            script = std::move(modals.front());
            modals.pop_front();
        }
        QTimer::singleShot(0, dialog, [dialog, script] {
            if (script) script(dialog);
            dialog->reject();
        });
        return dialog->exec();
    }
};

}  // namespace

class TotalsChartStatisticsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void totalsAndShares_data();
    void totalsAndShares();
    void totalsReportHeaderAndLinks();
    void totalsShownWhileTheServerIsDownComeWithRefresh();
    void chartTitlesAndPoints();
    void chartShowsWholeDatesSideBySide();
    void chartOfFewOrOddRows_data();
    void chartOfFewOrOddRows();
    void chartOfAVeryLongHistory();
    void chartShownAgainShowsOnlyItsOwnTexts();
    void statisticsFigures26();
    void smallestAndLargest_data();
    void smallestAndLargest();
    void datesAndGroupsAsTheStatementsGiveThem_data();
    void datesAndGroupsAsTheStatementsGiveThem();
    void statisticsWindowAndReport();
    void twoWorkstationsKeepTheirOwnFigures();
    void aSessionLostWhileTheFiguresAreWorkedOutLeaves26Rows();
    void aReaderSeesAndSavesTheChartAndTheStatistics();
    void anAccountThatMayNotMakeTheWorkTableIsToldAndShownNoOtherRows();

private:
    // Belongs to the test object, so the directory outlives every test function and is removed
    // with the object.
    QTemporaryDir dir_;
};

// Qt Test calls this once before the test functions and runs none of them if it fails. The ini
// path and the current directory are set here, before any window exists, so files with relative
// names land in the temporary directory.
void TotalsChartStatisticsTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
    QVERIFY(QDir::setCurrent(dir_.path()));
}

void TotalsChartStatisticsTest::totalsAndShares_data() {
    QTest::addColumn<QList<QVariantList>>("projects");  // TERVKTG, TERVMIKTG, TERVOSSZKTG, AKTKTG, AKTMIKTG, AKTOSSZKTG
    QTest::addColumn<QStringList>("sums");
    QTest::addColumn<QStringList>("shares");
    // The shares are spent over planned: 1500 / 4000 = 37,5%, 50 / 200 = 25%, and 1550 / 4200 =
    // 36,904...%, shown with one decimal as 36,9%. The empty planned amount of the second project
    // counts as 0 in the sum 200.
    QTest::newRow("spent") << QList<QVariantList>{{1000, 200, 1200, 500, 50, 550}, {3000, QVariant(), 3000, 1000, 0, 1000}}
                           << QStringList{"4000", "200", "4200", "1500", "50", "1550"}
                           << QStringList{"37,5%", "25%", "36,9%"};
    // With a planned sum of 0 there is nothing to divide by, so the share stays empty while the
    // spent sums 510, 20 and 530 are still shown.
    QTest::newRow("nothing planned") << QList<QVariantList>{{0, 0, 0, 500, 20, 520}, {QVariant(), 0, 0, 10, 0, 10}}
                                     << QStringList{"0", "0", "0", "510", "20", "530"} << QStringList{"", "", ""};
    // A spent sum of 0 leaves the share empty too, although 0 / 100 could be computed: the window
    // does not show "0%".
    QTest::newRow("nothing spent") << QList<QVariantList>{{100, 100, 200, 0, QVariant(), 0}}
                                   << QStringList{"100", "100", "200", "0", "0", "0"} << QStringList{"", "", ""};
}

void TotalsChartStatisticsTest::totalsAndShares() {
    QFETCH(QList<QVariantList>, projects);
    QFETCH(QStringList, sums);
    QFETCH(QStringList, shares);
    WindowTestEnv env([&](TestDb& db) {
        QList<QVariantList> rows;
        int n = 0;
        // Taken by value, because the name is put in front of the amounts and the fetched test
        // data stays as it is.
        for (QVariantList p : projects) {
            p.prepend(QStringLiteral("Projekt %1").arg(++n));
            rows << p;
        }
        insertRows(db, "Project", QStringList{"NEV"} + kAmounts, rows);
        // One material booking and no row in Projmiktg: the two booking counters below must
        // differ, 1 and 0, so that a mix-up of them would show.
        insertRows(db, "PROJKTG", {"PROJNEV", "NEV"}, {{"Projekt 1", "Cement"}});
    });
    ScriptedDialogsScope dlg;
    TForm42 form;
    QVERIFY(activate(&form));
    const QString count = QString::number(projects.size());
    QCOMPARE(form.Label2->text(), count);
    QCOMPARE(form.Label6->text(), count);
    QCOMPARE(form.Label8->text(), count);
    QCOMPARE(form.Label32->text(), QString("1"));
    QCOMPARE(form.Label33->text(), QString("0"));
    // The labels are listed in the order of kAmounts: three planned sums, then three spent ones.
    const QStringList got = {form.Label20->text(), form.Label21->text(), form.Label22->text(),
                             form.Label26->text(), form.Label27->text(), form.Label28->text()};
    QCOMPARE(got, sums);
    QCOMPARE((QStringList{form.Label29->text(), form.Label30->text(), form.Label31->text()}), shares);
    QCOMPARE(form.Label20->accessibleName(), QStringLiteral("Tervezett költségek: ") + sums[0]);
    // The shares show as values alone, each read with the amount it belongs to.
    QCOMPARE(form.Label31->accessibleName(), QStringLiteral("Felhasználva (aktuális összes költség): ") + shares[2]);
    for (QLabel* l : form.findChildren<QLabel*>())
        QVERIFY2(!l->isVisible() || !l->text().startsWith(QStringLiteral("Felhaszn")), qPrintable(l->objectName()));
    // The pass over the projects ends on the last one.
    QCOMPARE(env.dm.tbl_Project->recNo(), projects.size() - 1);
}

// Checks the report's header texts, its split into pages by project, and that the links it sets on
// the shared tables while printing are gone afterwards.
void TotalsChartStatisticsTest::totalsReportHeaderAndLinks() {
    WindowTestEnv env([](TestDb& db) {
        // Planned material cost is 0 in both projects while 500 + 70 = 570 is spent, so that share
        // cannot be formed. For labour 50 of 100 is spent, which gives the 50% expected below.
        insertRows(db, "Project", QStringList{"NEV"} + kAmounts, {{"Híd", 0, 100, 100, 500, 50, 550}, {"Út", 0, 0, 0, 70, 0, 70}});
        insertRows(db, "PROJKTG", {"PROJNEV", "NEV", "BRAR"}, {{"Híd", "Cement", 500}, {"Út", "Aszfalt", 70}});
        insertRows(db, "Projmiktg", {"PROJNEV", "NEV", "AR"}, {{"Híd", "Ács", 50}});
    });
    ScriptedDialogsScope dlg;
    // Declared before the form that gets its address, so it is destroyed after the form.
    TQuickReport43 report(&env.dm);
    TForm42 form;
    form.setReport(&report);
    QVERIFY(activate(&form));
    QStringList pages;
    int costsWhilePrinting = -1;
    // Runs while the preview is open. The pages and the record count are copied out here, because
    // the preview is gone and the tables are released once press returns.
    dlg->modal([&](QDialog* d) {
        auto* p = qobject_cast<ReportPreview*>(d);
        QVERIFY(p);
        p->finishLayout();
        for (const Page& page : p->pages()) pages << page.text();
        costsWhilePrinting = env.dm.tbl_Projktg->recordCount();
    });
    press(form.SpeedButton3);
    QCOMPARE(report.text("TERVKTG"), QString("0"));
    QCOMPARE(report.text("AKTKTG"), QStringLiteral("570   -   "));  // no share: the separator ends it
    QCOMPARE(report.text("AKTMIKTG"), QStringLiteral("50   -   50%"));
    QCOMPARE(pages.size(), 2);  // a page per project
    // Each page holds the bookings of its own project only; a lost link between project and costs
    // would print Cement and Aszfalt on both pages.
    QVERIFY(pages[0].contains("Cement") && !pages[0].contains("Aszfalt"));
    QVERIFY(pages[1].contains("Aszfalt") && !pages[1].contains("Ács"));
    QCOMPARE(costsWhilePrinting, 1);  // the report's walk ended on Út, with its one cost
    // After the preview the grids show every row again.
    QCOMPARE(form.DBGrid2->model()->rowCount(), 2);
    QCOMPARE(form.DBGrid3->model()->rowCount(), 1);
    // The cost table is used by the windows as well. A master left on it would keep them limited
    // to the costs of one project.
    QVERIFY(!env.dm.tbl_Projktg->master());
}

void TotalsChartStatisticsTest::totalsShownWhileTheServerIsDownComeWithRefresh() {
    // The window opens while the server is down and the session gone: the figures cannot be worked
    // out, which the program says. "Frissítés" while it is still down says so again; once the
    // server is back, it works every figure out.
    ProxiedWindowTestEnv env;
    insertRows(env.db, "Project", QStringList{"NEV"} + kAmounts,
               {{"Híd", 1000, 200, 1200, 500, 50, 550}, {"Út", 3000, QVariant(), 3000, 1000, 0, 1000}});
    insertRows(env.db, "PROJKTG", {"PROJNEV", "NEV"}, {{"Híd", "Cement"}, {"Út", "Aszfalt"}});
    insertRows(env.db, "Projmiktg", {"PROJNEV", "NEV"}, {{"Híd", "Ács"}});
    for (Table* t : env.dm.serverTables()) t->refresh();
    QCOMPARE(env.dm.tbl_Project->recordCount(), 2);
    env.proxy.setServerDown(true);
    env.db.run(QStringLiteral("KILL %1").arg(env.dm.UniConnection2->threadId()));

    ScriptedDialogsScope dlg;
    TForm42 form;
    QVERIFY(activate(&form));
    auto figures = [&] {
        return QStringList{form.Label20->text(), form.Label21->text(), form.Label22->text(),
                           form.Label26->text(), form.Label27->text(), form.Label28->text(),
                           form.Label29->text(), form.Label30->text(), form.Label31->text()};
    };
    auto toldUnreachable = [&] {
        const QStringList errors = dlg->texts(Kind::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(QStringLiteral("A kapcsolat az adatbázis-kiszolgálóval megszakadt")) ||
                     errors[0].startsWith(QStringLiteral("Az adatbázis-kiszolgáló nem érhető el")),
                 qPrintable(errors[0]));
        QCOMPARE(dlg->texts(Kind::Question), QStringList());
    };
    toldUnreachable();
    const QStringList empty(9);
    QCOMPARE(figures(), empty);

    QToolButton* refresh = form.DBNavigator1->button(DbNavigator::Refresh);
    dlg->clear();
    press(refresh);
    toldUnreachable();
    QCOMPARE(figures(), empty);
    QVERIFY(form.isVisible());

    // Another workstation adds a project meanwhile; the figures are those the server holds then.
    insertRows(env.db, "Project", QStringList{"NEV"} + kAmounts, {{"Vasút", 1000, 0, 1000, 0, 0, 0}});
    env.proxy.setServerDown(false);
    dlg->clear();
    press(refresh);
    QCOMPARE(dlg->shown.size(), 0);
    QCOMPARE(figures(), (QStringList{"5000", "200", "5200", "1500", "50", "1550", "30%", "25%", "29,81%"}));
    for (CounterLabel* l : {form.Label2, form.Label6, form.Label8}) QCOMPARE(l->text(), QString("3"));
    QCOMPARE(form.Label32->text(), QString("2"));
    QCOMPARE(form.Label33->text(), QString("1"));
    QCOMPARE(form.DBGrid2->model()->rowCount(), 2);
    // The pass over the projects ends on the last one, as at the window's showing.
    QCOMPARE(env.dm.tbl_Project->recNo(), 2);
    form.close();
}

// Follows one booking history through the chart from two windows: all projects from the aggregated
// window, a single one from the projects overview.
void TotalsChartStatisticsTest::chartTitlesAndPoints() {
    WindowTestEnv env([](TestDb& db) {
        insertRows(db, "Project", {"NEV"}, {{"Híd"}, {"Út"}});
        insertRows(db, "Projosszktg", {"PROJNEV", "AKTKTG", "AKTMIKTG", "AKTOSSZKTG", "FELHDAT"},
               {{"Híd", 100, QVariant(), 100, "2024.01.01"},
                {"Út", QVariant(), 40, 40, "2024.01.02"},
                {"Híd", 150, 0, 150, "2024.01.03"},
                {"Híd", 150, 25, 175, "2024.01.04"}});
    });
    ScriptedDialogsScope dlg;
    // Declared before the two windows that share it, so neither is left with a pointer to a
    // destroyed chart.
    TForm41 chart;
    TForm42 totals;
    totals.setChartWindow(&chart);
    TForm35 projects;
    projects.setChartWindow(&chart);
    QVERIFY(activate(&totals));
    QString title;
    QStringList s1, s2, s3, labels2;
    // Used for both presses. It overwrites the captured variables each time, so the checks after a
    // press see that showing only.
    auto look = [&](QDialog*) {
        title = chart.chart()->title();
        s1 = pointValues(chart.Series1);
        s2 = pointValues(chart.Series2);
        s3 = pointValues(chart.Series3);
        labels2 = chart.pointLabels(1);
    };
    dlg->modal(look);
    press(totals.SpeedButton5);
    QCOMPARE(title, QStringLiteral("Projektek költségei"));
    // Each series numbers its own points; 0 and empty values add none.
    QCOMPARE(s1, (QStringList{"0:100", "1:150", "2:150"}));
    // The second series comes from AKTMIKTG: empty, 40, 0, 25. Only 40 and 25 become points,
    // numbered 0 and 1, and their labels must be the dates of the second and fourth booking, not
    // of the first two.
    QCOMPARE(s2, (QStringList{"0:40", "1:25"}));
    QCOMPARE(labels2, (QStringList{"2024.01.02", "2024.01.04"}));
    QCOMPARE(s3.size(), 4);
    QCOMPARE(chart.Series1->name(), QStringLiteral("Ktg."));
    QCOMPARE(chart.Series2->name(), QStringLiteral("M. idő ktg."));
    QCOMPARE(chart.Series3->name(), QStringLiteral("Össsz. ktg."));
    totals.close();

    // From the projects overview: one project's rows, under its name.
    QVERIFY(activate(&projects));
    dlg->modal(look);
    press(projects.SpeedButton5);
    QCOMPARE(title, QStringLiteral("Költségek - Híd"));
    // Only Híd's totals are left: 100, 150 and 175, renumbered from 0. The 40 booked on Út is
    // missing.
    QCOMPARE(s3, (QStringList{"0:100", "1:150", "2:175"}));
    // All four bookings are visible again, so the restriction to one project did not outlast the
    // chart.
    QCOMPARE(env.dm.tbl_Projosszktg->recordCount(), 4);
    projects.close();

    // An empty history: the aggregated window's message and no chart.
    env.db.run("DELETE FROM Projosszktg");
    // The rows were deleted by plain SQL past the data set, which has to be read again to notice
    // it.
    env.dm.tbl_Projosszktg->refresh();
    QVERIFY(activate(&totals));
    dlg->clear();
    press(totals.SpeedButton5);
    QCOMPARE(dlg->texts(), QStringList{QStringLiteral("Nincsenek költség adatok rögzítve !")});
}

// Draws the chart at three sizes and checks the date labels themselves: whole, inside the view,
// not overlapping, evenly spaced and reaching to the end of the points.
void TotalsChartStatisticsTest::chartShowsWholeDatesSideBySide() {
    // Forty bookings, three a day: the dates repeat. Small amounts: the value axis' labels are narrow
    // and leave the first date little room on the left.
    QList<QVariantList> rows;
    QSet<QString> dates;
    for (int i = 0; i < 40; ++i) {
        // Integer division gives three bookings the same day: i = 0 to 2 fall on 2024.01.30, i = 3
        // to 5 on 2024.01.31, and i = 39 alone on 2024.02.12, so the dates also cross a month's
        // end.
        const QString date = QDate(2024, 1, 30).addDays(i / 3).toString(QStringLiteral("yyyy.MM.dd"));
        dates << date;
        // The first amount is never 0, so the first series has a point for each of the 40
        // bookings. Every fourth AKTMIKTG is 0 and adds no point to the second series.
        rows << QVariantList{QStringLiteral("Híd"), 0.5 + 0.01 * i, i % 4 ? 0.1 : 0, 0.5 + 0.02 * i, date};
    }
    WindowTestEnv env([&](TestDb& db) {
        insertRows(db, "Project", {"NEV"}, {{"Híd"}});
        insertRows(db, "Projosszktg", {"PROJNEV", "AKTKTG", "AKTMIKTG", "AKTOSSZKTG", "FELHDAT"}, rows);
    });
    ScriptedDialogsScope dlg;
    TForm41 chart;
    TForm42 totals;
    totals.setChartWindow(&chart);
    QVERIFY(activate(&totals));
    QList<int> shownAt;
    dlg->modal([&](QDialog*) {
        QCOMPARE(chart.pointLabels(0).size(), 40);
        for (QAbstractAxis* axis : chart.chart()->axes(Qt::Horizontal))
            QVERIFY(!axis->labelsVisible() || axis->labelsColor().alpha() == 0);  // no numbers under the dates
        // The sizes grow, which the last check of this test relies on.
        for (const QSize size : {QSize(420, 320), QSize(900, 560), QSize(1800, 900)}) {
            chart.resize(size);
            // Lets the resize reach the chart, and the grab after it forces a paint, so that the
            // labels read next belong to the new size. The picture itself is not needed.
            QApplication::processEvents();
            chart.Chart1->grab();
            const auto labels = chart.dateLabels();
            const QString at = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            QVERIFY2(labels.size() >= 2, qPrintable(at));
            const QRectF view = chart.Chart1->viewport()->rect();
            for (qsizetype i = 0; i < labels.size(); ++i) {
                const auto& l = labels[i];
                // The whole use date of its point, nothing added.
                QCOMPARE(l.text, chart.pointLabels(0)[l.point]);
                QVERIFY2(dates.contains(l.text), qPrintable(at + ": " + l.text));
                QCOMPARE(l.text.size(), 10);
                QVERIFY2(view.contains(l.rect), qPrintable(at + ": " + l.text));
                // The rectangle must be at least as wide as the text in the axis' font; otherwise
                // a date could be cut off although its text is complete.
                QVERIFY(l.rect.width() >= QFontMetricsF(chart.chart()->axes(Qt::Horizontal)[0]->labelsFont())
                                                .horizontalAdvance(l.text));
                // Compares each label with those before it, so each pair is tested once.
                for (qsizetype j = 0; j < i; ++j)
                    QVERIFY2(!labels[j].rect.intersects(l.rect),
                             qPrintable(QStringLiteral("%1: %2 over %3").arg(at).arg(l.point).arg(labels[j].point)));
            }
            // Every k-th point, from the first.
            QCOMPARE(labels[0].point, 0);
            const int step = labels.size() > 1 ? labels[1].point - labels[0].point : 1;
            for (qsizetype i = 1; i < labels.size(); ++i) QCOMPARE(labels[i].point - labels[i - 1].point, step);
            // The labels must run on to the end: one more step has to lead past point 39. With a
            // step of 7 the last label is at 35, and 35 + 7 = 42.
            QVERIFY(labels.last().point + step >= 40);
            shownAt << int(labels.size());
        }
    });
    press(totals.SpeedButton5);
    QCOMPARE(dlg->texts(Kind::Error), QStringList());
    // A wider chart shows more of the dates.
    QCOMPARE(shownAt.size(), 3);
    QVERIFY(shownAt[0] < shownAt[1] && shownAt[1] < shownAt[2]);
}

void TotalsChartStatisticsTest::chartOfFewOrOddRows_data() {
    // Per row: AKTKTG, AKTMIKTG, AKTOSSZKTG, FELHDAT (an invalid value: NULL).
    QTest::addColumn<QList<QVariantList>>("rows");
    QTest::addColumn<QStringList>("labels3");  // the dates of "Össsz. ktg."
    const QVariant null;
    QTest::newRow("one row") << QList<QVariantList>{{10, null, 10, "2024.01.01"}}
                             << QStringList{"2024.01.01"};
    QTest::newRow("totals all NULL") << QList<QVariantList>{{null, null, null, "2024.01.01"},
                                                            {null, null, null, "2024.01.02"}}
                                     << QStringList{};
    QTest::newRow("equal dates") << QList<QVariantList>{{1, null, 1, "2024.01.01"},
                                                        {2, null, 2, "2024.01.01"},
                                                        {3, null, 3, "2024.01.01"}}
                                 << QStringList{"2024.01.01", "2024.01.01", "2024.01.01"};
    QTest::newRow("texts that are no dates") << QList<QVariantList>{{1, null, 1, null},
                                                                    {2, null, 2, ""},
                                                                    {3, null, 3, "tavasz"},
                                                                    {4, null, 4, "2024.13.45"}}
                                             << QStringList{"", "", "2024.13.45", "tavasz"};
}

// What the chart shows of a short or odd history: the points of the values above 0, each with its
// date text as stored, and dates under the axis that are those of its points.
void TotalsChartStatisticsTest::chartOfFewOrOddRows() {
    QFETCH(QList<QVariantList>, rows);
    QFETCH(QStringList, labels3);
    WindowTestEnv env([&](TestDb& db) {
        insertRows(db, "Project", {"NEV"}, {{"Híd"}});
        QList<QVariantList> r;
        for (const QVariantList& v : rows) r << (QVariantList{QStringLiteral("Híd")} + v);
        insertRows(db, "Projosszktg", {"PROJNEV", "AKTKTG", "AKTMIKTG", "AKTOSSZKTG", "FELHDAT"}, r);
    });
    ScriptedDialogsScope dlg;
    TForm41 chart;
    TForm42 totals;
    totals.setChartWindow(&chart);
    QVERIFY(activate(&totals));
    QStringList labels, shown;
    qsizetype points = -1;
    dlg->modal([&](QDialog*) {
        QApplication::processEvents();
        chart.Chart1->grab();
        labels = chart.pointLabels(2);
        points = chart.Series3->count();
        for (const auto& l : chart.dateLabels()) {
            QCOMPARE(l.text, chart.pointLabel(2, l.point));
            shown << l.text;
        }
    });
    press(totals.SpeedButton5);
    QCOMPARE(dlg->texts(Kind::Error), QStringList());
    QCOMPARE(labels, labels3);
    QCOMPARE(points, labels3.size());
    QCOMPARE(shown.isEmpty(), labels3.isEmpty());
    if (!labels3.isEmpty()) QCOMPARE(shown.first(), labels3.first());
}

// The chart shown again from the projects overview, for another project and then for the first one
// again: it shows the texts of the project's chart only, as it showed them the first time, and
// nothing of a chart shown before (value axes of earlier showings were painted over the new one).
void TotalsChartStatisticsTest::chartShownAgainShowsOnlyItsOwnTexts() {
    WindowTestEnv env([](TestDb& db) {
        insertRows(db, "Project", {"NEV"}, {{"Híd"}, {"Út"}});
        insertRows(db, "Projosszktg", {"PROJNEV", "AKTKTG", "AKTMIKTG", "AKTOSSZKTG", "FELHDAT"},
                   {{"Híd", 1000, QVariant(), 1000, "2024.01.01"}, {"Út", 77000, 40, 77040, "2024.01.02"}});
    });
    // The chart in its own event loop, as the program shows it.
    ScriptedDialogsScope dlg(std::make_unique<ModalLoopDialogs>());
    TForm41 chart;
    TForm35 projects;
    projects.setChartWindow(&chart);
    QVERIFY(activate(&projects));
    // The texts the chart paints, sorted.
    auto shown = [&] {
        QStringList texts;
        dlg->modal([&](QDialog*) {
            // Once the chart has laid itself out.
            QApplication::processEvents();
            chart.Chart1->grab();
            for (QGraphicsItem* i : chart.Chart1->scene()->items())
                if (auto* t = dynamic_cast<QGraphicsTextItem*>(i);
                    t && t->isVisible() && !t->toPlainText().isEmpty())
                    texts << t->toPlainText();
        });
        press(projects.SpeedButton5);
        texts.sort();
        return texts;
    };
    const QStringList bridge = shown();
    QCOMPARE(bridge.count(QStringLiteral("1100")), 1);
    QVERIFY(bridge.contains(QStringLiteral("Költségek - Híd")));
    press(projects.DBNavigator1->button(DbNavigator::Next));
    const QStringList road = shown();
    QCOMPARE(road.count(QStringLiteral("84744")), 1);
    QVERIFY(!road.contains(QStringLiteral("1100")));
    press(projects.DBNavigator1->button(DbNavigator::Prior));
    QCOMPARE(shown(), bridge);
    QCOMPARE(dlg->texts(Kind::Error), QStringList());
}

// A decade of every project's history: each series still numbers all its points and gives each its
// date, but draws a bounded number of them, each one of its own points, among them the first, the
// last, the lowest and the highest.
void TotalsChartStatisticsTest::chartOfAVeryLongHistory() {
    constexpr int kRows = 40000;
    WindowTestEnv env([&](TestDb& db) {
        insertRows(db, "Project", {"NEV"}, {{"Híd"}});
        // One date per row, so that the order of the rows is the order of seq; a work-time cost on every
        // fifth row, a spike on one.
        db.run(QStringLiteral("INSERT INTO Projosszktg (PROJNEV, AKTKTG, AKTMIKTG, AKTOSSZKTG, FELHDAT) "
                              "SELECT 'Híd', IF(seq % 5 = 0, NULL, seq), IF(seq % 5 = 0, 1 + seq % 7, NULL), "
                              "1 + (seq * 7919) % 1000 + IF(seq = 12345, 100000, 0), "
                              "DATE_FORMAT('2016-01-01' + INTERVAL seq DAY, '%Y.%m.%d') FROM seq_1_to_%1")
                   .arg(kRows));
    });
    std::vector<double> expected[3];
    QStringList dates[3];
    QSqlQuery q =
        env.db.run("SELECT AKTKTG, AKTMIKTG, AKTOSSZKTG, FELHDAT FROM Projosszktg ORDER BY FELHDAT");
    while (q.next())
        for (int i = 0; i < 3; ++i)
            if (!q.value(i).isNull() && q.value(i).toDouble() > 0) {
                expected[i].push_back(q.value(i).toDouble());
                dates[i] << q.value(3).toString();
            }
    QCOMPARE(int(expected[2].size()), kRows);
    ScriptedDialogsScope dlg;
    TForm41 chart;
    TForm42 totals;
    totals.setChartWindow(&chart);
    QVERIFY(activate(&totals));
    bool looked = false;
    dlg->modal([&](QDialog*) {
        QLineSeries* series[3] = {chart.Series1, chart.Series2, chart.Series3};
        for (int i = 0; i < 3; ++i) {
            const std::vector<double>& values = expected[i];
            QCOMPARE(chart.pointCount(i), qsizetype(values.size()));
            QCOMPARE(chart.pointLabels(i), dates[i]);
            const QList<QPointF> drawn = series[i]->points();
            QVERIFY(!drawn.isEmpty());
            if (qsizetype(values.size()) <= TForm41::kThinnedAbove) {
                QCOMPARE(drawn.size(), qsizetype(values.size()));
            } else {
                QVERIFY2(drawn.size() <= TForm41::kThinnedAbove, qPrintable(QString::number(drawn.size())));
            }
            qreal before = -1;
            for (const QPointF& p : drawn) {
                QVERIFY(p.x() > before && p.x() == std::floor(p.x()) && p.x() < qreal(values.size()));
                QCOMPARE(p.y(), values[size_t(p.x())]);
                before = p.x();
            }
            QCOMPARE(drawn.first().x(), 0.0);
            QCOMPARE(drawn.last().x(), qreal(values.size() - 1));
            const auto [low, high] = std::minmax_element(values.begin(), values.end());
            QVERIFY(std::any_of(drawn.begin(), drawn.end(), [&](const QPointF& p) { return p.y() == *low; }));
            QVERIFY(
                std::any_of(drawn.begin(), drawn.end(), [&](const QPointF& p) { return p.y() == *high; }));
        }
        // The dates under the axis are those of the points of the longest series.
        QApplication::processEvents();
        chart.Chart1->grab();
        const auto labels = chart.dateLabels();
        QVERIFY(labels.size() >= 2);
        for (const auto& l : labels) QCOMPARE(l.text, dates[2][l.point]);
        looked = true;
    });
    press(totals.SpeedButton5);
    QCOMPARE(dlg->texts(Kind::Error), QStringList());
    QVERIFY(looked);
}

void TotalsChartStatisticsTest::statisticsFigures26() {
    WindowTestEnv env([](TestDb& db) {
        for (int i = 0; i < 3; ++i) db.run("INSERT INTO Ktgtip (TIP) VALUES ('t')");
        for (int i = 0; i < 5; ++i) db.run("INSERT INTO Ktgkat (KAT) VALUES ('k')");
        for (int i = 0; i < 2; ++i) db.run("INSERT INTO Mitip (TIP) VALUES ('m')");
        for (int i = 0; i < 10; ++i) db.run("INSERT INTO Bazisktg (NEV) VALUES ('b')");
        for (int i = 0; i < 4; ++i) db.run("INSERT INTO Bazismiktg (NEV) VALUES ('w')");
        insertRows(db, "Project", {"NEV", "TIP", "HELYSZIN", "TSTARTDAT", "TENDDAT", "AKTKTG"},
               {{"A", QStringLiteral("Út"), "Pécs", "2021.05.01", "2022.01.01", 1200},
                {"B", QStringLiteral("út"), "pécs", "2020.02.01", "2023.06.30", 800},
                {"C", QStringLiteral("Híd"), "Győr", "2022.01.01", "2021.12.31", 2500},
                {"D", QStringLiteral("Híd"), "Pécs", "2019.09.09", QVariant(), 1500},
                {"E", QStringLiteral("Út"), QVariant(), "2023.01.01", "2024.01.01", 900},
                {"F", QStringLiteral("Út"), "Győr", "2018.01.01", "2020.01.01", 1000}});
        insertRows(db, "PROJKTG", {"NEV"}, {{"x"}, {"y"}});
        insertRows(db, "Projmiktg", {"NEV"}, {{"z"}});
    });
    const auto f = statisticsFigures(env.dm);
    QCOMPARE(int(f.size()), 26);
    QStringList values;
    for (const auto& [a, b] : f) values << b;
    QCOMPARE(values.mid(0, 6), (QStringList{"3", "5", "2", "10", "4", "6"}));
    QCOMPARE(values.mid(6, 6), (QStringList{"2018.01.01", "2023.01.01", "2", "3", "", "2024.01.01"}));
    QCOMPARE(values.mid(18, 2), (QStringList{"800", "2500"}));
    QCOMPARE(values.mid(24, 2), (QStringList{"2", "1"}));
    QCOMPARE(f[0].first, QStringLiteral("01. - Költség típusok száma"));
    QCOMPARE(f[25].first, QStringLiteral("26. - Projektek munkaidő költségrekordjainak száma (össz.)"));
    QVERIFY(!env.dm.qry_Stat->active());
    QVERIFY(env.dm.qry_Stat->sql().isEmpty());

    // Asked again, the figures follow what another workstation changed meanwhile.
    TDM other;
    connectAndOpen(env.db, other);
    QVERIFY(other.tbl_Project->locate("NEV", "B", {false, false}));
    other.tbl_Project->edit();
    other.tbl_Project->fieldByName("AKTKTG").setAsFloat(300);
    other.tbl_Project->post();
    const auto again = statisticsFigures(env.dm);
    QCOMPARE(again[18].second, QStringLiteral("300"));
    QCOMPARE(statisticsFigures(env.dm)[18].second, QStringLiteral("300"));

    // After a login the tables are read at their first use: the statistics count them, and sum the
    // projects, on the server, without reading their order; the same figures.
    TDM fresh;
    env.db.configure(*fresh.UniConnection2);
    fresh.UniConnection2->connect();
    for (Table* t : fresh.serverTables()) t->openWhenUsed();
    const QList<Table*> counted = {fresh.tbl_Ktgtip,   fresh.tbl_Ktgkat,     fresh.tbl_Mitip,
                                   fresh.tbl_Bazisktg, fresh.tbl_Bazismiktg, fresh.tbl_Project,
                                   fresh.tbl_Projktg,  fresh.tbl_Projmiktg};
    const auto unread = statisticsFigures(fresh);
    for (Table* t : counted) QVERIFY2(!t->rowsRead(), qPrintable(t->tableName()));
    QCOMPARE(unread, statisticsFigures(env.dm));
    // Counted again when rows came meanwhile (another tool's too, which the journal does not tell),
    // and kept while none did.
    env.db.run("INSERT INTO Ktgkat (KAT) VALUES ('l')");
    other.tbl_Bazismiktg->append();
    other.tbl_Bazismiktg->fieldByName("NEV").setAsString("v");
    other.tbl_Bazismiktg->post();
    for (int round = 0; round < 2; ++round) {
        const auto again = statisticsFigures(fresh);
        QCOMPARE(again[1].second, QStringLiteral("6"));
        QCOMPARE(again[4].second, QStringLiteral("5"));
    }
    for (Table* t : counted) QVERIFY2(!t->rowsRead(), qPrintable(t->tableName()));
    // Read, a table gives its own count (a filter's, where one is set), as before.
    QCOMPARE(fresh.tbl_Ktgtip->recordCount(), 3);
    env.db.run("INSERT INTO Ktgtip (TIP) VALUES ('u')");
    QCOMPARE(statisticsFigures(fresh)[0].second, QStringLiteral("3"));
    QCOMPARE(statisticsFigures(fresh)[1].second, QStringLiteral("6"));
}

void TotalsChartStatisticsTest::smallestAndLargest_data() {
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("smallest");
    QTest::addColumn<QString>("largest");
    // The 0 stands in the middle, first and last, because a pass that took 0 for "nothing found
    // yet" would go wrong depending on its place: for 500, 0, 700 it could answer 700 as the
    // smallest.
    QTest::newRow("a 0 between") << QVariantList{500, 0, 700} << "0" << "700";
    QTest::newRow("a 0 first") << QVariantList{0, 500, 300} << "0" << "500";
    QTest::newRow("a 0 last") << QVariantList{500, 700, 0} << "0" << "700";
    // An empty amount takes part as 0 and is not skipped, so the smallest is 0 and not 300.
    QTest::newRow("empty as 0") << QVariantList{500, QVariant(), 300} << "0" << "500";
    QTest::newRow("no zero") << QVariantList{1200, 800, 2500} << "800" << "2500";
    QTest::newRow("fractions") << QVariantList{12.5, 0.25} << "0,25" << "12,5";
}

void TotalsChartStatisticsTest::smallestAndLargest() {
    QFETCH(QVariantList, values);
    QFETCH(QString, smallest);
    QFETCH(QString, largest);
    WindowTestEnv env([&](TestDb& db) {
        QList<QVariantList> rows;
        int n = 0;
        for (const QVariant& v : values) rows << QVariantList{QStringLiteral("P%1").arg(++n), v};
        insertRows(db, "Project", {"NEV", "TERVMIKTG"}, rows);
    });
    const auto f = statisticsFigures(env.dm);
    // Positions 14 and 15 are the smallest and largest planned labour cost, the TERVMIKTG filled
    // above.
    QCOMPARE(f[14].second, smallest);
    QCOMPARE(f[15].second, largest);
}

void TotalsChartStatisticsTest::datesAndGroupsAsTheStatementsGiveThem_data() {
    // Per project: TIP, HELYSZIN, TSTARTDAT, TENDDAT (an invalid value: NULL).
    QTest::addColumn<QList<QVariantList>>("projects");
    const QVariant null;
    QTest::newRow("none") << QList<QVariantList>{};
    QTest::newRow("one, all empty") << QList<QVariantList>{{null, null, null, null}};
    QTest::newRow("empty text and NULL apart") << QList<QVariantList>{
        {"", "", "2021.01.01", "2021.02.01"}, {null, null, "2020.01.01", "2022.01.01"}, {"", "x", "2019.01.01", null}};
    QTest::newRow("letter case and accents") << QList<QVariantList>{
        {QStringLiteral("Út"), QStringLiteral("Győr"), "2021.05.01", "2022.01.01"},
        {QStringLiteral("út"), QStringLiteral("GYŐR"), "2020.02.01", "2023.06.30"},
        {QStringLiteral("Ut"), QStringLiteral("Gyor"), "2022.01.01", "2021.12.31"},
        {QStringLiteral("út "), QStringLiteral("győr "), "2023.01.01", "2024.01.01"}};
    QTest::newRow("a missing start date first, the end dates all there") << QList<QVariantList>{
        {"a", "p", "2021.05.01", "2022.01.01"}, {"b", "q", null, "2023.06.30"}, {"a", "p", "2019.01.01", "2020.01.01"}};
    QTest::newRow("texts that are no dates") << QList<QVariantList>{
        {"a", "p", "", "2022.01.01"}, {"b", "q", "2021.01.01", "tavasz"}, {"c", "r", "0000.00.00", "2020.13.45"}};
}

// Figures 07 to 12 are what the statements of the statistics give: the first and the last row of
// the projects ordered by the date, the number of groups of the grouping by type and by site.
void TotalsChartStatisticsTest::datesAndGroupsAsTheStatementsGiveThem() {
    QFETCH(QList<QVariantList>, projects);
    WindowTestEnv env([&](TestDb& db) {
        QList<QVariantList> rows;
        int n = 0;
        for (const QVariantList& p : projects) rows << (QVariantList{QStringLiteral("P%1").arg(++n)} + p);
        if (!rows.isEmpty()) insertRows(db, "Project", {"NEV", "TIP", "HELYSZIN", "TSTARTDAT", "TENDDAT"}, rows);
    });
    auto firstAndLast = [&](const QString& column) {
        QStringList dates = env.db.column(QStringLiteral("SELECT %1 FROM Project ORDER BY %1").arg(column));
        dates.replaceInStrings(QStringLiteral("<NULL>"), QString());
        return dates.isEmpty() ? QStringList{"", ""} : QStringList{dates.first(), dates.last()};
    };
    auto groups = [&](const QString& column) {
        return QString::number(
            env.db.column(QStringLiteral("SELECT %1, COUNT(%1) FROM Project GROUP BY %1").arg(column)).size());
    };
    const QStringList start = firstAndLast("TSTARTDAT"), end = firstAndLast("TENDDAT");
    const QStringList expected{start[0], start[1], groups("TIP"), groups("HELYSZIN"), end[0], end[1]};
    const auto f = statisticsFigures(env.dm);
    QStringList values;
    for (int i = 6; i < 12; ++i) values << f[i].second;
    QCOMPARE(values, expected);
    QVERIFY(!env.dm.qry_Stat->active());
}

void TotalsChartStatisticsTest::statisticsWindowAndReport() {
    WindowTestEnv env([](TestDb& db) { insertRows(db, "Project", {"NEV"}, {{"Híd"}}); });
    ScriptedDialogsScope dlg;
    TQuickReport45 report(&env.dm);
    TForm44 form;
    form.setReport(&report);
    for (int showing = 0; showing < 2; ++showing) {
        QVERIFY(activate(&form));
        QCOMPARE(form.Label2->text(), QString("26"));
        QCOMPARE(form.DBGrid1->model()->rowCount(), 26);
        QCOMPARE(form.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Azonosító"));
        QCOMPARE(form.DBGrid1->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Érték"));
        QCOMPARE(form.Label2->accessibleName(), QStringLiteral("Rekordok száma: 26"));
        QStringList pages;
        dlg->modal([&](QDialog* d) {
            auto* p = qobject_cast<ReportPreview*>(d);
            QVERIFY(p);
            p->finishLayout();
            for (const Page& page : p->pages()) pages << page.text();
        });
        press(form.SpeedButton3);
        const QString all = pages.join('\n');
        QVERIFY(all.contains(QStringLiteral("Azonosító")));
        QVERIFY(all.contains(QStringLiteral("Érték")));
        QVERIFY(all.contains(QStringLiteral("06. - Projektek száma")));
        QVERIFY(all.contains(QStringLiteral("26. - Projektek munkaidő költségrekordjainak száma (össz.)")));
        form.close();
        // Closed: nothing is left of the figures, neither on the server nor in memory.
        QCOMPARE(env.dm.tbl_Tmp->recordCount(), 0);
        QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Tmp").toInt(), 0);
    }
    QCOMPARE(dlg->texts(Kind::Error), QStringList());

    // The server drops the session while the window shows: the next read opens a new one, and the
    // figures come back in the new session's own table, not the shared one.
    env.db.run("INSERT INTO Tmp (A, B) VALUES ('a közös tábla', 'x')");
    QVERIFY(activate(&form));
    env.db.run(QStringLiteral("KILL %1").arg(env.dm.UniConnection2->threadId()));
    press(form.DBNavigator1->button(DbNavigator::Refresh));
    QTRY_COMPARE(form.DBGrid1->model()->rowCount(), 26);
    QCOMPARE(form.Label2->text(), QString("26"));
    QCOMPARE(form.DBGrid1->model()->index(5, 0).data().toString(), QStringLiteral("06. - Projektek száma"));
    QCOMPARE(form.DBGrid1->model()->index(5, 1).data().toString(), QStringLiteral("1"));
    QCOMPARE(env.dm.UniConnection2->reconnects(), 1);
    form.close();
    QCOMPARE(env.db.column("SELECT A FROM Tmp"), QStringList{QStringLiteral("a közös tábla")});
}

// Built without WindowTestEnv, because it needs two data modules on one database. Each stands for
// a workstation with its own connection and its own statistics window.
void TotalsChartStatisticsTest::twoWorkstationsKeepTheirOwnFigures() {
    TestDb db;
    db.createSchema();
    insertRows(db, "Project", {"NEV"}, {{"Híd"}, {"Út"}});
    ScriptedDialogsScope dlg;
    TDM first;
    connectAndOpen(db, first);
    // The constructor takes no data module, and the checks below expect this window to work on
    // first. Keep the order: it is created before second exists, and the other window after it.
    TForm44 one;
    TDM second;
    connectAndOpen(db, second);
    TForm44 two;
    QVERIFY(activate(&one));
    db.run("INSERT INTO Project (NEV) VALUES ('Vasút')");
    // The new project was inserted past both modules. Only second reads its projects again, so the
    // two windows count 2 and 3.
    second.tbl_Project->refresh();
    QVERIFY(activate(&two));
    QCOMPARE(first.tbl_Tmp->recordCount(), 26);
    QCOMPARE(second.tbl_Tmp->recordCount(), 26);
    QVERIFY(rowsOf(*first.tbl_Tmp).contains(QStringLiteral("06. - Projektek száma = 2")));
    QVERIFY(rowsOf(*second.tbl_Tmp).contains(QStringLiteral("06. - Projektek száma = 3")));
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Tmp").toInt(), 0);  // the shared table stays empty
    one.close();
    // A refresh after the other window has closed: had one.close() emptied something shared, these
    // 26 rows would be gone.
    second.tbl_Tmp->refresh();
    QCOMPARE(second.tbl_Tmp->recordCount(), 26);
    QVERIFY(rowsOf(*second.tbl_Tmp).contains(QStringLiteral("06. - Projektek száma = 3")));
    two.close();
    // The tables are closed before the connection they read through, and both before db, declared
    // first, is destroyed last.
    for (TDM* dm : {&first, &second}) {
        for (Table* t : dm->serverTables()) t->close();
        dm->UniConnection2->disconnect();
    }
}

void TotalsChartStatisticsTest::aSessionLostWhileTheFiguresAreWorkedOutLeaves26Rows() {
    // The server drops the session while the window works its figures out (after its own table is
    // emptied, before the figures are read): the read opens a new session, the figures go into its
    // new own table, and the window shows them once, 26 rows under a counter of 26.
    WindowTestEnv env([](TestDb& db) { insertRows(db, "Project", {"NEV"}, {{"Híd"}}); });
    ScriptedDialogsScope dlg;
    TForm44 form;
    bool killed = false;
    QObject::connect(env.dm.tbl_Tmp, &Dataset::reset, &form, [&] {
        if (killed || !form.isVisible()) return;
        killed = true;
        env.db.run(QStringLiteral("KILL %1").arg(env.dm.UniConnection2->threadId()));
    });
    QVERIFY(activate(&form));
    QVERIFY(killed);
    QTest::qWait(200);
    QCOMPARE(env.dm.UniConnection2->reconnects(), 1);
    QCOMPARE(form.DBGrid1->model()->rowCount(), 26);
    QCOMPARE(form.Label2->text(), QString("26"));
    qint64 held = -1;
    env.dm.UniConnection2->select(
        "SELECT COUNT(*) FROM Tmp", [](const std::vector<FieldDef>&) {},
        [&](const std::string_view* cells, const bool*) { held = PackedRow::integerOf(cells[0]); });
    QCOMPARE(held, qint64(26));
    form.close();
}

void TotalsChartStatisticsTest::aReaderSeesAndSavesTheChartAndTheStatistics() {
    // Under the README's reader account, logged in as the program does (the windows made first, the
    // tables read at their first use): the chart draws every project's history, the statistics are
    // worked out into the session's own table, shown, previewed and saved in each of their forms;
    // nothing is refused and nothing asked.
    TestDb db;
    db.createSchema();
    insertRows(db, "Project", {"NEV", "AKTKTG"}, {{"Híd", 150}, {"Út", 40}});
    insertRows(db, "Projosszktg", {"PROJNEV", "AKTKTG", "AKTMIKTG", "AKTOSSZKTG", "FELHDAT"},
               {{"Híd", 100, 0, 100, "2024.01.01"},
                {"Út", 40, 10, 50, "2024.01.02"},
                {"Híd", 150, 20, 170, "2024.01.03"}});
    Accounts accounts(db);
    ScriptedDialogsScope dlg;
    TDM dm;
    TForm41 chart;
    TForm42 totals;
    totals.setChartWindow(&chart);
    TQuickReport45 report(&dm);
    TForm44 statistics;
    statistics.setReport(&report);
    Connection& c = *dm.UniConnection2;
    db.configure(c);
    c.username = accounts.user(Accounts::Reader);
    c.password = accounts.password();
    c.connect();
    for (Table* t : dm.serverTables()) t->openWhenUsed();
    QString account;
    c.select(
        "SELECT CURRENT_USER()", [](const std::vector<FieldDef>&) {},
        [&](const std::string_view* cells, const bool*) {
            account = QString::fromUtf8(cells[0].data(), qsizetype(cells[0].size()));
        });
    QCOMPARE(account, accounts.user(Accounts::Reader) + QStringLiteral("@%"));

    QVERIFY(activate(&totals));
    QString title;
    QStringList drawn;
    dlg->modal([&](QDialog*) {
        title = chart.chart()->title();
        drawn = pointValues(chart.Series3);
    });
    press(totals.SpeedButton5);
    QCOMPARE(title, QStringLiteral("Projektek költségei"));
    QCOMPARE(drawn, (QStringList{"0:100", "1:50", "2:170"}));
    totals.close();

    QVERIFY(activate(&statistics));
    QCOMPARE(statistics.Label2->text(), QString("26"));
    QCOMPARE(statistics.DBGrid1->model()->index(5, 1).data().toString(), QString("2"));
    const QStringList paths = {dir_.filePath("statisztika.pdf"), dir_.filePath("statisztika.csv"),
                               dir_.filePath("statisztika.xlsx")};
    QString pages;
    dlg->modal([&](QDialog* d) {
        auto* p = qobject_cast<ReportPreview*>(d);
        QVERIFY(p);
        p->finishLayout();
        for (const Page& page : p->pages()) pages += page.text();
        for (const QString& path : paths) {
            dlg->file(path);
            press(p->findChild<QToolButton*>(QStringLiteral("SaveButton")));
        }
    });
    press(statistics.SpeedButton3);
    QVERIFY(pages.contains(QStringLiteral("06. - Projektek száma")));
    QStringList saved;
    for (const QString& path : paths) {
        saved << QStringLiteral("A mentés megtörtént !\n") + QDir::toNativeSeparators(path);
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
    }
    QCOMPARE(dlg->texts(Kind::Message), saved);
    QFile csv(paths[1]);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(csv.readAll()).contains(QStringLiteral("06. - Projektek száma")));
    statistics.close();
    QCOMPARE(dm.tbl_Tmp->recordCount(), 0);

    QCOMPARE(dlg->texts(Kind::Error), QStringList());
    QCOMPARE(dlg->texts(Kind::Question), QStringList());
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Naplo").toInt(), 0);
    for (Table* t : dm.serverTables()) t->close();
    c.disconnect();
}

void TotalsChartStatisticsTest::anAccountThatMayNotMakeTheWorkTableIsToldAndShownNoOtherRows() {
    // An account that may read everything but not make tables of its own (SELECT alone, without the
    // README reader's right of temporary tables): the statistics cannot be worked out. The rights
    // message says so, nothing is asked again, and the window closes: it neither shows nor prints
    // the rows of the shared table of that name (another tool's) in place of figures.
    TestDb db;
    db.createSchema();
    insertRows(db, "Project", {"NEV"}, {{"Híd"}});
    insertRows(db, "Tmp", {"A", "B"}, {{"más eszköz sora", "x"}});
    const QString user = QStringLiteral("csakolvas_%1").arg(QCoreApplication::applicationPid());
    const QString password = QStringLiteral("Jelszo-123");
    db.run(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY '%2'").arg(user, password));
    const auto dropUser =
        qScopeGuard([&] { db.run(QStringLiteral("DROP USER IF EXISTS '%1'@'%'").arg(user)); });
    db.run(QStringLiteral("GRANT SELECT ON `%1`.* TO '%2'@'%'").arg(db.name(), user));
    ScriptedDialogsScope dlg;
    TDM dm;
    TQuickReport45 report(&dm);
    TForm44 statistics;
    statistics.setReport(&report);
    Connection& c = *dm.UniConnection2;
    db.configure(c);
    c.username = user;
    c.password = password;
    c.connect();
    for (Table* t : dm.serverTables()) t->openWhenUsed();

    // Opened as the main window opens it; a person presses "Ny" where the window stays.
    bool stayed = false;
    QString printed;
    dlg->modal([&](QDialog* d) {
        stayed = d->isVisible();
        if (stayed) press(statistics.SpeedButton3);
    });
    dlg->modal([&](QDialog* d) {
        auto* p = qobject_cast<ReportPreview*>(d);
        QVERIFY(p);
        p->finishLayout();
        for (const Page& page : p->pages()) printed += page.text();
    });
    dialogs().execModal(&statistics);
    const QStringList errors = dlg->texts(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(QStringLiteral("„%1” felhasználó").arg(user)) &&
                 errors[0].contains(QStringLiteral("rendszergazdáját")),
             qPrintable(errors[0]));
    QCOMPARE(dlg->texts(Kind::Question), QStringList());
    QVERIFY(!stayed);
    QVERIFY2(!printed.contains(QStringLiteral("más eszköz sora")), qPrintable(printed));
    QCOMPARE(db.column("SELECT A FROM Tmp"), QStringList{QStringLiteral("más eszköz sora")});
    for (Table* t : dm.serverTables()) t->close();
    c.disconnect();
}

QTEST_MAIN(TotalsChartStatisticsTest)
#include "totals_chart_statistics_test.moc"
