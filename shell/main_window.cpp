/*
 * Builds the main window from two static tables, one of menus and one of toolbar buttons, and
 * sends commands to functions that other code supplies through setCommand. A toolbar button only
 * triggers its menu action, so a menu click and a button click meet in run, which checks for an
 * empty table before calling the command. The first showing brings up the login, then the data
 * tables and the live view; closing asks first and takes these down again in reverse. An event
 * filter on the application feeds hints to the left status panel, and a timer feeds the clock to
 * the right one.
 */
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QLinearGradient>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "data_module.h"
#include "dialogs.h"
#include "hints.h"
#include "login_window.h"
#include "window_parts.h"

namespace zormina {

namespace {

const QString kCaption = QStringLiteral("Figyelem:");
// Size of the picture and lower limit of the fixed window size. The two status panels are 750 +
// 150 = 900 wide, so a change here calls for a change there.
constexpr int kClientWidth = 900;
constexpr int kClientHeight = 520;

// One line of a menu. The name is the key under which the action is stored and found later, so it
// must be unique across all menus: a repeated one would replace the earlier entry in items_.
struct MenuEntry {
    const char* name;  // empty: separator
    const char* caption;
    const char* hint;
    // Member pointer rather than a table, so this static list can be built before any data module
    // exists; run() resolves it against DM() at each call. With nullptr the command starts without
    // a check, and emptyMessage is then null too.
    Table* TDM::*emptyTable;
    const char* emptyMessage;
};

// One drop-down menu. Its name goes to both the QMenu and the menu's own action, so either can be
// found by object name.
struct MenuDef {
    const char* name;
    const char* caption;
    const char* hint;
    std::vector<MenuEntry> entries;
};

// The single source for menu entries, their order and the command names that setCommand accepts.
// An entry added here appears in the menu disabled until a command is set for it.
const std::vector<MenuDef>& menuDefs() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<MenuDef> defs = {
        {"Adatokkarbantartsa1",
         "Adatok karbantartása",
         "Adatok karbantartása !",
         {
             {command::CostTypes, "Költség típusok", "Költség típusok karbantartása !", nullptr, nullptr},
             {command::CostCategories, "Költség kategóriák", "Költség kategóriák karbantartása !", nullptr, nullptr},
             {command::WorkTimeTypes, "Munkaidő típusok", "Munkaidő típusok karbantartása !", nullptr, nullptr},
             {command::BaseCosts, "Bázis költségek", "Bázis költségek karbantartása !", nullptr, nullptr},
             {command::BaseWorkTimeCosts, "Bázis munkaidő költségek", "Bázis munkaidő költségek karbantartása !",
              nullptr, nullptr},
             {"", "", "", nullptr, nullptr},
             {command::Projects, "Projektek", "Projektek karbantartása !", nullptr, nullptr},
             {command::ProjectCosts, "Projekt költségek", "Projekt költségek karbantartása !", nullptr, nullptr},
             {command::ProjectWorkTimeCosts, "Projekt munkaidő költségek",
              "Projekt munkaidő költségek karbantartása !", nullptr, nullptr},
             {"", "", "", nullptr, nullptr},
             {command::Backup, "Adatbázis mentése", "Adatbázis mentése fájlba !", nullptr, nullptr},
             {command::Restore, "Adatbázis visszatöltése", "Adatbázis visszatöltése mentés fájlból !", nullptr,
              nullptr},
         }},
        {"KeresttekintsListzs1",
         "Kereés - Áttekintés - Listázás",
         "Adatok keresése, áttekintése, listázása !",
         {
             {command::BaseCostOverview, "Bázis költségek", "Bázis költségek áttekintése, listázása !",
              &TDM::tbl_Bazisktg, "Üres a bázis költség adattábla !"},
             {command::BaseWorkTimeCostOverview, "Bázis munkaidő költségek",
              "Bázis munkaidő költségek áttekintése, listázása !", &TDM::tbl_Bazismiktg,
              "Üres a bázis munkaidő költség adattábla !"},
             {"", "", "", nullptr, nullptr},
             {command::ProjectCostOverview, "Projekt költségek", "Projekt költségek áttekintése, listázása !",
              &TDM::tbl_Projktg, "Üres a projekt költség adattábla !"},
             {command::ProjectWorkTimeCostOverview, "Projekt munkaidő költségek",
              "Projekt munkaidő költségek áttekintése, listázása !", &TDM::tbl_Projmiktg,
              "Üres a projekt munkaidő költség adattábla !"},
             {"", "", "", nullptr, nullptr},
             {command::ProjectOverview, "Projektek", "Projektek áttekintése, listázása !", &TDM::tbl_Project,
              "Üres a projekt adattábla !"},
             {command::ProjectTotals, "Összesített projekt adatok", "Projektek összesített adatai !",
              &TDM::tbl_Project, "Üres a projekt adattábla !"},
             {"", "", "", nullptr, nullptr},
             {command::Statistics, "Statisztika", "Statisztikai információk !", &TDM::tbl_Project,
              "Üres a projekt adattábla !"},
         }},
        {"Informcik1",
         "Információk",
         "Programmal kapcsolatos adatok, információk !",
         {
             {command::Update, "Frissítés", "Újabb verzió keresése, letöltése és alkalmazása !", nullptr, nullptr},
             {command::About, "Névjegy", "Program bemutatkozása !", nullptr, nullptr},
             {command::ChangeJournal, "Változásnapló", "Adatok változásainak naplója !", nullptr, nullptr},
         }},
        {"Befejezs1",
         "Befejezés",
         "Program használatának befejezése !",
         {
             {command::EndProgram, "Program vége", "Program használatának befejezése !", nullptr, nullptr},
         }},
    };
    return defs;
}

// One toolbar position. A null action makes no button: with a null hint it gives a separator, with
// a non-null hint, even an empty one, an expanding spacer. Otherwise the action must be the name
// of a menu entry, and the hint holds a short and a long part divided by "|".
struct ToolDef {
    const char* caption;  // empty: picture only
    const char* hint;
    const char* action;  // nullptr: separator; "" : stretch before the next button
    QStyle::StandardPixmap icon;
};

// The order here also fixes the buttons' object names, since they are numbered as they come;
// inserting a button renumbers those after it.
const std::vector<ToolDef>& toolDefs() {
    static const std::vector<ToolDef> defs = {
        {"KT", "Költség típusok karbantartása|Költség típusok karbantartása !", command::CostTypes,
         QStyle::SP_FileDialogListView},
        {"KK", "Költség kategóriák karbantartása|Költség kategóriák karbantartása !", command::CostCategories,
         QStyle::SP_FileDialogListView},
        {"MIT", "Munkaidő típusok karbantartása|Munkaidő típusok karbantartása !", command::WorkTimeTypes,
         QStyle::SP_FileDialogListView},
        {nullptr, nullptr, nullptr, QStyle::SP_CustomBase},
        {"BK", "Bázis költségek karbantartása|Bázis költségek karbantartása !", command::BaseCosts,
         QStyle::SP_FileDialogDetailedView},
        {"BMIK", "Bázis munkaidő költségek karbantartása|Bázis munkaidő költségek karbantartása !",
         command::BaseWorkTimeCosts, QStyle::SP_FileDialogDetailedView},
        {nullptr, nullptr, nullptr, QStyle::SP_CustomBase},
        {"P", "Projektek karbantartása|Projektek karbantartása !", command::Projects, QStyle::SP_DirIcon},
        {"PK", "Projekt költségek karbantartása|Projekt költségek karbantartása !", command::ProjectCosts,
         QStyle::SP_FileIcon},
        {"PMIK", "Projekt munkaidő költségek karbantartása|Projekt munkaidő költségek karbantartása !",
         command::ProjectWorkTimeCosts, QStyle::SP_FileIcon},
        {nullptr, nullptr, nullptr, QStyle::SP_CustomBase},
        {"BK", "Bázis költségek áttekintése, listázása|Bázis költségek áttekintése, listázása !",
         command::BaseCostOverview, QStyle::SP_FileDialogContentsView},
        {"BMIK", "Bázis munkaidő költségek áttekintése, listázása|Bázis munkaidő költségek áttekintése, listázása !",
         command::BaseWorkTimeCostOverview, QStyle::SP_FileDialogContentsView},
        {"PK", "Projekt költségek áttekintése, listázása|Projekt költségek áttekintése, listázása !",
         command::ProjectCostOverview, QStyle::SP_FileDialogContentsView},
        {"PMIK",
         "Projekt munkaidő költségek áttekintése, listázása|Projekt munkaidő költségek áttekintése, listázása !",
         command::ProjectWorkTimeCostOverview, QStyle::SP_FileDialogContentsView},
        {"P", "Projektek áttekintése, listázása|Projektek áttekintése, listázása !", command::ProjectOverview,
         QStyle::SP_FileDialogContentsView},
        {nullptr, nullptr, nullptr, QStyle::SP_CustomBase},
        {"Ö P", "Projektek összesített adatai|Projektek összesített adatai !", command::ProjectTotals,
         QStyle::SP_FileDialogInfoView},
        {"S", "Statisztikai információk|Statisztikai információk !", command::Statistics,
         QStyle::SP_FileDialogInfoView},
        {nullptr, nullptr, nullptr, QStyle::SP_CustomBase},
        {"", "Névjegy|Program bemutatkozása !", command::About, QStyle::SP_MessageBoxInformation},
        {nullptr, "", nullptr, QStyle::SP_CustomBase},  // the last button sits at the right end
        {"", "Befejezés|Program használatának befejezése !", command::EndProgram, QStyle::SP_DialogCloseButton},
    };
    return defs;
}

// The picture of the client area: the program's name on a cool blue-grey ground.
QPixmap clientPicture(QSize size) {
    // A new pixmap has undefined content, so the gradient must fill the whole of it before any
    // text is drawn.
    QPixmap pm(size);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0xdf, 0xe6, 0xed));
    g.setColorAt(1, QColor(0x9f, 0xb1, 0xc2));
    p.fillRect(pm.rect(), g);
    QFont f = p.font();
    f.setPointSize(36);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x3d, 0x6a, 0x92));
    // Cutting 40 off the bottom moves the centre of the text up by 20: at a height of 520 it lies
    // at 240.
    p.drawText(pm.rect().adjusted(0, 0, 0, -40), Qt::AlignCenter, QStringLiteral("Zormina - SQL"));
    f.setPointSize(14);
    f.setBold(false);
    // The painter holds its own copy of the font, so the changed size and weight count only after
    // being set again.
    p.setFont(f);
    p.setPen(QColor(0x1d, 0x2a, 0x36));
    // Lowering the top by 70 moves the centre down by 35, to 295 at a height of 520, which leaves
    // 55 pixels between the middles of the two lines.
    p.drawText(pm.rect().adjusted(0, 70, 0, 0), Qt::AlignCenter, QStringLiteral("Projekt költségek nyilvántartása"));
    return pm;
}

}  // namespace

