#pragma once

#include <QDialog>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <cstdint>
#include <vector>

class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;

namespace zormina {

// "Költségek - Diagram:": the dated snapshots of the actual totals (tbl_Projosszktg, as its callers
// filter it) as three lines: "Ktg." (blue), "M. idő ktg." (purple) and "Össsz. ktg." (red), with
// square markers. Each series numbers its own points 0, 1, 2, … in the order of the rows, and a value
// of 0 or less adds no point to its series; every point carries the row's use date, which the
// horizontal axis shows: the dates of every k-th point of the longest series, k as small as lets the
// whole dates stand side by side without overlapping at the chart's present width. The title is
// "Projektek költségei" while the aggregated project data window shows, otherwise "Költségek - " and
// the current project of the projects overview.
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
    QStringList pointLabels(int series) const;
    // The number of points of a series, and the use date of one of them.
    qsizetype pointCount(int series) const { return qsizetype(dateOf_[series].size()); }
    QString pointLabel(int series, qsizetype point) const { return dates_[dateOf_[series][size_t(point)]]; }
    // Above this many points a series draws a thinned line (see above).
    static constexpr qsizetype kThinnedAbove = 16384;

    // A date the horizontal axis shows: the point it belongs to, its text, and where it stands.
    struct DateLabel {
        int point;
        QString text;
        QRectF rect;  // in the coordinates of Chart1's viewport
    };
    // The dates shown at the chart's present size, left to right.
    QList<DateLabel> dateLabels() const;
    // Every how many points a date is shown at the chart's present size.
    int dateStep() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class DateAxisView;
    void draw();
    // The dates in the chart's own coordinates.
    QList<DateLabel> dateLabelsInChart() const;
    // The axis' ticks follow the dates shown.
    void fitDateStep();
    QChart* chart_;
    // The use dates of the rows, each run of equal neighbours once, and for every point of each series
    // the date it carries (the rows come in date order: a decade is a few thousand texts).
    QStringList dates_;
    std::vector<int32_t> dateOf_[3];
    int longest_ = 0;      // the series whose dates the axis shows
    qreal dateWidth_ = 0;  // the widest of them, in pixels
    QMargins margins_;     // the chart's own, before room is made for the dates
    QValueAxis* x_ = nullptr;  // the horizontal axis once the points are drawn on it
    // The axes, made at the first drawing and kept for every later one.
    QValueAxis* xAxis_ = nullptr;
    QValueAxis* yAxis_ = nullptr;
    QPointer<QWidget> totals_;
};

}  // namespace zormina
