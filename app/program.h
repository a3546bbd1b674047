#pragma once

#include "about_window.h"
#include "base_cost_edit_window.h"
#include "base_cost_register_window.h"
#include "booking_window.h"
#include "chart_window.h"
#include "data_module.h"
#include "ledger_register_window.h"
#include "login_window.h"
#include "main_window.h"
#include "overview_windows.h"
#include "project_detail_window.h"
#include "project_edit_window.h"
#include "project_register_window.h"
#include "project_totals_window.h"
#include "reference_list_window.h"
#include "report_templates.h"
#include "statistics_window.h"

namespace zormina {

// Every window of the program, created once in the order of start-up: the main window, the data
// module, the other windows in their order, the login window last. The constructor wires the main
// window's commands to them.
class Program {
public:
    Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    TForm2 form2;
    TDM dm;
    TForm3 form3;
    TForm4 form4;
    TForm5 form5;
    TForm6 form6;
    TForm7 form7;
    TForm8 form8;
    TForm9 form9;
    TForm10 form10;
    TForm11 form11;
    TForm12 form12;
    TForm13 form13;
    TForm14 form14;
    TForm15 form15;
    TForm16 form16;
    TForm17 form17;
    TForm18 form18;
    TForm19 form19;
    TForm20 form20;
    TForm21 form21;
    TForm22 form22{&form21};
    TQuickReport38 quickReport38;
    TQuickReport39 quickReport39;
    TForm23 form23;
    TForm24 form24{&form23};
    TQuickReport25 quickReport25;
    TQuickReport26 quickReport26;
    TForm27 form27;
    TForm28 form28{&form27};
    TQuickReport29 quickReport29;
    TQuickReport30 quickReport30;
    TForm31 form31;
    TQuickReport32 quickReport32;
    TQuickReport33 quickReport33;
    TForm34 form34{&form31};
    TForm35 form35;
    TQuickReport45 quickReport45;
    TForm40 form40{&form35};
    TForm41 form41;
    TQuickReport180 quickReport180;
    TForm42 form42;
    TQuickReport43 quickReport43;
    TForm44 form44;
    TAboutBox aboutBox;
    TQuickReport36 quickReport36;
    TForm125 form125;

    // The folder of the program's files; the hand-over looks for the updater here first.
    QString programFolder;
};

}  // namespace zormina
