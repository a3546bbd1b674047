/*
 * Implements the overview window, the detail view and the actions they share, plus layout helpers
 * for bars, figures and counted grids. An OverviewWindow creates and owns an OverviewPair, and a
 * DetailWindow borrows the pair of the overview it is built on. Both therefore work on one Query,
 * and a search in either window replaces the rows of the other. The overview opens the query when
 * it is shown and tidies up in done(), while the detail view follows the query's signals. Reports,
 * chart and detail window are attached afterwards through setters, and a button whose target is
 * still unset opens nothing.
 */
#include "overview_windows.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "connection.h"
#include "data_grid.h"
#include "data_module.h"
#include "db_navigator.h"
#include "dialogs.h"
#include "enter_key.h"
#include "hints.h"
#include "overview_kind.h"
#include "overview_rules.h"
#include "report_templates.h"
#include "wait_cursor.h"

namespace zormina {

namespace {

const QString kCaption = QStringLiteral("Figyelem:");
const QString kCounterCaption = QStringLiteral("Tárolt rekordok száma");

}  // namespace

// The three labels are handed back through the reference parameters. places has to come in the
// order costs, work time, total, because the index also picks the reading text and the object
// name.
void addSpentShares(QWidget* window, QGridLayout* grid, const GridPlace (&places)[3], CounterLabel*& costs,
                    CounterLabel*& workTime, CounterLabel*& total) {
    const char* readAs[3] = {"Felhasználva (aktuális költség)", "Felhasználva (aktuális munkaidő költség)",
                             "Felhasználva (aktuális összes költség)"};
    // Holds the addresses of the caller's pointers, so that the loop can store each new label in
    // the right one.
    CounterLabel** shares[3] = {&costs, &workTime, &total};
    for (int i = 0; i < 3; ++i) {
        auto* v = new CounterLabel(QString::fromUtf8(readAs[i]), window);
        // Gives Label29, Label30 and Label31 for i = 0, 1 and 2.
        v->setObjectName(QStringLiteral("Label%1").arg(29 + i));
        v->setText(QString());
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->setStyleSheet(QStringLiteral("color: purple;"));
        grid->addWidget(v, places[i].row, places[i].column);
        *shares[i] = v;
    }
}

// The picture of the chart buttons: three rising lines.
QIcon chartIcon() {
    QPixmap pm(20, 20);
    // A new QPixmap has undefined content, so it is cleared before anything is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1d, 0x2a, 0x36), 1));
    p.drawLine(2, 2, 2, 18);
    p.drawLine(2, 18, 18, 18);
    const QColor colours[3] = {Qt::blue, QColor(0x80, 0x00, 0x80), Qt::red};
    // y grows downwards, so taking off 3 * i lifts each line by three pixels: they start at y =
    // 15, 12 and 9.
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(colours[i], 1.6));
        p.drawPolyline(QPolygonF({QPointF(4, 15 - 3 * i), QPointF(9, 12 - 3 * i), QPointF(13, 13 - 3 * i),
                                  QPointF(17, 6 - 3 * i)}));
    }
    return QIcon(pm);
}

QHBoxLayout* barLayout(DbNavigator* navigator, std::initializer_list<QToolButton*> buttons, QLayout* counter,
                       QPushButton* close) {
    auto* bar = new QHBoxLayout;
    bar->addWidget(navigator);
    bar->addSpacing(6);
    for (QToolButton* t : buttons)
        if (t) bar->addWidget(t);
    bar->addSpacing(12);
    if (counter) bar->addLayout(counter);
    // The stretch takes up the spare width and so keeps the close button at the right edge.
    bar->addStretch(1);
    bar->addWidget(close);
    return bar;
}

namespace {

// Fixes the button order for both kinds of window. chart and view are null where makeBar did not
// create them, and the general barLayout skips them.
QHBoxLayout* barLayout(const OverviewBar& b, QLayout* counter, QPushButton* close) {
    return barLayout(b.navigator, {b.search, b.print, b.list, b.chart, b.view}, counter, close);
}

}  // namespace

