/*
 * Shows each message in a modal Qt box and returns when the user closes it.
 */
#include "dialogs.h"

#include <QMessageBox>

namespace zormina::updater {

void MessageBoxDialogs::message(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace zormina::updater
