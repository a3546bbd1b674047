// The base cost register TForm6, entry window TForm7 and modification window TForm8, used as a
// person uses them: typing into the named inputs, pressing the buttons, answering the questions.
#include <QClipboard>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "base_cost_edit_window.h"
#include "base_cost_register_window.h"
#include "db_navigator.h"
#include "input_rules.h"
#include "number_format.h"
#include "storable_text.h"
#include "window_test_env.h"

using namespace zormina;
using namespace zormina::test;
using Kind = ScriptedDialogs::Kind;

namespace {

// The tests compare these texts whole, down to the space before the exclamation mark, so a change
// of wording in a window has to be made here as well. The name and amount messages end a store.
const QString kNameRequired = QStringLiteral("Név megadása kötelező !");
const QString kBadPrice = QStringLiteral("Hibás formátumú az egységár adat (helyes formátum: 999999999,99) !");
const QString kBadVat = QStringLiteral("Hibás formátumú az ÁFA adat (helyes formátum: 999999999,99) !");
const QString kBadGross = QStringLiteral("Hibás formátumú a bruttó egységár adat (helyes formátum: 999999999,99) !");
// Unlike the amount messages, the two date messages are warnings: the store goes on after them,
// and a text such as 2019.13.45 reaches the table.
const QString kBadPriceDate =
    QStringLiteral("Hibás formátumú az árfrissítés dátuma adat (helyes formátum: ÉÉÉÉ.HH.NN) !");
const QString kBadEntryDate = QStringLiteral("Hibás formátumú a felvétel dátuma adat (helyes formátum: ÉÉÉÉ.HH.NN) !");
// Both the entry window's store and the modification window's rename answer with this text when a
// stored name begins with the new one.
const QString kDuplicate = QStringLiteral("Már szerepel ilyen nevű bázis költség az adatállományban !");
const QString kStored = QStringLiteral("Adatok tárolása megtörtént !");
// Asked when the table refuses the new row because of a lock. Yes tries again and may bring the
// same question once more; no gives up.
const QString kPostQuestion =
    QStringLiteral("Adatok kiírása nem sikerült (másik felhasználó zárolta a táblát) ! Megpróbáljuk újra ?");
// The modification window's counterpart: it is asked when the row cannot be taken for editing,
// before anything is written.
const QString kEditQuestion =
    QStringLiteral("Adatrekord nem szerkeszthető (másik felhasználó zárolta) ! Megpróbáljuk újra ?");

using Inputs = QList<QPair<const char*, QString>>;

// Types the texts in the order of the list, and that order matters: leaving Edit2 or Edit3 can
// compute Edit4. A gross price listed before them may be overwritten, one listed after them stands
// as typed.
void fill(QWidget* window, const Inputs& inputs) {
    for (const auto& [name, text] : inputs) typeInto(control<QWidget>(window, name), text);
}

// Reads back what an input shows, whichever of the two kinds it is. The name must belong to a line
// edit or a combo box, because the second cast is used without a test.
QString text(QWidget* window, const char* name) {
    QWidget* w = control<QWidget>(window, name);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    return qobject_cast<QComboBox*>(w)->currentText();
}

// The entries in list order, so that a comparison also catches a wrong position or an entry added
// twice.
QStringList items(QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l;
}

// The register with its two windows, as the program wires them.
struct Windows {
    TForm6 form6;
    TForm7 form7;
    TForm8 form8;
    // The register is given the addresses of its sibling members, so the two windows it opens live
    // exactly as long as the struct. Tests declare the struct after WindowTestEnv, and it is
    // therefore destroyed before the environment.
    Windows() { form6.setEditWindows(&form7, &form8); }
};

}  // namespace

class BaseCostWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void entryChecksRunInOrder();
    void entryStoresRowsCountsAndGrowsTheLists();
    void duplicateCheckIsByPrefix();
    void amountsAreStoredAsConverted();
    void amountThatIsNoNumberStoresNothing();
    void grossUnitPriceOnLeavingNetOrVat();
    void enterMovesThroughTheInputsThenTheButtons();
    void postRefusedByALockOffersRetry();
    void refusedListAdditionStoresNothing_data();
    void refusedListAdditionStoresNothing();
    void storeWhoseAnswerIsLostWhileTheServerIsDownIsStoredOnce();
    void storeGivenUpWhileNoServerCanTellIsToldAndNotStoredTwice();
    void modificationLoadsAndStores();
    void renameHasThreeOutcomes();
    void renameTakesAPastedNameOnOneLine();
    void renameUndoesAPasteWithALineBreak();
    void modificationKeepsToTheRowItOpenedAmongEqualNames();
    void textsTheColumnsCannotHoldStoreNothing();
    void pastedLineBreaksAndTabsAreStoredAsSpaces_data();
    void pastedLineBreaksAndTabsAreStoredAsSpaces();
    void emptyRegister();
    void deleteAsksWithTheName();
    void searchByNamePrefix();

private:
    // Holds the ini path and serves as the current directory for the whole run; the directory is
    // removed when the test object is destroyed.
    QTemporaryDir dir_;
};

// Qt Test calls this once before the other slots and runs none of them if it fails. The
// environment variable and the current directory belong to the process, so they hold for all the
// tests that follow.
void BaseCostWindowsTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
    QVERIFY(QDir::setCurrent(dir_.path()));
}

// Runs one entry window through a table of inputs and compares the exact sequence of messages, the
// number of stored rows and the inputs left behind. A blank name hides a bad price, a bad price
// hides the other amounts, and the date warnings come before the duplicate check.
void BaseCostWindowsTest::entryChecksRunInOrder() {
    // The seeded row is what makes "Cement" a duplicate in the last case, since its name begins
    // with that text.
    WindowTestEnv env([](TestDb& db) { db.run("INSERT INTO Bazisktg (NEV) VALUES ('Cement 25 kg')"); });
    ScriptedDialogsScope dlg;
    TForm7 form;
    QVERIFY(activate(&form));

    // The messages are the full expected sequence, so an extra one fails the case too. The first
    // input of a case must be Edit1, because the check for kept inputs reads inputs[0] as the
    // name.
    struct Case {
        const char* what;
        Inputs inputs;
        QStringList messages;
        bool stored;
    };
    // The order of the cases counts. "Homok" can be typed again and again while its cases are
    // refused; the seventh case stores it, and a later case with that name would meet the
    // duplicate check.
    const QList<Case> cases = {
        {"blank name", {{"Edit1", "   "}, {"Edit2", "x"}}, {kNameRequired}, false},
        {"full stop", {{"Edit1", "Homok"}, {"Edit2", "12.5"}}, {kBadPrice}, false},
        {"minus", {{"Edit1", "Homok"}, {"Edit2", "-5"}}, {kBadPrice}, false},
        {"blank inside", {{"Edit1", "Homok"}, {"Edit2", "10"}, {"Edit3", "1 000"}}, {kBadVat}, false},
        {"unit after", {{"Edit1", "Homok"}, {"Edit4", "12,5 Ft"}}, {kBadGross}, false},
        {"first failing only", {{"Edit1", "Homok"}, {"Edit2", "a"}, {"Edit3", "b"}, {"Edit4", "c"}}, {kBadPrice}, false},
        {"bad dates only warn",
         {{"Edit1", "Homok"}, {"Edit5", "2019.13.45"}, {"Edit6", "2019-08-05"}},
         {kBadPriceDate, kBadEntryDate},
         true},
        {"warning then duplicate", {{"Edit1", "Cement"}, {"Edit5", "2019.13.45"}}, {kBadPriceDate, kDuplicate}, false},
    };
    // Starts at 1 for the seeded row. It stays 1 through the six refused cases, becomes 2 with the
    // bad dates that only warn, and is still 2 after the duplicate.
    int rows = 1;
    for (const Case& c : cases) {
        press(form.BitBtn3);  // "Elvet": a fresh start
        // Cleared after the reset and before the typing, so the log holds just what this case
        // brings about.
        dlg->clear();
        fill(&form, c.inputs);
        press(form.BitBtn2);
        QVERIFY2(dlg->texts() == c.messages, qPrintable(QString("%1: %2").arg(c.what, dlg->texts().join(" / "))));
        for (const auto& s : dlg->shown) QCOMPARE(s.caption, QString("Figyelem:"));
        if (c.stored) ++rows;
        // Counted in the database and not read from the window's label, so a row written in spite
        // of a refusal would show.
        QVERIFY2(env.db.scalar("SELECT COUNT(*) FROM Bazisktg").toInt() == rows, c.what);
        // Checked for refused cases alone, because a successful store empties the name for the
        // next entry.
        if (!c.stored) QVERIFY2(text(&form, "Edit1") == c.inputs[0].second, c.what);  // the inputs stay
    }
    // Dates are stored as typed.
    QCOMPARE(env.db.scalar("SELECT CONCAT(ARFRDAT, '|', FELVDAT) FROM Bazisktg WHERE NEV = 'Homok'").toString(),
             QString("2019.13.45|2019-08-05"));
}