QString TForm2::closingQuestion() { return QStringLiteral("Biztosan be kívánja fejezni a program használatát ?"); }

// The flags are listed one by one in order to leave out the maximise button, as the window has a
// fixed size.
TForm2::TForm2(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                              Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(QStringLiteral("Zormina - SQL:"));

    // The order matters: the toolbar looks up the menu actions in items_, and the status panels
    // must exist before the event filter and the clock write to them.
    buildMenus();
    buildToolBar();
    buildStatusBar();

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(clientPicture(QSize(kClientWidth, kClientHeight)));
    Image1->setAccessibleName(QStringLiteral("Zormina - SQL"));
    // On a screen too small for the whole picture its edges are cut: nothing to reach lies there.
    Image1->setMinimumSize(1, 1);
    setCentralWidget(Image1);
    adjustSize();
    // expandedTo takes the larger value for width and height separately: a hint of 880 x 640 would
    // give 900 x 640.
    setFixedSize(sizeHint().expandedTo(QSize(kClientWidth, kClientHeight)));

    // Hints of every window of the program reach panel 0.
    qApp->installEventFilter(this);

    // The clock runs from now on, also while the login window is open.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { tick(); });
    // Fills the clock panel at once; the timer's first signal comes only after a second.
    tick();
    Timer1->start();
}

