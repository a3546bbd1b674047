/*
 * Splits a hint at its first bar for the tool-tip and the status bar, and keeps the whole text in
 * the "hint" property.
 */
#include "hints.h"

#include <QAction>
#include <QWidget>

namespace zormina {

QString hintShort(const QString& hint) {
    int bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.left(bar);
}

QString hintLong(const QString& hint) {
    int bar = hint.indexOf(u'|');
    // Later bars stay in the long part: "a|b|c" gives "b|c".
    return bar < 0 ? hint : hint.mid(bar + 1);
}

void setHint(QWidget* w, const QString& hint) {
    w->setToolTip(hintShort(hint));
    w->setStatusTip(hintLong(hint));
    w->setProperty("hint", hint);
}

void setHint(QAction* a, const QString& hint) {
    a->setToolTip(hintShort(hint));
    a->setStatusTip(hintLong(hint));
    a->setProperty("hint", hint);
}

}  // namespace zormina
