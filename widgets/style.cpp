#include "style.h"

#include <QApplication>
#include <QFile>

// The resources of a static library are registered by hand.
static void initWidgetResources() { Q_INIT_RESOURCE(widgets); }

namespace zormina {

bool applyVisualStyle(QApplication& app) {
    initWidgetResources();
    QFile f(QStringLiteral(":/zormina/iceberg.qss"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    app.setStyleSheet(QString::fromUtf8(f.readAll()));
    return true;
}

}  // namespace zormina
