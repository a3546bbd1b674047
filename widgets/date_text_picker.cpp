#include "date_text_picker.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>

#include "input_rules.h"

namespace zormina {

// The day below the first one a picker offers stands for "no date".
QDate firstPickerDate() { return QDate(101, 1, 1); }
QDate lastPickerDate() { return QDate(9999, 12, 31); }

namespace {
QDate noDateDay() { return firstPickerDate().addDays(-1); }
}  // namespace

std::optional<QDate> pickerDateOf(const QString& stored) {
    const auto date = dateOfText(stored);
    if (!date || *date < firstPickerDate() || *date > lastPickerDate()) return std::nullopt;
    return date;
}

DateTextPicker::DateTextPicker(QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
    setCalendarPopup(true);
    setDateRange(noDateDay(), lastPickerDate());
    calendarWidget()->installEventFilter(this);
    // A day picked by the user ends the "no date" state for good.
    connect(this, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (d != noDateDay() && !specialValueText().isEmpty()) {
            setSpecialValueText(QString());
            setToolTip(QString());
        }
    });
}

QString DateTextPicker::noDateText() { return QStringLiteral("nincs dátum"); }

void DateTextPicker::setNow() {
    setSpecialValueText(QString());
    setToolTip(QString());
    setDateTime(QDateTime::currentDateTime());
}

void DateTextPicker::showStored(const QString& stored) {
    if (const auto date = pickerDateOf(stored)) {
        setSpecialValueText(QString());
        setToolTip(QString());
        setDate(*date);
        return;
    }
    const QString shown = trimText(stored).isEmpty() ? noDateText() : stored;
    setSpecialValueText(shown);
    setToolTip(trimText(stored).isEmpty()
                   ? QStringLiteral("Nincs tárolt dátum; tároláskor így marad, amíg dátumot nem választ !")
                   : QStringLiteral("A tárolt szöveg (%1) nem dátum; tároláskor változatlan marad, amíg dátumot "
                                    "nem választ !")
                         .arg(stored));
    // The special text shows only while the value is the very first moment of the range.
    setDateTime(minimumDateTime());
}

bool DateTextPicker::hasDate() const { return date() != noDateDay(); }

std::optional<QString> DateTextPicker::storeText() const {
    if (!hasDate()) return std::nullopt;
    return dateText(date());
}

void DateTextPicker::stepBy(int steps) {
    // From "no date" the arrows start at today rather than at the first day of the range.
    if (!hasDate()) {
        setDate(QDate::currentDate());
        return;
    }
    QDateEdit::stepBy(steps);
}

bool DateTextPicker::event(QEvent* event) {
    // A picker is one stop for Tab and Shift+Tab, as any input, whatever it shows: the date edit would
    // walk its year, month and day first (and keep the focus for ever on a "no date" text). The
    // arrow keys still move between the parts.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const bool next = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            QWidget::focusNextPrevChild(next);
            return true;
        }
    }
    return QDateEdit::event(event);
}

bool DateTextPicker::eventFilter(QObject* watched, QEvent* event) {
    // The calendar opens on the current month while no date is shown.
    if (watched == calendarWidget() && event->type() == QEvent::Show && !hasDate()) {
        const QDate today = QDate::currentDate();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    return QDateEdit::eventFilter(watched, event);
}

}  // namespace zormina
