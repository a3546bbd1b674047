/*
 * Shows one project's columns in input fields and writes them to the project table, either as a
 * new row or over the row that was current when the window was shown. Each showing by the program
 * goes through prepare(), which clears the inputs, loads the remembered row in modification mode
 * and refills the type list. store() writes only after its checks have passed, while discard() and
 * rename() go back to the same remembered row. The table belongs to the data module and other
 * windows can move its current row, so in modification mode edited_.backTo() has to succeed before
 * anything is written.
 */
#include "project_edit_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "accessibility.h"
#include "data_module.h"
#include "dialogs.h"
#include "enter_key.h"
#include "hints.h"
#include "input_rules.h"
#include "pick_list.h"
#include "table_lookup.h"
#include "date_text_picker.h"
#include "project_register_window.h"
#include "storable_inputs.h"
#include "wait_cursor.h"
#include "window_parts.h"

namespace zormina {

namespace {

const QString kCaption = QStringLiteral("Figyelem:");
const QString kLookupCaption = QStringLiteral("Költség keresés:");
const QString kName = QStringLiteral("NEV");
const QString kTable = QStringLiteral("Project");
// The name input and the rename dialog hold no more than NEV does.
constexpr int kNameLength = 350;

Table& projects() { return *DM()->tbl_Project; }

// A label above its input; the label names the input for accessibility.
QVBoxLayout* labelled(QWidget* parent, int labelNumber, const QString& text, QWidget* input) {
    // The name given to the input here is used beyond accessibility: inputsStorable() passes the
    // accessible name of Memo1 to its check, so an input added without this helper would have no
    // name there.
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("Label%1").arg(labelNumber));
    nameByLabel(label, input);
    auto* box = new QVBoxLayout;
    box->setSpacing(2);
    box->addWidget(label);
    box->addWidget(input);
    return box;
}

}  // namespace

// One text for both ways to a duplicate name: store() shows it for a new project, and rename()
// hands it to renameEditedRow().
QString ProjectEditWindow::duplicateMessage() {
    return QStringLiteral("Már szerepel ilyen nevű projekt az adatállományban !");
}

