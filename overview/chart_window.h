#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QChart;
class QChartView;
class QLineSeries;

namespace zormina {

// "Költségek - Diagram:": the dated snapshots of the actual totals (tbl_Projosszktg, as its callers
// filter it) as three lines: "Ktg." (blue), "M. idő ktg." (purple) and "Össsz. ktg." (red), with
// square markers. Each series numbers its own points 0, 1, 2, … in the order of the rows, and a value
// of 0 or less adds no point to its series; every point carries the row's use date, which the
// horizontal axis shows. The title is "Projektek költségei" while the aggregated project data window
// shows, otherwise "Költségek - " and the current project of the projects overview.
class TForm41 : public QDialog {
    Q_OBJECT
public:
    explicit TForm41(QWidget* parent = nullptr);

    // The aggregated project data window, whose showing makes the title "Projektek költségei".
    void setTotalsWindow(QWidget* window) { totals_ = window; }

    QChart* chart() const { return chart_; }
    QChartView* Chart1;
    QLineSeries* Series1;
    QLineSeries* Series2;
    QLineSeries* Series3;
    // The use dates of the points of a series (0, 1, 2), in their order.
    const QStringList& pointLabels(int series) const { return labels_[series]; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void draw();
    QChart* chart_;
    QStringList labels_[3];
    QPointer<QWidget> totals_;
};

}  // namespace zormina
