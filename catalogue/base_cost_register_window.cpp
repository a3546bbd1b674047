/*
 * Runs the window that lists a catalogue and starts the work on its items: entry, modification,
 * deletion, search and import. The grid, the navigator and the commands share one Table of the
 * data module, so the row selected in the grid is the one that modification starts from. The
 * commands themselves are thin and leave the work to the edit windows and shared functions. The
 * add and modify buttons open nothing until setEditWindows() has been called, whereas the import
 * is wired by the constructor.
 */
#include "base_cost_register_window.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "base_cost_edit_window.h"
#include "catalogue_kind.h"
#include "catalogue_store.h"
#include "data_grid.h"
#include "data_module.h"
#include "db_navigator.h"
#include "dialogs.h"
#include "enter_key.h"
#include "hints.h"
#include "window_parts.h"
#include "text_import.h"

namespace zormina {

namespace {

const QString kCaption = QStringLiteral("Figyelem:");

}  // namespace

CatalogueRegisterWindow::CatalogueRegisterWindow(const CatalogueKind& kind, QWidget* parent)
    : QDialog(parent, kDialogFrame | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      kind_(kind),
      dm_(DM()) {
    setObjectName(kind_.registerObjectName);
    setWindowTitle(kind_.registerCaption);

    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("Felvétel"), kind_.addHint);
    BitBtn3 = makeButton(this, "BitBtn3", QStringLiteral("Módosítás"), kind_.modifyHint);
    BitBtn4 = makeButton(this, "BitBtn4", QStringLiteral("Törlés"), kind_.deleteHint);

    SpeedButton2 = makeToolButton(this, "SpeedButton2", QStringLiteral("i"),
                                  QStringLiteral("Importálás|Adatok importálása EXCEL fájlból !"), true);
    // Disabled until setImportAction() receives an action, which happens at the end of this
    // constructor.
    SpeedButton2->setEnabled(false);

    // Made without a dataset, because the bar needs the widget before the table is bound;
    // setDataset() below supplies it.
    DBNavigator1 = makeBrowseNavigator(this, nullptr);

    SpeedButton1 = makeSearchButton(this);

    auto* counter = makeRecordCounter(this, QStringLiteral("Tárolt rekordok száma"), Label1, Label2);

    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Befejezés"), QStringLiteral("Befejezés !"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(BitBtn2);
    bar->addWidget(BitBtn3);
    bar->addWidget(BitBtn4);
    bar->addWidget(SpeedButton2);
    bar->addSpacing(8);
    bar->addWidget(DBNavigator1);
    bar->addWidget(SpeedButton1);
    bar->addSpacing(12);
    bar->addLayout(counter);
    bar->addStretch(1);
    bar->addWidget(BitBtn1);

    DBGrid1 = new DbGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(kind_.registerCaption);
    Table& t = table();
    DBGrid1->bind(&t, kind_.columns, false);
    DBGrid1->useRegisterLook();
    // The rows keep the table's own order; a click on a header does not sort them.
    DBGrid1->setSortingEnabled(false);
    DBNavigator1->setDataset(&t);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(bar);
    outer->addWidget(DBGrid1, 1);
    // As wide as the grid's columns, so that none of them is cut.
    const QMargins margins = outer->contentsMargins();
    // The width is never below 900. The configured column widths of the base cost kind add up to
    // 1035 and already exceed that; those of the work-time kind add up to only 840, so the lower
    // limit can matter there.
    setFixedSize(std::max(DBGrid1->widthOfAllColumns() + margins.left() + margins.right(), 900), 560);

    installEnterKeyRule(this);

    connect(BitBtn2, &QPushButton::clicked, this, [this] { runGuarded([this] { add(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { runGuarded([this] { modify(); }); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { runGuarded([this] { remove(); }); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { runGuarded([this] { search(); }); });
    // Looks up importAction_ at the moment of the click, so an action set later replaces the
    // earlier one without a new connection.
    connect(SpeedButton2, &QToolButton::clicked, this, [this] {
        runGuarded([this] {
            if (importAction_) importAction_();
        });
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
    // "i": the import from a text file in the layout of this catalogue, then the counter.
    setImportAction([this] {
        // The counter is rewritten only when importTextFile() returns true.
        if (importTextFile(this, importLayoutOf(kind_), table())) updateCounter();
    });
}

Table& CatalogueRegisterWindow::table() const { return kind_.tableOf(*dm_); }

// Both windows are held in QPointers, so this class does not own them through these members, and
// one that is destroyed reads as null. The entry window gets Label2 so that it can update the
// count while it is still open over the register.
void CatalogueRegisterWindow::setEditWindows(CatalogueEditWindow* entry, CatalogueEditWindow* modification) {
    entry_ = entry;
    modification_ = modification;
    if (entry_) entry_->setRegisterCounter(Label2);
}

void CatalogueRegisterWindow::setImportAction(std::function<void()> action) {
    importAction_ = std::move(action);
    // Passing an empty function disables the button again.
    SpeedButton2->setEnabled(bool(importAction_));
}

void CatalogueRegisterWindow::updateCounter() {
    const Table& t = table();
    // A table that is not active shows 0 and is not asked for its count.
    Label2->setText(QString::number(t.active() ? t.recordCount() : 0));
}

void CatalogueRegisterWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring the minimised window is no new showing.
    if (event->spontaneous()) return;
    centerOnScreen(this);
    updateCounter();
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

void CatalogueRegisterWindow::keyPressEvent(QKeyEvent* event) {
    // The window closes through "Befejezés" or its close button, not by Esc.
    if (swallowEscape(event)) return;
    QDialog::keyPressEvent(event);
}

void CatalogueRegisterWindow::add() {
    // No counter update is needed afterwards, since the entry window writes Label2 itself after
    // each store.
    if (entry_) dialogs().execModal(entry_);
}

void CatalogueRegisterWindow::modify() {
    // The modification window loads the current row when shown, so an empty table must be stopped
    // here with a message.
    if (table().isEmpty()) {
        dialogs().message(kCaption, kind_.emptyMessage);
        return;
    }
    if (modification_) dialogs().execModal(modification_);
}

void CatalogueRegisterWindow::remove() {
    // The count is refreshed only when deleteCurrentItem() reports success.
    if (deleteCurrentItem(kind_, table())) updateCounter();
}

void CatalogueRegisterWindow::search() { searchItemByName(kind_, table()); }

TForm6::TForm6(QWidget* parent) : CatalogueRegisterWindow(baseCostKind(), parent) {}
TForm9::TForm9(QWidget* parent) : CatalogueRegisterWindow(workTimeCostKind(), parent) {}

}  // namespace zormina
