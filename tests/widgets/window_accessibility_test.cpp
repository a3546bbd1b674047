// The windows as a screen reader reads them over the accessibility bus: every window as a window by
// its title, every input by the caption of its label, every record counter by its caption and its
// current number, every button (and every tool-bar button of the main window) by a name of its own.
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QPlainTextEdit>
#include <QSet>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <memory>

#include "db_navigator.h"
#include "hints.h"
#include "main_window.h"
#include "windows_under_test.h"

using namespace zormina;
using namespace zormina::test;

namespace {

// Goes through the same interface a screen reader gets from Qt. An object without one yields a
// placeholder text instead of a null access, so a comparison with the expected name fails and
// shows that text.
QString accessibleName(QObject* o) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(o);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// Date pickers and number fields count through QAbstractSpinBox, the base class of Qt's date and
// number editors. The inner line edit of an editable combo box or spin box matches QLineEdit too,
// so one control can turn up twice; outerInput brings both back to the same widget.
bool isInput(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
           qobject_cast<QPlainTextEdit*>(w);
}

// The input a label names: a line edit inside a combo box or date picker belongs to it.
QWidget* outerInput(QWidget* w) {
    // Looks one level up, which is enough because Qt makes the editor a direct child of its combo
    // box or spin box. A widget with any other parent stands for itself.
    QWidget* parent = w->parentWidget();
    if (parent && (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent))) return parent;
    return w;
}

// The numbers of rows are what the counter tests expect: two base costs, one work-time cost, one
// project and three cost types. No project cost is stored, hence the zeros for the project cost
// windows. A row added here changes those expectations.
void seed(TestDb& db) {
    db.run("INSERT INTO Bazisktg (NEV, TIP, ARFRDAT, FELVDAT) VALUES ('Cement', 'Anyag', '2024.01.02', '2024.01.02'), "
           "('Homok', 'Anyag', '2024.01.02', '2024.01.02')");
    db.run("INSERT INTO Bazismiktg (NEV, TIP, ARFRDAT, FELVDAT) "
           "VALUES ('Kőműves munka', 'Munkadíj', '2024.01.02', '2024.01.02')");
    db.run("INSERT INTO Project (NEV, TIP) VALUES ('Ház', 'Lakóház')");
    db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyag'), ('Bér'), ('Gép')");
}

}  // namespace

// Qt Test calls each slot ending in _data first and then runs the slot of the same name once per
// row. The slots run in the order declared, with initTestCase before them all.
class WindowAccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void inputsAreNamedByTheirLabels_data();
    void inputsAreNamedByTheirLabels();
    void countersReadTheirCaptionAndCurrentNumber_data();
    void countersReadTheirCaptionAndCurrentNumber();
    void countersStayCurrent();
    void toolBarButtonsHaveNamesOfTheirOwn();
    void windowsAndTheirButtonsAreNamed_data();
    void windowsAndTheirButtonsAreNamed();

private:
    // A member and not a local of initTestCase, since the directory is deleted with the object and
    // has to last through all tests as the working directory.
    QTemporaryDir dir_;
};

void WindowAccessibilityTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
    // Variables already set on the machine that runs the tests are removed, so that they cannot
    // change what the windows start with.
    for (const QString& k : TForm125::environmentKeys()) qunsetenv(k.toLatin1().constData());
    QVERIFY(QDir::setCurrent(dir_.path()));
    QAccessible::setActive(true);
}

void WindowAccessibilityTest::inputsAreNamedByTheirLabels_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("inputs");  // how many the window has
    QTest::newRow("login") << "TForm125" << 5;
    QTest::newRow("base cost entry") << "TForm7" << 9;
    QTest::newRow("base cost modification") << "TForm8" << 9;
    QTest::newRow("base work-time cost entry") << "TForm10" << 6;
    QTest::newRow("base work-time cost modification") << "TForm11" << 6;
    QTest::newRow("project entry") << "TForm13" << 13;
    QTest::newRow("project modification") << "TForm14" << 13;
    QTest::newRow("project cost entry") << "TForm16" << 12;
    QTest::newRow("project cost modification") << "TForm17" << 12;
    QTest::newRow("project work-time cost entry") << "TForm19" << 10;
    QTest::newRow("project work-time cost modification") << "TForm20" << 10;
    QTest::newRow("base cost detail") << "TForm22" << 9;
    QTest::newRow("base work-time cost detail") << "TForm24" << 6;
    QTest::newRow("project cost detail") << "TForm28" << 12;
    QTest::newRow("project work-time cost detail") << "TForm34" << 10;
    QTest::newRow("change journal") << "TForm50" << 5;
}

