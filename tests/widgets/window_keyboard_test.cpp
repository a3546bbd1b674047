// The keyboard over the windows, as a person uses it: Enter on a focused button presses it, Esc
// leaves a window open with what is typed, and restoring a minimised window is no new showing.
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

#include "about_window.h"
#include "base_cost_edit_window.h"
#include "base_cost_register_window.h"
#include "booking_window.h"
#include "ledger_register_window.h"
#include "login_window.h"
#include "project_edit_window.h"
#include "project_register_window.h"
#include "reference_list_window.h"
#include "window_test_env.h"

using namespace zormina;
using namespace zormina::test;

namespace {

// Every table holds a row, so that the modification windows have one to show.
void seed(TestDb& db) {
    db.run("INSERT INTO Bazisktg (NEV, TIP, ARFRDAT, FELVDAT) VALUES ('Cement', 'Anyag', '2024.01.02', '2024.01.02')");
    db.run("INSERT INTO Bazismiktg (NEV, TIP, ARFRDAT, FELVDAT) "
           "VALUES ('Kőműves munka', 'Munkadíj', '2024.01.02', '2024.01.02')");
    db.run("INSERT INTO Project (NEV, TARGY) VALUES ('Ház', 'Felújítás')");
    db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyag')");
}

std::unique_ptr<QDialog> makeWindow(const QString& name) {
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
    if (name == "TAboutBox") return std::make_unique<TAboutBox>();
    qFatal("no window %s", qPrintable(name));
}

// The window system minimises the window and brings it back, as when the user does it.
void minimiseAndRestore(QWidget* w) {
    w->showMinimized();
    w->showNormal();
    QCoreApplication::processEvents();
}

}  // namespace

class WindowKeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void escapeLeavesTheWindowOpen_data();
    void escapeLeavesTheWindowOpen();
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
}

void WindowKeyboardTest::enterPressesTheFocusedButton() {
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(QString, message);
    WindowTestEnv env(seed);
    ScriptedDialogsScope dlg;
    auto w = makeWindow(window);
    QVERIFY(activate(w.get()));
    dlg->clear();
    auto* b = control<QPushButton>(w.get(), qPrintable(button));
    b->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), b);
    QTest::keyClick(b, Qt::Key_Return);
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
}

void WindowKeyboardTest::escapeLeavesTheWindowOpen() {
    QFETCH(QString, window);
    QFETCH(QString, input);
    WindowTestEnv env(seed);
    ScriptedDialogsScope dlg;
    auto w = makeWindow(window);
    QVERIFY(activate(w.get()));
    if (!input.isEmpty()) typeInto(control<QLineEdit>(w.get(), qPrintable(input)), "1234");
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    QTest::keyClick(focused, Qt::Key_Escape);
    QVERIFY(w->isVisible());
    if (!input.isEmpty()) QCOMPARE(control<QLineEdit>(w.get(), qPrintable(input))->text(), QString("1234"));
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
    if (shown) shown->setText("-");
    focus->setFocus(Qt::TabFocusReason);
    w->move(5, 5);
    const QPoint place = w->pos();

    minimiseAndRestore(w.get());

    QVERIFY(w->isVisible());
    if (!input.isEmpty()) QCOMPARE(control<QLineEdit>(w.get(), qPrintable(input))->text(), QString("1234"));
    if (shown) QCOMPARE(shown->text(), QString("-"));
    QCOMPARE(w->focusWidget(), focus);
    QCOMPARE(w->pos(), place);
    QVERIFY(dlg->shown.isEmpty());
}

QTEST_MAIN(WindowKeyboardTest)
#include "window_keyboard_test.moc"
