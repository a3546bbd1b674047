// Showing the windows whose pick lists are long: the project cost entry TForm16 with 100,000 base
// costs and 10,000 projects, the base cost entry TForm7 with 100,000 cost types and the project entry
// TForm13 with 100,000 project types. Each showing fills the lists again. The reference is one list
// of the same 100,000 names filled item by item, as the windows filled them before. Goal: every
// window shows in under 0.1 s.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "base_cost_edit_window.h"
#include "bench_support.h"
#include "booking_window.h"
#include "connection.h"
#include "data_module.h"
#include "project_edit_window.h"
#include "project_register_window.h"
#include "schema.h"

using namespace zormina;

namespace {

// The median of five showings of a window, from show() until it is laid out and painted, in seconds;
// the first showing (style and layout set up once) is printed apart.
double showTime(QWidget& w) {
    {
        QElapsedTimer t;
        t.start();
        w.show();
        QApplication::processEvents();
        std::printf("  %s: first showing %.3f s\n", qPrintable(w.objectName()), t.nsecsElapsed() / 1e9);
        w.hide();
        QApplication::processEvents();
    }
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        w.show();
        QApplication::processEvents();
        times.push_back(t.nsecsElapsed() / 1e9);
        w.hide();
        QApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    return times[2];
}

// Opening and closing the drop-down list of a combo box, in seconds.
double popupTime(QComboBox* combo) {
    QElapsedTimer t;
    t.start();
    combo->showPopup();
    QApplication::processEvents();
    combo->hidePopup();
    QApplication::processEvents();
    return t.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int costs = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int projects = costs / 10;
    const auto server = bench::Server::fromEnv();
    const QString dbName = "bench_pick_lists";
    QTemporaryDir tmp;
    bench::useWorkFolder(tmp);
    bench::freshDatabase(server, dbName);

    QRandomGenerator r(42);
    QStringList loads;
    loads << bench::loadStatement(
        tmp, "Bazisktg", {"NEV", "TIP", "KAT", "ME", "EGYSAR", "AFA", "BREGYSAR"},
        [&](int) {
            return QStringList{bench::sampleName(r),   bench::sampleWord(r),   bench::sampleWord(r),  "Kg",
                               bench::sampleAmount(r), bench::sampleAmount(r), bench::sampleAmount(r)};
        },
        costs);
    loads << bench::loadStatement(
        tmp, "Project", {"NEV", "TARGY", "HELYSZIN"},
        [&](int i) {
            return QStringList{QStringLiteral("Projekt %1 ").arg(i) + bench::sampleName(r),
                               bench::sampleWord(r), QStringLiteral("Budapest")};
        },
        projects);
    loads << bench::loadStatement(
        tmp, "Ktgtip", {"TIP"}, [&](int) { return QStringList{bench::sampleName(r)}; }, costs);
    loads << bench::loadStatement(
        tmp, "Ptip", {"TIP"}, [&](int) { return QStringList{bench::sampleName(r)}; }, costs);
    loads << bench::loadStatement(
        tmp, "Ktgkat", {"KAT"}, [&](int) { return QStringList{bench::sampleWord(r)}; }, 200);
    server.client(dbName, loads.join(";\n"));

    TDM dm;
    Connection& c = *dm.UniConnection2;
    server.connect(c, dbName);
    for (Table* t : dm.serverTables()) t->open();
    std::printf("base costs %d, projects %d, cost types %d, project types %d\n",
                dm.tbl_Bazisktg->recordCount(), dm.tbl_Project->recordCount(), dm.tbl_Ktgtip->recordCount(),
                dm.tbl_Ptip->recordCount());

    // The reference: the same 100,000 names put into a list item by item, then shown.
    double reference = 0;
    {
        QDialog d;
        auto* combo = new QComboBox(&d);
        combo->setEditable(true);
        new QVBoxLayout(&d);
        d.layout()->addWidget(combo);
        QElapsedTimer t;
        t.start();
        combo->addItems(dm.tbl_Bazisktg->columnTexts("NEV"));
        d.show();
        QApplication::processEvents();
        reference = t.nsecsElapsed() / 1e9;
    }
    std::printf("reference, %d names filled item by item and shown: %.3f s\n", costs, reference);

    TForm16 form16;
    TForm7 form7;
    TForm13 form13;
    const double t16 = showTime(form16), t7 = showTime(form7), t13 = showTime(form13);
    std::printf("list entries: TForm16 %d and %d, TForm7 %d, TForm13 %d\n", form16.ComboBox3->count(),
                form16.ComboBox2->count(), form7.ComboBox1->count(), form13.ComboBox1->count());
    std::printf("TForm16 (%d base costs, %d projects): %.3f s, ratio to reference %.2f (goal < 0.1 s)\n",
                costs, projects, t16, t16 / reference);
    std::printf("TForm7 (%d cost types): %.3f s, ratio %.2f (goal < 0.1 s)\n", costs, t7, t7 / reference);
    std::printf("TForm13 (%d project types): %.3f s, ratio %.2f (goal < 0.1 s)\n", costs, t13,
                t13 / reference);

    form16.show();
    QApplication::processEvents();
    std::printf("TForm16 cost name list opened and closed: %.3f s\n", popupTime(form16.ComboBox3));
    // Leaving the cost name field with a name the list does not hold: the catalogue pull looks it up,
    // and the combo box looks for it among its entries.
    form16.activateWindow();
    QApplication::setActiveWindow(&form16);
    form16.ComboBox3->setFocus(Qt::TabFocusReason);
    form16.ComboBox3->setEditText(QStringLiteral("Nincs ilyen költség"));
    QElapsedTimer leave;
    leave.start();
    form16.ComboBox1->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    std::printf("TForm16 cost name field left with an unknown name: %.3f s\n", leave.nsecsElapsed() / 1e9);
    form16.hide();

    c.disconnect();
    server.client({}, QStringLiteral("DROP DATABASE %1").arg(dbName));
    const bool met = t16 < 0.1 && t7 < 0.1 && t13 < 0.1;
    std::printf("%s\n", met ? "goal met" : "goal NOT met");
    return 0;
}
