/*
 * Builds a modal window over one ledger's bookings table and carries out its buttons. Whatever
 * differs between the ledgers, such as captions, columns, table and messages, comes from the
 * BookingKind given to the constructor, so the two subclasses at the end only choose a kind. The
 * grid, the navigator and the actions work on one Table object, whose current row is the shared
 * selection. The entry and modification windows come from outside through setEditWindows; until
 * then their buttons open nothing. A removal is handed to removeLedgerRow, after which the local
 * tables and the counter are brought up to date.
 */
#include "ledger_register_window.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "booking_kind.h"
#include "booking_rules.h"
#include "booking_window.h"
#include "data_grid.h"
#include "data_module.h"
#include "db_navigator.h"
#include "dialogs.h"
#include "enter_key.h"
#include "ledger_store.h"
#include "wait_cursor.h"

namespace zormina {

namespace {

const QString kCaption = QStringLiteral("Figyelem:");

}  // namespace

// The trailing blanks separate the question from the use date that removeCurrent appends directly
// to it.
QString LedgerRegisterWindow::removalQuestion() { return QStringLiteral("Biztosan törölhető ?    "); }

QString LedgerRegisterWindow::removedMessage() { return QStringLiteral("Törölve !"); }

QString LedgerRegisterWindow::removalRowGoneMessage() {
    return QStringLiteral("A törlendő adatrekordot időközben egy másik felhasználó már törölte !");
}

// The kind is kept as a reference, not copied, so it must outlive the window.
LedgerRegisterWindow::LedgerRegisterWindow(const BookingKind& kind, QWidget* parent)
    : QDialog(parent), kind_(kind), dm_(DM()) {
    setObjectName(kind_.registerObjectName);
    setWindowTitle(kind_.registerCaption);
    setModal(true);
    resize(1150, 600);

    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("Felvétel"), kind_.addHint);
    BitBtn3 = makeButton(this, "BitBtn3", QStringLiteral("Módosítás"), kind_.modifyHint);
    BitBtn4 = makeButton(this, "BitBtn4", QStringLiteral("Törlés"), kind_.deleteHint);
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Befejezés"), QStringLiteral("Befejezés !"));

    DBNavigator1 = makeBrowseNavigator(this, nullptr);

    SpeedButton1 = makeSearchButton(this);

    auto* bar = new QHBoxLayout;
    bar->addWidget(BitBtn2);
    bar->addWidget(BitBtn3);
    bar->addWidget(BitBtn4);
    bar->addSpacing(8);
    bar->addWidget(DBNavigator1);
    bar->addWidget(SpeedButton1);
    bar->addSpacing(12);
    // Label1 and Label2 receive their widgets here, so this must come before anything that uses
    // the counter, such as setEditWindows or showCount.
    bar->addLayout(makeRecordCounter(this, QStringLiteral("Tárolt rekordok száma"), Label1, Label2));
    bar->addStretch(1);
    bar->addWidget(BitBtn1);

    DBGrid1 = new DbGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // Drops the caption's last character: "Projekt költségek:" is announced as "Projekt
    // költségek".
    DBGrid1->setAccessibleName(kind_.registerCaption.chopped(1));
    DBGrid1->useRegisterLook();

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(bar);
    outer->addWidget(DBGrid1, 1);

    // bookings() dereferences dm_, so the binding is done only when there is a data module. Grid
    // and navigator get the same table, which makes a step in one move the other.
    if (dm_) {
        Table* table = &bookings();
        DBGrid1->bind(table, kind_.columns);
        DBNavigator1->setDataset(table);
    }

    // Each call places its second widget right after its first, so the pairs must follow one
    // another as a chain.
    setTabOrder(BitBtn2, BitBtn3);
    setTabOrder(BitBtn3, BitBtn4);
    setTabOrder(BitBtn4, SpeedButton1);
    setTabOrder(SpeedButton1, BitBtn1);
    setTabOrder(BitBtn1, DBGrid1);

    installEnterKeyRule(this);

