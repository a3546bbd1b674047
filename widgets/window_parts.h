#pragma once

#include <QIcon>
#include <QLabel>
#include <QString>

class QComboBox;
class QEvent;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace zormina {

// A top-bar button: named, with its caption as accessible name and its hint, never the default
// button (Enter belongs to the inputs).
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint);

// An input line, named, holding at most maxLength characters (0: no limit).
QLineEdit* makeLineEdit(QWidget* parent, const char* name, int maxLength = 0);

// An editable drop-down of an input form, named: its text stays exactly as typed (no completion,
// nothing typed is put into its list), holds at most maxLength characters, and 20 entries show.
QComboBox* makeEditableCombo(QWidget* parent, const char* name, int maxLength);

// The number of a record counter. Screen readers read it by its caption: its accessible name is the
// caption, a colon and the number ("Tárolt rekordok száma: 4"; a caption's own colon is not doubled),
// kept current with every new text.
class CounterLabel : public QLabel {
    Q_OBJECT
public:
    CounterLabel(const QString& caption, QWidget* parent);
    QString caption() const { return caption_; }
    // The caption it is read by, when the one shown beside it is not enough to tell it apart.
    void setCaption(const QString& caption) {
        caption_ = caption;
        setText(text());
    }
    void setText(const QString& text);
    void setCount(int count) { setText(QString::number(count)); }

private:
    QString caption_;
};

// The frame of the program's dialog windows: a title and the system menu; each adds its buttons.
inline constexpr Qt::WindowFlags kDialogFrame =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;

// The record counter of a window: the caption Label1 above the count Label2, centred.
QVBoxLayout* makeRecordCounter(QWidget* parent, const QString& caption, QLabel*& label1, CounterLabel*& label2);

// Puts a window in the middle of the screen where the user works (see screenForWindow), inside it.
void centerOnScreen(QWidget* window);

// Whether the event is an input losing the focus to another control of its window: not to a message
// box, a drop-down list or another window. Leave handlers (computing an amount, looking a name up)
// run on this.
bool leftForAnotherControl(QEvent* event);

// Takes an Esc key press, for windows that close only through their buttons; true when it did.
bool swallowEscape(QKeyEvent* event);

// The picture of the search buttons: a magnifier.
QIcon magnifierIcon();

// A small button of a window's bar: named, with its text (bold when asked) and hint, read by the
// short part of its hint, and reachable with Tab.
QToolButton* makeToolButton(QWidget* parent, const char* name, const QString& text, const QString& hint,
                            bool bold);

// The search button of a register, SpeedButton1: the magnifier, read as "Keresés", with its hint.
QToolButton* makeSearchButton(QWidget* parent);

}  // namespace zormina