// Both labels belong to window; the returned pointer is only for writing the value later. The
// value starts blank, and the grid cell at column + 1 must be free for it.
CounterLabel* addFigure(QWidget* window, QGridLayout* grid, int captionNo, const QString& caption, int valueNo, int row,
                        int column, FigureStyle style) {
    const QString weight = style.bold ? QStringLiteral(" font-weight: bold;") : QString();
    auto* c = new QLabel(caption, window);
    c->setObjectName(QStringLiteral("Label%1").arg(captionNo));
    c->setStyleSheet(QStringLiteral("color: navy;") + weight);
    auto* v = new CounterLabel(caption, window);
    v->setObjectName(QStringLiteral("Label%1").arg(valueNo));
    v->setText(QString());
    v->setAlignment(style.align);
    // A bold blue figure ends up with "color: blue; font-weight: bold;". The weight is appended
    // after arg(), so only the colour is substituted.
    v->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(style.colour)) + weight);
    grid->addWidget(c, row, column);
    grid->addWidget(v, row, column + 1);
    return v;
}

// The widgets are children of window, so the returned pair does not own them. The count is not
// written here; the caller has to set it when the rows of dataset change.
CountedGrid addCountedGrid(QWidget* window, QVBoxLayout* layout, int captionNo, const QString& caption, int valueNo,
                           const char* gridName, const std::vector<GridColumn>& columns, Dataset* dataset) {
    auto* c = new QLabel(caption, window);
    c->setObjectName(QStringLiteral("Label%1").arg(captionNo));
    c->setStyleSheet(QStringLiteral("color: navy; font-weight: bold;"));
    auto* v = new CounterLabel(caption, window);
    v->setObjectName(QStringLiteral("Label%1").arg(valueNo));
    auto* line = new QHBoxLayout;
    line->addWidget(c);
    line->addWidget(v);
    line->addStretch(1);
    auto* g = new DbGrid(window);
    g->setObjectName(QString::fromLatin1(gridName));
    g->setAccessibleName(caption);
    g->bind(dataset, columns, false);
    g->useRegisterLook();
    layout->addLayout(line);
    // The stretch factor gives the grid the spare height, while the caption line keeps its own.
    layout->addWidget(g, 1);
    return {v, g};
}

// The link is set on the tables of the data module, not on a window. It lasts until this is called
// again with nullptr, and everything else that reads these tables meanwhile is affected.
void linkCostTablesTo(TDM& dm, Dataset* master) {
    for (Table* t : {dm.tbl_Projktg, dm.tbl_Projmiktg}) {
        if (master)
            t->setMasterLink(master, QStringLiteral("NEV"), QStringLiteral("PROJNEV"));
        else
            t->setMasterLink(nullptr, QString(), QString());
    }
}

// ---- OverviewPair -------------------------------------------------------------------------------

OverviewPair::OverviewPair(const OverviewKind& k, TDM* d, QObject* parent) : QObject(parent), kind(k), dm(d) {}

Query& OverviewPair::query() const { return kind.queryOf(*dm); }

// Putting in the full statement each time also undoes an earlier search, whose statement would
// otherwise still be in the query.
void OverviewPair::openAll() {
    Query& q = query();
    q.close();
    q.setSql(kind.openSql);
    q.open();
}

void OverviewPair::search(const std::function<void(int rows)>& writeCounters) {
    QString text;
    // Cancelling does not stop the search. The text is emptied and the pattern becomes "%%", which
    // matches each row with at least one search column that is not NULL, so cancelling in effect
    // lifts an earlier search.
    if (!dialogs().inputQuery(QStringLiteral("Keresés:"), QStringLiteral("Keresendő kifejezés:"), text)) text.clear();
    // Created after the prompt, so that it covers only the work on the query.
    WaitCursor wait;
    Query& q = query();
    q.close();
    q.setSql(searchSql(text, kind.table, kind.searchColumns, kind.searchOrder));
    // The placeholder belongs to the statement just set, so the value is bound between setSql and
    // open.
    q.bindValue(QStringLiteral("pattern"), searchPattern(text));
    q.open();
    // Reached only when open() has returned; if it throws, the counters keep their earlier
    // numbers. The caller decides which counters to write, as that differs between the windows.
    writeCounters(q.recordCount());
}

void OverviewPair::printSheet(QWidget* from) {
    if (!sheet) return;
    // Filled again for each request, because the current row may have moved since the last one.
    sheet->fillFrom(query());
    sheet->preview(from);
}

void OverviewPair::printList(QWidget* from) {
    if (list) list->preview(from);
}

