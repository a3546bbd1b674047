// The keyboard over the windows, as a person uses it: Tab reaches every control in reading order,
// Enter on a focused button presses it and in a read-only box moves on, Esc leaves a window open with
// what is typed (or closes a window that only shows, as its closing does), and restoring a minimised
// window is no new showing.
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>

#include "date_text_picker.h"
#include "db_navigator.h"
#include "windows_under_test.h"

using namespace zormina;
using namespace zormina::test;

namespace {

// Every table holds a row, so that the modification windows have one to show.
void seed(TestDb& db) {
    // No project cost is stored here. The rows of the Enter test that expect a message about
    // missing cost data rest on that, and escapeClosesAWindowThatOnlyShows adds costs of its own.
    db.run("INSERT INTO Bazisktg (NEV, TIP, ARFRDAT, FELVDAT) VALUES ('Cement', 'Anyag', '2024.01.02', '2024.01.02')");
    db.run("INSERT INTO Bazismiktg (NEV, TIP, ARFRDAT, FELVDAT) "
           "VALUES ('Kőműves munka', 'Munkadíj', '2024.01.02', '2024.01.02')");
    db.run("INSERT INTO Project (NEV, TARGY) VALUES ('Ház', 'Felújítás')");
    db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyag')");
}

// The window system minimises the window and brings it back, as when the user does it.
void minimiseAndRestore(QWidget* w) {
    w->showMinimized();
    w->showNormal();
    // Delivers the events the two state changes have posted, so that whatever the window does on
    // being shown again has happened before the caller checks.
    QCoreApplication::processEvents();
}

// The control that takes the keyboard for w: a combo box or date picker for its text field.
QWidget* outerControl(QWidget* w) {
    QWidget* parent = w ? w->parentWidget() : nullptr;
    if (parent && (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent)))
        return parent;
    return w;
}

// What a person operates in a window: buttons, inputs, lists, views and whatever takes Tab; not the
// parts of a grid or view (its headers, scroll bars), nor the navigator's buttons, whose moves the
// grid's own keys make.
bool operable(QWidget* window, QWidget* c) {
    // An editor inside a combo box or spin box drops out through the last condition; the control
    // around it is judged instead. Disabled controls cannot take the focus, so Tab is not asked to
    // reach them.
    if (!c->isVisibleTo(window) || !c->isEnabled() || outerControl(c) != c) return false;
    // The walk starts at the parent, so a grid itself still counts while its header and scroll
    // bars, which have the grid above them, do not. The window ends the walk and is not examined.
    for (QWidget* p = c->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<QAbstractScrollArea*>(p) || qobject_cast<DbNavigator*>(p)) return false;
    if (qobject_cast<DbNavigator*>(c)) return false;
    // A button or input that does not accept Tab is still operable by this list of classes, so the
    // Tab test reports it as not reached instead of overlooking it.
    return (c->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractButton*>(c) ||
           qobject_cast<QLineEdit*>(c) || qobject_cast<QComboBox*>(c) || qobject_cast<QAbstractSpinBox*>(c) ||
           qobject_cast<QAbstractScrollArea*>(c);
}

// Whether b comes before a in reading order: wholly above it (and not in a column to its right), or
// on its line wholly to its left.
bool readBefore(QWidget* window, QWidget* a, QWidget* b) {
    // Positions are taken in window coordinates, as the two controls may have different parents.
    const QRect ra(a->mapTo(window, QPoint()), a->size());
    const QRect rb(b->mapTo(window, QPoint()), b->size());
    // QRect's right and bottom are the last pixel inside: a control of 80 by 20 at (100, 50) ends
    // at 179 and 69. Another of that size at (10, 20) ends at 39, above 50, and starts left of
    // 179, so it is read first. At (200, 20) it is as high but starts past 179: a column to the
    // right, not before.
    const bool above = rb.bottom() < ra.top() && rb.left() <= ra.right();
    // An overlap of a single pixel in height makes one line, so controls of different heights side
    // by side still compare from left to right.
    const bool sameLine = rb.top() <= ra.bottom() && rb.bottom() >= ra.top();
    return above || (sameLine && rb.right() < ra.left());
}

}  // namespace

