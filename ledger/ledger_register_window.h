#pragma once

#include <QDialog>
#include <QPointer>

#include "window_parts.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace zormina {

struct BookingKind;
class BookingWindow;
class DbGrid;
class DbNavigator;
class TDM;
class Table;

// The registers of both ledgers: every booking of every project in a read-only grid in the order of
// the use date and the cost name, the record counter, stepping, search by the beginning of the use
// date, removal of the selected booking with the correction of its project's totals, and the entry
// and modification windows. The grid's selected row is the current row of the data module's table,
// which the modification window edits and "Törlés" removes.
//
// Controls: BitBtn2 "Felvétel", BitBtn3 "Módosítás", BitBtn4 "Törlés", DBNavigator1, SpeedButton1
// (search), Label1 "Tárolt rekordok száma" over the counter Label2, BitBtn1 "Befejezés", DBGrid1.
class LedgerRegisterWindow : public QDialog {
    Q_OBJECT
public:
    LedgerRegisterWindow(const BookingKind& kind, QWidget* parent = nullptr);

    const BookingKind& kind() const { return kind_; }
    // The windows that "Felvétel" and "Módosítás" open modally; both keep this window's counter
    // current.
    void setEditWindows(BookingWindow* entry, BookingWindow* modification);

    static QString removalQuestion();  // "Biztosan törölhető ?    ", the use date and the name follow
    static QString removedMessage();
    static QString removalRowGoneMessage();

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
    Table& bookings() const;
    void showCount();
    void openEntry();
    void openModification();
    void removeCurrent();
    void search();

    const BookingKind& kind_;
    TDM* dm_;
    QPointer<BookingWindow> entry_;
    QPointer<BookingWindow> modification_;
};

// "Projekt költségek:"
class TForm15 : public LedgerRegisterWindow {
    Q_OBJECT
public:
    explicit TForm15(QWidget* parent = nullptr);
};

// "Projekt munkaidő költségek:"
class TForm18 : public LedgerRegisterWindow {
    Q_OBJECT
public:
    explicit TForm18(QWidget* parent = nullptr);
};

}  // namespace zormina
