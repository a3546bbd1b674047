#include "chart_window.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QLinearGradient>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "connection.h"
#include "data_module.h"
#include "window_parts.h"

namespace zormina {

namespace {

// The chart's background: a cool blue-grey ground with a faint grid of our own.
QPixmap backgroundPicture() {
    QPixmap pm(800, 500);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, pm.height());
    g.setColorAt(0, QColor(0xf4, 0xf7, 0xfb));
    g.setColorAt(1, QColor(0xd6, 0xe0, 0xea));
    p.fillRect(pm.rect(), g);
    p.setPen(QColor(0xc8, 0xd4, 0xe0));
    for (int x = 0; x < pm.width(); x += 40) p.drawLine(x, 0, x, pm.height());
    for (int y = 0; y < pm.height(); y += 40) p.drawLine(0, y, pm.width(), y);
    return pm;
}

QImage squareMarker(const QColor& colour) {
    QImage img(9, 9, QImage::Format_ARGB32_Premultiplied);
    img.fill(colour);
    return img;
}

// Between the plot's lower edge and the dates: the room of the axis' tick marks.
constexpr qreal kDateTop = 6;

// The points a series draws of its values (the point numbers are the positions): all of them, or for
// a series of more than TForm41::kThinnedAbove points, of each of a quarter as many runs of
// neighbours, the first, the lowest, the highest and the last, in their order. A run is narrower than
// a pixel on any plot up to that width, so the line drawn is the one through every point.
QList<QPointF> drawnPoints(const std::vector<double>& values) {
    const qsizetype n = qsizetype(values.size());
    QList<QPointF> out;
    if (n <= TForm41::kThinnedAbove) {
        out.reserve(n);
        for (qsizetype i = 0; i < n; ++i) out.append(QPointF(qreal(i), values[size_t(i)]));
        return out;
    }
    const qsizetype runs = TForm41::kThinnedAbove / 4;
    out.reserve(TForm41::kThinnedAbove);
    for (qsizetype r = 0; r < runs; ++r) {
        const qsizetype from = n * r / runs, to = n * (r + 1) / runs;  // [from, to), never empty
        qsizetype low = from, high = from;
        for (qsizetype i = from + 1; i < to; ++i) {
            if (values[size_t(i)] < values[size_t(low)]) low = i;
            if (values[size_t(i)] > values[size_t(high)]) high = i;
        }
        qsizetype picked[4] = {from, std::min(low, high), std::max(low, high), to - 1};
        for (qsizetype k = 0; k < 4; ++k)
            if (out.isEmpty() || out.last().x() != qreal(picked[k]))
                out.append(QPointF(qreal(picked[k]), values[size_t(picked[k])]));
    }
    return out;
}

}  // namespace

// The chart's view, which writes the dates under the horizontal axis where the axis keeps room for
// its own (invisible) labels.
class DateAxisView : public QChartView {
public:
    DateAxisView(QChart* chart, TForm41* window) : QChartView(chart, window), window_(window) {}

protected:
    void drawForeground(QPainter* painter, const QRectF& rect) override {
        QChartView::drawForeground(painter, rect);
        if (!window_->x_) return;
        painter->save();
        painter->setFont(window_->x_->labelsFont());
        painter->setPen(QColor(0x1d, 0x2a, 0x36));
        QChart* chart = window_->chart_;
        for (const TForm41::DateLabel& l : window_->dateLabelsInChart())
            painter->drawText(chart->mapRectToScene(l.rect), Qt::AlignCenter, l.text);
        painter->restore();
    }

private:
    TForm41* window_;
};

