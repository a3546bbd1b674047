// The windows as a screen reader reads them over the accessibility bus: every input by the caption
// of its label, every record counter by its caption and its current number, every tool-bar button of
// the main window by a name of its own.
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QPlainTextEdit>
#include <QSet>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <memory>

#include "base_cost_edit_window.h"
#include "base_cost_register_window.h"
#include "booking_window.h"
#include "db_navigator.h"
#include "hints.h"
#include "ledger_register_window.h"
#include "login_window.h"
#include "main_window.h"
#include "project_edit_window.h"
#include "project_register_window.h"
#include "reference_list_window.h"
#include "window_test_env.h"

using namespace zormina;
using namespace zormina::test;

namespace {

QString accessibleName(QObject* o) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(o);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

bool isInput(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
           qobject_cast<QPlainTextEdit*>(w);
}

// The input a label names: a line edit inside a combo box or date picker belongs to it.
QWidget* outerInput(QWidget* w) {
    QWidget* parent = w->parentWidget();
    if (parent && (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent))) return parent;
    return w;
}

std::unique_ptr<QWidget> makeWindow(const QString& name) {
    if (name == "TForm125") return std::make_unique<TForm125>();
    if (name == "TForm3") return std::make_unique<TForm3>();
    if (name == "TForm6") return std::make_unique<TForm6>();
    if (name == "TForm7") return std::make_unique<TForm7>();
    if (name == "TForm8") return std::make_unique<TForm8>();
    if (name == "TForm9") return std::make_unique<TForm9>();
    if (name == "TForm10") return std::make_unique<TForm10>();
    if (name == "TForm11") return std::make_unique<TForm11>();
    if (name == "TForm12") return std::make_unique<TForm12>();
    if (name == "TForm13") return std::make_unique<TForm13>();
    if (name == "TForm14") return std::make_unique<TForm14>();
    if (name == "TForm15") return std::make_unique<TForm15>();
    if (name == "TForm16") return std::make_unique<TForm16>();
    if (name == "TForm17") return std::make_unique<TForm17>();
    if (name == "TForm18") return std::make_unique<TForm18>();
    if (name == "TForm19") return std::make_unique<TForm19>();
    if (name == "TForm20") return std::make_unique<TForm20>();
    qFatal("no window %s", qPrintable(name));
}

void seed(TestDb& db) {
    db.run("INSERT INTO Bazisktg (NEV, TIP, ARFRDAT, FELVDAT) VALUES ('Cement', 'Anyag', '2024.01.02', '2024.01.02'), "
           "('Homok', 'Anyag', '2024.01.02', '2024.01.02')");
    db.run("INSERT INTO Bazismiktg (NEV, TIP, ARFRDAT, FELVDAT) "
           "VALUES ('Kőműves munka', 'Munkadíj', '2024.01.02', '2024.01.02')");
    db.run("INSERT INTO Project (NEV, TIP) VALUES ('Ház', 'Lakóház')");
    db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyag'), ('Bér'), ('Gép')");
}

}  // namespace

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

private:
    QTemporaryDir dir_;
};

void WindowAccessibilityTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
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
        if (!isInput(input) || !input->isVisibleTo(w.get())) continue;
        QWidget* outer = outerInput(input);
        QVERIFY2(captions.contains(outer), qPrintable(outer->objectName() + " has no label"));
        // A combo box shows a text of its list: still it is read by its caption.
        if (auto* combo = qobject_cast<QComboBox*>(outer); combo && combo->isEditable())
            combo->setEditText(QStringLiteral("Anyag"));
        QVERIFY2(accessibleName(input) == captions[outer],
                 qPrintable(QString("%1 (%2): %3").arg(outer->objectName(), input->metaObject()->className(),
                                                       accessibleName(input))));
        named << outer;
    }
    QCOMPARE(named.size(), inputs);
    // The combo box keeps its current text as its value.
    if (auto* combo = w->findChild<QComboBox*>("ComboBox1")) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(combo);
        QCOMPARE(iface->role(), QAccessible::ComboBox);
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("Anyag"));
        QCOMPARE(iface->childCount(), 2);
        QCOMPARE(iface->child(1)->object(), combo->lineEdit());
        QCOMPARE(iface->focusChild()->object(), combo->lineEdit());
    }
}

