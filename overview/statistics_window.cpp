#include "statistics_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "connection.h"
#include "data_grid.h"
#include "data_module.h"
#include "db_navigator.h"
#include "enter_key.h"
#include "errors.h"
#include "overview_windows.h"
#include "project_figures.h"
#include "report.h"
#include "schema.h"
#include "wait_cursor.h"

namespace zormina {

TForm44::TForm44(QWidget* parent)
    : QDialog(parent, kDialogFrame | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint), dm_(DM()) {
    setObjectName(QStringLiteral("TForm44"));
    setWindowTitle(QStringLiteral("Statisztikai adatok:"));
    setModal(true);
    TDM& dm = *dm_;

    DBNavigator1 = makeBrowseNavigator(this, dm.dsr_Tmp->dataset());
    SpeedButton3 = makeToolButton(this, "SpeedButton3", QStringLiteral("Ny"),
                                  QStringLiteral("Nyomtat|Adatok nyomtatása !"), true);
    auto* counter = makeRecordCounter(this, QStringLiteral("Rekordok száma"), Label1, Label2);
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Befejezés"), QStringLiteral("Befejezés !"));
    auto* bar = barLayout(DBNavigator1, {SpeedButton3}, counter, BitBtn1);

    DBGrid1 = new DbGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Statisztikai adatok"));
    DBGrid1->bind(dm.dsr_Tmp->dataset(), {{QStringLiteral("A"), QStringLiteral("Azonosító"), Qt::AlignLeft | Qt::AlignVCenter, 420},
                                          {QStringLiteral("B"), QStringLiteral("Érték"), Qt::AlignLeft | Qt::AlignVCenter, 220}});
    DBGrid1->useRegisterLook();
    DBGrid1->horizontalHeader()->setStretchLastSection(true);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(bar);
    outer->addWidget(DBGrid1, 1);
    resize(760, 640);

    // A session opened again (the server dropped the old one) has lost its own table, and the
    // figures in it, with the old session: it gets a new one at once, so that no statement reads the
    // shared table of that name, and the figures are worked out into it again after the statement
    // that opened the session.
    connect(dm.UniConnection2, &Connection::afterReconnect, this, [this] {
        if (!own_) return;
        runGuarded([this] { makeOwnTable(); });
        QTimer::singleShot(0, this, [this] {
            if (own_) runGuarded([this] { fillFigures(); });
        });
    });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] {
        runGuarded([this] {
            if (report_) report_->preview(this);
        });
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
    installEnterKeyRule(this);
}

// The columns come from the schema's Tmp entry, which must exist and hold A and B, since opened
// writes to both.
void TForm44::makeOwnTable() {
    dm_->UniConnection2->exec(schema::createTemporaryTableSql(*schema::findTable(QStringLiteral("Tmp"))));
}

void TForm44::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    centerOnScreen(this);
    bool refused = false;
    runGuarded([this, &refused] {
        try {
            opened();
        } catch (const RightsError&) {
            refused = true;
            throw;
        }
    });
    if (refused) {
        // The account may not make the session's own table (or read what the figures need): there
        // are no figures, and the rows the table of that name shows otherwise are not the
        // session's (the shared table's). Told why, the window closes instead of showing or
        // printing them.
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

void TForm44::opened() {
    own_ = true;
    fillFigures();
}

void TForm44::fillFigures() {
    TDM& dm = *dm_;
    WaitCursor wait;
    Table& tmp = *dm.tbl_Tmp;
    // The figures go into a new own table of the session (a fill that a lost session broke off may
    // have left rows in the one made for the new session); only the session's own is dropped.
    dm.UniConnection2->exec(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS `Tmp`"));
    makeOwnTable();
    tmp.refresh();
    const auto figures = statisticsFigures(dm);
    dm.UniConnection2->runUnit([&] {
        for (const auto& [caption, value] : figures) {
            tmp.append();
            tmp.fieldByName(QStringLiteral("A")).setAsString(caption);
            tmp.fieldByName(QStringLiteral("B")).setAsString(value);
            tmp.post();
        }
    });
    tmp.first();
    Label2->setCount(tmp.recordCount());
}

// QDialog leads accept, reject and a user's close through done, so cleanup here covers each of
// these ways out.
void TForm44::done(int result) {
    runGuarded([this] { closed(); });
    QDialog::done(result);
}

void TForm44::closed() {
    if (!own_) return;
    TDM& dm = *dm_;
    // Cleared before the drop, so a reconnect during the cleanup does not create the table again.
    own_ = false;
    // statisticsFigures closes the query at its end; this covers a run that an exception stopped
    // midway.
    dm.qry_Stat->close();
    dm.qry_Stat->clearSql();
    // TEMPORARY keeps the drop away from a permanent Tmp, and IF EXISTS accepts a session that has
    // already lost its table.
    dm.UniConnection2->exec(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS `Tmp`"));
    dm.tbl_Tmp->refresh();
}

}  // namespace zormina
