#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QToolButton;

namespace zormina {

class CounterLabel;
class DbGrid;
class DbNavigator;
class TForm35;

// "Projektek áttekintése:": the current project of the projects overview's query with its planned and
// actual figures, the spent shares, and its costs and work-time costs in two grids (the cost tables
// follow the current project while the projects overview is open). The panel is filled again on
// every move to another project.
class TForm40 : public QDialog {
    Q_OBJECT
public:
    explicit TForm40(TForm35* overview, QWidget* parent = nullptr);

    DbNavigator* DBNavigator1;
    QToolButton* SpeedButton1;  // search
    QToolButton* SpeedButton3;  // "Ny"
    QToolButton* SpeedButton4;  // "L"
    QToolButton* SpeedButton2;  // chart
    QLabel* Label1;
    CounterLabel* Label2;
    QPushButton* BitBtn1;
    // The panel: name, subject, type, site, dates; planned; actual with their shares; the counts.
    CounterLabel *Label6, *Label8, *Label13, *Label14, *Label15, *Label16;
    CounterLabel *Label20, *Label21, *Label22, *Label26, *Label27, *Label28;
    CounterLabel *Label29, *Label30, *Label31, *Label32, *Label33;
    DbGrid* DBGrid1;  // the project's costs
    DbGrid* DBGrid2;  // the project's work-time costs

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillPanel();
    TForm35* overview_;
};

}  // namespace zormina
