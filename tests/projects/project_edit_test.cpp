// The project entry window TForm13 and the modification window TForm14, used through the register
// as a person uses them.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "date_text_picker.h"
#include "input_rules.h"
#include "project_env.h"
#include "storable_text.h"

using namespace zormina;
using zormina::test::ProjectEnv;
using zormina::test::typeInto;
using Kind = ScriptedDialogs::Kind;

namespace {

// The modification window shows this after a successful store. The entry window stores without a
// message, so its tests expect an empty list of texts instead.
const QString kStored = QStringLiteral("Adatok tárolása megtörtént !");

// A column of the project named name, as the server holds it.
QVariant column(ProjectEnv& env, const QString& name, const QString& col) {
    // A placeholder can stand for a value but not for a column name, so col is put into the
    // statement text and name is bound. Where two projects share a name, this can't tell them
    // apart, and such tests query by another column or by AZ.
    return env.db.scalar(QStringLiteral("SELECT %1 FROM Project WHERE NEV = ?").arg(col), {name});
}

// The values must be thirteen, in the order of the column list: texts, the two dates as text,
// three planned amounts, three actual ones, then the description. Callers insert before
// env.start(), so the rows are there when the program starts.
void insertProject(ProjectEnv& env, const QVariantList& values) {
    env.db.run("INSERT INTO Project (NEV, TARGY, TIP, HELYSZIN, TSTARTDAT, TENDDAT, TERVKTG, TERVMIKTG, "
               "TERVOSSZKTG, AKTKTG, AKTMIKTG, AKTOSSZKTG, LEIRAS) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
               values);
}

// Asked when a store can't be written to the server. Answering no gives the store up, answering
// yes runs it again.
const QString kPostQuestion =
    QStringLiteral("Adatok kiírása nem sikerült (másik felhasználó zárolta a táblát) ! Megpróbáljuk újra ?");

// A QVariant made from a type alone holds no value and is bound as SQL NULL. This one goes to the
// amount columns, where NULL means no amount given and must stay distinct from 0.
const QVariant kNull = QVariant(QMetaType(QMetaType::Double));
const QVariant kNullText = QVariant(QMetaType(QMetaType::QString));

}  // namespace

// QtTest runs the private slots in the order of declaration, initTestCase first, and pairs a slot
// with its _data slot by name. Test slots build their own ProjectEnv and mostly follow one
// pattern: rows are inserted, the program is started, a window is worked in a lambda, then the
// database is compared. A failing check inside a lambda returns from that lambda alone, so the
// checks after it still run.
class ProjectEditTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void entryStoresProjectsOneAfterAnother();
    void entryChecksItsInputsInOrder();
    void duplicateNamesAreFoundByPrefix_data();
    void duplicateNamesAreFoundByPrefix();
    void plannedDatesAreTheChosenDays();
    void enterMovesThroughTheInputsInTabOrder();
    void modificationLoadsDiscardsAndStores();
    void actualTotalsStayAsTheDatabaseHoldsThem();
    void typedNameIsStoredWithoutCheckWhileNRefusesIt();
    void renameWithN();
    void textsTheColumnsCannotHoldStoreNothing();
    void storedTextThatIsNoDateSurvivesAStore();
    void refusedTypeAdditionStoresNothing_data();
    void refusedTypeAdditionStoresNothing();
    void pastedLineBreaksAndTabsAreStoredAsSpaces_data();
    void pastedLineBreaksAndTabsAreStoredAsSpaces();
    void storeWhoseCommitOrItsAnswerIsLostIsStoredOnce_data();
    void storeWhoseCommitOrItsAnswerIsLostIsStoredOnce();

private:
    // Lives as long as the test object and removes the directory with its contents when destroyed.
    QTemporaryDir dir_;
};

// Runs once before the tests, so that the settings path and the current directory point into the
// temporary directory before the first ProjectEnv is made. A failure here makes QtTest skip the
// tests.
void ProjectEditTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
    QVERIFY(QDir::setCurrent(dir_.path()));
}

