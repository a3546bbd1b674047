#include "date_text_picker.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <algorithm>

#include "input_rules.h"
#include "screen_fit.h"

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
    // The calendar speaks Hungarian and starts its weeks on Monday, whatever the system's language.
    QCalendarWidget* calendar = calendarWidget();
    calendar->setLocale(QLocale(QLocale::Hungarian, QLocale::Hungary));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->installEventFilter(this);
    calendar->window()->installEventFilter(this);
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

void DateTextPicker::openCalendar() {
    if (isReadOnly() || !isEnabled()) return;
    // The date edit opens its calendar when its arrow is pressed.
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.editable = true;
    option.frame = true;
    option.subControls = QStyle::SC_All;
    const QPointF arrow =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this).center();
    QMouseEvent press(QEvent::MouseButtonPress, arrow, mapToGlobal(arrow), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QDateEdit::mousePressEvent(&press);
    QMouseEvent release(QEvent::MouseButtonRelease, arrow, mapToGlobal(arrow), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QDateEdit::mouseReleaseEvent(&release);
}

void DateTextPicker::fitCalendar() {
    QCalendarWidget* calendar = calendarWidget();
    QWidget* popup = calendar->window();
    // Every row and column of days at its full size: the style's frames and padding are more than
    // the calendar counts on. A row is never lower than the section its header allows, nor a column
    // narrower. The calendar shares what it grows by between its bar and its days, so it grows until
    // the days have their room.
    if (auto* days = calendar->findChild<QTableView*>(); days && days->model()) {
        const QAbstractItemView* cells = days;
        int height = 0, width = 0;
        for (int r = 0; r < days->model()->rowCount(); ++r)
            height += std::max(cells->sizeHintForRow(r), days->verticalHeader()->minimumSectionSize());
        for (int c = 0; c < days->model()->columnCount(); ++c)
            width += std::max(cells->sizeHintForColumn(c), days->horizontalHeader()->minimumSectionSize());
        for (int i = 0; i < 4; ++i) {
            const QSize missing(std::max(0, width - days->viewport()->width()),
                                std::max(0, height - days->viewport()->height()));
            if (missing.isNull()) break;
            popup->resize(popup->size() + missing);
        }
    }
    const QSize size = popup->size();
    // Below the picker, or above it when there is no room below; wholly on the screen either way.
    const QPoint below = mapToGlobal(QPoint(0, height()));
    QScreen* screen = QGuiApplication::screenAt(below);
    if (!screen) screen = this->screen();
    const QRect available = screen->availableGeometry();
    QRect place(below, size);
    if (place.bottom() > available.bottom()) {
        const QRect above(mapToGlobal(QPoint(0, -size.height())), size);
        const int roomBelow = available.bottom() - below.y(), roomAbove = above.bottom() - available.top();
        if (above.top() >= available.top() || roomBelow < roomAbove) place = above;
    }
    place = frameInside(place, available);
    popup->resize(place.size());
    popup->move(place.topLeft());
}

bool DateTextPicker::event(QEvent* event) {
    // A picker is one stop for Tab and Shift+Tab, as any input, whatever it shows: the date edit would
    // walk its year, month and day first (and keep the focus for ever on a "no date" text). The
    // arrow keys still move between the parts; F4 and Alt+Down open the calendar, as a drop-down list.
    if (event->type() == QEvent::FocusIn) wentOn_ = false;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool alt = key->modifiers() & Qt::AltModifier;
        if ((key->key() == Qt::Key_F4 && !alt) || (key->key() == Qt::Key_Down && alt)) {
            openCalendar();
            return true;
        }
        const bool typed = !isReadOnly() && !key->text().isEmpty() && key->text().at(0).isPrint() &&
                           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        const bool digit = typed && key->text().at(0).isDigit();
        // A day typed while no day is shown is typed from its year on, as into a picker that shows
        // one: the date edit would put the digits after the text that stands for no day.
        if (digit && !hasDate()) {
            setDate(QDate::currentDate());
            setSelectedSection(QDateTimeEdit::YearSection);
        }
        // A day is typed as it is written, with its dots: the date edit goes on to the next part by
        // itself when a part is full, and the dot typed then would skip a part (2024.03.02 gave the
        // 3rd of the month shown).
        const bool dot = typed && key->text() == QLatin1String(".");
        if (dot && wentOn_) {
            wentOn_ = false;
            return true;
        }
        if (typed) {
            const Section before = currentSection();
            const bool handled = QDateEdit::event(event);
            wentOn_ = digit && currentSection() != before;
            return handled;
        }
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
    if (watched == calendarWidget()->window() && event->type() == QEvent::Show) fitCalendar();
    // The calendar opens on the current month while no date is shown.
    if (watched == calendarWidget() && event->type() == QEvent::Show && !hasDate()) {
        const QDate today = QDate::currentDate();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    return QDateEdit::eventFilter(watched, event);
}

}  // namespace zormina
