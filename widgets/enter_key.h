#pragma once

#include <QObject>

class QWidget;

namespace zormina {

// Enter in an input field moves the focus to the next control in tab order, as Tab does.
// Buttons keep Enter as a press; memos keep it as a new line unless installEnterKeyRule is told
// to include them.
class EnterKeyRule : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool includeMemos = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Installs the rule on every input control of window (present now); returns the filter.
EnterKeyRule* installEnterKeyRule(QWidget* window, bool includeMemos = false);

}  // namespace zormina
