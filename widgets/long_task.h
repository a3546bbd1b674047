#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QtGlobal>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace zormina {

// The progress window of a long action: what is being done, how far, and "Mégse". It shows only
// once the action takes longer than about half a second, and keeps the program painted meanwhile.
class LongTask {
public:
    LongTask(QWidget* parent, const QString& what);  // starts the clock and the wait cursor
    ~LongTask();                                       // closes the window, restores the cursor
    LongTask(const LongTask&) = delete;
    LongTask& operator=(const LongTask&) = delete;
    // done of total (total <= 0: unknown). Returns false once "Mégse" was pressed. Cheap: call it
    // often; it shows the window after about 0.5 s and then keeps the program painted (processes
    // events, at most every ~50 ms).
    bool step(qint64 done, qint64 total);
    void setText(const QString& what);
    bool cancelled() const;
    // Tests: show the window at the first step instead of after the delay (0 = at once).
    static void setShowDelayForTests(int ms);

private:
    void show();

    QPointer<QWidget> parent_;
    QString what_;
    QElapsedTimer clock_;
    qint64 lastEvents_ = -1;
    bool cancelled_ = false;
    QPointer<QDialog> window_;
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

}  // namespace zormina