TForm41::TForm41(QWidget* parent)
    : QDialog(parent, kDialogFrame | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("TForm41"));
    setWindowTitle(QStringLiteral("Költségek - Diagram:"));
    setModal(true);

    chart_ = new QChart;
    chart_->legend()->setVisible(true);
    chart_->legend()->setAlignment(Qt::AlignBottom);
    QFont title = chart_->titleFont();
    title.setBold(true);
    title.setPointSize(title.pointSize() + 2);
    chart_->setTitleFont(title);
    chart_->setBackgroundBrush(QBrush(backgroundPicture()));
    chart_->setBackgroundPen(QPen(QColor(Qt::darkBlue), 2));  // the navy border
    margins_ = chart_->margins();
    struct Def {
        QLineSeries** series;
        const char* name;
        const char* title;
        QColor colour;
    };
    const Def defs[3] = {{&Series1, "Series1", "Ktg.", Qt::blue},
                         {&Series2, "Series2", "M. idő ktg.", QColor(0x80, 0x00, 0x80)},
                         {&Series3, "Series3", "Össsz. ktg.", Qt::red}};
    for (const Def& d : defs) {
        auto* s = new QLineSeries(this);
        s->setObjectName(QString::fromLatin1(d.name));
        s->setName(QString::fromUtf8(d.title));
        s->setColor(d.colour);
        s->setLightMarker(squareMarker(d.colour));
        s->setMarkerSize(7);
        chart_->addSeries(s);
        *d.series = s;
    }

    Chart1 = new DateAxisView(chart_, this);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setRenderHint(QPainter::Antialiasing);
    Chart1->setAccessibleName(QStringLiteral("Diagram"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Chart1);
    resize(900, 560);
    // A new width of the plot shows another number of dates.
    connect(chart_, &QChart::plotAreaChanged, this, [this] { fitDateStep(); });
}

void TForm41::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    centerOnScreen(this);
    runGuarded([this] { draw(); });
}

void TForm41::draw() {
    TDM* dm = DM();
    Table& history = *dm->tbl_Projosszktg;
    if (history.isEmpty()) return;
    history.first();
    chart_->setTitle(totals_ && totals_->isVisible()
                         ? QStringLiteral("Projektek költségei")
                         : QStringLiteral("Költségek - ") + dm->Qry_Project->fieldByName(QStringLiteral("NEV")).asString());
    QLineSeries* series[3] = {Series1, Series2, Series3};
    const char* columns[3] = {"AKTKTG", "AKTMIKTG", "AKTOSSZKTG"};
    std::vector<double> values[3];
    dates_.clear();
    for (auto& d : dateOf_) d.clear();
    int cols[3];
    for (int i = 0; i < 3; ++i) cols[i] = history.fieldIndex(QString::fromLatin1(columns[i]));
    const int date = history.fieldIndex(QStringLiteral("FELHDAT"));
    const int rows = history.recordCount();
    for (int row = 0; row < rows; ++row) {
        int32_t label = -1;
        for (int i = 0; i < 3; ++i) {
            const double v = history.viewValue(row, cols[i]).toDouble();
            if (!(v > 0)) continue;
            if (label < 0) {
                const QString text = history.viewValue(row, date).toString();
                if (dates_.isEmpty() || dates_.last() != text) dates_ << text;
                label = int32_t(dates_.size() - 1);
            }
            values[i].push_back(v);
            dateOf_[i].push_back(label);
        }
    }
    history.last();

    // The axes first, then the points: the series lay out their points once, on the new axes.
    // The horizontal axis counts the points of the longest series; its own labels stay invisible
    // and keep the room in which the view writes the use dates of the points.
    // The axes are made once and only set anew: an axis removed while the window is shown again is
    // still painted until the event loop that opened the window gets back, under the new one.
    for (QLineSeries* s : series) s->clear();
    x_ = nullptr;
    if (!xAxis_) {
        xAxis_ = new QValueAxis;
        xAxis_->setTickType(QValueAxis::TicksDynamic);
        xAxis_->setTickAnchor(0);
        xAxis_->setMinorTickCount(0);
        xAxis_->setLabelFormat(QStringLiteral("%.0f"));
        xAxis_->setLabelsColor(Qt::transparent);
        yAxis_ = new QValueAxis;
        yAxis_->setLabelFormat(QStringLiteral("%.0f"));
        chart_->addAxis(xAxis_, Qt::AlignBottom);
        chart_->addAxis(yAxis_, Qt::AlignLeft);
        for (QLineSeries* s : series) {
            s->attachAxis(xAxis_);
            s->attachAxis(yAxis_);
        }
    }
    longest_ = 0;
    double top = 0;
    for (int i = 0; i < 3; ++i) {
        if (dateOf_[i].size() > dateOf_[longest_].size()) longest_ = i;
        for (const double v : values[i]) top = std::max(top, v);
    }
    const qsizetype n = pointCount(longest_);
    QValueAxis* x = xAxis_;
    // A first guess of about ten dates; the layout then fits the step to the plot's width. (A tick of
    // every point would make the first layout lay out a label per point.)
    x->setTickInterval(std::max<qsizetype>(1, n / 10));
    x->setRange(-0.5, std::max<qsizetype>(n, 1) - 0.5);
    const QFontMetricsF metrics(x->labelsFont());
    dateWidth_ = 0;
    int32_t measured = -1;
    for (const int32_t d : dateOf_[longest_])
        if (d != measured) {
            dateWidth_ = std::max(dateWidth_, metrics.horizontalAdvance(dates_[d]));
            measured = d;
        }
    // The last date may stand half beyond the plot's right edge (the first one: see fitDateStep).
    QMargins margins = margins_;
    margins.setRight(std::max(margins.right(), int(std::ceil(dateWidth_ / 2)) + 4));
    chart_->setMargins(margins);
    yAxis_->setRange(0, top > 0 ? top * 1.1 : 1);
    for (int i = 0; i < 3; ++i) series[i]->replace(drawnPoints(values[i]));
    x_ = x;
    fitDateStep();
}

