// Update: brings Zormina up to date from the update server, then starts it again.
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "updater/dialogs.h"
#include "updater/settings.h"
#include "updater/updater_window.h"

using namespace zormina::updater;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Alkalmazás frissítő"));
    QTranslator qtTranslator;
    // Gives Qt's own texts, such as the message box buttons, in Hungarian. If the file cannot be
    // loaded they stay untranslated and the program goes on.
    if (qtTranslator.load(QStringLiteral("qtbase_hu"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    MessageBoxDialogs dialogs;
    // Needs the dialogs already, as it may have to show a message; without a path the program ends
    // before any window exists.
    const std::optional<QString> requestPath = TForm1::requestPathFromArguments(QApplication::arguments(), dialogs);
    if (!requestPath) return 0;

    const QString ownDirectory = QApplication::applicationDirPath();
    const UpdaterSettings settings = loadSettings(settingsFilePath(ownDirectory));
    TForm1 window(*requestPath, ownDirectory, settings, dialogs);
    // Queued because quit() does nothing before exec() runs; a queued call waits for the event
    // loop.
    QObject::connect(&window, &TForm1::ended, &app, &QApplication::quit, Qt::QueuedConnection);
    window.show();
    return app.exec();
}
