#pragma once

#include <QString>

class QComboBox;

namespace zormina {

class Dataset;
class Table;

// The name prefix lookup: moves to the first row, then to the first row in sort order whose column
// begins with text (letter case counts). A database error shows "Hiba történt !!!" with
// errorCaption and counts as not found.
bool namePrefixLookup(Dataset& table, const QString& column, const QString& text, const QString& errorCaption);

// The reference list upkeep for one pick list: when the trimmed text is not empty and the lookup
// does not find it, the untrimmed text is stored in the reference table and added to the end of the
// list. Returns whether it was added. Inside a unit of work the text joins the list when the unit is
// committed.
bool referenceListUpkeep(Table& table, const QString& column, QComboBox* combo);

}  // namespace zormina