QStringList TForm41::pointLabels(int series) const {
    QStringList labels;
    labels.reserve(pointCount(series));
    for (const int32_t d : dateOf_[series]) labels << dates_[d];
    return labels;
}

int TForm41::dateStep() const {
    const qsizetype n = pointCount(longest_);
    const QRectF plot = chart_->plotArea();
    if (n == 0 || plot.width() <= 0) return 1;
    // A blank of the width of two digits between neighbouring dates.
    const qreal gap = x_ ? QFontMetricsF(x_->labelsFont()).horizontalAdvance(QStringLiteral("00")) : 0;
    const qreal room = dateWidth_ + gap;
    const qreal perPoint = plot.width() / qreal(n);
    int step = std::max(1, int(std::ceil(room / perPoint)));
    while (step * perPoint < room) ++step;  // against rounding
    return step;
}

void TForm41::fitDateStep() {
    if (!x_) return;
    // The first date may stand half before the plot's left edge, where the value axis' labels may be
    // too narrow to leave it room.
    const QRectF plot = chart_->plotArea();
    if (const qreal missing = dateWidth_ / 2 + 2 - plot.left(); plot.width() > 0 && missing > 0) {
        QMargins margins = chart_->margins();
        margins.setLeft(margins.left() + int(std::ceil(missing)));
        chart_->setMargins(margins);
    }
    const int step = dateStep();
    if (int(x_->tickInterval()) != step) x_->setTickInterval(step);
}

QList<TForm41::DateLabel> TForm41::dateLabelsInChart() const {
    QList<DateLabel> shown;
    const qsizetype n = pointCount(longest_);
    if (!x_ || n == 0) return shown;
    const QRectF plot = chart_->plotArea();
    const QFontMetricsF metrics(x_->labelsFont());
    const qreal height = metrics.height();
    const qreal perPoint = plot.width() / qreal(n);
    const int step = dateStep();
    shown.reserve(int(n / step + 1));
    for (qsizetype i = 0; i < n; i += step) {
        const qreal centre = plot.left() + (i + 0.5) * perPoint;  // the axis runs from -0.5 to n - 0.5
        const QString text = pointLabel(longest_, i);
        const qreal width = metrics.horizontalAdvance(text);
        shown.append({int(i), text, QRectF(centre - width / 2, plot.bottom() + kDateTop, width, height)});
    }
    return shown;
}

QList<TForm41::DateLabel> TForm41::dateLabels() const {
    QList<DateLabel> shown = dateLabelsInChart();
    for (DateLabel& l : shown) l.rect = Chart1->viewportTransform().mapRect(chart_->mapRectToScene(l.rect));
    return shown;
}

}  // namespace zormina
