#pragma once

#include <QString>

class QAction;
class QWidget;

namespace zormina {

// A hint is "short|long": the short part is the tool-tip, the long part the status bar text.
// Without a bar both parts are the whole text.
QString hintShort(const QString& hint);
QString hintLong(const QString& hint);
void setHint(QWidget* w, const QString& hint);
void setHint(QAction* a, const QString& hint);

}  // namespace zormina
