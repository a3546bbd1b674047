/*
 * Builds the small controls that windows share, and holds a few helpers for placing windows and
 * judging focus and key events. The make functions give each control its object name and parent,
 * so the parent owns it; makeSearchButton() builds on makeToolButton(), and makeRecordCounter()
 * pairs a caption with a CounterLabel.
 */
#include "window_parts.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "hints.h"
#include "screen_fit.h"

namespace zormina {

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(caption);
    // A push button in a dialog is an auto-default button unless told otherwise, and Enter in an
    // input could then press it.
    b->setAutoDefault(false);
    b->setDefault(false);
    setHint(b, hint);
    return b;
}

QLineEdit* makeLineEdit(QWidget* parent, const char* name, int maxLength) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // With 0 or less the line edit keeps Qt's own limit.
    if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
}

QComboBox* makeEditableCombo(QWidget* parent, const char* name, int maxLength) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    // Has to come first: the completer and the line edit used below exist only in an editable
    // combo box.
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setCompleter(nullptr);
    c->setMaxVisibleItems(20);
    c->lineEdit()->setMaxLength(maxLength);
    return c;
}

CounterLabel::CounterLabel(const QString& caption, QWidget* parent) : QLabel(parent), caption_(caption) {
    // Goes through the class's own setText(), so the accessible name is there from the start.
    setText(QStringLiteral("0"));
}

// QLabel::setText is not virtual, so the accessible name follows only when the call is made on a
// CounterLabel. Caption "Projekt költségek:" with text "12" is read as "Projekt költségek: 12".
void CounterLabel::setText(const QString& text) {
    QLabel::setText(text);
    // A caption that ends in its own colon ("Projekt költségek:") is not read with a second one.
    QStringView caption(caption_);
    if (caption.endsWith(u':')) caption.chop(1);
    setAccessibleName(caption.trimmed().toString() + QStringLiteral(": ") + text);
}

QVBoxLayout* makeRecordCounter(QWidget* parent, const QString& caption, QLabel*& label1, CounterLabel*& label2) {
    label1 = new QLabel(caption, parent);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setAlignment(Qt::AlignCenter);
    label2 = new CounterLabel(caption, parent);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setAlignment(Qt::AlignCenter);
    QFont bold = label2->font();
    bold.setBold(true);
    label2->setFont(bold);
    // The layout is returned without a parent; the caller has to put it into a window's layout.
    auto* counter = new QVBoxLayout;
    counter->setSpacing(0);
    counter->addWidget(label1, 0, Qt::AlignHCenter);
    counter->addWidget(label2, 0, Qt::AlignHCenter);
    return counter;
}

void centerOnScreen(QWidget* window) {
    if (QScreen* screen = screenForWindow(window)) {
        // move() places the frame's corner, not the content's, so the frame is counted in. A frame
        // of 800 by 600 on an area of 1920 by 1040 starting at 0,0 goes to 560,220.
        const QSize frame = window->size().grownBy(windowFrameMargins(window));
        window->move(frameCentred(frame, screen->availableGeometry()).topLeft());
    }
}

bool leftForAnotherControl(QEvent* event) {
    if (event->type() != QEvent::FocusOut) return false;
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    // Focus lost to another window or to a popup, such as a context menu, comes back, so it does
    // not count as leaving the input.
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

bool swallowEscape(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) return false;
    // An accepted key does not travel on to the parent, where a QDialog would close on Escape.
    event->accept();
    return true;
}

QIcon magnifierIcon() {
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1d, 0x2a, 0x36), 2));
    p.setBrush(QColor(0xd8, 0xe8, 0xf8));
    p.drawEllipse(QRectF(2.5, 2.5, 10, 10));
    p.setPen(QPen(QColor(0x1d, 0x2a, 0x36), 3, Qt::SolidLine, Qt::RoundCap));
    // The circle's edge crosses the diagonal near 11,11, so the handle's round end at 12,12 joins
    // it without a gap.
    p.drawLine(QPointF(12, 12), QPointF(17.5, 17.5));
    return QIcon(pm);
}

QToolButton* makeToolButton(QWidget* parent, const char* name, const QString& text, const QString& hint,
                            bool bold) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    if (bold) {
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
    }
    // The name comes from the hint because the text may be empty, as it is for the search button.
    b->setAccessibleName(hintShort(hint));
    // Tab reaches the button, but a click leaves the focus in the input being edited.
    b->setFocusPolicy(Qt::TabFocus);
    setHint(b, hint);
    return b;
}

QToolButton* makeSearchButton(QWidget* parent) {
    auto* b = makeToolButton(parent, "SpeedButton1", QString(),
                             QStringLiteral("Keresés|Adatok keresése név alapján !"), false);
    b->setIcon(magnifierIcon());
    return b;
}

}  // namespace zormina
