#pragma once

class QLabel;
class QWidget;

namespace zormina {

// Names an input by the caption of its label, so that a screen reader announces the caption: the
// label becomes the input's buddy and its text the input's accessible name (also of the line edit
// inside a combo box or date picker, which takes the keyboard for it).
void nameByLabel(QLabel* label, QWidget* input);

// Makes combo boxes answer with their accessible name: Qt's own interface for them gives their
// current text as name on this platform. nameByLabel installs it; it is installed once.
void installAccessibleNames();

}  // namespace zormina
