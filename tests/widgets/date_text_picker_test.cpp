// The date pickers of stored date texts: which stored texts they can show, and the "no date" state
// that keeps a stored text that is no date.
#include "date_text_picker.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "input_rules.h"

using namespace zormina;

class DateTextPickerTest : public QObject {
    Q_OBJECT
private slots:
    void storedTexts_data();
    void storedTexts();
    void storedDateShowsAndStoresItsDay();
    void noDateStateKeepsTheStoredTextUntilADayIsPicked();
    void tabGoesOnFromEveryState_data();
    void tabGoesOnFromEveryState();
};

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
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* picker = new DateTextPicker(&window);
    auto* after = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    layout->addWidget(picker);
    layout->addWidget(after);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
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

QTEST_MAIN(DateTextPickerTest)
#include "date_text_picker_test.moc"