// Stores two projects during one showing of the entry window. The window and the register's
// counter are checked while it is open, the columns afterwards.
void ProjectEditTest::entryStoresProjectsOneAfterAnother() {
    ProjectEnv env;
    env.db.run("INSERT INTO Ptip (TIP) VALUES ('Lakóház'), ('Iroda')");
    env.start();
    env.inEntry([&](TForm13* w) {
        QCOMPARE(w->windowTitle(), QString("Projekt adatok felvétele:"));
        QCOMPARE(w->Label2->text(), QString("0"));
        QCOMPARE(w->ComboBox1->count(), 2);
        // The list holds both types, but none is preselected: the type is left for the user to
        // choose or type.
        QCOMPARE(w->ComboBox1->currentText(), QString());
        // The actual totals can't be edited here. They start at "0", and that zero is what gets
        // stored, unlike the planned amounts, which start empty.
        for (QLineEdit* e : {w->Edit9, w->Edit10, w->Edit11}) {
            QCOMPARE(e->text(), QString("0"));
            QVERIFY(e->isReadOnly());
        }
        QCOMPARE(w->DateTimePicker1->date(), QDate::currentDate());

        // The first project: planned amounts left empty, a new type, a description of two lines.
        typeInto(w->Edit1, "Ház");
        typeInto(w->Edit2, "Tatarozás");
        typeInto(w->ComboBox1, "Felújítás");
        typeInto(w->Edit3, "Pécs");
        w->Memo1->setPlainText("első sor\nmásodik sor");
        ProjectEnv::press(w->BitBtn2);
        QCOMPARE(w->Label2->text(), QString("1"));
        QCOMPARE(env.reg->Label2->text(), QString("1"));
        // A successful store brings the inputs back to their starting state, so the next project
        // can be typed at once.
        QCOMPARE(w->Edit1->text(), QString());
        QCOMPARE(w->ComboBox1->currentText(), QString());
        QCOMPARE(w->Edit9->text(), QString("0"));
        QCOMPARE(w->Memo1->toPlainText(), QString());
        QCOMPARE(w->ComboBox1->count(), 3);  // the new type at the end of the list

        // The next one without reopening: a type that begins a stored one is not added.
        typeInto(w->Edit1, "Kert");
        typeInto(w->ComboBox1, "Lakó");
        // Blanks around an amount are dropped and the comma is the decimal sign, so " 12,5 " is
        // stored as 12.5. The digit before the comma may be missing: ",5" in Edit8 is stored as
        // 0.5.
        typeInto(w->Edit6, " 12,5 ");
        typeInto(w->Edit8, ",5");
        ProjectEnv::press(w->BitBtn2);
        QCOMPARE(w->Label2->text(), QString("2"));
        QCOMPARE(env.reg->Label2->text(), QString("2"));
        QCOMPARE(w->ComboBox1->count(), 3);
        QVERIFY(w->isVisible());
    });
    QVERIFY2(env.dlg->texts().isEmpty(), qPrintable(env.dlg->texts().join('\n')));

    for (const QString& name : {QString("Ház"), QString("Kert")})
        for (const char* actual : {"AKTKTG", "AKTMIKTG", "AKTOSSZKTG"}) {
            const QVariant v = column(env, name, actual);
            QVERIFY(!v.isNull());
            QCOMPARE(v.toDouble(), 0.0);
        }
    // An amount input left empty is stored as NULL, not as 0.
    for (const char* planned : {"TERVKTG", "TERVMIKTG", "TERVOSSZKTG"}) QVERIFY(column(env, "Ház", planned).isNull());
    QCOMPARE(column(env, "Kert", "TERVKTG").toDouble(), 12.5);
    QVERIFY(column(env, "Kert", "TERVMIKTG").isNull());
    QCOMPARE(column(env, "Kert", "TERVOSSZKTG").toDouble(), 0.5);
    QCOMPARE(column(env, "Ház", "TARGY").toString(), QString("Tatarozás"));
    QCOMPARE(column(env, "Ház", "TIP").toString(), QString("Felújítás"));
    QCOMPARE(column(env, "Ház", "HELYSZIN").toString(), QString("Pécs"));
    // The memo separates lines with a single LF, while the column gets CR LF.
    QCOMPARE(column(env, "Ház", "LEIRAS").toString(), QString("első sor\r\nmásodik sor"));
    QCOMPARE(column(env, "Ház", "TSTARTDAT").toString(), todayText());
    QCOMPARE(column(env, "Ház", "TENDDAT").toString(), todayText());
    // The project keeps the type exactly as typed, though "Lakó" was not added to the list because
    // "Lakóház" begins with it.
    QCOMPARE(column(env, "Kert", "TIP").toString(), QString("Lakó"));
    QCOMPARE(env.db.column("SELECT TIP FROM Ptip ORDER BY AZ"), (QStringList{"Lakóház", "Iroda", "Felújítás"}));

    // Showing the window again lists each type once.
    for (int i = 0; i < 2; ++i)
        env.inEntry([&](TForm13* w) {
            // The list must be refilled at showing, not appended to: otherwise the count would
            // grow past 3 with these two showings.
            QCOMPARE(w->ComboBox1->count(), 3);
            QCOMPARE(w->Label2->text(), QString("2"));
        });
}

// The first failing check gives its message and ends the store. The first case has both a blank
// name and a bad amount and expects the name's message alone, which proves that the name is
// checked before the amounts.
void ProjectEditTest::entryChecksItsInputsInOrder() {
    ProjectEnv env;
    env.start();
    struct Case {
        QString name;
        int field;  // index into the amount inputs Edit6..Edit11, -1 for none
        QString text;
        QString message;
    };
    // The cases mark out what an amount may be: a point as decimal sign, a minus, a blank inside
    // the number, a unit after it, an exponent and a letter are refused. A name made of blanks
    // counts as missing.
    const QList<Case> cases = {
        {"   ", 0, "12.5", "Név megadása kötelező !"},
        {"Ház", 0, "12.5", "Hibás formátumú a tervezett költség adat (helyes formátum: 999999999,99) !"},
        {"Ház", 1, "-5", "Hibás formátumú a tervezett m. i. költség adat (helyes formátum: 999999999,99) !"},
        {"Ház", 2, "1 000", "Hibás formátumú a tervezett össz. költség adat (helyes formátum: 999999999,99) !"},
        {"Ház", 3, "12,5 Ft", "Hibás formátumú az aktuális költség adat (helyes formátum: 999999999,99) !"},
        {"Ház", 4, "1E15", "Hibás formátumú az aktuális m. i. költség adat (helyes formátum: 999999999,99) !"},
        {"Ház", 5, "x", "Hibás formátumú az aktuális össz. költség adat (helyes formátum: 999999999,99) !"},
    };
    env.inEntry([&](TForm13* w) {
        QLineEdit* amounts[] = {w->Edit6, w->Edit7, w->Edit8, w->Edit9, w->Edit10, w->Edit11};
        for (const Case& c : cases) {
            // Clears the previous case's bad text. Without this, the "12.5" left in Edit6 by the
            // second case would be reported again in the third, which is about Edit7.
            ProjectEnv::press(w->BitBtn3);  // "Elvet"
            typeInto(w->Edit1, c.name);
            // The actual amounts are read-only: the text is put there as the program would.
            if (amounts[c.field]->isReadOnly())
                amounts[c.field]->setText(c.text);
            else
                typeInto(amounts[c.field], c.text);
            // Drops the messages so far, so that the comparison below sees those of this store
            // alone.
            env.dlg->clear();
            ProjectEnv::press(w->BitBtn2);
            QCOMPARE(env.dlg->texts(), QStringList{c.message});
            QCOMPARE(env.dlg->shown[0].caption, QString("Figyelem:"));
            QCOMPARE(w->Edit1->text(), c.name);  // the inputs stay
        }
        // "Elvet" brings back the state at showing.
        ProjectEnv::press(w->BitBtn3);
        QCOMPARE(w->Edit1->text(), QString());
        // The last case left "x" in Edit11, so "0" here shows that discarding resets the read-only
        // amounts as well.
        QCOMPARE(w->Edit11->text(), QString("0"));

        // A text with two commas passes the character check and fails at conversion.
        env.dlg->clear();
        typeInto(w->Edit1, "Ház");
        typeInto(w->Edit7, "1,2,3");
        ProjectEnv::press(w->BitBtn2);
        QCOMPARE(env.dlg->shown.size(), 1);
        // The failure comes as a single error box, and the counter and the typed text show that
        // the store was undone without clearing the inputs.
        QCOMPARE(env.dlg->shown[0].kind, Kind::Error);
        QCOMPARE(w->Label2->text(), QString("0"));
        QCOMPARE(w->Edit7->text(), QString("1,2,3"));
        // The next store writes its own row only.
        typeInto(w->Edit1, "Kert");
        typeInto(w->Edit7, "3");
        ProjectEnv::press(w->BitBtn2);
    });
    // "Ház" was abandoned at the failed conversion and must not come along with the next store.
    // The Browse state below shows that no half-made row is left open in the dataset.
    QCOMPARE(env.db.column("SELECT NEV FROM Project"), QStringList{"Kert"});
    QCOMPARE(column(env, "Kert", "TERVMIKTG").toDouble(), 3.0);
    QCOMPARE(env.projects().state(), Dataset::State::Browse);
}

