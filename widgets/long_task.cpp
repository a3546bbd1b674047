/*
 * Shows progress for work that runs in the GUI thread and calls step() as it goes. The window
 * first appears inside a step() made after the delay, so a short task shows only the wait cursor.
 * Cancelling merely sets a flag, which the worker learns from step()'s result; it has to stop by
 * itself.
 */
#include "long_task.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "window_parts.h"

namespace zormina {

namespace {
int showDelay = 500;
constexpr int kEventInterval = 50;
}  // namespace

void LongTask::setShowDelayForTests(int ms) { showDelay = ms; }

LongTask::LongTask(QWidget* parent, const QString& what) : parent_(parent), what_(what) {
    clock_.start();
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

LongTask::~LongTask() {
    if (window_) {
        window_->hide();
        // Deletes the label, bar and button too, as they are its children.
        delete window_;
    }
    QApplication::restoreOverrideCursor();
}

void LongTask::show() {
    window_ = new QDialog(parent_ ? parent_->window() : nullptr, kDialogFrame);
    window_->setObjectName(QStringLiteral("LongTaskWindow"));
    window_->setWindowTitle(QStringLiteral("Folyamatban"));
    window_->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(window_);
    label_ = new QLabel(what_, window_);
    label_->setObjectName(QStringLiteral("LongTaskText"));
    bar_ = new QProgressBar(window_);
    bar_->setObjectName(QStringLiteral("LongTaskProgress"));
    bar_->setAccessibleName(QStringLiteral("Haladás"));
    auto* cancel = new QPushButton(QStringLiteral("Mégse"), window_);
    cancel->setObjectName(QStringLiteral("LongTaskCancel"));
    QObject::connect(cancel, &QPushButton::clicked, window_, [this] { cancelled_ = true; });
    // Esc or the frame's close button stand for "Mégse"; the window itself stays until the end.
    QObject::connect(window_, &QDialog::rejected, window_, [this] {
        // QDialog has already hidden itself when rejected arrives, hence the show() below.
        cancelled_ = true;
        window_->show();
    });
    layout->addWidget(label_);
    layout->addWidget(bar_);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    window_->resize(360, window_->sizeHint().height());
    window_->show();
    cancel->setFocus();
}

bool LongTask::step(qint64 done, qint64 total) {
    const qint64 now = clock_.elapsed();
    // Events run at most once per 50 ms, so step() can be called for very small pieces of work; a
    // cancel already noted is still reported.
    if (lastEvents_ >= 0 && now - lastEvents_ < kEventInterval) return !cancelled_;
    if (!window_ && now < showDelay) return !cancelled_;
    if (!window_) show();
    if (total > 0) {
        bar_->setRange(0, 1000);
        // Scaled to thousandths because a qint64 total may not fit the bar's int range: 3 of 8
        // gives 375, and done beyond total stays at 1000.
        bar_->setValue(int(std::clamp<qint64>(done * 1000 / total, 0, 1000)));
    } else {
        // An empty range makes the bar show activity without a percentage.
        bar_->setRange(0, 0);
    }
    lastEvents_ = now;
    QApplication::processEvents();
    return !cancelled_;
}

void LongTask::setText(const QString& what) {
    // Kept even without a window, as show() takes its first text from here.
    what_ = what;
    if (label_) label_->setText(what);
}

bool LongTask::cancelled() const { return cancelled_; }

}  // namespace zormina
