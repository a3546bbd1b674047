/*
 * Checks, stores, deletes and searches the rows of a cost catalogue through a Table, with a
 * CatalogueKind supplying the columns and messages that differ between catalogues. Appending and
 * modifying share one path, fillAndPost, and differ in the newRow flag. Neither store function
 * runs the input or duplicate check itself, so a caller that wants them calls them first.
 * Modifying and deleting act on the table's current row, which the name lookups move.
 */
#include "catalogue_store.h"

#include "catalogue_kind.h"
#include "connection.h"
#include "dialogs.h"
#include "input_rules.h"
#include "table_lookup.h"

namespace zormina {

namespace {

const QString kCaption = QStringLiteral("Figyelem:");
const QString kSearchCaption = QStringLiteral("Költség keresés:");
const QString kName = QStringLiteral("NEV");

// A text without a value clears the column only in a new row; in a modification a stored 1200
// stays 1200. The test is for the presence of a value, so a typed 0 is stored.
void setAmount(Dataset& table, const QString& column, const QString& text, bool newRow) {
    if (const auto v = amountValue(text)) {
        table.fieldByName(column).setAsFloat(*v);
    } else if (newRow) {
        table.fieldByName(column).setNull();
    }
}

void writeFields(const CatalogueKind& kind, Table& table, const CatalogueInputs& in, bool newRow) {
    table.fieldByName(kName).setAsString(in.name);
    table.fieldByName(QStringLiteral("TIP")).setAsString(in.type);
    // KAT is touched only for a kind that has a category table.
    if (kind.categoryTable) table.fieldByName(QStringLiteral("KAT")).setAsString(in.category);
    table.fieldByName(kind.unitColumn).setAsString(in.unit);
    setAmount(table, kind.priceColumn, in.price, newRow);
    if (kind.hasVatAndGross) {
        setAmount(table, QStringLiteral("AFA"), in.vat, newRow);
        setAmount(table, QStringLiteral("BREGYSAR"), in.gross, newRow);
    }
    table.fieldByName(QStringLiteral("ARFRDAT")).setAsString(in.priceDate);
    table.fieldByName(QStringLiteral("FELVDAT")).setAsString(in.entryDate);
}

// Fills the row and posts it with the list additions, as one unit; whatever stops it leaves no
// pending change behind, so that a later operation on the table cannot store a half-filled row.
void fillAndPost(const CatalogueKind& kind, Table& table, const CatalogueInputs& in, bool newRow,
                 const std::function<void()>& upkeep) {
    // The filling goes in as a callback, so a conversion error in setAmount arises inside the unit
    // that cancels the row.
    storeRowWithUpkeep(
        table, newRow, [&] { writeFields(kind, table, in, newRow); }, upkeep);
}

}  // namespace

bool checkCatalogueInputs(const CatalogueKind& kind, const CatalogueInputs& in) {
    // Trimming serves this test only: writeFields stores the name with its outer blanks.
    if (trimText(in.name).isEmpty()) {
        dialogs().message(kCaption, QStringLiteral("Név megadása kötelező !"));
        return false;
    }
    struct Amount {
        // Refers to the caller's input, so an Amount must not outlive it.
        const QString& text;
        const char* message;
    };
    std::vector<Amount> amounts = {{in.price, "Hibás formátumú az egységár adat (helyes formátum: 999999999,99) !"}};
    if (kind.hasVatAndGross) {
        amounts.push_back({in.vat, "Hibás formátumú az ÁFA adat (helyes formátum: 999999999,99) !"});
        amounts.push_back({in.gross, "Hibás formátumú a bruttó egységár adat (helyes formátum: 999999999,99) !"});
    }
    for (const Amount& a : amounts) {
        if (!isAmountText(a.text)) {
            dialogs().message(kCaption, QString::fromUtf8(a.message));
            return false;
        }
    }
    // There is no return here, so two wrong dates give two messages in one call.
    if (!isDateText(in.priceDate))
        dialogs().message(kCaption,
                          QStringLiteral("Hibás formátumú az árfrissítés dátuma adat (helyes formátum: ÉÉÉÉ.HH.NN) !"));
    if (!isDateText(in.entryDate))
        dialogs().message(kCaption,
                          QStringLiteral("Hibás formátumú a felvétel dátuma adat (helyes formátum: ÉÉÉÉ.HH.NN) !"));
    return true;
}

bool isDuplicateName(const CatalogueKind& kind, Table& table, const QString& name) {
    // With "Cement" stored, "Cem" counts as a duplicate but "Cement 2" does not. The lookup also
    // moves the current row.
    if (!namePrefixLookup(table, kName, name, kSearchCaption)) return false;
    dialogs().message(kCaption, kind.duplicateMessage);
    return true;
}

void appendCatalogueRow(const CatalogueKind& kind, Table& table, const CatalogueInputs& in,
                        const std::function<void()>& upkeep) {
    fillAndPost(kind, table, in, true, upkeep);
}

// The table must already stand on the row to change; a name lookup just before this call could
// leave it on another.
void writeCurrentCatalogueRow(const CatalogueKind& kind, Table& table, const CatalogueInputs& in,
                              const std::function<void()>& upkeep) {
    fillAndPost(kind, table, in, false, upkeep);
}

bool deleteCurrentItem(const CatalogueKind& kind, Table& table) {
    if (table.isEmpty()) {
        if (kind.emptyDeleteShowsMessage) dialogs().message(kCaption, kind.emptyMessage);
        return false;
    }
    const QString name = table.fieldByName(kName).asString();
    if (!dialogs().question(kCaption, QStringLiteral("Biztosan törölhető - ") + name + QStringLiteral(" ?")))
        return false;
    table.deleteRecord();
    table.refresh();
    return true;
}

void searchItemByName(const CatalogueKind& kind, Table& table) {
    QString text;
    // Clearing drops whatever was typed before the cancel, so it is not searched for.
    if (!dialogs().inputQuery(QStringLiteral("Keresés:"), kind.searchPrompt, text)) text.clear();
    namePrefixLookup(table, kName, text, kSearchCaption);
}

}  // namespace zormina
