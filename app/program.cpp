#include "program.h"

#include <QDialog>

#include "dialogs.h"
#include "request/update_request.h"

namespace zormina {

Program::Program() {
    form2.setLoginWindow(&form125);
    form6.setEditWindows(&form7, &form8);
    form9.setEditWindows(&form10, &form11);
    form12.setEntryWindow(&form13);
    form12.setModificationWindow(&form14);
    form15.setEditWindows(&form16, &form17);
    form18.setEditWindows(&form19, &form20);

    auto opens = [this](const char* name, QDialog* window) {
        form2.setCommand(QString::fromLatin1(name), [window] { dialogs().execModal(window); });
    };
    opens(command::CostTypes, &form3);
    opens(command::CostCategories, &form4);
    opens(command::WorkTimeTypes, &form5);
    opens(command::BaseCosts, &form6);
    opens(command::BaseWorkTimeCosts, &form9);
    opens(command::Projects, &form12);
    opens(command::ProjectCosts, &form15);
    opens(command::ProjectWorkTimeCosts, &form18);
    opens(command::About, &aboutBox);

    form2.setCommand(QString::fromLatin1(command::Update), [this] {
        // The request file for the updater, the updater itself, and the end of this program.
        QString error;
        if (!update::writeRequestFile(QString::fromLatin1(update::kRequestFileName), &error)) {
            dialogs().error(error);
            return;
        }
        update::startUpdater();
        form2.closeWithoutQuestion();
    });
}

}  // namespace zormina
