// The updater's message boxes go through this seam: the program shows Qt's boxes, tests record.
#pragma once

#include <QString>

class QWidget;

namespace zormina::updater {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal box with the caption, the text and an OK button only, without an icon.
    virtual void message(QWidget* parent, const QString& caption, const QString& text) = 0;
};

class MessageBoxDialogs final : public Dialogs {
public:
    void message(QWidget* parent, const QString& caption, const QString& text) override;
};

}  // namespace zormina::updater
