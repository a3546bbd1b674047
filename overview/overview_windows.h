#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "data_grid.h"
#include "window_parts.h"

class QGridLayout;
class QHBoxLayout;
class QLayout;
class QLabel;
class QVBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace zormina {

class CounterLabel;
class Dataset;
class DbGrid;
class DbNavigator;
class Query;
class QuickReport;
class RecordSheet;
class TDM;
struct OverviewKind;

// What the overview window and the detail view of a pair share: the pair's query, its record sheet
// and list, and the other window of the pair.
class OverviewPair;

// The buttons of the bar of every overview and detail window (the caller lays them out): the
// navigator on the pair's query, search, "Ny", "L", "Megtekint" (overview windows only) and the
// chart button (the projects pair only).
struct OverviewBar {
    DbNavigator* navigator = nullptr;
    QToolButton* search = nullptr;
    QToolButton* print = nullptr;
    QToolButton* list = nullptr;
    QToolButton* view = nullptr;
    QToolButton* chart = nullptr;
};

// The overview window of a pair (TForm21, TForm23, TForm27, TForm31, TForm35): the pair's query in a
// read-only grid with its counter, the search over the pair's columns, the record sheet of the
// current row, the list of every row, and the detail view. The projects overview also links the
// cost tables to the current project while it is open, and opens the chart.
class OverviewWindow : public QDialog {
    Q_OBJECT
public:
    OverviewWindow(const OverviewKind& kind, QWidget* parent = nullptr);
    ~OverviewWindow() override;

    const OverviewKind& kind() const { return kind_; }
    // The detail view, and the reports both windows print; set once the windows exist.
    void setDetailWindow(QDialog* detail);
    void setReports(RecordSheet* sheet, QuickReport* list);
    // The chart window of the projects pair.
    void setChartWindow(QDialog* chart);
    OverviewPair& pair() { return *pair_; }

    DbNavigator* DBNavigator1;
    QToolButton* SpeedButton1;  // search
    QToolButton* SpeedButton3;  // "Ny"
    QToolButton* SpeedButton4;  // "L"
    QToolButton* SpeedButton5 = nullptr;  // chart (TForm35)
    QToolButton* SpeedButton2;  // "Megtekint"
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

    const OverviewKind& kind_;
    OverviewPair* pair_;
};

// The detail view of a pair of costs (TForm22, TForm24, TForm28, TForm34): the current row of the
// pair's query field by field in read-only boxes under their captions, with the same search, "Ny" and
// "L" as the overview window.
class DetailWindow : public QDialog {
    Q_OBJECT
public:
    DetailWindow(OverviewWindow* overview, QWidget* parent = nullptr);

    DbNavigator* DBNavigator1;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton3;
    QToolButton* SpeedButton4;
    QLabel* Label1 = nullptr;  // no counter in TForm24
    CounterLabel* Label2 = nullptr;
    QPushButton* BitBtn1;
    // The boxes in the order of their captions (a multi-line box is a QPlainTextEdit).
    std::vector<QWidget*> boxes;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showRow();
    OverviewWindow* overview_;
};

// The pair's shared actions, used by both windows of the pair.
class OverviewPair : public QObject {
    Q_OBJECT
public:
    OverviewPair(const OverviewKind& kind, TDM* dm, QObject* parent);

    Query& query() const;
    // Closes the query, puts the whole table's statement into it and opens it.
    void openAll();
    // Asks for a text and shows the rows whose search columns hold it; returns the number found, or
    // nothing when no search ran.
    void search(const std::function<void(int rows)>& writeCounters);
    // The record sheet of the current row, or the list of every row, in the modal preview over
    // from, the window whose button asked for it.
    void printSheet(QWidget* from);
    void printList(QWidget* from);
    // The chart of the current project (projects pair): its history rows, or the message that it has
    // none.
    void showChart();
    // Builds the buttons of a bar; view only for an overview window, chart for the projects pair.
    OverviewBar makeBar(QWidget* window, bool withView, bool withChart);

