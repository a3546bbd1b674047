// The main window: start with the login, menus, tool bar and hints, the empty checks of the
// overview commands, the clock and the closing sequence.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "connection.h"
#include "data_module.h"
#include "hints.h"
#include "login_window.h"
#include "main_window.h"
#include "style.h"
#include "testdb.h"

using namespace zormina;
using zormina::test::ScriptedDialogsScope;
using zormina::test::TestDb;
using zormina::test::TestServer;
using zormina::test::typeInto;
using Kind = ScriptedDialogs::Kind;

namespace {

// The clock's text: date and time.
const QRegularExpression kClock(QStringLiteral("^\\d{4}\\.\\d{2}\\.\\d{2} \\d{1,2}:\\d{2}:\\d{2}$"));

// Collects the eleven tables of the data module as plain pointers; ownership stays where it was.
// The order here differs from the closing order checked in noToClosingKeepsEverythingOpen.
QList<Table*> openingOrder(TDM& dm) {
    return {dm.tbl_Ktgkat,     dm.tbl_Ktgtip,      dm.tbl_Mitip, dm.tbl_Project, dm.tbl_Projktg,     dm.tbl_Projmiktg,
            dm.tbl_Projosszktg, dm.tbl_Ptip, dm.tbl_Tmp,     dm.tbl_Bazismiktg, dm.tbl_Bazisktg};
}

}  // namespace

// Qt Test uses one object of this class for the whole run and calls init() and cleanup() around
// each test slot. Every test therefore gets its own database, windows and dialog script, while
// plain members such as opened_ keep their value unless they are reset.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first init().
    void initTestCase();
    void init();
    // Runs after each test, also after a failed one, so it must cope with members that init()
    // never got to create.
    void cleanup();

    void visualStyleIsApplied();
    void menusHoldEveryItemInOrderWithItsHint();
    void toolBarButtonsHaveCaptionsAndHints();
    void actionsWithoutCommandStayDisabled();
    void hintsOfAnyWindowReachPanelZero();
    // Checks the normal start: the clock already runs before and during the login, and the tables
    // are open after it.
    void loginThenTablesOpenAndTheClockRuns();
    void overviewItemsRefuseWhileTheirTableIsEmpty();
    void noToClosingKeepsEverythingOpen();
    void befejezesInTheLoginEndsAtOnce();
    void closeWithoutQuestionEndsAtOnce();

private:
    // Shows the main window and logs in through the login window as a person would.
    void start();
    // n counts from 1, as in the object names ToolButton1 to ToolButton17. The result is never
    // null.
    QToolButton* toolButton(int n) const;
    // Gives every command a handler that only notes its name in opened_.
    void registerAll();

    // Lives as long as the test object, because the path put into the environment must stay valid
    // for all tests.
    QTemporaryDir iniDir_;
    // The current directory while a test runs, new for each one.
    std::unique_ptr<QTemporaryDir> work_;
    std::unique_ptr<TestDb> db_;
    // Takes the place of the real message, question and modal windows: it holds the prepared
    // answers and records in shown what would have appeared.
    std::unique_ptr<ScriptedDialogsScope> dlg_;
    std::unique_ptr<TForm2> main_;
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<TForm125> login_;
    // Names of the commands that really ran, in the order they ran.
    QStringList opened_;
    // Taken inside the login callback, because the login is over by the time start() returns.
    QString clockDuringLogin_;
    bool clockRunningDuringLogin_ = false;
};

void MainWindowTest::initTestCase() {
    QVERIFY(iniDir_.isValid());
    // Set before init() builds the first window, so that the settings file is looked for in the
    // temporary directory and not in the user's own place.
    qputenv("ZORMINA_INI", iniDir_.filePath("zormina.ini").toUtf8());
    // Values inherited from the shell would make the login window's start depend on the machine,
    // so they are removed for the whole run.
    for (const QString& k : TForm125::environmentKeys()) qunsetenv(k.toLatin1().constData());
}

