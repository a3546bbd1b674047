// The date pickers of stored date texts: which stored texts they can show, the "no date" state that
// keeps a stored text that is no date, and the calendar: Hungarian, from Monday, wholly on the screen.
#include "date_text_picker.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "input_rules.h"
#include "style.h"

using namespace zormina;

class DateTextPickerTest : public QObject {
    Q_OBJECT
private slots:
    // With the program's style, whose frames and padding the calendar must make room for.
    void initTestCase() { QVERIFY(applyVisualStyle(*qApp)); }
    void storedTexts_data();
    void storedTexts();
    void storedDateShowsAndStoresItsDay();
    void noDateStateKeepsTheStoredTextUntilADayIsPicked();
    void typingADay_data();
    void typingADay();
    void tabGoesOnFromEveryState_data();
    void tabGoesOnFromEveryState();
    void calendarSpeaksHungarianWhateverTheSystemLanguage();
    void calendarLiesWhollyOnTheScreen_data();
    void calendarLiesWhollyOnTheScreen();
};

namespace {

QTableView* daysOf(QCalendarWidget* calendar) {
    auto* days = calendar->findChild<QTableView*>();
    if (!days) qFatal("the calendar has no days");
    return days;
}

// Opens the calendar as a person does: with the mouse on the arrow, or with a key.
void openCalendar(DateTextPicker* picker, const QString& way) {
    picker->setFocus(Qt::OtherFocusReason);
    if (way == QLatin1String("arrow"))
        QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() - 6, picker->height() / 2));
    else if (way == QLatin1String("F4"))
        QTest::keyClick(picker, Qt::Key_F4);
    else
        QTest::keyClick(picker, Qt::Key_Down, Qt::AltModifier);
}

}  // namespace

void DateTextPickerTest::storedTexts_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QDate>("day");  // invalid: no day the picker can show
    QTest::newRow("date text") << "2024.05.10" << QDate(2024, 5, 10);
    QTest::newRow("leap day") << "2024.02.29" << QDate(2024, 2, 29);
    QTest::newRow("short parts") << "19.8.5" << QDate(2019, 8, 5);
    QTest::newRow("blank before") << " 2019.08.05" << QDate(2019, 8, 5);
    QTest::newRow("no such day") << "2019.13.45" << QDate();
    QTest::newRow("no leap day") << "2023.02.29" << QDate();
    QTest::newRow("other form") << "2019-08-05" << QDate();
    QTest::newRow("empty") << "" << QDate();
    QTest::newRow("before the range") << "0050.01.01" << QDate();
}

void DateTextPickerTest::storedTexts() {
    QFETCH(QString, stored);
    QFETCH(QDate, day);
    const auto got = pickerDateOf(stored);
    QCOMPARE(got.has_value(), day.isValid());
    if (got) QCOMPARE(*got, day);
}

void DateTextPickerTest::storedDateShowsAndStoresItsDay() {
    DateTextPicker picker;
    QCOMPARE(picker.displayFormat(), QString("yyyy.MM.dd"));
    picker.showStored("2024.05.10");
    QVERIFY(picker.hasDate());
    QCOMPARE(picker.text(), QString("2024.05.10"));
    QCOMPARE(picker.storeText(), std::optional<QString>("2024.05.10"));
    picker.setNow();
    QCOMPARE(picker.date(), QDate::currentDate());
    QCOMPARE(picker.storeText(), std::optional<QString>(todayText()));
}

void DateTextPickerTest::noDateStateKeepsTheStoredTextUntilADayIsPicked() {
    DateTextPicker picker;
    picker.show();
    picker.setNow();  // a time of day as well, as at every showing
    picker.showStored("2019.13.45");
    QVERIFY(!picker.hasDate());
    QCOMPARE(picker.text(), QString("2019.13.45"));
    QVERIFY(picker.toolTip().contains("2019.13.45"));
    QVERIFY(!picker.storeText().has_value());
    // Leaving it untouched keeps the state.
    picker.setFocus();
    QTest::keyClick(&picker, Qt::Key_Tab);
    QVERIFY(!picker.storeText().has_value());

    // The arrow key picks today, and the hint goes.
    QTest::keyClick(&picker, Qt::Key_Up);
    QVERIFY(picker.hasDate());
    QCOMPARE(picker.storeText(), std::optional<QString>(todayText()));
    QVERIFY(picker.toolTip().isEmpty());
    QCOMPARE(picker.text(), todayText());

    // No stored text at all.
    picker.showStored("");
    QVERIFY(!picker.hasDate());
    QCOMPARE(picker.text(), DateTextPicker::noDateText());
    // A day picked in the calendar.
    picker.calendarWidget()->setSelectedDate(QDate(2024, 6, 1));
    emit picker.calendarWidget()->clicked(QDate(2024, 6, 1));
    QCOMPARE(picker.storeText(), std::optional<QString>("2024.06.01"));
}

