#pragma once

#include <functional>
#include <memory>
#include <type_traits>

#include "about_window.h"
#include "base_cost_edit_window.h"
#include "base_cost_register_window.h"
#include "booking_window.h"
#include "change_journal_window.h"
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

// A window or report of the program that is built when it is first needed (get(), -> or *) and
// then kept to the end, as if it had been built at start. By default it is built with no
// arguments; a window that needs more, or that is wired to others, is built by a function set with
// setBuild, which hands the object over with put() before it wires it (so that the windows it is
// wired to may reach it back), and may build the other windows of its group with it.
template <typename T>
class OnDemand {
public:
    OnDemand() = default;
    OnDemand(const OnDemand&) = delete;
    OnDemand& operator=(const OnDemand&) = delete;

    void setBuild(std::function<void()> build) { build_ = std::move(build); }
    void put(std::unique_ptr<T> object) {
        Q_ASSERT(!object_);
        object_ = std::move(object);
    }

    T* get() {
        if (!object_) {
            if (build_)
                build_();
            else if constexpr (std::is_default_constructible_v<T>)
                object_ = std::make_unique<T>();
        }
        return object_.get();
    }
    T* operator->() { return get(); }
    T& operator*() { return *get(); }
    bool built() const { return bool(object_); }

private:
    std::function<void()> build_;
    std::unique_ptr<T> object_;
};

// Every window of the program, in the order of start-up: the main window, the data module, the
// other windows in their order, the login window last. The main window, the data module and the
// login window are built at start; every other window and report when it is first needed, with
// the windows it opens and the reports it prints. The constructor wires the main window's commands
// to them, so that the menu is complete from the start.
class Program {
public:
    Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    TForm2 form2;
    TDM dm;
    OnDemand<TForm3> form3;
    OnDemand<TForm4> form4;
    OnDemand<TForm5> form5;
    OnDemand<TForm6> form6;
    OnDemand<TForm7> form7;
    OnDemand<TForm8> form8;
    OnDemand<TForm9> form9;
    OnDemand<TForm10> form10;
    OnDemand<TForm11> form11;
    OnDemand<TForm12> form12;
    OnDemand<TForm13> form13;
    OnDemand<TForm14> form14;
    OnDemand<TForm15> form15;
    OnDemand<TForm16> form16;
    OnDemand<TForm17> form17;
    OnDemand<TForm18> form18;
    OnDemand<TForm19> form19;
    OnDemand<TForm20> form20;
    OnDemand<TForm21> form21;
    OnDemand<TForm22> form22;
    OnDemand<TQuickReport38> quickReport38;
    OnDemand<TQuickReport39> quickReport39;
    OnDemand<TForm23> form23;
    OnDemand<TForm24> form24;
    OnDemand<TQuickReport25> quickReport25;
    OnDemand<TQuickReport26> quickReport26;
    OnDemand<TForm27> form27;
    OnDemand<TForm28> form28;
    OnDemand<TQuickReport29> quickReport29;
    OnDemand<TQuickReport30> quickReport30;
    OnDemand<TForm31> form31;
    OnDemand<TQuickReport32> quickReport32;
    OnDemand<TQuickReport33> quickReport33;
    OnDemand<TForm34> form34;
    OnDemand<TForm35> form35;
    OnDemand<TQuickReport45> quickReport45;
    OnDemand<TForm40> form40;
    OnDemand<TForm41> form41;
    OnDemand<TQuickReport180> quickReport180;
    OnDemand<TForm42> form42;
    OnDemand<TQuickReport43> quickReport43;
    OnDemand<TForm44> form44;
    OnDemand<TAboutBox> aboutBox;
    OnDemand<TQuickReport36> quickReport36;
    // The change journal (it makes its list itself, with the entries it found).
    OnDemand<TForm50> form50;
    TForm125 form125;

    // The folder of the program's files; the hand-over looks for the updater here first.
    QString programFolder;
};

}  // namespace zormina