// Each test below makes its environment, then the scripted dialogs and then the window. They are
// destroyed in the reverse order, so the window is gone before the dialogs and the database of its
// environment; keep that order in new tests.
class WindowKeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tabReachesEveryControlInReadingOrder_data();
    void tabReachesEveryControlInReadingOrder();
    void tabStopsOnceAtEveryControl_data();
    void tabStopsOnceAtEveryControl();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void escapeLeavesTheWindowOpen_data();
    void escapeLeavesTheWindowOpen();
    void escapeClosesAWindowThatOnlyShows_data();
    void escapeClosesAWindowThatOnlyShows();
    void enterMovesThroughTheReadOnlyBoxes_data();
    void enterMovesThroughTheReadOnlyBoxes();
    void renameButtonComesAfterTheButtons_data();
    void renameButtonComesAfterTheButtons();
    void restoringAMinimisedWindowIsNoNewShowing_data();
    void restoringAMinimisedWindowIsNoNewShowing();

private:
    QTemporaryDir dir_;
};

void WindowKeyboardTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
    for (const QString& k : TForm125::environmentKeys()) qunsetenv(k.toLatin1().constData());
    QVERIFY(QDir::setCurrent(dir_.path()));
}

void WindowKeyboardTest::tabReachesEveryControlInReadingOrder_data() {
    QTest::addColumn<QString>("window");
    for (const char* name :
         {"TForm125", "TForm3",  "TForm6",  "TForm7",  "TForm9",  "TForm12",       "TForm15",   "TForm18",
          "TForm21",  "TForm22", "TForm23", "TForm24", "TForm27", "TForm28",       "TForm31",   "TForm34",
          "TForm35",  "TForm40", "TForm41", "TForm42", "TForm44", "TForm50", "ReportPreview", "TAboutBox", "TForm1"})
        QTest::newRow(name) << name;
}

void WindowKeyboardTest::tabReachesEveryControlInReadingOrder() {
    QFETCH(QString, window);
    WindowTestEnv env(seed);
    ScriptedDialogsScope dlg;
    auto w = makeWindow(window);
    QVERIFY(activate(w.get()));
    QWidget* start = outerControl(QApplication::focusWidget());
    QVERIFY(start);
    // Round the window once with Tab, back to where the focus was.
    QList<QWidget*> round{start};
    // The limit ends a walk that does not come back; the comparison after the loop then fails,
    // since the focus is not at the start.
    for (int i = 0; i < 100; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = outerControl(QApplication::focusWidget());
        QVERIFY2(now && now->window() == w.get(), qPrintable(window + ": Tab left the window"));
        // Tested first, so coming back to the start ends the round and is not taken for a second
        // visit. If Tab does not move the focus at all, the round has one control and it is left
        // to the check for unreached controls to show it.
        if (now == start) break;
        QVERIFY2(now != round.last(), qPrintable(now->objectName() + " keeps the focus after Tab"));
        QVERIFY2(!round.contains(now), qPrintable(now->objectName() + " is reached twice"));
        round << now;
    }
    QCOMPARE(outerControl(QApplication::focusWidget()), start);
    for (QWidget* c : w->findChildren<QWidget*>())
        if (operable(w.get(), c))
            QVERIFY2(
                round.contains(c),
                qPrintable(
                    QString("%1 (%2) is not reached").arg(c->objectName(), c->metaObject()->className())));
    // In reading order: one step back to the top, where the round closes.
    QStringList back;
    // The pairs include the last control with the first. Four controls A B C D in reading order
    // give one step back, D to A, wherever the walk began; in the order A C B D the step from C to
    // B is a second one and fails the test.
    for (qsizetype i = 0; i < round.size(); ++i) {
        QWidget* a = round[i];
        QWidget* b = round[(i + 1) % round.size()];
        if (readBefore(w.get(), a, b)) back << a->objectName() + " -> " + b->objectName();
    }
    QStringList names;
    for (QWidget* c : round) names << c->objectName();
    QVERIFY2(back.size() <= 1, qPrintable(back.join(", ") + " in " + names.join(" ")));
    QVERIFY(dlg->shown.isEmpty());
}