void DateTextPickerTest::typingADay_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");  // the special text of a filter that has no day
    QTest::addColumn<QString>("typed");
    QTest::newRow("a day") << "2020.05.05" << QString() << "2024.03.02";
    QTest::newRow("a day, without the zeros") << "2020.05.05" << QString() << "2024.3.2";
    QTest::newRow("a day, without the dots") << "2020.05.05" << QString() << "20240302";
    QTest::newRow("a day over the last day of a month") << "2020.12.31" << QString() << "2024.03.02";
    QTest::newRow("nothing") << "" << QString() << "2024.03.02";
    QTest::newRow("a text that is no date") << "2019.13.45" << QString() << "2024.03.02";
    QTest::newRow("a filter without a day") << ""
                                            << "(nincs megadva)"
                                            << "2024.03.02";
}

namespace {

// A picker between two line edits in a window shown.
struct BetweenInputs {
    QWidget window;
    QLineEdit* before = new QLineEdit(&window);
    DateTextPicker* picker = new DateTextPicker(&window);
    QLineEdit* after = new QLineEdit(&window);
    BetweenInputs() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(picker);
        layout->addWidget(after);
        window.show();
    }
};

}  // namespace

// A day typed with the keyboard (Tab into the picker, then the day as it is written) is the day
// picked, whatever the picker showed, also no day.
void DateTextPickerTest::typingADay() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    BetweenInputs w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QLineEdit* before = w.before;
    DateTextPicker* picker = w.picker;
    QLineEdit* after = w.after;
    picker->showStored(stored);
    if (!shown.isEmpty()) picker->setSpecialValueText(shown);
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), picker);
    QTest::keyClicks(picker, typed);
    QTest::keyClick(picker, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), after);
    QCOMPARE(picker->text(), QString("2024.03.02"));
    QCOMPARE(picker->storeText(), std::optional<QString>("2024.03.02"));
    QVERIFY(picker->toolTip().isEmpty());
}

void DateTextPickerTest::tabGoesOnFromEveryState_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("a day") << "2024.06.01";
    QTest::newRow("a text that is no date") << "2019.13.45";
    QTest::newRow("nothing") << "";
}

void DateTextPickerTest::tabGoesOnFromEveryState() {
    // The picker is one stop for Tab and for Shift+Tab, whatever it shows; the arrow keys move between
    // the parts of a day.
    QFETCH(QString, stored);
    BetweenInputs w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QLineEdit* before = w.before;
    DateTextPicker* picker = w.picker;
    QLineEdit* after = w.after;
    picker->showStored(stored);
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), picker);
    QTest::keyClick(picker, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), after);
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), picker);
    QTest::keyClick(picker, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), before);
    const bool day = !stored.isEmpty() && stored != "2019.13.45";
    QCOMPARE(picker->storeText().has_value(), day);
    if (!day) return;

    // The arrow keys move the cursor from the year on to the month, whose day Up changes; the focus
    // stays.
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(picker->currentSection(), QDateTimeEdit::YearSection);
    for (int i = 0; i < 8 && picker->currentSection() == QDateTimeEdit::YearSection; ++i)
        QTest::keyClick(picker, Qt::Key_Right);
    QCOMPARE(picker->currentSection(), QDateTimeEdit::MonthSection);
    QTest::keyClick(picker, Qt::Key_Up);
    QCOMPARE(picker->storeText(), std::optional<QString>("2024.07.01"));
    QCOMPARE(QApplication::focusWidget(), picker);
}