// A typed name is refused when some stored name begins with it, and the comparison is one-sided.
// "Ház" is refused beside "Házfelújítás", but "Házfelújítás" is accepted beside "Ház".
void ProjectEditTest::duplicateNamesAreFoundByPrefix_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("beginning of a stored name") << "Házfelújítás" << "Ház" << false;
    QTest::newRow("longer than a stored name") << "Ház" << "Házfelújítás" << true;
    QTest::newRow("same name") << "Ház" << "Ház" << false;
    QTest::newRow("letter case counts") << "Ház" << "ház" << true;
}

// Runs once for each data row with a fresh environment. The stored name is inserted before the
// start, and the outcome is read from three places: the table, the messages and the register's
// counter, which is 2 when accepted and 1 when refused.
void ProjectEditTest::duplicateNamesAreFoundByPrefix() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    ProjectEnv env;
    env.db.run("INSERT INTO Project (NEV) VALUES (?)", {stored});
    env.start();
    env.inEntry([&](TForm13* w) {
        typeInto(w->Edit1, typed);
        ProjectEnv::press(w->BitBtn2);
    });
    QCOMPARE(env.db.column("SELECT NEV FROM Project ORDER BY AZ"),
             accepted ? (QStringList{stored, typed}) : (QStringList{stored}));
    QCOMPARE(env.dlg->texts(),
             accepted ? QStringList() : QStringList{"Már szerepel ilyen nevű projekt az adatállományban !"});
    QCOMPARE(env.reg->Label2->text(), QString::number(accepted ? 2 : 1));
}

// The dates are stored as text in the form year.month.day with leading zeros, so 10 May 2024
// becomes "2024.05.10". No check compares the two dates with each other.
void ProjectEditTest::plannedDatesAreTheChosenDays() {
    ProjectEnv env;
    env.start();
    env.inEntry([&](TForm13* w) {
        typeInto(w->Edit1, "Ház");
        // The end before the start is accepted.
        w->DateTimePicker1->setDate(QDate(2024, 5, 10));
        w->DateTimePicker2->setDate(QDate(2024, 5, 1));
        ProjectEnv::press(w->BitBtn2);
        // The pickers return to today after the store, as the other inputs return to their
        // starting values.
        QCOMPARE(w->DateTimePicker1->date(), QDate::currentDate());
    });
    QVERIFY(env.dlg->texts().isEmpty());
    QCOMPARE(column(env, "Ház", "TSTARTDAT").toString(), QString("2024.05.10"));
    QCOMPARE(column(env, "Ház", "TENDDAT").toString(), QString("2024.05.01"));
}

