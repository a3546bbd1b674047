#include "chart_window.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QLinearGradient>
#include <QPainter>
#include <QShowEvent>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>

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

}  // namespace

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

    Chart1 = new QChartView(chart_, this);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setRenderHint(QPainter::Antialiasing);
    Chart1->setAccessibleName(QStringLiteral("Diagram"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Chart1);
    resize(900, 560);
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
    QList<QPointF> points[3];
    for (auto& l : labels_) l.clear();
    int cols[3];
    for (int i = 0; i < 3; ++i) cols[i] = history.fieldIndex(QString::fromLatin1(columns[i]));
    const int date = history.fieldIndex(QStringLiteral("FELHDAT"));
    for (int row = 0; row < history.recordCount(); ++row) {
        const QString label = history.viewValue(row, date).toString();
        for (int i = 0; i < 3; ++i) {
            const double v = history.viewValue(row, cols[i]).toDouble();
            if (!(v > 0)) continue;
            points[i].append(QPointF(points[i].size(), v));
            labels_[i] << label;
        }
    }
    history.last();
    for (int i = 0; i < 3; ++i) series[i]->replace(points[i]);

    // The axes: the horizontal one shows the use dates of the longest series' points.
    for (QAbstractAxis* a : chart_->axes()) {
        chart_->removeAxis(a);
        delete a;
    }
    int longest = 0;
    double top = 0;
    for (int i = 0; i < 3; ++i) {
        if (labels_[i].size() > labels_[longest].size()) longest = i;
        for (const QPointF& p : points[i]) top = std::max(top, p.y());
    }
    auto* x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // The axis wants every label once: a repeated date gets invisible zero-width blanks after it.
    for (int i = 0; i < labels_[longest].size(); ++i) x->append(labels_[longest][i] + QString(i, QChar(0x200b)), i);
    x->setRange(-0.5, std::max<qsizetype>(labels_[longest].size(), 1) - 0.5);
    x->setLabelsAngle(-60);
    auto* y = new QValueAxis;
    y->setRange(0, top > 0 ? top * 1.1 : 1);
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);
    for (QLineSeries* s : series) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
}

}  // namespace zormina
