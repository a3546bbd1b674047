#include "ledger_store.h"

#include "connection.h"
#include "data_module.h"
#include "input_rules.h"

namespace zormina {

namespace {

// The NULL flag is tested before the cell is converted, so that a NULL total stays distinct from a
// stored 0.
std::optional<double> realCell(const std::string_view* cells, const bool* nulls, int i) {
    if (nulls[i]) return std::nullopt;
    return PackedRow::realOf(cells[i]);
}

// An invalid QVariant carries NULL on into the tables and the journal.
QVariant orNull(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

// The booking as stored now, locked until the unit ends and made the current row; nothing when it is
// gone (it then leaves the rows held once the unit has ended, also where a re-read of a long register
// would not find it gone).
std::optional<StoredBooking> lockBooking(const LedgerTables& t, qint64 key) {
    auto found = readBooking(t, key, true);
    if (!found) t.bookings->forgetGoneRow(key);
    if (!found || !t.bookings->locateKey(key)) return std::nullopt;
    return found;
}

// No lock is requested, because the change that calls this already holds one from lockBooking. A
// missing row or a NULL amount gives 0.
double storedAmount(const LedgerTables& t, qint64 key) {
    const auto stored = readBooking(t, key, false);
    return stored ? stored->amount : 0;
}

// Moves the projects table to the key as a side effect; changeLedgerRow puts the current project
// back afterwards.
QString projectName(Table& projects, qint64 key) {
    if (!projects.locateKey(key)) return QString();
    return projects.fieldByName(QStringLiteral("NEV")).asString();
}

}  // namespace

std::optional<StoredBooking> readBooking(const LedgerTables& t, qint64 key, bool lock) {
    std::optional<StoredBooking> found;
    // The callback reads the cells by position, so the amount must stay first and PROJNEV second.
    // A FOR UPDATE lock lasts only until the transaction ends, so lock is useful only inside a
    // unit of work.
    const QByteArray sql = "SELECT " + quoteIdentifier(t.amountColumn()).toUtf8() + ", `PROJNEV` FROM " +
                           quoteIdentifier(t.bookings->tableName()).toUtf8() +
                           " WHERE `AZ` = " + QByteArray::number(key) + (lock ? " FOR UPDATE" : "");
    t.bookings->connection()->select(
        sql, [](const std::vector<FieldDef>&) {},
        [&](const std::string_view* cells, const bool* nulls) {
            StoredBooking b;
            b.amount = realCell(cells, nulls, 0).value_or(0);
            // The length is passed along because a string_view need not end in a zero byte. A NULL
            // text leaves projectText empty.
            if (!nulls[1]) b.projectText = QString::fromUtf8(cells[1].data(), qsizetype(cells[1].size()));
            found = b;
        });
    return found;
}

QString ledgerAmountColumn(LedgerKind kind) {
    return kind == LedgerKind::Cost ? QStringLiteral("BRAR") : QStringLiteral("AR");
}

QString LedgerTables::amountColumn() const { return ledgerAmountColumn(kind); }

QString LedgerTables::totalColumn() const {
    return kind == LedgerKind::Cost ? QStringLiteral("AKTKTG") : QStringLiteral("AKTMIKTG");
}

// The table pointers are borrowed from the data module, which must outlive the returned value.
LedgerTables ledgerTables(TDM& dm, LedgerKind kind) {
    LedgerTables t;
    t.kind = kind;
    t.bookings = kind == LedgerKind::Cost ? dm.tbl_Projktg : dm.tbl_Projmiktg;
    t.projects = dm.tbl_Project;
    t.history = dm.tbl_Projosszktg;
    return t;
}

// A prefix may fit several projects, and the table's order decides: with "Alfa 1" and "Alfa 10"
// stored, the text "Alfa 1" finds whichever comes first.
std::optional<qint64> findProjectByPrefix(Table& projects, const QString& text) {
    projects.first();
    if (!projects.locate(QStringLiteral("NEV"), text, {true, false})) return std::nullopt;
    return projects.currentKey();
}

std::optional<ProjectTotals> adjustProjectTotals(const LedgerTables& t, qint64 projectKey, double amount,
                                                 const QString& historyText, const QString& historyDate) {
    Connection* c = t.projects->connection();
    const QByteArray total = quoteIdentifier(t.totalColumn()).toUtf8();
    const QByteArray table = quoteIdentifier(t.projects->tableName()).toUtf8();
    const QByteArray where = " WHERE `AZ` = " + QByteArray::number(projectKey);
    // The server adds to what is stored at this moment, so that no other workstation's change is lost;
    // what was stored before is kept aside for the journal.
    const QByteArray by = c->literal(amount);
    const QByteArray update = "UPDATE " + table + " SET " + total + " = COALESCE((@zormina_elotte1 := " + total +
                              "), 0) + " + by + ", `AKTOSSZKTG` = COALESCE((@zormina_elotte2 := `AKTOSSZKTG`), 0) + " +
                              by + where;
    const QByteArray read = "SELECT `AKTKTG`, `AKTMIKTG`, `AKTOSSZKTG`, @zormina_elotte1, @zormina_elotte2";
    const bool cost = t.kind == LedgerKind::Cost;
    Table& h = *t.history;
    ProjectTotals totals;
    std::optional<double> before[2];
    std::optional<qint64> historyKey;
    bool found = false;
    auto take = [&](const std::string_view* cells, const bool* nulls) {
        found = true;
        totals.cost = realCell(cells, nulls, 0);
        totals.workTime = realCell(cells, nulls, 1);
        totals.all = realCell(cells, nulls, 2);
        before[0] = realCell(cells, nulls, 3);
        before[1] = realCell(cells, nulls, 4);
        if (!nulls[5]) historyKey = PackedRow::integerOf(cells[5]);
    };
    // A project gone meanwhile leaves the projects held once the unit has ended, also where a re-read
    // of a long table would not find it gone.
    auto gone = [&]() -> std::optional<ProjectTotals> {
        t.projects->forgetGoneRow(projectKey);
        return std::nullopt;
    };
    auto fillHistory = [&] {
        h.fieldByName(QStringLiteral("PROJNEV")).setAsString(historyText);
        h.fieldByName(QStringLiteral("AKTKTG")).setValue(cost ? orNull(totals.cost) : QVariant());
        h.fieldByName(QStringLiteral("AKTMIKTG")).setValue(cost ? QVariant() : orNull(totals.workTime));
        h.fieldByName(QStringLiteral("AKTOSSZKTG")).setValue(orNull(totals.all));
        h.fieldByName(QStringLiteral("FELHDAT")).setAsString(historyDate);
    };
    // The project's row stays locked from the change to the end of the unit, and every workstation
    // booking on the project waits for it meanwhile. Where the server takes statements together,
    // the change, the history row made from it, and the read of both go as one, so that the lock
    // is held over one round trip (to the COMMIT) where it would be held over three.
    const bool together = c->supportsCompoundStatements();
    if (together) {
        h.checkStorable(QStringLiteral("PROJNEV"), historyText);
        h.checkStorable(QStringLiteral("FELHDAT"), historyDate);
        // The history row is made from the row as changed, so none is made for a project gone; the
        // read tells the new row's key only when one was made (a read of an earlier snapshot may
        // still see a project that is gone).
        const QByteArray history =
            "INSERT INTO " + quoteIdentifier(h.tableName()).toUtf8() +
            " (`PROJNEV`, `AKTKTG`, `AKTMIKTG`, `AKTOSSZKTG`, `FELHDAT`) SELECT " + c->literal(historyText) + ", " +
            (cost ? "`AKTKTG`, NULL" : "NULL, `AKTMIKTG`") + ", `AKTOSSZKTG`, " + c->literal(historyDate) + " FROM " +
            table + where;
        c->select("BEGIN NOT ATOMIC " + update + "; " + history + "; " + read +
                      ", IF(ROW_COUNT() = 1, LAST_INSERT_ID(), NULL) FROM " + table + where + "; END",
                  [](const std::vector<FieldDef>&) {}, take);
        if (!found || !historyKey) return gone();
    } else {
        if (c->execute(update).affectedRows == 0) return gone();
        c->select(read + ", NULL FROM " + table + where, [](const std::vector<FieldDef>&) {}, take);
        if (!found) return gone();
    }
    // Totals that the store leaves as they were (a change of a booking's other columns) are no change
    // of the project's row, and no entry.
    QByteArray change =
        changeJson({{t.totalColumn(), FieldType::Real}, {QStringLiteral("AKTOSSZKTG"), FieldType::Real}},
                   {orNull(before[0]), orNull(before[1])},
                   {orNull(cost ? totals.cost : totals.workTime), orNull(totals.all)});
    if (!change.isEmpty())
        c->journal({t.projects->tableName(), projectKey, journal::kChanged, std::move(change)});
    t.projects->setStoredValues(projectKey, {{QStringLiteral("AKTKTG"), orNull(totals.cost)},
                                             {QStringLiteral("AKTMIKTG"), orNull(totals.workTime)},
                                             {QStringLiteral("AKTOSSZKTG"), orNull(totals.all)}});
    h.append();
    if (together) {
        try {
            fillHistory();
            h.postStored(*historyKey);
        } catch (...) {
            h.cancel();
            throw;
        }
    } else {
        postFilled(h, fillHistory);
    }
    return totals;
}

namespace {

const QString kProjectGone =
    QStringLiteral("A projekt adatrekordját időközben egy másik felhasználó törölte !");

// What a store's work tells its unit: the write under way, and whether a project was found gone.
struct StoreState {
    LedgerWrite write = LedgerWrite::Post;
    bool projectGone = false;
};

// A store's unit of work. A refusal is handed to onError with the write under way. A project that
// work finds gone meanwhile is gone from this workstation's copy of the projects too once the unit has
// ended, whatever its end: the next look-up takes the projects as they are.
void runStore(const LedgerTables& t, const std::function<void(StoreState&)>& work,
              const LedgerErrorHandler& onError) {
    // The state lives outside the unit, so the error handler and the code after the unit can both
    // see it. projectGone is not reset between attempts: once an attempt has found a project gone,
    // the refresh follows even if a later attempt succeeds.
    StoreState state;
    // Without a handler a refused write fails at once, with no question asked.
    auto refused = [&](const DbError& e) { return onError ? onError(e, state.write) : ErrorAction::Fail; };
    try {
        t.bookings->connection()->runUnit(
            [&] {
                // Reset for each attempt, because the previous one may have stopped at another
                // kind of write.
                state.write = LedgerWrite::Post;
                work(state);
            },
            refused);
    } catch (...) {
        if (state.projectGone) t.projects->refresh();
        throw;
    }
    if (state.projectGone) t.projects->refresh();
}

// The adjustment of a booking's own project, which the store cannot do without.
void adjustOrFail(const LedgerTables& t, qint64 projectKey, double amount, const QString& historyText,
                  const QString& historyDate, bool& projectGone) {
    // The flag must be set before the throw, because runStore's catch block reads it to decide on
    // the refresh. The exception leaves the unit, so the booking written before it is not kept.
    if (adjustProjectTotals(t, projectKey, amount, historyText, historyDate)) return;
    projectGone = true;
    throw FinalError(kProjectGone);
}

}  // namespace

LedgerErrorHandler askLedgerRetry() {
    return [](const DbError& e, LedgerWrite refused) {
        // Everything other than Edit and Delete uses the post question.
        const QString question = refused == LedgerWrite::Edit     ? TDM::editErrorQuestion()
                                 : refused == LedgerWrite::Delete ? TDM::deleteErrorQuestion()
                                                                  : TDM::postErrorQuestion();
        // askRetry returns a handler for the chosen question, which is called at once with the
        // error.
        return TDM::askRetry(question)(e);
    };
}

void bookLedgerRow(const LedgerTables& t, qint64 projectKey, const std::function<void(Dataset&)>& fill,
                   const QString& projectText, const QString& useDate, const LedgerErrorHandler& onError,
                   const LedgerUpkeep& upkeep) {
    runStore(
        t,
        [&](StoreState& state) {
            Table& b = *t.bookings;
            b.append();
            double amount = 0;
            postFilled(b, [&] {
                fill(b);
                // Read after fill has set the columns, while the row is still being filled; the
                // total is raised by this value.
                amount = b.fieldByName(t.amountColumn()).asFloat();
            });
            // An empty std::function throws when called, so the optional upkeep is tested first.
            if (upkeep) upkeep();
            adjustOrFail(t, projectKey, amount, projectText, useDate, state.projectGone);
        },
        onError);
}

LedgerResult changeLedgerRow(const LedgerTables& t, qint64 bookingKey, qint64 newProjectKey,
                             const std::function<void(Dataset&)>& fill, const QString& projectText,
                             const QString& useDate, const LedgerErrorHandler& onError,
                             const LedgerUpkeep& upkeep) {
    LedgerResult result = LedgerResult::Stored;
    runStore(
        t,
        [&](StoreState& state) {
            // Set before the locking read, so that a refusal there asks the edit question.
            state.write = LedgerWrite::Edit;
            const auto before = lockBooking(t, bookingKey);
            // Assigned in both directions on each attempt, since a retry may find the row in a
            // different state than the attempt before.
            result = before ? LedgerResult::Stored : LedgerResult::RowGone;
            // Returning normally ends the unit with nothing written; the caller learns of it from
            // RowGone.
            if (!before) return;
            Table& b = *t.bookings;
            // Uses the project text from the locked read, so the values that fill writes below
            // cannot affect which project is found.
            const auto oldProject = findProjectByPrefix(*t.projects, before->projectText);
            b.edit();
            state.write = LedgerWrite::Post;
            postFilled(b, [&] { fill(b); });
            // An amount left empty keeps what the server holds: read it back.
            const double amount = storedAmount(t, bookingKey);
            if (upkeep) upkeep();
            // With no old project there is nothing to take off, so the new project gets the whole
            // amount.
            if (!oldProject) {
                adjustOrFail(t, newProjectKey, amount, projectText, useDate, state.projectGone);
            } else if (*oldProject == newProjectKey) {
                // Only the difference is added: a booking changed from 800 to 1000 raises the
                // totals by 200, and one changed to 500 lowers them by 300.
                adjustOrFail(t, newProjectKey, amount - before->amount, projectText, useDate,
                             state.projectGone);
            } else {
                // The project the row belonged to, gone meanwhile, is a project not found: nothing
                // comes off it.
                if (!adjustProjectTotals(t, *oldProject, -before->amount,
                                         projectName(*t.projects, *oldProject), todayText()))
                    state.projectGone = true;
                // In a move from 800 to 1000 the old project has lost 800 by now, and the new one
                // gains the full 1000. Unlike the old project, a missing new one fails the whole
                // store.
                adjustOrFail(t, newProjectKey, amount, projectText, useDate, state.projectGone);
                // Looking up the old project's name moved the projects table, so the new project
                // is made current again.
                t.projects->locateKey(newProjectKey);
            }
        },
        onError);
    return result;
}

LedgerResult removeLedgerRow(const LedgerTables& t, qint64 bookingKey, const LedgerErrorHandler& onError) {
    LedgerResult result = LedgerResult::Stored;
    runStore(
        t,
        [&](StoreState& state) {
            // Covers the locking read as well as the deletion, so a refusal of either asks the
            // delete question.
            state.write = LedgerWrite::Delete;
            const auto before = lockBooking(t, bookingKey);
            result = before ? LedgerResult::Stored : LedgerResult::RowGone;
            if (!before) return;
            Table& b = *t.bookings;
            const auto project = findProjectByPrefix(*t.projects, before->projectText);
            // Deletes the row that lockBooking made current; the look-up before it moves only the
            // projects table.
            b.deleteRecord();
            // The project's totals and the history row are posted.
            state.write = LedgerWrite::Post;
            // A project gone meanwhile is a project not found: only the row goes.
            if (project && !adjustProjectTotals(t, *project, -before->amount,
                                                projectName(*t.projects, *project), todayText())) {
                // No exception is thrown here, unlike in adjustOrFail, so the unit still completes
                // and the booking's removal stands. A stored text that finds no project at all
                // leaves the result at Stored.
                state.projectGone = true;
                result = LedgerResult::ProjectGone;
            }
        },
        onError);
    return result;
}

}  // namespace zormina