    connect(BitBtn2, &QPushButton::clicked, this, [this] { runGuarded([this] { openEntry(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { runGuarded([this] { openModification(); }); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { runGuarded([this] { removeCurrent(); }); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { runGuarded([this] { search(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
}

// Asks the kind for its table on each call; dm_ must not be null here.
Table& LedgerRegisterWindow::bookings() const { return kind_.bookings(*dm_); }

// Either window may be null. They are held in QPointers, which turn null when the window is
// destroyed, so a later click on the button finds nothing to open instead of a dangling pointer.
void LedgerRegisterWindow::setEditWindows(BookingWindow* entry, BookingWindow* modification) {
    entry_ = entry;
    modification_ = modification;
    for (BookingWindow* w : {entry, modification})
        if (w) w->setRegisterCounter(Label2);
}

void LedgerRegisterWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring the minimised window is no new showing.
    if (event->spontaneous()) return;
    // Bookings may have come or gone while the window was hidden, so the count is taken anew at
    // each real showing.
    runGuarded([this] { showCount(); });
}

void LedgerRegisterWindow::keyPressEvent(QKeyEvent* event) {
    // The window closes through "Befejezés" or its close button, not by Esc.
    if (swallowEscape(event)) return;
    QDialog::keyPressEvent(event);
}

void LedgerRegisterWindow::showCount() { Label2->setCount(bookings().recordCount()); }

void LedgerRegisterWindow::openEntry() {
    if (entry_) dialogs().execModal(entry_);
}

void LedgerRegisterWindow::openModification() {
    // The modification window edits the current row, so an empty table gets the kind's message and
    // nothing is opened.
    if (bookings().recordCount() == 0) {
        dialogs().message(kCaption, kind_.emptyMessage);
        return;
    }
    if (modification_) dialogs().execModal(modification_);
}

void LedgerRegisterWindow::removeCurrent() {
    Table& t = bookings();
    // An empty table has no current row to read, so the date and the name stay empty in the
    // question.
    const bool empty = t.recordCount() == 0;
    const QString useDate = empty ? QString() : t.fieldByName(QStringLiteral("FELHDAT")).asString();
    const QString name = empty ? QString() : t.fieldByName(QStringLiteral("NEV")).asString();
    if (!dialogs().question(kCaption, removalQuestion() + useDate + QStringLiteral(" - ") + name)) return;
    // currentKey and the field read below need a row, so an empty table ends here, after the
    // question was answered with Yes.
    if (t.recordCount() == 0) {
        dialogs().info(kind_.emptyMessage);
        return;
    }
    // The removal goes by this key and not by the grid's position.
    const qint64 key = t.currentKey();

    // The booking's project, reported in plain message dialogs when it is not found.
    Table& projects = *dm_->tbl_Project;
    // A project that is not found does not stop the removal. The result only decides about the
    // refresh below; removeLedgerRow looks the project up again from the text stored on the
    // server.
    const bool found = locateBookingProject(projects, t.fieldByName(QStringLiteral("PROJNEV")).asString());

    LedgerResult result;
    {
        // The inner block ends the wait cursor before the message dialogs further down appear.
        WaitCursor wait;
        // The row, the project's totals and their history row go in one unit: all or nothing.
        result = removeLedgerRow(ledgerTables(*dm_, kind_.ledger), key, askLedgerRetry());
        // Done for every result, so that a row deleted by another user also leaves the grid.
        t.refresh();
        // ProjectGone is left out because no totals or history were written then, and the store
        // has already refreshed the projects itself.
        if (result == LedgerResult::Stored && found) {
            projects.refresh();
            dm_->tbl_Projosszktg->refresh();
        }
    }
    showCount();
    // This user removed nothing, so the "Törölve !" message is skipped. ProjectGone does reach it,
    // since the row was removed in that case.
    if (result == LedgerResult::RowGone) {
        dialogs().message(kCaption, removalRowGoneMessage());
        return;
    }
    // Deleted on another workstation meanwhile: a project not found after all.
    if (result == LedgerResult::ProjectGone) dialogs().info(bookingProjectNotFoundMessage());
    dialogs().info(removedMessage());
}

// A cancelled query does not leave the method: it goes on with an empty text, so the table still
// moves to its first row.
void LedgerRegisterWindow::search() {
    QString text;
    if (!dialogs().inputQuery(QStringLiteral("Keresés:"), QStringLiteral("Felhaszn. dátum : "), text))
        text.clear();
    Table& t = bookings();
    // The flags ask for a match at the beginning of the field with letter case ignored. The result
    // of locate is not looked at, so a search without a match gives no message; only a DbError
    // does.
    try {
        t.first();
        t.locate(QStringLiteral("FELHDAT"), text, {true, true});
    } catch (const DbError&) {
        dialogs().message(QStringLiteral("Költség keresés:"), QStringLiteral("Hiba történt !!!"));
    }
}

TForm15::TForm15(QWidget* parent) : LedgerRegisterWindow(costBookingKind(), parent) {}
TForm18::TForm18(QWidget* parent) : LedgerRegisterWindow(workTimeBookingKind(), parent) {}

}  // namespace zormina