void WindowKeyboardTest::tabStopsOnceAtEveryControl_data() {
    QTest::addColumn<QString>("window");
    // The windows with date pickers, whose tab order the top bar opens.
    for (const char* name : {"TForm13", "TForm14", "TForm16", "TForm17", "TForm19", "TForm20"})
        QTest::newRow(name) << name;
}

void WindowKeyboardTest::tabStopsOnceAtEveryControl() {
    // Each Tab moves on to the next control, a date picker included; Shift+Tab walks the same round
    // backwards.
    QFETCH(QString, window);
    WindowTestEnv env(seed);
    ScriptedDialogsScope dlg;
    auto w = makeWindow(window);
    QVERIFY(activate(w.get()));
    // Gives an empty list when Tab leaves the window or meets a control twice. QVERIFY cannot
    // stand in here, because its plain return does not fit a function that returns a list; the
    // size check after the call turns the empty list into a failure.
    auto walk = [&](Qt::KeyboardModifiers modifiers) {
        QWidget* start = outerControl(QApplication::focusWidget());
        QList<QWidget*> round{start};
        for (int i = 0; i < 100; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            QWidget* now = outerControl(QApplication::focusWidget());
            if (!now || now->window() != w.get()) return QList<QWidget*>();
            if (now == start) break;
            if (round.contains(now)) return QList<QWidget*>();  // reached twice: no round
            round << now;
        }
        return round;
    };
    const QList<QWidget*> forward = walk(Qt::NoModifier);
    QVERIFY(forward.size() > 1);
    // The first walk must end where it began, as the backward walk starts from the current focus
    // and is compared from the same first control.
    QCOMPARE(outerControl(QApplication::focusWidget()), forward.first());
    const auto pickers = w->findChildren<DateTextPicker*>();
    QVERIFY(!pickers.isEmpty());
    for (DateTextPicker* p : pickers) QVERIFY2(forward.contains(p), qPrintable(p->objectName()));
    QList<QWidget*> backward = walk(Qt::ShiftModifier);
    // Also keeps the next step valid: with equal sizes, and more than one control in forward,
    // there is a second element to start reversing from.
    QCOMPARE(backward.size(), forward.size());
    // Both lists begin with the start: A B C D forwards comes as A D C B backwards, and reversing
    // all but the first gives A B C D again.
    std::reverse(backward.begin() + 1, backward.end());
    QCOMPARE(backward, forward);
    QVERIFY(dlg->shown.isEmpty());
}

