/*
 * Builds and runs the form on which one catalogue item is entered or modified, with the
 * CatalogueKind deciding which inputs, columns and texts it has and the Mode deciding what a store
 * does. Each showing empties the inputs, and in modification it also remembers the table's current
 * row and loads it. A store takes the texts through inputs(), checks them and writes them to the
 * data module's table, passing upkeepReferenceLists() along as a callback. Modification goes back
 * to the remembered row before it writes or reloads, because the table's current row is not the
 * window's own. The four TForm classes at the end only pair a catalogue with a mode.
 */
#include "base_cost_edit_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "accessibility.h"
#include "catalogue_kind.h"
#include "data_module.h"
#include "dialogs.h"
#include "enter_key.h"
#include "hints.h"
#include "input_rules.h"
#include "pick_list.h"
#include "table_lookup.h"
#include "storable_inputs.h"
#include "wait_cursor.h"
#include "window_parts.h"

namespace zormina {

namespace {

const QString kCaption = QStringLiteral("Figyelem:");

// The name input, and the rename dialog, hold no more than NEV does, so that a name is never cut or
// refused by the server.
constexpr int kNameLength = 250;
// Shared by the type and the category input.
constexpr int kReferenceLength = 150;
constexpr int kUnitLength = 25;
constexpr int kDateLength = 10;

// Both calls are needed: when the index is already -1, setting it again changes nothing, and a
// typed text that was never picked from the list would stay.
void emptyCombo(QComboBox* c) {
    c->setCurrentIndex(-1);
    c->setEditText(QString());
}

}  // namespace

// Keeps a reference to the kind, not a copy, so the kind must outlive the window. Controls that
// the kind or the mode rules out are never created and keep the nullptr of their declaration, so
// later code tests ComboBox2, Edit3, Edit4 and SpeedButton1 before using them.
CatalogueEditWindow::CatalogueEditWindow(const CatalogueKind& kind, Mode mode, QWidget* parent)
    : QDialog(parent, kDialogFrame | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      kind_(kind),
      mode_(mode),
      dm_(DM()) {
    const bool entry = mode_ == Mode::Entry;
    setObjectName(entry ? kind_.entryObjectName : kind_.modificationObjectName);
    setWindowTitle(entry ? kind_.entryCaption : kind_.modificationCaption);

    // Top bar: "Tárol", "Elvet", ("N"), the counter, "Befejezés".
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("Tárol"), QStringLiteral("Megadott adatok tárolása !"));
    BitBtn3 = makeButton(this, "BitBtn3", QStringLiteral("Elvet"), QStringLiteral("Megadott adatok elvetése !"));
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Befejezés"), QStringLiteral("Befejezés !"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(BitBtn2);
    bar->addWidget(BitBtn3);
    if (!entry) {
        SpeedButton1 = makeToolButton(this, "SpeedButton1", QStringLiteral("N"),
                                      QStringLiteral("Név módosítása|Név módosítása !"), true);
        bar->addWidget(SpeedButton1);
    }
    // Provides Label1 and Label2; writeCounter() writes into Label2 at each showing, so the
    // counter has to exist in both modes.
    auto* counter = makeRecordCounter(this, entry ? QStringLiteral("Tárolt rekordok száma") : kind_.modificationCounterCaption, Label1, Label2);
    bar->addSpacing(12);
    bar->addLayout(counter);
    bar->addStretch(1);
    bar->addWidget(BitBtn1);

    // Inputs, in tab order, each below its label.
    auto* form = new QGridLayout;
    // Label1 and Label2 belong to the counter, so the input labels start at Label3. The numbers
    // follow the order of the addInput calls: the unit's label is Label6 with a category and
    // Label5 without one.
    int labelNo = 3;
    int row = 0;
    // Reads row by reference when called, putting the label in that grid row and the input in the
    // next. Hence the step of 2 between lines of inputs: the name takes rows 0 and 1, the type 2
    // and 3, the unit price 4 and 5, the dates 6 and 7.
    auto addInput = [&](QWidget* input, const QString& caption, int column, int span = 1) {
        auto* label = new QLabel(caption, this);
        label->setObjectName(QStringLiteral("Label%1").arg(labelNo++));
        nameByLabel(label, input);
        form->addWidget(label, row, column, 1, span);
        form->addWidget(input, row + 1, column, 1, span);
    };

    Edit1 = makeLineEdit(this, "Edit1", kNameLength);
    // In modification the name is changed through rename(), not by typing here.
    Edit1->setReadOnly(!entry);
    Edit1->setMinimumWidth(420);
    addInput(Edit1, QStringLiteral("Név"), 0, 3);
    row += 2;
    ComboBox1 = makeEditableCombo(this, "ComboBox1", kReferenceLength);
    addInput(ComboBox1, QStringLiteral("Típus"), 0);
    if (kind_.categoryTable) {
        ComboBox2 = makeEditableCombo(this, "ComboBox2", kReferenceLength);
        addInput(ComboBox2, QStringLiteral("Kategória"), 1);
    }
    ComboBox3 = makeEditableCombo(this, "ComboBox3", kUnitLength);
    ComboBox3->addItems(kind_.units);
    // Without a category the unit moves from column 2 to column 1, so that no gap is left beside
    // the type.
    addInput(ComboBox3, kind_.unitLabel, kind_.categoryTable ? 2 : 1);
    row += 2;
    Edit2 = makeLineEdit(this, "Edit2");
    addInput(Edit2, QStringLiteral("Egységár"), 0);
    if (kind_.hasVatAndGross) {
        Edit3 = makeLineEdit(this, "Edit3");
        addInput(Edit3, QStringLiteral("Áfa"), 1);
        Edit4 = makeLineEdit(this, "Edit4");
        addInput(Edit4, QStringLiteral("Bruttó egységár"), 2);
        // Lets eventFilter() see the focus leave either factor of the gross price. Kinds without
        // VAT have no gross price and need no filter.
        Edit2->installEventFilter(this);
        Edit3->installEventFilter(this);
    }
    row += 2;
    Edit5 = makeLineEdit(this, "Edit5", kDateLength);
    addInput(Edit5, QStringLiteral("Árfrissítés dátuma"), 0);
    Edit6 = makeLineEdit(this, "Edit6", kDateLength);
    addInput(Edit6, QStringLiteral("Felvétel dátuma"), 1);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(bar);
    outer->addSpacing(8);
    outer->addLayout(form);
    // Ties the window's size to the layout's size hint, so the user cannot resize it.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // Tab order: the inputs, then "Befejezés", "Tárol", "Elvet".
    QList<QWidget*> order = {Edit1, ComboBox1};
    if (ComboBox2) order << ComboBox2;
    order << ComboBox3 << Edit2;
    if (Edit3) order << Edit3 << Edit4;
    order << Edit5 << Edit6 << BitBtn1 << BitBtn2 << BitBtn3;
    // "N" last, after the buttons it stands beside.
    if (SpeedButton1) order << SpeedButton1;
    // Qt sets the tab order pair by pair, so each control is chained to the one after it, and
    // optional controls must be left out of the list rather than entered as null.
    for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);