// Reads the project from Qry_Project directly instead of through kind, so it makes sense only for
// the projects pair, the one whose bar has the chart button.
void OverviewPair::showChart() {
    Table& history = *dm->tbl_Projosszktg;
    QString name = dm->Qry_Project->fieldByName(QStringLiteral("NEV")).asString();
    // The name goes into a quoted filter text, so each quote in it is doubled: A'B is compared as
    // 'A''B'.
    name.replace(u'\'', QStringLiteral("''"));
    history.setFilter(QStringLiteral("PROJNEV = '%1'").arg(name));
    history.setFiltered(true);
    // Whatever happens, the history shows every project's rows again afterwards.
    const auto off = qScopeGuard([&history] {
        history.setFiltered(false);
        history.setFilter(QString());
    });
    // Counted with the filter already on, so 0 means no history for this project, even if others
    // have some.
    if (history.recordCount() == 0) {
        dialogs().message(kCaption, QStringLiteral("A projekthez nem lettek költség adatok rögzítve !"));
        return;
    }
    // The guard runs on leaving the function, so the filter stays in force for the whole execModal
    // call.
    if (chart) dialogs().execModal(chart);
}

// window is the context of each connection, so these end with it. The handlers also use the pair,
// which the overview window owns; a detail view must therefore not be used after its overview is
// gone.
OverviewBar OverviewPair::makeBar(QWidget* window, bool withView, bool withChart) {
    OverviewBar b;
    b.navigator = makeBrowseNavigator(window, &query());
    // The search button is the only one not connected here, because each window writes different
    // counters after a search.
    b.search = makeToolButton(window, "SpeedButton1", QString(), kind.searchHint, false);
    b.search->setIcon(magnifierIcon());
    b.print = makeToolButton(window, "SpeedButton3", QStringLiteral("Ny"), kind.printHint, true);
    b.list = makeToolButton(window, "SpeedButton4", QStringLiteral("L"), kind.listHint, true);
    // The chart button is named SpeedButton5 when the bar also has a view button, which takes
    // SpeedButton2; without one it is SpeedButton2 itself.
    if (withChart) {
        b.chart =
            makeToolButton(window, withView ? "SpeedButton5" : "SpeedButton2", QString(),
                           QStringLiteral("Diagram|Projekt költségeinek diagrammon megjelenítése !"), false);
        b.chart->setIcon(chartIcon());
        connect(b.chart, &QToolButton::clicked, window, [this] { runGuarded([this] { showChart(); }); });
    }
    if (withView) {
        b.view = makeToolButton(window, "SpeedButton2", QStringLiteral("Megtekint"),
                                QStringLiteral("Megtekint|Megtekintés normál eljárással !"), false);
        // detail is looked up at the click, so it may be set after the bar is built, and the
        // QPointer turns null if that window is destroyed.
        connect(b.view, &QToolButton::clicked, window, [this] {
            runGuarded([this] {
                if (detail) dialogs().execModal(detail);
            });
        });
    }
    connect(b.print, &QToolButton::clicked, window, [this, window] { runGuarded([&] { printSheet(window); }); });
    connect(b.list, &QToolButton::clicked, window, [this, window] { runGuarded([&] { printList(window); }); });
    return b;
}

// ---- OverviewWindow -----------------------------------------------------------------------------