// Stores three rows during a single opening of the entry window and follows their effect on both
// counters, on the type and category lists and on the register's grid.
void BaseCostWindowsTest::entryStoresRowsCountsAndGrowsTheLists() {
    WindowTestEnv env([](TestDb& db) { db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyagköltség')"); });
    ScriptedDialogsScope dlg;
    Windows w;
    TForm7& f = w.form7;
    QVERIFY(activate(&w.form6));
    QCOMPARE(w.form6.Label2->text(), QString("0"));

    // The lambda has to be handed over before the button is pressed below: the window is modal, so
    // its checks must run while that press is still in progress.
    dlg->modal([&](QDialog* d) {
        // The register must show the very window it was given by setEditWindows, not one of its
        // own making.
        QCOMPARE(d, static_cast<QDialog*>(&f));
        QVERIFY(activate(d));
        QCOMPARE(f.windowTitle(), QStringLiteral("Bázis költségek felvétele:"));
        QCOMPARE(f.Label2->text(), QString("0"));
        QCOMPARE(items(f.ComboBox1), QStringList{QStringLiteral("Anyagköltség")});
        QCOMPARE(f.ComboBox2->count(), 0);  // Ktgkat has no rows
        QCOMPARE(items(f.ComboBox3),
                 (QStringList{"Darab", "Kg", "Dkg", "Gr", "Liter", "Csomag", QStringLiteral("Folyóméter"),
                              QStringLiteral("Köbméter"), QStringLiteral("Méter"), QStringLiteral("Deciméter"),
                              QStringLiteral("Centiméter"), QStringLiteral("Miliméter"), QStringLiteral("Egyéb")}));
        QCOMPARE(f.Edit1->text(), QString());
        QCOMPARE(f.Edit5->text(), todayText());
        QCOMPARE(f.Edit6->text(), todayText());

        // The type is the beginning of a stored type: not added. The category is new: added once.
        fill(d, {{"Edit1", "Cement 25 kg"},
                 {"ComboBox1", "Anyag"},
                 {"ComboBox2", QStringLiteral("Kötőanyag")},
                 {"ComboBox3", QStringLiteral("Zsák")},
                 {"Edit2", " 12,5 "},
                 {"Edit3", ",5"}});
        // 12,5 and ,5 add up to 13, shown without decimals. The VAT input is an amount added to
        // the net price, not a percentage.
        QCOMPARE(f.Edit4->text(), QString("13"));  // computed on leaving the VAT input
        press(f.BitBtn2);
        QVERIFY(dlg->texts().isEmpty());
        QCOMPARE(f.Label2->text(), QString("1"));
        // The register behind the modal window counts along with each store, without waiting for
        // the window to close.
        QCOMPARE(w.form6.Label2->text(), QString("1"));
        // After a store these inputs are blank for the next entry, while the two dates return to
        // today, as the lines after the loop check.
        for (const char* name : {"Edit1", "ComboBox1", "ComboBox2", "ComboBox3", "Edit2", "Edit3", "Edit4"})
            QVERIFY2(text(d, name).isEmpty(), name);
        QCOMPARE(f.Edit5->text(), todayText());
        QCOMPARE(f.Edit6->text(), todayText());
        QCOMPARE(items(f.ComboBox2), QStringList{QStringLiteral("Kötőanyag")});

        // A new type is added once and shows at the end of the list; the amounts stay NULL.
        fill(d, {{"Edit1", "Homok"}, {"ComboBox1", QStringLiteral("Szállítás")}, {"ComboBox2", QStringLiteral("Kötőanyag")}});
        press(f.BitBtn2);
        // The second use of "Szállítás" must not add it again. The category is left blank here,
        // and the list checks below prove that no empty entry is made of it.
        fill(d, {{"Edit1", "Kavics"}, {"ComboBox1", QStringLiteral("Szállítás")}});
        press(f.BitBtn2);
        QCOMPARE(items(f.ComboBox1), (QStringList{QStringLiteral("Anyagköltség"), QStringLiteral("Szállítás")}));
        QCOMPARE(items(f.ComboBox2), QStringList{QStringLiteral("Kötőanyag")});
        QCOMPARE(w.form6.Label2->text(), QString("3"));
        QVERIFY(dlg->texts().isEmpty());
    });
    press(w.form6.BitBtn2);
    // One modal window for all three stores: the entry window stays open between them.
    QCOMPARE(dlg->texts(Kind::Modal), QStringList{"TForm7"});

    // NEV takes position 0, so the values read below start with TIP at 1. The amounts come back as
    // numbers: " 12,5 " was stored without its blanks and ",5" as 0.5.
    QSqlQuery q = env.db.run(
        "SELECT NEV, TIP, KAT, ME, EGYSAR, AFA, BREGYSAR, ARFRDAT, FELVDAT FROM Bazisktg WHERE NEV = 'Cement 25 kg'");
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toString(), QString("Anyag"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("Kötőanyag"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("Zsák"));
    QCOMPARE(q.value(4).toDouble(), 12.5);
    QCOMPARE(q.value(5).toDouble(), 0.5);
    QCOMPARE(q.value(6).toDouble(), 13.0);
    QCOMPARE(q.value(7).toString(), todayText());
    QCOMPARE(q.value(8).toString(), todayText());
    // Amount inputs left empty must become NULL and not 0; both rows have to meet all three
    // conditions to be counted.
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Bazisktg WHERE NEV IN ('Homok', 'Kavics') AND EGYSAR IS NULL "
                           "AND AFA IS NULL AND BREGYSAR IS NULL")
                 .toInt(),
             2);
    QCOMPARE(env.db.column("SELECT TIP FROM Ktgtip ORDER BY AZ"),
             (QStringList{QStringLiteral("Anyagköltség"), QStringLiteral("Szállítás")}));
    QCOMPARE(env.db.column("SELECT KAT FROM Ktgkat"), QStringList{QStringLiteral("Kötőanyag")});
    // The grid already holds the three rows, though the test never asked for a re-read.
    QCOMPARE(w.form6.DBGrid1->model()->rowCount(), 3);
}

// The duplicate check works in one direction: a new name is refused when it is the beginning of a
// stored one, but may itself continue a stored name.
void BaseCostWindowsTest::duplicateCheckIsByPrefix() {
    WindowTestEnv env([](TestDb& db) { db.run("INSERT INTO Bazisktg (NEV) VALUES ('Cement')"); });
    ScriptedDialogsScope dlg;
    TForm7 form;
    QVERIFY(activate(&form));
    struct Case {
        const char* name;
        bool refused;
    };
    // A stored name that begins with the new one counts as the same; letter case counts.
    QStringList stored = {"Cement"};
    // The order builds on itself. "Cement 25 kg extra" is accepted beside "Cement" because no
    // stored name begins with it; once stored, it makes "Cement 25 kg" a duplicate. "cement"
    // passes because of its small letter.
    for (const Case& c : {Case{"Cement 25 kg extra", false}, Case{"Cement 25 kg", true}, Case{"Cement", true},
                          Case{"Cem", true}, Case{"cement", false}}) {
        dlg->clear();
        fill(&form, {{"Edit1", c.name}});
        press(form.BitBtn2);
        QVERIFY2(dlg->texts() == (c.refused ? QStringList{kDuplicate} : QStringList{}), c.name);
        if (!c.refused) stored << c.name;
        // Ordered by AZ, the column follows the order of storing, so it must equal the list
        // collected so far after refusals as well.
        QVERIFY2(env.db.column("SELECT NEV FROM Bazisktg ORDER BY AZ") == stored, c.name);
    }
}

// Covers the conversion from the decimal comma: blanks around the text are dropped, and missing
// digits on either side of the comma count as zero. It uses the gross input, since with net and
// VAT empty nothing is computed over the typed text.
void BaseCostWindowsTest::amountsAreStoredAsConverted() {
    WindowTestEnv env;
    ScriptedDialogsScope dlg;
    TForm7 form;
    QVERIFY(activate(&form));
    const QList<QPair<QString, double>> cases = {{" 12,5 ", 12.5}, {",5", 0.5}, {"12,", 12.0}, {",", 0.0},
                                                 {"0,123456789", 0.123456789}, {"999999999,99", 999999999.99}};
    int n = 0;
    for (const auto& [typed, value] : cases) {
        // Each amount gets a name of its own, "Tétel 1" to "Tétel 6", so that the duplicate check
        // lets all of them through and the query below finds exactly one row.
        const QString name = QString("Tétel %1").arg(++n);
        fill(&form, {{"Edit1", name}, {"Edit4", typed}});
        press(form.BitBtn2);
        QVERIFY2(dlg->texts().isEmpty(), qPrintable(typed));
        // QCOMPARE allows doubles a tiny relative difference, so the values need not agree to the
        // last bit.
        QCOMPARE(env.db.scalar("SELECT BREGYSAR FROM Bazisktg WHERE NEV = ?", {name}).toDouble(), value);
    }
}

// "1,2,3" consists of permitted characters and still is no number. The failure therefore comes
// late, while the row is being filled, and must leave no half-made row behind.
void BaseCostWindowsTest::amountThatIsNoNumberStoresNothing() {
    WindowTestEnv env;
    ScriptedDialogsScope dlg;
    TForm7 form;
    QVERIFY(activate(&form));

    // It passes the character check and fails at the conversion: the default error box, nothing
    // stored, neither now nor by a later store, and the inputs stay.
    fill(&form, {{"Edit1", "Cement"}, {"Edit2", "1,2,3"}});
    press(form.BitBtn2);
    QCOMPARE(dlg->shown.size(), 1);
    QCOMPARE(dlg->shown[0].kind, Kind::Error);
    QCOMPARE(dlg->shown[0].text, invalidNumberMessage("1,2,3"));
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Bazisktg").toInt(), 0);
    // Back in Browse the dataset holds no unfinished insert; otherwise a later store could still
    // bring out the failed row.
    QCOMPARE(env.dm.tbl_Bazisktg->state(), Dataset::State::Browse);
    QCOMPARE(env.dm.tbl_Bazisktg->recordCount(), 0);
    QCOMPARE(form.Edit1->text(), QString("Cement"));
    QCOMPARE(form.Edit2->text(), QString("1,2,3"));
    QCOMPARE(form.Label2->text(), QString("0"));

    // Retyping the price alone is enough, because the name stayed in its input. The single row
    // "Cement=5" then shows that the failed attempt was not posted along with this one.
    fill(&form, {{"Edit2", "5"}});
    press(form.BitBtn2);
    QCOMPARE(env.db.column("SELECT CONCAT(NEV, '=', EGYSAR) FROM Bazisktg"), QStringList{"Cement=5"});

    // The same failure while computing the gross price leaves the gross input as it was.
    dlg->clear();
    // One error is expected, not two: when Edit2 is left, Edit3 is still empty and nothing is
    // computed; the conversion is tried when Edit3 is left.
    fill(&form, {{"Edit4", "7"}, {"Edit2", "1,2,3"}, {"Edit3", "5"}});
    QCOMPARE(dlg->texts(Kind::Error), QStringList{invalidNumberMessage("1,2,3")});
    QCOMPARE(form.Edit4->text(), QString("7"));
}

void BaseCostWindowsTest::grossUnitPriceOnLeavingNetOrVat() {
    WindowTestEnv env;
    ScriptedDialogsScope dlg;
    TForm7 form;
    QVERIFY(activate(&form));
    struct Case {
        const char* net;
        const char* vat;
        const char* gross;  // what the gross input shows afterwards; it held "9" before
    };
    for (const Case& c : {Case{"100", "27", "127"}, Case{"12,5", "3,375", "15,88"}, Case{"0,125", "0", "0,12"},
                          Case{"0,375", "0", "0,38"}, Case{"99,999", "", "9"}, Case{"100", "27%", "9"},
                          Case{"", "27", "9"}}) {
        press(form.BitBtn3);
        fill(&form, {{"Edit4", "9"}, {"Edit2", c.net}, {"Edit3", c.vat}});
        QVERIFY2(form.Edit4->text() == QString(c.gross), qPrintable(QString("%1 + %2").arg(c.net, c.vat)));
    }
    // Leaving the net input computes as well; the gross input stays editable and is stored as typed.
    press(form.BitBtn3);
    fill(&form, {{"Edit3", "27"}, {"Edit2", "100"}});
    QCOMPARE(form.Edit4->text(), QString("127"));
    fill(&form, {{"Edit1", "Cement"}, {"Edit4", "130"}});
    press(form.BitBtn2);
    QCOMPARE(env.db.scalar("SELECT BREGYSAR FROM Bazisktg").toDouble(), 130.0);
    // "Tárol" pressed while the VAT is still being typed, without the button taking the focus (a
    // click into a window that was not active yet): the gross price is of the prices as they stand.
    fill(&form, {{"Edit1", "Homok"}, {"Edit2", "50"}});
    form.Edit3->setFocus(Qt::TabFocusReason);
    typeKeys(form.Edit3, "10");
    form.BitBtn2->click();
    QCOMPARE(env.db.scalar("SELECT BREGYSAR FROM Bazisktg WHERE NEV = 'Homok'").toDouble(), 60.0);
    QVERIFY(dlg->texts().isEmpty());
}

// Follows the focus from input to input by Enter, then from button to button by Tab, and checks
// that leaving an input by keyboard computes the gross price too.
void BaseCostWindowsTest::enterMovesThroughTheInputsThenTheButtons() {
    WindowTestEnv env;
    ScriptedDialogsScope dlg;
    TForm7 form;
    QVERIFY(activate(&form));
    // In an editable combo box the focus sits on the inner line edit, so the parent's name is
    // taken. Without any focus the result is an empty string, which fails the comparison instead
    // of crashing.
    auto focused = [] {
        QWidget* w = QApplication::focusWidget();
        if (w && qobject_cast<QComboBox*>(w->parentWidget())) w = w->parentWidget();
        return w ? w->objectName() : QString();
    };
    QCOMPARE(focused(), QString("Edit1"));
    QStringList visited;
    // Nine steps from Edit1: eight further inputs, then BitBtn1. The net and VAT amounts are typed
    // when their inputs are reached, so the Enter that follows is what leaves them.
    for (int i = 0; i < 9; ++i) {
        if (focused() == "Edit2") QTest::keyClicks(QApplication::focusWidget(), "100");
        if (focused() == "Edit3") QTest::keyClicks(QApplication::focusWidget(), "27");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        visited << focused();
    }
    QCOMPARE(visited, (QStringList{"ComboBox1", "ComboBox2", "ComboBox3", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6",
                                   "BitBtn1"}));
    QCOMPARE(form.Edit4->text(), QString("127"));  // leaving the VAT input by Enter computed it
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focused(), QString("BitBtn2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focused(), QString("BitBtn3"));
    // The name is still blank, so a store set off by one of the Enters would have shown a message.
    // None came and the window is open: Enter moved the focus and pressed nothing.
    QVERIFY(dlg->shown.isEmpty());
    QVERIFY(form.isVisible());
}

// A second connection locks the whole table, so the store gets as far as posting and fails there.
// The test then checks that giving up leaves the database, the dataset and the inputs as they
// were.
void BaseCostWindowsTest::postRefusedByALockOffersRetry() {
    WindowTestEnv env;
    ScriptedDialogsScope dlg;
    TForm7 form;
    QVERIFY(activate(&form));
    QSqlDatabase other = env.db.other();
    QSqlQuery lock(other);
    // A write lock held by another connection blocks both reading and writing of the table, so
    // every query on Bazisktg has to wait for the unlock further down.
    QVERIFY(lock.exec("LOCK TABLES Bazisktg WRITE"));

    // Retry once, then give up: nothing stored, no further message, the inputs stay.
    dlg->answer({true, false});
    fill(&form, {{"Edit1", "Cement"}, {"ComboBox1", "Anyag"}, {"Edit2", "5"}});
    press(form.BitBtn2);
    // The first answer, yes, tries again and runs into the same lock; the second, no, ends it.
    // Hence the question appears twice.
    QCOMPARE(dlg->texts(), (QStringList{kPostQuestion, kPostQuestion}));
    // Has to come before the counts, which read the locked table from the test's own connection.
    QVERIFY(lock.exec("UNLOCK TABLES"));
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Bazisktg").toInt(), 0);
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Ktgtip").toInt(), 0);  // the later steps did not run
    QCOMPARE(env.dm.tbl_Bazisktg->recordCount(), 0);
    QCOMPARE(form.Edit1->text(), QString("Cement"));
    QCOMPARE(form.ComboBox1->currentText(), QString("Anyag"));
    QCOMPARE(form.Edit2->text(), QString("5"));
    QCOMPARE(form.Label2->text(), QString("0"));

    // Once the lock is gone the same inputs store one row.
    dlg->clear();
    press(form.BitBtn2);
    QVERIFY(dlg->texts().isEmpty());
    // Exactly one row: neither of the two refused attempts was left waiting to be posted with this
    // one.
    QCOMPARE(env.db.column("SELECT CONCAT(NEV, '/', TIP, '/', EGYSAR) FROM Bazisktg"), QStringList{"Cement/Anyag/5"});
    QCOMPARE(form.Label2->text(), QString("1"));
}

void BaseCostWindowsTest::refusedListAdditionStoresNothing_data() {
    QTest::addColumn<bool>("workTime");
    QTest::addColumn<bool>("modification");
    QTest::addColumn<QString>("locked");  // the list another workstation holds
    QTest::newRow("base cost entry, types") << false << false << "Ktgtip";
    QTest::newRow("base cost entry, categories") << false << false << "Ktgkat";
    QTest::newRow("work-time cost entry, types") << true << false << "Mitip";
    QTest::newRow("base cost modification, types") << false << true << "Ktgtip";
}

void BaseCostWindowsTest::refusedListAdditionStoresNothing() {
    // A new type or category goes to its list with the row: a store given up there leaves nothing of
    // the row, and the next "Tárol" stores it once.
    QFETCH(bool, workTime);
    QFETCH(bool, modification);
    QFETCH(QString, locked);
    const QString items = workTime ? "Bazismiktg" : "Bazisktg";
    WindowTestEnv env([&](TestDb& db) {
        if (modification)
            db.run("INSERT INTO " + items +
                   " (NEV, TIP, ARFRDAT, FELVDAT) VALUES ('Cement', 'Anyag', '2024.01.05', '2024.01.05')");
    });
    ScriptedDialogsScope dlg;
    std::unique_ptr<CatalogueEditWindow> form;
    if (workTime)
        form = std::make_unique<TForm10>();
    else if (modification)
        form = std::make_unique<TForm8>();
    else
        form = std::make_unique<TForm7>();
    Table& table = workTime ? *env.dm.tbl_Bazismiktg : *env.dm.tbl_Bazisktg;
    if (modification) QVERIFY(table.locate("NEV", "Cement"));
    QVERIFY(activate(form.get()));
    const int before = modification ? 1 : 0;
    auto rows = [&] {
        return env.db.column("SELECT CONCAT_WS('/', NEV, TIP, IFNULL(" +
                             QString(workTime ? "EGYSEGAR" : "EGYSAR") + ", '')) FROM " + items +
                             " ORDER BY AZ");
    };
    const QStringList stored = rows();

    QSqlDatabase other = env.db.other();
    QSqlQuery lock(other);
    QVERIFY(lock.exec("START TRANSACTION"));
    QVERIFY(lock.exec("SELECT * FROM " + locked + " FOR UPDATE"));
    Inputs inputs = {{"ComboBox1", QStringLiteral("Kötőanyag")}, {"Edit2", "5"}};
    if (!modification) inputs.prepend({"Edit1", "Cement"});
    if (!workTime) inputs.append({"ComboBox2", QStringLiteral("Ömlesztett")});
    fill(form.get(), inputs);
    dlg->answer(false);
    press(form->BitBtn2);
    QCOMPARE(dlg->texts(), QStringList{kPostQuestion});
    QVERIFY(lock.exec("COMMIT"));
    // Given up: the row is as it was, no list grew, the counter and the inputs stay.
    QCOMPARE(rows(), stored);
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Ktgtip").toInt() +
                 env.db.scalar("SELECT COUNT(*) FROM Ktgkat").toInt() +
                 env.db.scalar("SELECT COUNT(*) FROM Mitip").toInt(),
             0);
    QCOMPARE(table.recordCount(), before);
    QCOMPARE(table.state(), Dataset::State::Browse);
    QCOMPARE(form->Label2->text(), QString::number(before));
    QVERIFY(form->isVisible());
    QCOMPARE(form->Edit1->text(), QString("Cement"));
    QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("Kötőanyag"));
    QCOMPARE(form->Edit2->text(), QString("5"));
    QCOMPARE(QApplication::overrideCursor(), nullptr);

    // Once the lock is gone the same inputs store the row once.
    dlg->clear();
    press(form->BitBtn2);
    QCOMPARE(dlg->texts(), modification ? QStringList{kStored} : QStringList());
    QCOMPARE(rows(), QStringList{QStringLiteral("Cement/Kötőanyag/5")});
    QCOMPARE(env.db.column("SELECT TIP FROM " + QString(workTime ? "Mitip" : "Ktgtip")),
             QStringList{QStringLiteral("Kötőanyag")});
    if (!workTime)
        QCOMPARE(env.db.column("SELECT KAT FROM Ktgkat"), QStringList{QStringLiteral("Ömlesztett")});
    QCOMPARE(table.recordCount(), 1);
    QCOMPARE(form->Label2->text(), QString("1"));
}

