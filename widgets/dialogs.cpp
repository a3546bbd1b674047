#include "dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>

#include "enter_key.h"

namespace zormina {

namespace {
// Built on first use, so it also works when another file's static initializer asks for it earlier.
// This static owns the object; setPrompts gets only a raw pointer to it.
std::unique_ptr<Dialogs>& current() {
    static std::unique_ptr<Dialogs> d = [] {
        auto program = std::make_unique<ProgramDialogs>();
        setPrompts(program.get());
        return program;
    }();
    return d;
}

// The data layer asks through the program's dialogs from the start.
const bool registered = (current(), true);

// Lifts every override cursor while a dialog waits for the user, and puts them back afterwards.
class CursorLift {
public:
    // The cursor is copied before restoreOverrideCursor() pops it from Qt's stack, as the pointer
    // refers to the entry on top.
    CursorLift() {
        while (QApplication::overrideCursor()) {
            cursors_.push_back(*QApplication::overrideCursor());
            QApplication::restoreOverrideCursor();
        }
    }
    // Puts the cursors back bottom first: with A below B the list holds B, A, and the reversed
    // loop sets A, then B. Code that set a cursor earlier can thus still make its own matching
    // restore call.
    ~CursorLift() {
        for (auto it = cursors_.rbegin(); it != cursors_.rend(); ++it) QApplication::setOverrideCursor(*it);
    }

private:
    std::vector<QCursor> cursors_;
};

QWidget* parentWindow() { return QApplication::activeWindow(); }

// A box whose very text is on the screen already is not shown over it again: a second part of the
// program that meets the same failure while the first tells it (a grid behind a preview that could
// not read its rows either) would stack the same box on it.
class OnScreen {
public:
    explicit OnScreen(QString key) : key_(std::move(key)), first_(!shown().contains(key_)) {
        if (first_) shown().insert(key_);
    }
    ~OnScreen() {
        if (first_) shown().remove(key_);
    }
    OnScreen(const OnScreen&) = delete;
    OnScreen& operator=(const OnScreen&) = delete;
    bool first() const { return first_; }

private:
    static QSet<QString>& shown() {
        static QSet<QString> s;
        return s;
    }
    QString key_;
    bool first_;
};
}  // namespace

Dialogs& dialogs() { return *current(); }

// After the swap d holds the former object. The prompts are switched before it is returned, since
// the caller may destroy it at once. The new object must not be null, because dialogs()
// dereferences it.
std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> d) {
    std::swap(current(), d);
    setPrompts(current().get());
    return d;
}

void ProgramDialogs::message(const QString& caption, const QString& text) {
    const OnScreen once(caption + u'\n' + text);
    if (!once.first()) return;
    CursorLift lift;
    QMessageBox::warning(parentWindow(), caption, text, QMessageBox::Ok);
}

