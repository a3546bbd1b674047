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

namespace zormina {

namespace {

std::optional<double> amountOf(Dataset& d, const char* column) {
    Field f = d.fieldByName(QString::fromLatin1(column));
    if (f.isNull()) return std::nullopt;
    return f.asFloat();
}

}  // namespace

TForm40::TForm40(TForm35* overview, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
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
    auto* bar = new QHBoxLayout;
    bar->addWidget(DBNavigator1);
    bar->addSpacing(6);
    for (QToolButton* t : {SpeedButton1, SpeedButton3, SpeedButton4, SpeedButton2}) bar->addWidget(t);
    bar->addSpacing(12);
    bar->addLayout(counter);
    bar->addStretch(1);
    bar->addWidget(BitBtn1);

    // A caption and its value; the value is read by its caption.
    auto* panel = new QGridLayout;
    panel->setHorizontalSpacing(14);
    auto value = [&](int captionNo, const char* captionText, int valueNo, int row, int col, bool bold = false,
                     const char* colour = "blue") {
        const QString caption = QString::fromUtf8(captionText);
        auto* c = new QLabel(caption, this);
        c->setObjectName(QStringLiteral("Label%1").arg(captionNo));
        c->setStyleSheet(QStringLiteral("color: navy;%1").arg(bold ? QStringLiteral(" font-weight: bold;") : QString()));
        auto* v = new CounterLabel(caption, this);
        v->setObjectName(QStringLiteral("Label%1").arg(valueNo));
        v->setText(QString());
        v->setStyleSheet(QStringLiteral("color: %1;%2").arg(QLatin1String(colour),
                                                            bold ? QStringLiteral(" font-weight: bold;") : QString()));
        panel->addWidget(c, row, col);
        panel->addWidget(v, row, col + 1);
        return v;
    };
    Label6 = value(5, "Projekt név:", 6, 0, 0, true);
    Label8 = value(7, "Tárgy:", 8, 1, 0);
    Label13 = value(9, "Típus:", 13, 2, 0);
    Label14 = value(10, "Helyszin:", 14, 3, 0);
    Label15 = value(11, "Induló dátum:", 15, 4, 0);
    Label16 = value(12, "Tervezett záró dátum:", 16, 5, 0);
    Label20 = value(17, "Tervezett költség", 20, 0, 2);
    Label21 = value(18, "Tervezett munkaidő költség", 21, 1, 2);
    Label22 = value(19, "Tervezett összes költség", 22, 2, 2);
    Label26 = value(23, "Aktuális költség", 26, 0, 4);
    Label29 = value(36, "Felhasználva", 29, 1, 4, false, "purple");
    Label27 = value(24, "Aktuális munkaidő költség", 27, 2, 4);
    Label30 = value(37, "Felhasználva", 30, 3, 4, false, "purple");
    Label28 = value(25, "Aktuális összes költség", 28, 4, 4);
    Label31 = value(38, "Felhasználva", 31, 5, 4, false, "purple");
    for (CounterLabel* l : {Label20, Label21, Label22, Label26, Label27, Label28, Label29, Label30, Label31})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto grid = [&](const char* name, const std::vector<GridColumn>& columns, Dataset* d, const QString& caption) {
        auto* g = new DbGrid(this);
        g->setObjectName(QString::fromLatin1(name));
        g->setAccessibleName(caption);
        g->bind(d, columns, false);
        g->useRegisterLook();
        return g;
    };
    TDM& dm = *pair.dm;
    DBGrid1 = grid("DBGrid1", projectCostColumns(), dm.dsr_Projktg->dataset(), QStringLiteral("Projekt költségek"));
    DBGrid2 = grid("DBGrid2", projectWorkTimeCostColumns(), dm.dsr_Projmiktg->dataset(),
                   QStringLiteral("Projekt munkaidő költségek"));
    auto* costs = new QGridLayout;
    auto count = [&](int captionNo, const char* captionText, int valueNo, int row) {
        const QString caption = QString::fromUtf8(captionText);
        auto* c = new QLabel(caption, this);
        c->setObjectName(QStringLiteral("Label%1").arg(captionNo));
        c->setStyleSheet(QStringLiteral("color: navy; font-weight: bold;"));
        auto* v = new CounterLabel(caption, this);
        v->setObjectName(QStringLiteral("Label%1").arg(valueNo));
        auto* line = new QHBoxLayout;
        line->addWidget(c);
        line->addWidget(v);
        line->addStretch(1);
        costs->addLayout(line, row, 0);
        return v;
    };
    Label32 = count(34, "Projekt költségek:", 32, 0);
    costs->addWidget(DBGrid1, 1, 0);
    Label33 = count(35, "Projekt munkaidő költségek:", 33, 2);
    costs->addWidget(DBGrid2, 3, 0);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(bar);
    outer->addSpacing(6);
    outer->addLayout(panel);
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
    if (event->spontaneous()) return;
    centerOnScreen(this);
    runGuarded([this] {
        OverviewPair& pair = overview_->pair();
        Query& q = pair.query();
        q.close();
        q.setSql(QStringLiteral("Select * from Project Order by NEV"));
        q.open();
        Label2->setCount(q.recordCount());
        fillPanel();
        linkCostTablesTo(*pair.dm, &q);
        Label32->setCount(pair.dm->tbl_Projktg->recordCount());
        Label33->setCount(pair.dm->tbl_Projmiktg->recordCount());
    });
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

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
    const char* columns[6] = {"TERVKTG", "TERVMIKTG", "TERVOSSZKTG", "AKTKTG", "AKTMIKTG", "AKTOSSZKTG"};
    CounterLabel* labels[6] = {Label20, Label21, Label22, Label26, Label27, Label28};
    double v[6];
    for (int i = 0; i < 6; ++i) {
        const auto a = amountOf(q, columns[i]);
        v[i] = a.value_or(0);
        labels[i]->setText(labelAmount(a));
    }
    Label29->setText(spentShare(v[3], v[0]));
    Label30->setText(spentShare(v[4], v[1]));
    Label31->setText(spentShare(v[5], v[2]));
    Label32->setCount(pair.dm->tbl_Projktg->recordCount());
    Label33->setCount(pair.dm->tbl_Projmiktg->recordCount());
}

}  // namespace zormina
