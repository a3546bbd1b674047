#include "table_lookup.h"

#include <QComboBox>
#include <QPointer>

#include "connection.h"
#include "data_module.h"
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

void storeRowWithUpkeep(Table& table, bool newRow, const std::function<void()>& fill,
                        const std::function<void()>& upkeep) {
    bool editing = false;  // the write under way: putting the row into edit mode, or a post
    table.connection()->runUnit(
        [&] {
            editing = !newRow;
            newRow ? table.append() : table.edit();
            editing = false;
            postFilled(table, [&] {
                // What fill meets (an amount that is no number) is no refusal of the server:
                // asking again cannot mend it.
                try {
                    fill();
                } catch (const FinalError&) {
                    throw;
                } catch (const DbError& e) {
                    throw FinalError(e.message(), e.code());
                }
            });
            if (upkeep) upkeep();
        },
        [&](const DbError& e) {
            return TDM::askRetry(editing ? TDM::editErrorQuestion() : TDM::postErrorQuestion())(e);
        });
}

}  // namespace zormina