// No is the default button, so Enter alone never confirms, and any result other than Yes counts as
// no.
bool ProgramDialogs::question(const QString& caption, const QString& text) {
    CursorLift lift;
    return QMessageBox::question(parentWindow(), caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

namespace {
// The caption of the plain information and error boxes: the program's title.
QString programTitle() { return QStringLiteral("Zormina - SQL"); }
}  // namespace

void ProgramDialogs::info(const QString& text) {
    CursorLift lift;
    QMessageBox::information(parentWindow(), programTitle(), text);
}

void ProgramDialogs::error(const QString& text) {
    const OnScreen once(programTitle() + u'\n' + text);
    if (!once.first()) return;
    CursorLift lift;
    QMessageBox::critical(parentWindow(), programTitle(), text);
}

bool ProgramDialogs::inputQuery(const QString& caption, const QString& prompt, QString& value, int maxLength) {
    CursorLift lift;
    QInputDialog d(parentWindow());
    d.setWindowTitle(caption);
    d.setLabelText(prompt);
    d.setTextValue(value);
    auto* edit = d.findChild<QLineEdit*>();
    if (edit) {
        // One line, as the windows' own inputs: a line break or a tab pasted into it (a new name)
        // becomes the space it shows as.
        keepOnOneLine(edit);
        if (maxLength > 0) edit->setMaxLength(maxLength);
    }
    if (d.exec() != QDialog::Accepted) return false;
    // The text as the line shows it: the dialog keeps its own copy from the line's change signals,
    // the last of which, after a paste made one line, still carries the text as pasted.
    value = edit ? edit->text() : d.textValue();
    return true;
}

QString ProgramDialogs::openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter) {
    CursorLift lift;
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString ProgramDialogs::saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter) {
    CursorLift lift;
    QString selected;
    QString path = QFileDialog::getSaveFileName(parent, caption, dir, filter, &selected);
    // An empty path means cancelled and must stay empty. Whatever follows the last dot counts as a
    // typed suffix, so "lista.2024" is returned unchanged.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
    // "PDF fájl (*.pdf)": the filter's first pattern gives the suffix.
    static const QRegularExpression pattern(QStringLiteral("\\*(\\.[^ ;)]+)"));
    // With the filter "PDF fájl (*.pdf)" the capture is ".pdf" and "lista" becomes "lista.pdf"; a
    // filter like "(*)" has no match and adds nothing.
    const auto m = pattern.match(selected);
    return m.hasMatch() ? path + m.captured(1) : path;
}

int ProgramDialogs::execModal(QDialog* dialog) {
    CursorLift lift;
    return dialog->exec();
}

void ScriptedDialogs::message(const QString& caption, const QString& text) {
    shown.push_back({Kind::Message, caption, text});
}

bool ScriptedDialogs::question(const QString& caption, const QString& text) {
    shown.push_back({Kind::Question, caption, text});
    bool yes = false;
    if (queuedAnswers.empty()) {
        unanswered.push_back(text);
    } else {
        yes = queuedAnswers.front();
        queuedAnswers.pop_front();
    }
    // Runs after the answer has left the queue, so answers the hook adds serve later questions,
    // not this one.
    if (onQuestion) onQuestion(text);
    return yes;
}

void ScriptedDialogs::info(const QString& text) { shown.push_back({Kind::Info, QString(), text}); }

void ScriptedDialogs::error(const QString& text) { shown.push_back({Kind::Error, QString(), text}); }

bool ScriptedDialogs::inputQuery(const QString& caption, const QString& prompt, QString& value, int maxLength) {
    shown.push_back({Kind::Input, caption, prompt, maxLength});
    if (inputs.empty()) {
        unanswered.push_back(prompt);
        return false;
    }
    auto v = inputs.front();
    inputs.pop_front();
    // A queued std::nullopt is a planned cancel and, unlike an empty queue, is not listed in
    // unanswered.
    if (!v) return false;
    value = maxLength > 0 ? v->left(maxLength) : *v;
    return true;
}

QString ScriptedDialogs::openFileName(QWidget*, const QString& caption, const QString& dir, const QString& filter) {
    shown.push_back({Kind::File, caption, filter, 0, dir});
    if (files.empty()) {
        unanswered.push_back(caption);
        return {};
    }
    QString f = files.front();
    files.pop_front();
    return f;
}

QString ScriptedDialogs::saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                      const QString& filter) {
    // Open and save share one queue and are both recorded as Kind::File. The queued path comes
    // back as it is, with no suffix added.
    return openFileName(parent, caption, dir, filter);
}

int ScriptedDialogs::execModal(QDialog* dialog) {
    shown.push_back({Kind::Modal, dialog->windowTitle(), dialog->objectName()});
    // No nested event loop runs here, so the result is preset: a dialog that nothing accepts
    // reports Rejected.
    dialog->setResult(QDialog::Rejected);
    dialog->show();
    QApplication::processEvents();
    if (!modals.empty()) {
        // Taken off the queue before it runs, so a script that opens a further modal window finds
        // the next script in front.
        auto script = std::move(modals.front());
        modals.pop_front();
        script(dialog);
    }
    if (dialog->isVisible()) dialog->close();
    return dialog->result();
}

QStringList ScriptedDialogs::texts() const {
    QStringList l;
    // A modal entry's text is the window's object name, not something shown to the user, so it is
    // left out here.
    for (const auto& s : shown)
        if (s.kind != Kind::Modal) l << s.text;
    return l;
}

QStringList ScriptedDialogs::texts(Kind k) const {
    QStringList l;
    for (const auto& s : shown)
        if (s.kind == k) l << s.text;
    return l;
}

}  // namespace zormina