void MainWindowTest::init() {
    work_ = std::make_unique<QTemporaryDir>();
    // Files written with a relative path land in the temporary directory. If the change fails,
    // init() returns here and the windows stay null.
    QVERIFY(QDir::setCurrent(work_->path()));
    db_ = std::make_unique<TestDb>();
    // The schema must exist before the login, since the tables are opened right after it. No rows
    // are added, and the tests of the overview commands count on that.
    db_->createSchema();
    dlg_ = std::make_unique<ScriptedDialogsScope>();
    // In the program's order: the main window, the data module, the login window last.
    main_ = std::make_unique<TForm2>();
    dm_ = std::make_unique<TDM>();
    login_ = std::make_unique<TForm125>();
    // The main window gets a plain pointer; login_ remains the owner.
    main_->setLoginWindow(login_.get());
    // The test object is shared by all slots, so names noted by the previous test would still be
    // here.
    opened_.clear();
}

void MainWindowTest::cleanup() {
    // The null check covers an init() that stopped early. A window still open would ask its
    // closing question, so a yes is prepared first; a window never shown or already closed needs
    // no answer.
    if (main_ && main_->isVisible()) {
        (*dlg_)->answer(true);
        main_->close();
    }
    // The windows and the data module go before the scripted dialogs and the database they work
    // with, and the working directory goes last.
    login_.reset();
    dm_.reset();
    main_.reset();
    dlg_.reset();
    db_.reset();
    work_.reset();
}

void MainWindowTest::registerAll() {
    // The name is captured by copy because the loop's reference is gone when the handler runs.
    // Registering also enables the menu item and its tool button, which are disabled without a
    // handler. EndProgram is not among these names; the window handles it itself.
    for (const QString& name : TForm2::commandNames())
        main_->setCommand(name, [this, name] { opened_ << name; });
}

// The callback must be in place before show(), because showing the main window is what brings up
// the login. It runs while the login window is open, fills in the fields and presses the button.
void MainWindowTest::start() {
    (*dlg_)->modal([this](QDialog* d) {
        // Makes sure that the modal window is the login window before anything is typed into it.
        QCOMPARE(d, static_cast<QDialog*>(login_.get()));
        // The clock's state is noted here and compared later, in
        // loginThenTablesOpenAndTheClockRuns.
        clockDuringLogin_ = main_->panelText(1);
        clockRunningDuringLogin_ = main_->Timer1->isActive();
        const auto& s = TestServer::get();
        typeInto(login_->Edit1, s.host);
        // The field takes text, so the numeric port is converted first.
        typeInto(login_->Edit2, QString::number(s.port));
        typeInto(login_->Edit3, db_->name());
        typeInto(login_->Edit4, s.user);
        typeInto(login_->Edit5, s.password);
        QTest::mouseClick(login_->BitBtn1, Qt::LeftButton);
    });
    main_->show();
    // Keeps the event loop running and checks again until the tables are open or the time limit is
    // reached, so the login need not be finished when show() returns.
    QTRY_VERIFY(main_->tablesOpened());
}

QToolButton* MainWindowTest::toolButton(int n) const {
    // Searches by object name through all levels below the main window, so the button's direct
    // parent does not matter.
    auto* b = main_->findChild<QToolButton*>(QStringLiteral("ToolButton%1").arg(n));
    // Ends the whole test program, which is why callers use the pointer without checking it.
    if (!b) qFatal("no ToolButton%d", n);
    return b;
}

void MainWindowTest::visualStyleIsApplied() {
    QVERIFY(applyVisualStyle(*qApp));
    QVERIFY(qApp->styleSheet().contains("QToolBar"));
    // The application object is shared by all tests. A style sheet left behind would change the
    // sizes and positions that the tool bar test measures.
    qApp->setStyleSheet(QString());
}

