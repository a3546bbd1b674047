#pragma once

#include <QString>
#include <functional>

namespace zormina {

struct CatalogueKind;
class Table;

// The texts of an entry or modification window's inputs, as typed. The work-time catalogue has no
// category, VAT or gross price; those stay empty for it.
struct CatalogueInputs {
    QString name;
    QString type;
    QString category;
    QString unit;
    QString price;
    QString vat;
    QString gross;
    QString priceDate;
    QString entryDate;
};

// The checks of "Tárol", in the order of the inputs, each with its message (caption "Figyelem:"): a
// blank name and an amount that is not an amount text stop the store (false); a date that is not a
// date text is only reported, and the store goes on.
bool checkCatalogueInputs(const CatalogueKind& kind, const CatalogueInputs& in);

// The duplicate check of the entry window: when a stored name begins with name (name prefix lookup,
// untrimmed, letter case counts), the duplicate message is shown and the result is true.
bool isDuplicateName(const CatalogueKind& kind, Table& table, const QString& name);

// Appends a row with the inputs and posts it; an empty amount leaves its column NULL. When an amount
// is no number (the conversion error) or the user gives up the post, the row is cancelled, nothing of
// it is stored, and the error unwinds to the caller. upkeep (the reference list additions) runs after
// the post, in the same unit of work: the row and the additions are stored together or not at all.
void appendCatalogueRow(const CatalogueKind& kind, Table& table, const CatalogueInputs& in,
                        const std::function<void()>& upkeep = {});

// Writes the inputs into the current row and posts it; an emptied amount leaves the stored amount
// as it is. A failure cancels the change as above; upkeep runs with it as above.
void writeCurrentCatalogueRow(const CatalogueKind& kind, Table& table, const CatalogueInputs& in,
                              const std::function<void()>& upkeep = {});

// The register's deletion: asks "Biztosan törölhető - <name> ?"; on Yes deletes the current row and
// re-reads the table. Returns whether the row was deleted. An empty table shows the kind's empty
// message where the kind asks for it, and nothing otherwise.
bool deleteCurrentItem(const CatalogueKind& kind, Table& table);

// The register's search: asks for the beginning of a name (a cancelled dialog is an empty text) and
// moves to the first row whose name begins with it, or to the first row.
void searchItemByName(const CatalogueKind& kind, Table& table);

}  // namespace zormina
