#pragma once

#include "window_parts.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QToolButton;

namespace zormina {

class DbGrid;
class DbNavigator;
class TForm13;
class TForm14;

// The project register "Projektek:": every project with its planned and actual figures in a
// read-only grid in name order, the record counter, stepping, search by the beginning of the name,
// deletion, and the entry and modification windows. The grid's selected row is the current row of
// the data module's tbl_Project, which the modification window edits.
//
// Controls: BitBtn2 "Felvétel", BitBtn3 "Módosítás", BitBtn4 "Törlés", DBNavigator1, SpeedButton1
// (search), Label1 "Tárolt rekordok száma" over the counter Label2, BitBtn1 "Befejezés", DBGrid1.
class TForm12 : public QDialog {
    Q_OBJECT
public:
    explicit TForm12(QWidget* parent = nullptr);

    // The windows that "Felvétel" and "Módosítás" open modally. The entry window is told about this
    // window, whose counter it keeps current.
    void setEntryWindow(TForm13* window);
    void setModificationWindow(TForm14* window);
    TForm13* entryWindow() const { return entry_; }
    TForm14* modificationWindow() const { return modification_; }

    static QString emptyTableMessage();

    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QPushButton* BitBtn4;
    DbNavigator* DBNavigator1;
    QToolButton* SpeedButton1;
    QLabel* Label1;
    CounterLabel* Label2;
    DbGrid* DBGrid1;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showCount();
    void openEntry();
    void openModification();
    void deleteCurrent();
    void search();

    QPointer<TForm13> entry_;
    QPointer<TForm14> modification_;
};

}  // namespace zormina