void WindowKeyboardTest::enterPressesTheFocusedButton_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");  // what pressing it shows; none: the window closes
    QTest::newRow("login, Belépés") << "TForm125" << "BitBtn1" << QStringLiteral("Szerver azonosító nincs megadva !");
    QTest::newRow("login, Befejezés") << "TForm125" << "BitBtn2" << QString();
    QTest::newRow("cost types, Befejezés") << "TForm3" << "BitBtn1" << QString();
    QTest::newRow("base costs, Befejezés") << "TForm6" << "BitBtn1" << QString();
    QTest::newRow("base work-time costs, Törlés")
        << "TForm9" << "BitBtn4" << QStringLiteral("Biztosan törölhető - Kőműves munka ?");
    QTest::newRow("base cost entry, Tárol") << "TForm7" << "BitBtn2" << QStringLiteral("Név megadása kötelező !");
    QTest::newRow("base cost modification, Befejezés") << "TForm8" << "BitBtn1" << QString();
    QTest::newRow("work-time cost modification, Tárol")
        << "TForm11" << "BitBtn2" << QStringLiteral("Adatok tárolása megtörtént !");
    QTest::newRow("projects, Befejezés") << "TForm12" << "BitBtn1" << QString();
    QTest::newRow("project entry, Tárol") << "TForm13" << "BitBtn2" << QStringLiteral("Név megadása kötelező !");
    QTest::newRow("project modification, Befejezés") << "TForm14" << "BitBtn1" << QString();
    QTest::newRow("project costs, Módosítás")
        << "TForm15" << "BitBtn3" << QStringLiteral("Üres a projekt költség adattábla !");
    QTest::newRow("project cost entry, Tárol") << "TForm16" << "BitBtn2" << QStringLiteral("Projekt megadása kötelező !");
    QTest::newRow("project cost modification, Befejezés") << "TForm17" << "BitBtn1" << QString();
    QTest::newRow("project work-time costs, Befejezés") << "TForm18" << "BitBtn1" << QString();
    QTest::newRow("project work-time cost entry, Tárol")
        << "TForm19" << "BitBtn2" << QStringLiteral("Projekt megadása kötelező !");
    QTest::newRow("project work-time cost modification, Befejezés") << "TForm20" << "BitBtn1" << QString();
    for (const char* name : {"TForm21", "TForm22", "TForm23", "TForm24", "TForm27", "TForm28", "TForm31",
                             "TForm34", "TForm35", "TForm40", "TForm42", "TForm44", "TForm50"})
        QTest::newRow(qPrintable(QString(name) + ", Befejezés")) << name << "BitBtn1" << QString();
    // For the search and rename buttons the expected text is the prompt of the input dialog, which
    // is recorded along with the messages.
    QTest::newRow("base costs, search") << "TForm6"
                                        << "SpeedButton1" << QStringLiteral("Keresendő költség név:");
    QTest::newRow("base cost modification, N") << "TForm8"
                                               << "SpeedButton1" << QStringLiteral("Új név:");
    QTest::newRow("projects, search") << "TForm12"
                                      << "SpeedButton1" << QStringLiteral("Keresendő név:");
    QTest::newRow("project modification, N") << "TForm14"
                                             << "SpeedButton1" << QStringLiteral("Új név:");
    QTest::newRow("project costs, search") << "TForm15"
                                           << "SpeedButton1" << QStringLiteral("Felhaszn. dátum : ");
    QTest::newRow("base costs overview, search") << "TForm21"
                                                 << "SpeedButton1" << QStringLiteral("Keresendő kifejezés:");
    QTest::newRow("project work-time cost detail, search")
        << "TForm34"
        << "SpeedButton1" << QStringLiteral("Keresendő kifejezés:");
    const QString noHistory = QStringLiteral("A projekthez nem lettek költség adatok rögzítve !");
    QTest::newRow("projects overview, chart") << "TForm35"
                                              << "SpeedButton5" << noHistory;
    QTest::newRow("project detail, chart") << "TForm40"
                                           << "SpeedButton2" << noHistory;
    QTest::newRow("project totals, chart")
        << "TForm42"
        << "SpeedButton5" << QStringLiteral("Nincsenek költség adatok rögzítve !");
    QTest::newRow("preview, Bezárás") << "ReportPreview"
                                      << "CloseButton" << QString();
    QTest::newRow("about, Rendben") << "TAboutBox"
                                    << "BitBtn2" << QString();
    QTest::newRow("updater, Befejezés") << "TForm1"
                                        << "BitBtn2" << QString();
}

