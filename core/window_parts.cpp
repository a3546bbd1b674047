/*
 * Builds small widget pieces for the windows: a push button that Enter does not press by default,
 * and a magnifier icon drawn in code.
 */
#include "window_parts.h"

#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "hints.h"

namespace zormina {

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(caption);
    // Inside a QDialog a push button is auto-default unless told otherwise, so clearing only the
    // default flag would still let Enter press it.
    b->setAutoDefault(false);
    b->setDefault(false);
    setHint(b, hint);
    return b;
}

QIcon magnifierIcon() {
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1d, 0x2a, 0x36), 2));
    p.setBrush(QColor(0xd8, 0xe8, 0xf8));
    p.drawEllipse(QRectF(2.5, 2.5, 10, 10));
    // The lens edge lies near (11, 11) on the diagonal, so this round-capped stroke from (12, 12)
    // joins it without a gap.
    p.setPen(QPen(QColor(0x1d, 0x2a, 0x36), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 12), QPointF(17.5, 17.5));
    return QIcon(pm);
}

}  // namespace zormina