void BaseCostWindowsTest::storeWhoseAnswerIsLostWhileTheServerIsDownIsStoredOnce() {
    // The data module reaches the server through a proxy that loses the answer to the COMMIT; the
    // server is down until the question is answered.
    ProxiedWindowTestEnv env;
    TestDb& db = env.db;
    CommitProxy& proxy = env.proxy;
    TDM& dm = env.dm;
    {
        ScriptedDialogsScope dlg;
        TForm7 form;
        QVERIFY(activate(&form));
        proxy.arm(CommitProxy::Fault::DropCommitAnswer);
        proxy.setServerDown(true);
        dlg->answer(true);
        dlg->onQuestion = [&](const QString&) { proxy.setServerDown(false); };
        fill(&form, {{"Edit1", "Cement"}, {"ComboBox1", "Anyag"}, {"Edit2", "5"}});
        press(form.BitBtn2);
        QCOMPARE(proxy.faults(), 1);
        // Asked once; the Retry found the row stored and wrote it no more. The window goes on as
        // after a normal store.
        QCOMPARE(dlg->texts(), QStringList{kPostQuestion});
        QCOMPARE(db.column("SELECT CONCAT(NEV, '/', TIP, '/', EGYSAR) FROM Bazisktg"),
                 QStringList{"Cement/Anyag/5"});
        QCOMPARE(db.column("SELECT TIP FROM Ktgtip"), QStringList{"Anyag"});
        QCOMPARE(dm.tbl_Bazisktg->recordCount(), 1);
        QCOMPARE(dm.tbl_Bazisktg->currentKey(), db.scalar("SELECT AZ FROM Bazisktg").toLongLong());
        QCOMPARE(form.Label2->text(), QString("1"));
        QCOMPARE(form.Edit1->text(), QString());
        QCOMPARE(items(form.ComboBox1), QStringList{"Anyag"});
    }
}

