// The progress window of long work: it shows only for work that lasts, says what is done and how
// far, keeps the other windows painted but closed to input, and "Mégse" (or Esc) stops the work.
#include "long_task.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "long_task_hand.h"

using namespace zormina;
using namespace zormina::test;

namespace {

// A window of the program behind the work, counting its paints and the clicks it gets.
class Behind : public QWidget {
  public:
    Behind() {
        button = new QPushButton(QStringLiteral("Gomb"), this);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        resize(300, 200);
    }
    QPushButton* button;
    int paints = 0;
    int clicks = 0;

  protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// Work of a known number of pieces, each taking a little time; returns the pieces done.
qint64 work(LongTask& task, qint64 pieces, int msEach, const std::function<void(qint64)>& each = {}) {
    qint64 done = 0;
    for (; done < pieces; ++done) {
        if (!task.step(done, pieces)) break;
        QTest::qSleep(msEach);
        if (each) each(done);
    }
    return done;
}

}  // namespace

class LongTaskTest : public QObject {
    Q_OBJECT
  private slots:
    void shortWorkShowsOnlyTheWaitPointer();
    void cancelStopsTheWorkInTheMiddle();
    void escapeDoesWhatCancelDoes();
    void keysOnTheFocusedCancelPressIt_data();
    void keysOnTheFocusedCancelPressIt();
    void otherWindowsArePaintedButTakeNoInput();
};

void LongTaskTest::shortWorkShowsOnlyTheWaitPointer() {
    QVERIFY(!QApplication::overrideCursor());
    {
        LongTask task(nullptr, QStringLiteral("Rövid munka"));
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QCOMPARE(work(task, 20, 5), qint64(20));
        QVERIFY(!task.window());
        QVERIFY(!visibleLongTaskWindow());
        QVERIFY(!task.cancelled());
    }
    QVERIFY(!QApplication::overrideCursor());
}

void LongTaskTest::cancelStopsTheWorkInTheMiddle() {
    Behind behind;
    behind.show();
    QVERIFY(QTest::qWaitForWindowExposed(&behind));
    int barSeen = -1;
    QString textSeen;
    PressCancelOfLongTask hand([&](QWidget* w) {
        barSeen = longTaskBar(w);
        textSeen = w->findChild<QLabel*>(QStringLiteral("LongTaskText"))->text();
        return barSeen >= 300;  // of 1000: a third of the way
    });
    qint64 done;
    {
        LongTask task(&behind, QStringLiteral("Mentés PDF fájlba..."));
        done = work(task, 200, 2);
        QVERIFY(task.cancelled());
        QVERIFY(!task.step(done, 200));  // stays cancelled
        // After "Mégse" the window stays, says it stops, and offers nothing more.
        QWidget* w = visibleLongTaskWindow();
        QVERIFY(w);
        QVERIFY(!w->findChild<QPushButton*>(QStringLiteral("LongTaskCancel"))->isEnabled());
    }
    QVERIFY(hand.pressed());
    QCOMPARE(hand.title(), QStringLiteral("Mentés PDF fájlba..."));
    QCOMPARE(textSeen, QStringLiteral("Mentés PDF fájlba..."));
    QVERIFY(done > 50 && done < 200);
    QVERIFY(!visibleLongTaskWindow());
    QVERIFY(!QApplication::overrideCursor());
}

void LongTaskTest::escapeDoesWhatCancelDoes() {
    LongTask::setShowDelayForTests(0);
    LongTask task(nullptr, QStringLiteral("Importálás"));
    QVERIFY(task.step(0, 0));
    QWidget* w = task.window();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->objectName(), QStringLiteral("LongTaskWindow"));
    auto* cancel = w->findChild<QPushButton*>(QStringLiteral("LongTaskCancel"));
    QCOMPARE(cancel->text(), QStringLiteral("Mégse"));
    QCOMPARE(cancel->accessibleName(), QStringLiteral("Mégse"));
    QVERIFY(!w->findChild<QProgressBar*>(QStringLiteral("LongTaskProgress"))->accessibleName().isEmpty());
    // An unknown total: the bar only shows that work goes on.
    QCOMPARE(w->findChild<QProgressBar*>(QStringLiteral("LongTaskProgress"))->maximum(), 0);
    task.setText(QStringLiteral("Importálás: 2. köteg"));
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("LongTaskText"))->text(),
             QStringLiteral("Importálás: 2. köteg"));
    QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(task.cancelled());
    QVERIFY(!task.step(1, 0));
    // Closing the window is a "Mégse" too; the window stays until the work has stopped.
    QVERIFY(w->isVisible());
    LongTask::setShowDelayForTests(-1);
}

void LongTaskTest::keysOnTheFocusedCancelPressIt_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void LongTaskTest::keysOnTheFocusedCancelPressIt() {
    QFETCH(int, key);
    LongTask::setShowDelayForTests(0);
    LongTask task(nullptr, QStringLiteral("Mentés"));
    QVERIFY(task.step(0, 0));
    QWidget* w = task.window();
    QVERIFY(QTest::qWaitForWindowActive(w));
    // "Mégse" is the window's one control, and has the focus.
    auto* cancel = w->findChild<QPushButton*>(QStringLiteral("LongTaskCancel"));
    QCOMPARE(QApplication::focusWidget(), cancel);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QVERIFY(task.cancelled());
    LongTask::setShowDelayForTests(-1);
}

void LongTaskTest::otherWindowsArePaintedButTakeNoInput() {
    Behind behind;
    behind.show();
    QVERIFY(QTest::qWaitForWindowExposed(&behind));
    LongTask::setShowDelayForTests(0);
    {
        LongTask task(&behind, QStringLiteral("Nyomtatás"));
        QVERIFY(task.step(0, 10));
        QCOMPARE(QApplication::activeModalWidget(), task.window());
        QCOMPARE(task.window()->parentWidget(), &behind);
        const int paints = behind.paints;
        behind.update();
        QTest::qSleep(60);
        QVERIFY(task.step(1, 10));
        QVERIFY(behind.paints > paints);
        // A click on the window behind, as the windowing system brings it, does not reach it.
        const QPoint onButton = behind.button->geometry().center();
        QTest::mouseClick(behind.windowHandle(), Qt::LeftButton, {}, onButton);
        QTest::qSleep(60);
        QVERIFY(task.step(2, 10));
        QCOMPARE(behind.clicks, 0);
        QCOMPARE(longTaskBar(task.window()), 200);
    }
    LongTask::setShowDelayForTests(-1);
    QTest::mouseClick(behind.windowHandle(), Qt::LeftButton, {}, behind.button->geometry().center());
    QCOMPARE(behind.clicks, 1);
}

QTEST_MAIN(LongTaskTest)
#include "long_task_test.moc"
