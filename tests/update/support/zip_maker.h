// Builds ZIP archives for tests with libzip, including entries a safe extraction must refuse.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct ZipEntry {
    QString name;          // stored as given: "../x", "/abs/x" and "dir/" are kept
    QByteArray data;
    unsigned unixMode = 0; // e.g. 0100755, 0120777 for a symbolic link (data = its target); 0: none
};

// Writes the archive; false when libzip fails.
bool makeZip(const QString& path, const QList<ZipEntry>& entries);