// Opens the modification window twice: on "Homok" to see how extreme amounts and NULL columns are
// shown, then on "Cement" to go through loading, discarding, a locked row and a store.
void BaseCostWindowsTest::modificationLoadsAndStores() {
    WindowTestEnv env([](TestDb& db) {
        // Cement has a NULL gross price and an impossible entry date; the date makes each of its
        // stores begin with a warning. Homok's amounts lie where the display changes between plain
        // and exponent form.
        db.run("INSERT INTO Bazisktg (NEV, TIP, KAT, ME, EGYSAR, AFA, BREGYSAR, ARFRDAT, FELVDAT) VALUES "
               "('Cement', 'Anyag', 'Kötőanyag', 'Zsák', 100, 12.5, NULL, '2019.08.05', '2019.13.45'), "
               "('Homok', NULL, NULL, NULL, 1e15, 0.00001, 0.000001, NULL, NULL)");
        db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyag'), ('Bér')");
    });
    ScriptedDialogsScope dlg;
    Windows w;
    TForm8& f = w.form8;
    QVERIFY(activate(&w.form6));
    // The window loads the dataset's current row, so the row has to be chosen before the button is
    // pressed.
    QVERIFY(env.dm.tbl_Bazisktg->locate("NEV", "Homok"));

    // The amount display, and empty inputs for NULL columns (dates included).
    dlg->modal([&](QDialog* d) {
        // A value of 1e15 already appears as 1E15; 0.00001 is still written out with a comma, and
        // one tenth of it appears as 1E-6.
        QCOMPARE(f.Edit2->text(), QString("1E15"));
        QCOMPARE(f.Edit3->text(), QString("0,00001"));
        QCOMPARE(f.Edit4->text(), QString("1E-6"));
        QCOMPARE(f.Edit5->text(), QString());
        QCOMPARE(f.ComboBox1->currentText(), QString());
        press(f.BitBtn1);
        QVERIFY(!d->isVisible());
    });
    press(w.form6.BitBtn3);

    QVERIFY(env.dm.tbl_Bazisktg->locate("NEV", "Cement"));
    QSqlDatabase other = env.db.other();
    // Declared outside the lambda, which captures it by reference to take the row lock and release
    // it while the window is open.
    QSqlQuery lock(other);
    dlg->modal([&](QDialog* d) {
        QVERIFY(activate(d));
        QCOMPARE(f.windowTitle(), QStringLiteral("Bázis költségek módosítása:"));
        QVERIFY(f.Edit1->isReadOnly());
        QCOMPARE(f.Edit1->text(), QString("Cement"));
        QCOMPARE(f.ComboBox1->currentText(), QString("Anyag"));
        QCOMPARE(items(f.ComboBox1), (QStringList{"Anyag", QStringLiteral("Bér")}));
        QCOMPARE(f.ComboBox2->currentText(), QStringLiteral("Kötőanyag"));
        QCOMPARE(f.ComboBox3->currentText(), QStringLiteral("Zsák"));
        QCOMPARE(f.Edit2->text(), QString("100"));
        QCOMPARE(f.Edit3->text(), QString("12,5"));
        QCOMPARE(f.Edit4->text(), QString());
        QCOMPARE(f.Edit5->text(), QString("2019.08.05"));
        QCOMPARE(f.Edit6->text(), QString("2019.13.45"));
        QCOMPARE(f.Label1->text(), QString("Tárolt rekordok száma"));
        QCOMPARE(f.Label2->text(), QString("2"));

        // "Elvet" brings back the stored values.
        fill(d, {{"ComboBox3", "Kg"}, {"Edit2", "1"}});
        press(f.BitBtn3);
        QCOMPARE(f.ComboBox3->currentText(), QStringLiteral("Zsák"));
        QCOMPARE(f.Edit2->text(), QString("100"));

        // The row is locked elsewhere: the edit question; giving up writes nothing and keeps the inputs.
        fill(d, {{"Edit2", ""}, {"Edit3", "13"}, {"ComboBox3", "Kg"}, {"ComboBox1", QStringLiteral("Szerszám")}});
        // SELECT ... FOR UPDATE keeps its row lock until the transaction ends, so the window
        // cannot take the row before the COMMIT below.
        QVERIFY(lock.exec("START TRANSACTION"));
        QVERIFY(lock.exec("SELECT * FROM Bazisktg WHERE NEV = 'Cement' FOR UPDATE"));
        dlg->answer(false);
        press(f.BitBtn2);
        QCOMPARE(dlg->texts(), (QStringList{kBadEntryDate, kEditQuestion}));  // the stored date warns
        QVERIFY(lock.exec("COMMIT"));
        QVERIFY(d->isVisible());
        QCOMPARE(f.ComboBox3->currentText(), QString("Kg"));
        // The type, unit and VAT typed above are still in the inputs, but the table has its old
        // unit: the edit was refused before any column was written.
        QCOMPARE(env.db.scalar("SELECT ME FROM Bazisktg WHERE NEV = 'Cement'").toString(), QStringLiteral("Zsák"));

        // The emptied unit price keeps its stored value; the window reports and closes.
        dlg->clear();
        // The same inputs once more, now without the lock. The window closes by itself after
        // reporting, unlike the entry window, which stays open for the next row.
        press(f.BitBtn2);
        QCOMPARE(dlg->texts(), (QStringList{kBadEntryDate, kStored}));
        QCOMPARE(dlg->shown[1].caption, QString("Figyelem:"));
        QVERIFY(!d->isVisible());
    });
    press(w.form6.BitBtn3);

    QSqlQuery q = env.db.run("SELECT TIP, ME, EGYSAR, AFA, BREGYSAR, ARFRDAT, FELVDAT FROM Bazisktg WHERE NEV = 'Cement'");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Szerszám"));
    QCOMPARE(q.value(1).toString(), QString("Kg"));
    QCOMPARE(q.value(2).toDouble(), 100.0);
    QCOMPARE(q.value(3).toDouble(), 13.0);
    // The gross price was NULL and its input empty, so the store must leave it NULL and not turn
    // it into 0.
    QVERIFY(q.value(4).isNull());
    QCOMPARE(q.value(5).toString(), QString("2019.08.05"));
    QCOMPARE(q.value(6).toString(), QString("2019.13.45"));
    // The new type is in the list once, although the store was pressed twice; the attempt that was
    // given up must not add it.
    QCOMPARE(env.db.column("SELECT TIP FROM Ktgtip ORDER BY AZ"), (QStringList{"Anyag", QStringLiteral("Bér"), QStringLiteral("Szerszám")}));
    // Every input was emptied, the dates too; the register shows the stored row selected.
    QCOMPARE(f.Edit5->text(), QString());
    QCOMPARE(f.Edit1->text(), QString());
    QCOMPARE(env.dm.tbl_Bazisktg->fieldByName("NEV").asString(), QString("Cement"));
    // The grid's row and the dataset's recNo are compared directly, so both count from zero.
    QCOMPARE(w.form6.DBGrid1->currentIndex().row(), env.dm.tbl_Bazisktg->recNo());
}