void DateTextPickerTest::calendarSpeaksHungarianWhateverTheSystemLanguage() {
    const QLocale system;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    DateTextPicker picker;
    QLocale::setDefault(system);
    picker.showStored("2024.12.10");
    picker.show();
    QVERIFY(QTest::qWaitForWindowActive(&picker));
    openCalendar(&picker, "F4");
    QCalendarWidget* calendar = picker.calendarWidget();
    QTRY_VERIFY(calendar->isVisible());

    // Its month and the names of the days, the week from Monday.
    auto* month = calendar->findChild<QToolButton*>("qt_calendar_monthbutton");
    QVERIFY(month);
    QCOMPARE(month->text(), QString("december"));
    QVERIFY(month->menu());
    QCOMPARE(month->menu()->actions().first()->text(), QString("január"));
    QAbstractItemModel* days = daysOf(calendar)->model();
    QStringList names;
    for (int c = 0; c < days->columnCount(); ++c) names << days->index(0, c).data().toString();
    QCOMPARE(names, QStringList({"H", "K", "Sze", "Cs", "P", "Szo", "V"}));
    // 1 December 2024 was a Sunday: the first week runs from Monday 25 November.
    QCOMPARE(days->index(1, 0).data().toString(), QString("25"));
    QCOMPARE(days->index(1, 6).data().toString(), QString("1"));

    // A day clicked is the picker's day, and the calendar closes.
    QTableView* view = daysOf(calendar);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(days->index(3, 2)).center());
    QCOMPARE(picker.storeText(), std::optional<QString>("2024.12.11"));
    QTRY_VERIFY(!calendar->isVisible());
}

void DateTextPickerTest::calendarLiesWhollyOnTheScreen_data() {
    QTest::addColumn<Qt::Alignment>("place");  // where the picker's window lies on the screen
    QTest::addColumn<QString>("way");          // how the calendar is opened
    QTest::newRow("top left, arrow") << Qt::Alignment(Qt::AlignTop | Qt::AlignLeft) << "arrow";
    QTest::newRow("top right, F4") << Qt::Alignment(Qt::AlignTop | Qt::AlignRight) << "F4";
    QTest::newRow("bottom left, Alt+Down") << Qt::Alignment(Qt::AlignBottom | Qt::AlignLeft) << "Alt+Down";
    QTest::newRow("bottom right, arrow") << Qt::Alignment(Qt::AlignBottom | Qt::AlignRight) << "arrow";
}

void DateTextPickerTest::calendarLiesWhollyOnTheScreen() {
    QFETCH(Qt::Alignment, place);
    QFETCH(QString, way);
    QWidget window;
    auto* picker = new DateTextPicker(&window);
    picker->setFixedWidth(120);
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(picker);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QRect available = window.screen()->availableGeometry();
    QRect frame = window.frameGeometry();
    if (place & Qt::AlignRight)
        frame.moveRight(available.right());
    else
        frame.moveLeft(available.left());
    if (place & Qt::AlignBottom)
        frame.moveBottom(available.bottom());
    else
        frame.moveTop(available.top());
    window.move(frame.topLeft());
    QTRY_COMPARE(window.frameGeometry(), frame);
    picker->showStored("2025.03.12");  // six weeks of days shown

    openCalendar(picker, way);
    QCalendarWidget* calendar = picker->calendarWidget();
    QTRY_VERIFY(calendar->isVisible());
    const QRect popup = calendar->window()->frameGeometry();
    QVERIFY2(
        available.contains(popup),
        qPrintable(
            QString("%1,%2 %3x%4").arg(popup.x()).arg(popup.y()).arg(popup.width()).arg(popup.height())));
    // Beside the picker, never over it: below, or above where there is no room below.
    const QRect pickerRect(picker->mapToGlobal(QPoint(0, 0)), picker->size());
    if (place & Qt::AlignBottom)
        QVERIFY(popup.bottom() < pickerRect.top());
    else
        QVERIFY(popup.top() > pickerRect.bottom());
    // Every day and every name of a day in sight, each with the room of its text.
    QTableView* view = daysOf(calendar);
    const int rows = view->model()->rowCount();
    QCOMPARE(rows, 7);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            const QModelIndex day = view->model()->index(r, c);
            const QRect shown = view->visualRect(day).intersected(view->viewport()->rect());
            const QSize text = view->fontMetrics().size(0, day.data().toString());
            QVERIFY2(
                shown.height() >= text.height() && shown.width() >= text.width(),
                qPrintable(QString("row %1, column %2: %3 pixels high").arg(r).arg(c).arg(shown.height())));
        }
    }
    QTest::keyClick(calendar, Qt::Key_Escape);
    QTRY_VERIFY(!calendar->isVisible());
}

QTEST_MAIN(DateTextPickerTest)
#include "date_text_picker_test.moc"
