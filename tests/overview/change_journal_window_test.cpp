// The change journal's window as a person uses it: the entries of every kind newest first with their
// readable changes, each filter through its input and Enter (or the search button), the reset, the
// counter counted meanwhile, the navigator and the keys over more entries than the window holds, the
// list with its pages and its CSV, and an account that may only read.
#include <QAccessible>
#include <QCalendarWidget>
#include <QTableView>
#include <QFile>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "change_journal_window.h"
#include "connection.h"
#include "date_text_picker.h"
#include "db_navigator.h"
#include "journal_view.h"
#include "report_preview.h"
#include "window_parts.h"
#include "window_test_env.h"

using namespace zormina;
using namespace zormina::test;
using Kind = ScriptedDialogs::Kind;

namespace {

// An entry of each kind, two of them written in the same moment, one whose values are no JSON.
void seedEntries(TestDb& db) {
    db.run(QString::fromUtf8(
        "INSERT INTO Naplo (IDO, FIOK, GEP, EGYSEG, TABLA, KULCS, MUVELET, ADATOK) VALUES "
        "('2024-03-01 09:00:00.000001', 'anna@%', 'gep1', REPEAT('1', 32), 'PROJKTG', 5, 'új', "
        "  '{\"PROJNEV\": \"Ház\", \"NEV\": \"Cement\", \"EGYSAR\": 1200.5, \"LEIRAS\": null}'), "
        "('2024-03-02 10:30:00', 'bela@%', 'iroda-gép', REPEAT('2', 32), 'PROJKTG', 5, 'módosítás', "
        "  '{\"BRAR\": [127, 254], \"LEIRAS\": [null, \"első sor\\\\nmásodik sor\"]}'), "
        "('2024-03-02 10:30:00', 'anna@localhost', 'gep1', REPEAT('2', 32), 'Bazisktg', 9, 'törlés', "
        "  '{\"NEV\": \"Tégla\", \"EGYSAR\": 10}'), "
        "('2024-03-03 08:00:00', 'bela@%', 'gep2', REPEAT('3', 32), 'Bazisktg', NULL, 'import', "
        "  '{\"fájl\": \"arak.txt\", \"beolvasott sorok\": 120, \"tárolt sorok\": 118, \"első kulcs\": 5, "
        "    \"utolsó kulcs\": 122}'), "
        "('2024-03-04 12:00:00.5', 'zormina@localhost', 'szerver', REPEAT('4', 32), 'Ktgkat', NULL, 'visszatöltés', "
        "  '{\"fájl\": \"zormina-x.sql.gz\", \"táblák\": {\"Ktgkat\": 12, \"PROJKTG\": 4000}}'), "
        "('2024-03-05 13:14:15', 'csaba@%', 'gep3', REPEAT('5', 32), 'Project', 3, 'módosítás', "
        "  'nem JSON: {\"BRAR\": [1')"));
}

// n entries, one a second from 2024-01-01 00:00:01 on, the key AZ growing with the time.
void seedMany(TestDb& db, int n) {
    db.run(QStringLiteral("INSERT INTO Naplo (IDO, FIOK, GEP, TABLA, KULCS, MUVELET, ADATOK) "
                          "SELECT TIMESTAMP('2024-01-01') + INTERVAL seq SECOND, 'anna@%', 'gep1', "
                          "IF(seq % 2, 'PROJKTG', 'Ktgkat'), seq, 'új', CONCAT('{\"NEV\": \"Tétel ', seq, '\"}') "
                          "FROM seq_1_to_%1")
               .arg(n));
}

QStringList column(JournalGrid* grid, int c) {
    QStringList l;
    for (int r = 0; r < grid->model()->rowCount(); ++r) l << grid->model()->index(r, c).data().toString();
    return l;
}

// Types text into a filter input and presses Enter there, as a person searches.
void enterInto(QWidget* input, const QString& text) {
    input->setFocus(Qt::TabFocusReason);
    QWidget* keys = input;
    if (auto* c = qobject_cast<QComboBox*>(input); c && c->isEditable()) keys = c->lineEdit();
    if (auto* e = qobject_cast<QLineEdit*>(keys)) {
        e->selectAll();
        e->del();
    }
    typeKeys(keys, text);
    QTest::keyClick(keys, Qt::Key_Return);
}

// The key (AZ) of the grid's current entry.
qint64 currentKey(JournalGrid* grid) {
    const int row = grid->currentRow();
    return row < 0 ? -1 : grid->journalModel()->entry(row).key.az;
}

bool enabled(TForm50& form, DbNavigator::Button b) { return form.DBNavigator1->button(b)->isEnabled(); }

}  // namespace

class ChangeJournalWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void entriesNewestFirstWithTheirChanges();
    void anEntryWrittenByHandShowsItsTextsAsText();
    void eachFilterAndTheReset();
    void filtersRefuseDaysInTheWrongOrder();
    void enterInACalendarPicksTheDayWithoutSearching();
    void navigatesMoreEntriesThanItHolds();
    void showsOtherWorkstationsEntriesAsTheyCome();
    void refreshKeepsItsPlaceAmongManyRecentEntries();
    void printsTheEntriesFound();
    void printAsksBeforeCuttingALongList();
    void printsALongChangeWhole();
    void escapeKeepsAFilterNotSearchedYet();
    void worksForAnAccountThatMayOnlyRead();

