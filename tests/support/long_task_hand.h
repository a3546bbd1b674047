// A person's hand on the progress window of long work: presses "Mégse" once the window shows and
// the test's condition holds (the work has gone some way), as a person does in the middle of it.
#pragma once

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "long_task.h"

namespace zormina::test {

// The progress window that shows; nullptr when none does.
inline QWidget* visibleLongTaskWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("LongTaskWindow") && w->isVisible()) return w;
    return nullptr;
}

// The value of a progress window's bar, from 0 to its maximum (0 while the total is unknown).
inline int longTaskBar(QWidget* window) {
    auto* bar = window->findChild<QProgressBar*>(QStringLiteral("LongTaskProgress"));
    return bar ? bar->value() : -1;
}

class PressCancelOfLongTask {
  public:
    // when: checked while the window shows; true presses "Mégse" (once). Empty: at once.
    explicit PressCancelOfLongTask(std::function<bool(QWidget* window)> when = {}) : when_(std::move(when)) {
        LongTask::setShowDelayForTests(0);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* w = visibleLongTaskWindow();
            if (!w || pressed_) return;
            shown_ = true;
            title_ = w->windowTitle();
            if (when_ && !when_(w)) return;
            auto* cancel = w->findChild<QPushButton*>(QStringLiteral("LongTaskCancel"));
            if (!cancel || cancel->text() != QStringLiteral("Mégse")) return;
            QTest::mouseClick(cancel, Qt::LeftButton);
            pressed_ = true;
        });
        timer_.start();
    }
    ~PressCancelOfLongTask() { LongTask::setShowDelayForTests(-1); }

    bool shown() const { return shown_; }
    bool pressed() const { return pressed_; }
    QString title() const { return title_; }

  private:
    std::function<bool(QWidget*)> when_;
    QTimer timer_;
    bool shown_ = false;
    bool pressed_ = false;
    QString title_;
};

}  // namespace zormina::test
