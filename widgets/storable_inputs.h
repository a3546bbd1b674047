#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace zormina {

// A text bound for a text column of the database: the caption that names it to the user, the text
// as it will be written, and the characters the column holds (0: no limit).
struct ColumnText {
    QString caption;
    QString text;
    int maxLength = 0;
    QWidget* input = nullptr;  // the input it was typed into, if any
};

// The text of column in table (the schema gives its length) under the given caption, typed into input
// when one is given.
ColumnText columnText(const QString& caption, const QString& text, const QString& table, const QString& column,
                      QWidget* input = nullptr);

// The text of an input (line edit, combo box or memo) for column in table, named by the input's
// accessible name, which is the caption of its label.
ColumnText inputText(QWidget* input, const QString& table, const QString& column);

// The check a window runs after its own checks of a store and before anything is written: the
// first text that its column cannot hold (a character that the database's latin2 has no place for,
// or more characters than the column) is reported in a message naming its caption (caption
// "Figyelem:"), its input gets the focus back, and the result is false. Without it the server would refuse the write and the user
// would get the post retry question, whose Yes only fails again.
bool checkStorable(const std::vector<ColumnText>& texts);

}  // namespace zormina
