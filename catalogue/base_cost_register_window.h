#pragma once

#include "window_parts.h"

#include <QDialog>
#include <QPointer>
#include <functional>

#include "base_cost_edit_window.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace zormina {

struct CatalogueKind;
class DbGrid;
class DbNavigator;
class TDM;
class Table;

// The register of a catalogue: a read-only grid of every item in name order, the record counter,
// stepping, search by the beginning of the name, deletion, and the entry, modification and import
// commands. The grid shows the data module's table, so its selected row is the table's current row.
//
// Controls: BitBtn2 "Felvétel", BitBtn3 "Módosítás", BitBtn4 "Törlés", SpeedButton2 "i" (import),
// DBNavigator1, SpeedButton1 (search), Label1 and Label2 (the counter), BitBtn1 "Befejezés", DBGrid1.
class CatalogueRegisterWindow : public QDialog {
    Q_OBJECT
public:
    CatalogueRegisterWindow(const CatalogueKind& kind, QWidget* parent = nullptr);

    const CatalogueKind& kind() const { return kind_; }

    // The windows that "Felvétel" and "Módosítás" open modally; the entry window also writes this
    // window's counter after each store.
    void setEditWindows(CatalogueEditWindow* entry, CatalogueEditWindow* modification);
    // What "i" does; the button stays disabled until an action is set.
    void setImportAction(std::function<void()> action);
    // Writes the table's row count into the counter (after an import, for example).
    void updateCounter();

    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QPushButton* BitBtn4;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    DbNavigator* DBNavigator1;
    QLabel* Label1;
    CounterLabel* Label2;
    DbGrid* DBGrid1;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Table& table() const;
    void add();
    void modify();
    void remove();
    void search();

    const CatalogueKind& kind_;
    TDM* dm_;
    QPointer<CatalogueEditWindow> entry_;
    QPointer<CatalogueEditWindow> modification_;
    std::function<void()> importAction_;
};

// "Bázis költségek:"
class TForm6 : public CatalogueRegisterWindow {
    Q_OBJECT
public:
    explicit TForm6(QWidget* parent = nullptr);
};

// "Bázis munkaidő költségek:"
class TForm9 : public CatalogueRegisterWindow {
    Q_OBJECT
public:
    explicit TForm9(QWidget* parent = nullptr);
};

}  // namespace zormina