// Both windows name their inputs alike, so one walk by object name serves the two. It records the
// focused input, sends Enter and repeats.
void ProjectEditTest::enterMovesThroughTheInputsInTabOrder() {
    ProjectEnv env;
    env.db.run("INSERT INTO Project (NEV) VALUES ('Ház')");
    env.start();
    // The expected order. The read-only actual amounts are part of it, so Enter stops on them too.
    const QStringList inputs = {"Edit1",  "Edit2",  "ComboBox1", "Edit3",           "Edit6",
                                "Edit7",  "Edit8",  "Edit9",     "Edit10",          "Edit11",
                                "DateTimePicker1",  "DateTimePicker2",   "Memo1"};
    auto walk = [&](QDialog* w) {
        // The focus widget is dependable only in an active window, so the walk waits for
        // activation before it reads the focus or sends keys.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        const QString memo = w->findChild<QPlainTextEdit*>("Memo1")->toPlainText();
        QStringList visited;
        // Runs one step further than there are inputs: thirteen Enters lead from Edit1 to the
        // button after Memo1, and the fourteenth step records that button without pressing a key.
        for (int i = 0; i <= inputs.size(); ++i) {
            QWidget* f = QApplication::focusWidget();
            QVERIFY(f);
            // An editable combo box and a date picker focus their inner line edit.
            if (f->parentWidget() && f->parentWidget() != w && !f->parentWidget()->isWindow() &&
                (qobject_cast<QComboBox*>(f->parentWidget()) || qobject_cast<QAbstractSpinBox*>(f->parentWidget())))
                f = f->parentWidget();
            // By now f is the outer widget where the focus was in an inner line edit, so the name
            // recorded is "ComboBox1" and not that of the inner edit.
            visited << f->objectName();
            if (i < inputs.size()) QTest::keyClick(f, Qt::Key_Return);  // on "Befejezés" it would close
        }
        QCOMPARE(visited, inputs + QStringList{"BitBtn1"});
        QCOMPARE(w->findChild<QPlainTextEdit*>("Memo1")->toPlainText(), memo);  // Enter added no line
        QVERIFY(w->isVisible());
    };
    env.inEntry([&](TForm13* w) {
        // The walk comes first because it expects the focus on Edit1, as it is when the window is
        // shown. The typing below moves it.
        walk(w);
        // Lines of the description are typed with Shift+Enter and stored with CR LF.
        typeInto(w->Edit1, "Kert");
        w->Memo1->setFocus();
        QTest::keyClicks(w->Memo1, "egy");
        QTest::keyClick(w->Memo1, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(w->Memo1, "ketto");
        QCOMPARE(QApplication::focusWidget(), w->Memo1);
        ProjectEnv::press(w->BitBtn2);
    });
    env.inModification([&](TForm14* w) { walk(w); });
    // One row was inserted at the start and one stored from the entry window. Two in all shows
    // that walking through either window with Enter stored nothing.
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Project").toInt(), 2);
    QCOMPARE(column(env, "Kert", "LEIRAS").toString(), QString("egy\r\nketto"));
}

// Follows one project through the modification window: loading, discarding, a refused store, then
// a successful one that closes the window.
void ProjectEditTest::modificationLoadsDiscardsAndStores() {
    ProjectEnv env;
    env.db.run("INSERT INTO Ptip (TIP) VALUES ('Lakóház')");
    // The planned m. i. amount is NULL to show that it loads as an empty input, and the
    // description has CR LF to show the conversion back to single line ends.
    insertProject(env, {"Ház", "Tetőcsere", "Lakóház", "Pécs", "2024.01.02", "2024.03.04", 12.5, kNull, 100.0,
                        1.0, 2.0, 3.0, "első\r\nmásodik"});
    // A second project with the same type and dates. It shows at the end that the store changed
    // the selected row alone.
    insertProject(env, {"Kert", "Ásás", "Lakóház", "Győr", "2024.01.02", "2024.03.04", 1.0, 1.0, 1.0, 0.0, 0.0,
                        0.0, kNullText});
    env.start();
    env.select("Ház");
    env.inModification([&](TForm14* w) {
        QCOMPARE(w->windowTitle(), QString("Projekt adatok módosítása:"));
        QCOMPARE(w->Label2->text(), QString("2"));
        QVERIFY(!w->Edit1->isReadOnly());
        // Used right after loading and again after discarding, since both must give the same
        // state. Amounts appear with a comma and without needless decimals: 12.5 as "12,5", 100.0
        // as "100".
        auto expectStored = [&] {
            QCOMPARE(w->Edit1->text(), QString("Ház"));
            QCOMPARE(w->Edit2->text(), QString("Tetőcsere"));
            QCOMPARE(w->ComboBox1->currentText(), QString("Lakóház"));
            QCOMPARE(w->Edit3->text(), QString("Pécs"));
            QCOMPARE(w->DateTimePicker1->date(), QDate(2024, 1, 2));
            QCOMPARE(w->DateTimePicker2->date(), QDate(2024, 3, 4));
            QCOMPARE(w->Edit6->text(), QString("12,5"));
            QCOMPARE(w->Edit7->text(), QString());
            QCOMPARE(w->Edit8->text(), QString("100"));
            QCOMPARE(w->Edit9->text(), QString("1"));
            QCOMPARE(w->Edit10->text(), QString("2"));
            QCOMPARE(w->Edit11->text(), QString("3"));
            QCOMPARE(w->Memo1->toPlainText(), QString("első\nmásodik"));
        };
        expectStored();
        QCOMPARE(w->ComboBox1->count(), 1);

        typeInto(w->Edit2, "valami más");
        typeInto(w->Edit6, "999");
        w->Memo1->setPlainText("x");
        // In this window discarding brings back the stored values of the project, where the entry
        // window goes back to empty inputs.
        ProjectEnv::press(w->BitBtn3);  // "Elvet"
        expectStored();

        // A planned amount that is no amount text stops the store.
        typeInto(w->Edit8, "12.5");
        ProjectEnv::press(w->BitBtn2);
        QCOMPARE(env.dlg->texts(),
                 QStringList{"Hibás formátumú a tervezett össz. költség adat (helyes formátum: 999999999,99) !"});
        QVERIFY(w->isVisible());
        env.dlg->clear();

        typeInto(w->Edit2, "Új tetö");
        typeInto(w->Edit6, "");  // an emptied amount leaves the stored one
        typeInto(w->Edit7, "7,25");
        typeInto(w->Edit8, "120");
        typeInto(w->ComboBox1, "Társasház");
        w->DateTimePicker2->setDate(QDate(2023, 12, 31));
        ProjectEnv::press(w->BitBtn2);
        // A successful store closes this window with Accepted, whereas the entry window stays open
        // for the next project. The inputs are emptied on the way out, the actual totals too.
        QVERIFY(!w->isVisible());
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QCOMPARE(w->Edit1->text(), QString());
        QCOMPARE(w->Edit9->text(), QString());
    });
    QCOMPARE(env.dlg->texts(), QStringList{kStored});
    QCOMPARE(env.dlg->shown.back().caption, QString("Figyelem:"));
    QCOMPARE(column(env, "Ház", "TARGY").toString(), QString("Új tetö"));
    // The "999" typed earlier was discarded and the input was emptied before the store, so the
    // amount is still the 12.5 inserted at the start. Emptying an amount here doesn't set it to
    // NULL.
    QCOMPARE(column(env, "Ház", "TERVKTG").toDouble(), 12.5);
    QCOMPARE(column(env, "Ház", "TERVMIKTG").toDouble(), 7.25);
    QCOMPARE(column(env, "Ház", "TERVOSSZKTG").toDouble(), 120.0);
    QCOMPARE(column(env, "Ház", "TIP").toString(), QString("Társasház"));
    QCOMPARE(column(env, "Ház", "TSTARTDAT").toString(), QString("2024.01.02"));
    QCOMPARE(column(env, "Ház", "TENDDAT").toString(), QString("2023.12.31"));
    QCOMPARE(column(env, "Ház", "LEIRAS").toString(), QString("első\r\nmásodik"));
    QCOMPARE(env.db.column("SELECT TIP FROM Ptip ORDER BY AZ"), (QStringList{"Lakóház", "Társasház"}));
    QCOMPARE(column(env, "Kert", "TARGY").toString(), QString("Ásás"));
    // After the store the register still stands on the modified project.
    QCOMPARE(env.projects().fieldByName("NEV").asString(), QString("Ház"));
}

// The actual totals are shown in the modification window but not written back by it. The test uses
// values whose shown text would spoil them if it were, and changes two of them behind the open
// window.
void ProjectEditTest::actualTotalsStayAsTheDatabaseHoldsThem() {
    ProjectEnv env;
    // The sum is 0.30000000000000004 as a double. Writing the shown "0,3" back would lose the last
    // digits, which makes an unwanted write visible.
    const double seventeenDigits = 0.1 + 0.2;  // shows as 0,3 in 15 digits
    insertProject(env, {"Ház", "", "", "", "2024.01.02", "2024.03.04", kNull, kNull, kNull, seventeenDigits, 1e15,
                        5.0, ""});
    env.start();
    env.inModification([&](TForm14* w) {
        QCOMPARE(w->Edit9->text(), QString("0,3"));
        QCOMPARE(w->Edit10->text(), QString("1E15"));  // the exponent form is no amount text
        QCOMPARE(w->Edit11->text(), QString("5"));
        // A booking stored on another workstation while the window is open.
        env.db.run("UPDATE Project SET AKTOSSZKTG = ?, AKTKTG = ? WHERE NEV = 'Ház'", {12345.678, seventeenDigits + 7});
        typeInto(w->Edit2, "Tatarozás");
        ProjectEnv::press(w->BitBtn2);
    });
    QCOMPARE(env.dlg->texts(), QStringList{kStored});
    QCOMPARE(column(env, "Ház", "TARGY").toString(), QString("Tatarozás"));
    // Compared with == because QCOMPARE on doubles allows a small relative difference and would
    // not notice the lost digits.
    QVERIFY(column(env, "Ház", "AKTKTG").toDouble() == seventeenDigits + 7);
    QVERIFY(column(env, "Ház", "AKTMIKTG").toDouble() == 1e15);
    QVERIFY(column(env, "Ház", "AKTOSSZKTG").toDouble() == 12345.678);
}

// The two ways to change a name differ: the button SpeedButton1 refuses one that is taken, while a
// name typed into Edit1 is stored as it is. Two projects may therefore share a name, and the
// second half shows that the window still works on the right one.
void ProjectEditTest::typedNameIsStoredWithoutCheckWhileNRefusesIt() {
    ProjectEnv env;
    env.db.run("INSERT INTO Project (NEV, TARGY) VALUES ('Ház', 'első'), ('Kert', 'második')");
    env.start();
    env.select("Kert");
    // The key is kept now because, after the store below, both projects are called "Ház" and the
    // name no longer identifies this one.
    const qint64 kert = env.projects().fieldByName("AZ").asLargeInt();
    env.inModification([&](TForm14* w) {
        // The answer is queued before the press, since the input dialog opens and is answered
        // while the press is still running.
        env.dlg->input(QString("Ház"));
        ProjectEnv::press(w->SpeedButton1);
        QCOMPARE(env.dlg->texts(), (QStringList{"Új név:", "Már szerepel ilyen nevű projekt az adatállományban !"}));
        // shown also lists the window itself, as its first entry, while texts() leaves it out. The
        // input dialog is therefore the first of the texts but has index 1 here.
        QCOMPARE(env.dlg->shown[1].kind, Kind::Input);  // after the window itself
        QCOMPARE(env.dlg->shown[1].caption, QString("Név módosítás:"));
        QCOMPARE(w->Edit1->text(), QString("Kert"));
        QCOMPARE(env.projects().fieldByName("NEV").asString(), QString("Kert"));
        env.dlg->clear();
        typeInto(w->Edit1, "Ház");
        ProjectEnv::press(w->BitBtn2);
    });
    QCOMPARE(env.dlg->texts(), QStringList{kStored});
    QCOMPARE(env.db.column("SELECT TARGY FROM Project WHERE NEV = 'Ház' ORDER BY AZ"),
             (QStringList{"első", "második"}));

    // The window keeps to its own row also when another row has the same name.
    env.dlg->clear();
    // Looks the project up by its key, as a search for "Ház" could stop at the other row.
    QVERIFY(env.projects().locate("AZ", QString::number(kert), {false, false}));
    env.inModification([&](TForm14* w) {
        QCOMPARE(w->Edit2->text(), QString("második"));
        env.dlg->input(QString("Kertház"));
        ProjectEnv::press(w->SpeedButton1);
        QCOMPARE(w->Edit1->text(), QString("Kertház"));
        typeInto(w->Edit3, "Szeged");
        ProjectEnv::press(w->BitBtn2);
    });
    QCOMPARE(env.dlg->texts(), (QStringList{"Új név:", "Név módosítva !", kStored}));
    // CONCAT gives NULL as soon as one part is NULL, and the first project has no site, so IFNULL
    // puts "-" in its place. That row also shows that its namesake was left alone.
    QCOMPARE(env.db.column("SELECT CONCAT(NEV, '/', TARGY, '/', IFNULL(HELYSZIN, '-')) FROM Project ORDER BY AZ"),
             (QStringList{"Ház/első/-", "Kertház/második/Szeged"}));
}

// Renaming with the button takes effect at once: the dataset and the database have the new name
// without a press of the store button.
void ProjectEditTest::renameWithN() {
    ProjectEnv env;
    env.db.run("INSERT INTO Project (NEV) VALUES ('Ház'), ('Kert')");
    // Three rows in other tables that refer to the project by its name, to see what a rename does
    // to them.
    env.db.run("INSERT INTO PROJKTG (PROJNEV, NEV) VALUES ('Ház', 'Cement')");
    env.db.run("INSERT INTO Projmiktg (PROJNEV, NEV) VALUES ('Ház', 'Kőműves')");
    env.db.run("INSERT INTO Projosszktg (PROJNEV, AKTKTG) VALUES ('Ház', 10)");
    env.start();
    env.select("Ház");
    struct Case {
        // No value means that the input dialog was cancelled.
        std::optional<QString> input;
        QStringList messages;  // after the input dialog's prompt
        QString name;          // the row's name afterwards
    };
    // The cases run one after another in the same window without a reset, so the one that really
    // renames has to be last. Cancelling and blanks change nothing without a message, and "Ke" is
    // refused because "Kert" begins with it.
    const QList<Case> cases = {
        {std::nullopt, {}, "Ház"},
        {QString("   "), {}, "Ház"},
        {QString("Ke"), {"Már szerepel ilyen nevű projekt az adatállományban !"}, "Ház"},
        {QStringLiteral("Ház ⌂"), {unstorableCharacterMessage(QStringLiteral("Új név"), QStringLiteral("⌂"))}, "Ház"},
        {QString("Felújított ház"), {"Név módosítva !"}, "Felújított ház"},
    };
    env.inModification([&](TForm14* w) {
        for (const Case& c : cases) {
            env.dlg->clear();
            env.dlg->input(c.input);
            ProjectEnv::press(w->SpeedButton1);
            // The list was cleared just before the press, so the input dialog is entry 0 here.
            QCOMPARE(env.dlg->shown[0].maxLength, 350);  // no more than NEV holds
            QCOMPARE(env.dlg->texts(), QStringList{"Új név:"} + c.messages);
            QCOMPARE(env.projects().fieldByName("NEV").asString(), c.name);
            QCOMPARE(w->Edit1->text(), c.name);
        }
    });
    QCOMPARE(env.db.column("SELECT NEV FROM Project ORDER BY AZ"), (QStringList{"Felújított ház", "Kert"}));
    // The rename changes Project alone: the rows in these tables keep the old name.
    for (const char* table : {"PROJKTG", "Projmiktg", "Projosszktg"})
        QCOMPARE(env.db.column(QString("SELECT PROJNEV FROM %1").arg(table)), QStringList{"Ház"});
}

// A text that its column can't hold is refused before anything is written, with a message naming
// the input and the character. The last two cases have two faults each and show that the amount
// check and the duplicate check come before this one.
void ProjectEditTest::textsTheColumnsCannotHoldStoreNothing() {
    ProjectEnv env;
    env.db.run("INSERT INTO Project (NEV, TARGY) VALUES ('Ház', 'Felújítás')");
    env.start();
    auto refused = [](const QString& caption, const QString& character) {
        return unstorableCharacterMessage(caption, character);
    };
    // Pasted from elsewhere: 30 000 lines fit the memo, but not the column once each line ends
    // with CR LF.
    QString longDescription;
    // A line is "a" and a line end: 60 000 characters as typed, which is under the limit of 65
    // 535, but 90 000 once the line ends are CR LF.
    for (int i = 0; i < 30000; ++i) longDescription += QStringLiteral("a\n");
    struct Case {
        const char* what;
        // Pairs of object name and text. Edit1 must be the first pair, because the loop compares
        // the window's name input with the first text.
        QList<QPair<const char*, QString>> inputs;
        QString description;
        QStringList messages;
        // Stays null in the cases that don't check the focus.
        const char* mend = nullptr;  // the input that has the focus after the message
    };
    // In the site case, where the text has two special quotation marks, the message names the
    // first one. In the last case "Há" is the beginning of the stored "Ház", so the duplicate
    // message wins over the character in Edit2.
    const QList<Case> cases = {
        {"name", {{"Edit1", QStringLiteral("Kert €")}}, {}, {refused("Név", "€")}, "Edit1"},
        {"subject", {{"Edit1", "Kert"}, {"Edit2", QStringLiteral("Tető 🏠")}}, {}, {refused("Tárgy", "🏠")}, "Edit2"},
        {"type", {{"Edit1", "Kert"}, {"ComboBox1", QStringLiteral("Iroda ≈")}}, {}, {refused("Típus", "≈")}, "ComboBox1"},
        {"site", {{"Edit1", "Kert"}, {"Edit3", QStringLiteral("Győr „Belváros”")}}, {}, {refused("Helyszin", "„")}, "Edit3"},
        {"description", {{"Edit1", "Kert"}}, QStringLiteral("Első sor\nMásodik • sor"), {refused("Leírás", "•")}, "Memo1"},
        {"description too long", {{"Edit1", "Kert"}}, longDescription, {tooLongTextMessage("Leírás", 65535)}, "Memo1"},
        {"the amount check first",
         {{"Edit1", QStringLiteral("Kert €")}, {"Edit6", "x"}},
         {},
         {"Hibás formátumú a tervezett költség adat (helyes formátum: 999999999,99) !"}},
        {"the duplicate check first",
         {{"Edit1", QStringLiteral("Há")}, {"Edit2", QStringLiteral("€")}},
         {},
         {ProjectEditWindow::duplicateMessage()}},
    };
    env.inEntry([&](TForm13* w) {
        for (const Case& c : cases) {
            ProjectEnv::press(w->BitBtn3);
            // The inputs are found by object name, so one loop can fill line edits and the combo
            // box alike.
            for (const auto& [name, text] : c.inputs) typeInto(w->findChild<QWidget*>(name), text);
            w->Memo1->setPlainText(c.description);
            env.dlg->clear();
            ProjectEnv::press(w->BitBtn2);
            // The message gives the case's name and the texts that came, because the line number
            // is the same for all cases.
            QVERIFY2(env.dlg->texts() == c.messages, qPrintable(QString("%1: %2").arg(c.what, env.dlg->texts().join(" / "))));
            QCOMPARE(w->Memo1->toPlainText(), c.description);  // the inputs stay
            QCOMPARE(w->Edit1->text(), c.inputs[0].second);
            if (c.mend) {
                const QWidget* mend = w->findChild<QWidget*>(c.mend);
                // The focus may be in the inner line edit of the combo box, so the parent of the
                // focused widget is accepted as well.
                QVERIFY2(QApplication::focusWidget() == mend || QApplication::focusWidget()->parentWidget() == mend, c.what);
            }
        }
    });
    QCOMPARE(env.db.column("SELECT NEV FROM Project"), QStringList{QStringLiteral("Ház")});
    // The refused type must not get into the list of types either, although a new type is normally
    // added with its project.
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Ptip").toInt(), 0);

    env.select("Ház");
    env.inModification([&](TForm14* w) {
        typeInto(w->Edit2, QStringLiteral("Felújítás ✓"));
        env.dlg->clear();
        ProjectEnv::press(w->BitBtn2);
        QCOMPARE(env.dlg->texts(), QStringList{refused("Tárgy", "✓")});
        QVERIFY(w->isVisible());
        QCOMPARE(QApplication::focusWidget(), w->Edit2);
    });
    QCOMPARE(column(env, "Ház", "TARGY").toString(), QStringLiteral("Felújítás"));
    // No retry question appears, so the text was refused by the window's own check and not by a
    // failed write.
    QVERIFY(env.dlg->texts(Kind::Question).isEmpty());
}

// A stored date may be text that is no day, such as month 13, or NULL. The picker shows it without
// having a date, and a store leaves the column as it was unless the user picks a day.
void ProjectEditTest::storedTextThatIsNoDateSurvivesAStore() {
    ProjectEnv env;
    insertProject(env, {"Ház", "", "", "", "2019.13.45", kNullText, kNull, kNull, kNull, 0.0, 0.0, 0.0, ""});
    env.start();
    env.inModification([&](TForm14* w) {
        QVERIFY(!w->DateTimePicker1->hasDate());
        QCOMPARE(w->DateTimePicker1->text(), QString("2019.13.45"));
        QVERIFY(!w->DateTimePicker2->hasDate());
        QCOMPARE(w->DateTimePicker2->text(), DateTextPicker::noDateText());
        typeInto(w->Edit2, "Tatarozás");
        ProjectEnv::press(w->BitBtn2);
    });
    QCOMPARE(env.dlg->texts(), QStringList{kStored});
    QCOMPARE(column(env, "Ház", "TSTARTDAT").toString(), QString("2019.13.45"));
    QVERIFY(column(env, "Ház", "TENDDAT").isNull());
    QCOMPARE(column(env, "Ház", "TARGY").toString(), QString("Tatarozás"));

    // A picked day is stored; the other stored text stays.
    env.inModification([&](TForm14* w) {
        w->DateTimePicker2->setFocus();
        // Up on a picker without a date picks today, as the stored value below shows. The start
        // date isn't touched and keeps its text.
        QTest::keyClick(w->DateTimePicker2, Qt::Key_Up);
        ProjectEnv::press(w->BitBtn2);
    });
    QCOMPARE(column(env, "Ház", "TSTARTDAT").toString(), QString("2019.13.45"));
    QCOMPARE(column(env, "Ház", "TENDDAT").toString(), todayText());
}

void ProjectEditTest::refusedTypeAdditionStoresNothing_data() {
    QTest::addColumn<bool>("modification");
    QTest::newRow("entry") << false;
    QTest::newRow("modification") << true;
}

void ProjectEditTest::refusedTypeAdditionStoresNothing() {
    // A new project type goes to its list with the project: a store given up there leaves nothing of
    // the project, and the next "Tárol" stores it once.
    QFETCH(bool, modification);
    ProjectEnv env;
    if (modification) env.db.run("INSERT INTO Project (NEV, TARGY, TIP) VALUES ('Ház', 'Régi', 'Lakóház')");
    env.start();
    // Joins the columns with CONCAT_WS, which skips NULL parts. The rows are compared whole before
    // and after, so an added row and a changed one are both noticed.
    auto rows = [&] {
        return env.db.column("SELECT CONCAT_WS('/', NEV, TARGY, TIP) FROM Project ORDER BY AZ");
    };
    const QStringList stored = rows();
    const int before = stored.size();
    // A second connection plays the other user whose lock stops the store.
    QSqlDatabase other = env.db.other();
    QSqlQuery lock(other);
    // A generic lambda, compiled once for each window class, since it uses their members directly.
    auto script = [&](auto* w) {
        if (!modification) typeInto(w->Edit1, "Ház");
        typeInto(w->Edit2, "Tatarozás");
        typeInto(w->ComboBox1, "Felújítás");
        QVERIFY(lock.exec("START TRANSACTION"));
        // The locking read covers the whole table, which is empty here, and lasts until the COMMIT
        // below. Meanwhile the store can't add its new type.
        QVERIFY(lock.exec("SELECT * FROM Ptip FOR UPDATE"));
        env.dlg->answer(false);
        ProjectEnv::press(w->BitBtn2);
        QCOMPARE(env.dlg->texts(), QStringList{kPostQuestion});
        // Ends the lock, without which the second store further down would be stopped in the same
        // way.
        QVERIFY(lock.exec("COMMIT"));
        // Given up: the project as it was, no new type, the counters and the inputs stay.
        QCOMPARE(rows(), stored);
        QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Ptip").toInt(), 0);
        // The count is 0 in the entry run and 1 in the modification run, so the same checks hold
        // for both windows.
        QCOMPARE(env.projects().recordCount(), before);
        QCOMPARE(env.projects().state(), Dataset::State::Browse);
        QCOMPARE(w->Label2->text(), QString::number(before));
        QCOMPARE(env.reg->Label2->text(), QString::number(before));
        QVERIFY(w->isVisible());
        QCOMPARE(w->Edit1->text(), QString("Ház"));
        QCOMPARE(w->Edit2->text(), QString("Tatarozás"));
        QCOMPARE(w->ComboBox1->currentText(), QString("Felújítás"));
        QCOMPARE(w->ComboBox1->count(), 0);
        // A store that was given up must also take back the wait cursor, or the pointer would keep
        // it.
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        // The lock is gone: the same inputs store the project once.
        env.dlg->clear();
        ProjectEnv::press(w->BitBtn2);
        QCOMPARE(env.dlg->texts(), modification ? QStringList{kStored} : QStringList());
        QCOMPARE(env.reg->Label2->text(), QString("1"));
        // The modification window has closed itself after its store. The entry window is still
        // open and is left with its button.
        if (w->isVisible()) ProjectEnv::press(w->BitBtn1);
    };
    if (modification)
        env.inModification([&](TForm14* w) { script(w); });
    else
        env.inEntry([&](TForm13* w) { script(w); });
    QCOMPARE(rows(), QStringList{QStringLiteral("Ház/Tatarozás/Felújítás")});
    QCOMPARE(env.db.column("SELECT TIP FROM Ptip"), QStringList{QStringLiteral("Felújítás")});
}

void ProjectEditTest::pastedLineBreaksAndTabsAreStoredAsSpaces_data() {
    QTest::addColumn<bool>("modification");
    QTest::newRow("entry") << false;
    QTest::newRow("modification") << true;
}

void ProjectEditTest::pastedLineBreaksAndTabsAreStoredAsSpaces() {
    // Texts copied elsewhere and pasted into the one-line inputs (a spreadsheet's cell ends in a line
    // break, its columns are apart by tabs) are stored as the inputs show them, each run of breaks
    // and tabs a space; the description keeps its lines.
    QFETCH(bool, modification);
    ProjectEnv env;
    if (modification)
        env.db.run("INSERT INTO Project (NEV, TARGY, TIP, HELYSZIN) VALUES ('Régi', 'r', 'r', 'r')");
    env.start();
    auto script = [&](QDialog* w) {
        // CR LF is one run and becomes a single space, as do the two line ends in the type and the
        // single tabs.
        zormina::test::pasteInto(w->findChild<QLineEdit*>("Edit1"), "Híd\r\nfelújítás");
        zormina::test::pasteInto(w->findChild<QLineEdit*>("Edit2"), "Korlát\tcsere");
        zormina::test::pasteInto(w->findChild<QComboBox*>("ComboBox1"), "Út\n\nhíd");
        zormina::test::pasteInto(w->findChild<QLineEdit*>("Edit3"), "Pécs\t7621");
        // The line end after the number becomes a trailing blank, which the amount check drops, so
        // 1200 is stored.
        zormina::test::pasteInto(w->findChild<QLineEdit*>("Edit6"), "1200\r\n");
        auto* memo = w->findChild<QPlainTextEdit*>("Memo1");
        memo->setFocus();
        QApplication::clipboard()->setText("első sor\r\nmásodik\tsor");
        // Pasted by the key sequence, so the text takes the same path as a user's paste. The
        // description keeps its tab and its line break.
        QTest::keySequence(memo, QKeySequence::Paste);
        ProjectEnv::press(w->findChild<QPushButton*>("BitBtn2"));
        if (w->isVisible()) ProjectEnv::press(w->findChild<QPushButton*>("BitBtn1"));
    };
    if (modification)
        env.inModification([&](TForm14* w) { script(w); });
    else
        env.inEntry([&](TForm13* w) { script(w); });
    QCOMPARE(env.dlg->texts(), modification ? QStringList{kStored} : QStringList());
    QCOMPARE(env.db.column("SELECT CONCAT_WS('|', NEV, TARGY, TIP, HELYSZIN, TERVKTG, LEIRAS) FROM Project"),
             QStringList{QStringLiteral(
                 "Híd felújítás|Korlát csere|Út híd|Pécs 7621|1200|első sor\r\nmásodik\tsor")});
    // The list gets the type in its cleaned form, the same as the project row.
    QCOMPARE(env.db.column("SELECT TIP FROM Ptip"), QStringList{QStringLiteral("Út híd")});
    QCOMPARE(env.projects().fieldByName("NEV").asString(), QStringLiteral("Híd felújítás"));
}

void ProjectEditTest::storeWhoseCommitOrItsAnswerIsLostIsStoredOnce_data() {
    // The fault travels as an int and is cast back to the enum in the test.
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("downUntilAsked");  // the server is down until the question is answered
    QTest::addColumn<QStringList>("asked");
    using Fault = zormina::test::CommitProxy::Fault;
    // The retry question is expected only in the row where the server stays down. In the others
    // the store recovers without asking.
    QTest::newRow("answer lost") << int(Fault::DropCommitAnswer) << false << QStringList();
    QTest::newRow("answer lost, server down until asked")
        << int(Fault::DropCommitAnswer) << true << QStringList{kPostQuestion};
    QTest::newRow("COMMIT lost") << int(Fault::DropCommit) << false << QStringList();
}

void ProjectEditTest::storeWhoseCommitOrItsAnswerIsLostIsStoredOnce() {
    // The connection breaks at the COMMIT of a new project with a new type: after it reached the
    // server (its answer lost) or before. The store is looked up or run again, asking only when no
    // server answers (then "Igen" once it is back), and the project and its type are stored once;
    // the window goes on as after a normal store, and the next project is stored as usual.
    QFETCH(int, fault);
    QFETCH(bool, downUntilAsked);
    QFETCH(QStringList, asked);
    ProjectEnv env;
    // Started with true so that env.proxy is available to disturb the connection.
    env.start(true);
    zormina::test::CommitProxy& proxy = *env.proxy;
    env.inEntry([&](TForm13* w) {
        typeInto(w->Edit1, "Híd");
        typeInto(w->ComboBox1, "Felújítás");
        typeInto(w->Edit6, "1000");
        // Armed after the window has been opened and filled, right before the press, so that the
        // fault hits the COMMIT of this store.
        proxy.arm(zormina::test::CommitProxy::Fault(fault));
        if (downUntilAsked) {
            proxy.setServerDown(true);
            env.dlg->answer(true);
            // Brings the server back while the question is still being asked, so the "yes" queued
            // above finds it running again.
            env.dlg->onQuestion = [&](const QString&) { proxy.setServerDown(false); };
        }
        ProjectEnv::press(w->BitBtn2);
        // Proves that the fault really happened. Without this, a store that ran undisturbed would
        // pass the test as well.
        QCOMPARE(proxy.faults(), 1);
        QCOMPARE(env.dlg->texts(), asked);
        QCOMPARE(env.db.column("SELECT CONCAT_WS('/', NEV, TIP, TERVKTG) FROM Project"),
                 QStringList{QStringLiteral("Híd/Felújítás/1000")});
        QCOMPARE(env.db.column("SELECT TIP FROM Ptip"), QStringList{QStringLiteral("Felújítás")});
        QCOMPARE(env.projects().recordCount(), 1);
        // The dataset must stand on the key that the server gave to the row, also when the answer
        // to the COMMIT never arrived.
        QCOMPARE(env.projects().currentKey(), env.db.scalar("SELECT AZ FROM Project").toLongLong());
        QCOMPARE(env.projects().state(), Dataset::State::Browse);
        QCOMPARE(w->Label2->text(), QString("1"));
        QCOMPARE(env.reg->Label2->text(), QString("1"));
        QVERIFY(w->isVisible());
        QCOMPARE(w->Edit1->text(), QString());
        QCOMPARE(w->Edit9->text(), QString("0"));
        // The type appears once in the list even if the store had to be run again.
        QCOMPARE(w->ComboBox1->count(), 1);
        QCOMPARE(w->ComboBox1->itemText(0), QStringLiteral("Felújítás"));

        env.dlg->clear();
        typeInto(w->Edit1, "Út");
        // Uses the type just added, so the list must stay at one entry this time.
        typeInto(w->ComboBox1, "Felújítás");
        ProjectEnv::press(w->BitBtn2);
        QCOMPARE(env.dlg->texts(), QStringList());
        QCOMPARE(w->Label2->text(), QString("2"));
        QCOMPARE(w->ComboBox1->count(), 1);
        ProjectEnv::press(w->BitBtn1);
    });
    QCOMPARE(env.db.column("SELECT NEV FROM Project ORDER BY AZ"),
             (QStringList{"Híd", QStringLiteral("Út")}));
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Ptip").toInt(), 1);
    // Naplo has one row for each of the two projects, so the disturbed store is not logged twice.
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Naplo WHERE TABLA = 'Project'").toInt(), 2);
}

// Supplies main() with the application object that widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ProjectEditTest)
#include "project_edit_test.moc"
