#pragma once

#include "window_parts.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace zormina {

class DbGrid;
class DbNavigator;
class TDM;
class Table;

// What differs between the three reference list windows.
struct ReferenceListKind {
    QString objectName;
    QString caption;
    Table* TDM::*table;
    QString column;
    QString columnTitle;
};

const ReferenceListKind& costTypeList();      // TForm3, Ktgtip
const ReferenceListKind& costCategoryList();  // TForm4, Ktgkat
const ReferenceListKind& workTimeTypeList();  // TForm5, Mitip

// A reference list kept directly in a grid: the navigator with all ten buttons, the record counter
// (rewritten by the data module after each post, delete and refresh while the window shows), and
// the grid with the single column, editable in place. Deletions are confirmed by the data module.
//
// Controls: DBNavigator1, Label1 and Label2 (the counter), BitBtn1 "Befejezés", DBGrid1.
class ReferenceListWindow : public QDialog {
    Q_OBJECT
public:
    ReferenceListWindow(const ReferenceListKind& kind, QWidget* parent = nullptr);
    const ReferenceListKind& kind() const { return kind_; }

    DbNavigator* DBNavigator1;
    QLabel* Label1;
    CounterLabel* Label2;
    QPushButton* BitBtn1;
    DbGrid* DBGrid1;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const ReferenceListKind& kind_;
    Table* table_;
};

// "Költség típusok:"
class TForm3 : public ReferenceListWindow {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);
};

// "Költség kategóriák:"
class TForm4 : public ReferenceListWindow {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);
};

// "Munkaidő típusok:"
class TForm5 : public ReferenceListWindow {
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);
};

}  // namespace zormina
