#pragma once

#include <QIcon>
#include <QLabel>
#include <QString>

class QKeyEvent;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace zormina {

// A top-bar button: named, with its caption as accessible name and its hint, never the default
// button (Enter belongs to the inputs).
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint);

// The number of a record counter. Screen readers read it by its caption: its accessible name is the
// caption, a colon and the number ("Tárolt rekordok száma: 4"; a caption's own colon is not doubled),
// kept current with every new text.
class CounterLabel : public QLabel {
    Q_OBJECT
public:
    CounterLabel(const QString& caption, QWidget* parent);
    QString caption() const { return caption_; }
    void setText(const QString& text);
    void setCount(int count) { setText(QString::number(count)); }

private:
    QString caption_;
};

// The record counter of a window: the caption Label1 above the count Label2, centred.
QVBoxLayout* makeRecordCounter(QWidget* parent, const QString& caption, QLabel*& label1, CounterLabel*& label2);

// Puts a window in the middle of the primary screen.
void centerOnScreen(QWidget* window);

// Takes an Esc key press, for windows that close only through their buttons; true when it did.
bool swallowEscape(QKeyEvent* event);

// The picture of the search buttons: a magnifier.
QIcon magnifierIcon();

}  // namespace zormina