private:
    QTemporaryDir dir_;
};

void ChangeJournalWindowTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
    QVERIFY(QDir::setCurrent(dir_.path()));
}

void ChangeJournalWindowTest::entriesNewestFirstWithTheirChanges() {
    WindowTestEnv env(seedEntries);
    ScriptedDialogsScope dlg;
    TForm50 form;
    QVERIFY(activate(&form));
    QCOMPARE(form.objectName(), QString("TForm50"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Változásnapló"));
    JournalGrid* g = form.DBGrid1;
    QCOMPARE(JournalModel::captions(), (QStringList{"Időpont", "Felhasználó", "Munkaállomás", "Tábla", "Művelet",
                                                    "Kulcs", "Változás"}));
    // Newest first; of the same moment the later key first.
    QCOMPARE(column(g, JournalModel::Time),
             (QStringList{"2024.03.05 13:14:15", "2024.03.04 12:00:00", "2024.03.03 08:00:00", "2024.03.02 10:30:00",
                          "2024.03.02 10:30:00", "2024.03.01 09:00:00"}));
    QCOMPARE(column(g, JournalModel::Account),
             (QStringList{"csaba@%", "zormina@localhost", "bela@%", "anna@localhost", "bela@%", "anna@%"}));
    QCOMPARE(column(g, JournalModel::Host), (QStringList{"gep3", "szerver", "gep2", "gep1", "iroda-gép", "gep1"}));
    QCOMPARE(column(g, JournalModel::Table),
             (QStringList{"Project", "Ktgkat", "Bazisktg", "Bazisktg", "PROJKTG", "PROJKTG"}));
    QCOMPARE(column(g, JournalModel::Operation),
             (QStringList{"módosítás", "visszatöltés", "import", "törlés", "módosítás", "új"}));
    QCOMPARE(column(g, JournalModel::RowKey), (QStringList{"3", "", "", "9", "5", "5"}));
    QCOMPARE(column(g, JournalModel::Change),
             (QStringList{QStringLiteral("nem JSON: {\"BRAR\": [1"),
                          QStringLiteral("fájl: zormina-x.sql.gz; táblák: (Ktgkat: 12, PROJKTG: 4000)"),
                          QStringLiteral("fájl: arak.txt; beolvasott sorok: 120; tárolt sorok: 118; első kulcs: 5; "
                                         "utolsó kulcs: 122"),
                          QStringLiteral("NEV: Tégla; EGYSAR: 10"),
                          QStringLiteral("BRAR: 127 → 254; LEIRAS: → első sor ↵ második sor"),
                          QStringLiteral("PROJNEV: Ház; NEV: Cement; EGYSAR: 1200,5")}));
    // The whole change, a value a line, where the pointer rests.
    QCOMPARE(g->model()->index(4, JournalModel::Change).data(Qt::ToolTipRole).toString(),
             QStringLiteral("BRAR: 127 → 254\nLEIRAS: → első sor\nmásodik sor"));
    QCOMPARE(g->model()->index(0, JournalModel::RowKey).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                 Qt::AlignHorizontal_Mask,
             Qt::AlignRight);
    // The counter, counted meanwhile and read by its caption.
    QTRY_COMPARE(form.Label2->text(), QString("6"));
    QCOMPARE(QAccessible::queryAccessibleInterface(form.Label2)->text(QAccessible::Name),
             QStringLiteral("Bejegyzések száma: 6"));
    QCOMPARE(form.Label1->text(), QStringLiteral("Bejegyzések száma"));
    // The choices: every table but the journal's own, every account that wrote an entry.
    QStringList tables, accounts;
    for (int i = 0; i < form.ComboBox2->count(); ++i) tables << form.ComboBox2->itemText(i);
    for (int i = 0; i < form.ComboBox1->count(); ++i) accounts << form.ComboBox1->itemText(i);
    QCOMPARE(tables.size(), 13);
    QCOMPARE(tables.first(), QString("(mind)"));
    QVERIFY(tables.contains("PROJKTG") && !tables.contains("Naplo"));
    QCOMPARE(accounts, (QStringList{"(mind)", "anna@%", "anna@localhost", "bela@%", "csaba@%", "zormina@localhost"}));
    // The grid has the focus; the first entry is the current one.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(g));
    QCOMPARE(g->currentRow(), 0);
    QVERIFY(!enabled(form, DbNavigator::First) && !enabled(form, DbNavigator::Prior));
    QVERIFY(enabled(form, DbNavigator::Next) && enabled(form, DbNavigator::Last));
    press(form.DBNavigator1->button(DbNavigator::Last));
    QCOMPARE(g->currentRow(), 5);
    QVERIFY(!enabled(form, DbNavigator::Next) && !enabled(form, DbNavigator::Last));
    press(form.DBNavigator1->button(DbNavigator::Prior));
    QCOMPARE(g->currentRow(), 4);
    QVERIFY(enabled(form, DbNavigator::First) && enabled(form, DbNavigator::Next));
    // New entries come with "Frissítés", in their places; the current entry stays current. Again,
    // nothing comes twice.
    const qint64 current = currentKey(g);
    env.db.run(
        "INSERT INTO Naplo (IDO, FIOK, TABLA, MUVELET, ADATOK) VALUES "
        "(NOW(6), 'anna@%', 'Ptip', 'új', '{\"TIP\": \"Fő\"}'), "
        "(NOW(6) - INTERVAL 1 SECOND, 'anna@%', 'Ptip', 'új', '{\"TIP\": \"Mellék\"}')");
    for (int i = 0; i < 2; ++i) {
        press(form.DBNavigator1->button(DbNavigator::Refresh));
        QCOMPARE(g->model()->rowCount(), 8);
        QCOMPARE(column(g, JournalModel::Change).mid(0, 3),
                 (QStringList{QStringLiteral("TIP: Fő"), QStringLiteral("TIP: Mellék"),
                              QStringLiteral("nem JSON: {\"BRAR\": [1")}));
        QCOMPARE(currentKey(g), current);
        QCOMPARE(g->currentRow(), 6);
        QTRY_COMPARE(form.Label2->text(), QString("8"));
    }
    QVERIFY(dlg->shown.isEmpty());
}

void ChangeJournalWindowTest::showsOtherWorkstationsEntriesAsTheyCome() {
    WindowTestEnv env(seedEntries);
    ScriptedDialogsScope dlg;
    DM()->startLiveView(1);
    auto stop = qScopeGuard([] { DM()->stopLiveView(); });
    TForm50 form;
    QVERIFY(activate(&form));
    JournalGrid* g = form.DBGrid1;
    press(form.DBNavigator1->button(DbNavigator::Next));
    const qint64 current = currentKey(g);
    env.db.run(
        "INSERT INTO Naplo (IDO, FIOK, TABLA, MUVELET, ADATOK) VALUES "
        "(NOW(6), 'anna@%', 'Ptip', 'új', '{\"TIP\": \"Fő\"}')");
    QTRY_COMPARE_WITH_TIMEOUT(g->model()->rowCount(), 7, 5000);
    QCOMPARE(g->model()->index(0, JournalModel::Change).data().toString(), QStringLiteral("TIP: Fő"));
    QCOMPARE(currentKey(g), current);
    QCOMPARE(g->currentRow(), 2);
    QTRY_COMPARE(form.Label2->text(), QString("7"));
    QVERIFY(dlg->shown.isEmpty());
}

void ChangeJournalWindowTest::anEntryWrittenByHandShowsItsTextsAsText() {
    // Any account that may add entries may write one with any client: line breaks in each text, a
    // line separator and markup in its values.
    WindowTestEnv env([](TestDb& db) {
        db.run(
            QString::fromUtf8(R"sql(INSERT INTO Naplo (IDO, FIOK, GEP, TABLA, KULCS, MUVELET, ADATOK) VALUES
            ('2024-03-01 09:00:00', 'anna@%\nbela@%', 'gep1\r\ngep2', 'PROJKTG\rKtgkat', 5, 'új\ntörlés',
             '{"NEV": "<b>Cement</b>\\u2028<img src=x>"}'))sql"));
    });
    ScriptedDialogsScope dlg;
    TForm50 form;
    QVERIFY(activate(&form));
    JournalGrid* g = form.DBGrid1;
    QCOMPARE(column(g, JournalModel::Account), QStringList{QStringLiteral("anna@% ↵ bela@%")});
    QCOMPARE(column(g, JournalModel::Host), QStringList{QStringLiteral("gep1 ↵ gep2")});
    QCOMPARE(column(g, JournalModel::Table), QStringList{QStringLiteral("PROJKTG ↵ Ktgkat")});
    QCOMPARE(column(g, JournalModel::Operation), QStringList{QStringLiteral("új ↵ törlés")});
    QCOMPARE(column(g, JournalModel::Change),
             QStringList{QStringLiteral("NEV: <b>Cement</b> ↵ <img src=x>")});
    QCOMPARE(g->model()->index(0, JournalModel::Change).data(Qt::ToolTipRole).toString(),
             QStringLiteral(
                 "<p style='white-space:pre'>NEV: &lt;b&gt;Cement&lt;/b&gt;\u2028&lt;img src=x&gt;</p>"));
}

// More entries of the last minutes than a page, one of them dated in the future (an account that may
// add entries writes the time it likes): a refresh takes only what came, where it belongs, and the
// current entry and the top row in sight stay; away from the newest, the counter still counts.
void ChangeJournalWindowTest::refreshKeepsItsPlaceAmongManyRecentEntries() {
    WindowTestEnv env([](TestDb& db) {
        db.run(
            "INSERT INTO Naplo (IDO, FIOK, TABLA, KULCS, MUVELET, ADATOK) SELECT NOW(6) - INTERVAL seq "
            "SECOND, "
            "'anna@%', 'Ptip', seq, 'új', '{}' FROM seq_1_to_110");
        db.run(
            "INSERT INTO Naplo (IDO, FIOK, TABLA, KULCS, MUVELET, ADATOK) VALUES "
            "('2030-01-01 00:00:00', 'anna@%', 'Ptip', 0, 'új', '{}')");
    });
    ScriptedDialogsScope dlg;
    TForm50 form;
    QVERIFY(activate(&form));
    JournalGrid* g = form.DBGrid1;
    QTRY_COMPARE(form.Label2->text(), QString("111"));
    auto keyAt = [&](int row) { return g->model()->index(row, JournalModel::RowKey).data().toString(); };
    // An entry of another account, of key `key`, at a time the server works out.
    auto store = [&](int key, const char* time) {
        env.db.run(QStringLiteral("INSERT INTO Naplo (IDO, FIOK, TABLA, KULCS, MUVELET, ADATOK) VALUES "
                                  "(%1, 'bela@%', 'Ptip', %2, 'új', '{}')")
                       .arg(QLatin1String(time))
                       .arg(key));
    };
    for (int i = 0; i < 5; ++i) press(form.DBNavigator1->button(DbNavigator::Next));
    g->verticalScrollBar()->setValue(3);
    QApplication::processEvents();
    const qint64 current = currentKey(g);
    const int top = g->rowAt(0);
    const QString topKey = keyAt(top);
    // Now, and half a second before: newer than every seeded entry, older than the future one.
    store(1000, "NOW(6)");
    store(1001, "NOW(6) - INTERVAL 500000 MICROSECOND");
    press(form.DBNavigator1->button(DbNavigator::Refresh));
    QCOMPARE(g->model()->rowCount(), 102);
    QCOMPARE(keyAt(0), QString("0"));  // the future one stays first
    QCOMPARE(keyAt(1), QString("1000"));
    QCOMPARE(keyAt(2), QString("1001"));
    QCOMPARE(keyAt(3), QString("1"));
    QCOMPARE(currentKey(g), current);
    QCOMPARE(keyAt(g->rowAt(0)), topKey);
    QTRY_COMPARE(form.Label2->text(), QString("113"));
    // At the oldest end: what came is counted, and shows when the list is back at the newest.
    press(form.DBNavigator1->button(DbNavigator::Last));
    store(1002, "NOW(6)");
    press(form.DBNavigator1->button(DbNavigator::Refresh));
    QTRY_COMPARE(form.Label2->text(), QString("114"));
    press(form.DBNavigator1->button(DbNavigator::First));
    QCOMPARE(keyAt(1), QString("1002"));
    // An entry stored dated before the last read (written by hand, the oldest of all): counted at the
    // refresh, which keeps its place; a search shows it, at the end.
    press(form.DBNavigator1->button(DbNavigator::Next));
    store(1003, "NOW(6) - INTERVAL 10 DAY");
    press(form.DBNavigator1->button(DbNavigator::Refresh));
    QTRY_COMPARE(form.Label2->text(), QString("115"));
    QCOMPARE(g->currentRow(), 1);
    press(form.SpeedButton1);
    press(form.DBNavigator1->button(DbNavigator::Last));
    QCOMPARE(keyAt(g->currentRow()), QString("1003"));
    QVERIFY(dlg->shown.isEmpty());
}

void ChangeJournalWindowTest::eachFilterAndTheReset() {
    WindowTestEnv env(seedEntries);
    ScriptedDialogsScope dlg;
    TForm50 form;
    QVERIFY(activate(&form));
    JournalGrid* g = form.DBGrid1;
    auto tables = [&] { return column(g, JournalModel::Table); };
    auto keys = [&] { return column(g, JournalModel::RowKey); };
    auto reset = [&] {
        press(form.SpeedButton2);
        QCOMPARE(g->model()->rowCount(), 6);
        QTRY_COMPARE(form.Label2->text(), QString("6"));
    };

    // A table, with Enter in its list.
    form.ComboBox2->setFocus(Qt::TabFocusReason);
    form.ComboBox2->setCurrentIndex(form.ComboBox2->findText("PROJKTG"));
    QTest::keyClick(form.ComboBox2, Qt::Key_Return);
    QCOMPARE(tables(), (QStringList{"PROJKTG", "PROJKTG"}));
    QTRY_COMPARE(form.Label2->text(), QString("2"));
    // Enter searched and left the focus where it was.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.ComboBox2));
    // The table and an account (by its user part: both of that user's accounts).
    enterInto(form.ComboBox1, "bela");
    QCOMPARE(column(g, JournalModel::Account), QStringList{"bela@%"});
    QTRY_COMPARE(form.Label2->text(), QString("1"));
    reset();
    QCOMPARE(form.ComboBox2->currentText(), QString("(mind)"));
    QCOMPARE(form.ComboBox1->currentText(), QString("(mind)"));

    enterInto(form.ComboBox1, "anna");
    QCOMPARE(column(g, JournalModel::Account), (QStringList{"anna@localhost", "anna@%"}));
    QTRY_COMPARE(form.Label2->text(), QString("2"));
    enterInto(form.ComboBox1, "anna@%");
    QCOMPARE(column(g, JournalModel::Account), QStringList{"anna@%"});
    enterInto(form.ComboBox1, "senki");
    QCOMPARE(g->model()->rowCount(), 0);
    QTRY_COMPARE(form.Label2->text(), QString("0"));
    QVERIFY(!enabled(form, DbNavigator::Next) && !enabled(form, DbNavigator::First));
    reset();

    // A span of days: both days whole.
    form.DateTimePicker1->setDate(QDate(2024, 3, 2));
    form.DateTimePicker2->setDate(QDate(2024, 3, 3));
    form.DateTimePicker2->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.DateTimePicker2, Qt::Key_Return);
    QCOMPARE(column(g, JournalModel::Time),
             (QStringList{"2024.03.03 08:00:00", "2024.03.02 10:30:00", "2024.03.02 10:30:00"}));
    QTRY_COMPARE(form.Label2->text(), QString("3"));
    // One bound only.
    press(form.SpeedButton2);
    form.DateTimePicker1->setDate(QDate(2024, 3, 4));
    press(form.SpeedButton1);
    QCOMPARE(keys(), (QStringList{"3", ""}));
    // The same bound typed as it is written into the filter that shows no day, and Enter.
    reset();
    form.DateTimePicker1->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(form.DateTimePicker1, "2024.03.04");
    QTest::keyClick(form.DateTimePicker1, Qt::Key_Return);
    QCOMPARE(form.DateTimePicker1->storeText(), std::optional<QString>("2024.03.04"));
    QCOMPARE(keys(), (QStringList{"3", ""}));
    reset();
    QVERIFY(!form.DateTimePicker1->hasDate() && !form.DateTimePicker2->hasDate());

    // A text: in the values (a number as shown, a text over a line break, a file name in any letter
    // case), the workstation, the key; quotes stand for themselves; a text that no entry holds.
    struct Case {
        QString text;
        QStringList keys;
    };
    const Case cases[] = {
        {"1200,5", {"5"}},
        {QStringLiteral("első sor"), {"5"}},
        {"ARAK.TXT", {""}},
        {"gep1", {"9", "5"}},
        {QStringLiteral("nem JSON: {\"BRAR"), {"3"}},
        {QStringLiteral("Tégla\", \"EGYSAR"), {"9"}},
        {"PROJKTG", {"", "5", "5"}},
        {"' OR 1=1 --", {}},
        {QStringLiteral("€"), {}},
        // "%", "_" and "!" stand for themselves: "%" is in the accounts of any host ("bela@%").
        {"_", {}},
        {"%", {"3", "", "5", "5"}},
        {"1200!5", {}},
    };
    for (const Case& c : cases) {
        enterInto(form.Edit1, c.text);
        QVERIFY2(keys() == c.keys, qPrintable(c.text + ": " + keys().join(',')));
        QTRY_COMPARE(form.Label2->text(), QString::number(c.keys.size()));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.Edit1));
    }
    // Two searches at once: the number shown is the last one's.
    enterInto(form.Edit1, "gep1");
    enterInto(form.Edit1, "Cement");
    QTRY_COMPARE(form.Label2->text(), QString("1"));
    QCOMPARE(keys(), QStringList{"5"});
    // The reset with Enter on its button.
    form.SpeedButton2->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.SpeedButton2, Qt::Key_Return);
    QCOMPARE(form.Edit1->text(), QString());
    QCOMPARE(g->model()->rowCount(), 6);
    QTRY_COMPARE(form.Label2->text(), QString("6"));
    QCOMPARE(dlg->texts(), QStringList());
}