void WindowAccessibilityTest::inputsAreNamedByTheirLabels() {
    QFETCH(QString, window);
    QFETCH(int, inputs);
    WindowTestEnv env(seed);
    ScriptedDialogsScope dlg;
    auto w = makeWindow(window);
    QVERIFY(activate(w.get()));
    QHash<QWidget*, QString> captions;
    for (QLabel* label : w->findChildren<QLabel*>())
        if (label->buddy()) captions[label->buddy()] = label->text();

    QSet<QWidget*> named;
    for (QWidget* input : w->findChildren<QWidget*>()) {
        // Hidden inputs are neither checked nor counted. isVisibleTo asks relative to the window,
        // so a part hidden inside it is skipped whether or not the window itself is on screen.
        if (!isInput(input) || !input->isVisibleTo(w.get())) continue;
        QWidget* outer = outerInput(input);
        // Has to come before the comparison below: captions[outer] would insert an empty caption
        // for an unlabelled input, and an input with an empty name would then pass.
        QVERIFY2(captions.contains(outer), qPrintable(outer->objectName() + " has no label"));
        // A combo box shows a text of its list: still it is read by its caption.
        if (auto* combo = qobject_cast<QComboBox*>(outer); combo && combo->isEditable())
            combo->setEditText(QStringLiteral("Anyag"));
        QVERIFY2(accessibleName(input) == captions[outer],
                 qPrintable(QString("%1 (%2): %3").arg(outer->objectName(), input->metaObject()->className(),
                                                       accessibleName(input))));
        named << outer;
    }
    // Guards the loop as well: had it found no input at all, nothing in it could have failed.
    QCOMPARE(named.size(), inputs);
    // The combo box keeps its current text as its value.
    if (auto* combo = w->findChild<QComboBox*>("ComboBox1")) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(combo);
        QCOMPARE(iface->role(), QAccessible::ComboBox);
        // This text was put in by the loop above. Name and value must stay apart, the caption as
        // the one and the text as the other.
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("Anyag"));
        // For an editable combo box Qt offers the list as child 0 and the editor as child 1. The
        // focus has to lead to the editor, because that is where typed text arrives.
        QCOMPARE(iface->childCount(), 2);
        QCOMPARE(iface->child(1)->object(), combo->lineEdit());
        QCOMPARE(iface->focusChild()->object(), combo->lineEdit());
    }
}

void WindowAccessibilityTest::countersReadTheirCaptionAndCurrentNumber_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("counter");  // the number's label, under or beside its caption's
    QTest::addColumn<QString>("captionLabel");
    // Fills in the usual pair, Label2 for the number and Label1 for its caption, so that a row
    // names labels just where its window uses others.
    auto row = [](const char* name, const char* window, const QString& caption, int count,
                  const char* counter = "Label2", const char* captionLabel = "Label1") {
        QTest::newRow(name) << window << caption << count << counter << captionLabel;
    };
    const QString stored = QStringLiteral("Tárolt rekordok száma");
    row("cost types", "TForm3", stored, 3);
    row("base costs", "TForm6", stored, 2);
    row("base cost entry", "TForm7", stored, 2);
    row("base cost modification", "TForm8", stored, 2);
    row("base work-time costs", "TForm9", stored, 1);
    row("base work-time cost entry", "TForm10", stored, 1);
    row("base work-time cost modification", "TForm11", QStringLiteral("Tárolt r. száma"), 1);
    row("projects", "TForm12", stored, 1);
    row("project entry", "TForm13", stored, 1);
    row("project modification", "TForm14", stored, 1);
    for (const char* name : {"TForm15", "TForm16", "TForm17", "TForm18", "TForm19", "TForm20"})
        row(name, name, stored, 0);
    row("base costs overview", "TForm21", stored, 2);
    row("base cost detail", "TForm22", stored, 2);
    row("base work-time costs overview", "TForm23", stored, 1);
    for (const char* name : {"TForm27", "TForm28", "TForm31", "TForm34"}) row(name, name, stored, 0);
    row("projects overview", "TForm35", stored, 1);
    row("project detail", "TForm40", stored, 1);
    // A count of -1 marks a figure the table does not fix: the test then takes the label's own
    // text and asks that it is not empty. Here this is the name of the seeded project, so the
    // expected reading is "Projekt név: Ház".
    row("project detail, name", "TForm40", QStringLiteral("Projekt név:"), -1, "Label6", "Label5");
    row("project detail, costs", "TForm40", QStringLiteral("Projekt költségek:"), 0, "Label32", "Label34");
    row("project detail, work-time costs", "TForm40", QStringLiteral("Projekt munkaidő költségek:"), 0,
        "Label33", "Label35");
    row("project totals", "TForm42", QStringLiteral("Projektek száma"), 1);
    row("project totals, figure", "TForm42", QStringLiteral("Projektek száma:"), 1, "Label6", "Label5");
    row("project totals, projects", "TForm42", QStringLiteral("Projektek"), 1, "Label8", "Label7");
    row("project totals, costs", "TForm42", QStringLiteral("Projekt költségek (összes):"), 0, "Label32",
        "Label34");
    row("statistics", "TForm44", QStringLiteral("Rekordok száma"), 26);
    // Counted meanwhile: "…" until the number is known.
    row("change journal", "TForm50", QStringLiteral("Bejegyzések száma"), -1);
}

