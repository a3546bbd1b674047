#pragma once

#include <QObject>

class QLineEdit;
class QWidget;

namespace zormina {

// Enter in an input field (a line edit, combo box, date picker or check box) moves the focus to the
// next control in tab order, as Tab does. Enter on a focused button presses it, as Space does.
// Memos keep Enter as a new line unless installEnterKeyRule is told to include them.
class EnterKeyRule : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool includeMemos = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Installs the rule on every input control and button of window (present now); returns the filter.
// Its one-line inputs (line edits, and the text of combo boxes) also stay on one line: a line break
// or a tab typed or pasted into one becomes a space, as it shows there, so that what is stored is
// what the user sees.
EnterKeyRule* installEnterKeyRule(QWidget* window, bool includeMemos = false);

// The one-line rule of installEnterKeyRule for one line edit.
void keepOnOneLine(QLineEdit* edit);

}  // namespace zormina
