/*
 * Makes screen readers announce inputs by their label's caption, combo boxes included.
 * nameByLabel() installs the factory and stores the caption as accessible name on the input and
 * its inner text field. When Qt wants an interface for a combo box, comboBoxFactory() supplies a
 * NamedComboBox, which reads name and text from the widget at each query and so keeps no copy that
 * could go stale.
 */
#include "accessibility.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace zormina {

namespace {

// A combo box as Qt presents it (the list and, when editable, the text field as children; the
// text field as focus child; opening the list as its action), but named by its accessible name.
class NamedComboBox : public QAccessibleWidget {
public:
    explicit NamedComboBox(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QComboBox* comboBox() const { return static_cast<QComboBox*>(object()); }

    // With the name "Country" and "Austria" chosen, Name gives "Country" and Value "Austria".
    // Without an accessible name both give "Austria".
    QString text(QAccessible::Text t) const override {
        QComboBox* c = comboBox();
        const QString shown = c->isEditable() && c->lineEdit() ? c->lineEdit()->text() : c->currentText();
        switch (t) {
            case QAccessible::Name:
                return c->accessibleName().isEmpty() ? shown : c->accessibleName();
            case QAccessible::Value:
                return shown;
            default:
                return QAccessibleWidget::text(t);
        }
    }

    int childCount() const override { return comboBox()->isEditable() ? 2 : 1; }

    // The numbering, list 0 and text field 1, must agree with childCount() and indexOfChild().
    QAccessibleInterface* child(int index) const override {
        QComboBox* c = comboBox();
        if (index == 0) return QAccessible::queryAccessibleInterface(c->view());
        if (index == 1 && c->isEditable()) return QAccessible::queryAccessibleInterface(c->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        QComboBox* c = comboBox();
        if (!child) return -1;
        if (child->object() == c->view()) return 0;
        if (c->isEditable() && child->object() == c->lineEdit()) return 1;
        return -1;
    }

    // The point is in screen coordinates. Only the text field is looked for; elsewhere the answer
    // is no child, even though the list is child 0.
    QAccessibleInterface* childAt(int x, int y) const override {
        QComboBox* c = comboBox();
        if (c->isEditable() && c->lineEdit()) {
            const QPoint p = c->lineEdit()->mapFromGlobal(QPoint(x, y));
            if (c->lineEdit()->rect().contains(p)) return child(1);
        }
        return nullptr;
    }

    // The combo box is the focus proxy of its text field, which is where the typing goes.
    QAccessibleInterface* focusChild() const override { return comboBox()->isEditable() ? child(1) : nullptr; }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = comboBox()->isEditable();
        return s;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    // Both actions toggle the list.
    void doAction(const QString& actionName) override {
        if (actionName != showMenuAction() && actionName != pressAction()) return;
        QComboBox* c = comboBox();
        if (c->view()->isVisible())
            c->hidePopup();
        else
            c->showPopup();
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Qt asks with the object's class name and then those of its base classes, so subclasses arrive
// here too. A null answer lets Qt try its other factories.
QAccessibleInterface* comboBoxFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QComboBox")) return nullptr;
    auto* combo = qobject_cast<QComboBox*>(object);
    return combo ? new NamedComboBox(combo) : nullptr;
}

}  // namespace

void installAccessibleNames() {
    // A static local is initialised once, so later calls add no second factory.
    static const bool installed = [] {
        QAccessible::installFactory(comboBoxFactory);
        return true;
    }();
    (void)installed;
}

void nameByLabel(QLabel* label, QWidget* input) {
    installAccessibleNames();
    label->setBuddy(input);
    // Read once: a label text changed later needs another call.
    const QString caption = label->text();
    input->setAccessibleName(caption);
    // Stays null for a combo box that is not editable. A spin box's lineEdit() is protected, so
    // its field is found as a child.
    QLineEdit* inner = nullptr;
    if (auto* combo = qobject_cast<QComboBox*>(input)) inner = combo->lineEdit();
    if (qobject_cast<QAbstractSpinBox*>(input)) inner = input->findChild<QLineEdit*>();
    if (inner) inner->setAccessibleName(caption);
}

}  // namespace zormina
