#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "prompts.h"

class QDialog;
class QWidget;

namespace zormina {

// Every message box, question, input and file dialog of the program goes through this seam. The
// installed seam also serves the data layer's prompts.
class Dialogs : public Prompts {
public:
    // File-open dialog; empty when cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    // File-save dialog; empty when cancelled. The path ends in the suffix of the chosen filter when
    // the user typed none.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    // Shows a window modally and returns its result code.
    virtual int execModal(QDialog* dialog) = 0;
};

Dialogs& dialogs();
// Replaces the seam (tests install a scripted one) and with it the data layer's prompts; returns the
// previous one.
std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> d);

// The program's dialogs: Qt's message boxes and dialogs. A wait cursor is lifted while one is up.
class ProgramDialogs : public Dialogs {
public:
    void message(const QString& caption, const QString& text) override;
    bool question(const QString& caption, const QString& text) override;
    void info(const QString& text) override;
    void error(const QString& text) override;
    bool inputQuery(const QString& caption, const QString& prompt, QString& value, int maxLength = 0) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    int execModal(QDialog* dialog) override;
};

// The tests' dialogs: records what was shown and answers from the queues the test filled.
class ScriptedDialogs : public Dialogs {
public:
    enum class Kind { Message, Question, Info, Error, Input, File, Modal };
    struct Shown {
        Kind kind;
        QString caption;
        QString text;
        int maxLength = 0;  // an input dialog's limit
        QString offered{};  // a file dialog's starting folder or offered file
    };

    void message(const QString& caption, const QString& text) override;
    bool question(const QString& caption, const QString& text) override;
    void info(const QString& text) override;
    void error(const QString& text) override;
    bool inputQuery(const QString& caption, const QString& prompt, QString& value, int maxLength = 0) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    int execModal(QDialog* dialog) override;

    // Answers for the next questions, in order.
    void answer(bool yes) { queuedAnswers.push_back(yes); }
    void answer(std::initializer_list<bool> a) { queuedAnswers.insert(queuedAnswers.end(), a); }
    // Text for the next input dialog, as typed: an input dialog with a limit takes no more of it.
    // std::nullopt cancels it.
    void input(std::optional<QString> v) { inputs.push_back(std::move(v)); }
    // Path for the next file dialog (open or save); empty cancels it.
    void file(const QString& path) { files.push_back(path); }
    // What to do while the next modal window shows; the window is closed afterwards if still open.
    void modal(std::function<void(QDialog*)> script) { modals.push_back(std::move(script)); }
    // Called whenever a question is asked (after its answer is taken), e.g. to release a lock.
    std::function<void(const QString& text)> onQuestion;

    QList<Shown> shown;
    // Questions, inputs or file dialogs that came with no queued answer (answered No / cancel).
    QStringList unanswered;

    QStringList texts() const;
    QStringList texts(Kind k) const;
    QString last() const { return shown.isEmpty() ? QString() : shown.back().text; }
    void clear() { shown.clear(); unanswered.clear(); }

    std::deque<bool> queuedAnswers;
    std::deque<std::optional<QString>> inputs;
    std::deque<QString> files;
    std::deque<std::function<void(QDialog*)>> modals;
};

}  // namespace zormina
