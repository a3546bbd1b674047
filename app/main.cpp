#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "data_module.h"
#include "style.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zormina"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zormina - SQL"));
    QTranslator qtHu;
    if (qtHu.load(QStringLiteral("qtbase_hu"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtHu);
    zormina::applyVisualStyle(app);
    zormina::TDM dm;
    return 0;
}