ProjectEditWindow::ProjectEditWindow(Mode mode, QWidget* parent) : QDialog(parent), mode_(mode) {
    setModal(true);

    // Top bar
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("Tárol"), QStringLiteral("Megadott adatok tárolása !"));
    BitBtn3 = makeButton(this, "BitBtn3", QStringLiteral("Elvet"), QStringLiteral("Megadott adatok elvetése !"));
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Befejezés"), QStringLiteral("Befejezés !"));
    if (mode_ == Mode::Modification) {
        // In entry mode the pointer keeps its null initialiser, so each use of this button further
        // down tests it first.
        SpeedButton1 = makeToolButton(this, "SpeedButton1", QStringLiteral("N"),
                                      QStringLiteral("Név módosítása|Név módosítása !"), true);
    }
    auto* counter = makeRecordCounter(this, QStringLiteral("Tárolt rekordok száma"), Label1, Label2);
    auto* bar = new QHBoxLayout;
    bar->addWidget(BitBtn2);
    bar->addWidget(BitBtn3);
    if (SpeedButton1) bar->addWidget(SpeedButton1);
    bar->addSpacing(12);
    bar->addLayout(counter);
    bar->addStretch(1);
    bar->addWidget(BitBtn1);

    // Inputs
    Edit1 = makeLineEdit(this, "Edit1", kNameLength);
    Edit2 = makeLineEdit(this, "Edit2", 350);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setCompleter(nullptr);  // the typed text stays exactly as typed
    ComboBox1->lineEdit()->setMaxLength(150);
    Edit3 = makeLineEdit(this, "Edit3", 300);
    Edit6 = makeLineEdit(this, "Edit6");
    Edit7 = makeLineEdit(this, "Edit7");
    Edit8 = makeLineEdit(this, "Edit8");
    Edit9 = makeLineEdit(this, "Edit9");
    Edit10 = makeLineEdit(this, "Edit10");
    Edit11 = makeLineEdit(this, "Edit11");
    // The actual amounts cannot be typed in either mode. Their text comes from resetInputs() or
    // loadCurrentRow(), which may still set it because read-only stops just the user.
    for (QLineEdit* e : {Edit9, Edit10, Edit11}) e->setReadOnly(true);
    for (QLineEdit* e : {Edit6, Edit7, Edit8, Edit9, Edit10, Edit11}) e->setAlignment(Qt::AlignRight);
    DateTimePicker1 = new DateTextPicker(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = new DateTextPicker(this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Without this, Tab would be written into the description, and the tab order set below would
    // stop at this input.
    Memo1->setTabChangesFocus(true);

    auto* names = new QGridLayout;
    names->setHorizontalSpacing(16);
    names->addLayout(labelled(this, 3, QStringLiteral("Név"), Edit1), 0, 0);
    names->addLayout(labelled(this, 4, QStringLiteral("Tárgy"), Edit2), 0, 1);
    names->addLayout(labelled(this, 5, QStringLiteral("Típus"), ComboBox1), 1, 0);
    names->addLayout(labelled(this, 6, QStringLiteral("Helyszin"), Edit3), 1, 1);

    auto* amounts = new QHBoxLayout;
    const std::pair<QLineEdit*, const char*> amountInputs[] = {
        {Edit6, "Tervezett költség"},      {Edit7, "Tervezett m. i. költség"}, {Edit8, "Tervezett össz. költség"},
        {Edit9, "Aktuális költség"},       {Edit10, "Aktuális m. i. költség"}, {Edit11, "Aktuális össz. költség"}};
    // The six amounts take the labels 7 to 12, one for each turn of the loop, which is why the
    // dates below go on with 13. Another amount in the list would need the later numbers moved.
    int labelNumber = 7;
    for (const auto& [edit, text] : amountInputs)
        amounts->addLayout(labelled(this, labelNumber++, QString::fromUtf8(text), edit));

    auto* dates = new QVBoxLayout;
    dates->addLayout(labelled(this, 13, QStringLiteral("Tervezett ind. dátum"), DateTimePicker1));
    dates->addLayout(labelled(this, 14, QStringLiteral("Tervezett záró dátum"), DateTimePicker2));
    dates->addStretch(1);
    auto* lower = new QHBoxLayout;
    lower->setSpacing(16);
    lower->addLayout(dates);
    lower->addLayout(labelled(this, 15, QStringLiteral("Leírás"), Memo1), 1);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(bar);
    outer->addSpacing(6);
    outer->addLayout(names);
    outer->addLayout(amounts);
    outer->addLayout(lower, 1);
    resize(900, 420);

    QWidget* order[] = {Edit1, Edit2, ComboBox1, Edit3, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11,
                        DateTimePicker1, DateTimePicker2, Memo1, BitBtn1, BitBtn2, BitBtn3};
    // Qt builds the chain from pairs, each call putting the second widget right after the first.
    // The pairs must therefore be set from front to back; 16 widgets make 15 calls.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    // "N" last, after the buttons it stands beside.
    if (SpeedButton1) setTabOrder(BitBtn3, SpeedButton1);

    installEnterKeyRule(this, true);

    connect(BitBtn2, &QPushButton::clicked, this, [this] { runGuarded([this] { store(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { runGuarded([this] { discard(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
    if (SpeedButton1) connect(SpeedButton1, &QToolButton::clicked, this, [this] { runGuarded([this] { rename(); }); });
}

void ProjectEditWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring the minimised window is no new showing: what is typed stays.
    if (event->spontaneous()) return;
    // Runs on each showing and not in the constructor, so that a window object shown a second time
    // starts from the present row and count, not from what was left in it.
    runGuarded([this] { prepare(); });
    Edit1->setFocus(Qt::OtherFocusReason);
}

void ProjectEditWindow::keyPressEvent(QKeyEvent* event) {
    // The window closes through "Befejezés" or its close button, not by Esc, which would drop
    // what is typed.
    if (swallowEscape(event)) return;
    QDialog::keyPressEvent(event);
}

void ProjectEditWindow::showCount() { Label2->setText(QString::number(projects().recordCount())); }

// The order matters. The inputs are cleared first because loadCurrentRow() leaves them alone when
// there is no row to edit, and the type list comes last because refilling it keeps the type text
// already loaded.
void ProjectEditWindow::prepare() {
    showCount();
    resetInputs();
    if (mode_ == Mode::Modification) {
        edited_.remember(projects());
        loadCurrentRow();
    }
    refillTypeList();
}

void ProjectEditWindow::resetInputs() {
    for (QLineEdit* e : {Edit1, Edit2, Edit3, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11}) e->clear();
    ComboBox1->setEditText(QString());
    // These inputs are read-only, yet an entry checks and stores all six amounts. The zeros give
    // the three actual ones a valid text; in modification mode they stay empty until a row is
    // loaded.
    if (mode_ == Mode::Entry)
        for (QLineEdit* e : {Edit9, Edit10, Edit11}) e->setText(QStringLiteral("0"));
    Memo1->clear();
    // Today is the default of an entry and is stored when no other day is picked. In modification
    // mode showStored() replaces it with the row's own dates.
    DateTimePicker1->setNow();
    DateTimePicker2->setNow();
}

void ProjectEditWindow::loadCurrentRow() {
    // With no remembered row the inputs stay as resetInputs() left them.
    if (!edited_.known()) return;
    Table& t = projects();
    auto text = [&](const char* column) { return t.fieldByName(QString::fromLatin1(column)).asString(); };
    auto amount = [&](const char* column) { return amountDisplay(t.fieldByName(QString::fromLatin1(column)).value()); };
    Edit1->setText(text("NEV"));
    Edit2->setText(text("TARGY"));
    ComboBox1->setEditText(text("TIP"));
    Edit3->setText(text("HELYSZIN"));
    DateTimePicker1->showStored(text("TSTARTDAT"));
    DateTimePicker2->showStored(text("TENDDAT"));
    Edit6->setText(amount("TERVKTG"));
    Edit7->setText(amount("TERVMIKTG"));
    Edit8->setText(amount("TERVOSSZKTG"));
    Edit9->setText(amount("AKTKTG"));
    Edit10->setText(amount("AKTMIKTG"));
    Edit11->setText(amount("AKTOSSZKTG"));
    Memo1->setPlainText(columnToMemo(text("LEIRAS")));
}

void ProjectEditWindow::refillTypeList() {
    WaitCursor wait;
    // Clearing an editable combo box also empties its text, so the type shown is kept aside and
    // put back before the list is filled.
    const QString shown = ComboBox1->currentText();
    ComboBox1->clear();
    ComboBox1->setEditText(shown);
    fillPickList(ComboBox1, *DM()->tbl_Ptip, QStringLiteral("TIP"));
}

// An entry just starts over with empty inputs. A modification returns to the remembered row and
// loads it again, which drops the typed changes; if backTo() fails, the inputs stay empty and do
// not show some other row.
void ProjectEditWindow::discard() {
    if (mode_ == Mode::Entry) {
        resetInputs();
        return;
    }
    showCount();
    resetInputs();
    if (edited_.backTo(projects())) loadCurrentRow();
}

// Checks the texts in the form in which store() writes them. The description therefore goes
// through memoToColumn() first, since the converted text is what has to fit the column.
bool ProjectEditWindow::inputsStorable() const {
    return checkStorable({inputText(Edit1, kTable, kName), inputText(Edit2, kTable, QStringLiteral("TARGY")),
                          inputText(ComboBox1, kTable, QStringLiteral("TIP")),
                          inputText(Edit3, kTable, QStringLiteral("HELYSZIN")),
                          columnText(Memo1->accessibleName(), memoToColumn(Memo1->toPlainText()), kTable,
                                     QStringLiteral("LEIRAS"), Memo1)});
}

bool ProjectEditWindow::validate() {
    // A name of blanks counts as missing. The trimming serves this test alone; store() writes the
    // name as it was typed.
    if (trimText(Edit1->text()).isEmpty()) {
        dialogs().message(kCaption, QStringLiteral("Név megadása kötelező !"));
        return false;
    }
    // The order is part of the logic: the planned amounts must stay the first three, because in
    // modification mode the loop stops after three.
    const std::pair<QLineEdit*, const char*> checks[] = {
        {Edit6, "Hibás formátumú a tervezett költség adat (helyes formátum: 999999999,99) !"},
        {Edit7, "Hibás formátumú a tervezett m. i. költség adat (helyes formátum: 999999999,99) !"},
        {Edit8, "Hibás formátumú a tervezett össz. költség adat (helyes formátum: 999999999,99) !"},
        {Edit9, "Hibás formátumú az aktuális költség adat (helyes formátum: 999999999,99) !"},
        {Edit10, "Hibás formátumú az aktuális m. i. költség adat (helyes formátum: 999999999,99) !"},
        {Edit11, "Hibás formátumú az aktuális össz. költség adat (helyes formátum: 999999999,99) !"}};
    // The actual amounts are only shown in the modification window: it neither checks nor stores them.
    const size_t count = mode_ == Mode::Entry ? 6 : 3;
    for (size_t i = 0; i < count; ++i) {
        if (!isAmountText(checks[i].first->text())) {
            dialogs().message(kCaption, QString::fromUtf8(checks[i].second));
            return false;
        }
    }
    return true;
}

// Each early return leaves the typed inputs untouched, so the user can correct them and store
// again. The name and amounts are checked before the table is asked anything.
void ProjectEditWindow::store() {
    if (!validate()) return;
    Table& t = projects();
    if (mode_ == Mode::Entry) {
        if (namePrefixLookup(t, kName, Edit1->text(), kLookupCaption)) {
            dialogs().message(kCaption, duplicateMessage());
            return;
        }
        if (!inputsStorable()) return;
    } else if (!inputsStorable() || !edited_.backTo(t)) {
        // Reached when a text does not suit its column or the remembered row cannot be made
        // current again. The texts are tested first, so a refused text does not move the table.
        return;
    }

    {
        WaitCursor wait;
        const bool entry = mode_ == Mode::Entry;
        // The project and a new project type are stored together or not at all.
        storeRowWithUpkeep(
            t, entry,
            [&] {
                t.fieldByName(kName).setAsString(Edit1->text());
                t.fieldByName(QStringLiteral("TARGY")).setAsString(Edit2->text());
                t.fieldByName(QStringLiteral("TIP")).setAsString(ComboBox1->currentText());
                t.fieldByName(QStringLiteral("HELYSZIN")).setAsString(Edit3->text());
                // An entry writes both dates whatever the user did with the pickers. In
                // modification mode storeText() may give no value, and then the column is left out
                // of the update.
                const std::pair<DateTextPicker*, const char*> dates[] = {{DateTimePicker1, "TSTARTDAT"},
                                                                         {DateTimePicker2, "TENDDAT"}};
                for (const auto& [picker, column] : dates) {
                    // A stored text that is no date stays as it is until a day is picked.
                    const auto text =
                        entry ? std::optional<QString>(dateText(picker->date())) : picker->storeText();
                    if (text) t.fieldByName(QString::fromLatin1(column)).setAsString(*text);
                }
                setAmountField(t, QStringLiteral("TERVKTG"), Edit6, entry);
                setAmountField(t, QStringLiteral("TERVMIKTG"), Edit7, entry);
                setAmountField(t, QStringLiteral("TERVOSSZKTG"), Edit8, entry);
                // In modification mode these inputs hold the figures read when the row was loaded.
                // Writing them back would replace newer sums with old ones.
                if (entry) {
                    setAmountField(t, QStringLiteral("AKTKTG"), Edit9, true);
                    setAmountField(t, QStringLiteral("AKTMIKTG"), Edit10, true);
                    setAmountField(t, QStringLiteral("AKTOSSZKTG"), Edit11, true);
                }
                // Counterpart of columnToMemo() in loadCurrentRow(). The two conversions must stay
                // a pair, or a description would change each time it is loaded and stored.
                t.fieldByName(QStringLiteral("LEIRAS")).setAsString(memoToColumn(Memo1->toPlainText()));
            },
            [&] { referenceListUpkeep(*DM()->tbl_Ptip, QStringLiteral("TIP"), ComboBox1); });
    }

    // Must come before the register is told, because its counter is copied from the text of
    // Label2.
    showCount();
    if (mode_ == Mode::Entry) {
        // The guarded pointer is null when no register was set or when that window is already
        // gone.
        if (register_) register_->Label2->setText(Label2->text());
        resetInputs();
        return;
    }
    resetInputs();
    dialogs().message(kCaption, QStringLiteral("Adatok tárolása megtörtént !"));
    accept();
}

// Changes the name in the table at once, without waiting for store(). The other inputs keep what
// was typed and are not written here. A cancelled dialog goes on as an empty name, and any result
// but Renamed ends without the closing message.
void ProjectEditWindow::rename() {
    if (!edited_.backTo(projects())) return;
    QString newName;
    if (!dialogs().inputQuery(QStringLiteral("Név módosítás:"), QStringLiteral("Új név:"), newName, kNameLength))
        newName.clear();
    if (renameEditedRow(projects(), edited_, newName, duplicateMessage()) != RenameResult::Renamed) return;
    // The input has to follow the new name, since a later store() writes Edit1 into the same
    // column and would otherwise bring the old name back.
    Edit1->setText(newName);
    dialogs().message(kCaption, QStringLiteral("Név módosítva !"));
}

TForm13::TForm13(QWidget* parent) : ProjectEditWindow(Mode::Entry, parent) {
    setObjectName(QStringLiteral("TForm13"));
    setWindowTitle(QStringLiteral("Projekt adatok felvétele:"));
}

TForm14::TForm14(QWidget* parent) : ProjectEditWindow(Mode::Modification, parent) {
    setObjectName(QStringLiteral("TForm14"));
    setWindowTitle(QStringLiteral("Projekt adatok módosítása:"));
}

}  // namespace zormina