void WindowAccessibilityTest::countersReadTheirCaptionAndCurrentNumber() {
    QFETCH(QString, window);
    QFETCH(QString, caption);
    QFETCH(int, count);
    QFETCH(QString, counter);
    QFETCH(QString, captionLabel);
    WindowTestEnv env(seed);
    ScriptedDialogsScope dlg;
    auto w = makeWindow(window);
    QVERIFY(activate(w.get()));
    auto* number = w->findChild<CounterLabel*>(counter);
    QVERIFY(number);
    QCOMPARE(control<QLabel>(w.get(), qPrintable(captionLabel))->text(), caption);
    // Read as "caption: number" (a caption's own colon is not read twice); a text figure by its text.
    QString spoken = caption;
    // For "Projekt költségek:" and 0 the colon is dropped here and put back by the pattern, giving
    // "Projekt költségek: 0" and not "Projekt költségek:: 0".
    if (spoken.endsWith(u':')) spoken.chop(1);
    const QString value = count < 0 ? number->text() : QString::number(count);
    if (count < 0) QVERIFY(!value.isEmpty());
    QCOMPARE(accessibleName(number), QStringLiteral("%1: %2").arg(spoken, value));
}

void WindowAccessibilityTest::toolBarButtonsHaveNamesOfTheirOwn() {
    ScriptedDialogsScope dlg;
    TForm2 main;
    QStringList names;
    for (QAction* a : main.ToolBar1->actions()) {
        // A separator in the tool bar has a widget that is no QToolButton, so the cast gives null
        // and it is passed over.
        auto* b = qobject_cast<QToolButton*>(main.ToolBar1->widgetForAction(a));
        if (!b) continue;
        // Read by the short part of the hint; the caption stays on the button.
        QCOMPARE(accessibleName(b), b->toolTip());
        QCOMPARE(b->toolTip(), hintShort(a->property("hint").toString()));
        if (b->toolButtonStyle() != Qt::ToolButtonIconOnly) QVERIFY(!b->text().isEmpty());
        names << accessibleName(b);
    }
    QCOMPARE(names.size(), 17);
    // A set drops equal names: if two of the 17 were the same, it would hold 16.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
    QVERIFY(names.contains(QStringLiteral("Bázis költségek karbantartása")));
    QVERIFY(names.contains(QStringLiteral("Bázis költségek áttekintése, listázása")));
}