void ChangeJournalWindowTest::filtersRefuseDaysInTheWrongOrder() {
    WindowTestEnv env(seedEntries);
    ScriptedDialogsScope dlg;
    TForm50 form;
    QVERIFY(activate(&form));
    enterInto(form.Edit1, "gep1");
    QCOMPARE(form.DBGrid1->model()->rowCount(), 2);
    form.DateTimePicker1->setDate(QDate(2024, 3, 4));
    form.DateTimePicker2->setDate(QDate(2024, 3, 2));
    press(form.SpeedButton1);
    QCOMPARE(dlg->texts(Kind::Message),
             QStringList{QStringLiteral("Az időszak első napja nem lehet későbbi az utolsó napjánál !")});
    // What was found stays.
    QCOMPARE(form.DBGrid1->model()->rowCount(), 2);
}

void ChangeJournalWindowTest::enterInACalendarPicksTheDayWithoutSearching() {
    WindowTestEnv env(seedEntries);
    ScriptedDialogsScope dlg;
    TForm50 form;
    QVERIFY(activate(&form));
    // A text typed, not looked for yet.
    form.Edit1->setText("gep1");
    QCalendarWidget* calendar = form.DateTimePicker1->calendarWidget();
    auto* days = calendar->findChild<QTableView*>();
    QVERIFY(days);
    calendar->setSelectedDate(QDate(2024, 3, 2));
    QTest::keyClick(days, Qt::Key_Return);
    QCOMPARE(form.DBGrid1->model()->rowCount(), 6);
    QVERIFY(dlg->shown.isEmpty());
}

