#pragma once

// Long work on the window's own thread (an import, a PDF, a print, a backup): the wait pointer at
// once and, once the work takes longer than about half a second, a small modal window that says
// what is being done, how far it is, and offers "Mégse". The work calls step() as it goes; step()
// keeps the program painted and tells whether the user has pressed "Mégse".
//
//     LongTask task(this, QStringLiteral("Importálás..."));
//     for (qint64 i = 0; i < n; ++i) {
//         if (!task.step(i, n)) break;   // "Mégse": stop where a defined state is reached
//         ...
//     }
//
// Esc and closing the window do what "Mégse" does, as in Qt's own progress dialogs: the user who
// asks the window to go away asks the work to stop. The work itself decides where it stops, so
// nothing ends half done.

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include "wait_cursor.h"

class QWidget;

namespace zormina {

class LongTaskWindow;

class LongTask {
  public:
    LongTask(QWidget* parent, const QString& what);  // starts the clock and the wait cursor
    ~LongTask();                                     // closes the window, restores the cursor
    LongTask(const LongTask&) = delete;
    LongTask& operator=(const LongTask&) = delete;

    // done of total (total <= 0: unknown). Returns false once "Mégse" was pressed. Cheap: call it
    // often; it shows the window after about 0.5 s and then keeps the program painted (processes
    // events, at most every ~50 ms).
    bool step(qint64 done, qint64 total);
    void setText(const QString& what);
    bool cancelled() const { return cancelled_; }
    // The window, while it shows; nullptr before.
    QWidget* window() const;

    // Tests: show the window at the first step instead of after the delay (0 = at once; below 0:
    // the normal delay again).
    static void setShowDelayForTests(int ms);

  private:
    friend class LongTaskWindow;
    void cancel();
    void show();

    WaitCursor wait_;
    QPointer<QWidget> parent_;
    QString what_;
    QElapsedTimer clock_;
    QElapsedTimer sinceEvents_;
    QPointer<LongTaskWindow> window_;
    bool cancelled_ = false;
};

}  // namespace zormina
