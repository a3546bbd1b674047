/*
 * Gathers texts bound for database columns and tests them before a store. inputText() reads an
 * input and passes its text to columnText(), which adds the column's length from the schema;
 * checkStorable() then turns the first unfit text into a message.
 */
#include "storable_inputs.h"

#include <QComboBox>
#include <QWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "dialogs.h"
#include "schema.h"
#include "storable_text.h"

namespace zormina {

ColumnText columnText(const QString& caption, const QString& text, const QString& table, const QString& column,
                      QWidget* input) {
    // A column the schema does not know gets length 0, which means no limit.
    const schema::Column* c = schema::findColumn(table, column);
    return {caption, text, c ? c->textLength() : 0, input};
}

ColumnText inputText(QWidget* input, const QString& table, const QString& column) {
    QString text;
    if (auto* e = qobject_cast<const QLineEdit*>(input))
        text = e->text();
    else if (auto* c = qobject_cast<const QComboBox*>(input))
        text = c->currentText();
    else if (auto* m = qobject_cast<const QPlainTextEdit*>(input))
        text = m->toPlainText();
    else if (auto* t = qobject_cast<const QTextEdit*>(input))
        text = t->toPlainText();
    // An input of any other class arrives here with an empty text.
    return columnText(input->accessibleName(), text, table, column, input);
}

bool checkStorable(const std::vector<ColumnText>& texts) {
    // The order of texts decides which one is reported; an empty list passes.
    for (const ColumnText& t : texts) {
        if (const auto message = unstorableTextMessage(t.caption, t.text, t.maxLength)) {
            dialogs().message(QStringLiteral("Figyelem:"), *message);
            // Back to what is to be mended, not to the button that stored.
            if (t.input) t.input->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}

}  // namespace zormina
