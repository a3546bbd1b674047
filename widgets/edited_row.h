#pragma once

#include <QString>
#include <optional>

namespace zormina {

class Dataset;
class Table;

// The row a modification window works on, remembered by its key AZ when the window is shown. Name
// lookups (the duplicate check of a rename, the return to the old name) move the table; the window
// then comes back to exactly this row, also when other rows bear the same name, as imported rows may.
class EditedRow {
public:
    // Remembers the table's current row; none when the table is empty.
    void remember(Dataset& table);
    bool known() const { return key_.has_value(); }
    // Makes the remembered row the current row again. When it is no longer there (deleted
    // meanwhile), "Nem található az eredeti rekord !" is shown and the result is false.
    bool backTo(Dataset& table) const;

private:
    std::optional<qint64> key_;
};

enum class RenameResult { Nothing, Duplicate, OriginalNotFound, Unstorable, Renamed };

// The rename of a modification window ("N"), stored at once: a blank new name does nothing; a new
// name that a stored name begins with (name prefix lookup, letter case counts) is refused with
// duplicateMessage; a name the NEV column cannot hold is refused with its message (the caption
// "Új név"); otherwise the edited row's NEV becomes the new name, untrimmed, and the caller reports
// "Név módosítva !". Either way the edited row is the current row afterwards, unless it is gone
// ("Nem található az eredeti rekord !"). A refused or given-up post leaves the row as it was.
RenameResult renameEditedRow(Table& table, const EditedRow& row, const QString& newName,
                             const QString& duplicateMessage);

}  // namespace zormina
