#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QToolButton;

namespace zormina {

class CounterLabel;
class DbGrid;
class DbNavigator;
class QuickReport;
class TDM;

// "Statisztikai adatok:": 26 figures about the whole database as rows of the work table Tmp, in a grid
// and in the printed report. Each session writes its figures into a temporary table of its own named
// Tmp, made when the window opens and dropped when it closes: it hides the shared table from this
// session only, so that windows open on several workstations at once never mix or empty each other's
// rows.
class TForm44 : public QDialog {
    Q_OBJECT
public:
    explicit TForm44(QWidget* parent = nullptr);

    void setReport(QuickReport* report) { report_ = report; }

    DbNavigator* DBNavigator1;
    QToolButton* SpeedButton3;  // "Ny"
    QLabel* Label1;
    CounterLabel* Label2;
    QPushButton* BitBtn1;
    DbGrid* DBGrid1;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void opened();
    void closed();
    void makeOwnTable();
    // The figures worked out into the session's own table, and its counter.
    void fillFigures();
    TDM* dm_;
    QuickReport* report_ = nullptr;
    bool own_ = false;  // the session's own Tmp exists
};

}  // namespace zormina
