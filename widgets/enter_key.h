#pragma once

#include <QObject>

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
EnterKeyRule* installEnterKeyRule(QWidget* window, bool includeMemos = false);

}  // namespace zormina
