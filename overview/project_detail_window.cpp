/*
 * Shows one project of the overview's query in a modal dialog: its planned and actual amounts, the
 * shares spent, and its bookings in two cost grids. The constructor builds the widgets and hooks
 * the query's scroll handler; showEvent then opens the data, ties the cost tables to the query and
 * fills the panel. From there a move in the query makes its handler call fillPanel again. The
 * query is reached through the TForm35 passed in, so both windows work on the same current row.
 */
#include "project_detail_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "connection.h"
#include "data_grid.h"
#include "data_module.h"
#include "db_navigator.h"
#include "enter_key.h"
#include "overview_kind.h"
#include "overview_rules.h"
#include "overview_windows.h"
#include "project_figures.h"

namespace zormina {

namespace {

// Keeps NULL apart from zero: a NULL column gives an empty optional, a stored 0 gives 0.0, and
// fillPanel treats the two differently.
std::optional<double> amountOf(Dataset& d, const char* column) {
    Field f = d.fieldByName(QString::fromLatin1(column));
    if (f.isNull()) return std::nullopt;
    return f.asFloat();
}

}  // namespace

// The overview pointer is used at once and again by the later handlers, so it must be non-null and
// stay alive as long as this dialog is in use.
TForm40::TForm40(TForm35* overview, QWidget* parent)
    : QDialog(parent, kDialogFrame | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      overview_(overview) {
    OverviewPair& pair = overview_->pair();
    setObjectName(QStringLiteral("TForm40"));
    setWindowTitle(QStringLiteral("Projektek áttekintése:"));
    setModal(true);
    overview_->setDetailWindow(this);

    const OverviewBar b = pair.makeBar(this, false, true);
    DBNavigator1 = b.navigator;
    SpeedButton1 = b.search;
    SpeedButton3 = b.print;
    SpeedButton4 = b.list;
    SpeedButton2 = b.chart;
    auto* counter = makeRecordCounter(this, QStringLiteral("Tárolt rekordok száma"), Label1, Label2);
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Befejezés"), QStringLiteral("Befejezés !"));
    auto* bar =
        barLayout(DBNavigator1, {SpeedButton1, SpeedButton3, SpeedButton4, SpeedButton2}, counter, BitBtn1);

    // The panel: each value is read by its caption.
    auto* panel = new QGridLayout;
    panel->setHorizontalSpacing(14);
    // The valueNo argument repeats the number in the member's name, so 13 goes with Label13. The
    // lambda captures locals by reference and is usable only inside this constructor.
    auto value = [&](int captionNo, const char* caption, int valueNo, int row, int col, FigureStyle style = {}) {
        return addFigure(this, panel, captionNo, QString::fromUtf8(caption), valueNo, row, col, style);
    };
    const FigureStyle amount{false, "blue", Qt::AlignRight | Qt::AlignVCenter};
    Label6 = value(5, "Projekt név:", 6, 0, 0, {true});
    Label8 = value(7, "Tárgy:", 8, 1, 0);
    Label13 = value(9, "Típus:", 13, 2, 0);
    Label14 = value(10, "Helyszin:", 14, 3, 0);
    Label15 = value(11, "Induló dátum:", 15, 4, 0);
    Label16 = value(12, "Tervezett záró dátum:", 16, 5, 0);
    Label20 = value(17, "Tervezett költség", 20, 0, 2, amount);
    Label21 = value(18, "Tervezett munkaidő költség", 21, 1, 2, amount);
    Label22 = value(19, "Tervezett összes költség", 22, 2, 2, amount);
    // The actual amounts take rows 0, 2 and 4, which leaves rows 1, 3 and 5 free for the shares.
    Label26 = value(23, "Aktuális költség", 26, 0, 4, amount);
    Label27 = value(24, "Aktuális munkaidő költség", 27, 2, 4, amount);
    Label28 = value(25, "Aktuális összes költség", 28, 4, 4, amount);
    // Each share under its amount.
    addSpentShares(this, panel, {{1, 5}, {3, 5}, {5, 5}}, Label29, Label30, Label31);

    TDM& dm = *pair.dm;
    auto* costs = new QVBoxLayout;
    std::tie(Label32, DBGrid1) = addCountedGrid(this, costs, 34, QStringLiteral("Projekt költségek:"), 32, "DBGrid1",
                                                projectCostColumns(), dm.dsr_Projktg->dataset());
    std::tie(Label33, DBGrid2) = addCountedGrid(this, costs, 35, QStringLiteral("Projekt munkaidő költségek:"), 33,
                                                "DBGrid2", projectWorkTimeCostColumns(), dm.dsr_Projmiktg->dataset());

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(bar);
    outer->addSpacing(6);
    outer->addLayout(panel);
    // Stretch 1 gives the extra height to the grids when the window grows.
    outer->addLayout(costs, 1);
    resize(1100, 720);

    // The data module's handler of the query: every move refills the panel while this window shows.
    pair.query().afterScroll = [this](Dataset&) {
        if (isVisible()) runGuarded([this] { fillPanel(); });
    };
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        runGuarded([this] { overview_->pair().search([this](int rows) { Label2->setCount(rows); }); });
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
    installEnterKeyRule(this);
}

void TForm40::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimizing; the
    // data must not be opened again for it.
    if (event->spontaneous()) return;
    centerOnScreen(this);
    runGuarded([this] {
        OverviewPair& pair = overview_->pair();
        pair.openAll();
        Label2->setCount(pair.query().recordCount());
        // Linking comes before fillPanel because the two cost counters must count the current
        // project's bookings only.
        linkCostTablesTo(*pair.dm, &pair.query());
        fillPanel();
    });
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

// Reads the current row and never moves the query, which matters because the query's own scroll
// handler calls this method.
void TForm40::fillPanel() {
    OverviewPair& pair = overview_->pair();
    Query& q = pair.query();
    auto text = [&](const char* column) { return q.fieldByName(QString::fromLatin1(column)).asString(); };
    Label6->setText(text("NEV"));
    Label8->setText(text("TARGY"));
    Label13->setText(text("TIP"));
    Label14->setText(text("HELYSZIN"));
    Label15->setText(text("TSTARTDAT"));
    Label16->setText(text("TENDDAT"));
    // Same order as kProjectAmounts, planned in 0 to 2 and actual in 3 to 5; reordering one
    // without the other puts amounts under the wrong captions.
    CounterLabel* labels[6] = {Label20, Label21, Label22, Label26, Label27, Label28};
    double v[6];
    for (size_t i = 0; i < 6; ++i) {
        const auto a = amountOf(q, kProjectAmounts[i]);
        // With AKTKTG NULL, v[3] becomes 0 for the share, while Label26 is given the empty
        // optional and not a zero.
        v[i] = a.value_or(0);
        labels[i]->setText(labelAmount(a));
    }
    // Each actual amount is paired with the planned one three places before it: with TERVKTG 200
    // and AKTKTG 50, Label29 gets the share of 50 against 200.
    Label29->setText(spentShare(v[3], v[0]));
    Label30->setText(spentShare(v[4], v[1]));
    Label31->setText(spentShare(v[5], v[2]));
    Label32->setCount(pair.dm->tbl_Projktg->recordCount());
    Label33->setCount(pair.dm->tbl_Projmiktg->recordCount());
}

}  // namespace zormina