// The three outcomes are nothing at all, a refusal and an immediate store. The seeded dates are
// valid, so no date warning mixes with the messages compared here.
void BaseCostWindowsTest::renameHasThreeOutcomes() {
    WindowTestEnv env([](TestDb& db) {
        db.run("INSERT INTO Bazisktg (NEV, EGYSAR, ARFRDAT, FELVDAT) VALUES ('Cement', 1, '2020.01.02', '2020.01.02'), "
               "('Cement 25 kg', 2, '2020.01.02', '2020.01.02'), ('Homok', 3, '2020.01.02', '2020.01.02')");
    });
    ScriptedDialogsScope dlg;
    Windows w;
    TForm8& f = w.form8;
    QVERIFY(activate(&w.form6));
    QVERIFY(env.dm.tbl_Bazisktg->locate("NEV", "Homok"));
    const QString renamed = QStringLiteral("Név módosítva !");

    dlg->modal([&](QDialog* d) {
        QVERIFY(activate(d));
        QCOMPARE(f.SpeedButton1->text(), QString("N"));
        QCOMPARE(f.SpeedButton1->toolTip(), QStringLiteral("Név módosítása"));

        // A blank or cancelled new name does nothing.
        dlg->input(QString("   "));
        // An empty optional stands for a cancelled dialog, as against a text of blanks that was
        // accepted. The two queued answers are used up by the two presses below, in order.
        dlg->input(std::nullopt);
        press(f.SpeedButton1);
        press(f.SpeedButton1);
        QCOMPARE(dlg->texts(Kind::Message), QStringList{});
        // The log also contains entries of other kinds, so the loop picks out the input dialogs
        // before it compares captions.
        for (const auto& s : dlg->shown) {
            if (s.kind != Kind::Input) continue;
            QCOMPARE(s.caption, QStringLiteral("Név módosítás:"));
            QCOMPARE(s.text, QStringLiteral("Új név:"));
        }
        QCOMPARE(dlg->texts(Kind::Input).size(), 2);
        QCOMPARE(env.db.column("SELECT NEV FROM Bazisktg ORDER BY AZ"), (QStringList{"Cement", "Cement 25 kg", "Homok"}));

        // A stored name, or the beginning of one: refused, and the row being modified stays current.
        for (const char* taken : {"Cement", "Cem"}) {
            dlg->clear();
            dlg->input(QString(taken));
            press(f.SpeedButton1);
            QVERIFY2(dlg->texts(Kind::Message) == QStringList{kDuplicate}, taken);
            // Looking for a duplicate must not leave the dataset on the row it found, or the next
            // store would change that row.
            QCOMPARE(env.dm.tbl_Bazisktg->fieldByName("NEV").asString(), QString("Homok"));
        }

        // A free name is stored at once and shown in the name input.
        dlg->clear();
        dlg->input(QString("Kavics"));
        press(f.SpeedButton1);
        QCOMPARE(dlg->texts(Kind::Message), QStringList{renamed});
        QCOMPARE(f.Edit1->text(), QString("Kavics"));
        // Read while the window is still open and before "Tárol" is pressed: the rename reaches
        // the table on its own.
        QCOMPARE(env.db.column("SELECT NEV FROM Bazisktg ORDER BY AZ"),
                 (QStringList{"Cement", "Cement 25 kg", "Kavics"}));

        // A later store keeps the new name.
        dlg->clear();
        fill(d, {{"Edit2", "4"}});
        press(f.BitBtn2);
        QCOMPARE(dlg->texts(), QStringList{kStored});
    });
    press(w.form6.BitBtn3);
    // The row that was "Homok=3" is now "Kavics=4", so name and price went into the same row and
    // the other two are untouched.
    QCOMPARE(env.db.column("SELECT CONCAT(NEV, '=', EGYSAR) FROM Bazisktg ORDER BY AZ"),
             (QStringList{"Cement=1", "Cement 25 kg=2", "Kavics=4"}));
    QCOMPARE(w.form6.DBGrid1->model()->index(2, 0).data().toString(), QString("Kavics"));
}

