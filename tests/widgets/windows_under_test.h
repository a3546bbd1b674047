// Every window of the program by its objectName, made as the program shows it: a detail view over its
// overview window (shown first), a preview with a report, the updater with a request file it names.
#pragma once

#include <QDir>
#include <QHash>
#include <memory>

#include "about_window.h"
#include "base_cost_edit_window.h"
#include "base_cost_register_window.h"
#include "booking_window.h"
#include "change_journal_window.h"
#include "chart_window.h"
#include "ledger_register_window.h"
#include "login_window.h"
#include "overview_windows.h"
#include "project_detail_window.h"
#include "project_edit_window.h"
#include "project_register_window.h"
#include "project_totals_window.h"
#include "reference_list_window.h"
#include "report_preview.h"
#include "report_templates.h"
#include "statistics_window.h"
#include "updater/dialogs.h"
#include "updater/settings.h"
#include "updater/updater_window.h"
#include "window_test_env.h"

namespace zormina::test {

// The updater's message boxes, recorded.
class UpdaterMessages final : public updater::Dialogs {
  public:
    // Drops the parent widget and the first string and keeps only the text, in call order. The
    // call returns at once, so no test waits for a click.
    void message(QWidget*, const QString&, const QString& text) override { shown << text; }
    QStringList shown;
};

// A window with what it needs: the overview window of a detail view, the report of a preview. The
// window goes first.
struct WindowUnderTest {
    // Members are destroyed in reverse order of declaration: the window, then the message
    // recorder, the report and last the overview window. Keep window declared last, because a
    // preview is built on a reference to *report, the updater on one to *updaterMessages and a
    // detail view on a pointer to its overview window.
    std::unique_ptr<QWidget> overview;
    std::unique_ptr<QuickReport> report;
    // Made for every window, though only makeUpdater passes it on. It lives on the heap, so its
    // address stays the same when the struct is moved.
    std::unique_ptr<UpdaterMessages> updaterMessages = std::make_unique<UpdaterMessages>();
    std::unique_ptr<QWidget> window;

    // Borrowed pointer, still owned by this struct; null until a maker has run.
    QWidget* get() const { return window.get(); }
    QWidget* operator->() const { return window.get(); }
};

// Needs a W that can be built without arguments. The signature matches WindowMaker, so an instance
// can stand directly in the table.
template <typename W>
void makeAlone(WindowUnderTest& u) {
    u.window = std::make_unique<W>();
}

template <typename Overview, typename Detail>
void makeOverOverview(WindowUnderTest& u) {
    // The raw pointer keeps the type Overview, which the constructor of Detail gets; u.overview
    // knows it only as a QWidget.
    auto* overview = new Overview;
    u.overview.reset(overview);
    // The detail view is built only once its overview window is active; otherwise qFatal ends the
    // test program with the window's name.
    if (!activate(overview)) qFatal("%s does not show", qPrintable(overview->objectName()));
    u.window = std::make_unique<Detail>(overview);
}

// The report has to exist before the window, which is built on a reference to it.
inline void makePreview(WindowUnderTest& u) {
    u.report = std::make_unique<TQuickReport45>();
    u.window = std::make_unique<ReportPreview>(*u.report);
}

inline void makeUpdater(WindowUnderTest& u) {
    // Both paths come from the working directory at the time of this call, so a test that needs
    // another folder must change to it before making the window. The request file is only named
    // here, not created.
    u.window = std::make_unique<updater::TForm1>(QDir::current().filePath(QStringLiteral("update.nfo")),
                                                 QDir::currentPath(), updater::UpdaterSettings{},
                                                 *u.updaterMessages);
}

using WindowMaker = void (*)(WindowUnderTest&);

// Every window of both programs by its objectName, with what makes it.
inline const QList<std::pair<QString, WindowMaker>>& windowMakers() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A new window needs a line here to be found by makeWindow and listed by windowNames.
    static const QList<std::pair<QString, WindowMaker>> makers = {
        {"TForm125", makeAlone<TForm125>},
        {"TForm3", makeAlone<TForm3>},
        {"TForm6", makeAlone<TForm6>},
        {"TForm7", makeAlone<TForm7>},
        {"TForm8", makeAlone<TForm8>},
        {"TForm9", makeAlone<TForm9>},
        {"TForm10", makeAlone<TForm10>},
        {"TForm11", makeAlone<TForm11>},
        {"TForm12", makeAlone<TForm12>},
        {"TForm13", makeAlone<TForm13>},
        {"TForm14", makeAlone<TForm14>},
        {"TForm15", makeAlone<TForm15>},
        {"TForm16", makeAlone<TForm16>},
        {"TForm17", makeAlone<TForm17>},
        {"TForm18", makeAlone<TForm18>},
        {"TForm19", makeAlone<TForm19>},
        {"TForm20", makeAlone<TForm20>},
        {"TForm21", makeAlone<TForm21>},
        {"TForm22", makeOverOverview<TForm21, TForm22>},
        {"TForm23", makeAlone<TForm23>},
        {"TForm24", makeOverOverview<TForm23, TForm24>},
        {"TForm27", makeAlone<TForm27>},
        {"TForm28", makeOverOverview<TForm27, TForm28>},
        {"TForm31", makeAlone<TForm31>},
        {"TForm34", makeOverOverview<TForm31, TForm34>},
        {"TForm35", makeAlone<TForm35>},
        {"TForm40", makeOverOverview<TForm35, TForm40>},
        {"TForm41", makeAlone<TForm41>},
        {"TForm42", makeAlone<TForm42>},
        {"TForm44", makeAlone<TForm44>},
        {"TForm50", makeAlone<TForm50>},
        {"ReportPreview", makePreview},
        {"TAboutBox", makeAlone<TAboutBox>},
        {"TForm1", makeUpdater},
    };
    return makers;
}

inline QStringList windowNames() {
    QStringList names;
    for (const auto& [name, make] : windowMakers()) names << name;
    return names;
}

inline WindowUnderTest makeWindow(const QString& name) {
    // Stays null when no name matches, and qFatal then ends the program instead of returning an
    // empty struct.
    WindowMaker make = nullptr;
    for (const auto& [n, m] : windowMakers())
        if (n == name) make = m;
    if (!make) qFatal("no window %s", qPrintable(name));
    // The caller becomes the owner of everything made. The objects behind the pointers don't move
    // on return, so references taken by the maker still hold.
    WindowUnderTest u;
    make(u);
    return u;
}

}  // namespace zormina::test
