#pragma once

#include <QIcon>
#include <QString>

class QPushButton;
class QWidget;

namespace zormina {

// A top-bar button: named, with its caption as accessible name and its hint, never the default
// button (Enter belongs to the inputs).
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint);

// The picture of the search buttons: a magnifier.
QIcon magnifierIcon();

}  // namespace zormina