void MainWindowTest::menusHoldEveryItemInOrderWithItsHint() {
    // Written out from the command table: menu, its hint, then each item as caption|hint ("-": separator).
    const QList<QStringList> expected = {
        {"Adatok karbantartása", "Adatok karbantartása !", "Költség típusok|Költség típusok karbantartása !",
         "Költség kategóriák|Költség kategóriák karbantartása !", "Munkaidő típusok|Munkaidő típusok karbantartása !",
         "Bázis költségek|Bázis költségek karbantartása !",
         "Bázis munkaidő költségek|Bázis munkaidő költségek karbantartása !", "-",
         "Projektek|Projektek karbantartása !", "Projekt költségek|Projekt költségek karbantartása !",
         "Projekt munkaidő költségek|Projekt munkaidő költségek karbantartása !", "-",
         "Adatbázis mentése|Adatbázis mentése fájlba !",
         "Adatbázis visszatöltése|Adatbázis visszatöltése mentés fájlból !"},
        {"Kereés - Áttekintés - Listázás", "Adatok keresése, áttekintése, listázása !",
         "Bázis költségek|Bázis költségek áttekintése, listázása !",
         "Bázis munkaidő költségek|Bázis munkaidő költségek áttekintése, listázása !", "-",
         "Projekt költségek|Projekt költségek áttekintése, listázása !",
         "Projekt munkaidő költségek|Projekt munkaidő költségek áttekintése, listázása !", "-",
         "Projektek|Projektek áttekintése, listázása !", "Összesített projekt adatok|Projektek összesített adatai !",
         "-", "Statisztika|Statisztikai információk !"},
        {"Információk", "Programmal kapcsolatos adatok, információk !",
         "Frissítés|Újabb verzió keresése, letöltése és alkalmazása !", "Névjegy|Program bemutatkozása !",
         "Változásnapló|Adatok változásainak naplója !"},
        {"Befejezés", "Program használatának befejezése !", "Program vége|Program használatának befejezése !"},
    };
    // Built in the same shape as expected, so that one comparison finds a missing, additional,
    // moved or renamed item. The last menu, for example, gives its caption, its hint and one
    // "caption|hint" entry.
    QList<QStringList> actual;
    for (QAction* m : main_->menuBar()->actions()) {
        QStringList l{m->text(), m->statusTip()};
        // Separators are told apart first; they have no caption or hint and would otherwise come
        // out as a bare "|".
        for (QAction* a : m->menu()->actions()) l << (a->isSeparator() ? QString("-") : a->text() + "|" + a->statusTip());
        actual << l;
    }
    QCOMPARE(actual, expected);
    // No login has taken place in this test, so nothing follows "SQL:" yet.
    QCOMPARE(main_->windowTitle(), QString("Zormina - SQL:"));
    QCOMPARE(main_->action(command::Update)->text(), QString("Frissítés"));
    // The object name is the caption without its accented letters, followed by 1: "Frissítés"
    // loses í and é and becomes "Frissts1".
    QCOMPARE(main_->action(command::Update)->objectName(), QString("Frissts1"));
    QCOMPARE(main_->action(command::ChangeJournal)->objectName(), QString("Vltozsnapl1"));
}

