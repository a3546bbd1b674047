#include "change_journal_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "accessibility.h"
#include "connection.h"
#include "data_module.h"
#include "date_text_picker.h"
#include "db_navigator.h"
#include "dialogs.h"
#include "enter_key.h"
#include "hints.h"
#include "journal_count.h"
#include "journal_print.h"
#include "journal_view.h"
#include "live_view.h"
#include "long_task.h"
#include "overview_windows.h"
#include "report_templates.h"
#include "schema.h"
#include "wait_cursor.h"
#include "window_parts.h"

namespace zormina {

namespace {

const QString kCaption = QStringLiteral("Figyelem:");
// The server's error for a table that is not there (ER_NO_SUCH_TABLE).
constexpr int kNoSuchTable = 1146;
const QString kCounterCaption = QStringLiteral("Bejegyzések száma");
// While the number is counted.
const QString kCounting = QStringLiteral("…");
// The most accounts the list offers (any other can be typed).
constexpr int kMostAccounts = 500;

// Enter in a filter input searches, as the search dialogs of the other windows do; the focus stays,
// so that the filter can be refined. (Enter on a button still presses it.)
class SearchOnEnter : public QObject {
public:
    SearchOnEnter(QObject* parent, std::function<void()> search) : QObject(parent), search_(std::move(search)) {}

protected:
    // Returning true ends the handling of a plain Enter here: neither the input nor the dialog
    // gets the key afterwards.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // The Enter of the numeric pad carries KeypadModifier, so that one is masked out;
            // Enter with Shift, Ctrl or Alt passes on unchanged.
            if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                // A key held down repeats; the repeats are swallowed too but start no further
                // search.
                if (!key->isAutoRepeat()) search_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> search_;
};

// A date picker of the filter shows no day until one is picked: no bound.
void showNoDay(DateTextPicker* picker) {
    picker->showStored(QString());
    picker->setSpecialValueText(QStringLiteral("(nincs megadva)"));
    picker->setToolTip(QStringLiteral("Nincs korlát; az „Alaphelyzet” gomb törli a megadott napot !"));
}

}  // namespace

TForm50::TForm50(QWidget* parent)
    : QDialog(parent, kDialogFrame | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      model_(new JournalModel(*DM()->UniConnection2, {}, this)) {
    setObjectName(QStringLiteral("TForm50"));
    setWindowTitle(QStringLiteral("Változásnapló"));
    setModal(true);
    model_->setProgressParent(this);

    // The bar: navigator, "Ny", the counter, "Befejezés".
    DBNavigator1 = makeBrowseNavigator(this, nullptr);
    SpeedButton3 = makeToolButton(this, "SpeedButton3", QStringLiteral("Ny"),
                                  QStringLiteral("Nyomtatás|Változásnapló nyomtatása !"), true);
    auto* counter = makeRecordCounter(this, kCounterCaption, Label1, Label2);
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Befejezés"), QStringLiteral("Befejezés !"));

    // The filters.
    auto label = [this](const char* name, const char* caption) {
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        l->setObjectName(QString::fromLatin1(name));
        l->setStyleSheet(QStringLiteral("color: navy;"));
        return l;
    };
    Label3 = label("Label3", "Tábla:");
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setMaxVisibleItems(20);
    setHint(ComboBox2, QStringLiteral("Tábla|Csak a kiválasztott tábla bejegyzései !"));
    Label4 = label("Label4", "Felhasználó:");
    ComboBox1 = makeEditableCombo(this, "ComboBox1", schema::findColumn(QString::fromLatin1(schema::kJournalTable),
                                                                          QStringLiteral("FIOK"))
                                                         ->textLength());
    ComboBox1->setMinimumContentsLength(16);
    setHint(ComboBox1, QStringLiteral("Felhasználó|Csak a megadott felhasználó bejegyzései !"));
    Label5 = label("Label5", "Ettől:");
    DateTimePicker1 = new DateTextPicker(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    setHint(DateTimePicker1, QStringLiteral("Ettől|Az időszak első napja !"));
    Label6 = label("Label6", "Eddig:");
    DateTimePicker2 = new DateTextPicker(this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    setHint(DateTimePicker2, QStringLiteral("Eddig|Az időszak utolsó napja !"));
    Label7 = label("Label7", "Szöveg:");
    Edit1 = makeLineEdit(this, "Edit1", 250);
    setHint(Edit1, QStringLiteral("Szöveg|A változások, a felhasználó, a munkaállomás, a tábla és a művelet szövegében !"));
    SpeedButton1 = makeToolButton(this, "SpeedButton1", QString(),
                                  QStringLiteral("Keresés|Bejegyzések keresése a megadott feltételekkel !"), false);
    SpeedButton1->setIcon(magnifierIcon());
    SpeedButton2 = makeToolButton(this, "SpeedButton2", QStringLiteral("Alaphelyzet"),
                                  QStringLiteral("Alaphelyzet|Minden bejegyzés, szűrési feltételek nélkül !"), false);
    nameByLabel(Label3, ComboBox2);
    nameByLabel(Label4, ComboBox1);
    nameByLabel(Label5, DateTimePicker1);
    nameByLabel(Label6, DateTimePicker2);
    nameByLabel(Label7, Edit1);

    DBGrid1 = new JournalGrid(model_, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(windowTitle());
    DBNavigator1->setTarget(DBGrid1);

    auto* filters = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{Label3, ComboBox2, Label4, ComboBox1, Label5, DateTimePicker1,
                                                      Label6, DateTimePicker2, Label7})
        filters->addWidget(w);
    filters->addWidget(Edit1, 1);
    filters->addWidget(SpeedButton1);
    filters->addWidget(SpeedButton2);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(barLayout(DBNavigator1, {SpeedButton3}, counter, BitBtn1));
    outer->addLayout(filters);
    outer->addWidget(DBGrid1, 1);
    resize(1150, 620);

    // Tab in reading order: the bar, the filters, the grid.
    QWidget* order[] = {SpeedButton3, BitBtn1,      ComboBox2,    ComboBox1, DateTimePicker1,
                        DateTimePicker2, Edit1, SpeedButton1, SpeedButton2, DBGrid1};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    installEnterKeyRule(this);
    auto* enter = new SearchOnEnter(this, [this] { runGuarded([this] { search(); }); });
    for (QWidget* input : std::initializer_list<QWidget*>{ComboBox2, ComboBox1, DateTimePicker1, DateTimePicker2, Edit1}) {
        input->installEventFilter(enter);
        // The text field of a combo box or date picker; not its list or calendar, where Enter picks.
        for (QLineEdit* inner : input->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
            inner->installEventFilter(enter);
    }

    connect(SpeedButton1, &QToolButton::clicked, this, [this] { runGuarded([this] { search(); }); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { runGuarded([this] { resetFilters(); }); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { runGuarded([this] { print(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
    DBGrid1->onRefresh = [this] { refresh(); };
    clearControls();
}

// Defined here because the header only forward-declares the types held by unique_ptr. Members go
// in reverse order of declaration, so report_ is destroyed before the two row sets it points to;
// keep that order in the header.
TForm50::~TForm50() = default;

// Only sets the controls and starts no search. Index 0 of ComboBox2 is the "every" choice, which
// filterOfControls() reads as no table.
void TForm50::clearControls() {
    ComboBox2->setCurrentIndex(0);
    ComboBox1->setEditText(journal::everyChoice());
    showNoDay(DateTimePicker1);
    showNoDay(DateTimePicker2);
    Edit1->clear();
}

// Table names come from the schema in memory, accounts from the journal on the server. So a
// missing journal table shows up here first, as a DbError out of the first account query.
void TForm50::fillChoices() {
    ComboBox2->clear();
    ComboBox2->addItem(journal::everyChoice());
    for (const schema::Table& t : schema::tables())
        if (t.name != QLatin1String(schema::kJournalTable)) ComboBox2->addItem(t.name);

    accounts_.clear();
    Connection& c = *DM()->UniConnection2;
    std::optional<QString> after;
    // Each round asks for the account that follows the last one found, and a round without a row
    // or with a null ends the loop. With two accounts, A and B, three queries run: nothing gives
    // A, A gives B, B gives none.
    for (int i = 0; i < kMostAccounts; ++i) {
        const journal::Statement st = journal::nextAccountSql(after);
        std::optional<QString> next;
        c.select(c.expand(st.sql, st.params), [](const std::vector<FieldDef>&) {},
                 [&](const std::string_view* cells, const bool* nulls) {
                     // The cell is a view without a closing zero, so its size is passed along; the
                     // text is copied into a QString before the callback returns.
                     if (!nulls[0]) next = QString::fromUtf8(cells[0].data(), qsizetype(cells[0].size()));
                 });
        if (!next) break;
        accounts_ << *next;
        after = next;
    }
    // Clearing an editable combo box also drops the typed text, so the caller has to set the
    // controls again afterwards.
    ComboBox1->clear();
    ComboBox1->addItem(journal::everyChoice());
    ComboBox1->addItems(accounts_);
}

journal::Filter TForm50::filterOfControls() const {
    journal::Filter f;
    // Above 0 leaves out both the "every" choice at 0 and an empty list at -1.
    if (ComboBox2->currentIndex() > 0) f.table = ComboBox2->currentText();
    f.accounts = journal::accountsFor(ComboBox1->currentText(), accounts_);
    // A picker without a day leaves its bound unset, so the span may be open at either end or
    // both.
    if (DateTimePicker1->hasDate()) f.from = DateTimePicker1->date();
    if (DateTimePicker2->hasDate()) f.to = DateTimePicker2->date();
    f.text = Edit1->text();
    return f;
}

void TForm50::search() {
    const journal::Filter f = filterOfControls();
    if (f.from && f.to && *f.from > *f.to) {
        dialogs().message(kCaption, QStringLiteral("Az időszak első napja nem lehet későbbi az utolsó napjánál !"));
        return;
    }
    showNewest(f);
}

void TForm50::refresh() {
    if (!model_->active()) return search();
    const std::optional<int> added = model_->takeNewer();
    // More came than a page, or the search was given up: the newest, as a search of the same filter
    // shows them.
    if (!added) return showNewest(model_->pages().filter());
    // Counted again, also away from the newest, where the entries added come as the list scrolls up
    // to them. (An entry stored dated before the last read, which only another tool can write, is
    // counted, and shows at the next search.)
    count(model_->pages().filter());
}

void TForm50::showNewest(const journal::Filter& f) {
    count(f);
    model_->start(f);
    DBGrid1->setCurrentRow(0);
}

void TForm50::takeLiveChanges() {
    // Not while the window is hidden, nor into a search given up with "Mégse". After more than a page
    // came, the newest are read anew, as a search of the same filter reads them.
    if (!isVisible() || !model_->active() || model_->searchStopped()) return;
    // Away from the newest they come as the list scrolls up to them, and are counted at a refresh.
    if (!model_->pages().atNewest()) return;
    const std::optional<int> added = model_->takeNewer();
    if (!added) return showNewest(model_->pages().filter());
    if (*added > 0) count(model_->pages().filter());
}

void TForm50::count(const journal::Filter& f) {
    if (!counter_) {
        counter_ = new journal::Counter(*DM()->UniConnection2, this);
        connect(counter_, &journal::Counter::counted, this, [this](qint64 n) {
            counted_ = n;
            Label2->setText(QString::number(n));
            Label2->setToolTip(QString());
        });
        connect(counter_, &journal::Counter::failed, this, [this](const QString& message) {
            Label2->setText(QStringLiteral("?"));
            Label2->setToolTip(message);
        });
    }
    counted_.reset();
    Label2->setText(kCounting);
    Label2->setToolTip(QStringLiteral("Számolás folyamatban..."));
    counter_->count(journal::countSql(f));
}

void TForm50::resetFilters() {
    clearControls();
    search();
}

void TForm50::print() {
    if (!model_->active()) return;
    const journal::Filter filter = model_->pages().filter();
    std::optional<std::vector<journal::Entry>> rows;
    {
        LongTask task(this, QStringLiteral("Lista készítése..."));
        const qint64 total = counted_ ? std::min<qint64>(*counted_, kMostPrinted) : 0;
        rows = journal::readForPrint(*DM()->UniConnection2, filter, kMostPrinted,
                                     [&](qint64 done) { return task.step(done, total); });
    }
    if (!rows) {
        dialogs().message(kCaption, QStringLiteral("A lista készítése megszakítva, nyomtatás nem történt !"));
        return;
    }
    if (rows->size() > size_t(kMostPrinted)) {
        if (!dialogs().question(kCaption, QStringLiteral("A szűrésnek több bejegyzés felel meg, mint amennyi egy "
                                                         "listára kerülhet (%1); a lista a legújabb %1 bejegyzést "
                                                         "tartalmazza. Folytatja ?")
                                              .arg(kMostPrinted)))
            return;
        rows->resize(size_t(kMostPrinted));
    }
    if (!report_) {
        printLines_ = std::make_unique<journal::MemoryRows>(journal::printLineFields());
        printEntries_ = std::make_unique<journal::MemoryRows>(journal::printEntryFields());
        report_ = std::make_unique<TQuickReport50>(printLines_.get(), printEntries_.get());
    }
    {
        WaitCursor wait;
        journal::fillPrintRows(*rows, *printLines_, *printEntries_, &TQuickReport50::valueLines);
        rows.reset();
    }
    report_->setText(QStringLiteral("SZURES"), journal::filterText(filter));
    report_->preview(this);
    // The rows are read again for the next list: they are not kept meanwhile.
    printLines_->clearRows();
    printEntries_->clearRows();
}

void TForm50::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window restored from the task bar is not opened again.
    if (event->spontaneous()) return;
    centerOnScreen(this);
    runGuarded([this] { opened(); });
    // Comes after opened(), also when that ended with a message, so the keyboard starts in the
    // grid and not on the first button.
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

void TForm50::opened() {
    try {
        fillChoices();
    } catch (const DbError& e) {
        if (e.code() != kNoSuchTable) throw;
        dialogs().message(kCaption, QStringLiteral("Az adatbázisban nincs változásnapló (%1 tábla) !")
                                        .arg(QLatin1String(schema::kJournalTable)));
        return;
    }
    clearControls();
    search();
    if (LiveView* live = DM()->liveView(); live && !live_) {
        live_ = connect(live, &LiveView::changed, this, [this] {
            // Quietly: a server that does not answer now is asked again at the next change.
            try {
                takeLiveChanges();
            } catch (const std::exception&) {
            }
        });
    }
}

void TForm50::keyPressEvent(QKeyEvent* event) {
    // Esc closes the window, but not while the filters hold what was typed or chosen and not searched
    // yet: closing would throw it away. Once searched (Enter), Esc closes.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && model_->active() &&
        !(filterOfControls() == model_->pages().filter())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm50::done(int result) {
    disconnect(live_);
    live_ = {};
    // Nothing of the journal is kept while the window is closed; a count still running stops.
    if (counter_) counter_->cancel();
    model_->clear();
    counted_.reset();
    QDialog::done(result);
}

}  // namespace zormina