OverviewWindow::OverviewWindow(const OverviewKind& kind, QWidget* parent)
    : QDialog(parent, kDialogFrame | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      kind_(kind),
      pair_(new OverviewPair(kind, DM(), this)) {
    setObjectName(kind_.objectName);
    setWindowTitle(kind_.caption);
    setModal(true);
    // Only the projects pair gets the chart button; for the others SpeedButton5 stays null.
    const bool projects = kind_.query == &TDM::Qry_Project;
    const OverviewBar b = pair_->makeBar(this, true, projects);
    DBNavigator1 = b.navigator;
    SpeedButton1 = b.search;
    SpeedButton3 = b.print;
    SpeedButton4 = b.list;
    SpeedButton5 = b.chart;
    SpeedButton2 = b.view;
    auto* counter = makeRecordCounter(this, kCounterCaption, Label1, Label2);
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Befejezés"), QStringLiteral("Befejezés !"));

    DBGrid1 = new DbGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(kind_.caption);
    // The grid is bound once, here, while the query is opened at each showing in opened().
    DBGrid1->bind(&pair_->query(), kind_.columns, false);
    DBGrid1->useRegisterLook();

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(barLayout(b, counter, BitBtn1));
    outer->addWidget(DBGrid1, 1);
    // As wide as the grid's columns, within reason.
    const QMargins margins = outer->contentsMargins();
    // Clamped to 800 to 1400 pixels: a total of 650 gives 800, 1165 stays as it is, and 1600 gives
    // 1400.
    resize(std::clamp(DBGrid1->widthOfAllColumns() + margins.left() + margins.right(), 800, 1400), 560);

    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        runGuarded([this] { pair_->search([this](int rows) { Label2->setCount(rows); }); });
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
    installEnterKeyRule(this);
}

OverviewWindow::~OverviewWindow() = default;

void OverviewWindow::setDetailWindow(QDialog* detail) { pair_->detail = detail; }

// Both are kept as plain pointers and not owned, so they must outlive the windows or be set to
// null here first.
void OverviewWindow::setReports(RecordSheet* sheet, QuickReport* list) {
    pair_->sheet = sheet;
    pair_->list = list;
}

void OverviewWindow::setChartWindow(QDialog* chart) { pair_->chart = chart; }

void OverviewWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window restored from the task bar is not opened again.
    if (event->spontaneous()) return;
    centerOnScreen(this);
    runGuarded([this] { opened(); });
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

// The query is opened first, since both the count and the link to its current row depend on the
// open result.
void OverviewWindow::opened() {
    pair_->openAll();
    Label2->setCount(pair_->query().recordCount());
    // While the projects overview is open, the cost tables hold the current project's rows.
    if (kind_.query == &TDM::Qry_Project) linkCostTablesTo(*pair_->dm, &pair_->query());
}

// QDialog leads accept, reject and closing the window through done(), so the clean-up sits here
// and not in the handler of the close button.
void OverviewWindow::done(int result) {
    runGuarded([this] { closed(); });
    QDialog::done(result);
}

// Counterpart of opened(): without releasing the link, the cost tables would keep showing the rows
// of one project after the window has gone.
void OverviewWindow::closed() {
    if (kind_.closesQueryOnClose) pair_->query().close();
    if (kind_.query == &TDM::Qry_Project) linkCostTablesTo(*pair_->dm, nullptr);
}

// ---- DetailWindow -------------------------------------------------------------------------------

DetailWindow::DetailWindow(OverviewWindow* overview, QWidget* parent)
    : QDialog(parent, kDialogFrame | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      overview_(overview) {
    const OverviewKind& kind = overview_->kind();
    OverviewPair& pair = overview_->pair();
    setObjectName(kind.detailObjectName);
    setWindowTitle(kind.detailCaption);
    setModal(true);
    // Registers this window with the pair, which is what makes the overview's "Megtekint" button
    // open it.
    overview_->setDetailWindow(this);

    const OverviewBar b = pair.makeBar(this, false, false);
    DBNavigator1 = b.navigator;
    SpeedButton1 = b.search;
    SpeedButton3 = b.print;
    SpeedButton4 = b.list;
    // A null layout tells barLayout to leave the counter out. Label2 then stays null too, and the
    // code below tests it before writing.
    QLayout* counter = nullptr;
    if (kind.detailCount != OverviewKind::DetailCount::None)
        counter = makeRecordCounter(this, kCounterCaption, Label1, Label2);
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Befejezés"), QStringLiteral("Befejezés !"));

    // The boxes, each under its caption, in two columns; a multi-line box takes a whole row.
    auto* form = new QGridLayout;
    form->setHorizontalSpacing(16);
    // Numbering starts at 3 because Label1 and Label2 are the counter's names, even in the view
    // that has no counter. row moves in steps of two: one grid row for the captions and one for
    // the boxes below them.
    int row = 0, column = 0, labelNo = 3;
    for (const DetailBox& d : kind.boxes) {
        auto* caption = new QLabel(d.caption, this);
        caption->setObjectName(QStringLiteral("Label%1").arg(labelNo++));
        caption->setStyleSheet(QStringLiteral("color: navy;"));
        QWidget* box;
        if (d.multiLine) {
            auto* memo = new QPlainTextEdit(this);
            memo->setReadOnly(true);
            memo->setTabChangesFocus(true);
            memo->setMinimumHeight(90);
            box = memo;
        } else {
            auto* edit = new QLineEdit(this);
            edit->setReadOnly(true);
            box = edit;
        }
        box->setObjectName(QStringLiteral("DBEdit_") + d.column);
        box->setStyleSheet(QStringLiteral("color: blue;"));
        box->setAccessibleName(d.caption);
        caption->setBuddy(box);
        // A multi-line box spans both columns, so if the left one is already taken it begins on
        // the next pair of rows and leaves the right cell empty.
        if (d.multiLine && column == 1) {
            row += 2;
            column = 0;
        }
        const int span = d.multiLine ? 2 : 1;
        form->addWidget(caption, row, column, 1, span);
        form->addWidget(box, row + 1, column, 1, span);
        column += span;
        if (column >= 2) {
            column = 0;
            row += 2;
        }
        // boxes must stay parallel to kind.boxes, because showRow finds the column of a box by its
        // index.
        boxes.push_back(box);
    }

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(barLayout(b, counter, BitBtn1));
    outer->addSpacing(8);
    outer->addLayout(form);
    outer->addStretch(1);
    // Allows 50 pixels for each two boxes, rounded up: 9 boxes count as 5 rows and give 370, 12
    // count as 6 and give 420.
    resize(760, 120 + 50 * int((kind.boxes.size() + 1) / 2));

    QWidget* previous = nullptr;
    // Chains the boxes in caption order, so that Tab follows the record and not the position of
    // other widgets.
    for (QWidget* w : boxes) {
        if (previous) setTabOrder(previous, w);
        previous = w;
    }
    installEnterKeyRule(this, true);

    Query& q = pair.query();
    // Changes that arrive while the window is hidden are ignored; nothing is lost, since showEvent
    // fills the boxes afresh.
    for (auto signal : {&Dataset::currentChanged, &Dataset::rowChanged})
        connect(&q, signal, this, [this] {
            if (isVisible()) showRow();
        });
    connect(&q, &Dataset::reset, this, [this] {
        if (isVisible()) showRow();
    });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        runGuarded([this] {
            const OverviewKind& k = overview_->kind();
            overview_->pair().search([this, &k](int rows) {
                // The record of the pair decides which counters change. Label2 is tested as well,
                // because it is null where detailCount is None, while the overview always has its
                // counter.
                if (k.detailSearchWritesDetail && Label2) Label2->setCount(rows);
                if (k.detailSearchWritesOverview) overview_->Label2->setCount(rows);
            });
        });
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
}

void DetailWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    centerOnScreen(this);
    runGuarded([this] {
        const OverviewKind& k = overview_->kind();
        OverviewPair& pair = overview_->pair();
        // The count is taken anew at each showing, from the table or from the query as the record
        // says. The query itself is not reopened, so the view shows the row that is current in the
        // overview.
        if (Label2) {
            const int count = k.detailCount == OverviewKind::DetailCount::TableRows ? (pair.dm->*k.countedTable)->recordCount()
                                                                                   : pair.query().recordCount();
            Label2->setCount(count);
        }
        showRow();
    });
    if (!boxes.empty()) boxes.front()->setFocus(Qt::OtherFocusReason);
}

void DetailWindow::showRow() {
    const OverviewKind& k = overview_->kind();
    Query& q = overview_->pair().query();
    for (size_t i = 0; i < boxes.size(); ++i) {
        // With the query closed or the column absent from its result, the box is blanked, so no
        // value of an earlier row remains in it.
        const QString text = q.active() && q.findField(k.boxes[i].column) >= 0 ? q.fieldByName(k.boxes[i].column).asString()
                                                                               : QString();
        // The constructor makes only two kinds of box, so whatever is not a QPlainTextEdit is a
        // QLineEdit. In the memo, CR LF pairs are reduced to LF so that each counts as one line
        // break; the copy is needed because replace() works in place and text is const.
        if (auto* memo = qobject_cast<QPlainTextEdit*>(boxes[i]))
            memo->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        else
            static_cast<QLineEdit*>(boxes[i])->setText(text);
    }
}

// ---- the windows --------------------------------------------------------------------------------

TForm21::TForm21(QWidget* parent) : OverviewWindow(baseCostOverview(), parent) {}
// The parameter type ties the view to its own overview: a TForm22 cannot be built on a TForm23.
// The record itself comes from that overview, so it is not passed again.
TForm22::TForm22(TForm21* overview, QWidget* parent) : DetailWindow(overview, parent) {}
TForm23::TForm23(QWidget* parent) : OverviewWindow(baseWorkTimeCostOverview(), parent) {}
TForm24::TForm24(TForm23* overview, QWidget* parent) : DetailWindow(overview, parent) {}
TForm27::TForm27(QWidget* parent) : OverviewWindow(projectCostOverview(), parent) {}
TForm28::TForm28(TForm27* overview, QWidget* parent) : DetailWindow(overview, parent) {}
TForm31::TForm31(QWidget* parent) : OverviewWindow(projectWorkTimeCostOverview(), parent) {}
TForm34::TForm34(TForm31* overview, QWidget* parent) : DetailWindow(overview, parent) {}
// No DetailWindow is defined for this one; its detail view has to be attached with
// setDetailWindow, and its chart with setChartWindow.
TForm35::TForm35(QWidget* parent) : OverviewWindow(projectOverview(), parent) {}

}  // namespace zormina
