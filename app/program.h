#pragma once

#include "about_window.h"
#include "base_cost_edit_window.h"
#include "base_cost_register_window.h"
#include "booking_window.h"
#include "data_module.h"
#include "ledger_register_window.h"
#include "login_window.h"
#include "main_window.h"
#include "project_edit_window.h"
#include "project_register_window.h"
#include "reference_list_window.h"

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
    TAboutBox aboutBox;
    TForm125 form125;
};

}  // namespace zormina
