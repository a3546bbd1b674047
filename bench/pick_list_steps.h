#pragma once
// The steps of the pick list benchmark, shared with the scale benchmark: showing the windows whose
// pick lists are long (the project cost entry TForm16, the base cost entry TForm7, the project entry
// TForm13), opening a long drop-down list, and the name prefix lookup that runs when the cost name
// field of TForm16 is left.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "base_cost_edit_window.h"
#include "bench_support.h"
#include "booking_window.h"
#include "project_edit_window.h"
#include "project_register_window.h"

namespace bench {

// The tables of the pick list benchmark: costs base costs and cost types and project types, a tenth
// as many projects, 200 cost categories.
inline void fillPickListTables(const Server& server, const QTemporaryDir& dir, const QString& database, int costs) {
    const int projects = costs / 10;
    QRandomGenerator r(42);
    QStringList loads;
    loads << loadStatement(
        dir, "Bazisktg", {"NEV", "TIP", "KAT", "ME", "EGYSAR", "AFA", "BREGYSAR"},
        [&](int) {
            return QStringList{sampleName(r),   sampleWord(r),   sampleWord(r),  "Kg",
                               sampleAmount(r), sampleAmount(r), sampleAmount(r)};
        },
        costs);
    loads << loadStatement(
        dir, "Project", {"NEV", "TARGY", "HELYSZIN"},
        [&](int i) {
            return QStringList{QStringLiteral("Projekt %1 ").arg(i) + sampleName(r), sampleWord(r),
                               QStringLiteral("Budapest")};
        },
        projects);
    loads << loadStatement(dir, "Ktgtip", {"TIP"}, [&](int) { return QStringList{sampleName(r)}; }, costs);
    loads << loadStatement(dir, "Ptip", {"TIP"}, [&](int) { return QStringList{sampleName(r)}; }, costs);
    loads << loadStatement(dir, "Ktgkat", {"KAT"}, [&](int) { return QStringList{sampleWord(r)}; }, 200);
    server.client(database, loads.join(";\n"));
}

struct PickListFigures {
    double form16 = 0, form7 = 0, form13 = 0;  // showings, median of five
    double popup = 0;                          // TForm16's cost name list opened and closed
    double unknownName = 0, knownName = 0;     // the cost name field left, median of five
};

namespace pick_lists_detail {

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The median of five showings of a window, from show() until it is laid out and painted, in seconds;
// the first showing (style and layout set up once) is printed apart.
inline double showTime(QWidget& w) {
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
    return median(times);
}

// Opening and closing the drop-down list of a combo box, in seconds.
inline double popupTime(QComboBox* combo) {
    QElapsedTimer t;
    t.start();
    combo->showPopup();
    QApplication::processEvents();
    combo->hidePopup();
    QApplication::processEvents();
    return t.nsecsElapsed() / 1e9;
}

// Leaving TForm16's cost name field with text: the catalogue pull looks the name up by its prefix,
// and the combo box looks for it among its entries. The median of five, in seconds.
inline double leaveCostName(zormina::TForm16& form, const QString& text) {
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        form.ComboBox3->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        form.ComboBox3->setEditText(text);
        QElapsedTimer leave;
        leave.start();
        form.ComboBox1->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        times.push_back(leave.nsecsElapsed() / 1e9);
    }
    return median(times);
}

}  // namespace pick_lists_detail

// Shows the three windows (five times each, after a first showing), opens TForm16's cost name list,
// and leaves its cost name field with a name the catalogue does not hold and with knownPrefix, the
// beginning of a name it holds. Prints what it measures as it goes.
inline PickListFigures measurePickLists(zormina::TForm16& form16, zormina::TForm7& form7, zormina::TForm13& form13, const QString& knownPrefix) {
    using namespace pick_lists_detail;
    PickListFigures f;
    f.form16 = showTime(form16);
    f.form7 = showTime(form7);
    f.form13 = showTime(form13);

    form16.show();
    QApplication::processEvents();
    f.popup = popupTime(form16.ComboBox3);
    std::printf("TForm16 cost name list opened and closed: %.3f ms\n", f.popup * 1e3);
    form16.activateWindow();
    QApplication::setActiveWindow(&form16);
    f.unknownName = leaveCostName(form16, QStringLiteral("Nincs ilyen költség"));
    std::printf("TForm16 cost name field left with an unknown name: %.3f ms (median of 5)\n", f.unknownName * 1e3);
    f.knownName = leaveCostName(form16, knownPrefix);
    std::printf("TForm16 cost name field left with the beginning of a known name: %.3f ms (median of 5)\n",
                f.knownName * 1e3);
    form16.hide();
    QApplication::processEvents();
    return f;
}

}  // namespace bench