namespace {

// Presses the rename button of TForm8 as a person at the program's own dialogs (no scripted answers):
// atInput types into the input dialog's line (and says what it saw), a message is read and closed,
// any other dialog is closed. What the person saw, in order.
QStringList renameAtTheDialogs(TForm8& form, const std::function<void(QLineEdit*, QStringList&)>& atInput) {
    QStringList seen;
    QTimer person;
    person.setInterval(20);
    QObject::connect(&person, &QTimer::timeout, &form, [&] {
        QWidget* d = QApplication::activeModalWidget();
        if (auto* input = qobject_cast<QInputDialog*>(d)) {
            atInput(input->findChild<QLineEdit*>(), seen);
            input->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(d)) {
            seen << box->text();
            box->accept();
        } else if (auto* other = qobject_cast<QDialog*>(d); other && other != &form) {
            seen << other->windowTitle();
            other->reject();
        }
    });
    person.start();
    press(form.SpeedButton1);
    person.stop();
    return seen;
}

}  // namespace

void BaseCostWindowsTest::renameTakesAPastedNameOnOneLine() {
    // The new name pasted into the program's own input dialog (no scripted answers here) with a line
    // break and a tab in it is stored as the dialog shows it, with spaces.
    WindowTestEnv env([](TestDb& db) {
        db.run("INSERT INTO Bazisktg (NEV, ARFRDAT, FELVDAT) VALUES ('Homok', '2020.01.02', '2020.01.02')");
    });
    TForm8 form;
    QVERIFY(activate(&form));
    const QStringList seen = renameAtTheDialogs(form, [](QLineEdit* line, QStringList& seen) {
        seen << qobject_cast<QInputDialog*>(line->window())->labelText();
        QApplication::clipboard()->setText(QStringLiteral("Folyami\r\nhomok\t0-4"));
        QTest::keySequence(line, QKeySequence::Paste);
    });
    QCOMPARE(seen, (QStringList{QStringLiteral("Új név:"), QStringLiteral("Név módosítva !")}));
    QCOMPARE(env.db.column("SELECT NEV FROM Bazisktg"), QStringList{QStringLiteral("Folyami homok 0-4")});
    QCOMPARE(form.Edit1->text(), QStringLiteral("Folyami homok 0-4"));
}

void BaseCostWindowsTest::renameUndoesAPasteWithALineBreak() {
    // In the program's own input dialog the person types a name, pastes a text with a line break
    // (longer than the name may be), sees it is the wrong one and takes the paste back with Ctrl+Z:
    // what was typed is there again, and the name typed on from it is stored.
    WindowTestEnv env([](TestDb& db) {
        db.run("INSERT INTO Bazisktg (NEV, ARFRDAT, FELVDAT) VALUES ('Homok', '2020.01.02', '2020.01.02')");
    });
    TForm8 form;
    QVERIFY(activate(&form));
    const QStringList seen = renameAtTheDialogs(form, [](QLineEdit* line, QStringList& seen) {
        typeKeys(line, QStringLiteral("Folyami homok"));
        QApplication::clipboard()->setText(QStringLiteral("\r\n") + QString(300, u'x'));
        QTest::keySequence(line, QKeySequence::Paste);
        seen << line->text();
        QTest::keySequence(line, QKeySequence::Undo);
        seen << line->text();
        typeKeys(line, QStringLiteral(" 0-4"));
    });
    QCOMPARE(seen, (QStringList{QStringLiteral("Folyami homok ") + QString(235, u'x'),
                                QStringLiteral("Folyami homok"), QStringLiteral("Név módosítva !")}));
    QCOMPARE(env.db.column("SELECT NEV FROM Bazisktg"), QStringList{QStringLiteral("Folyami homok 0-4")});
}

// With two rows named "Cement", the name cannot tell which one is being modified. The test follows
// the second by its AZ through a refused rename, a successful one, a discard and two stores.
void BaseCostWindowsTest::modificationKeepsToTheRowItOpenedAmongEqualNames() {
    // The import stores equal names; the person opens the second "Cement".
    WindowTestEnv env([](TestDb& db) {
        db.run("INSERT INTO Bazisktg (NEV, EGYSAR, ARFRDAT, FELVDAT) VALUES ('Cement', 1, '2020.01.02', '2020.01.02'), "
               "('Cement', 2, '2020.01.02', '2020.01.02'), ('Homok', 3, '2020.01.02', '2020.01.02')");
    });
    ScriptedDialogsScope dlg;
    Windows w;
    TForm8& f = w.form8;
    QVERIFY(activate(&w.form6));
    // The price is the one seeded value that sets the two "Cement" rows apart, so it serves to
    // find the AZ.
    const QString second = env.db.scalar("SELECT AZ FROM Bazisktg WHERE EGYSAR = 2").toString();
    QVERIFY(env.dm.tbl_Bazisktg->locate("AZ", second, {false, false}));
    // One text per row with key, name and price, so a change that landed in the wrong row shows up
    // in the comparison.
    const QString rows = "SELECT CONCAT(AZ, '=', NEV, '/', EGYSAR) FROM Bazisktg ORDER BY AZ";
    const QStringList before = env.db.column(rows);

    dlg->modal([&](QDialog* d) {
        QVERIFY(activate(d));
        QCOMPARE(f.Edit2->text(), QString("2"));
        // A refused rename, then one that goes through: both stay with the opened row.
        dlg->input(QString("Hom"));
        press(f.SpeedButton1);
        QCOMPARE(dlg->texts(Kind::Message), QStringList{kDuplicate});
        QCOMPARE(env.dm.tbl_Bazisktg->fieldByName("AZ").asString(), second);
        dlg->clear();
        dlg->input(QString("Beton"));
        press(f.SpeedButton1);
        QCOMPARE(dlg->texts(Kind::Message), QStringList{QStringLiteral("Név módosítva !")});
        // "Tárol" changes the same row.
        fill(d, {{"Edit2", "22"}});
        press(f.BitBtn2);
        QVERIFY(!d->isVisible());
    });
    press(w.form6.BitBtn3);
    QStringList after = before;
    // Rows are in AZ order, so index 1 is the second "Cement". The two neighbours must be exactly
    // as they were before.
    after[1] = second + "=Beton/22";
    QCOMPARE(env.db.column(rows), after);

    // "Elvet" after a refused rename shows the opened row again, and "Tárol" stores into it.
    QVERIFY(env.dm.tbl_Bazisktg->locate("EGYSAR", "1", {false, false}));
    const QString first = env.dm.tbl_Bazisktg->fieldByName("AZ").asString();
    // Gives the row its old name again behind the dataset's back, so there are two equal names
    // once more; the refresh is needed for the dataset to see it.
    env.db.run("UPDATE Bazisktg SET NEV = 'Cement' WHERE AZ = ?", {second});
    env.dm.tbl_Bazisktg->refresh();
    QVERIFY(env.dm.tbl_Bazisktg->locate("AZ", second, {false, false}));
    dlg->clear();
    dlg->modal([&](QDialog* d) {
        QVERIFY(activate(d));
        dlg->input(QString("Cement"));
        press(f.SpeedButton1);
        fill(d, {{"Edit2", "9"}});
        press(f.BitBtn3);
        // 22 is the price of the opened row. A 1 here would mean that the refused rename had left
        // the window on the first "Cement", and a 9 that the typed text was not discarded.
        QCOMPARE(f.Edit2->text(), QString("22"));
        fill(d, {{"Edit3", "5"}});
        press(f.BitBtn2);
    });
    press(w.form6.BitBtn3);
    QCOMPARE(dlg->texts(Kind::Message), (QStringList{kDuplicate, kStored}));
    // The first "Cement" keeps its price and has no VAT, so the 5 typed above did not go astray
    // into the row with the same name.
    QCOMPARE(env.db.scalar("SELECT CONCAT(NEV, '/', EGYSAR, '/', IFNULL(AFA, '-')) FROM Bazisktg WHERE AZ = ?", {first})
                 .toString(),
             QString("Cement/1/-"));
    QCOMPARE(env.db.scalar("SELECT CONCAT(NEV, '/', EGYSAR, '/', IFNULL(AFA, '-')) FROM Bazisktg WHERE AZ = ?", {second})
                 .toString(),
             QString("Cement/22/5"));
}