void WindowAccessibilityTest::countersReadTheirCaptionAndCurrentNumber_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("count");
    QTest::newRow("cost types") << "TForm3" << QStringLiteral("Tárolt rekordok száma") << 3;
    QTest::newRow("base costs") << "TForm6" << QStringLiteral("Tárolt rekordok száma") << 2;
    QTest::newRow("base cost entry") << "TForm7" << QStringLiteral("Tárolt rekordok száma") << 2;
    QTest::newRow("base cost modification") << "TForm8" << QStringLiteral("Tárolt rekordok száma") << 2;
    QTest::newRow("base work-time costs") << "TForm9" << QStringLiteral("Tárolt rekordok száma") << 1;
    QTest::newRow("base work-time cost entry") << "TForm10" << QStringLiteral("Tárolt rekordok száma") << 1;
    QTest::newRow("base work-time cost modification") << "TForm11" << QStringLiteral("Tárolt r. száma") << 1;
    QTest::newRow("projects") << "TForm12" << QStringLiteral("Tárolt rekordok száma") << 1;
    QTest::newRow("project entry") << "TForm13" << QStringLiteral("Tárolt rekordok száma") << 1;
    QTest::newRow("project modification") << "TForm14" << QStringLiteral("Tárolt rekordok száma") << 1;
    for (const char* name : {"TForm15", "TForm16", "TForm17", "TForm18", "TForm19", "TForm20"})
        QTest::newRow(name) << name << QStringLiteral("Tárolt rekordok száma") << 0;
}

void WindowAccessibilityTest::countersReadTheirCaptionAndCurrentNumber() {
    QFETCH(QString, window);
    QFETCH(QString, caption);
    QFETCH(int, count);
    WindowTestEnv env(seed);
    ScriptedDialogsScope dlg;
    auto w = makeWindow(window);
    QVERIFY(activate(w.get()));
    auto* counter = w->findChild<CounterLabel*>("Label2");
    QVERIFY(counter);
    QCOMPARE(control<QLabel>(w.get(), "Label1")->text(), caption);
    QCOMPARE(accessibleName(counter), QStringLiteral("%1: %2").arg(caption).arg(count));
}

void WindowAccessibilityTest::toolBarButtonsHaveNamesOfTheirOwn() {
    ScriptedDialogsScope dlg;
    TForm2 main;
    QStringList names;
    for (QAction* a : main.ToolBar1->actions()) {
        auto* b = qobject_cast<QToolButton*>(main.ToolBar1->widgetForAction(a));
        if (!b) continue;
        // Read by the short part of the hint; the caption stays on the button.
        QCOMPARE(accessibleName(b), b->toolTip());
        QCOMPARE(b->toolTip(), hintShort(a->property("hint").toString()));
        if (b->toolButtonStyle() != Qt::ToolButtonIconOnly) QVERIFY(!b->text().isEmpty());
        names << accessibleName(b);
    }
    QCOMPARE(names.size(), 17);
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
    QVERIFY(names.contains(QStringLiteral("Bázis költségek karbantartása")));
    QVERIFY(names.contains(QStringLiteral("Bázis költségek áttekintése, listázása")));
}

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
    dlg->answer(true);
    press(costs.BitBtn4);
    QCOMPARE(accessibleName(costs.Label2), counted.arg(2));

    // A post in a list window, written by the data module.
    TForm3 types;
    QVERIFY(activate(&types));
    press(types.DBNavigator1->button(DbNavigator::Insert));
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
    QVERIFY(dlg->texts(ScriptedDialogs::Kind::Message).isEmpty());
}

QTEST_MAIN(WindowAccessibilityTest)
#include "window_accessibility_test.moc"