// One scenario over one database, so later numbers rest on earlier steps: base costs go from 2 to
// 3 and back to 2, cost types from 3 to 4, projects from 1 to 2. The overview and the project
// detail view further down use what these steps left, so a step cannot be moved or removed alone.
void WindowAccessibilityTest::countersStayCurrent() {
    WindowTestEnv env(seed);
    ScriptedDialogsScope dlg;
    const QString counted = QStringLiteral("Tárolt rekordok száma: %1");

    // A store in an entry window: its counter and its register's; a deletion in the register.
    TForm6 costs;
    TForm7 entry;
    TForm8 modification;
    costs.setEditWindows(&entry, &modification);
    QVERIFY(activate(&costs));
    QVERIFY(activate(&entry));
    typeInto(entry.Edit1, QStringLiteral("Kavics"));
    press(entry.BitBtn2);
    QCOMPARE(accessibleName(entry.Label2), counted.arg(3));
    QCOMPARE(accessibleName(costs.Label2), counted.arg(3));
    entry.close();
    // Scripted before the button is pressed, because the question comes up while press is still
    // running.
    dlg->answer(true);
    press(costs.BitBtn4);
    QCOMPARE(accessibleName(costs.Label2), counted.arg(2));

    // A post in a list window, written by the data module.
    TForm3 types;
    QVERIFY(activate(&types));
    press(types.DBNavigator1->button(DbNavigator::Insert));
    // F2 opens an editor in the grid's cell, and that editor then holds the focus. The text
    // therefore goes to the focus widget and not to the grid.
    types.DBGrid1->setFocus();
    QTest::keyClick(types.DBGrid1, Qt::Key_F2);
    typeKeys(QApplication::focusWidget(), QStringLiteral("Szállítás"));
    press(types.DBNavigator1->button(DbNavigator::Post));
    QCOMPARE(accessibleName(types.Label2), counted.arg(4));

    // A project stored: the entry window's counter and the register's.
    TForm12 projects;
    TForm13 projectEntry;
    projects.setEntryWindow(&projectEntry);
    QVERIFY(activate(&projects));
    QVERIFY(activate(&projectEntry));
    typeInto(projectEntry.Edit1, QStringLiteral("Kert"));
    press(projectEntry.BitBtn2);
    QCOMPARE(accessibleName(projectEntry.Label2), counted.arg(2));
    QCOMPARE(accessibleName(projects.Label2), counted.arg(2));

    // A search in an overview window.
    TForm21 overview;
    QVERIFY(activate(&overview));
    QCOMPARE(accessibleName(overview.Label2), counted.arg(2));
    // Two base costs are left at this point; the lower-case text finds "Homok", so the counter
    // goes from 2 to 1.
    dlg->input(QStringLiteral("hom"));
    press(overview.SpeedButton1);
    QCOMPARE(accessibleName(overview.Label2), counted.arg(1));
    overview.close();

    // A move to another project in the projects' detail view: its figures and counts follow.
    env.db.run("INSERT INTO PROJKTG (PROJNEV, NEV) VALUES ('Kert', 'Cement'), ('Kert', 'Homok')");
    // The rows were written by plain SQL past the table object, so it is refreshed before the
    // detail view shows its counts. Both belong to "Kert", which makes the count differ between
    // the projects: 0 for "Ház", 2 after the move.
    env.dm.tbl_Projktg->refresh();
    TForm35 projectsOverview;
    TForm40 projectDetail(&projectsOverview);
    QVERIFY(activate(&projectsOverview));
    QVERIFY(activate(&projectDetail));
    QCOMPARE(accessibleName(projectDetail.Label6), QStringLiteral("Projekt név: Ház"));
    QCOMPARE(accessibleName(projectDetail.Label32), QStringLiteral("Projekt költségek: 0"));
    projectDetail.DBNavigator1->click(DbNavigator::Next);
    QCOMPARE(accessibleName(projectDetail.Label6), QStringLiteral("Projekt név: Kert"));
    QCOMPARE(accessibleName(projectDetail.Label32), QStringLiteral("Projekt költségek: 2"));
    QVERIFY(dlg->texts(ScriptedDialogs::Kind::Message).isEmpty());
    QVERIFY(dlg->texts(ScriptedDialogs::Kind::Error).isEmpty());
}

void WindowAccessibilityTest::windowsAndTheirButtonsAreNamed_data() {
    QTest::addColumn<QString>("window");
    for (const char* name :
         {"TForm125", "TForm3",  "TForm6",        "TForm7",    "TForm8",  "TForm9",  "TForm10",
          "TForm11",  "TForm12", "TForm13",       "TForm14",   "TForm15", "TForm16", "TForm17",
          "TForm18",  "TForm19", "TForm20",       "TForm21",   "TForm22", "TForm23", "TForm24",
          "TForm27",  "TForm28", "TForm31",       "TForm34",   "TForm35", "TForm40", "TForm41",
          "TForm42",  "TForm44", "TForm50",       "ReportPreview", "TAboutBox", "TForm1"})
        QTest::newRow(name) << name;
}

void WindowAccessibilityTest::windowsAndTheirButtonsAreNamed() {
    QFETCH(QString, window);
    WindowTestEnv env(seed);
    ScriptedDialogsScope dlg;
    auto w = makeWindow(window);
    QVERIFY(activate(w.get()));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w.get());
    QVERIFY2(iface->role() == QAccessible::Dialog || iface->role() == QAccessible::Window,
             qPrintable(QString::number(iface->role())));
    QCOMPARE(iface->text(QAccessible::Name), w->windowTitle());
    // Every button by a name of its own (not the corner button of a grid, which is the grid's).
    QStringList names;
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(w.get()) || qobject_cast<QAbstractItemView*>(b->parentWidget())) continue;
        const QString name = accessibleName(b);
        QVERIFY2(!name.isEmpty(), qPrintable(b->objectName() + " has no name"));
        // The list starts empty in each run, so the same name may be used in two windows but not
        // twice in one.
        QVERIFY2(!names.contains(name), qPrintable(name + " names two buttons"));
        // A caption of a letter or two ("N", "i", "Ny") tells a listener nothing: such a button is
        // read by what it does.
        if (b->text().size() <= 2 && !b->text().isEmpty())
            QVERIFY2(name != b->text(), qPrintable(b->objectName() + " is read as its caption " + name));
        names << name;
    }
    // Without this a window in which no button was found would pass with nothing checked. TForm41
    // is allowed to have none.
    QVERIFY(!names.isEmpty() || window == "TForm41");
}

QTEST_MAIN(WindowAccessibilityTest)
#include "window_accessibility_test.moc"