TForm2::~TForm2() {
    // The window may outlive the application object, in which case qApp is null and there is no
    // filter left to remove.
    if (qApp) qApp->removeEventFilter(this);
}

// Creates the actions and fills items_, the map through which the toolbar, setCommand and run()
// find them.
void TForm2::buildMenus() {
    for (const MenuDef& m : menuDefs()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(m.caption));
        menu->setObjectName(QString::fromUtf8(m.name));
        menu->menuAction()->setObjectName(QString::fromUtf8(m.name));
        setHint(menu->menuAction(), QString::fromUtf8(m.hint));
        menu->setToolTipsVisible(false);
        for (const MenuEntry& e : m.entries) {
            // An empty name is a separator. It gets no place in items_, so it can be neither
            // looked up nor given a command.
            if (!*e.name) {
                menu->addSeparator();
                continue;
            }
            const QString name = QString::fromUtf8(e.name);
            QAction* a = menu->addAction(QString::fromUtf8(e.caption));
            a->setObjectName(name);
            setHint(a, QString::fromUtf8(e.hint));
            Item item;
            item.action = a;
            item.emptyTable = e.emptyTable;
            if (e.emptyMessage) item.emptyMessage = QString::fromUtf8(e.emptyMessage);
            items_[name] = item;
            // Ending the program needs no command from outside: the entry is enabled from the
            // start and goes straight to close(), so the question in closeEvent applies to it as
            // to the title bar button.
            if (name == QLatin1String(command::EndProgram)) {
                connect(a, &QAction::triggered, this, [this] { close(); });
            } else {
                order_ << name;
                // Stays disabled until setCommand supplies a function.
                a->setEnabled(false);
                // The name is captured by value because the loop variable is gone when the user
                // clicks. Looking the command up at click time lets setCommand replace it later
                // without a new connection.
                connect(a, &QAction::triggered, this, [this, name] { run(name); });
            }
        }
    }
}

