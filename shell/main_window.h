#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QTimer;
class QToolBar;

namespace zormina {

class Table;
class TDM;
class TForm125;

// The names (objectName) of the main window's menu actions. A command is registered for an action by
// this name with TForm2::setCommand; until then the action and its tool-bar button are visible but
// disabled.
//
//   Menu "Adatok karbantartása" (Adatokkarbantartsa1)
//     Kltsgtpusok1            "Költség típusok"              cost type list (TForm3)
//     Kltsgkategrik1          "Költség kategóriák"           cost category list (TForm4)
//     Munkaidtpusok1          "Munkaidő típusok"             work-time type list (TForm5)
//     Bziskltsgek1            "Bázis költségek"              base cost register (TForm6)
//     Bzismunkaidkltsgek1     "Bázis munkaidő költségek"     base work-time cost register (TForm9)
//     Projektek1              "Projektek"                    project register (TForm12)
//     Projektkltsgek1         "Projekt költségek"            project cost register (TForm15)
//     Projektmunkaidkltsgek1  "Projekt munkaidő költségek"   project work-time cost register (TForm18)
//     Adatbzismentse1         "Adatbázis mentése"            backup of the database into a file
//     Adatbzisvisszatltse1    "Adatbázis visszatöltése"      restore of a backup file into a database
//   Menu "Kereés - Áttekintés - Listázás" (KeresttekintsListzs1); each refuses while its table is empty
//     Bziskltsgek2            "Bázis költségek"              overview TForm21 (tbl_Bazisktg)
//     Bzismunkaidkltsgek2     "Bázis munkaidő költségek"     overview TForm23 (tbl_Bazismiktg)
//     Projektkltsgek2         "Projekt költségek"            overview TForm27 (tbl_Projktg)
//     Projektmunkaidkltsgek2  "Projekt munkaidő költségek"   overview TForm31 (tbl_Projmiktg)
//     Projektek2              "Projektek"                    overview TForm35 (tbl_Project)
//     sszestettprojektadatok1 "Összesített projekt adatok"   aggregated data TForm42 (tbl_Project)
//     Statisztika1            "Statisztika"                  statistics TForm44 (tbl_Project)
//   Menu "Információk" (Informcik1)
//     Frissts1                "Frissítés"                    update hand-over
//     Nvjegy1                 "Névjegy"                      about window TAboutBox
//     Vltozsnapl1             "Változásnapló"                change journal TForm50
//   Menu "Befejezés" (Befejezs1)
//     Programvge1             "Program vége"                 closes the main window (built in)
//
// The tool-bar buttons ToolButton1..ToolButton17 trigger the menu action they stand for.
namespace command {
inline constexpr char CostTypes[] = "Kltsgtpusok1";
inline constexpr char CostCategories[] = "Kltsgkategrik1";
inline constexpr char WorkTimeTypes[] = "Munkaidtpusok1";
inline constexpr char BaseCosts[] = "Bziskltsgek1";
inline constexpr char BaseWorkTimeCosts[] = "Bzismunkaidkltsgek1";
inline constexpr char Projects[] = "Projektek1";
inline constexpr char ProjectCosts[] = "Projektkltsgek1";
inline constexpr char ProjectWorkTimeCosts[] = "Projektmunkaidkltsgek1";
inline constexpr char Backup[] = "Adatbzismentse1";
inline constexpr char Restore[] = "Adatbzisvisszatltse1";
inline constexpr char BaseCostOverview[] = "Bziskltsgek2";
inline constexpr char BaseWorkTimeCostOverview[] = "Bzismunkaidkltsgek2";
inline constexpr char ProjectCostOverview[] = "Projektkltsgek2";
inline constexpr char ProjectWorkTimeCostOverview[] = "Projektmunkaidkltsgek2";
inline constexpr char ProjectOverview[] = "Projektek2";
inline constexpr char ProjectTotals[] = "sszestettprojektadatok1";
inline constexpr char Statistics[] = "Statisztika1";
inline constexpr char Update[] = "Frissts1";
inline constexpr char About[] = "Nvjegy1";
inline constexpr char ChangeJournal[] = "Vltozsnapl1";
inline constexpr char EndProgram[] = "Programvge1";
}  // namespace command

// The main window "Zormina - SQL:": on its first showing it runs the login and opens the server
// tables; its menu and tool bar run the registered commands; its status bar shows the long part of
// every hint of the program in panel 0 and a clock in panel 1; closing it asks first, then closes
// the tables and the connection.
class TForm2 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // The login window shown on the first showing.
    void setLoginWindow(TForm125* login) { login_ = login; }

    // Registers what the action named actionName does and enables it (with its tool-bar button).
    // An overview command runs only when its table holds a record. An empty command disables it again.
    void setCommand(const QString& actionName, std::function<void()> command);
    bool hasCommand(const QString& actionName) const;
    QAction* action(const QString& actionName) const;
    // Every action name that takes a command, in menu order.
    static QStringList commandNames();

    // Ends the program at once: the window closes without the closing question (the update hand-over).
    void closeWithoutQuestion();

    // Text of a status bar panel (0: hints and the closing notice, 1: clock).
    QString panelText(int panel) const;
    // True once the login went through and the server tables were opened.
    bool tablesOpened() const { return tablesOpened_; }

    static QString closingQuestion();

    QToolBar* ToolBar1;
    QStatusBar* StatusBar1;
    QTimer* Timer1;
    QLabel* Image1;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QAction* action = nullptr;
        Table* TDM::*emptyTable = nullptr;  // overview items: the table that must hold a record
        QString emptyMessage;
        std::function<void()> command;
    };

    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void tick();
    void firstShow();
    void run(const QString& name);
    void setPanel(int panel, const QString& text);

    std::map<QString, Item> items_;
    QStringList order_;
    QLabel* panels_[2] = {nullptr, nullptr};
    QPointer<TForm125> login_;
    bool shown_ = false;
    bool tablesOpened_ = false;
    bool closeWithoutQuestion_ = false;
};

}  // namespace zormina
