#pragma once

#include <QString>
#include <functional>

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

// A store of one row together with its reference list additions, as one unit of work: the row of
// table is appended (newRow) or the current row put into edit mode, fill sets its fields, it is
// posted, then upkeep runs (referenceListUpkeep of its lists). A refused write asks the data
// module's retry question of that write (edit or post): Yes runs the whole store again, No leaves
// nothing of it (AbortError), neither the row nor a list addition. An error of fill (a number
// conversion) is asked nothing: it unwinds at once, nothing stored.
void storeRowWithUpkeep(Table& table, bool newRow, const std::function<void()>& fill,
                        const std::function<void()>& upkeep);

}  // namespace zormina
