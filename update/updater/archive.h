// Installing an update archive: the ZIP validity test and a safe extraction into one directory.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace zormina::updater {

// Upper limit of the bytes an archive may unpack to; stops archive bombs.
inline constexpr qint64 kMaxUnpackedBytes = qint64(2) * 1024 * 1024 * 1024;

// True when the file opens as a consistent ZIP archive.
bool isZipArchive(const QString& archivePath);

struct ExtractResult {
    bool ok = false;
    QString error;  // why the extraction was refused or failed (for people; never shown in the log)
};

// Extracts every entry of the archive into `targetDir`, creating subdirectories as stored and
// replacing existing files. Before anything is written every entry is checked: an absolute path,
// a ".." part, a part that begins with ':', a symbolic link, a path that a link already in the
// target leads outside it, a name held both as a file and as a folder, or more than
// `maxUnpackedBytes` in all refuses the whole archive.
// Every file is first written in full beside its place; only when all are written are they moved
// into place, and a failure on the way leaves the target as it was (folders made for the archive
// are removed again, when empty). A replaced file keeps its execute rights.
// Entries named in `kept` (paths relative to the target) are left out when the target already has
// that file or folder, and so is an entry that reaches such a file by another name (through a link).
ExtractResult extractArchive(const QString& archivePath, const QString& targetDir,
                             qint64 maxUnpackedBytes = kMaxUnpackedBytes, const QStringList& kept = {});

}  // namespace zormina::updater
