// Zormina: creates every window once, in order, wires the main window's commands and runs the
// event loop until the main window has closed.
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "about_window.h"
#include "application.h"
#include "data_module.h"
#include "dialogs.h"
#include "login_window.h"
#include "main_window.h"
#include "project_edit_window.h"
#include "project_register_window.h"
#include "style.h"
#include "request/update_request.h"

using namespace zormina;

int main(int argc, char** argv) {
    // 1. The application; an error that escapes a handler is shown in the default error box.
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zormina"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zormina - SQL"));
    QTranslator qtHu;
    if (qtHu.load(QStringLiteral("qtbase_hu"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtHu);

    // 2. The visual style; without it the default look stays.
    applyVisualStyle(app);

    // 3. Every window once: the main window, the data module, the other windows in their order
    //    (TForm3..TForm5; TForm6..TForm11; TForm12..TForm14; TForm15..TForm20; TForm21, TForm22,
    //    TQuickReport38, TQuickReport39, TForm23, TForm24, TQuickReport25, TQuickReport26, TForm27,
    //    TForm28, TQuickReport29, TQuickReport30, TForm31, TQuickReport32, TQuickReport33, TForm34,
    //    TForm35, TQuickReport45, TQuickReport37, TForm40, TForm41, TQuickReport180, TForm42,
    //    TQuickReport43, TForm44), the about window, TQuickReport36, and the login window last.
    TForm2 form2;
    TDM dm;
    TForm12 form12;
    TForm13 form13;
    TForm14 form14;
    TAboutBox aboutBox;
    TForm125 form125;

    form2.setLoginWindow(&form125);
    form12.setEntryWindow(&form13);
    form12.setModificationWindow(&form14);
    form2.setCommand(QString::fromLatin1(command::Projects), [&form12] { dialogs().execModal(&form12); });
    form2.setCommand(QString::fromLatin1(command::About), [&aboutBox] { dialogs().execModal(&aboutBox); });
    form2.setCommand(QString::fromLatin1(command::Update), [&form2] {
        // The request file for the updater, the updater itself, and the end of this program.
        QString error;
        if (!update::writeRequestFile(QString::fromLatin1(update::kRequestFileName), &error)) {
            dialogs().error(error);
            return;
        }
        update::startUpdater();
        form2.closeWithoutQuestion();
    });

    // 4. The event loop; the program ends when the main window has closed.
    form2.show();
    return app.exec();
}
