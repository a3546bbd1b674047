#include "program.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>

#include "backup_commands.h"
#include "dialogs.h"
#include "request/update_request.h"

namespace zormina {

Program::Program() : programFolder(QCoreApplication::applicationDirPath()) {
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
    form2.setCommand(QString::fromLatin1(command::Backup), [this] { backupDatabase(&form2, dm); });
    form2.setCommand(QString::fromLatin1(command::Restore), [this] { restoreDatabase(&form2, dm); });

    form21.setReports(&quickReport38, &quickReport39);
    form23.setReports(&quickReport25, &quickReport26);
    form27.setReports(&quickReport29, &quickReport30);
    form31.setReports(&quickReport32, &quickReport33);
    form35.setReports(&quickReport36, &quickReport180);
    form35.setChartWindow(&form41);
    form42.setReport(&quickReport43);
    form42.setChartWindow(&form41);
    form44.setReport(&quickReport45);
    opens(command::BaseCostOverview, &form21);
    opens(command::BaseWorkTimeCostOverview, &form23);
    opens(command::ProjectCostOverview, &form27);
    opens(command::ProjectWorkTimeCostOverview, &form31);
    opens(command::ProjectOverview, &form35);
    opens(command::ProjectTotals, &form42);
    opens(command::Statistics, &form44);

    form2.setCommand(QString::fromLatin1(command::Update), [this] {
        // The request file for the updater, the updater itself, and the end of this program, so
        // that the updater can replace its files. The program ends only once the updater runs.
        const QString requestFile = QString::fromLatin1(update::kRequestFileName);
        QString error;
        if (!update::writeRequestFile(requestFile, &error)) {
            dialogs().error(error);
            return;
        }
        const update::UpdaterStart start = update::startUpdater(programFolder);
        if (!start.started) {
            QFile::remove(requestFile);
            dialogs().message(QStringLiteral("Figyelem:"),
                              QStringLiteral("A frissítő program nem indítható: %1 !").arg(start.error));
            return;
        }
        form2.closeWithoutQuestion();
    });
}

}  // namespace zormina
