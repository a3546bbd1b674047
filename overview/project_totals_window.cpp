/*
 * Shows the six amounts summed over the projects, the spent shares worked out of them, and the
 * projects and their costs in three counted grids. Each showing by the program and each refresh of
 * the navigator runs showTotals, which fills the labels. Printing takes its figures from those
 * labels, so it repeats what was last shown. The window works on the tables of the data module,
 * whose current row and links other windows see too; printing therefore links the cost tables only
 * for its own duration.
 */
#include "project_totals_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "chart_window.h"
#include "connection.h"
#include "data_grid.h"
#include "data_module.h"
#include "db_navigator.h"
#include "enter_key.h"
#include "dialogs.h"
#include "hints.h"
#include "number_format.h"
#include "overview_kind.h"
#include "overview_rules.h"
#include "overview_windows.h"
#include "project_figures.h"
#include "report_templates.h"
#include "wait_cursor.h"

namespace zormina {

// The data module must exist before this window: the navigator and the grids take their datasets
// from it here, once.
TForm42::TForm42(QWidget* parent)
    : QDialog(parent, kDialogFrame | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("TForm42"));
    setWindowTitle(QStringLiteral("Összesített projekt adatok:"));
    setModal(true);
    TDM& dm = *DM();

    DBNavigator1 = makeBrowseNavigator(this, dm.dsr_Project->dataset());
    SpeedButton3 = makeToolButton(this, "SpeedButton3", QStringLiteral("Ny"),
                                  QStringLiteral("Nyomtat|Adatok nyomtatása !"), true);
    SpeedButton5 =
        makeToolButton(this, "SpeedButton5", QString(),
                       QStringLiteral("Diagram|Projektek költségeinek diagrammon megjelenítése !"), false);
    SpeedButton5->setIcon(chartIcon());
    auto* counter = makeRecordCounter(this, QStringLiteral("Projektek száma"), Label1, Label2);
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Befejezés"), QStringLiteral("Befejezés !"));
    auto* bar = barLayout(DBNavigator1, {SpeedButton3, SpeedButton5}, counter, BitBtn1);

    auto* figures = new QGridLayout;
    figures->setHorizontalSpacing(14);
    // The caption goes to col and the value to col + 1. The planned amounts thus fill columns 0
    // and 1, the actual ones 2 and 3, which leaves column 4 to the shares.
    auto value = [&](int captionNo, const char* caption, int valueNo, int row, int col, FigureStyle style) {
        return addFigure(this, figures, captionNo, QString::fromUtf8(caption), valueNo, row, col, style);
    };
    const FigureStyle amount{false, "blue", Qt::AlignRight | Qt::AlignVCenter};
    Label6 = value(5, "Projektek száma:", 6, 0, 0, {true, "blue", Qt::AlignRight | Qt::AlignVCenter});
    Label20 = value(17, "Tervezett költségek", 20, 1, 0, amount);
    Label21 = value(18, "Tervezett munkaidő költségek", 21, 2, 0, amount);
    Label22 = value(19, "Tervezett összes költség", 22, 3, 0, amount);
    Label26 = value(23, "Aktuális költségek", 26, 1, 2, amount);
    Label27 = value(24, "Aktuális munkaidő költségek", 27, 2, 2, amount);
    Label28 = value(25, "Aktuális összes költség", 28, 3, 2, amount);
    // Each share beside its amount.
    addSpentShares(this, figures, {{1, 4}, {2, 4}, {3, 4}}, Label29, Label30, Label31);

    auto* grids = new QVBoxLayout;
    // The tie stores the count label and the grid in the members in one step; showTotals later
    // writes the counts.
    std::tie(Label8, DBGrid1) = addCountedGrid(this, grids, 7, QStringLiteral("Projektek"), 8, "DBGrid1",
                                               projectOverview().columns, dm.dsr_Project->dataset());
    std::tie(Label32, DBGrid2) = addCountedGrid(this, grids, 34, QStringLiteral("Projekt költségek (összes):"), 32,
                                                "DBGrid2", projectCostColumns(), dm.dsr_Projktg->dataset());
    std::tie(Label33, DBGrid3) = addCountedGrid(this, grids, 35, QStringLiteral("Projekt munkaidő költségek (összes):"),
                                                33, "DBGrid3", projectWorkTimeCostColumns(), dm.dsr_Projmiktg->dataset());

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(bar);
    outer->addSpacing(6);
    outer->addLayout(figures);
    // Only the grids have a stretch, so they take the extra height when the window grows.
    outer->addLayout(grids, 1);
    resize(1150, 760);