    const OverviewKind& kind;
    TDM* dm;
    QPointer<QDialog> detail;
    QPointer<QDialog> chart;
    RecordSheet* sheet = nullptr;
    QuickReport* list = nullptr;
};

// "Bázis költségek:" / "Bázis költségek áttekintése:"
class TForm21 : public OverviewWindow {
    Q_OBJECT
public:
    explicit TForm21(QWidget* parent = nullptr);
};
class TForm22 : public DetailWindow {
    Q_OBJECT
public:
    explicit TForm22(TForm21* overview, QWidget* parent = nullptr);
};

// "Bázis munkaidő költségek:" / "Bázis munkaidő költségek áttekintése:"
class TForm23 : public OverviewWindow {
    Q_OBJECT
public:
    explicit TForm23(QWidget* parent = nullptr);
};
class TForm24 : public DetailWindow {
    Q_OBJECT
public:
    explicit TForm24(TForm23* overview, QWidget* parent = nullptr);
};

// "Projekt költségek:" / "Projekt költségek áttekintése:"
class TForm27 : public OverviewWindow {
    Q_OBJECT
public:
    explicit TForm27(QWidget* parent = nullptr);
};
class TForm28 : public DetailWindow {
    Q_OBJECT
public:
    explicit TForm28(TForm27* overview, QWidget* parent = nullptr);
};

// "Projekt munkaidő költségek:" / "Projekt munkaidő költségek áttekintése:"
class TForm31 : public OverviewWindow {
    Q_OBJECT
public:
    explicit TForm31(QWidget* parent = nullptr);
};
class TForm34 : public DetailWindow {
    Q_OBJECT
public:
    explicit TForm34(TForm31* overview, QWidget* parent = nullptr);
};

// "Projektek:" (its detail view TForm40 is in project_detail_window.h)
class TForm35 : public OverviewWindow {
    Q_OBJECT
public:
    explicit TForm35(QWidget* parent = nullptr);
};

// The spent shares of the three actual amounts, Label29, Label30 and Label31 (purple, right-aligned),
// at their places in grid: values without a caption of their own, each read with the amount it
// belongs to ("Felhasználva (aktuális költség)", …).
struct GridPlace {
    int row;
    int column;
};
void addSpentShares(QWidget* window, QGridLayout* grid, const GridPlace (&places)[3], CounterLabel*& costs,
                    CounterLabel*& workTime, CounterLabel*& total);
// The picture of the chart buttons.
QIcon chartIcon();

// The bar of a window, left to right: the navigator, the buttons (nullptr ones left out), the record
// counter when there is one, and the close button at the right end.
QHBoxLayout* barLayout(DbNavigator* navigator, std::initializer_list<QToolButton*> buttons, QLayout* counter,
                       QPushButton* close);

// A figure of a window's panel: its caption (navy) and its value (blue unless told otherwise, aligned
// as told) side by side in grid at row, column and column + 1. The value label is read by its caption.
struct FigureStyle {
    bool bold = false;
    const char* colour = "blue";
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
};
CounterLabel* addFigure(QWidget* window, QGridLayout* grid, int captionNo, const QString& caption, int valueNo, int row,
                        int column, FigureStyle style = {});

// A read-only grid of a window under a bold caption with its count beside it, both added to layout.
using CountedGrid = std::pair<CounterLabel*, DbGrid*>;
CountedGrid addCountedGrid(QWidget* window, QVBoxLayout* layout, int captionNo, const QString& caption, int valueNo,
                           const char* gridName, const std::vector<GridColumn>& columns, Dataset* dataset);

// Links the cost tables (tbl_Projktg, tbl_Projmiktg) to the current row of master by NEV →
// PROJNEV, or (master nullptr) shows all their rows again.
void linkCostTablesTo(TDM& dm, Dataset* master);

}  // namespace zormina
