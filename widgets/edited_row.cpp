/*
 * Brings a table back to the row being edited after a lookup has moved it. The remembered key is
 * the only state, and the rename returns to it twice: before the name lookup and again before
 * anything is written. A row that has vanished therefore ends the rename without a write.
 */
#include "edited_row.h"

#include "connection.h"
#include "dialogs.h"
#include "input_rules.h"
#include "table_lookup.h"
#include "storable_inputs.h"

namespace zormina {

namespace {
const QString kCaption = QStringLiteral("Figyelem:");
const QString kKey = QStringLiteral("AZ");
const QString kName = QStringLiteral("NEV");
const QString kLookupCaption = QStringLiteral("Költség keresés:");
}  // namespace

void EditedRow::remember(Dataset& table) {
    // Cleared first, so an empty table does not leave the key of an earlier row behind.
    key_.reset();
    if (table.recordCount() > 0) key_ = table.fieldByName(kKey).asLargeInt();
}

bool EditedRow::backTo(Dataset& table) const {
    if (key_) {
        // Skips the search when the table already stands on the row; the count is tested first
        // because an empty table has no key to read.
        if (table.recordCount() > 0 && table.fieldByName(kKey).asLargeInt() == *key_) return true;
        if (table.locate(kKey, QString::number(*key_), {false, false})) return true;
    }
    dialogs().message(kCaption, QStringLiteral("Nem található az eredeti rekord !"));
    return false;
}

RenameResult renameEditedRow(Table& table, const EditedRow& row, const QString& newName,
                             const QString& duplicateMessage) {
    if (trimText(newName).isEmpty()) return RenameResult::Nothing;
    if (!row.backTo(table)) return RenameResult::OriginalNotFound;
    const bool taken = namePrefixLookup(table, kName, newName, kLookupCaption);
    // The lookup moved the table: back to the row being renamed, found by its key, not by its name.
    if (taken) dialogs().message(kCaption, duplicateMessage);
    if (!row.backTo(table)) return RenameResult::OriginalNotFound;
    if (taken) return RenameResult::Duplicate;
    // Checked before edit(), so a refused name never puts the table into edit mode.
    if (!checkStorable({columnText(QStringLiteral("Új név"), newName, table.tableName(), kName)}))
        return RenameResult::Unstorable;
    table.edit();
    postFilled(table, [&] { table.fieldByName(kName).setAsString(newName); });
    return RenameResult::Renamed;
}

}  // namespace zormina
