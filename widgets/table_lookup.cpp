#include "table_lookup.h"

#include <QComboBox>
#include <QPointer>

#include "connection.h"
#include "dialogs.h"
#include "input_rules.h"

namespace zormina {

bool namePrefixLookup(Dataset& table, const QString& column, const QString& text, const QString& errorCaption) {
    try {
        table.first();
        return table.locate(column, text, {true, false});
    } catch (const DbError&) {
        dialogs().message(errorCaption, QStringLiteral("Hiba történt !!!"));
        return false;
    }
}

bool referenceListUpkeep(Table& table, const QString& column, QComboBox* combo) {
    const QString text = combo->currentText();
    if (trimText(text).isEmpty()) return false;
    if (namePrefixLookup(table, column, text, QStringLiteral("Figyelem:"))) return false;
    table.append();
    table.fieldByName(column).setAsString(text);
    table.post();
    // Inside a store's unit of work the list grows once the unit is committed: a retry adds the text
    // once, giving up adds nothing.
    table.connection()->afterCommit(&table, [combo = QPointer<QComboBox>(combo), text] {
        if (!combo) return;
        combo->addItem(text);
        combo->setEditText(text);
    });
    return true;
}

}  // namespace zormina
