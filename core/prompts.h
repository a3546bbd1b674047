#pragma once

#include <QString>

namespace zormina {

// What the data layer says to the user and asks of it: text only. The windows' dialog seam
// (widgets/dialogs.h) is the one implementation the program installs; tests install a scripted one.
class Prompts {
public:
    virtual ~Prompts() = default;
    // Message box with the given caption and an OK button.
    virtual void message(const QString& caption, const QString& text) = 0;
    // Question with Yes and No; true for Yes.
    virtual bool question(const QString& caption, const QString& text) = 0;
    // The plain message dialog with the application's title.
    virtual void info(const QString& text) = 0;
    // The default error box.
    virtual void error(const QString& text) = 0;
    // One-line input dialog; false when cancelled. value holds the default on entry. maxLength > 0
    // limits what can be typed.
    virtual bool inputQuery(const QString& caption, const QString& prompt, QString& value, int maxLength = 0) = 0;
};

// The installed prompts. Before any is installed, messages go to the standard error stream and
// questions are answered No.
Prompts& prompts();
// Installs p (not owned; nullptr restores the fallback).
void setPrompts(Prompts* p);

}  // namespace zormina