void WindowKeyboardTest::enterPressesTheFocusedButton() {
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(QString, message);
    WindowTestEnv env(seed);
    ScriptedDialogsScope dlg;
    auto w = makeWindow(window);
    QVERIFY(activate(w.get()));
    // Forgets what opening the window may have shown, so that the checks below see just what the
    // key press brings up.
    dlg->clear();
    auto* b = control<QAbstractButton>(w.get(), qPrintable(button));
    b->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), b);
    // Sent as a key to the button, not as click(): Qt's buttons take Space by themselves, but
    // whether Return presses one depends on the button and its window.
    QTest::keyClick(b, Qt::Key_Return);
    // A closing button must close without a word. Otherwise the list has to equal the single
    // expected text, so a second dialog after it fails too.
    if (message.isEmpty()) {
        QVERIFY(!w->isVisible());
        QVERIFY(dlg->shown.isEmpty());
    } else {
        QCOMPARE(dlg->texts(), QStringList{message});
    }
}

void WindowKeyboardTest::escapeLeavesTheWindowOpen_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("input");  // typed into before Esc; none: the window has no input
    for (const char* name : {"TForm125", "TForm7", "TForm13", "TForm14"}) QTest::newRow(name) << name << "Edit1";
    QTest::newRow("TForm8") << "TForm8" << "Edit2";
    for (const char* name : {"TForm16", "TForm17", "TForm19", "TForm20"}) QTest::newRow(name) << name << "Edit6";
    for (const char* name : {"TForm3", "TForm6", "TForm12", "TForm15", "TForm18"}) QTest::newRow(name) << name << QString();
    // The updater ends only through "Befejezés", which cleans up after the run.
    QTest::newRow("TForm1") << "TForm1" << QString();
}

void WindowKeyboardTest::escapeLeavesTheWindowOpen() {
    QFETCH(QString, window);
    QFETCH(QString, input);
    WindowTestEnv env(seed);
    ScriptedDialogsScope dlg;
    auto w = makeWindow(window);
    QVERIFY(activate(w.get()));
    if (!input.isEmpty()) typeInto(control<QLineEdit>(w.get(), qPrintable(input)), "1234");
    // The key goes to the control with the focus, as from a real keyboard, and reaches the window
    // just if that control lets it through.
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    QTest::keyClick(focused, Qt::Key_Escape);
    // A QDialog closes on Esc unless told otherwise, and what was typed would be gone from view
    // with it.
    QVERIFY(w->isVisible());
    if (!input.isEmpty()) QCOMPARE(control<QLineEdit>(w.get(), qPrintable(input))->text(), QString("1234"));
    QVERIFY(dlg->shown.isEmpty());
}

void WindowKeyboardTest::escapeClosesAWindowThatOnlyShows_data() {
    QTest::addColumn<QString>("window");
    // These texts steer the test and are compared word for word there. A text that matches no
    // branch adds no check beyond the closing itself, as with the rows that leave it empty.
    QTest::addColumn<QString>("closing");  // what its closing does besides
    QTest::newRow("TForm21") << "TForm21"
                             << "closes the query";
    QTest::newRow("TForm23") << "TForm23"
                             << "closes the query";
    QTest::newRow("TForm27") << "TForm27"
                             << "keeps the query";
    QTest::newRow("TForm31") << "TForm31"
                             << "keeps the query";
    QTest::newRow("TForm35") << "TForm35"
                             << "unlinks the cost tables";
    QTest::newRow("TForm40") << "TForm40"
                             << "keeps the cost tables linked";
    for (const char* name : {"TForm22", "TForm24", "TForm28", "TForm34"})
        QTest::newRow(name) << name << "keeps the query";
    QTest::newRow("TForm44") << "TForm44"
                             << "empties the work table";
    for (const char* name : {"TForm41", "TForm42", "TForm50", "ReportPreview", "TAboutBox"})
        QTest::newRow(name) << name << QString();
}