// Checks characters that the columns' latin2 character set lacks, in the entry window, the
// modification window and the rename. A refusal must come before any table is written, the type
// and category lists included.
void BaseCostWindowsTest::textsTheColumnsCannotHoldStoreNothing() {
    WindowTestEnv env([](TestDb& db) {
        db.run("INSERT INTO Bazisktg (NEV, EGYSAR, ARFRDAT, FELVDAT) VALUES ('Homok', 3, '2020.01.02', '2020.01.02')");
    });
    ScriptedDialogsScope dlg;
    Windows w;
    // Builds the expected message from the caption of the input and the offending character, using
    // the program's own function, so the test fixes which input is named and not the wording.
    auto refused = [](const char* caption, const char* character) {
        return unstorableCharacterMessage(QString::fromUtf8(caption), QString::fromUtf8(character));
    };
    struct Case {
        const char* what;
        Inputs inputs;
        QStringList messages;
    };
    // The windows' own checks come first, in their order; the texts are checked before any write.
    const QList<Case> cases = {
        {"euro sign in the name", {{"Edit1", QStringLiteral("Cement €")}}, {refused("Név", "€")}},
        {"emoji in the type", {{"Edit1", "Cement"}, {"ComboBox1", QStringLiteral("Kő 🧱")}}, {refused("Típus", "🧱")}},
        {"dash in the category",
         {{"Edit1", "Cement"}, {"ComboBox2", QStringLiteral("Építés — alap")}},
         {refused("Kategória", "—")}},
        {"squared unit", {{"Edit1", "Cement"}, {"ComboBox3", QStringLiteral("m²")}}, {refused("Mennyiség egység", "²")}},
        {"after the date warning",
         {{"Edit1", "Cement"}, {"Edit6", QStringLiteral("2024.01.0€")}},
         {kBadEntryDate, refused("Felvétel dátuma", "€")}},
        {"the price check first", {{"Edit1", QStringLiteral("Cement €")}, {"Edit2", "x"}}, {kBadPrice}},
        {"the duplicate check first", {{"Edit1", "Hom"}, {"ComboBox1", QStringLiteral("€")}}, {kDuplicate}},
    };
    // The two mixed cases fix the order: a bad price or a duplicate name is reported without a
    // word about the euro sign, whereas a bad date warns first and the refusal follows.
    dlg->modal([&](QDialog* d) {
        QVERIFY(activate(d));
        for (const Case& c : cases) {
            press(w.form7.BitBtn3);
            dlg->clear();
            fill(d, c.inputs);
            press(w.form7.BitBtn2);
            QVERIFY2(dlg->texts() == c.messages, qPrintable(QString("%1: %2").arg(c.what, dlg->texts().join(" / "))));
            for (const auto& [name, typed] : c.inputs) QVERIFY2(text(d, name) == typed, c.what);  // the inputs stay
        }
        // Letters of latin2 beyond Hungarian are stored.
        press(w.form7.BitBtn3);
        dlg->clear();
        fill(d, {{"Edit1", QStringLiteral("Malta čistá")}, {"ComboBox1", QStringLiteral("Šťastný")}});
        press(w.form7.BitBtn2);
        QVERIFY(dlg->texts().isEmpty());
    });
    press(w.form6.BitBtn2);
    QCOMPARE(env.db.column("SELECT NEV FROM Bazisktg ORDER BY AZ"), (QStringList{"Homok", QStringLiteral("Malta čistá")}));
    // The types of the refused cases are absent: a type is not added to its list when the row
    // itself is refused.
    QCOMPARE(env.db.column("SELECT TIP FROM Ktgtip"), QStringList{QStringLiteral("Šťastný")});
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Ktgkat").toInt(), 0);

    // The modification window: its store and its rename, whose dialog holds no more than NEV.
    QVERIFY(env.dm.tbl_Bazisktg->locate("NEV", "Homok"));
    dlg->clear();
    dlg->modal([&](QDialog* d) {
        QVERIFY(activate(d));
        fill(d, {{"ComboBox3", QStringLiteral("m³")}, {"Edit2", "4"}});
        press(w.form8.BitBtn2);
        // The seeded dates are valid, so the refusal stands alone, and the window stays open for a
        // correction.
        QCOMPARE(dlg->texts(), QStringList{refused("Mennyiség egység", "³")});
        QVERIFY(d->isVisible());
        dlg->clear();
        dlg->input(QStringLiteral("Homok ✓"));
        press(w.form8.SpeedButton1);
        QCOMPARE(dlg->texts(Kind::Message), QStringList{refused("Új név", "✓")});
        // The input dialog is the first entry after the clearing. Its limit keeps a longer name
        // from being typed at all, so length needs no message of its own here.
        QCOMPARE(dlg->shown[0].maxLength, 250);
        QCOMPARE(w.form8.Edit1->text(), QString("Homok"));
    });
    press(w.form6.BitBtn3);
    // The price is still 3 although 4 was typed: one text that cannot be stored holds back the
    // other columns as well.
    QCOMPARE(env.db.column("SELECT CONCAT(NEV, '/', IFNULL(ME, '-'), '/', EGYSAR) FROM Bazisktg WHERE AZ = 1"),
             QStringList{"Homok/-/3"});
    // A text that cannot be stored must not be mistaken for a lock, where trying again would never
    // help.
    QVERIFY(dlg->texts(Kind::Question).isEmpty());
}

void BaseCostWindowsTest::pastedLineBreaksAndTabsAreStoredAsSpaces_data() {
    QTest::addColumn<bool>("modification");
    QTest::newRow("entry") << false;
    QTest::newRow("modification") << true;
}

void BaseCostWindowsTest::pastedLineBreaksAndTabsAreStoredAsSpaces() {
    // Texts copied elsewhere and pasted into the one-line inputs (a spreadsheet's cell ends in a line
    // break, its columns are apart by tabs) are stored as the inputs show them: each run of breaks
    // and tabs a space, nothing of it hidden in the row or in the lists.
    QFETCH(bool, modification);
    WindowTestEnv env([&](TestDb& db) {
        if (modification)
            db.run(
                "INSERT INTO Bazisktg (NEV, TIP, KAT, ME, EGYSAR, ARFRDAT, FELVDAT) "
                "VALUES ('Állvány bérlet kő', 'Régi', 'Régi', 'db', 1, '2024.01.02', '2024.01.02')");
    });
    ScriptedDialogsScope dlg;
    Windows w;
    QVERIFY(activate(&w.form6));
    dlg->modal([&](QDialog* d) {
        QVERIFY(activate(d));
        if (!modification) pasteInto(control<QWidget>(d, "Edit1"), "Állvány\r\nbérlet\tkő");
        pasteInto(control<QWidget>(d, "ComboBox1"), "Gép\tbérlés");
        pasteInto(control<QWidget>(d, "ComboBox2"), "Építés\n\nfelújítás");
        pasteInto(control<QWidget>(d, "ComboBox3"), "folyó\r\nméter");
        pasteInto(control<QWidget>(d, "Edit2"), "12,5\r\n");
        QCOMPARE(text(d, "ComboBox2"), QStringLiteral("Építés felújítás"));
        press(control<QPushButton>(d, "BitBtn2"));
        if (d->isVisible()) press(control<QPushButton>(d, "BitBtn1"));
    });
    press(modification ? w.form6.BitBtn3 : w.form6.BitBtn2);
    QCOMPARE(dlg->texts(Kind::Error), QStringList());
    QCOMPARE(dlg->texts(Kind::Message), modification ? QStringList{kStored} : QStringList());
    QCOMPARE(env.db.column("SELECT CONCAT_WS('|', NEV, TIP, KAT, ME, EGYSAR) FROM Bazisktg"),
             QStringList{QStringLiteral("Állvány bérlet kő|Gép bérlés|Építés felújítás|folyó méter|12.5")});
    QCOMPARE(env.db.column("SELECT TIP FROM Ktgtip"), QStringList{QStringLiteral("Gép bérlés")});
    QCOMPARE(env.db.column("SELECT KAT FROM Ktgkat"), QStringList{QStringLiteral("Építés felújítás")});
    QCOMPARE(env.dm.tbl_Bazisktg->fieldByName("NEV").asString(), QStringLiteral("Állvány bérlet kő"));
}

