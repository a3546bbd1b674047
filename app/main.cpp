// Zormina: creates every window once, in order, and runs the event loop until the main window has
// closed.
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "application.h"
#include "program.h"
#include "style.h"

using namespace zormina;

int main(int argc, char** argv) {
    // The application; an error that escapes a handler is shown in the default error box.
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zormina"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zormina - SQL"));
    QTranslator qtHu;
    if (qtHu.load(QStringLiteral("qtbase_hu"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtHu);

    // The visual style; without it the default look stays.
    applyVisualStyle(app);

    // Every window once; the main window's first showing runs the login.
    Program program;
    program.form2.show();
    return app.exec();
}
