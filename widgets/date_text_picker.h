#pragma once

#include <QDate>
#include <QDateEdit>
#include <QString>
#include <optional>

namespace zormina {

// The day a stored date text stands for, when a date picker can show it; nothing for NULL, an empty
// text, a text that is no date, or a day outside the picker's range.
std::optional<QDate> pickerDateOf(const QString& stored);

// The earliest and latest day a date picker shows.
QDate firstPickerDate();
QDate lastPickerDate();

// The date picker of a date stored as date text (a project's planned dates, a booking's use and
// record dates), showing yyyy.MM.dd, with a calendar to pick from.
//
// A stored text that is no date it can show (see pickerDateOf) puts it into the "no date" state:
// it shows the stored text (or "nincs dátum" for none) with a hint, and storeText() gives nothing,
// so the stored text is left as it is. Picking a day, from the calendar, with the arrow keys or by
// typing, ends that state.
//
// A day is typed as it is written, with or without its dots and zeros (2024.03.02, 2024.3.2,
// 20240302), also where no day is shown.
//
// Tab and Shift+Tab stop once at the picker; the arrow keys move between its year, month and day.
// The calendar (opened with its arrow, F4 or Alt+Down) shows Hungarian month and day names, the
// week from Monday, whatever the system's language, and lies wholly on the screen.
class DateTextPicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DateTextPicker(QWidget* parent = nullptr);

    // The current date and time, as on a new row.
    void setNow();
    // A stored date text.
    void showStored(const QString& stored);
    // False in the "no date" state.
    bool hasDate() const;
    // The date text of the chosen day; nothing in the "no date" state.
    std::optional<QString> storeText() const;

    static QString noDateText();

    // Opens the calendar, as a press of the arrow does.
    void openCalendar();

protected:
    void stepBy(int steps) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Gives the calendar the size its rows need and puts it below the picker (above it where there
    // is no room below), inside the screen.
    void fitCalendar();

    // The last digit typed filled a part and moved on to the next one.
    bool wentOn_ = false;
};

}  // namespace zormina
