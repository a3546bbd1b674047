#pragma once

#include <QString>

namespace zormina {

// The folder the program works in. The local settings table and the update request lie there, and
// the updater started from there finds the request. It is the program's own folder, so that a start
// from a desktop entry or from any other folder finds the same settings; the environment variable
// ZORMINA_WORK_DIR names another folder (the run command keeps its data apart from the build this
// way).
QString workingFolder(const QString& programFolder);

// Makes the working folder the current directory, creating a folder that ZORMINA_WORK_DIR names when
// it is missing. On failure returns false with the reason in `error`; the current directory stays.
bool enterWorkingFolder(const QString& programFolder, QString* error);

}  // namespace zormina
