#include "booking_window.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "accessibility.h"
#include "booking_kind.h"
#include "data_module.h"
#include "date_text_picker.h"
#include "dialogs.h"
#include "enter_key.h"
#include "input_rules.h"
#include "table_lookup.h"
#include "ledger_store.h"
#include "pick_list.h"
#include "storable_inputs.h"
#include "wait_cursor.h"

namespace zormina {

namespace {

const QString kCaption = QStringLiteral("Figyelem:");
const QString kLookupCaption = QStringLiteral("Költség keresés:");

// What the drop-downs take: their columns' sizes.
constexpr int kNameLength = 350;
constexpr int kReferenceLength = 150;
constexpr int kUnitLength = 25;

QComboBox* makeCombo(QWidget* parent, const char* name, int maxLength) {
    QComboBox* c = makeEditableCombo(parent, name, maxLength);
    preparePickListCombo(c);
    return c;
}

// Both calls are needed: when no list item is selected the index is already -1, and setting it
// again would leave typed text in the field.
void emptyCombo(QComboBox* c) {
    c->setCurrentIndex(-1);
    c->setEditText(QString());
}

}  // namespace

QString BookingWindow::storedMessage() { return QStringLiteral("Adatok tárolása megtörtént !"); }

QString BookingWindow::projectNotFoundMessage() {
    return QStringLiteral("Nem található ilyen nevű projekt az adatállományban !");
}

QString BookingWindow::rowGoneMessage() {
    return QStringLiteral(
        "A módosított adatrekordot időközben egy másik felhasználó törölte, a módosítás nem "
        "tárolható !");
}

// Only builds the controls; data is read when the window is shown. The kind is kept as a reference
// and must outlive the window. ComboBox4 and Edit8 are created for costs only and stay null for
// work time, so later code has to test them before use.
BookingWindow::BookingWindow(const BookingKind& kind, Mode mode, QWidget* parent)
    : QDialog(parent, kDialogFrame | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      kind_(kind),
      mode_(mode),
      dm_(DM()) {
    const bool entry = mode_ == Mode::Entry;
    const bool cost = kind_.hasCategoryAndVat();
    setObjectName(entry ? kind_.entryObjectName : kind_.modificationObjectName);
    setWindowTitle(entry ? kind_.entryCaption : kind_.modificationCaption);
    setModal(true);

    // Top bar: "Tárol", "Elvet", the counter, "Befejezés".
    BitBtn2 =
        makeButton(this, "BitBtn2", QStringLiteral("Tárol"), QStringLiteral("Megadott adatok tárolása !"));
    BitBtn3 =
        makeButton(this, "BitBtn3", QStringLiteral("Elvet"), QStringLiteral("Megadott adatok elvetése !"));
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Befejezés"), QStringLiteral("Befejezés !"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(BitBtn2);
    bar->addWidget(BitBtn3);
    bar->addSpacing(12);
    bar->addLayout(makeRecordCounter(this, QStringLiteral("Tárolt rekordok száma"), Label1, Label2));
    bar->addStretch(1);
    bar->addWidget(BitBtn1);

    // The inputs, each below its label; labels of the inputs are Label3 on.
    auto* form = new QGridLayout;
    form->setHorizontalSpacing(12);
    // The counter runs on with each addInput call, so the order of the calls decides the labels'
    // object names. A cost window uses Label3 to Label14, just below the panel's first caption,
    // Label15; work time, with two inputs fewer, ends at Label12.
    int labelNo = 3;
    auto addInput = [&](QWidget* input, const QString& caption, int row, int column, int span = 1) {
        auto* label = new QLabel(caption, this);
        label->setObjectName(QStringLiteral("Label%1").arg(labelNo++));
        nameByLabel(label, input);
        // Each input takes two grid rows, the label in the given one and the control below it.
        // That is why the row numbers of the calls go up in steps of two, apart from the single
        // row of the panel.
        form->addWidget(label, row, column, 1, span);
        form->addWidget(input, row + 1, column, 1, span);
    };

    ComboBox2 = makeCombo(this, "ComboBox2", kNameLength);
    addInput(ComboBox2, QStringLiteral("Projekt neve"), 0, 0, 4);

    // The project panel: facts of the chosen project, no input.
    Panel5 = new QFrame(this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* panel = new QGridLayout(Panel5);
    panel->setHorizontalSpacing(8);
    int panelLabelNo = 0;
    // Consumed one by one by the addFact calls, in call order. The list must hold a number for
    // each call.
    const int panelCaptionNumbers[] = {15, 16, 20, 21, 22, 26, 27, 30};
    auto addFact = [&](const char* name, const QString& caption, int row, int column, bool amount) {
        auto* title = new QLabel(caption, Panel5);
        title->setObjectName(QStringLiteral("Label%1").arg(panelCaptionNumbers[panelLabelNo++]));
        // Read by its caption: "Tárgy: Hídépítés", as a counter is.
        QString spoken = caption;
        if (spoken.endsWith(u':')) spoken.chop(1);
        auto* value = new CounterLabel(spoken, Panel5);
        value->setObjectName(QString::fromLatin1(name));
        value->setFont(font());
        value->setMinimumWidth(amount ? 110 : 260);
        if (amount) value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        title->setBuddy(value);
        panel->addWidget(title, row, column);
        panel->addWidget(value, row, column + 1);
        return value;
    };
    Label28 = addFact("Label28", QStringLiteral("Tárgy:"), 0, 0, false);
    Label29 = addFact("Label29", QStringLiteral("Helyszin:"), 0, 2, false);
    Label17 = addFact("Label17", QStringLiteral("Tervezett költség:"), 1, 0, true);
    Label18 = addFact("Label18", QStringLiteral("Tervezett munkaidő költség:"), 1, 2, true);
    Label19 = addFact("Label19", QStringLiteral("Tervezett összes költség:"), 1, 4, true);
    Label23 = addFact("Label23", QStringLiteral("Aktuális költség:"), 2, 0, true);
    Label24 = addFact("Label24", QStringLiteral("Aktuális munkaidő költség:"), 2, 2, true);
    Label25 = addFact("Label25", QStringLiteral("Aktuális összes költség:"), 2, 4, true);
    form->addWidget(Panel5, 2, 0, 1, 4);

    ComboBox3 = makeCombo(this, "ComboBox3", kNameLength);
    addInput(ComboBox3, QStringLiteral("Költség név"), 3, 0, 4);
    ComboBox1 = makeCombo(this, "ComboBox1", kReferenceLength);
    // With a category the type takes column 0 and the category columns 1 and 2. Without one the
    // type spans columns 0 and 1, and the unit stays in column 3 either way.
    addInput(ComboBox1, QStringLiteral("Típus"), 5, 0, cost ? 1 : 2);
    if (cost) {
        ComboBox4 = makeCombo(this, "ComboBox4", kReferenceLength);
        addInput(ComboBox4, QStringLiteral("Kategória"), 5, 1, 2);
    }
    ComboBox5 = makeCombo(this, "ComboBox5", kUnitLength);
    ComboBox5->addItems(kind_.units());
    addInput(ComboBox5, QStringLiteral("Mérték egység"), 5, 3);

    Edit6 = makeLineEdit(this, "Edit6");
    addInput(Edit6, QStringLiteral("Mennyiség"), 7, 0);
    Edit7 = makeLineEdit(this, "Edit7");
    addInput(Edit7, QStringLiteral("Egységár"), 7, 1);
    if (cost) {
        Edit8 = makeLineEdit(this, "Edit8");
        addInput(Edit8, QStringLiteral("ÁFA"), 7, 2);
    }
    Edit9 = makeLineEdit(this, "Edit9");
    // The text comes from computeAmount(), pullCatalogue() or loadEditedRow().
    Edit9->setReadOnly(true);  // computed, never typed
    addInput(Edit9, kind_.amountCaption, 7, 3);

    DateTimePicker1 = new DateTextPicker(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    addInput(DateTimePicker1, QStringLiteral("Felhasználás dátuma"), 9, 0);
    DateTimePicker2 = new DateTextPicker(this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    addInput(DateTimePicker2, QStringLiteral("Rögzítés dátuma"), 9, 1);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Without this the Tab key would insert a tab character into the description instead of moving
    // on.
    Memo1->setTabChangesFocus(true);
    Memo1->setFixedHeight(90);
    addInput(Memo1, QStringLiteral("Egyéb leírás"), 11, 0, 4);
    form->setColumnMinimumWidth(0, 150);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(bar);
    outer->addSpacing(8);
    outer->addLayout(form);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(760);

    // Tab order: the top bar ("Befejezés", "Tárol", "Elvet"), then the inputs.
    QList<QWidget*> order = {BitBtn1, BitBtn2, BitBtn3, ComboBox2, ComboBox3, ComboBox1};
    // The optional controls are added only when they exist, because the loop below passes each
    // entry to setTabOrder.
    if (ComboBox4) order << ComboBox4;
    order << ComboBox5 << Edit6 << Edit7;
    if (Edit8) order << Edit8;
    order << Edit9 << DateTimePicker1 << DateTimePicker2 << Memo1;
    // setTabOrder links two widgets at a time, so the chain is built from neighbouring pairs,
    // front to back.
    for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);

    // Enter moves on in every input, the description included (Shift+Enter starts a new line there).
    installEnterKeyRule(this, true);

    // An editable combo box takes the focus itself, not its line edit: the leave handlers watch it.
    for (QWidget* watched : {static_cast<QWidget*>(ComboBox2), static_cast<QWidget*>(ComboBox3),
                             static_cast<QWidget*>(Edit6), static_cast<QWidget*>(Edit7)})
        watched->installEventFilter(this);
    if (Edit8) Edit8->installEventFilter(this);

    // Storing and discarding work on tables, whose calls can throw, so both run inside runGuarded.
    // Closing reads and writes no data.
    connect(BitBtn2, &QPushButton::clicked, this, [this] { runGuarded([this] { store(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { runGuarded([this] { discard(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
}

Table& BookingWindow::bookings() const { return kind_.bookings(*dm_); }

// store() takes these texts once and uses the same copy for its checks, the ledger row and the
// catalogue.
BookingInputs BookingWindow::inputs() const {
    BookingInputs in;
    in.project = ComboBox2->currentText();
    in.name = ComboBox3->currentText();
    in.type = ComboBox1->currentText();
    if (ComboBox4) in.category = ComboBox4->currentText();
    in.unit = ComboBox5->currentText();
    in.quantity = Edit6->text();
    in.price = Edit7->text();
    if (Edit8) in.vat = Edit8->text();
    in.amount = Edit9->text();
    return in;
}

void BookingWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring the minimised window is no new showing: what is typed stays.
    if (event->spontaneous()) return;
    centerOnScreen(this);
    // Runs on each showing that the program itself starts, so a window that was hidden and is
    // shown again begins with fresh lists and inputs.
    runGuarded([this] { prepare(); });
    ComboBox2->setFocus(Qt::OtherFocusReason);
}

void BookingWindow::keyPressEvent(QKeyEvent* event) {
    // The window closes through "Befejezés" or its close button; Esc throws nothing away.
    if (swallowEscape(event)) return;
    QDialog::keyPressEvent(event);
}

bool BookingWindow::eventFilter(QObject* watched, QEvent* event) {
    // The filter only observes: the event goes on to QDialog in every case, so the normal focus
    // handling still happens. Edit8 is tested for null because a work-time window has no VAT
    // input.
    if (leftForAnotherControl(event)) {
        if (watched == ComboBox2)
            runGuarded([this] { fillPanel(); });
        else if (watched == ComboBox3)
            runGuarded([this] { pullCatalogue(); });
        else if (watched == Edit6 || watched == Edit7 || (Edit8 && watched == Edit8))
            runGuarded([this] { computeAmount(); });
    }
    return QDialog::eventFilter(watched, event);
}

void BookingWindow::prepare() {
    {
        WaitCursor wait;
        fillPickLists();
        writeCounters(false);
        // The reset must come before the row is loaded, since it empties the inputs and sets both
        // dates to now.
        resetInputs(false);
        if (mode_ == Mode::Modification) {
            // remember() has to precede loadEditedRow(), which does nothing while no row is known.
            edited_.remember(bookings());
            loadEditedRow();
        }
    }
    // The row's project, as its project field names it.
    if (mode_ == Mode::Modification && edited_.known()) fillPanel();
}

void BookingWindow::fillPickLists() {
    // Within one showing the project and cost name lists stay as filled here; the type lists get the
    // texts that stores add (at their end).
    fillPickList(ComboBox2, *dm_->tbl_Project, QStringLiteral("NEV"), true);
    fillPickList(ComboBox3, kind_.catalogueOf(*dm_), QStringLiteral("NEV"), true);
    fillPickList(ComboBox1, kind_.types(*dm_), QStringLiteral("TIP"), true);
    if (ComboBox4) fillPickList(ComboBox4, *dm_->tbl_Ktgkat, QStringLiteral("KAT"), true);
}

void BookingWindow::writeCounters(bool withRegister) {
    const int count = bookings().recordCount();
    Label2->setCount(count);
    // The register's counter is optional and held in a QPointer, so it reads as null when none was
    // set or when the label has been destroyed.
    if (withRegister && registerCounter_) registerCounter_->setCount(count);
}

// With keepProject the panel is not touched at all, so its amounts are still the old ones; store()
// rewrites them afterwards.
void BookingWindow::resetInputs(bool keepProject) {
    if (!keepProject) {
        emptyCombo(ComboBox2);
        showFacts(emptyProjectFacts());
    }
    emptyCombo(ComboBox3);
    clearPulledInputs();
    Memo1->clear();
    DateTimePicker1->setNow();
    DateTimePicker2->setNow();
}

void BookingWindow::showFacts(const ProjectFacts& facts, bool amountsOnly) {
    if (!amountsOnly) {
        Label28->setText(facts.subject);
        Label29->setText(facts.site);
    }
    // The order must match the columns in projectFacts(): index 0, TERVKTG, goes to Label17 and
    // index 3, AKTKTG, to Label23.
    CounterLabel* amounts[] = {Label17, Label18, Label19, Label23, Label24, Label25};
    for (size_t i = 0; i < std::size(amounts); ++i) amounts[i]->setText(facts.amounts[i]);
}

// Fills the inputs from the edited row, which is the current row of the bookings.
void BookingWindow::loadEditedRow() {
    if (!edited_.known()) return;
    Table& t = bookings();
    auto text = [&](const QString& column) { return t.fieldByName(column).asString(); };
    // Passes the field's value on as it is; asFloat() would turn a NULL into 0 before it could be
    // told apart.
    auto amount = [&](const QString& column) { return amountDisplay(t.fieldByName(column).value()); };
    // The texts are set directly instead of selecting a list item, so a stored text that is
    // missing from the list is still shown.
    ComboBox2->setEditText(text(QStringLiteral("PROJNEV")));
    ComboBox3->setEditText(text(QStringLiteral("NEV")));
    ComboBox1->setEditText(text(QStringLiteral("TIP")));
    if (ComboBox4) ComboBox4->setEditText(text(QStringLiteral("KAT")));
    ComboBox5->setEditText(text(kind_.unitColumn()));
    Edit6->setText(amount(QStringLiteral("MENNY")));
    Edit7->setText(amount(kind_.priceColumn()));
    if (Edit8) Edit8->setText(amount(QStringLiteral("AFA")));
    Edit9->setText(amount(kind_.amountColumn()));
    // The description has a separate form in its column; store() converts it back with
    // memoToColumn().
    Memo1->setPlainText(columnToMemo(text(QStringLiteral("LEIRAS"))));
    // A stored text that is no date opens as such and is stored back unchanged unless a day is picked.
    storedUseDate_ = text(QStringLiteral("FELHDAT"));
    storedRecordDate_ = text(QStringLiteral("RDAT"));
    DateTimePicker1->showStored(storedUseDate_);
    DateTimePicker2->showStored(storedRecordDate_);
}

// A successful lookup leaves the project table on the found row, which projectFacts() then reads.
// The beginning of a name is enough: "Híd" can show the facts of "Hídépítés", while the project
// field keeps the text as typed.
void BookingWindow::fillPanel() {
    Table& projects = *dm_->tbl_Project;
    const bool found =
        namePrefixLookup(projects, QStringLiteral("NEV"), ComboBox2->currentText(), kLookupCaption);
    showFacts(found ? projectFacts(projects) : emptyProjectFacts());
}

// Replaces whatever the dependent inputs held, in both modes, and sets the quantity to 1. The
// amount is taken from the pull itself, since setting texts here does not run computeAmount(),
// which waits for an amount field to be left.
void BookingWindow::pullCatalogue() {
    if (const auto pull = pullFromCatalogue(kind_, kind_.catalogueOf(*dm_), ComboBox3->currentText())) {
        ComboBox1->setEditText(pull->type);
        if (ComboBox4) ComboBox4->setEditText(pull->category);
        ComboBox5->setEditText(pull->unit);
        Edit6->setText(pull->quantity);
        Edit7->setText(pull->price);
        if (Edit8) Edit8->setText(pull->vat);
        Edit9->setText(pull->amount);
        return;
    }
    // Nothing found: the values of an earlier item must not stay beside a different cost name.
    clearPulledInputs();
}

void BookingWindow::clearPulledInputs() {
    // Both lists can contain null pointers, ComboBox4 and Edit8 in a work-time window.
    for (QComboBox* c : {ComboBox1, ComboBox4, ComboBox5})
        if (c) emptyCombo(c);
    for (QLineEdit* e : {Edit6, Edit7, Edit8, Edit9})
        if (e) e->clear();
}

void BookingWindow::computeAmount() {
    if (const auto amount = bookingAmountText(kind_, inputs())) Edit9->setText(*amount);
}

// Collects each text together with the column it is meant for and lets checkStorable() judge them
// all in one call. Nothing is written here, but the catalogue lookup can move the catalogue's
// current row.
bool BookingWindow::inputsStorable(const BookingInputs& in) const {
    const QString table = bookings().tableName();
    std::vector<ColumnText> texts = {inputText(ComboBox2, table, QStringLiteral("PROJNEV")),
                                     inputText(ComboBox3, table, QStringLiteral("NEV"))};
    // A cost name new to the catalogue goes there too, whose names are shorter.
    if (catalogueWouldAdd(kind_.catalogueOf(*dm_), in.name))
        texts.push_back(columnText(ComboBox3->accessibleName(), in.name, kind_.catalogueOf(*dm_).tableName(),
                                   QStringLiteral("NEV"), ComboBox3));
    texts.push_back(inputText(ComboBox1, table, QStringLiteral("TIP")));
    if (ComboBox4) texts.push_back(inputText(ComboBox4, table, QStringLiteral("KAT")));
    texts.push_back(inputText(ComboBox5, table, kind_.unitColumn()));
    // The description is checked in the form in which it is written, because the conversion may
    // change its length.
    texts.push_back(columnText(Memo1->accessibleName(), memoToColumn(Memo1->toPlainText()), table,
                               QStringLiteral("LEIRAS"), Memo1));
    return checkStorable(texts);
}

void BookingWindow::store() {
    // A store leaves the input being typed in, also when the button took no focus (pressed in a
    // window that was not active yet): the gross price is of the amounts as they stand.
    if (QWidget* typing = focusWidget();
        typing && (typing == Edit6 || typing == Edit7 || (Edit8 && typing == Edit8)))
        computeAmount();
    const BookingInputs in = inputs();
    if (const auto error = bookingInputError(kind_, in)) {
        dialogs().message(kCaption, *error);
        return;
    }
    Table& projects = *dm_->tbl_Project;
    if (!namePrefixLookup(projects, QStringLiteral("NEV"), in.project, kLookupCaption)) {
        dialogs().message(kCaption, projectNotFoundMessage());
        return;
    }
    const qint64 projectKey = projects.currentKey();
    if (!inputsStorable(in)) return;
    const bool entry = mode_ == Mode::Entry;
    std::optional<qint64> bookingKey;
    if (!entry) {
        if (!edited_.backTo(bookings())) return;
        bookingKey = bookings().currentKey();
    }
    // A text like "1,2,3" fails here, before anything is written.
    const BookingNumbers numbers = bookingNumbers(in);

    const QString useDate = DateTimePicker1->storeText().value_or(storedUseDate_);
    const QString recordDate = DateTimePicker2->storeText().value_or(storedRecordDate_);
    const QString description = memoToColumn(Memo1->toPlainText());
    auto fill = [&](Dataset& b) {
        b.fieldByName(QStringLiteral("PROJNEV")).setAsString(in.project);
        b.fieldByName(QStringLiteral("NEV")).setAsString(in.name);
        b.fieldByName(QStringLiteral("TIP")).setAsString(in.type);
        if (kind_.hasCategoryAndVat()) b.fieldByName(QStringLiteral("KAT")).setAsString(in.category);
        b.fieldByName(kind_.unitColumn()).setAsString(in.unit);
        // In a new row an empty amount stays NULL; in the edited row it keeps the stored value.
        auto amount = [&](const QString& column, const std::optional<double>& v) {
            if (v) b.fieldByName(column).setAsFloat(*v);
        };
        amount(QStringLiteral("MENNY"), numbers.quantity);
        amount(kind_.priceColumn(), numbers.price);
        if (kind_.hasCategoryAndVat()) amount(QStringLiteral("AFA"), numbers.vat);
        amount(kind_.amountColumn(), numbers.amount);
        b.fieldByName(QStringLiteral("LEIRAS")).setAsString(description);
        if (const auto d = DateTimePicker1->storeText())
            b.fieldByName(QStringLiteral("FELHDAT")).setAsString(*d);
        if (const auto d = DateTimePicker2->storeText())
            b.fieldByName(QStringLiteral("RDAT")).setAsString(*d);
    };

    // New types, categories and cost names go to their lists and the catalogue with the booking.
    auto upkeep = [&] {
        referenceListUpkeep(kind_.types(*dm_), QStringLiteral("TIP"), ComboBox1);
        if (ComboBox4) referenceListUpkeep(*dm_->tbl_Ktgkat, QStringLiteral("KAT"), ComboBox4);
        catalogueUpkeep(kind_, kind_.catalogueOf(*dm_), in, numbers, recordDate);
    };

    {
        WaitCursor wait;
        const LedgerTables tables = ledgerTables(*dm_, kind_.ledger);
        // The booking, the list and catalogue additions, the project's totals and their history row:
        // one unit, all or nothing, so that a store given up and pressed again stores it once.
        if (entry) {
            bookLedgerRow(tables, projectKey, fill, in.project, useDate, askLedgerRetry(), upkeep);
        } else {
            const LedgerResult result = changeLedgerRow(tables, *bookingKey, projectKey, fill, in.project,
                                                        useDate, askLedgerRetry(), upkeep);
            if (result == LedgerResult::RowGone) {
                // Nothing was stored; the register stops showing the row that is gone.
                bookings().refresh();
                writeCounters(true);
                dialogs().message(kCaption, rowGoneMessage());
                reject();
                return;
            }
            dm_->tbl_Projosszktg->refresh();
        }
        writeCounters(true);
    }

    if (!entry) {
        dialogs().message(kCaption, storedMessage());
        accept();
        return;
    }
    // Ready for the next booking of the same project, whose panel shows its totals as now stored.
    resetInputs(true);
    if (projects.locateKey(projectKey)) showFacts(projectFacts(projects), true);
    dialogs().message(kCaption, storedMessage());
    ComboBox3->setFocus(Qt::OtherFocusReason);
}

// An entry window is simply emptied. A modification window returns to the row as it is stored now,
// which drops the changes typed since loading.
void BookingWindow::discard() {
    writeCounters(false);
    resetInputs(false);
    if (mode_ == Mode::Entry || !edited_.known()) return;
    Table& t = bookings();
    // loadEditedRow() reads the current row of the table, so the table must be back on the
    // remembered row first; if that fails, the inputs stay empty.
    if (!edited_.backTo(t)) return;
    // The project of the stored row, reported in plain message dialogs when it is not found.
    locateBookingProject(*dm_->tbl_Project, t.fieldByName(QStringLiteral("PROJNEV")).asString());
    // The panel stays empty until the project field is left again.
    loadEditedRow();
}

// The four windows differ only in the kind and mode they pass on; all behaviour is in
// BookingWindow.
TForm16::TForm16(QWidget* parent) : BookingWindow(costBookingKind(), Mode::Entry, parent) {}
TForm17::TForm17(QWidget* parent) : BookingWindow(costBookingKind(), Mode::Modification, parent) {}
TForm19::TForm19(QWidget* parent) : BookingWindow(workTimeBookingKind(), Mode::Entry, parent) {}
TForm20::TForm20(QWidget* parent) : BookingWindow(workTimeBookingKind(), Mode::Modification, parent) {}

}  // namespace zormina
