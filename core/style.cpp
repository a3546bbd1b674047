/*
 * Reads the style sheet from the program's resources and sets it application-wide; false leaves
 * the style unchanged.
 */
#include "style.h"

#include <QApplication>
#include <QFile>

namespace zormina {

bool applyVisualStyle(QApplication& app) {
    QFile f(QStringLiteral(":/zormina/iceberg.qss"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    app.setStyleSheet(QString::fromUtf8(f.readAll()));
    return true;
}

}  // namespace zormina
