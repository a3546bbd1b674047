/*
 * Picks the folder the program works in and makes it current, giving the reason in Hungarian when
 * that fails.
 */
#include "working_folder.h"

#include <QDir>

namespace zormina {

QString workingFolder(const QString& programFolder) {
    const QString chosen = qEnvironmentVariable("ZORMINA_WORK_DIR");
    // A relative ZORMINA_WORK_DIR counts from the current directory, so a call after
    // enterWorkingFolder could give another folder.
    return QDir::cleanPath(QDir(chosen.isEmpty() ? programFolder : chosen).absolutePath());
}

bool enterWorkingFolder(const QString& programFolder, QString* error) {
    const QString folder = workingFolder(programFolder);
    if (!QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("%1 nem hozható létre").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    if (!QDir::setCurrent(folder)) {
        if (error) *error = QStringLiteral("%1 nem választható ki").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    return true;
}

}  // namespace zormina