void ChangeJournalWindowTest::navigatesMoreEntriesThanItHolds() {
    constexpr int kEntries = 2600;
    WindowTestEnv env([](TestDb& db) { seedMany(db, kEntries); });
    ScriptedDialogsScope dlg;
    TForm50 form;
    QVERIFY(activate(&form));
    JournalGrid* g = form.DBGrid1;
    JournalModel* m = g->journalModel();
    const int page = m->pages().sizes().page;
    const int most = m->pages().sizes().limit + page;
    // A page is read at first, not the whole journal.
    QVERIFY(g->model()->rowCount() < 3 * page);
    QCOMPARE(currentKey(g), kEntries);
    QTRY_COMPARE(form.Label2->text(), QString::number(kEntries));

    // "Last" reads the oldest page at once.
    press(form.DBNavigator1->button(DbNavigator::Last));
    QCOMPARE(currentKey(g), 1);
    QCOMPARE(g->model()->rowCount(), page);
    // The rows held are a stretch of the journal: the row header numbers none of them (the oldest
    // entry is not the "100th").
    QCOMPARE(g->model()->headerData(page - 1, Qt::Vertical).toString(), QString());
    QVERIFY(!enabled(form, DbNavigator::Next) && !enabled(form, DbNavigator::Last));
    QVERIFY(enabled(form, DbNavigator::First) && enabled(form, DbNavigator::Prior));
    // Scrolled to the top of what is held, the page before it is read; the rows in sight stay.
    g->verticalScrollBar()->setValue(0);
    const qint64 top = m->entry(g->rowAt(0)).key.az;
    QCOMPARE(top, page);
    QTRY_COMPARE(g->model()->rowCount(), 2 * page);
    QCOMPARE(m->entry(g->rowAt(0)).key.az, top);
    QCOMPARE(currentKey(g), 1);
    // "Prior" at the top of what is held reads the page before it.
    g->setCurrentRow(0);
    QCOMPARE(currentKey(g), 2 * page);
    press(form.DBNavigator1->button(DbNavigator::Prior));
    QCOMPARE(currentKey(g), 2 * page + 1);
    press(form.DBNavigator1->button(DbNavigator::First));
    QCOMPARE(currentKey(g), kEntries);
    QCOMPARE(g->currentRow(), 0);

    // Down through every entry with the page key: each one in order, never more held than the limit
    // and a page.
    g->setFocus(Qt::OtherFocusReason);
    qint64 previous = currentKey(g);
    int steps = 0;
    while (!g->atLastRow() && steps < 2 * kEntries) {
        QTest::keyClick(g, Qt::Key_PageDown);
        const qint64 now = currentKey(g);
        QVERIFY2(now < previous, qPrintable(QString("%1 after %2").arg(now).arg(previous)));
        previous = now;
        QVERIFY2(g->model()->rowCount() <= most, qPrintable(QString::number(g->model()->rowCount())));
        ++steps;
    }
    QCOMPARE(currentKey(g), 1);
    QVERIFY(!enabled(form, DbNavigator::Next));
    // And up again, one entry at a time over the rows given up at the top.
    for (int i = 0; i < 3 * page; ++i) QTest::keyClick(g, Qt::Key_Up);
    QCOMPARE(currentKey(g), 1 + 3 * page);
    // Ctrl+Home and Ctrl+End are "First" and "Last".
    QTest::keyClick(g, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(currentKey(g), kEntries);
    QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(currentKey(g), 1);
    QTest::keyClick(g, Qt::Key_Up);
    QCOMPARE(currentKey(g), 2);

    // A filter over the many: the table's entries only, newest first, read a page at a time.
    form.ComboBox2->setCurrentIndex(form.ComboBox2->findText("Ktgkat"));
    press(form.SpeedButton1);
    QCOMPARE(currentKey(g), kEntries);
    press(form.DBNavigator1->button(DbNavigator::Next));
    QCOMPARE(currentKey(g), kEntries - 2);
    QTRY_COMPARE(form.Label2->text(), QString::number(kEntries / 2));
    press(form.DBNavigator1->button(DbNavigator::Last));
    QCOMPARE(currentKey(g), 2);
    // Another workstation's entry of the table while the newest rows are given up: the refresh
    // counts it and keeps the current entry; it is the first when the list is back at the newest.
    env.db.run(
        "INSERT INTO Naplo (IDO, FIOK, TABLA, KULCS, MUVELET, ADATOK) VALUES "
        "(NOW(6), 'bela@%', 'Ktgkat', 9999, 'új', '{}')");
    press(form.DBNavigator1->button(DbNavigator::Refresh));
    QTRY_COMPARE(form.Label2->text(), QString::number(kEntries / 2 + 1));
    QCOMPARE(currentKey(g), 2);
    press(form.DBNavigator1->button(DbNavigator::First));
    QCOMPARE(g->model()->index(0, JournalModel::RowKey).data().toString(), QString("9999"));
    QVERIFY(dlg->shown.isEmpty());
}

void ChangeJournalWindowTest::printsTheEntriesFound() {
    WindowTestEnv env(seedEntries);
    ScriptedDialogsScope dlg;
    TForm50 form;
    QVERIFY(activate(&form));
    const QString csvPath = dir_.filePath("naplo.csv");
    QStringList pages;
    QString title;
    dlg->modal([&](QDialog* d) {
        auto* p = qobject_cast<ReportPreview*>(d);
        QVERIFY(p);
        title = p->windowTitle();
        p->finishLayout();
        for (const Page& page : p->pages()) pages << page.text();
        dlg->file(csvPath);
        QTest::mouseClick(d->findChild<QAbstractButton*>("SaveButton"), Qt::LeftButton);
    });
    press(form.SpeedButton3);
    QCOMPARE(title, QStringLiteral("Nyomtatási kép: Változásnapló"));
    const QStringList lines = pages.join('\n').split('\n');
    auto at = [&](const QString& line) { return lines.indexOf(line); };
    QCOMPARE(lines.value(0), QStringLiteral("Változásnapló"));
    QCOMPARE(lines.value(1), QStringLiteral("Minden bejegyzés"));
    QVERIFY(at(QStringLiteral("Időpont Felhasználó Munkaállomás Tábla Művelet Kulcs")) > 0);
    // An entry's line, then a line per value; a text's further lines under its first one.
    const int change = at(QStringLiteral("2024.03.02 10:30:00 bela@% iroda-gép PROJKTG módosítás 5"));
    QVERIFY(change > 0);
    QCOMPARE(lines.mid(change + 1, 3), (QStringList{QStringLiteral("BRAR: 127 → 254"),
                                                    QStringLiteral("LEIRAS: → első sor"),
                                                    QStringLiteral("második sor")}));
    const int restore = at(QStringLiteral("2024.03.04 12:00:00 zormina@localhost szerver Ktgkat visszatöltés"));
    QVERIFY(restore > 0 && restore < change);
    QCOMPARE(lines.value(restore + 1), QStringLiteral("fájl: zormina-x.sql.gz"));
    QCOMPARE(lines.value(restore + 2), QStringLiteral("táblák: (Ktgkat: 12, PROJKTG: 4000)"));
    QVERIFY(at(QStringLiteral("nem JSON: {\"BRAR\": [1")) > 0);
    // The table form: an entry a row, its whole change in one field.
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    const QString header = QStringLiteral("Időpont;Felhasználó;Munkaállomás;Tábla;Művelet;Kulcs;Változás\r\n");
    QCOMPARE(text.left(header.size()), header);
    QVERIFY(text.contains(QStringLiteral("2024.03.02 10:30:00;bela@%;iroda-gép;PROJKTG;módosítás;5;"
                                         "\"BRAR: 127 → 254; LEIRAS: → első sor\nmásodik sor\"\r\n")));
    QCOMPARE(text.count(QStringLiteral("\r\n")), 7);

    QCOMPARE(dlg->texts(Kind::Message), QStringList{QStringLiteral("A mentés megtörtént !\n") + csvPath});
    dlg->clear();

    // What a filter found, and the filter under the title.
    form.ComboBox2->setCurrentIndex(form.ComboBox2->findText("Bazisktg"));
    enterInto(form.Edit1, "gep");
    pages.clear();
    dlg->modal([&](QDialog* d) {
        auto* p = qobject_cast<ReportPreview*>(d);
        p->finishLayout();
        for (const Page& page : p->pages()) pages << page.text();
    });
    press(form.SpeedButton3);
    const QString all = pages.join('\n');
    QVERIFY(all.contains(QStringLiteral("Tábla: Bazisktg; Szöveg: gep")));
    QVERIFY(all.contains(QStringLiteral("NEV: Tégla")) && all.contains(QStringLiteral("fájl: arak.txt")));
    QVERIFY(!all.contains(QStringLiteral("PROJNEV")) && !all.contains(QStringLiteral("zormina-x")));
    QCOMPARE(dlg->texts(Kind::Message), QStringList());
}

void ChangeJournalWindowTest::printAsksBeforeCuttingALongList() {
    WindowTestEnv env([](TestDb& db) { seedMany(db, TForm50::kMostPrinted + 1); });
    ScriptedDialogsScope dlg;
    TForm50 form;
    QVERIFY(activate(&form));
    dlg->answer(false);
    press(form.SpeedButton3);
    QCOMPARE(dlg->texts(Kind::Question),
             QStringList{QStringLiteral("A szűrésnek több bejegyzés felel meg, mint amennyi egy listára kerülhet "
                                        "(10000); a lista a legújabb 10000 bejegyzést tartalmazza. Folytatja ?")});
    // Answered no: no list.
    QCOMPARE(dlg->texts(Kind::Modal), QStringList());
    // A filter that keeps to the bound: no question.
    dlg->clear();
    enterInto(form.Edit1, "Tétel 1000");
    dlg->modal([](QDialog*) {});
    press(form.SpeedButton3);
    QCOMPARE(dlg->texts(Kind::Question), QStringList());
    QCOMPARE(dlg->texts(Kind::Modal).size(), 1);
}

void ChangeJournalWindowTest::printsALongChangeWhole() {
    // A description of two lines, each much wider than the page, and a name of one long word.
    QStringList words;
    for (int i = 1; i <= 60; ++i) words << QStringLiteral("szó%1").arg(i);
    const QString first = words.mid(0, 30).join(' '), second = words.mid(30).join(' ');
    const QString word = QString(200, u'x');
    WindowTestEnv env([&](TestDb& db) {
        db.run(
            QStringLiteral("INSERT INTO Naplo (IDO, FIOK, GEP, EGYSEG, TABLA, KULCS, MUVELET, ADATOK) VALUES "
                           "('2024-03-01 09:00:00', 'anna@%', 'gep1', REPEAT('1', 32), 'PROJKTG', 5, 'új', "
                           "'{\"NEV\": \"%1\", \"LEIRAS\": \"%2\\\\n%3\"}')")
                .arg(word, first, second));
    });
    ScriptedDialogsScope dlg;
    TForm50 form;
    QVERIFY(activate(&form));
    std::vector<Page> pages;
    dlg->modal([&](QDialog* d) {
        auto* p = qobject_cast<ReportPreview*>(d);
        QVERIFY(p);
        p->finishLayout();
        pages = p->pages();
    });
    press(form.SpeedButton3);
    QCOMPARE(pages.size(), size_t(1));
    // Every text of the page within its box, none cut at the paper's edge.
    for (const PageItem& item : pages[0].items)
        if (item.kind == PageItem::Kind::Text)
            QVERIFY2(item.font.width(item.text) <= item.rect.width() + 0.01, qPrintable(item.text));
    // The values on as many lines as they take, every word in its order.
    const QStringList lines = pages[0].lines();
    QVERIFY(lines.join(QString()).contains(QStringLiteral("NEV:") + word));
    QVERIFY(lines.join(' ').contains(QStringLiteral("LEIRAS: ") + first + ' ' + second));
    QVERIFY(dlg->texts(Kind::Message).isEmpty());
}

void ChangeJournalWindowTest::escapeKeepsAFilterNotSearchedYet() {
    WindowTestEnv env(seedEntries);
    ScriptedDialogsScope dlg;
    TForm50 form;
    QVERIFY(activate(&form));
    // A text typed and not searched yet: Esc leaves the window and the text as they are.
    form.Edit1->setFocus(Qt::TabFocusReason);
    typeKeys(form.Edit1, "Tégla");
    QTest::keyClick(form.Edit1, Qt::Key_Escape);
    QVERIFY(form.isVisible());
    QCOMPARE(form.Edit1->text(), QStringLiteral("Tégla"));
    // So is an account typed, and a day typed into a filter.
    enterInto(form.Edit1, "");
    form.ComboBox1->setFocus(Qt::TabFocusReason);
    typeKeys(form.ComboBox1->lineEdit(), "bela");
    QTest::keyClick(form.ComboBox1->lineEdit(), Qt::Key_Escape);
    QVERIFY(form.isVisible());
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("bela"));
    QTest::keyClick(form.ComboBox1->lineEdit(), Qt::Key_Return);
    QCOMPARE(column(form.DBGrid1, JournalModel::Account), (QStringList{"bela@%", "bela@%"}));
    form.DateTimePicker1->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(form.DateTimePicker1, "2024.03.03");
    QTest::keyClick(form.DateTimePicker1, Qt::Key_Escape);
    QVERIFY(form.isVisible());
    QCOMPARE(form.DateTimePicker1->storeText(), std::optional<QString>("2024.03.03"));
    // Searched, Esc closes the window.
    QTest::keyClick(form.DateTimePicker1, Qt::Key_Return);
    QCOMPARE(column(form.DBGrid1, JournalModel::Account), QStringList{"bela@%"});
    QTest::keyClick(form.DateTimePicker1, Qt::Key_Escape);
    QVERIFY(!form.isVisible());
    QVERIFY(dlg->shown.isEmpty());
}

