/*
 * Shows the projects in a grid and starts the actions on the current one. The grid and the
 * navigator are bound to one dataset, so selecting and stepping move the same cursor, and
 * modification and deletion act on the row where it stands. The entry and modification windows are
 * created elsewhere and handed in; without them their buttons have nothing to open. The counter is
 * read from the table on showing and after a deletion, while the entry window writes it after each
 * store.
 */
#include "project_register_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "data_grid.h"
#include "data_module.h"
#include "db_navigator.h"
#include "dialogs.h"
#include "enter_key.h"
#include "input_rules.h"
#include "table_lookup.h"
#include "project_edit_window.h"
#include "window_parts.h"

namespace zormina {

namespace {

const QString kCaption = QStringLiteral("Figyelem:");

Table& projects() { return *DM()->tbl_Project; }

}  // namespace

QString TForm12::emptyTableMessage() { return QStringLiteral("Üres a project adattábla !"); }

TForm12::TForm12(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TForm12"));
    setWindowTitle(QStringLiteral("Projektek:"));
    setModal(true);
    resize(1000, 560);

    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("Felvétel"), QStringLiteral("Projekt adatok felvétele !"));
    BitBtn3 = makeButton(this, "BitBtn3", QStringLiteral("Módosítás"), QStringLiteral("Projekt adatok módosítása !"));
    BitBtn4 = makeButton(this, "BitBtn4", QStringLiteral("Törlés"), QStringLiteral("Projekt adatok törlése !"));
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Befejezés"), QStringLiteral("Befejezés !"));

    // Starts without a dataset; it gets one below, once the data module is known to exist.
    DBNavigator1 = makeBrowseNavigator(this, nullptr);

    SpeedButton1 = makeSearchButton(this);

    auto* counter = makeRecordCounter(this, QStringLiteral("Tárolt rekordok száma"), Label1, Label2);

    auto* bar = new QHBoxLayout;
    bar->addWidget(BitBtn2);
    bar->addWidget(BitBtn3);
    bar->addWidget(BitBtn4);
    bar->addSpacing(8);
    bar->addWidget(DBNavigator1);
    bar->addWidget(SpeedButton1);
    bar->addSpacing(12);
    bar->addLayout(counter);
    bar->addStretch(1);
    bar->addWidget(BitBtn1);

    DBGrid1 = new DbGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Projektek"));
    DBGrid1->useRegisterLook();

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(bar);
    outer->addWidget(DBGrid1, 1);

    // The window can be built without a data module and then stays unbound. Showing it is
    // different: showCount goes through projects(), which dereferences DM() untested.
    if (TDM* dm = DM()) {
        const auto left = Qt::AlignLeft | Qt::AlignVCenter;
        const auto centre = Qt::AlignCenter;
        Dataset* table = dm->dsr_Project->dataset();
        // Each column gives field, caption and alignment, and a width where the default will not
        // do. The field names have to match the columns of tbl_Project.
        DBGrid1->bind(table, {{QStringLiteral("NEV"), QStringLiteral("Projekt neve"), left, 200},
                              {QStringLiteral("TARGY"), QStringLiteral("Tárgy"), left, 160},
                              {QStringLiteral("TIP"), QStringLiteral("Típus"), left, 110},
                              {QStringLiteral("HELYSZIN"), QStringLiteral("Helyszin"), centre, 120},
                              {QStringLiteral("TSTARTDAT"), QStringLiteral("T. ind. dátum"), centre},
                              {QStringLiteral("TENDDAT"), QStringLiteral("T. záró dátum"), centre},
                              {QStringLiteral("TERVKTG"), QStringLiteral("Terv. ktg."), centre},
                              {QStringLiteral("TERVMIKTG"), QStringLiteral("Terv. mi. ktg."), centre},
                              {QStringLiteral("TERVOSSZKTG"), QStringLiteral("Terv. össz. ktg."), centre},
                              {QStringLiteral("AKTKTG"), QStringLiteral("Akt. ktg."), centre},
                              {QStringLiteral("AKTMIKTG"), QStringLiteral("Akt. mi. ktg"), centre},
                              {QStringLiteral("AKTOSSZKTG"), QStringLiteral("Akt. össz. ktg."), centre}});
        DBNavigator1->setDataset(table);
    }

    // Each call continues the chain of the one before, so a new button has to be linked in on both
    // sides.
    setTabOrder(BitBtn2, BitBtn3);
    setTabOrder(BitBtn3, BitBtn4);
    setTabOrder(BitBtn4, SpeedButton1);
    setTabOrder(SpeedButton1, BitBtn1);
    setTabOrder(BitBtn1, DBGrid1);

    installEnterKeyRule(this);

    connect(BitBtn2, &QPushButton::clicked, this, [this] { runGuarded([this] { openEntry(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { runGuarded([this] { openModification(); }); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { runGuarded([this] { deleteCurrent(); }); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { runGuarded([this] { search(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
}

// Sets the link in both directions, because the entry window writes this window's Label2. Null is
// accepted and empties the slot.
void TForm12::setEntryWindow(TForm13* window) {
    entry_ = window;
    if (window) window->setRegisterWindow(this);
}

// Needs no link back: a modification leaves the number of rows, and so the counter, unchanged.
void TForm12::setModificationWindow(TForm14* window) { modification_ = window; }

void TForm12::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring the minimised window is no new showing.
    if (event->spontaneous()) return;
    runGuarded([this] { showCount(); });
}

void TForm12::keyPressEvent(QKeyEvent* event) {
    // The window closes through "Befejezés" or its close button, not by Esc.
    if (swallowEscape(event)) return;
    QDialog::keyPressEvent(event);
}

void TForm12::showCount() { Label2->setText(QString::number(projects().recordCount())); }

// entry_ is a QPointer, so a window destroyed in the meantime reads as null. No recount follows,
// since the entry window has updated the counter itself.
void TForm12::openEntry() {
    if (entry_) dialogs().execModal(entry_);
}

// The modification window remembers and loads the current row when shown, and an empty table has
// none to offer.
void TForm12::openModification() {
    if (projects().recordCount() == 0) {
        dialogs().message(kCaption, emptyTableMessage());
        return;
    }
    if (modification_) dialogs().execModal(modification_);
}

void TForm12::deleteCurrent() {
    Table& table = projects();
    if (table.recordCount() == 0) {
        dialogs().message(kCaption, emptyTableMessage());
        return;
    }
    // Read before the question so that the user sees which row is about to go; any answer but yes
    // leaves the table as it is.
    const QString name = table.fieldByName(QStringLiteral("NEV")).asString();
    if (!dialogs().question(kCaption, QStringLiteral("Biztosan törölhető - ") + name + QStringLiteral(" ?"))) return;
    // Only the project's own row goes: its bookings and total snapshots stay under its name.
    table.deleteRecord();
    // The count is taken after the deletion and the refresh, so that the label shows the rows that
    // remain.
    table.refresh();
    showCount();
}

// A cancelled dialog still runs the lookup, with an empty text. The result is not needed here,
// because the grid follows the table's own cursor.
void TForm12::search() {
    QString text;
    if (!dialogs().inputQuery(QStringLiteral("Keresés:"), QStringLiteral("Keresendő név:"), text)) text.clear();
    namePrefixLookup(projects(), QStringLiteral("NEV"), text, QStringLiteral("Költség keresés:"));
}

}  // namespace zormina