void WindowKeyboardTest::escapeClosesAWindowThatOnlyShows() {
    QFETCH(QString, window);
    QFETCH(QString, closing);
    // Two projects with one cost each, so that linked and unlinked cost tables give different
    // record counts further down.
    WindowTestEnv env([](TestDb& db) {
        seed(db);
        db.run("INSERT INTO Project (NEV) VALUES ('Út')");
        db.run("INSERT INTO PROJKTG (PROJNEV, NEV) VALUES ('Ház', 'Cement'), ('Út', 'Aszfalt')");
    });
    ScriptedDialogsScope dlg;
    auto w = makeWindow(window);
    QVERIFY(activate(w.get()));
    Query* query = nullptr;
    // A detail view has its query in the overview it belongs to, an overview has its own. For any
    // other window the cast gives null and query stays null, so the texts about the query and the
    // cost tables belong to overviews and their detail views.
    if (auto* overview = qobject_cast<OverviewWindow*>(w.overview ? w.overview.get() : w.get()))
        query = &overview->pair().query();
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    QTest::keyClick(focused, Qt::Key_Escape);
    QVERIFY(!w->isVisible());
    // A detail view closes alone.
    if (w.overview) QVERIFY(w.overview->isVisible());
    if (closing == "closes the query") QVERIFY(!query->active());
    if (closing == "keeps the query") QVERIFY(query->active());
    if (closing == "unlinks the cost tables" || closing == "keeps the cost tables linked") {
        const bool linked = closing == "keeps the cost tables linked";
        QCOMPARE(env.dm.tbl_Projktg->master() != nullptr, linked);
        QCOMPARE(env.dm.tbl_Projmiktg->master() != nullptr, linked);
        // Linked to its master, the cost table shows the record of the current project, 1 of the
        // 2; unlinked it shows both.
        QCOMPARE(env.dm.tbl_Projktg->recordCount(), linked ? 1 : 2);
        // Whether the query stays open goes with the link: TForm35 gives up both on closing,
        // TForm40 keeps both for the overview behind it.
        QCOMPARE(query->active(), linked);
    }
    if (closing == "empties the work table") {
        QCOMPARE(env.dm.tbl_Tmp->recordCount(), 0);
    }
    QVERIFY(dlg->shown.isEmpty());
}

void WindowKeyboardTest::enterMovesThroughTheReadOnlyBoxes_data() {
    QTest::addColumn<QString>("window");
    for (const char* name : {"TForm22", "TForm24", "TForm28", "TForm34"}) QTest::newRow(name) << name;
}

void WindowKeyboardTest::enterMovesThroughTheReadOnlyBoxes() {
    QFETCH(QString, window);
    WindowTestEnv env(seed);
    ScriptedDialogsScope dlg;
    auto w = makeWindow(window);
    QVERIFY(activate(w.get()));
    // The cast is unchecked, so the rows may name just windows derived from DetailWindow. The
    // vector gives the boxes in the order Enter has to follow.
    const std::vector<QWidget*>& boxes = static_cast<DetailWindow*>(w.get())->boxes;
    QCOMPARE(QApplication::focusWidget(), boxes.front());
    // Starts at 1 because the first box already has the focus. One Return is one step: a skipped
    // box fails with the name of the one expected.
    for (size_t i = 1; i < boxes.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY2(QApplication::focusWidget() == boxes[i], qPrintable(boxes[i]->objectName()));
    }
    // From the last box on to the bar, as Tab goes.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Which control is reached is left open; the focus has to leave the last box, and Return must
    // not close the window.
    QVERIFY(QApplication::focusWidget() != boxes.back());
    QVERIFY(w->isVisible());
    QVERIFY(dlg->shown.isEmpty());
}

void WindowKeyboardTest::renameButtonComesAfterTheButtons_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("firstInput");
    QTest::newRow("TForm8") << "TForm8" << "Edit1";
    QTest::newRow("TForm11") << "TForm11" << "Edit1";
    QTest::newRow("TForm14") << "TForm14" << "Edit1";
}