void ChangeJournalWindowTest::worksForAnAccountThatMayOnlyRead() {
    TestDb db;
    db.createSchema();
    seedEntries(db);
    // An account with the right to read this database and nothing else, made by the server's root.
    const TestServer& s = TestServer::get();
    const QString user = QStringLiteral("ro_%1").arg(db.name().right(20));
    {
        QSqlDatabase root = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("journal_root"));
        root.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + s.socket);
        root.setUserName(QStringLiteral("root"));
        QVERIFY2(root.open(), qPrintable(root.lastError().text()));
        QSqlQuery q(root);
        QVERIFY(q.exec(QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY 'olvaso-jelszo'").arg(user)));
        QVERIFY(q.exec(QStringLiteral("GRANT SELECT ON `%1`.* TO '%2'@'127.0.0.1'").arg(db.name(), user)));
    }
    const auto dropUser = qScopeGuard([&] {
        {
            QSqlDatabase root = QSqlDatabase::database(QStringLiteral("journal_root"));
            QSqlQuery(root).exec(QStringLiteral("DROP USER '%1'@'127.0.0.1'").arg(user));
            root.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("journal_root"));
    });
    ScriptedDialogsScope dlg;
    {
        TDM dm;
        db.configure(*dm.UniConnection2);
        dm.UniConnection2->username = user;
        dm.UniConnection2->password = QStringLiteral("olvaso-jelszo");
        dm.UniConnection2->connect();
        // It may not write.
        QVERIFY_THROWS_EXCEPTION(DbError, dm.UniConnection2->exec(QStringLiteral("DELETE FROM Naplo")));
        TForm50 form;
        QVERIFY(activate(&form));
        QCOMPARE(form.DBGrid1->model()->rowCount(), 6);
        QTRY_COMPARE(form.Label2->text(), QString("6"));
        QCOMPARE(form.ComboBox1->count(), 6);
        enterInto(form.Edit1, "Tégla");
        QCOMPARE(form.DBGrid1->model()->rowCount(), 1);
        QTRY_COMPARE(form.Label2->text(), QString("1"));
        press(form.DBNavigator1->button(DbNavigator::Last));
        dlg->modal([](QDialog*) {});
        press(form.SpeedButton3);
        QCOMPARE(dlg->texts(Kind::Modal).size(), 1);
        QCOMPARE(dlg->texts(Kind::Error), QStringList());
        QCOMPARE(dlg->texts(Kind::Message), QStringList());
        form.close();
        dm.UniConnection2->disconnect();
    }
}

QTEST_MAIN(ChangeJournalWindowTest)
#include "change_journal_window_test.moc"
