#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QToolButton;

namespace zormina {

class CounterLabel;
class DbGrid;
class DbNavigator;
class TForm41;
class TQuickReport43;

// "Összesített projekt adatok:": how many projects and bookings are stored, the sums of the planned
// and actual amounts over all projects and the spent shares, the three tables in grids, the printed
// report of every project with its costs, and the chart of every project's history.
class TForm42 : public QDialog {
    Q_OBJECT
public:
    explicit TForm42(QWidget* parent = nullptr);

    void setReport(TQuickReport43* report) { report_ = report; }
    void setChartWindow(TForm41* chart);

    DbNavigator* DBNavigator1;
    QToolButton* SpeedButton3;  // "Ny"
    QToolButton* SpeedButton5;  // chart
    QLabel* Label1;
    CounterLabel* Label2;
    QPushButton* BitBtn1;
    CounterLabel *Label6, *Label20, *Label21, *Label22, *Label26, *Label27, *Label28;
    CounterLabel *Label29, *Label30, *Label31, *Label8, *Label32, *Label33;
    DbGrid* DBGrid1;  // projects
    DbGrid* DBGrid2;  // project costs
    DbGrid* DBGrid3;  // project work-time costs

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showTotals();
    void print();
    void showChart();
    TQuickReport43* report_ = nullptr;
    QPointer<TForm41> chart_;
};

}  // namespace zormina