void MainWindowTest::toolBarButtonsHaveCaptionsAndHints() {
    struct Expect {
        // Empty for a button that shows only its icon.
        const char* caption;
        const char* tip;
        const char* status;
        const char* same;  // the menu action it stands for
    };
    // The position decides which button is meant, since captions repeat: "BK" at index 3 is the
    // maintenance of the base costs, at index 8 their overview. Index i belongs to ToolButton(i +
    // 1).
    const Expect expected[] = {
        {"KT", "Költség típusok karbantartása", "Költség típusok karbantartása !", command::CostTypes},
        {"KK", "Költség kategóriák karbantartása", "Költség kategóriák karbantartása !", command::CostCategories},
        {"MIT", "Munkaidő típusok karbantartása", "Munkaidő típusok karbantartása !", command::WorkTimeTypes},
        {"BK", "Bázis költségek karbantartása", "Bázis költségek karbantartása !", command::BaseCosts},
        {"BMIK", "Bázis munkaidő költségek karbantartása", "Bázis munkaidő költségek karbantartása !",
         command::BaseWorkTimeCosts},
        {"P", "Projektek karbantartása", "Projektek karbantartása !", command::Projects},
        {"PK", "Projekt költségek karbantartása", "Projekt költségek karbantartása !", command::ProjectCosts},
        {"PMIK", "Projekt munkaidő költségek karbantartása", "Projekt munkaidő költségek karbantartása !",
         command::ProjectWorkTimeCosts},
        {"BK", "Bázis költségek áttekintése, listázása", "Bázis költségek áttekintése, listázása !",
         command::BaseCostOverview},
        {"BMIK", "Bázis munkaidő költségek áttekintése, listázása",
         "Bázis munkaidő költségek áttekintése, listázása !", command::BaseWorkTimeCostOverview},
        {"PK", "Projekt költségek áttekintése, listázása", "Projekt költségek áttekintése, listázása !",
         command::ProjectCostOverview},
        {"PMIK", "Projekt munkaidő költségek áttekintése, listázása",
         "Projekt munkaidő költségek áttekintése, listázása !", command::ProjectWorkTimeCostOverview},
        {"P", "Projektek áttekintése, listázása", "Projektek áttekintése, listázása !", command::ProjectOverview},
        {"Ö P", "Projektek összesített adatai", "Projektek összesített adatai !", command::ProjectTotals},
        {"S", "Statisztikai információk", "Statisztikai információk !", command::Statistics},
        {"", "Névjegy", "Program bemutatkozása !", command::About},
        {"", "Befejezés", "Program használatának befejezése !", command::EndProgram},
    };
    // Without handlers the buttons would be disabled and the clicks below would do nothing.
    // start() then shows the window, which the positions and mouse clicks need.
    registerAll();
    start();
    (*dlg_)->clear();
    QList<QToolButton*> inOrder;
    // The tool bar's actions come in display order. Widgets that are not tool buttons, such as
    // separators, fail the cast and are left out.
    for (QAction* a : main_->ToolBar1->actions())
        if (auto* b = qobject_cast<QToolButton*>(main_->ToolBar1->widgetForAction(a))) inOrder << b;
    // Must hold before the loop, which uses the same index for both lists.
    QCOMPARE(inOrder.size(), int(std::size(expected)));
    // Starts below zero so that a first button at x = 0 also passes.
    int x = -1;
    for (int i = 0; i < inOrder.size(); ++i) {
        const Expect& e = expected[i];
        QToolButton* b = inOrder[i];
        QCOMPARE(b, toolButton(i + 1));
        // The button has its own action with a separate tool-tip; only the click below shows that
        // it stands for the same command as the menu item.
        QCOMPARE(b->defaultAction()->toolTip(), QString(e.tip));
        QCOMPARE(b->defaultAction()->statusTip(), QString(e.status));
        if (*e.caption) {
            QCOMPARE(b->text(), QString(e.caption));
            QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        } else {
            QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
        }
        QVERIFY(!b->icon().isNull());
        // Matters most for the two buttons without a caption, which have no text to be read out.
        QVERIFY(!b->accessibleName().isEmpty());
        QVERIFY(b->geometry().x() > x);  // left to right
        x = b->geometry().x();
        // A click on it would start closing the window in the middle of the test. It is the last
        // entry, so no other button is skipped.
        if (qstrcmp(e.same, command::EndProgram) == 0) continue;
        opened_.clear();
        QTest::mouseClick(b, Qt::LeftButton);
        // Indexes 8 to 14 are the seven overview commands, from the base costs to the statistics.
        // A new entry in the table above shifts these limits.
        if (i >= 8 && i <= 14) {
            // An overview command: refused, its table being empty.
            QCOMPARE(opened_, QStringList());
            QCOMPARE((*dlg_)->shown.size(), 1);
            QCOMPARE((*dlg_)->shown[0].kind, Kind::Message);
            (*dlg_)->clear();
        } else {
            // Exactly one command ran, and it is the one of the matching menu item.
            QCOMPARE(opened_, QStringList{e.same});
        }
    }
    // The last button sits at the right end.
    QVERIFY(inOrder.last()->geometry().right() > main_->ToolBar1->width() - 60);
}