// With no rows, deleting is silent and modifying gives a message. The rest checks the fixed parts
// of the register: the import button, the grid's headers and the navigator's buttons.
void BaseCostWindowsTest::emptyRegister() {
    WindowTestEnv env;
    ScriptedDialogsScope dlg;
    Windows w;
    TForm6& r = w.form6;
    QVERIFY(activate(&r));
    QCOMPARE(r.windowTitle(), QStringLiteral("Bázis költségek:"));
    QCOMPARE(r.Label2->text(), QString("0"));

    press(r.BitBtn4);  // "Törlés": nothing at all
    QVERIFY(dlg->shown.isEmpty());
    press(r.BitBtn3);  // "Módosítás"
    QCOMPARE(dlg->shown.size(), 1);
    QCOMPARE(dlg->shown[0].kind, Kind::Message);
    QCOMPARE(dlg->shown[0].caption, QString("Figyelem:"));
    QCOMPARE(dlg->shown[0].text, QStringLiteral("Üres a bázis költség adattábla !"));

    // The import button shows and is enabled (the text import); its action can be replaced and the
    // counter rewritten.
    QVERIFY(r.SpeedButton2->isVisible());
    QVERIFY(r.SpeedButton2->isEnabled());
    QCOMPARE(r.SpeedButton2->toolTip(), QStringLiteral("Importálás"));
    int imports = 0;
    // The replaced action inserts and re-reads by itself; the counter is then brought up to date
    // by the explicit updateCounter call.
    r.setImportAction([&] {
        ++imports;
        env.db.run("INSERT INTO Bazisktg (NEV) VALUES ('Cement')");
        env.dm.tbl_Bazisktg->refresh();
    });
    QVERIFY(r.SpeedButton2->isEnabled());
    press(r.SpeedButton2);
    QCOMPARE(imports, 1);
    r.updateCounter();
    QCOMPARE(r.Label2->text(), QString("1"));

    // The grid is read-only and its navigator only steps and re-reads.
    QCOMPARE(r.DBGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!r.DBGrid1->horizontalHeader()->sectionsClickable());
    QVERIFY(r.DBNavigator1->button(DbNavigator::Refresh)->isVisibleTo(&r));
    for (auto b : {DbNavigator::Insert, DbNavigator::Delete, DbNavigator::Edit, DbNavigator::Post, DbNavigator::Cancel})
        QVERIFY(!r.DBNavigator1->button(b)->isVisibleTo(&r));
    QStringList titles;
    for (int i = 0; i < r.DBGrid1->model()->columnCount(); ++i)
        titles << r.DBGrid1->model()->headerData(i, Qt::Horizontal).toString();
    QCOMPARE(titles, (QStringList{QStringLiteral("Név"), QStringLiteral("Típus"), QStringLiteral("Kategória"),
                                  QStringLiteral("Menny. egys."), QStringLiteral("Egységár"), QStringLiteral("ÁFA"),
                                  QStringLiteral("Br. egységár"), QStringLiteral("Friss. dátuma"),
                                  QStringLiteral("Felv. dátuma")}));
    // Column 4 is the unit price. The mask drops the vertical part of the alignment, so only the
    // horizontal centring is compared.
    QCOMPARE(r.DBGrid1->model()->headerData(4, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                 Qt::AlignHorizontal_Mask,
             Qt::AlignHCenter);
}

// Declines a deletion and then confirms it, with a row added by someone else in between, to see
// that the right row goes and that the counter follows the re-read table.
void BaseCostWindowsTest::deleteAsksWithTheName() {
    WindowTestEnv env([](TestDb& db) {
        db.run("INSERT INTO Bazisktg (NEV) VALUES ('Homok'), ('Cement 25 kg'), ('Cement')");
    });
    ScriptedDialogsScope dlg;
    Windows w;
    TForm6& r = w.form6;
    QVERIFY(activate(&r));
    QCOMPARE(r.Label2->text(), QString("3"));

    // The person picks the second row in the grid.
    QTableView* grid = r.DBGrid1;
    // Item views receive mouse events on their viewport, and visualRect gives coordinates relative
    // to it. The click has to move the dataset too, because the deletion works on its current row.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
    QCOMPARE(env.dm.tbl_Bazisktg->fieldByName("NEV").asString(), QString("Cement 25 kg"));

    dlg->answer(false);
    press(r.BitBtn4);
    QCOMPARE(dlg->texts(), QStringList{QStringLiteral("Biztosan törölhető - Cement 25 kg ?")});
    QCOMPARE(dlg->shown[0].kind, Kind::Question);
    QCOMPARE(dlg->shown[0].caption, QString("Figyelem:"));
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Bazisktg").toInt(), 3);
    QCOMPARE(r.Label2->text(), QString("3"));
    // Declining leaves the selection where it was, so the second press below asks about the same
    // row.
    QCOMPARE(grid->currentIndex().row(), 1);

    // Another workstation adds a row meanwhile; the deletion re-reads the table.
    env.db.run("INSERT INTO Bazisktg (NEV) VALUES ('Kavics')");
    dlg->answer(true);
    press(r.BitBtn4);
    QCOMPARE(env.db.column("SELECT NEV FROM Bazisktg ORDER BY NEV"), (QStringList{"Cement", "Homok", "Kavics"}));
    // Still 3, but for a new reason: three rows, less the deleted one, plus the one added
    // elsewhere.
    QCOMPARE(r.Label2->text(), QString("3"));
    QCOMPARE(grid->model()->rowCount(), 3);
    QCOMPARE(grid->model()->index(2, 0).data().toString(), QString("Kavics"));

    // The navigator's re-read leaves the counter as it is.
    env.db.run("INSERT INTO Bazisktg (NEV) VALUES ('Zúzottkő')");
    press(r.DBNavigator1->button(DbNavigator::Refresh));
    QCOMPARE(grid->model()->rowCount(), 4);
    QCOMPARE(r.Label2->text(), QString("3"));
}

// The register lists its rows by name: "Cem" finds "Cement" although "Cement 25 kg" was inserted
// earlier. A search that finds nothing or is cancelled ends on the first row, "Ablak".
void BaseCostWindowsTest::searchByNamePrefix() {
    WindowTestEnv env([](TestDb& db) {
        db.run("INSERT INTO Bazisktg (NEV) VALUES ('Cement 25 kg'), ('Homok'), ('Ablak'), ('Cement')");
    });
    ScriptedDialogsScope dlg;
    Windows w;
    TForm6& r = w.form6;
    QVERIFY(activate(&r));
    struct Case {
        // Empty for a cancelled dialog, which is a different case from an empty text that was
        // accepted.
        std::optional<QString> typed;
        const char* selected;
    };
    // Letter case and a leading blank count, so "cement" and " Homok" find nothing. An empty text
    // also ends on the first row.
    const QList<Case> cases = {{QString("Cem"), "Cement"},   {QString("Cement 2"), "Cement 25 kg"},
                               {QString("cement"), "Ablak"}, {std::nullopt, "Ablak"},
                               {QString("Hom"), "Homok"},    {QString(""), "Ablak"},
                               {QString(" Homok"), "Ablak"}};
    for (const Case& c : cases) {
        // Starts each search from the last row, "Homok", so that ending on "Ablak" is a real move
        // and not the place where the previous case stopped.
        press(r.DBNavigator1->button(DbNavigator::Last));
        dlg->clear();
        dlg->input(c.typed);
        press(r.SpeedButton1);
        // The input dialog is the whole log: a search without a match gives no message.
        QCOMPARE(dlg->shown.size(), 1);
        QCOMPARE(dlg->shown[0].kind, Kind::Input);
        QCOMPARE(dlg->shown[0].caption, QStringLiteral("Keresés:"));
        QCOMPARE(dlg->shown[0].text, QStringLiteral("Keresendő költség név:"));
        QVERIFY2(env.dm.tbl_Bazisktg->fieldByName("NEV").asString() == c.selected, c.selected);
        QCOMPARE(r.DBGrid1->currentIndex().row(), env.dm.tbl_Bazisktg->recNo());
    }
}

void BaseCostWindowsTest::storeGivenUpWhileNoServerCanTellIsToldAndNotStoredTwice() {
    // The COMMIT's answer is lost (the row was stored) and the server stays away through the "No":
    // the user is told that the row may have been stored and to look before storing it again.
    // Pressing "Tárol" again once the server is back does not store it a second time.
    ProxiedWindowTestEnv env;
    ScriptedDialogsScope dlg;
    TForm7 form;
    QVERIFY(activate(&form));
    env.proxy.arm(CommitProxy::Fault::DropCommitAnswer);
    env.proxy.setServerDown(true);
    dlg->answer(false);
    fill(&form, {{"Edit1", "Cement"}, {"ComboBox1", "Anyag"}, {"Edit2", "5"}});
    press(form.BitBtn2);
    QCOMPARE(env.proxy.faults(), 1);
    QCOMPARE(dlg->texts(Kind::Error), QStringList{OutcomeUnknownError::message()});
    QCOMPARE(form.Edit1->text(), QString("Cement"));
    QCOMPARE(env.dm.tbl_Bazisktg->state(), Dataset::State::Browse);
    env.proxy.setServerDown(false);
    QCOMPARE(env.db.column("SELECT NEV FROM Bazisktg"), QStringList{"Cement"});
    // Pressed again at once: the store given up is looked up first, found stored, and shown; the
    // new one is not made. A third press finds the name taken.
    press(form.BitBtn2);
    QCOMPARE(env.db.column("SELECT NEV FROM Bazisktg"), QStringList{"Cement"});
    QCOMPARE(dlg->texts(Kind::Error).size(), 2);
    QVERIFY2(dlg->texts(Kind::Error).last().contains(QStringLiteral("mégis megtörtént")),
             qPrintable(dlg->texts(Kind::Error).last()));
    QCOMPARE(env.dm.tbl_Bazisktg->recordCount(), 1);
    QCOMPARE(env.dm.tbl_Bazisktg->fieldByName("NEV").asString(), QString("Cement"));
    press(form.BitBtn2);
    QCOMPARE(env.db.column("SELECT NEV FROM Bazisktg"), QStringList{"Cement"});
}

// Supplies main with the application object the widgets need and runs the slots of the class. The
// include below it is required because a class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(BaseCostWindowsTest)
#include "base_cost_windows_test.moc"