// Must run after buildMenus. Each button gets its own action with its own caption, icon and hint,
// tied to the menu action for the enabled state and the click.
void TForm2::buildToolBar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setAccessibleName(QStringLiteral("Eszköztár"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setIconSize(QSize(24, 24));
    // Without this a right click would open the main window's built-in menu, where the user could
    // hide the toolbar.
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar1->setStyleSheet(QStringLiteral("QToolButton { padding: 1px 3px; }"));
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    // Each picture is read once: several buttons share one.
    std::map<QStyle::StandardPixmap, QIcon> icons;
    int number = 0;
    for (const ToolDef& t : toolDefs()) {
        if (!t.action) {
            if (t.hint) {
                auto* stretch = new QWidget(ToolBar1);
                stretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
                ToolBar1->addWidget(stretch);
            } else {
                ToolBar1->addSeparator();
            }
            continue;
        }
        // at() throws when the name has no menu entry, so a wrong name in toolDefs shows up as
        // soon as the window is built.
        QAction* target = items_.at(QString::fromUtf8(t.action)).action;
        const QString caption = QString::fromUtf8(t.caption);
        const QString hint = QString::fromUtf8(t.hint);
        auto icon = icons.find(t.icon);
        if (icon == icons.end()) icon = icons.emplace(t.icon, style()->standardIcon(t.icon)).first;
        // A picture-only button still gets a text, the short part of its hint, though it is not
        // drawn because of the icon-only style set below.
        auto* a = new QAction(icon->second, caption.isEmpty() ? hintShort(hint) : caption, this);
        // Only real buttons advance the number, not separators or the spacer. The maintenance
        // "BK", after three buttons and a separator, becomes ToolButton4, and the overview "BK"
        // becomes ToolButton9.
        a->setObjectName(QStringLiteral("act_ToolButton%1").arg(++number));
        setHint(a, hint);
        a->setEnabled(target->isEnabled());
        // Keeps the button in step with the menu entry: when setCommand enables the entry, its
        // changed signal enables the button too. Having the button's action as context ends the
        // connection when that action is deleted.
        connect(target, &QAction::changed, a, [a, target] { a->setEnabled(target->isEnabled()); });
        // Goes through the menu action instead of calling run(), so "end program", which never
        // reaches run(), works from the toolbar in the same way.
        connect(a, &QAction::triggered, target, [target] { target->trigger(); });
        ToolBar1->addAction(a);
        // The tool button exists only once the action has been added to the toolbar, so this must
        // come after addAction.
        auto* button = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(a));
        button->setObjectName(QStringLiteral("ToolButton%1").arg(number));
        // The captions repeat ("BK", "PK" … for maintenance and for overview): screen readers read
        // the button by the short part of its hint, which tells them apart; the caption stays.
        button->setAccessibleName(hintShort(hint));
        if (caption.isEmpty()) button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
}

void TForm2::buildStatusBar() {
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    setStatusBar(StatusBar1);
    // Panel 0 takes the hints and panel 1 the clock; these positions are the indexes that setPanel
    // and panelText expect.
    const int widths[2] = {750, 150};
    const Qt::Alignment align[2] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter};
    const char* names[2] = {"Súgó", "Óra"};
    for (int i = 0; i < 2; ++i) {
        auto* panel = new QLabel(StatusBar1);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i));
        panel->setFixedWidth(widths[i]);
        panel->setAlignment(align[i]);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setAccessibleName(QString::fromUtf8(names[i]));
        StatusBar1->addWidget(panel, i == 0 ? 0 : 1);
        panels_[i] = panel;
    }
}