    // "Frissítés" works the figures out again from the rows read again: after a showing whose
    // figures the server could not give (it was down), they come once it is back.
    connect(DBNavigator1, &DbNavigator::refreshed, this, [this] { runGuarded([this] { showTotals(); }); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { runGuarded([this] { print(); }); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { runGuarded([this] { showChart(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
    installEnterKeyRule(this);
}

// The two windows get to know each other here. A null chart is accepted, and showChart then has no
// window to open.
void TForm42::setChartWindow(TForm41* chart) {
    chart_ = chart;
    if (chart) chart->setTotalsWindow(this);
}

void TForm42::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when the minimized window is
    // restored: the place, the totals and the current row then stay as they were.
    if (event->spontaneous()) return;
    centerOnScreen(this);
    runGuarded([this] { showTotals(); });
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

// The counts are written before the figures are asked for. If projectFigures throws, the counts
// are already new, while the sums and shares keep their former texts.
void TForm42::showTotals() {
    TDM& dm = *DM();
    Table& projects = *dm.tbl_Project;
    for (CounterLabel* l : {Label2, Label6, Label8}) l->setCount(projects.recordCount());
    Label32->setCount(dm.tbl_Projktg->recordCount());
    Label33->setCount(dm.tbl_Projmiktg->recordCount());
    WaitCursor wait;
    const ProjectFigures f = projectFigures(projects);
    // The labels stand in the order of kProjectAmounts: planned at 0 to 2, actual at 3 to 5.
    CounterLabel* sums[6] = {Label20, Label21, Label22, Label26, Label27, Label28};
    for (size_t i = 0; i < 6; ++i) sums[i]->setText(formatAmount(f.sum[i]));
    // Each actual sum is measured against the planned one three places before it: 1250 at sum[3]
    // and 5000 at sum[0] give "25%". A share is empty when either sum is not above 0.
    Label29->setText(spentShare(f.sum[3], f.sum[0]));
    Label30->setText(spentShare(f.sum[4], f.sum[1]));
    Label31->setText(spentShare(f.sum[5], f.sum[2]));
    // The pass over the projects ends on the last one.
    projects.last();
}

// Needs showTotals to have run, as the texts come from the labels. The planned amounts go alone,
// the actual ones with their share after the separator.
void TForm42::print() {
    if (!report_) return;
    TDM& dm = *DM();
    const QString separator = QStringLiteral("   -   ");
    report_->setText(QStringLiteral("TERVKTG"), Label20->text());
    report_->setText(QStringLiteral("TERVMIKTG"), Label21->text());
    report_->setText(QStringLiteral("TERVOSSZKTG"), Label22->text());
    report_->setText(QStringLiteral("AKTKTG"), Label26->text() + separator + Label29->text());
    report_->setText(QStringLiteral("AKTMIKTG"), Label27->text() + separator + Label30->text());
    report_->setText(QStringLiteral("AKTOSSZKTG"), Label28->text() + separator + Label31->text());
    // While the report runs, the cost tables hold the current project's rows; afterwards all again.
    linkCostTablesTo(dm, dm.tbl_Project);
    // The guard runs on every way out, an exception from preview included. Without it the cost
    // tables would stay on one project, and the next showing would count only that project's rows
    // under captions that promise all.
    const auto unlink = qScopeGuard([&dm] { linkCostTablesTo(dm, nullptr); });
    report_->preview(this);
}

void TForm42::showChart() {
    // Emptiness is tested first, so the message appears whether or not a chart window is set.
    if (DM()->tbl_Projosszktg->isEmpty()) {
        dialogs().message(QStringLiteral("Figyelem:"), QStringLiteral("Nincsenek költség adatok rögzítve !"));
        return;
    }
    if (chart_) dialogs().execModal(chart_);
}

}  // namespace zormina
