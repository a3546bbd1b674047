/*
 * Shows one reference table as a single-column grid in a fixed-size window with a navigator and a
 * record counter. Three ReferenceListKind records hold what differs between the lists, and each
 * class at the end hands one of them to the shared window. The grid and the navigator are bound to
 * the same table and so share its current row. The counter is set at each showing and, while the
 * window is visible, by a callback registered with the data module.
 */
#include "reference_list_window.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "data_grid.h"
#include "data_module.h"
#include "db_navigator.h"
#include "enter_key.h"
#include "window_parts.h"

namespace zormina {

// The static record is built at the first call and lives until the program ends, so a window can
// keep a reference to it. The table is given as a pointer to a TDM member, so no data module is
// needed yet.
const ReferenceListKind& costTypeList() {
    static const ReferenceListKind k{QStringLiteral("TForm3"), QStringLiteral("Költség típusok:"), &TDM::tbl_Ktgtip,
                                     QStringLiteral("TIP"), QStringLiteral("Költség típus")};
    return k;
}

const ReferenceListKind& costCategoryList() {
    static const ReferenceListKind k{QStringLiteral("TForm4"), QStringLiteral("Költség kategóriák:"),
                                     &TDM::tbl_Ktgkat, QStringLiteral("KAT"), QStringLiteral("Költség kategória")};
    return k;
}

// The column name is the same as in the cost types; the table member tells the two lists apart.
const ReferenceListKind& workTimeTypeList() {
    static const ReferenceListKind k{QStringLiteral("TForm5"), QStringLiteral("Munkaidő típusok:"), &TDM::tbl_Mitip,
                                     QStringLiteral("TIP"), QStringLiteral("Munkaidő típus")};
    return k;
}

// The kind's member pointer is resolved against DM() in the initialiser list, so the data module
// must exist before the window is constructed.
ReferenceListWindow::ReferenceListWindow(const ReferenceListKind& kind, QWidget* parent)
    : QDialog(parent, kDialogFrame | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      kind_(kind),
      table_(DM()->*kind.table) {
    setObjectName(kind_.objectName);
    setWindowTitle(kind_.caption);

    DBNavigator1 = new DbNavigator(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setAccessibleName(QStringLiteral("Navigátor"));
    DBNavigator1->setDataset(table_);

    auto* counter = makeRecordCounter(this, QStringLiteral("Tárolt rekordok száma"), Label1, Label2);

    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Befejezés"), QString());

    auto* bar = new QHBoxLayout;
    bar->addWidget(DBNavigator1);
    bar->addSpacing(12);
    bar->addLayout(counter);
    bar->addStretch(1);
    bar->addWidget(BitBtn1);

    DBGrid1 = new DbGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(kind_.columnTitle);
    DBGrid1->bind(table_, {{kind_.column, kind_.columnTitle, Qt::AlignLeft | Qt::AlignVCenter}}, true);
    // With a single column, stretching the last section makes it fill the grid's width.
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->horizontalHeader()->setSectionsClickable(false);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(bar);
    outer->addWidget(DBGrid1, 1);
    setFixedSize(560, 480);

    // Counts that arrive while the window is hidden are dropped; showEvent reads the current one
    // at the next showing.
    DM()->setCounter(table_, [this](int count) {
        if (isVisible()) Label2->setCount(count);
    });
    installEnterKeyRule(this);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
}

void ReferenceListWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring the minimised window is no new showing.
    if (event->spontaneous()) return;
    centerOnScreen(this);
    // A table that is not active is shown as 0 without being asked for its count.
    Label2->setText(QString::number(table_->active() ? table_->recordCount() : 0));
    // A dialog shown again may still have its focus on the button that closed it, so the grid is
    // given the focus each time.
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

void ReferenceListWindow::keyPressEvent(QKeyEvent* event) {
    // The window closes through "Befejezés" or its close button, not by Esc.
    if (swallowEscape(event)) return;
    QDialog::keyPressEvent(event);
}

TForm3::TForm3(QWidget* parent) : ReferenceListWindow(costTypeList(), parent) {}
TForm4::TForm4(QWidget* parent) : ReferenceListWindow(costCategoryList(), parent) {}
TForm5::TForm5(QWidget* parent) : ReferenceListWindow(workTimeTypeList(), parent) {}

}  // namespace zormina
