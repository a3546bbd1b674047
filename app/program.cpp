#include "program.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>

#include "backup_commands.h"
#include "dialogs.h"
#include "request/update_request.h"

namespace zormina {

namespace {

// A window built when first needed, then wired by wire.
template <typename T, typename Wire>
void builtThen(OnDemand<T>& window, Wire wire) {
    window.setBuild([&window, wire] {
        window.put(std::make_unique<T>());
        wire(*window);
    });
}

// An overview window and its detail view, built together (the detail view joins its overview when
// it is made), then the overview wired by wire.
template <typename Overview, typename Detail, typename Wire>
void builtAsPair(OnDemand<Overview>& overview, OnDemand<Detail>& detail, Wire wire) {
    auto build = [&overview, &detail, wire] {
        overview.put(std::make_unique<Overview>());
        detail.put(std::make_unique<Detail>(overview.get()));
        wire(*overview);
    };
    overview.setBuild(build);
    detail.setBuild(build);
}

}  // namespace

Program::Program() : programFolder(QCoreApplication::applicationDirPath()) {
    // The login reads the remembered login from the settings file: its key is derived meanwhile.
    dm.tbl_Config->prepareOpen();
    form2.setLoginWindow(&form125);
    builtThen(form6, [this](TForm6& w) { w.setEditWindows(form7.get(), form8.get()); });
    builtThen(form9, [this](TForm9& w) { w.setEditWindows(form10.get(), form11.get()); });
    builtThen(form12, [this](TForm12& w) {
        w.setEntryWindow(form13.get());
        w.setModificationWindow(form14.get());
    });
    builtThen(form15, [this](TForm15& w) { w.setEditWindows(form16.get(), form17.get()); });
    builtThen(form18, [this](TForm18& w) { w.setEditWindows(form19.get(), form20.get()); });

    builtAsPair(form21, form22,
                [this](TForm21& w) { w.setReports(quickReport38.get(), quickReport39.get()); });
    builtAsPair(form23, form24,
                [this](TForm23& w) { w.setReports(quickReport25.get(), quickReport26.get()); });
    builtAsPair(form27, form28,
                [this](TForm27& w) { w.setReports(quickReport29.get(), quickReport30.get()); });
    builtAsPair(form31, form34,
                [this](TForm31& w) { w.setReports(quickReport32.get(), quickReport33.get()); });
    builtAsPair(form35, form40, [this](TForm35& w) {
        w.setReports(quickReport36.get(), quickReport180.get());
        w.setChartWindow(form41.get());
    });
    builtThen(form42, [this](TForm42& w) {
        w.setReport(quickReport43.get());
        w.setChartWindow(form41.get());
    });
    builtThen(form44, [this](TForm44& w) { w.setReport(quickReport45.get()); });

    // Every command is there from the start; its window is built when the command first runs.
    auto opens = [this](const char* name, auto& window) {
        form2.setCommand(QString::fromLatin1(name), [&window] { dialogs().execModal(window.get()); });
    };
    opens(command::CostTypes, form3);
    opens(command::CostCategories, form4);
    opens(command::WorkTimeTypes, form5);
    opens(command::BaseCosts, form6);
    opens(command::BaseWorkTimeCosts, form9);
    opens(command::Projects, form12);
    opens(command::ProjectCosts, form15);
    opens(command::ProjectWorkTimeCosts, form18);
    opens(command::About, aboutBox);
    opens(command::BaseCostOverview, form21);
    opens(command::BaseWorkTimeCostOverview, form23);
    opens(command::ProjectCostOverview, form27);
    opens(command::ProjectWorkTimeCostOverview, form31);
    opens(command::ProjectOverview, form35);
    opens(command::ProjectTotals, form42);
    opens(command::Statistics, form44);
    opens(command::ChangeJournal, form50);
    form2.setCommand(QString::fromLatin1(command::Backup), [this] { backupDatabase(&form2, dm); });
    form2.setCommand(QString::fromLatin1(command::Restore), [this] { restoreDatabase(&form2, dm); });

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