    installEnterKeyRule(this);

    connect(BitBtn2, &QPushButton::clicked, this, [this] { runGuarded([this] { store(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { runGuarded([this] { discard(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { runGuarded([this] { close(); }); });
    if (SpeedButton1) connect(SpeedButton1, &QToolButton::clicked, this, [this] { runGuarded([this] { rename(); }); });
}

Table& CatalogueEditWindow::table() const { return kind_.tableOf(*dm_); }

// Takes the texts as they stand, without converting them. The members of inputs this window lacks
// keep their defaults.
CatalogueInputs CatalogueEditWindow::inputs() const {
    CatalogueInputs in;
    in.name = Edit1->text();
    in.type = ComboBox1->currentText();
    if (ComboBox2) in.category = ComboBox2->currentText();
    in.unit = ComboBox3->currentText();
    in.price = Edit2->text();
    if (Edit3) in.vat = Edit3->text();
    if (Edit4) in.gross = Edit4->text();
    in.priceDate = Edit5->text();
    in.entryDate = Edit6->text();
    return in;
}

void CatalogueEditWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring the minimised window is no new showing: what is typed stays.
    if (event->spontaneous()) return;
    centerOnScreen(this);
    runGuarded([this] {
        writeCounter();
        clearInputs(true);
        if (mode_ == Mode::Modification) {
            // Remembered before anything else can move the table, so that store(), discard() and
            // rename() work on the row shown here.
            edited_.remember(table());
            loadCurrentRow();
        }
        fillPickLists();
    });
    Edit1->setFocus(Qt::OtherFocusReason);
}

void CatalogueEditWindow::keyPressEvent(QKeyEvent* event) {
    // The window closes through "Befejezés" or its close button, not by Esc.
    if (swallowEscape(event)) return;
    QDialog::keyPressEvent(event);
}

bool CatalogueEditWindow::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the net price or the VAT input for another control of the window computes the gross
    // price; a message box or another window taking the focus does not.
    if ((watched == Edit2 || watched == Edit3) && leftForAnotherControl(event))
        runGuarded([this] { updateGross(); });
    // The event is passed on after the computation, so the input still handles its own loss of
    // focus.
    return QDialog::eventFilter(watched, event);
}

// The lists name optional controls too, which is why each pointer is tested before use.
void CatalogueEditWindow::clearInputs(bool datesToday) {
    for (QLineEdit* e : {Edit1, Edit2, Edit3, Edit4})
        if (e) e->clear();
    for (QComboBox* c : {ComboBox1, ComboBox2, ComboBox3})
        if (c) emptyCombo(c);
    const QString date = datesToday ? todayText() : QString();
    Edit5->setText(date);
    Edit6->setText(date);
}

void CatalogueEditWindow::loadCurrentRow() {
    Table& t = table();
    Edit1->setText(t.fieldByName(QStringLiteral("NEV")).asString());
    ComboBox1->setEditText(t.fieldByName(QStringLiteral("TIP")).asString());
    if (ComboBox2) ComboBox2->setEditText(t.fieldByName(QStringLiteral("KAT")).asString());
    ComboBox3->setEditText(t.fieldByName(kind_.unitColumn).asString());
    Edit2->setText(amountDisplay(t.fieldByName(kind_.priceColumn).value()));
    if (Edit3) Edit3->setText(amountDisplay(t.fieldByName(QStringLiteral("AFA")).value()));
    // The stored gross price is shown as it is: setting the texts computes nothing, and
    // updateGross() runs when the focus leaves the price or VAT input, or at a store made while
    // one of them has it.
    if (Edit4) Edit4->setText(amountDisplay(t.fieldByName(QStringLiteral("BREGYSAR")).value()));
    Edit5->setText(t.fieldByName(QStringLiteral("ARFRDAT")).asString());
    Edit6->setText(t.fieldByName(QStringLiteral("FELVDAT")).asString());
}

void CatalogueEditWindow::fillPickLists() {
    WaitCursor wait;
    // The kind holds a pointer to a member of TDM, so dm_->*kind_.typeTable yields that data
    // module's Table pointer, which the outer asterisk dereferences.
    fillPickList(ComboBox1, *(dm_->*kind_.typeTable), QStringLiteral("TIP"));
    if (ComboBox2) fillPickList(ComboBox2, *(dm_->*kind_.categoryTable), QStringLiteral("KAT"));
}

void CatalogueEditWindow::writeCounter() {
    const QString count = QString::number(table().recordCount());
    Label2->setText(count);
    // The register's label is held by a QPointer, which turns null when the label is destroyed, so
    // the entry window may outlive the register.
    if (mode_ == Mode::Entry && registerCounter_) registerCounter_->setText(count);
}

void CatalogueEditWindow::upkeepReferenceLists() {
    referenceListUpkeep(*(dm_->*kind_.typeTable), QStringLiteral("TIP"), ComboBox1);
    if (ComboBox2) referenceListUpkeep(*(dm_->*kind_.categoryTable), QStringLiteral("KAT"), ComboBox2);
}

void CatalogueEditWindow::updateGross() {
    if (!Edit3 || !Edit4) return;
    // When no gross price can be had from the two texts, the one already in Edit4 stays.
    if (const auto gross = grossUnitPrice(Edit2->text(), Edit3->text())) Edit4->setText(*gross);
}

// Covers the name, the pick list texts and the dates, each paired with its column; the price
// inputs are not among them.
bool CatalogueEditWindow::inputsStorable() const {
    const QString name = table().tableName();
    std::vector<ColumnText> texts = {inputText(Edit1, name, QStringLiteral("NEV")),
                                     inputText(ComboBox1, name, QStringLiteral("TIP"))};
    if (ComboBox2) texts.push_back(inputText(ComboBox2, name, QStringLiteral("KAT")));
    texts.push_back(inputText(ComboBox3, name, kind_.unitColumn));
    texts.push_back(inputText(Edit5, name, QStringLiteral("ARFRDAT")));
    texts.push_back(inputText(Edit6, name, QStringLiteral("FELVDAT")));
    return checkStorable(texts);
}

void CatalogueEditWindow::store() {
    // A store leaves the input being typed in, also when the button took no focus (pressed in a
    // window that was not active yet): the gross price is of the prices as they stand.
    if (QWidget* typing = focusWidget(); typing && (typing == Edit2 || typing == Edit3)) updateGross();
    // Read once, after the gross price is brought up to date, so the checks and the write see the
    // same values.
    const CatalogueInputs in = inputs();
    if (!checkCatalogueInputs(kind_, in)) return;
    Table& t = table();
    if (mode_ == Mode::Entry) {
        // Only a new item is tested here; in modification the name is read-only, and rename()
        // passes on the duplicate message itself.
        if (isDuplicateName(kind_, t, in.name)) return;
        if (!inputsStorable()) return;
        {
            WaitCursor wait;
            appendCatalogueRow(kind_, t, in, [this] { upkeepReferenceLists(); });
        }
        writeCounter();
        // The entry window stays open, with today's dates and the focus on the name, ready for the
        // next item.
        clearInputs(true);
        Edit1->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The order matters: the table is moved back to the edited row only once the texts have
    // passed. If either step fails, the window stays open with what was typed.
    if (!inputsStorable() || !edited_.backTo(t)) return;
    {
        // The block confines the wait cursor to the write, so that it is gone before the message
        // box opens.
        WaitCursor wait;
        writeCurrentCatalogueRow(kind_, t, in, [this] { upkeepReferenceLists(); });
    }
    writeCounter();
    clearInputs(false);
    dialogs().message(kCaption, QStringLiteral("Adatok tárolása megtörtént !"));
    close();
}

void CatalogueEditWindow::discard() {
    clearInputs(true);
    // Reloads the stored values over the emptied inputs. If the row cannot be found again, the
    // inputs stay empty, with today's date in both date inputs.
    if (mode_ == Mode::Modification && edited_.backTo(table())) loadCurrentRow();
}

void CatalogueEditWindow::rename() {
    QString newName;
    // Cancelling counts as an empty name, so renameEditedRow() settles both cases.
    if (!dialogs().inputQuery(QStringLiteral("Név módosítás:"), QStringLiteral("Új név:"), newName, kNameLength))
        newName.clear();
    if (renameEditedRow(table(), edited_, newName, kind_.duplicateMessage) != RenameResult::Renamed) return;
    // Only the name input is rewritten, so changes typed into the other inputs but not yet stored
    // survive a rename.
    Edit1->setText(newName);
    dialogs().message(kCaption, QStringLiteral("Név módosítva !"));
}

TForm7::TForm7(QWidget* parent) : CatalogueEditWindow(baseCostKind(), Mode::Entry, parent) {}
TForm8::TForm8(QWidget* parent) : CatalogueEditWindow(baseCostKind(), Mode::Modification, parent) {}
TForm10::TForm10(QWidget* parent) : CatalogueEditWindow(workTimeCostKind(), Mode::Entry, parent) {}
TForm11::TForm11(QWidget* parent) : CatalogueEditWindow(workTimeCostKind(), Mode::Modification, parent) {}

}  // namespace zormina
