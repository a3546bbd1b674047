// Showing the windows whose pick lists are long: the project cost entry TForm16 with 100,000 base
// costs and 10,000 projects, the base cost entry TForm7 with 100,000 cost types and the project entry
// TForm13 with 100,000 project types. Each showing fills the lists again. The reference is one list
// of the same 100,000 names filled item by item, as the windows filled them before. Goal: every
// window shows in under 0.1 s. Then the name prefix lookup of the cost name field, with a name the
// catalogue does not hold and with the beginning of one it holds.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <cstdio>

#include "bench_support.h"
#include "connection.h"
#include "data_module.h"
#include "pick_list_steps.h"

using namespace zormina;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int costs = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int projects = costs / 10;
    const auto server = bench::Server::fromEnv();
    const QString dbName = "bench_pick_lists";
    QTemporaryDir tmp;
    bench::useWorkFolder(tmp);
    bench::freshDatabase(server, dbName);

    bench::fillPickListTables(server, tmp, dbName, costs);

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

    // The beginning of a name in the middle of the catalogue, for the lookup that finds it.
    Table& catalogue = *dm.tbl_Bazisktg;
    catalogue.moveTo(catalogue.recordCount() / 2);
    const QString known = catalogue.fieldByName("NEV").asString().chopped(3);

    TForm16 form16;
    TForm7 form7;
    TForm13 form13;
    const bench::PickListFigures f = bench::measurePickLists(form16, form7, form13, known);
    const double t16 = f.form16, t7 = f.form7, t13 = f.form13;
    std::printf("list entries: TForm16 %d and %d, TForm7 %d, TForm13 %d\n", form16.ComboBox3->count(),
                form16.ComboBox2->count(), form7.ComboBox1->count(), form13.ComboBox1->count());
    std::printf("TForm16 (%d base costs, %d projects): %.3f s, ratio to reference %.2f (goal < 0.1 s)\n",
                costs, projects, t16, t16 / reference);
    std::printf("TForm7 (%d cost types): %.3f s, ratio %.2f (goal < 0.1 s)\n", costs, t7, t7 / reference);
    std::printf("TForm13 (%d project types): %.3f s, ratio %.2f (goal < 0.1 s)\n", costs, t13,
                t13 / reference);

    c.disconnect();
    server.client({}, QStringLiteral("DROP DATABASE %1").arg(dbName));
    const bool met = t16 < 0.1 && t7 < 0.1 && t13 < 0.1;
    std::printf("%s\n", met ? "goal met" : "goal NOT met");
    return 0;
}
