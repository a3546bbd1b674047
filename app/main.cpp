// Zormina: creates every window once, in order, and runs the event loop until the main window has
// closed.
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "application.h"
#include "dialogs.h"
#include "program.h"
#include "startup_probe.h"
#include "style.h"
#include "working_folder.h"

using namespace zormina;

int main(int argc, char** argv) {
    // The application; an error that escapes a handler is shown in the default error box.
    Application app(argc, argv);
    StartupProbe::installIfAsked(app, QStringLiteral("TForm125"));
    // No display name: Qt would add it to every window's title ("Figyelem: — Zormina - SQL"), which
    // then no longer shows as given. The boxes captioned with the program's title name it themselves.
    QApplication::setApplicationName(QStringLiteral("Zormina"));
    QTranslator qtHu;
    if (qtHu.load(QStringLiteral("qtbase_hu"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtHu);

    // The visual style; without it the default look stays.
    applyVisualStyle(app);

    // The settings table and the update request live in the working folder, the program's own
    // unless ZORMINA_WORK_DIR names another.
    QString folderError;
    if (!enterWorkingFolder(QCoreApplication::applicationDirPath(), &folderError))
        dialogs().message(QStringLiteral("Figyelem:"),
                          QStringLiteral("A munkakönyvtár nem használható: %1 !").arg(folderError));

    // Every window once; the main window's first showing runs the login.
    Program program;
    program.form2.show();
    return app.exec();
}