void WindowKeyboardTest::renameButtonComesAfterTheButtons() {
    // The modification windows keep their order (the inputs, "Befejezés", "Tárol", "Elvet"); "N" is
    // reached with Tab after "Elvet", and Tab goes on from it to the first input.
    QFETCH(QString, window);
    QFETCH(QString, firstInput);
    WindowTestEnv env(seed);
    ScriptedDialogsScope dlg;
    auto w = makeWindow(window);
    QVERIFY(activate(w.get()));
    control<QWidget>(w.get(), "BitBtn3")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), control<QWidget>(w.get(), "SpeedButton1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The first input may be a combo box, where the focus sits in the editor; the outer control is
    // compared so that both kinds pass.
    QCOMPARE(outerControl(QApplication::focusWidget()), control<QWidget>(w.get(), qPrintable(firstInput)));
    QVERIFY(dlg->shown.isEmpty());
}

void WindowKeyboardTest::restoringAMinimisedWindowIsNoNewShowing_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("input");  // typed into first; it keeps the text
    for (const char* name : {"TForm125", "TForm7", "TForm13"}) QTest::newRow(name) << name << "Edit1";
    for (const char* name : {"TForm8", "TForm14"}) QTest::newRow(name) << name << "Edit2";
    for (const char* name : {"TForm16", "TForm17", "TForm19", "TForm20"}) QTest::newRow(name) << name << "Edit6";
    // Windows without inputs keep their place, their focus and what they show.
    for (const char* name : {"TForm3", "TForm6", "TForm12", "TForm15", "TForm18", "TAboutBox"})
        QTest::newRow(name) << name << QString();
    for (const char* name : {"TForm21", "TForm22", "TForm23", "TForm24", "TForm27", "TForm28", "TForm31",
                             "TForm34", "TForm35", "TForm40", "TForm42", "TForm44", "TForm1"})
        QTest::newRow(name) << name << QString();
}

void WindowKeyboardTest::restoringAMinimisedWindowIsNoNewShowing() {
    QFETCH(QString, window);
    QFETCH(QString, input);
    WindowTestEnv env(seed);
    ScriptedDialogsScope dlg;
    auto w = makeWindow(window);
    QVERIFY(activate(w.get()));
    dlg->clear();
    auto* focus = control<QPushButton>(w.get(), window == "TAboutBox" ? "BitBtn2" : "BitBtn1");
    // What a new showing would overwrite: typed text, the counter, the measured speed.
    QLabel* shown = window == "TAboutBox" ? control<QLabel>(w.get(), "Label12") : w->findChild<CounterLabel*>("Label2");
    if (!input.isEmpty()) typeInto(control<QLineEdit>(w.get(), qPrintable(input)), "1234");
    // The dash is a mark that a fresh showing would replace. Windows without a CounterLabel of
    // this name give null, and the check after restoring is left out for them.
    if (shown) shown->setText("-");
    // Comes after the typing, which moves the focus into the input; the button must still have it
    // after restoring.
    focus->setFocus(Qt::TabFocusReason);
    // Moves the window off the place it opened in, so that placing it again on restore would show.
    // The position is read back rather than assumed, since the window system may set another.
    w->move(5, 5);
    const QPoint place = w->pos();

    minimiseAndRestore(w.get());

    QVERIFY(w->isVisible());
    if (!input.isEmpty()) QCOMPARE(control<QLineEdit>(w.get(), qPrintable(input))->text(), QString("1234"));
    if (shown) QCOMPARE(shown->text(), QString("-"));
    // Asks the window for its own focus widget, which it keeps even while it is not the active
    // window; the application's focus widget would depend on activation.
    QCOMPARE(w->focusWidget(), focus);
    QCOMPARE(w->pos(), place);
    QVERIFY(dlg->shown.isEmpty());
}

QTEST_MAIN(WindowKeyboardTest)
#include "window_keyboard_test.moc"
