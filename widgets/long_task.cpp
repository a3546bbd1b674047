#include "long_task.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zormina {

namespace {
constexpr int kShowDelay = 500;   // ms of work before the window shows
constexpr int kEventsEvery = 50;  // ms between two rounds of events while it shows
constexpr int kBarSteps = 1000;   // the bar's range for a known total

int& showDelay() {
    static int ms = kShowDelay;
    return ms;
}
}  // namespace

// The window of a long task: what is being done, a bar, "Mégse". Esc and closing the window press
// "Mégse"; the window stays until the work has reached the point where it stops.
class LongTaskWindow : public QDialog {
  public:
    LongTaskWindow(QWidget* parent, LongTask* task, const QString& what) : QDialog(parent), task_(task) {
        setObjectName(QStringLiteral("LongTaskWindow"));
        setWindowTitle(what);
        setAccessibleName(what);
        setWindowModality(Qt::ApplicationModal);
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);

        text_ = new QLabel(what, this);
        text_->setObjectName(QStringLiteral("LongTaskText"));
        text_->setAccessibleName(what);
        text_->setMinimumWidth(320);
        text_->setWordWrap(true);
        bar_ = new QProgressBar(this);
        bar_->setObjectName(QStringLiteral("LongTaskProgress"));
        bar_->setAccessibleName(QStringLiteral("Folyamat"));
        bar_->setRange(0, 0);
        cancel_ = new QPushButton(QStringLiteral("Mégse"), this);
        cancel_->setObjectName(QStringLiteral("LongTaskCancel"));
        cancel_->setAccessibleName(QStringLiteral("Mégse"));
        cancel_->setAutoDefault(true);
        cancel_->setDefault(true);
        connect(cancel_, &QPushButton::clicked, this, [this] { pressCancel(); });

        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(cancel_);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(text_);
        layout->addWidget(bar_);
        layout->addLayout(buttons);
        cancel_->setFocus();
    }

    void setText(const QString& what) {
        text_->setText(what);
        text_->setAccessibleName(what);
    }

    void setProgress(qint64 done, qint64 total) {
        if (total <= 0) {
            if (bar_->maximum() != 0) bar_->setRange(0, 0);
            return;
        }
        if (bar_->maximum() != kBarSteps) bar_->setRange(0, kBarSteps);
        const qint64 d = std::clamp<qint64>(done, 0, total);
        bar_->setValue(int(d * kBarSteps / total));
    }

    // Esc.
    void reject() override { pressCancel(); }

  protected:
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        pressCancel();
    }

  private:
    void pressCancel() {
        if (!task_) return;
        task_->cancel();
        cancel_->setEnabled(false);
        setText(QStringLiteral("Megszakítás..."));
    }

    LongTask* task_;
    QLabel* text_;
    QProgressBar* bar_;
    QPushButton* cancel_;
};

LongTask::LongTask(QWidget* parent, const QString& what) : parent_(parent), what_(what) { clock_.start(); }

LongTask::~LongTask() {
    if (window_) {
        window_->hide();
        delete window_.data();
    }
}

QWidget* LongTask::window() const { return window_.data(); }

void LongTask::setShowDelayForTests(int ms) { showDelay() = ms < 0 ? kShowDelay : ms; }

void LongTask::setText(const QString& what) {
    what_ = what;
    if (window_) window_->setText(what);
}

void LongTask::cancel() { cancelled_ = true; }

void LongTask::show() {
    QWidget* over = parent_ ? parent_->window() : QApplication::activeWindow();
    window_ = new LongTaskWindow(over, this, what_);
    // The pointer over the window stays one that presses "Mégse", showing that the program works.
    QApplication::changeOverrideCursor(Qt::BusyCursor);
    window_->show();
    window_->raise();
    window_->activateWindow();
    sinceEvents_.invalidate();
}

bool LongTask::step(qint64 done, qint64 total) {
    if (cancelled_) return false;
    if (!window_) {
        if (clock_.elapsed() < showDelay()) return true;
        show();
    }
    if (sinceEvents_.isValid() && sinceEvents_.elapsed() < kEventsEvery) return !cancelled_;
    window_->setProgress(done, total);
    // Paint events and the window's own input; the modal window keeps input from the others.
    QApplication::processEvents(QEventLoop::AllEvents);
    sinceEvents_.start();
    return !cancelled_;
}

}  // namespace zormina
