#include "enter_key.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

namespace zormina {

namespace {
bool isMemo(QObject* o) { return qobject_cast<QPlainTextEdit*>(o) || qobject_cast<QTextEdit*>(o); }
bool isInput(QObject* o) {
    return qobject_cast<QLineEdit*>(o) || qobject_cast<QComboBox*>(o) || qobject_cast<QAbstractSpinBox*>(o) ||
           qobject_cast<QCheckBox*>(o);
}
// Buttons that Enter presses. Our buttons are never default buttons (Enter belongs to the inputs),
// and Qt gives Enter to a focused push button only when it is one.
QAbstractButton* pressable(QObject* o) {
    if (auto* b = qobject_cast<QPushButton*>(o)) return b;
    if (auto* b = qobject_cast<QToolButton*>(o)) return b;
    return nullptr;
}
}  // namespace

bool EnterKeyRule::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter on the numeric keypad carries KeypadModifier, so that one is ignored; Enter with
        // Ctrl, Shift or Alt is not plain and passes through.
        bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (enter && plain) {
            if (QAbstractButton* button = pressable(watched)) {
                // A held key clicks only once. The event is consumed even when no click follows,
                // so repeats do not reach the button or its parents.
                if (!key->isAutoRepeat() && button->isEnabled()) button->click();
                return true;
            }
        }
        if (enter && plain && (isInput(watched) || (includeMemos && isMemo(watched)))) {
            if (auto* w = qobject_cast<QWidget*>(watched)) {
                // A combo box's line edit reports to the combo box; move on from the outer control.
                QWidget* from = w;
                if (auto* combo = qobject_cast<QComboBox*>(w->parentWidget())) from = combo;
                QWidget* next = from->nextInFocusChain();
                // The focus chain is a ring, so coming back to the start means that no other
                // control qualifies. Widgets with a focus proxy are skipped because they would
                // hand the focus to another widget.
                while (next && next != from &&
                       (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisible() || !next->isEnabled() ||
                        next->focusProxy()))
                    next = next->nextInFocusChain();
                if (next && next != from) next->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void keepOnOneLine(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\t\\x{2028}\\x{2029}]+"));
        if (!text.contains(breaks) || edit->property("oneLineBusy").toBool()) return;
        edit->setProperty("oneLineBusy", true);
        const auto done = qScopeGuard([edit] { edit->setProperty("oneLineBusy", false); });
        QString all = text;
        all.replace(breaks, QStringLiteral(" "));
        QString before = text.left(edit->cursorPosition());
        before.replace(breaks, QStringLiteral(" "));
        if (edit->isUndoAvailable()) {
            // The edit that brought them is taken back and made again with spaces: an undo takes it
            // back whole, and what was typed before stays to be taken back.
            edit->undo();
            const QString was = edit->text();
            int head = 0;
            while (head < was.size() && head < text.size() && was[head] == text[head]) ++head;
            int tail = 0;
            while (tail < was.size() - head && tail < text.size() - head &&
                   was[was.size() - 1 - tail] == text[text.size() - 1 - tail])
                ++tail;
            QString put = text.mid(head, text.size() - head - tail);
            put.replace(breaks, QStringLiteral(" "));
            edit->setSelection(head, int(was.size()) - head - tail);
            edit->insert(put);
            if (edit->text() == all) return;
        }
        edit->setText(all);
        edit->setCursorPosition(int(before.size()));
    });
}

EnterKeyRule* installEnterKeyRule(QWidget* window, bool includeMemos) {
    // The window owns the rule, so the filter lives as long as the controls it watches.
    auto* rule = new EnterKeyRule(window);
    rule->includeMemos = includeMemos;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (isInput(w) || isMemo(w) || pressable(w)) w->installEventFilter(rule);
        if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !edit->property("oneLine").toBool()) {
            edit->setProperty("oneLine", true);  // once, however often windows install the rule
            keepOnOneLine(edit);
        }
    }
    return rule;
}

}  // namespace zormina