// Lists in menu order the names that setCommand accepts, leaving out separators and the end of the
// program. It reads only the static table and needs no built window.
QStringList TForm2::commandNames() {
    QStringList names;
    for (const MenuDef& m : menuDefs())
        for (const MenuEntry& e : m.entries)
            if (*e.name && qstrcmp(e.name, command::EndProgram) != 0) names << QString::fromUtf8(e.name);
    return names;
}

// Gives a menu entry its function or replaces the present one. An empty function takes the command
// away and disables the entry together with its toolbar button. An unknown name or the end-program
// entry throws std::invalid_argument.
void TForm2::setCommand(const QString& actionName, std::function<void()> command) {
    auto it = items_.find(actionName);
    // Although the parameter is also called command, the name in front of :: still finds the
    // namespace, because that lookup ignores variables.
    if (it == items_.end() || actionName == QLatin1String(command::EndProgram))
        throw std::invalid_argument("TForm2::setCommand: no such command: " + actionName.toStdString());
    it->second.command = std::move(command);
    it->second.action->setEnabled(bool(it->second.command));
}

// False both for an unknown name and for an entry that has no function yet; the end-program entry
// also gives false, as its click is wired directly to close().
bool TForm2::hasCommand(const QString& actionName) const {
    auto it = items_.find(actionName);
    return it != items_.end() && bool(it->second.command);
}

// Returns nullptr for an unknown name. The window keeps ownership of the action.
QAction* TForm2::action(const QString& actionName) const {
    auto it = items_.find(actionName);
    return it == items_.end() ? nullptr : it->second.action;
}

// The common path of menu and toolbar clicks for every entry except the end of the program. The
// lookup, the table check and the command itself all run inside runGuarded.
void TForm2::run(const QString& name) {
    runGuarded([&] {
        const Item& item = items_.at(name);
        if (!item.command) return;
        if (item.emptyTable) {
            TDM* dm = DM();
            Table* t = dm ? dm->*item.emptyTable : nullptr;
            // A missing data module or table counts as empty: the user gets the entry's message
            // and the command is not started.
            if (!t || t->recordCount() == 0) {
                dialogs().message(kCaption, item.emptyMessage);
                return;
            }
        }
        // A copy: the command may replace itself while it runs.
        std::function<void()> command = item.command;
        command();
    });
}

// The index must be 0 or 1; neither this method nor setPanel checks it.
QString TForm2::panelText(int panel) const { return panels_[panel]->text(); }