// Works without registerAll() and without showing the window, so the actions are seen as the
// constructor left them.
void MainWindowTest::actionsWithoutCommandStayDisabled() {
    for (const QString& name : TForm2::commandNames()) {
        // An item without a handler is greyed out, not hidden.
        QVERIFY2(main_->action(name)->isVisible() && !main_->action(name)->isEnabled(), qPrintable(name));
    }
    // Ending the program needs no registered handler.
    QVERIFY(main_->action(command::EndProgram)->isEnabled());
    QVERIFY(toolButton(17)->isEnabled() || !toolButton(17)->isVisible());
    QVERIFY(!toolButton(1)->defaultAction()->isEnabled());

    // One registration must enable both the menu item and the tool button, and leave the
    // neighbouring command alone.
    main_->setCommand(command::CostTypes, [this] { opened_ << "KT"; });
    QVERIFY(main_->action(command::CostTypes)->isEnabled());
    QVERIFY(toolButton(1)->defaultAction()->isEnabled());
    QVERIFY(!main_->action(command::CostCategories)->isEnabled());
    main_->action(command::CostTypes)->trigger();
    toolButton(1)->defaultAction()->trigger();
    // One entry from the menu item and one from the button; a disabled action would have added
    // none.
    QCOMPARE(opened_, (QStringList{"KT", "KT"}));

    // An empty handler takes the command away again and disables both places.
    main_->setCommand(command::CostTypes, {});
    QVERIFY(!main_->action(command::CostTypes)->isEnabled());
    QVERIFY(!toolButton(1)->defaultAction()->isEnabled());
    // An unknown name is refused with an exception, so a mistyped command cannot go unnoticed.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, main_->setCommand("Nincsilyen1", [] {}));
}

void MainWindowTest::hintsOfAnyWindowReachPanelZero() {
    // A menu item highlighted: its hint.
    QAction* item = main_->action(command::ProjectTotals);
    // Sends the same status tip event that highlighting the item would, so no menu has to be
    // opened.
    item->showStatusText(item->parent());
    QCOMPARE(main_->panelText(0), QString("Projektek összesített adatai !"));
    // A control of another window under the mouse: the long part of its hint.
    QWidget other;
    // The button's window is not a child of the main window, so the event cannot reach the panel
    // by climbing up through the parents.
    auto* button = new QPushButton("Tárol", &other);
    // The text is split at the "|": "Tárol" becomes the tool-tip and "Adatok tárolása !" the
    // status tip.
    setHint(button, "Tárol|Adatok tárolása !");
    QStatusTipEvent enter(button->statusTip());
    // sendEvent() delivers at once, so the panel can be checked on the next line without waiting.
    QApplication::sendEvent(button, &enter);
    QCOMPARE(main_->panelText(0), QString("Adatok tárolása !"));
    QCOMPARE(button->toolTip(), QString("Tárol"));
    // Leaving it clears the panel.
    QStatusTipEvent leave{QString()};
    // An event with an empty tip is what Qt sends when the mouse leaves.
    QApplication::sendEvent(button, &leave);
    QCOMPARE(main_->panelText(0), QString());
    // The tool-bar buttons: short part as tool-tip, long part in the panel.
    QToolButton* s = toolButton(15);
    QCOMPARE(s->toolTip(), QString("Statisztikai információk"));
    s->defaultAction()->showStatusText(s);
    QCOMPARE(main_->panelText(0), QString("Statisztikai információk !"));
}

void MainWindowTest::loginThenTablesOpenAndTheClockRuns() {
    // The timer and the first clock text are there before the window is shown, so the panel does
    // not stay blank for the first second.
    QVERIFY(main_->Timer1->isActive());
    QVERIFY(kClock.match(main_->panelText(1)).hasMatch());
    start();
    // These two values were noted by the callback in start(), while the login window was still
    // open.
    QVERIFY2(kClock.match(clockDuringLogin_).hasMatch(), qPrintable(clockDuringLogin_));
    QVERIFY(clockRunningDuringLogin_);
    QCOMPARE(main_->Timer1->interval(), 1000);
    QVERIFY(login_->loggedIn());
    QVERIFY(dm_->UniConnection2->connected());
    for (Table* t : dm_->serverTables()) QVERIFY2(t->active(), qPrintable(t->name()));
    // Only the login window was shown: no message, no question.
    QCOMPARE((*dlg_)->shown.size(), 1);
    QCOMPARE((*dlg_)->shown[0].kind, Kind::Modal);
    QVERIFY(main_->isVisible());
    QVERIFY(openingOrder(*dm_).size() == 11);
}

