#pragma once

class QWidget;

namespace zormina {

class TDM;

// "Adatbázis mentése": offers zormina-<database>-<date>.sql.gz in a save dialog, writes the backup
// of the logged-in database with the progress window, and says how it went.
void backupDatabase(QWidget* parent, TDM& dm);

// "Adatbázis visszatöltése": asks for the backup file and the target database's name, loads the
// file with the progress window, and says how many rows each table got.
void restoreDatabase(QWidget* parent, TDM& dm);

}  // namespace zormina