void TForm2::setPanel(int panel, const QString& text) { panels_[panel]->setText(text); }

void TForm2::tick() {
    // A single H gives the hour without a leading zero, while minutes and seconds have two digits:
    // 7:05:09.
    setPanel(1, QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd H:mm:ss")));
}

// Installed on the application, so it sees the events of every object in the main thread and must
// stay quick for those it does not handle.
bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        // The long part of the hint under the mouse or of the highlighted menu item, by itself.
        setPanel(0, static_cast<QStatusTipEvent*>(event)->tip());
        // Stops the tip here; otherwise a main window would also show it as a temporary status bar
        // message over the panels. Qt sends an empty tip when the mouse leaves, which clears panel
        // 0.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm2::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first showing counts; restoring the minimised window is none.
    if (event->spontaneous() || shown_) return;
    // Set before the login is scheduled, so hiding and showing the window again cannot start a
    // second login.
    shown_ = true;
    centerOnScreen(this);
    // The login comes once the main window is up.
    QTimer::singleShot(0, this, [this] { firstShow(); });
}

// Runs once, from the event loop after the first showing. Without a login window it goes straight
// on to the tables, so the connection must then already be usable.
void TForm2::firstShow() {
    if (login_) {
        dialogs().execModal(login_);
        // loggedIn() is true only after the login has gone through to the last table, and the
        // login window then leaves the connection open on the chosen database, which the tables
        // below rely on.
        if (!login_->loggedIn()) {
            // "Befejezés": the program ends here, without tables and without the closing question.
            closeWithoutQuestion();
            return;
        }
    }
    // The same eleven tables are closed in closeEvent; a table added to one list belongs in the
    // other as well.
    runGuarded([this] {
        TDM* dm = DM();
        for (Table* t : {dm->tbl_Ktgkat, dm->tbl_Ktgtip, dm->tbl_Mitip, dm->tbl_Project, dm->tbl_Projktg,
                         dm->tbl_Projmiktg, dm->tbl_Projosszktg, dm->tbl_Ptip, dm->tbl_Tmp, dm->tbl_Bazismiktg,
                         dm->tbl_Bazisktg})
            t->openWhenUsed();
        // Reached only when the whole loop went through: an exception from a table leaves the flag
        // false and the live view unstarted.
        tablesOpened_ = true;
        // Other workstations' changes show as they happen.
        dm->startLiveView();
    });
}

void TForm2::closeWithoutQuestion() {
    // Must be set before close(), which calls closeEvent directly and reads the flag there.
    closeWithoutQuestion_ = true;
    // The last window closes: the program ends.
    close();
}

// Every way of closing the window ends here: the menu entry, its toolbar button, the title bar and
// closeWithoutQuestion().
void TForm2::closeEvent(QCloseEvent* event) {
    if (closeWithoutQuestion_) {
        // The login was given up, so firstShow never got to the tables or the live view and there
        // are none to take down.
        event->accept();
        return;
    }
    setPanel(0, QStringLiteral("Program használatának befejezése !"));
    if (!dialogs().question(kCaption, closingQuestion())) {
        // Answering no removes the text put up for the question, and ignoring the event keeps the
        // window open with tables and connection untouched.
        setPanel(0, QString());
        event->ignore();
        return;
    }
    // Takes things down in the reverse of their start: first the live view, which would otherwise
    // go on while its tables close, then the tables, and last the connection they use.
    runGuarded([] {
        TDM* dm = DM();
        // Without a data module there is nothing to close; the return leaves only this block, and
        // the window still closes.
        if (!dm) return;
        dm->stopLiveView();
        for (Table* t : {dm->tbl_Bazisktg, dm->tbl_Bazismiktg, dm->tbl_Ktgkat, dm->tbl_Ktgtip, dm->tbl_Mitip,
                         dm->tbl_Project, dm->tbl_Projktg, dm->tbl_Projmiktg, dm->tbl_Projosszktg, dm->tbl_Ptip,
                         dm->tbl_Tmp})
            t->close();
        dm->UniConnection2->disconnect();
    });
    tablesOpened_ = false;
    event->accept();
}

}  // namespace zormina