void MainWindowTest::overviewItemsRefuseWhileTheirTableIsEmpty() {
    registerAll();
    start();
    (*dlg_)->clear();

    struct Case {
        const char* name;
        const char* refusal;  // nullptr: opens
    };
    // Runs each command through its menu item. With a refusal text, exactly that one message must
    // appear and the handler must not run; with nullptr the handler must run and no message may
    // appear.
    auto check = [&](const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            // Both records are emptied for each case, so that every comparison sees the effect of
            // one command only.
            opened_.clear();
            (*dlg_)->clear();
            main_->action(c.name)->trigger();
            if (c.refusal) {
                QCOMPARE((*dlg_)->texts(), QStringList{c.refusal});
                QCOMPARE((*dlg_)->shown[0].caption, QString("Figyelem:"));
                QCOMPARE(opened_, QStringList());
            } else {
                QCOMPARE((*dlg_)->texts(), QStringList());
                QCOMPARE(opened_, QStringList{c.name});
            }
        }
    };
    // A new database: the overview items refuse, the maintenance items open.
    check({
        {command::BaseCostOverview, "Üres a bázis költség adattábla !"},
        {command::BaseWorkTimeCostOverview, "Üres a bázis munkaidő költség adattábla !"},
        {command::ProjectCostOverview, "Üres a projekt költség adattábla !"},
        {command::ProjectWorkTimeCostOverview, "Üres a projekt munkaidő költség adattábla !"},
        {command::ProjectOverview, "Üres a projekt adattábla !"},
        {command::ProjectTotals, "Üres a projekt adattábla !"},
        {command::Statistics, "Üres a projekt adattábla !"},
        {command::CostTypes, nullptr},
        {command::CostCategories, nullptr},
        {command::WorkTimeTypes, nullptr},
        {command::BaseCosts, nullptr},
        {command::BaseWorkTimeCosts, nullptr},
        {command::Projects, nullptr},
        {command::ProjectCosts, nullptr},
        {command::ProjectWorkTimeCosts, nullptr},
        {command::About, nullptr},
        {command::ChangeJournal, nullptr},
        {command::Update, nullptr},
    });

    // Costs booked but no project: the project items still refuse.
    auto add = [](Table* t, const char* field, const char* value) {
        // append() begins a new record and post() saves it; without post() the table would have no
        // finished row. One filled field is enough for these tables.
        t->append();
        t->fieldByName(field).setAsString(value);
        t->post();
    };
    // Three of the four cost tables get a row. tbl_Bazismiktg stays empty on purpose, to show that
    // each command looks at its own table.
    add(dm_->tbl_Bazisktg, "NEV", "Cement");
    add(dm_->tbl_Projktg, "PROJNEV", "Híd");
    add(dm_->tbl_Projmiktg, "PROJNEV", "Híd");
    // The cost rows name the project "Híd", but tbl_Project itself has no row, so the project
    // overview, the totals and the statistics still refuse.
    check({
        {command::BaseCostOverview, nullptr},
        {command::ProjectCostOverview, nullptr},
        {command::ProjectWorkTimeCostOverview, nullptr},
        {command::BaseWorkTimeCostOverview, "Üres a bázis munkaidő költség adattábla !"},
        {command::ProjectOverview, "Üres a projekt adattábla !"},
        {command::ProjectTotals, "Üres a projekt adattábla !"},
        {command::Statistics, "Üres a projekt adattábla !"},
    });
    // The tool-bar buttons do what their menu items do.
    opened_.clear();
    (*dlg_)->clear();
    // ToolButton15 is the statistics button, refused for the same reason as its menu item.
    QTest::mouseClick(toolButton(15), Qt::LeftButton);  // "S"
    QCOMPARE((*dlg_)->texts(), QStringList{"Üres a projekt adattábla !"});
    QCOMPARE(opened_, QStringList());

    // A single project row opens all three commands that depend on this table.
    add(dm_->tbl_Project, "NEV", "Híd");
    check({
        {command::ProjectOverview, nullptr},
        {command::ProjectTotals, nullptr},
        {command::Statistics, nullptr},
    });
    opened_.clear();
    // ToolButton14 stands for the project totals, which may open now.
    QTest::mouseClick(toolButton(14), Qt::LeftButton);  // "Ö P"
    QCOMPARE(opened_, QStringList{command::ProjectTotals});
}

