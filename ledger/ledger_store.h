#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

#include "dataset.h"

namespace zormina {

class TDM;
class Table;

// The two ledgers: booked costs (PROJKTG, amount BRAR, total AKTKTG) and booked work-time costs
// (Projmiktg, amount AR, total AKTMIKTG).
enum class LedgerKind { Cost, WorkTime };

// The column of a booking's amount: BRAR or AR.
QString ledgerAmountColumn(LedgerKind kind);

// The tables one ledger works on, all on the same connection.
struct LedgerTables {
    LedgerKind kind = LedgerKind::Cost;
    Table* bookings = nullptr;  // tbl_Projktg or tbl_Projmiktg
    Table* projects = nullptr;  // tbl_Project
    Table* history = nullptr;   // tbl_Projosszktg
    QString amountColumn() const;  // BRAR or AR
    QString totalColumn() const;   // AKTKTG or AKTMIKTG
};
LedgerTables ledgerTables(TDM& dm, LedgerKind kind);

// A booking as the server stores it.
struct StoredBooking {
    double amount = 0;  // NULL as 0
    QString projectText;
};
// The booking as the server stores it now, locked until the unit ends when lock; nothing when it is
// gone.
std::optional<StoredBooking> readBooking(const LedgerTables& t, qint64 key, bool lock = false);

// A project's actual totals as the server holds them after an adjustment; a total still NULL
// reads as nothing.
struct ProjectTotals {
    std::optional<double> cost;      // AKTKTG
    std::optional<double> workTime;  // AKTMIKTG
    std::optional<double> all;       // AKTOSSZKTG
};

// The key of the first project, in the order of tbl_Project, whose name begins with text (letter
// case counts), which becomes the current project; nothing (the first project current) when none
// does.
std::optional<qint64> findProjectByPrefix(Table& projects, const QString& text);

// One adjustment, inside the caller's unit of work: the server adds amount to the ledger's total
// and to AKTOSSZKTG of the project with projectKey, each as stored at this moment (NULL counts as 0);
// the new totals are read back in the same transaction, put into tbl_Project's row (after the
// commit), and a history row is appended with historyText, the ledger's new total (the other
// ledger's column NULL), the new AKTOSSZKTG and historyDate. A project deleted meanwhile gives
// nothing, and nothing is written; it leaves the projects held once the unit has ended.
std::optional<ProjectTotals> adjustProjectTotals(const LedgerTables& t, qint64 projectKey, double amount,
                                                 const QString& historyText, const QString& historyDate);

// How a store that changes or removes a booking ended. ProjectGone: a removal whose project was
// deleted on another workstation meanwhile; the row went, no totals changed.
enum class LedgerResult { Stored, RowGone, ProjectGone };

// The write of a store that the server refused: putting the booking into edit mode (its locking read
// in a change), removing it (with its locking read), or writing a row (the booking, a list or
// catalogue addition, the project's totals, the history row).
enum class LedgerWrite { Edit, Post, Delete };

// The handler of a refused write of a store, told which write it was.
using LedgerErrorHandler = std::function<ErrorAction(const DbError&, LedgerWrite refused)>;

// The data module's retry question of the refused write (edit, post or delete): Yes retries the whole
// store, No gives it up.
LedgerErrorHandler askLedgerRetry();

// What else a store writes, in its unit of work, after the booking's row and before the totals: the
// additions to the reference lists and to the catalogue.
using LedgerUpkeep = std::function<void()>;

// Books a new row, as one unit of work: appends it to the bookings (fill sets its columns, the
// amount among them), runs upkeep, and raises the project's totals by the stored amount (NULL as 0),
// with the history row (projectText: the project field's text; useDate: the booking's use date text).
// A refused write asks onError: Retry runs the whole unit again, Abort leaves nothing of it. A project
// deleted meanwhile fails the store with a FinalError.
void bookLedgerRow(const LedgerTables& t, qint64 projectKey, const std::function<void(Dataset&)>& fill,
                   const QString& projectText, const QString& useDate, const LedgerErrorHandler& onError,
                   const LedgerUpkeep& upkeep = {});

// Changes the booking with bookingKey, as one unit of work. The previous amount and project are
// those stored at this moment (read with a lock inside the unit), not a copy read earlier. The row
// gets fill's values; then:
// - the same project: its totals change by the new amount − the previous one, history row with
//   projectText and useDate (also when the difference is 0);
// - another project (moved): the previous amount comes off the project the row belonged to (found
//   by its stored project text; history row with that project's name and today's date), and the
//   new amount goes onto the new project (history row with projectText and useDate);
// - a row whose stored project text finds no project, or finds one deleted on another workstation
//   meanwhile: the previous amount counts as 0.
// upkeep runs after the row is written, before the totals. A row deleted meanwhile changes nothing:
// RowGone. The booking's new project deleted meanwhile fails the store with a FinalError.
//
// Whenever a store finds a project deleted meanwhile, this workstation's copy of the projects is read
// again after it, so that the next look-up no longer finds it.
LedgerResult changeLedgerRow(const LedgerTables& t, qint64 bookingKey, qint64 newProjectKey,
                             const std::function<void(Dataset&)>& fill, const QString& projectText,
                             const QString& useDate, const LedgerErrorHandler& onError,
                             const LedgerUpkeep& upkeep = {});

// Removes the booking with bookingKey, as one unit of work: the amount stored at this moment comes
// off the project its stored project text finds (history row with the project's name and today's
// date); when none is found, only the row goes. A project deleted on another workstation meanwhile
// counts as not found: ProjectGone. A row deleted meanwhile changes nothing: RowGone.
LedgerResult removeLedgerRow(const LedgerTables& t, qint64 bookingKey, const LedgerErrorHandler& onError);

}  // namespace zormina