void MainWindowTest::noToClosingKeepsEverythingOpen() {
    start();
    (*dlg_)->clear();
    // Filled while the question is open, because the panel is cleared again once it has been
    // answered.
    QString panelDuringQuestion;
    (*dlg_)->onQuestion = [&](const QString&) { panelDuringQuestion = main_->panelText(0); };

    // No: everything stays, panel 0 is cleared.
    (*dlg_)->answer(false);
    // The handler runs to its end inside trigger(), the question and its answer included.
    main_->action(command::EndProgram)->trigger();
    QCOMPARE((*dlg_)->texts(), QStringList{"Biztosan be kívánja fejezni a program használatát ?"});
    QCOMPARE((*dlg_)->shown[0].kind, Kind::Question);
    QCOMPARE((*dlg_)->shown[0].caption, QString("Figyelem:"));
    QCOMPARE(panelDuringQuestion, QString("Program használatának befejezése !"));
    QCOMPARE(main_->panelText(0), QString());
    QVERIFY(main_->isVisible());
    // The question comes before any closing step, so a no finds all tables and the connection
    // untouched.
    for (Table* t : dm_->serverTables()) QVERIFY2(t->active(), qPrintable(t->name()));
    QVERIFY(dm_->UniConnection2->connected());

    // Yes (here from the window's close button): the tables close, then the connection.
    QStringList closed;
    // The signal alone does not prove that a table was closed, so only tables that are inactive at
    // that moment are noted.
    for (Table* t : dm_->serverTables())
        connect(t, &Dataset::reset, this, [&closed, t] {
            if (!t->active()) closed << t->name();
        });
    bool disconnectedAfterTables = false;
    // Looks at the count at the moment of disconnecting: it is 11 only if every table had been
    // closed by then.
    connect(dm_->UniConnection2, &Connection::afterDisconnect, this,
            [&] { disconnectedAfterTables = closed.size() == 11; });
    (*dlg_)->clear();
    (*dlg_)->answer(true);
    // close() returns true only if the window accepted the closing.
    QVERIFY(main_->close());
    QVERIFY(!main_->isVisible());
    for (Table* t : dm_->serverTables()) QVERIFY2(!t->active(), qPrintable(t->name()));
    QVERIFY(!dm_->UniConnection2->connected());
    QVERIFY(disconnectedAfterTables);
    // Compares the order as well as the names: the tables close alphabetically. A table noted
    // twice would fail here too.
    QCOMPARE(closed, (QStringList{"tbl_Bazisktg", "tbl_Bazismiktg", "tbl_Ktgkat", "tbl_Ktgtip", "tbl_Mitip",
                                  "tbl_Project", "tbl_Projktg", "tbl_Projmiktg", "tbl_Projosszktg", "tbl_Ptip",
                                  "tbl_Tmp"}));
}

void MainWindowTest::befejezesInTheLoginEndsAtOnce() {
    (*dlg_)->modal([this](QDialog*) {
        // One field is filled first, so that leaving is tried with a login already begun.
        typeInto(login_->Edit1, TestServer::get().host);
        QTest::mouseClick(login_->BitBtn2, Qt::LeftButton);
    });
    main_->show();
    // The window is shown at first and disappears only when the login has been left, hence the
    // waiting check.
    QTRY_VERIFY(!main_->isVisible());
    // Without a login the tables are never opened and no connection is made, so there is nothing
    // to close.
    QVERIFY(!main_->tablesOpened());
    for (Table* t : dm_->serverTables()) QVERIFY(!t->active());
    QVERIFY(!dm_->UniConnection2->connected());
    // The login window and nothing else: no closing question.
    QCOMPARE((*dlg_)->shown.size(), 1);
    QCOMPARE((*dlg_)->shown[0].kind, Kind::Modal);
}

void MainWindowTest::closeWithoutQuestionEndsAtOnce() {
    start();
    (*dlg_)->clear();
    // Closes the window from inside a command's own handler, while trigger() is still running.
    main_->setCommand(command::Update, [this] { main_->closeWithoutQuestion(); });
    main_->action(command::Update)->trigger();
    QVERIFY(!main_->isVisible());
    // No answer was prepared, and none was needed: the question was never asked.
    QVERIFY((*dlg_)->shown.isEmpty());
}

// Creates the application object and runs the slots in the order of their declaration. The moc
// file is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
