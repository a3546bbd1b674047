// The booking windows of both ledgers, TForm16 and TForm17 (costs), TForm19 and TForm20 (work-time
// costs), opened from their registers and used as a person uses them: typing into the named inputs,
// leaving them, pressing the buttons and answering the questions.
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "booking_kind.h"
#include "date_text_picker.h"
#include "input_rules.h"
#include "ledger_env.h"

using namespace zormina;
using namespace zormina::test;
using Kind = ScriptedDialogs::Kind;

namespace {

// Most tests compare the whole list of dialogs shown with this one text, so a stray question or
// error beside the success message fails them as well.
const QString kStored = QStringLiteral("Adatok tárolása megtörtént !");
// Refusal of a store whose project text matches no row; the search tells cases apart, so "híd"
// gets this message while 'Híd' exists.
const QString kNoProject = QStringLiteral("Nem található ilyen nevű projekt az adatállományban !");
// Asked when a write is held up by another workstation's lock. Yes runs the whole store again, No
// gives it up and leaves nothing of it in the tables.
const QString kPostQuestion =
    QStringLiteral("Adatok kiírása nem sikerült (másik felhasználó zárolta a táblát) ! Megpróbáljuk újra ?");
// Asked before anything is written, when the booking's own row cannot be locked for a change;
// kPostQuestion comes later, while rows are being written.
const QString kEditQuestion =
    QStringLiteral("Adatrekord nem szerkeszthető (másik felhasználó zárolta) ! Megpróbáljuk újra ?");
// The amounts are typed with a decimal comma: "1,5" would pass this check, "1.5" brings up this
// message.
const QString kBadQuantity =
    QStringLiteral("Hibás formátumú a mennyiség adat (helyes formátum: 999999999,99) !");
const QString kBadPrice =
    QStringLiteral("Hibás formátumú az egységár költség adat (helyes formátum: 999999999,99) !");
const QString kBadVat = QStringLiteral("Hibás formátumú az ÁFA adat (helyes formátum: 999999999,99) !");
const QString kBadGross =
    QStringLiteral("Hibás formátumú a bruttó ár adat (helyes formátum: 999999999,99) !");
// The work-time ledger's counterpart of kBadGross: its amount field holds a plain price without
// VAT, so the message names another field.
const QString kBadPriceOfWork =
    QStringLiteral("Hibás formátumú az ár adat (helyes formátum: 999999999,99) !");

// Keeps apart a list without entries, which gives {}, and a list with one blank entry, which gives
// {""}. The windows show the second when a table has no rows.
QStringList items(QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l;
}

// The panel's texts: subject, site, then the six amounts.
QStringList panel(BookingWindow* w) {
    // The order matters to the callers: 0 and 1 are the texts, 2 to 4 the planned amounts, 5 to 7
    // the actual ones, so mid(5) gives cost, work-time cost and total as they stand now.
    QStringList l;
    for (QLabel* label :
         {w->Label28, w->Label29, w->Label17, w->Label18, w->Label19, w->Label23, w->Label24, w->Label25})
        l << label->text();
    return l;
}

// A booking's columns as the server holds them, "|"-separated, NULL as "NULL".
QString costRow(LedgerEnv& env, const QString& where = "1") {
    // CONCAT_WS skips NULL arguments, which would shift the columns after them; IFNULL keeps each
    // one in its place. Counted from 0, quantity, unit price, VAT and gross price are the sections
    // 6 to 9. The default condition "1" matches any row, and the highest AZ wins.
    return env.db
        .scalar(
            "SELECT CONCAT_WS('|', IFNULL(PROJNEV, 'NULL'), IFNULL(NEV, 'NULL'), IFNULL(FAJTA, 'NULL'), "
            "IFNULL(TIP, 'NULL'), IFNULL(KAT, 'NULL'), IFNULL(ME, 'NULL'), IFNULL(MENNY, 'NULL'), "
            "IFNULL(EGYSAR, 'NULL'), IFNULL(AFA, 'NULL'), IFNULL(BRAR, 'NULL'), IFNULL(FELHDAT, 'NULL'), "
            "IFNULL(RDAT, 'NULL'), IFNULL(LEIRAS, 'NULL')) FROM PROJKTG WHERE " +
            where + " ORDER BY AZ DESC LIMIT 1")
        .toString();
}

QString workRow(LedgerEnv& env, const QString& where = "1") {
    // Projmiktg has no category, VAT or FAJTA in this list, so the positions differ from costRow:
    // quantity is section 4, unit price 5 and amount 6.
    return env.db
        .scalar(
            "SELECT CONCAT_WS('|', IFNULL(PROJNEV, 'NULL'), IFNULL(NEV, 'NULL'), IFNULL(TIP, 'NULL'), "
            "IFNULL(MEGYSEG, 'NULL'), IFNULL(MENNY, 'NULL'), IFNULL(EGYSEGAR, 'NULL'), IFNULL(AR, 'NULL'), "
            "IFNULL(FELHDAT, 'NULL'), IFNULL(RDAT, 'NULL'), IFNULL(LEIRAS, 'NULL')) FROM Projmiktg WHERE " +
            where + " ORDER BY AZ DESC LIMIT 1")
        .toString();
}

// Two projects whose names begin alike, and a base cost.
void seedBridges(LedgerEnv& env) {
    // "Híd" is the whole of one name and the beginning of the other, while "Híd f" fits the second
    // alone. The six different amounts 1 to 6 show up any mix-up of columns, and the NULL totals
    // of the second project must read as 0 in the panel.
    env.db.run(
        "INSERT INTO Project (NEV, TARGY, HELYSZIN, TERVKTG, TERVMIKTG, TERVOSSZKTG, AKTKTG, AKTMIKTG, "
        "AKTOSSZKTG) VALUES ('Híd', 'Kis híd', 'Vác', 1, 2, 3, 4, 5, 6), "
        "('Híd felújítás', 'Nagy híd', 'Győr', 1000, 500, 1500.5, NULL, NULL, NULL)");
    // The stored gross unit price 999 does not fit 100 + 27, so a window that took it over would
    // show an amount other than 127.
    env.db.run(
        "INSERT INTO Bazisktg (NEV, TIP, KAT, ME, EGYSAR, AFA, BREGYSAR) VALUES "
        "('Cement', 'Anyag', 'Kötőanyag', 'Kg', 100, 27, 999)");
    // Ktgkat gets no rows here: 'Kötőanyag' is known from the base cost alone and has to be added
    // to the category list by the first store.
    env.db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyag')");
}

// Project Híd with one booked cost of 127, as the entry window would have left them.
void seedOneBooking(LedgerEnv& env, const QString& project = QStringLiteral("Híd")) {
    // The totals agree with the booking inserted below, 127 in both AKTKTG and AKTOSSZKTG, with
    // the work-time total left NULL. A correct change therefore keeps Híd's total equal to its one
    // booking. Út starts from NULL totals.
    env.db.run(
        "INSERT INTO Project (NEV, TARGY, HELYSZIN, AKTKTG, AKTOSSZKTG) VALUES ('Híd', 'Kis híd', 'Vác', "
        "127, "
        "127), ('Út', 'Bekötőút', 'Pécs', NULL, NULL)");
    // Neither the type nor the category of this base cost is put into Ktgtip or Ktgkat, so a store
    // that succeeds has to add them.
    env.db.run(
        "INSERT INTO Bazisktg (NEV, TIP, KAT, ME, EGYSAR, AFA) VALUES ('Cement', 'Anyag', 'Kötőanyag', 'Kg', "
        "100, 27)");
    // The project name is a parameter, because one test books onto a name that is in no Project
    // row. The gross price is 1 × 100 + 27 = 127. The description holds CR LF as the server keeps
    // it; the window shows a plain line feed.
    env.db.run(
        "INSERT INTO PROJKTG (PROJNEV, NEV, TIP, KAT, ME, MENNY, EGYSAR, AFA, BRAR, FELHDAT, RDAT, LEIRAS) "
        "VALUES (?, 'Cement', 'Anyag', 'Kötőanyag', 'Kg', 1, 100, 27, 127, '2024.03.05', '2024.03.06', "
        "?)",
        {project, QStringLiteral("első\r\nmásodik")});
}

}  // namespace

// Each test builds its own LedgerEnv and, where it needs rows, seeds them before env.start(); the
// expected counts and totals rest on that. Qt Test runs the slots in the order declared here, and
// a slot ending in _data supplies the rows for the slot of the same name.
class BookingWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void entryBooksOneCostAfterAnother();
    void pickListsOfEmptyTablesHoldOneEmptyEntry();
    void amountOnLeavingAField_data();
    void amountOnLeavingAField();
    void storeChecksInOrder_data();
    void storeChecksInOrder();
    void amountThatIsNoNumberStoresNothing();
    void storeTakesTheAmountOfTheFieldBeingTyped();
    void discardEmptiesTheProjectToo();
    void workTimeBooking();
    void blockedPostRetriesTheWholeStoreOrLeavesNothing();
    void refusedListAdditionStoresTheBookingOnce_data();
    void refusedListAdditionStoresTheBookingOnce();
    void modificationLoadsStoresAndCorrectsTheTotals();
    void modificationOfARowWhoseProjectIsUnknown();
    void movedBookingMovesItsAmount();
    void changeOnAnotherWorkstationIsNotCountedTwice();
    void rowDeletedMeanwhileIsNotStored();
    void projectDeletedOnAnotherWorkstation();
    void storedTextThatIsNoDateIsKept();
    void workTimeModification();
    void enterWalksTheInputsInTabOrder_data();
    void enterWalksTheInputsInTabOrder();
    void keyboardAloneBooksACost();
    void textsTheColumnsCannotHold_data();
    void textsTheColumnsCannotHold();
    void inputsTakeNoMoreThanTheirColumns();
    void twoProjectsOfTheSameName();
    void bookingOnTopOfAnotherWorkstations();
    void emptiedQuantityIsStoredAsNull();
    void refusedChangeLeavesTheRowAsStored();

private:
    // Must outlive the tests: it holds the folder that is the working directory and the place
    // ZORMINA_INI points to. QTemporaryDir removes the folder when the test object goes.
    QTemporaryDir dir_;
};

// Qt Test calls this once before the other slots. Setting the variable and the working directory
// first keeps the windows away from a zormina.ini or other files of the machine the tests run on.
void BookingWindowsTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
    QVERIFY(QDir::setCurrent(dir_.path()));
}

// Books three costs on one project without closing the window: 327, then 127, then 327. The panel,
// the totals and the history must follow as 327, 454 and 781.
void BookingWindowsTest::entryBooksOneCostAfterAnother() {
    LedgerEnv env;
    seedBridges(env);
    env.start();
    const QString today = todayText();
    // The lambda is the person at the window, and it has to close the window itself. A failed
    // QCOMPARE inside returns from the lambda only, so the checks after the call still run and may
    // fail as a consequence.
    env.inEntry([&](BookingWindow* w) {
        QCOMPARE(w->objectName(), QString("TForm16"));
        QCOMPARE(w->windowTitle(), QString("Projekt költségek felvétele:"));
        QCOMPARE(w->Label2->text(), QString("0"));
        QCOMPARE(items(w->ComboBox2), (QStringList{"Híd", "Híd felújítás"}));
        // The cost names come from the base cost table, the types below from Ktgtip.
        QCOMPARE(items(w->ComboBox3), QStringList{"Cement"});
        QCOMPARE(items(w->ComboBox1), QStringList{"Anyag"});
        // The units do not come from a seeded table; this ledger offers 13, the work-time ledger
        // 9.
        QCOMPARE(w->ComboBox5->count(), 13);
        QCOMPARE(w->ComboBox5->itemText(12), QString("Egyéb"));
        // With no project found yet, the two texts are empty but the six amounts show "0", not a
        // blank.
        QCOMPARE(panel(w), (QStringList{"", "", "0", "0", "0", "0", "0", "0"}));
        QCOMPARE(w->DateTimePicker1->date(), QDate::currentDate());
        QCOMPARE(w->DateTimePicker1->text(), today);
        // A person cannot type the amount; it follows from quantity, unit price and VAT. A test
        // that needs some other amount there uses setText().
        QVERIFY(w->Edit9->isReadOnly());

        // The beginning of a name finds the project; the field keeps what was typed.
        typeInto(w->ComboBox2, "Híd f");
        // "Híd f" leaves out the project 'Híd'. The actual totals are NULL on the server and show
        // as 0, and 1500.5 is shown with a decimal comma.
        QCOMPARE(panel(w), (QStringList{"Nagy híd", "Győr", "1000", "500", "1500,5", "0", "0", "0"}));
        QCOMPARE(w->ComboBox2->currentText(), QString("Híd f"));
        // A screen reader reads the panel's values by their captions.
        QCOMPARE(w->Label28->accessibleName(), QStringLiteral("Tárgy: Nagy híd"));
        // The accessible name joins caption and value, so it has to change together with the
        // label's text.
        QCOMPARE(w->Label19->accessibleName(), QStringLiteral("Tervezett összes költség: 1500,5"));

        // The beginning of a cost name pulls the base cost; its stored gross unit price is not used.
        typeInto(w->ComboBox3, "Cem");
        // Leaving the cost name looks up a base cost whose name begins with the text and fills
        // type, category, unit, unit price and VAT from it.
        QCOMPARE(w->ComboBox1->currentText(), QString("Anyag"));
        QCOMPARE(w->ComboBox4->currentText(), QString("Kötőanyag"));
        QCOMPARE(w->ComboBox5->currentText(), QString("Kg"));
        // The quantity has no column in the base cost; the pull sets it to 1, which makes the
        // amount 1 × 100 + 27 = 127.
        QCOMPARE(w->Edit6->text(), QString("1"));
        QCOMPARE(w->Edit7->text(), QString("100"));
        QCOMPARE(w->Edit8->text(), QString("27"));
        QCOMPARE(w->Edit9->text(), QString("127"));
        QCOMPARE(w->ComboBox3->currentText(), QString("Cem"));
        // 3 × 100 + 27 = 327. A VAT counted for each unit would give 381.
        typeInto(w->Edit6, "3");
        QCOMPARE(w->Edit9->text(), QString("327"));  // the VAT once, whatever the quantity

        // A new type, a description of two lines typed with Shift+Enter, a use date picked.
        typeInto(w->ComboBox1, "Építőanyag");
        // This picker fills FELHDAT, which also dates the history row. DateTimePicker2 fills RDAT
        // and stays at today here, so a swap of the two would show in the stored row.
        w->DateTimePicker1->setDate(QDate(2024, 3, 5));
        w->Memo1->setFocus();
        QTest::keyClicks(w->Memo1, "egy");
        // Shift+Enter breaks the line; Enter alone would move the focus to the next control. The
        // break is stored as CR LF.
        QTest::keyClick(w->Memo1, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(w->Memo1, "ketto");
        press(w->BitBtn2);
        QCOMPARE(env.dlg->texts(), QStringList{kStored});
        QCOMPARE(env.dlg->shown.back().caption, QString("Figyelem:"));
        QCOMPARE(w->Label2->text(), QString("1"));
        // The register behind the entry window counts the new booking at once, without being
        // opened again.
        QCOMPARE(env.form15->Label2->text(), QString("1"));

        // Ready for the next booking of the same project, whose panel shows the new totals.
        QCOMPARE(w->ComboBox2->currentText(), QString("Híd f"));
        // The project's NULL totals count as 0, so the first booking brings them to 327. The
        // project text stays and the panel has been read again, which lets the next cost be booked
        // without typing the project.
        QCOMPARE(panel(w), (QStringList{"Nagy híd", "Győr", "1000", "500", "1500,5", "327", "0", "327"}));
        for (QComboBox* c : {w->ComboBox3, w->ComboBox1, w->ComboBox4, w->ComboBox5})
            QCOMPARE(c->currentText(), QString());
        // The number fields become empty, not "0": an amount left blank must be caught by the next
        // store as missing.
        for (QLineEdit* e : {w->Edit6, w->Edit7, w->Edit8, w->Edit9}) QCOMPARE(e->text(), QString());
        QCOMPARE(w->Memo1->toPlainText(), QString());
        // The day 2024.03.05 picked for the first booking must not slip into the second one.
        QCOMPARE(w->DateTimePicker1->date(), QDate::currentDate());
        // The new type is at the end of its list.
        QCOMPARE(items(w->ComboBox1), (QStringList{"Anyag", QStringLiteral("Építőanyag")}));

        // The same cost once more: a repeated booking counts again.
        env.dlg->clear();
        // The exact name pulls quantity 1, price 100 and VAT 27, so nothing else needs typing: the
        // total grows by 127 to 454.
        typeInto(w->ComboBox3, "Cement");
        press(w->BitBtn2);
        QCOMPARE(env.dlg->texts(), QStringList{kStored});

        // A cost name the catalogue does not know becomes a base cost with the booking's gross price;
        // the cost name list stays as it was while the window shows.
        env.dlg->clear();
        typeInto(w->ComboBox3, "Homok");
        // A name that no base cost begins with empties the pulled fields, so the amount of the
        // cost before it cannot be stored by mistake.
        QCOMPARE(w->Edit9->text(), QString());
        // "Anyag" is already in the type list and must not be added again; "Töltőanyag" below is
        // new to the category list and must be.
        typeInto(w->ComboBox1, "Anyag");
        typeInto(w->ComboBox4, "Töltőanyag");
        typeInto(w->ComboBox5, "Köbméter");
        typeInto(w->Edit6, "3");
        typeInto(w->Edit7, "100");
        typeInto(w->Edit8, "27");
        QCOMPARE(w->Edit9->text(), QString("327"));
        // Sets the record date alone. It ends up in RDAT and in both dates of the new base cost,
        // while FELHDAT of this booking stays today.
        w->DateTimePicker2->setDate(QDate(2024, 4, 1));
        press(w->BitBtn2);
        QCOMPARE(env.dlg->texts(), QStringList{kStored});
        QCOMPARE(items(w->ComboBox3), QStringList{"Cement"});
        QCOMPARE(items(w->ComboBox1), (QStringList{"Anyag", QStringLiteral("Építőanyag")}));
        // The category table had no rows: its list began with one empty entry.
        QCOMPARE(items(w->ComboBox4),
                 (QStringList{"", QStringLiteral("Kötőanyag"), QStringLiteral("Töltőanyag")}));
        // The count is that of the bookings stored in the ledger, one for each press of "Tárol"
        // that went through.
        QCOMPARE(w->Label2->text(), QString("3"));
        // 327 + 127 + 327 = 781. No work-time cost was booked, so the middle figure stays 0 and
        // the total equals the cost.
        QCOMPARE(panel(w).mid(5), (QStringList{"781", "0", "781"}));
        press(w->BitBtn1);
        QVERIFY(!w->isVisible());
    });

    // The booking keeps the project and cost name as typed, "Híd f" and "Cem", though both lookups
    // found longer names. FAJTA is left NULL by this window.
    QCOMPARE(costRow(env, "NEV = 'Cem'"),
             QStringLiteral("Híd f|Cem|NULL|Építőanyag|Kötőanyag|Kg|3|100|27|327|2024.03.05|%1|egy\r\nketto")
                 .arg(today));
    // The row ends in "|" with nothing after it: an empty description is stored as an empty text,
    // where a NULL would read "NULL".
    QCOMPARE(costRow(env, "NEV = 'Cement'"),
             QStringLiteral("Híd f|Cement|NULL|Anyag|Kötőanyag|Kg|1|100|27|127|%1|%1|").arg(today));
    QCOMPARE(
        costRow(env, "NEV = 'Homok'"),
        QStringLiteral("Híd f|Homok|NULL|Anyag|Töltőanyag|Köbméter|3|100|27|327|%1|2024.04.01|").arg(today));
    // The amounts went to the project that "Híd f" found; 'Híd', whose name is the shorter one,
    // keeps its seeded 4, 5 and 6.
    QCOMPARE(env.totals("Híd felújítás"), QString("781|NULL|781"));
    QCOMPARE(env.totals("Híd"), QString("4|5|6"));
    // One history row for each store, holding the totals after it and not the amount booked. The
    // name is the typed one and the date is the booking's FELHDAT. The work-time column stays NULL
    // for a cost.
    QCOMPARE(env.history(),
             (QStringList{"Híd f|327|NULL|327|2024.03.05", QStringLiteral("Híd f|454|NULL|454|%1").arg(today),
                          QStringLiteral("Híd f|781|NULL|781|%1").arg(today)}));
    // "Cem" and "Cement" are in the catalogue already; "Homok" joins it, dated with the record date.
    QCOMPARE(
        env.db.column("SELECT CONCAT_WS('|', NEV, TIP, KAT, ME, EGYSAR, AFA, BREGYSAR, ARFRDAT, FELVDAT) "
                      "FROM Bazisktg ORDER BY AZ"),
        (QStringList{QStringLiteral("Cement|Anyag|Kötőanyag|Kg|100|27|999"),
                     QStringLiteral("Homok|Anyag|Töltőanyag|Köbméter|100|27|327|2024.04.01|2024.04.01")}));
    // The new type is there once, and 'Anyag', used by the second and third booking, has not been
    // doubled.
    QCOMPARE(env.db.column("SELECT TIP FROM Ktgtip ORDER BY AZ"),
             (QStringList{"Anyag", QStringLiteral("Építőanyag")}));
    // "Kötőanyag" was pulled from the base cost but was missing from this table, so the first
    // store added it; the second booking used it again without adding it.
    QCOMPARE(env.db.column("SELECT KAT FROM Ktgkat ORDER BY AZ"),
             (QStringList{QStringLiteral("Kötőanyag"), QStringLiteral("Töltőanyag")}));
    // What the program holds is what the server holds.
    QCOMPARE(env.costs().recordCount(), 3);
    QCOMPARE(env.dm.tbl_Projosszktg->recordCount(), 3);

    // Shown again, the window starts empty with the lists as the tables are now.
    env.dlg->clear();
    // The lists are filled anew when the window opens: "Homok" appears now, though it was kept out
    // of the list while the window was showing.
    env.inEntry([&](BookingWindow* w) {
        QCOMPARE(w->ComboBox2->currentText(), QString());
        QCOMPARE(panel(w), (QStringList{"", "", "0", "0", "0", "0", "0", "0"}));
        QCOMPARE(items(w->ComboBox3), (QStringList{"Cement", "Homok"}));
        QCOMPARE(items(w->ComboBox1), (QStringList{"Anyag", QStringLiteral("Építőanyag")}));
        QCOMPARE(w->Label2->text(), QString("3"));
        press(w->BitBtn1);
    });
    // Opening and closing the window without typing asks nothing and reports nothing.
    QVERIFY(env.dlg->texts().isEmpty());
}

// A table without rows gives its list one blank entry. The first part checks this in both ledgers,
// the second that the blank entry stays in front when a new type is added.
void BookingWindowsTest::pickListsOfEmptyTablesHoldOneEmptyEntry() {
    LedgerEnv env;
    env.start();
    for (bool cost : {true, false}) {
        env.inEntry(
            [&](BookingWindow* w) {
                // ComboBox5 is left out, as its units are there without any table rows. ComboBox4
                // exists in the cost window alone.
                QList<QComboBox*> lists = {w->ComboBox2, w->ComboBox3, w->ComboBox1};
                if (cost) lists << w->ComboBox4;
                for (QComboBox* c : lists)
                    QVERIFY2(items(c) == QStringList{QString()},
                             qPrintable(c->objectName() + ": " + items(c).join(',') + QString::number(cost)));
                // A new type joins the list after the empty entry.
                typeInto(w->ComboBox2, "Híd");
                typeInto(w->ComboBox3, "Ács");
                typeInto(w->ComboBox1, "Bér");
                typeInto(w->Edit6, "1");
                typeInto(w->Edit7, "2");
                if (cost) typeInto(w->Edit8, "0");
                // The inputs are complete except that no project exists. The store stops at that
                // check, so the new type "Bér" reaches no list.
                press(w->BitBtn2);
                QCOMPARE(env.dlg->texts(), QStringList{kNoProject});
                env.dlg->clear();
                press(w->BitBtn1);
            },
            cost);
    }
    env.db.run("INSERT INTO Project (NEV) VALUES ('Híd')");
    // The row went straight to the server, past the program's own copy. Without the refresh the
    // window would fill its project list from a copy that still has no rows.
    env.dm.tbl_Project->refresh();
    env.inEntry([&](BookingWindow* w) {
        typeInto(w->ComboBox2, "Híd");
        typeInto(w->ComboBox3, "Ács");
        typeInto(w->ComboBox1, "Bér");
        typeInto(w->Edit6, "1");
        typeInto(w->Edit7, "2");
        typeInto(w->Edit8, "0");
        press(w->BitBtn2);
        // The blank entry stays although the table now has a row: the list was built when the
        // window opened, and the store adds to its end.
        QCOMPARE(items(w->ComboBox1), (QStringList{QString(), QStringLiteral("Bér")}));
        QCOMPARE(items(w->ComboBox4), QStringList{QString()});  // an empty category adds nothing
        // The project table had a row when the window opened, so its list has no blank entry.
        QCOMPARE(items(w->ComboBox2), QStringList{QStringLiteral("Híd")});
        press(w->BitBtn1);
    });
    QCOMPARE(env.dlg->texts(), QStringList{kStored});
    // One row: the refused stores of the first part left no "Bér" behind, and the blank list entry
    // did not become a type.
    QCOMPARE(env.db.column("SELECT TIP FROM Ktgtip"), QStringList{QStringLiteral("Bér")});
    // The category was left blank, and a blank text is not added to the table as a category.
    QCOMPARE(env.count("Ktgkat"), 0);
}

// The expected amount "earlier" is the text the test puts into the field beforehand; where a row
// expects it, leaving the fields must not have touched the amount.
void BookingWindowsTest::amountOnLeavingAField_data() {
    QTest::addColumn<bool>("cost");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("vat");
    QTest::addColumn<QString>("amount");  // what the amount field holds after leaving the VAT field
    // 3 × 33,333 = 99,999 rounds to 100,00, and the field shows "100" without trailing zeros.
    QTest::newRow("rounded to cents") << true << "3"
                                      << "33,333"
                                      << "0"
                                      << "100";
    // 0,5 × 0,25 = 0,125 lies exactly between two cents, and binary numbers hold it exactly. The
    // tie goes to the even cent, 0,12; rounding half up would give 0,13.
    QTest::newRow("half a cent to even") << true << "0,5"
                                         << "0,25"
                                         << "0"
                                         << "0,12";
    // 2 × 10,5 + 1 = 22. With the VAT counted for each unit it would be 23.
    QTest::newRow("VAT once") << true << "2"
                              << "10,5"
                              << "1"
                              << "22";
    // Blanks before and after a number are dropped before it is converted: 2 × 10 + 0,5 = 20,5.
    QTest::newRow("blanks around") << true << " 2 "
                                   << "10"
                                   << " 0,5"
                                   << "20,5";
    // A full stop is no decimal sign here. The field fails the format rule and the amount is left
    // as it was; the message comes when the booking is stored.
    QTest::newRow("full stop: unchanged") << true << "1.5"
                                          << "100"
                                          << "27"
                                          << "earlier";
    // An empty quantity is not taken as 0 or 1: nothing is computed.
    QTest::newRow("quantity empty: unchanged") << true << ""
                                               << "100"
                                               << "27"
                                               << "earlier";
    // An empty VAT is not 0 either. A cost without VAT needs a typed "0" before its amount is
    // computed.
    QTest::newRow("VAT empty: unchanged") << true << "1"
                                          << "100"
                                          << ""
                                          << "earlier";
    // 8 × 4500,5 = 36004. This window has no VAT field, so the empty VAT here is not typed
    // anywhere.
    QTest::newRow("work-time: no VAT") << false << "8"
                                       << "4500,5"
                                       << ""
                                       << "36004";
    QTest::newRow("work-time: half a cent") << false << "0,5"
                                            << "0,25"
                                            << ""
                                            << "0,12";
    // The format has no sign, so a negative quantity counts as badly formed and not as a
    // correction.
    QTest::newRow("work-time: minus sign") << false << "-1"
                                           << "5"
                                           << ""
                                           << "earlier";
}

void BookingWindowsTest::amountOnLeavingAField() {
    QFETCH(bool, cost);
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QString, vat);
    QFETCH(QString, amount);
    LedgerEnv env;
    env.start();
    env.inEntry(
        [&](BookingWindow* w) {
            // With a marker text in the field, an amount left alone can be told from one that was
            // emptied and from one that was computed.
            w->Edit9->setText("earlier");
            typeInto(w->Edit6, quantity);
            typeInto(w->Edit7, price);
            // Edit8 is null in the work-time windows, so it has to be tested before it is used.
            if (w->Edit8) typeInto(w->Edit8, vat);
            QCOMPARE(w->Edit9->text(), amount);
            press(w->BitBtn1);
        },
        cost);
    // Leaving a badly formed or empty field stays silent. A dialog comes on leaving only when a
    // text passes the format rule and then fails to convert, such as "1,2,3".
    QVERIFY2(env.dlg->texts().isEmpty(), qPrintable(env.dlg->texts().join('\n')));
}

// "Tárol" pressed while a quantity or price is still being typed, without the button taking the
// focus (a click into a window that was not active yet): the gross price stored is of the amounts
// as they stand, in a new booking and in a changed one.
void BookingWindowsTest::storeTakesTheAmountOfTheFieldBeingTyped() {
    LedgerEnv env;
    seedOneBooking(env);
    env.start();
    // click() triggers the button without giving it the focus, unlike a person's click on it. The
    // field being typed in is then not left, so the amount computed on leaving it is still the old
    // one when the store starts.
    auto typeAndStore = [](QLineEdit* e, const QString& text, QAbstractButton* store) {
        e->setFocus(Qt::TabFocusReason);
        e->selectAll();
        e->del();
        typeKeys(e, text);
        store->click();
    };
    env.inEntry([&](BookingWindow* w) {
        typeInto(w->ComboBox2, QStringLiteral("Út"));
        typeInto(w->ComboBox3, QStringLiteral("Cement"));
        // "Cement" pulled quantity 1 and amount 127. The store has to compute 4 × 100 + 27 = 427
        // itself; without that it would save quantity 4 with an amount of 127.
        typeAndStore(w->Edit6, "4", w->BitBtn2);
        press(w->BitBtn1);
    });
    QCOMPARE(costRow(env, "PROJNEV = 'Út'").section('|', 6, 9), QString("4|100|27|427"));
    // Út had NULL totals, so its cost and its total are now exactly this booking.
    QCOMPARE(env.totals(QStringLiteral("Út")), QString("427|NULL|427"));
    env.dlg->clear();
    // Two bookings are named "Cement" by now, Híd's seeded one and Út's new one. The checks below
    // expect the one of Híd to be changed.
    env.select(true, "Cement");
    // 1 × 200 + 27 = 227. The modification window closes after a successful store, so no
    // "Befejezés" is pressed here.
    env.inModification([&](BookingWindow* w) { typeAndStore(w->Edit7, "200", w->BitBtn2); });
    QCOMPARE(env.dlg->texts(), QStringList{kStored});
    QCOMPARE(costRow(env, "PROJNEV = 'Híd'").section('|', 6, 9), QString("1|200|27|227"));
    // The total moves by the difference between new and stored amount: 127 + 100 = 227.
    QCOMPARE(env.totals(QStringLiteral("Híd")), QString("227|NULL|227"));
}

// Several rows hold more than one mistake, and the test accepts a single message. The message thus
// shows which check comes first: project, cost name, amount missing, then the formats of quantity,
// unit price, VAT and amount, and last the search for the project.
void BookingWindowsTest::storeChecksInOrder_data() {
    QTest::addColumn<bool>("cost");
    QTest::addColumn<QStringList>("inputs");  // project, cost name, quantity, unit price, VAT, amount
    QTest::addColumn<QString>("message");
    // Two blanks count as no project. The cost name is empty and the quantity is "x" as well, yet
    // neither is reported.
    QTest::newRow("project blank") << true << QStringList{"  ", "", "x", "", "", ""}
                                   << "Projekt megadása kötelező !";
    QTest::newRow("cost name blank") << true << QStringList{"Híd", " ", "x", "", "", ""}
                                     << "Költség név megadása kötelező !";
    QTest::newRow("gross price blank")
        << true << QStringList{"Híd", "Kő", "x", "", "", " "} << "Bruttó ár megadása kötelező !";
    // Four badly formed fields, of which the first in the order, the quantity, is reported.
    QTest::newRow("quantity") << true << QStringList{"Híd", "Kő", "1.5", "x", "x", "x"} << kBadQuantity;
    // A blank inside the number, as a thousands separator, is refused, while blanks around a
    // number are accepted.
    QTest::newRow("unit price") << true << QStringList{"Híd", "Kő", "1", "1 000", "x", "x"} << kBadPrice;
    // The empty quantity and unit price pass their format checks, so the VAT is the first to fail.
    QTest::newRow("VAT") << true << QStringList{"Híd", "Kő", "", "", "27%", "x"} << kBadVat;
    // A currency after the number is refused; the field may hold the bare amount only.
    QTest::newRow("gross price") << true << QStringList{"Híd", "Kő", "", "", "", "12,5 Ft"} << kBadGross;
    // The formats are all right here, so the store gets as far as the project search, which does
    // not accept "híd" for 'Híd'.
    QTest::newRow("lower-case project") << true << QStringList{"híd", "Kő", "", "", "", "5"} << kNoProject;
    QTest::newRow("work-time: price blank")
        << false << QStringList{"Híd", "Kő", "", "", "", ""} << "Ár megadása kötelező !";
    // The minus sign breaks the format in the work-time amount too, and the message speaks of the
    // price, not of a gross price.
    QTest::newRow("work-time: price")
        << false << QStringList{"Híd", "Kő", "", "", "", "-5"} << kBadPriceOfWork;
    // Quantity and amount are both wrong; the quantity is checked first in this ledger as well.
    QTest::newRow("work-time: quantity")
        << false << QStringList{"Híd", "Kő", "1.5", "", "", "-5"} << kBadQuantity;
}

void BookingWindowsTest::storeChecksInOrder() {
    QFETCH(bool, cost);
    QFETCH(QStringList, inputs);
    QFETCH(QString, message);
    LedgerEnv env;
    env.db.run("INSERT INTO Project (NEV) VALUES ('Híd')");
    env.start();
    env.inEntry(
        [&](BookingWindow* w) {
            typeInto(w->ComboBox2, inputs[0]);
            typeInto(w->ComboBox3, inputs[1]);
            typeInto(w->Edit6, inputs[2]);
            typeInto(w->Edit7, inputs[3]);
            if (w->Edit8) typeInto(w->Edit8, inputs[4]);
            // The amount is computed, never typed: it is put there as the window would.
            w->Edit9->setText(inputs[5]);
            // Drops whatever leaving the fields may have shown, so that the list below holds the
            // store's own message alone.
            env.dlg->clear();
            press(w->BitBtn2);
            QCOMPARE(env.dlg->texts(), QStringList{message});
            QCOMPARE(env.dlg->shown[0].caption, QString("Figyelem:"));
            // Nothing written, the inputs as they were.
            QCOMPARE(w->ComboBox2->currentText(), inputs[0]);
            QCOMPARE(w->Edit6->text(), inputs[2]);
            QCOMPARE(w->Edit9->text(), inputs[5]);
            // The count shown stays at 0, as no booking was made.
            QCOMPARE(w->Label2->text(), QString("0"));
            press(w->BitBtn1);
        },
        cost);
    // Counts cannot be negative, so a sum of 0 means that each of these tables is empty, the
    // history and both catalogues included.
    QCOMPARE(env.count("PROJKTG") + env.count("Projmiktg") + env.count("Projosszktg") +
                 env.count("Bazisktg") + env.count("Bazismiktg"),
             0);
    // The totals are still NULL and not 0: a refused store does not touch the project row.
    QCOMPARE(env.totals("Híd"), QString("NULL|NULL|NULL"));
}

// "1,2,3" consists of allowed characters, so the format rule lets it through and the conversion
// fails instead. The test follows that failure on leaving the field and again in the store, then
// makes sure no half-made booking is left over.
void BookingWindowsTest::amountThatIsNoNumberStoresNothing() {
    LedgerEnv env;
    env.db.run("INSERT INTO Project (NEV) VALUES ('Híd')");
    env.start();
    env.inEntry([&](BookingWindow* w) {
        typeInto(w->ComboBox2, "Híd");
        typeInto(w->ComboBox3, "Kő");
        // Unit price and VAT go in before the quantity. An amount is computed once all three are
        // filled, so the first attempt falls on leaving the quantity, after the dialogs were
        // cleared.
        typeInto(w->Edit7, "10");
        typeInto(w->Edit8, "0");
        env.dlg->clear();
        typeInto(w->Edit6, "1,2,3");  // passes the character rule, fails the conversion
        QCOMPARE(env.dlg->shown.size(), 1);
        // A failed conversion is shown as an error dialog, unlike the "Figyelem:" messages of the
        // store's own checks.
        QCOMPARE(env.dlg->shown[0].kind, Kind::Error);
        QCOMPARE(w->Edit9->text(), QString());
        // Without an amount the store would stop at the check for a missing gross price and would
        // not reach the conversion this test is about.
        w->Edit9->setText("5");
        env.dlg->clear();
        // Pressing "Tárol" leaves the unit price field first (its computation fails again), then the
        // store fails at the conversion.
        press(w->BitBtn2);
        QCOMPARE(env.dlg->texts(Kind::Error).size(), 2);
        QCOMPARE(env.dlg->texts().size(), 2);
        // The bad text stays in its field, so it can be corrected there.
        QCOMPARE(w->Edit6->text(), QString("1,2,3"));
        // The next store writes its own booking only.
        env.dlg->clear();
        // 2 × 10 + 0 = 20 replaces the "5" put in by hand, and the same window stores without
        // further typing.
        typeInto(w->Edit6, "2");
        press(w->BitBtn2);
        QCOMPARE(env.dlg->texts(), QStringList{kStored});
        press(w->BitBtn1);
    });
    // A single row: the failed store left no booking that the next one could have written along
    // with its own.
    QCOMPARE(env.db.column("SELECT CONCAT_WS('|', NEV, MENNY, BRAR) FROM PROJKTG"),
             QStringList{QStringLiteral("Kő|2|20")});
    QCOMPARE(env.totals("Híd"), QString("20|NULL|20"));
    // Back in Browse state, the table has no record begun and not finished.
    QCOMPARE(env.costs().state(), Dataset::State::Browse);
}

// "Elvet" in an entry window empties more than a store does: after a store the project text and
// panel stay, here they go too.
void BookingWindowsTest::discardEmptiesTheProjectToo() {
    LedgerEnv env;
    seedBridges(env);
    env.start();
    env.inEntry([&](BookingWindow* w) {
        typeInto(w->ComboBox2, "Híd");
        typeInto(w->ComboBox3, "Cement");
        w->Memo1->setPlainText("megjegyzés");
        w->DateTimePicker1->setDate(QDate(2020, 1, 1));
        // Another workstation books meanwhile: "Elvet" shows the count as it is here.
        env.costs().append();
        // The booking goes through the program's own table, so the ledger grows from 0 to 1 while
        // the window is open.
        env.costs().fieldByName("NEV").setAsString("Más");
        env.costs().post();
        press(w->BitBtn3);
        QCOMPARE(w->Label2->text(), QString("1"));
        QCOMPARE(w->ComboBox2->currentText(), QString());
        QCOMPARE(w->ComboBox3->currentText(), QString());
        QCOMPARE(w->Edit9->text(), QString());
        QCOMPARE(w->Memo1->toPlainText(), QString());
        // The day 2020.01.01 set above is gone, and the picker is back at today.
        QCOMPARE(w->DateTimePicker1->date(), QDate::currentDate());
        QCOMPARE(panel(w), (QStringList{"", "", "0", "0", "0", "0", "0", "0"}));
        // Emptying the input does not cost the pick list its entries.
        QCOMPARE(items(w->ComboBox2), (QStringList{"Híd", "Híd felújítás"}));
        press(w->BitBtn1);
    });
    // Typed input is thrown away without a question first.
    QVERIFY(env.dlg->texts().isEmpty());
}

void BookingWindowsTest::workTimeBooking() {
    LedgerEnv env;
    // The seeded total 50 is not 10 + 10. A store that summed up the parts anew would lose the
    // difference of 30; adding the booking to each total keeps it.
    env.db.run("INSERT INTO Project (NEV, AKTKTG, AKTMIKTG, AKTOSSZKTG) VALUES ('Út', 10, 10, 50)");
    // SQL writes the price with a decimal point, the window shows it as "4500,5".
    env.db.run(
        "INSERT INTO Bazismiktg (NEV, TIP, MEGYSEG, EGYSEGAR) VALUES ('Kőműves', 'Szakmunka', 'Óra', "
        "4500.5)");
    env.db.run("INSERT INTO Mitip (TIP) VALUES ('Szakmunka')");
    env.start();
    const QString today = todayText();
    env.inEntry(
        [&](BookingWindow* w) {
            QCOMPARE(w->objectName(), QString("TForm19"));
            QCOMPARE(w->windowTitle(), QString("Projekt munkaidő költségek felvétele:"));
            // The work-time window has neither a category nor a VAT field, and its pointers to
            // them are null. Code shared by both ledgers must test them before use.
            QVERIFY(!w->ComboBox4);
            QVERIFY(!w->Edit8);
            QCOMPARE(w->ComboBox5->count(), 9);
            QCOMPARE(w->ComboBox5->itemText(4), QString("8 óra"));
            typeInto(w->ComboBox2, "Út");
            QCOMPARE(panel(w).mid(5), (QStringList{"10", "10", "50"}));
            // "Kő" is the beginning of 'Kőműves', so type, unit and unit price are pulled and the
            // amount is 1 × 4500,5.
            typeInto(w->ComboBox3, "Kő");
            QCOMPARE(w->ComboBox1->currentText(), QString("Szakmunka"));
            QCOMPARE(w->ComboBox5->currentText(), QString("Óra"));
            QCOMPARE(w->Edit6->text(), QString("1"));
            QCOMPARE(w->Edit7->text(), QString("4500,5"));
            QCOMPARE(w->Edit9->text(), QString("4500,5"));
            typeInto(w->Edit6, "8");
            // 8 × 4500,5 = 36004, with nothing added, as work time carries no VAT here.
            QCOMPARE(w->Edit9->text(), QString("36004"));
            typeInto(w->ComboBox1, "Gépkezelés");
            press(w->BitBtn2);
            QCOMPARE(env.form18->Label2->text(), QString("1"));
            // 10 + 36004 = 36014 and 50 + 36004 = 36054. The cost total, 10, is not touched by a
            // work-time booking.
            QCOMPARE(panel(w).mid(5), (QStringList{"10", "36014", "36054"}));
            QCOMPARE(items(w->ComboBox1), (QStringList{"Szakmunka", QStringLiteral("Gépkezelés")}));

            // A work-time cost the catalogue does not know joins it with its unit price.
            typeInto(w->ComboBox3, "Ács");
            typeInto(w->ComboBox5, "Nap");
            typeInto(w->Edit6, "2");
            typeInto(w->Edit7, "25");
            // 2 × 25 = 50. The unit price is typed, since the unknown name pulled nothing.
            QCOMPARE(w->Edit9->text(), QString("50"));
            press(w->BitBtn2);
            QCOMPARE(w->Label2->text(), QString("2"));
            press(w->BitBtn1);
        },
        false);
    QCOMPARE(env.dlg->texts(), (QStringList{kStored, kStored}));
    // The booking keeps the typed "Kő", not the full name, and the typed type in place of the
    // pulled one.
    QCOMPARE(workRow(env, "NEV = 'Kő'"),
             QStringLiteral("Út|Kő|Gépkezelés|Óra|8|4500.5|36004|%1|%1|").arg(today));
    // The second booking adds 50 to both: 36014 + 50 = 36064 and 36054 + 50 = 36104.
    QCOMPARE(env.totals("Út"), QString("10|36064|36104"));  // the typed difference of 30 stays
    // The cost column is NULL in these rows although the project has a cost total of 10: a history
    // row leaves out the total of the other ledger.
    QCOMPARE(env.history(), (QStringList{QStringLiteral("Út|NULL|36014|36054|%1").arg(today),
                                         QStringLiteral("Út|NULL|36064|36104|%1").arg(today)}));
    QCOMPARE(env.db.column("SELECT TIP FROM Mitip ORDER BY AZ"),
             (QStringList{"Szakmunka", QStringLiteral("Gépkezelés")}));
    // Work-time types have their own table, Mitip; the cost types must not receive them.
    QCOMPARE(env.count("Ktgtip"), 0);
    // The two bars after "Ács" mean that its type is an empty text; CONCAT_WS would have skipped a
    // NULL. The seeded row shows no dates at the end because they are NULL. "Kő" made no entry, as
    // a catalogue name begins with it.
    QCOMPARE(
        env.db.column("SELECT CONCAT_WS('|', NEV, TIP, MEGYSEG, EGYSEGAR, ARFRDAT, FELVDAT) FROM Bazismiktg "
                      "ORDER BY AZ"),
        (QStringList{QStringLiteral("Kőműves|Szakmunka|Óra|4500.5"),
                     QStringLiteral("Ács||Nap|25|%1|%1").arg(today)}));
    QCOMPARE(env.count("Bazisktg"), 0);
}

// A store writes the booking, the totals, the history and the lists as one unit. The test locks
// the project row from a second session to see that the unit is dropped as a whole and can be
// repeated as a whole.
void BookingWindowsTest::blockedPostRetriesTheWholeStoreOrLeavesNothing() {
    LedgerEnv env;
    env.db.run("INSERT INTO Project (NEV) VALUES ('Híd')");
    env.start();
    // A second connection to the same database. Its row locks hold up the program until commit(),
    // as those of another workstation would.
    Workstation other(env.db);
    env.inEntry([&](BookingWindow* w) {
        auto fill = [&] {
            typeInto(w->ComboBox2, "Híd");
            typeInto(w->ComboBox3, "Kő");
            typeInto(w->ComboBox1, "Anyag");
            typeInto(w->Edit6, "1");
            typeInto(w->Edit7, "100");
            typeInto(w->Edit8, "0");
        };
        // Another workstation holds the project row: the totals cannot be written.
        other.begin();
        // FOR UPDATE keeps the row locked as long as this transaction is open.
        other.run("SELECT * FROM Project FOR UPDATE");
        fill();
        // Twice refused, then given up: nothing of the store is left, the inputs stay.
        env.dlg->answer({true, false});
        // The first Yes tries again while the lock still holds, so a second question follows, and
        // its No ends the store.
        press(w->BitBtn2);
        QCOMPARE(env.dlg->texts(), (QStringList{kPostQuestion, kPostQuestion}));
        QCOMPARE(
            env.count("PROJKTG") + env.count("Projosszktg") + env.count("Ktgtip") + env.count("Bazisktg"), 0);
        // The totals stay NULL, so the refused attempts were not counted at all.
        QCOMPARE(env.totals("Híd"), QString("NULL|NULL|NULL"));
        // The program's own copy must drop the row too, or the register would list a booking the
        // server does not have.
        QCOMPARE(env.costs().recordCount(), 0);
        QCOMPARE(env.costs().state(), Dataset::State::Browse);
        QCOMPARE(w->Label2->text(), QString("0"));
        // After giving up, the inputs are still there and the next press of "Tárol" needs no
        // typing.
        QCOMPARE(w->ComboBox3->currentText(), QString("Kő"));
        QCOMPARE(w->Edit9->text(), QString("100"));
        // No override cursor may be left over on the way out of a store that was given up.
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        // Refused once, the lock goes, Yes: the whole store runs once.
        env.dlg->clear();
        env.dlg->answer(true);
        // The lock is released while the question is open, before the Yes takes effect; otherwise
        // the repeated store would run into the same lock.
        env.dlg->onQuestion = [&](const QString&) { other.commit(); };
        press(w->BitBtn2);
        // Removed at once, so that a later question does not commit the other session a second
        // time.
        env.dlg->onQuestion = nullptr;
        QCOMPARE(env.dlg->texts(), (QStringList{kPostQuestion, kStored}));
        QCOMPARE(w->Label2->text(), QString("1"));
        press(w->BitBtn1);
    });
    // The attempt that was refused left nothing behind, so Yes has not doubled the booking. The
    // total of 100 and the single history row say the same.
    QCOMPARE(env.count("PROJKTG"), 1);
    QCOMPARE(env.totals("Híd"), QString("100|NULL|100"));
    QCOMPARE(env.history().size(), 1);
    QCOMPARE(env.db.column("SELECT TIP FROM Ktgtip"), QStringList{"Anyag"});
    QCOMPARE(env.db.column("SELECT NEV FROM Bazisktg"), QStringList{QStringLiteral("Kő")});
}

// Each row locks a different table that a store adds to, so the store gets stuck at a different
// point. Wherever that is, the rows already written must go too.
void BookingWindowsTest::refusedListAdditionStoresTheBookingOnce_data() {
    QTest::addColumn<bool>("cost");
    QTest::addColumn<QString>("locked");  // the table another workstation holds
    QTest::newRow("cost types") << true << "Ktgtip";
    QTest::newRow("base costs") << true << "Bazisktg";
    QTest::newRow("work-time types") << false << "Mitip";
}

void BookingWindowsTest::refusedListAdditionStoresTheBookingOnce() {
    // A new type, category and cost name go to their lists with the booking, in its unit: a store
    // given up there leaves nothing of the booking, and the next "Tárol" stores it once.
    QFETCH(bool, cost);
    QFETCH(QString, locked);
    LedgerEnv env;
    env.db.run("INSERT INTO Project (NEV) VALUES ('Híd')");
    env.start();
    Workstation other(env.db);
    const QString types = cost ? "Ktgtip" : "Mitip";
    const QString catalogue = cost ? "Bazisktg" : "Bazismiktg";
    // The tables a store may add rows to, for both ledgers, so that a row left behind in the
    // program's copy of the other ledger would be noticed too.
    QList<Table*> tables = {&env.costs(),        &env.workTimes(),     env.dm.tbl_Projosszktg,
                            env.dm.tbl_Ktgtip,   env.dm.tbl_Ktgkat,    env.dm.tbl_Mitip,
                            env.dm.tbl_Bazisktg, env.dm.tbl_Bazismiktg};
    // What the program holds is what the server holds: rows and the project's totals.
    auto memoryMatches = [&] {
        // tableName() names the server table that belongs to each copy, and the two row counts
        // have to agree.
        for (Table* t : tables)
            QVERIFY2(t->recordCount() == env.count(t->tableName()), qPrintable(t->tableName()));
        // Puts the project table on the row of Híd; fieldByName() below reads from the row the
        // table stands on.
        QVERIFY(env.dm.tbl_Project->locate("NEV", "Híd", {false, false}));
        QStringList held;
        for (const char* c : {"AKTKTG", "AKTMIKTG", "AKTOSSZKTG"}) {
            const Field f = env.dm.tbl_Project->fieldByName(c);
            held << (f.isNull() ? QString("NULL") : QString::number(f.asFloat()));
        }
        // The values were joined in the form env.totals() gives, such as "100|NULL|100", so copy
        // and server compare as texts.
        QCOMPARE(held.join('|'), env.totals("Híd"));
    };
    env.inEntry(
        [&](BookingWindow* w) {
            auto fill = [&](const QString& name, const QString& type) {
                typeInto(w->ComboBox2, "Híd");
                typeInto(w->ComboBox3, name);
                typeInto(w->ComboBox1, type);
                // A category made from the type is new with each booking, so a store has to add to
                // this list as well.
                if (cost) typeInto(w->ComboBox4, "Ömlesztett " + type);
                typeInto(w->Edit6, "1");
                typeInto(w->Edit7, "100");
                if (cost) typeInto(w->Edit8, "0");
            };
            auto lock = [&] {
                other.begin();
                // The table may still be empty, as it is before the first booking. The question
                // expected below shows that the lock holds up new rows too, not just rows already
                // there.
                other.run("SELECT * FROM " + locked + " FOR UPDATE");
            };

            // Refused, given up: nothing of the booking anywhere, the inputs stay.
            fill(QStringLiteral("Kő"), QStringLiteral("Építőanyag"));
            lock();
            env.dlg->answer(false);
            press(w->BitBtn2);
            QCOMPARE(env.dlg->texts(), QStringList{kPostQuestion});
            // kind() tells which table this ledger's bookings go to, so the same check serves
            // both. The sum of 0 covers the rows written before the store got stuck as well as
            // those after.
            QCOMPARE(env.count(w->kind().bookings(env.dm).tableName()) + env.count("Projosszktg") +
                         env.count(types) + env.count("Ktgkat") + env.count(catalogue),
                     0);
            QCOMPARE(env.totals("Híd"), QString("NULL|NULL|NULL"));
            QCOMPARE(w->Label2->text(), QString("0"));
            QCOMPARE(w->ComboBox3->currentText(), QStringLiteral("Kő"));
            QCOMPARE(w->ComboBox1->currentText(), QStringLiteral("Építőanyag"));
            QCOMPARE(w->Edit9->text(), QString("100"));
            // The field still shows the typed type, but the drop-down list must not offer it, as
            // its row was not kept.
            QVERIFY(!items(w->ComboBox1).contains(QStringLiteral("Építőanyag")));
            QCOMPARE(QApplication::overrideCursor(), nullptr);
            memoryMatches();

            // The lock goes; "Tárol" again stores it once.
            other.commit();
            env.dlg->clear();
            // The inputs from the refused attempt are stored as they are.
            press(w->BitBtn2);
            QCOMPARE(env.dlg->texts(), QStringList{kStored});
            // One entry: the attempt that failed did not put the type into the list beforehand.
            QCOMPARE(items(w->ComboBox1).count(QStringLiteral("Építőanyag")), 1);
            memoryMatches();

            // Refused, the lock goes, Yes: the whole store once.
            fill(QStringLiteral("Homok"), QStringLiteral("Töltőanyag"));
            lock();
            env.dlg->clear();
            env.dlg->answer(true);
            // Releasing the lock from within the question lets the repeated store go through.
            env.dlg->onQuestion = [&](const QString&) { other.commit(); };
            press(w->BitBtn2);
            env.dlg->onQuestion = nullptr;
            QCOMPARE(env.dlg->texts(), (QStringList{kPostQuestion, kStored}));
            QCOMPARE(items(w->ComboBox1).count(QStringLiteral("Töltőanyag")), 1);
            QCOMPARE(w->Label2->text(), QString("2"));
            memoryMatches();
            press(w->BitBtn1);
        },
        cost);
    const QString bookings = cost ? "PROJKTG" : "Projmiktg";
    QCOMPARE(env.db.column("SELECT NEV FROM " + bookings + " ORDER BY AZ"),
             (QStringList{QStringLiteral("Kő"), "Homok"}));
    // Two bookings of 1 × 100 make 200, in the cost column or the work-time column depending on
    // the ledger, and in the total both times.
    QCOMPARE(env.totals("Híd"), cost ? QString("200|NULL|200") : QString("NULL|200|200"));
    QCOMPARE(env.history().size(), 2);
    QCOMPARE(env.db.column("SELECT TIP FROM " + types + " ORDER BY AZ"),
             (QStringList{QStringLiteral("Építőanyag"), QStringLiteral("Töltőanyag")}));
    QCOMPARE(env.db.column("SELECT NEV FROM " + catalogue + " ORDER BY AZ"),
             (QStringList{QStringLiteral("Kő"), "Homok"}));
    // The work-time ledger has no categories, so there is nothing to look for in Ktgkat.
    if (cost)
        QCOMPARE(
            env.db.column("SELECT KAT FROM Ktgkat ORDER BY AZ"),
            (QStringList{QStringLiteral("Ömlesztett Építőanyag"), QStringLiteral("Ömlesztett Töltőanyag")}));
}

// Opens the same booking several times: to discard, to store unchanged, to change the quantity and
// to leave without storing. A change must move the totals by the difference alone.
void BookingWindowsTest::modificationLoadsStoresAndCorrectsTheTotals() {
    LedgerEnv env;
    seedOneBooking(env);
    env.start();
    // Puts the register on the booking; the modification window loads the row that is selected
    // there.
    env.select(true, "Cement");
    // Used on opening and again after "Elvet", so both have to bring back the very same stored
    // row.
    auto expectStored = [](BookingWindow* w) {
        QCOMPARE(w->ComboBox2->currentText(), QStringLiteral("Híd"));
        QCOMPARE(w->ComboBox3->currentText(), QString("Cement"));
        QCOMPARE(w->ComboBox1->currentText(), QString("Anyag"));
        QCOMPARE(w->ComboBox4->currentText(), QStringLiteral("Kötőanyag"));
        QCOMPARE(w->ComboBox5->currentText(), QString("Kg"));
        QCOMPARE(w->Edit6->text(), QString("1"));
        QCOMPARE(w->Edit7->text(), QString("100"));
        QCOMPARE(w->Edit8->text(), QString("27"));
        QCOMPARE(w->Edit9->text(), QString("127"));
        // The stored CR LF is shown as one line feed. Storing the text again has to turn it back,
        // or an unchanged description would differ on the server.
        QCOMPARE(w->Memo1->toPlainText(), QStringLiteral("első\nmásodik"));
        QCOMPARE(w->DateTimePicker1->date(), QDate(2024, 3, 5));
        QCOMPARE(w->DateTimePicker2->date(), QDate(2024, 3, 6));
    };
    env.inModification([&](BookingWindow* w) {
        QCOMPARE(w->objectName(), QString("TForm17"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Projekt költségek módosítása:"));
        QCOMPARE(w->Label2->text(), QString("1"));
        expectStored(w);
        QCOMPARE(panel(w), (QStringList{"Kis híd", QStringLiteral("Vác"), "0", "0", "0", "127", "0", "127"}));

        // "Elvet" brings back the stored row; the panel waits for the project field to be left.
        typeInto(w->ComboBox2, QStringLiteral("Út"));
        typeInto(w->Edit6, "3");
        // 3 × 100 + 27 = 327, which "Elvet" below has to undo along with the project and the
        // description.
        QCOMPARE(w->Edit9->text(), QString("327"));
        w->Memo1->setPlainText("más");
        press(w->BitBtn3);
        expectStored(w);
        QCOMPARE(panel(w), (QStringList{"", "", "0", "0", "0", "0", "0", "0"}));
        QVERIFY(env.dlg->texts().isEmpty());

        // Leaving the cost name pulls the catalogue again: the quantity goes back to 1.
        typeInto(w->Edit6, "5");
        QCOMPARE(w->Edit9->text(), QString("527"));
        // Typing the same name again counts as leaving the field with a name, so the pull runs and
        // the quantity 5 with its 527 is overwritten.
        typeInto(w->ComboBox3, "Cement");
        QCOMPARE(w->Edit6->text(), QString("1"));
        QCOMPARE(w->Edit9->text(), QString("127"));

        // Stored unchanged: the totals stay, one history row, and the window closes.
        press(w->BitBtn2);
        // A modification window closes after a store, while an entry window stays open for the
        // next booking.
        QVERIFY(!w->isVisible());
    });
    QCOMPARE(env.dlg->texts(), QStringList{kStored});
    // The old 127 comes off and the new 127 goes on; adding the new amount alone would make 254.
    QCOMPARE(env.totals("Híd"), QString("127|NULL|127"));
    QCOMPARE(env.history(), QStringList{QStringLiteral("Híd|127|NULL|127|2024.03.05")});
    QCOMPARE(costRow(env),
             QStringLiteral("Híd|Cement|NULL|Anyag|Kötőanyag|Kg|1|100|27|127|2024.03.05|2024.03.06|"
                            "első\r\nmásodik"));

    // Quantity 1 → 3: up by 200. An emptied VAT keeps the stored one.
    env.dlg->clear();
    env.inModification([&](BookingWindow* w) {
        typeInto(w->Edit6, "3");
        QCOMPARE(w->Edit9->text(), QString("327"));
        // The amount needs all three numbers, so it stays at 327 once the VAT is gone, and the
        // store accepts it. In the row checked below the VAT is still 27.
        typeInto(w->Edit8, "");
        QCOMPARE(w->Edit9->text(), QString("327"));
        press(w->BitBtn2);
    });
    QCOMPARE(env.dlg->texts(), QStringList{kStored});
    QCOMPARE(env.form15->Label2->text(), QString("1"));
    // The difference of 327 - 127 = 200 is added to the earlier total of 127.
    QCOMPARE(env.totals("Híd"), QString("327|NULL|327"));
    QCOMPARE(env.history().last(), QStringLiteral("Híd|327|NULL|327|2024.03.05"));
    QCOMPARE(costRow(env),
             QStringLiteral("Híd|Cement|NULL|Anyag|Kötőanyag|Kg|3|100|27|327|2024.03.05|2024.03.06|"
                            "első\r\nmásodik"));
    // The history as the program holds it was read again.
    QCOMPARE(env.dm.tbl_Projosszktg->recordCount(), 2);

    // A cost name the catalogue does not know empties the pulled fields: the amount is required.
    env.dlg->clear();
    env.inModification([&](BookingWindow* w) {
        typeInto(w->ComboBox3, "Ismeretlen");
        // The row's own values are emptied too, not only those pulled from the catalogue, so the
        // old amount cannot be stored under the new name.
        for (QLineEdit* e : {w->Edit6, w->Edit7, w->Edit8, w->Edit9}) QCOMPARE(e->text(), QString());
        press(w->BitBtn2);
        QCOMPARE(env.dlg->texts(), QStringList{"Bruttó ár megadása kötelező !"});
        // "Befejezés" writes nothing.
        press(w->BitBtn1);
    });
    QCOMPARE(env.totals("Híd"), QString("327|NULL|327"));
    QCOMPARE(env.history().size(), 2);
    // The refused store did not take "Ismeretlen" into the catalogue.
    QCOMPARE(env.count("Bazisktg"), 1);
}

// A booking may name a project that has no row. Opening it is silent, "Elvet" reports it, and a
// store under a known project has no old total to correct.
void BookingWindowsTest::modificationOfARowWhoseProjectIsUnknown() {
    LedgerEnv env;
    seedOneBooking(env, QStringLiteral("Nincs ilyen"));
    env.start();
    env.inModification([&](BookingWindow* w) {
        QCOMPARE(panel(w), (QStringList{"", "", "0", "0", "0", "0", "0", "0"}));
        QVERIFY(env.dlg->texts().isEmpty());
        // "Elvet" says so in plain message dialogs.
        press(w->BitBtn3);
        QCOMPARE(env.dlg->texts(Kind::Info), QStringList{"Nem található a projekt adatrekordja !"});
        // The stored name stays in the field although no project matches it.
        QCOMPARE(w->ComboBox2->currentText(), QString("Nincs ilyen"));
        env.dlg->clear();
        // Stored under a project that exists: its whole amount goes onto that project.
        typeInto(w->ComboBox2, QStringLiteral("Út"));
        press(w->BitBtn2);
    });
    QCOMPARE(env.dlg->texts(), QStringList{kStored});
    // Út's NULL totals count as 0 and take the full 127, not the difference between new and old
    // amount, which would be 0.
    QCOMPARE(env.totals(QStringLiteral("Út")), QString("127|NULL|127"));
    // Híd's totals have nothing to do with this booking and keep their seeded value.
    QCOMPARE(env.totals("Híd"), QString("127|NULL|127"));
    QCOMPARE(env.history(), QStringList{QStringLiteral("Út|127|NULL|127|2024.03.05")});
}

void BookingWindowsTest::movedBookingMovesItsAmount() {
    LedgerEnv env;
    seedOneBooking(env);
    env.start();
    env.inModification([&](BookingWindow* w) {
        typeInto(w->ComboBox2, QStringLiteral("Út"));
        QCOMPARE(panel(w).mid(0, 2), (QStringList{QStringLiteral("Bekötőút"), QStringLiteral("Pécs")}));
        typeInto(w->Edit6, "2");
        // 2 × 100 + 27 = 227, so project and amount change in the same store: 127 has to leave Híd
        // while 227 arrives at Út.
        QCOMPARE(w->Edit9->text(), QString("227"));
        press(w->BitBtn2);
    });
    QCOMPARE(env.dlg->texts(), QStringList{kStored});
    // The old amount comes off the project the row belonged to, the new one goes onto the new one.
    QCOMPARE(env.totals("Híd"), QString("0|NULL|0"));
    QCOMPARE(env.totals(QStringLiteral("Út")), QString("227|NULL|227"));
    // Both projects get a history row. The one for the project left behind carries today's date,
    // the one for the new project the booking's own date.
    QCOMPARE(env.history(), (QStringList{QStringLiteral("Híd|0|NULL|0|") + todayText(),
                                         QStringLiteral("Út|227|NULL|227|2024.03.05")}));
    QCOMPARE(env.db.scalar("SELECT PROJNEV FROM PROJKTG").toString(), QStringLiteral("Út"));
}

void BookingWindowsTest::changeOnAnotherWorkstationIsNotCountedTwice() {
    LedgerEnv env;
    seedOneBooking(env);
    env.start();
    env.inModification([&](BookingWindow* w) {
        QCOMPARE(w->Edit9->text(), QString("127"));
        // Meanwhile another workstation changed the same booking to 500, with the totals.
        env.db.run("UPDATE PROJKTG SET BRAR = 500");
        // The other workstation raises the totals by 500 - 127 = 373, so booking and totals agree
        // at 500 before this window stores.
        env.db.run(
            "UPDATE Project SET AKTKTG = AKTKTG + 373, AKTOSSZKTG = AKTOSSZKTG + 373 WHERE NEV = 'Híd'");
        // From the stored 500 to 327 is a change of -173, and 500 - 173 = 327. Reckoned from the
        // 127 in the window it would be +200, and the project would end at 700.
        typeInto(w->Edit6, "3");
        press(w->BitBtn2);
    });
    QCOMPARE(env.dlg->texts(), QStringList{kStored});
    // The change is taken from the 500 stored, not from the 127 this window read: the totals are the
    // booking's amount again.
    QCOMPARE(env.totals("Híd"), QString("327|NULL|327"));
    QCOMPARE(env.db.scalar("SELECT BRAR FROM PROJKTG").toDouble(), 327.0);
}

void BookingWindowsTest::rowDeletedMeanwhileIsNotStored() {
    LedgerEnv env;
    seedOneBooking(env);
    env.start();
    // The register is shown so that its count can be seen to drop from 1 to 0 after the store
    // finds the row gone.
    env.form15->show();
    QCOMPARE(env.form15->Label2->text(), QString("1"));
    env.inModification([&](BookingWindow* w) {
        // Deleted on the server alone: the window still holds the row's values and the program's
        // copy still lists it.
        env.db.run("DELETE FROM PROJKTG");
        typeInto(w->Edit6, "3");
        press(w->BitBtn2);
        // The row to change no longer exists, so the window closes even though nothing was stored.
        QVERIFY(!w->isVisible());
    });
    QCOMPARE(env.dlg->texts(), QStringList{BookingWindow::rowGoneMessage()});
    QCOMPARE(env.dlg->shown.back().caption, QString("Figyelem:"));
    // The deletion above did not correct the project's totals, so 127 is what must still be there:
    // the store that failed neither adds nor subtracts anything.
    QCOMPARE(env.totals("Híd"), QString("127|NULL|127"));
    QCOMPARE(env.history(), QStringList());
    QCOMPARE(env.count("PROJKTG"), 0);
    // The booking's type and category are missing from these lists, and a store that went through
    // would have added them.
    QCOMPARE(env.count("Ktgtip") + env.count("Ktgkat"), 0);
    // The register no longer shows the row.
    QCOMPARE(env.costs().recordCount(), 0);
    QCOMPARE(env.form15->Label2->text(), QString("0"));
}

// Two cases: the project a new booking goes onto is gone, which stops the store, and the project a
// booking is moved away from is gone, which does not.
void BookingWindowsTest::projectDeletedOnAnotherWorkstation() {
    const QString gone = QStringLiteral("A projekt adatrekordját időközben egy másik felhasználó törölte !");
    LedgerEnv env;
    seedOneBooking(env);
    env.db.run("INSERT INTO Project (NEV) VALUES ('Tó')");
    env.start();

    // A booking onto a project deleted meanwhile fails and leaves nothing; the next try finds no
    // such project.
    env.inEntry([&](BookingWindow* w) {
        typeInto(w->ComboBox2, QStringLiteral("Tó"));
        typeInto(w->ComboBox3, QStringLiteral("Kő"));
        typeInto(w->ComboBox1, QStringLiteral("Új típus"));
        typeInto(w->Edit6, "1");
        typeInto(w->Edit7, "10");
        typeInto(w->Edit8, "0");
        // The project field has been left already, and the program's copy still has the row. The
        // store therefore passes its project check and fails only when it comes to the project on
        // the server.
        env.db.run("DELETE FROM Project WHERE NEV = 'Tó'");
        press(w->BitBtn2);
        QCOMPARE(env.dlg->texts(Kind::Error), QStringList{gone});
        QCOMPARE(env.dlg->texts().size(), 1);
        env.dlg->clear();
        press(w->BitBtn2);
        // By now the program's copy has lost the project too, so the second try ends at the
        // ordinary check, before anything is written.
        QCOMPARE(env.dlg->texts(), QStringList{kNoProject});
        QCOMPARE(w->ComboBox3->currentText(), QStringLiteral("Kő"));
        press(w->BitBtn1);
    });
    // The one booking is the seeded one; the store that failed has taken its own back.
    QCOMPARE(env.count("PROJKTG"), 1);
    QCOMPARE(env.count("Projosszktg") + env.count("Ktgtip"), 0);
    QCOMPARE(env.db.column("SELECT NEV FROM Bazisktg"), QStringList{"Cement"});
    // Three projects were seeded and 'Tó' has gone from the program's copy, which leaves two.
    QCOMPARE(env.dm.tbl_Project->recordCount(), 2);

    // A booking moved away from a project deleted meanwhile: nothing comes off that project, the whole
    // amount goes onto the new one.
    env.dlg->clear();
    env.inModification([&](BookingWindow* w) {
        env.db.run("DELETE FROM Project WHERE NEV = 'Híd'");
        typeInto(w->ComboBox2, QStringLiteral("Út"));
        press(w->BitBtn2);
    });
    QCOMPARE(env.dlg->texts(), QStringList{kStored});
    // Út takes the whole 127. The missing project is passed over silently, and just one history
    // row is written.
    QCOMPARE(env.totals(QStringLiteral("Út")), QString("127|NULL|127"));
    QCOMPARE(env.history(), QStringList{QStringLiteral("Út|127|NULL|127|2024.03.05")});
    // Híd has left the program's copy as well, and Út is the one that remains.
    QCOMPARE(env.dm.tbl_Project->recordCount(), 1);
    QVERIFY(env.dm.tbl_Project->locate("NEV", QStringLiteral("Út"), {false, false}));
    QCOMPARE(env.dm.tbl_Project->fieldByName("AKTKTG").asFloat(), 127.0);
}

void BookingWindowsTest::storedTextThatIsNoDateIsKept() {
    LedgerEnv env;
    seedOneBooking(env);
    // '2019.13.45' is stored text with a month 13, and RDAT is NULL: two ways for a picker to have
    // no date to show.
    env.db.run("UPDATE PROJKTG SET FELHDAT = '2019.13.45', RDAT = NULL");
    env.start();
    env.inModification([&](BookingWindow* w) {
        QVERIFY(!w->DateTimePicker1->hasDate());
        // The picker shows the stored text itself, so that a store can write it back unchanged.
        QCOMPARE(w->DateTimePicker1->text(), QString("2019.13.45"));
        QVERIFY(!w->DateTimePicker2->hasDate());
        QCOMPARE(w->DateTimePicker2->text(), DateTextPicker::noDateText());
        QCOMPARE(w->Edit9->text(), QString("127"));  // the rest of the row is there
        press(w->BitBtn2);
    });
    QCOMPARE(env.dlg->texts(), QStringList{kStored});
    // CONCAT gives NULL as soon as one part is NULL, hence the IFNULL around RDAT. Neither column
    // may have turned into today's date.
    QCOMPARE(env.db.scalar("SELECT CONCAT(FELHDAT, '/', IFNULL(RDAT, 'NULL')) FROM PROJKTG").toString(),
             QString("2019.13.45/NULL"));
    // The history row takes over the booking's date text as it is, even when it is no date.
    QCOMPARE(env.history(), QStringList{"Híd|127|NULL|127|2019.13.45"});

    // A day picked is stored; the other text stays.
    env.dlg->clear();
    env.inModification([&](BookingWindow* w) {
        w->DateTimePicker1->setFocus();
        // With no date to step from, the Up key gives today, as the stored value below shows.
        QTest::keyClick(w->DateTimePicker1, Qt::Key_Up);
        press(w->BitBtn2);
    });
    // Each picker is stored on its own: the one that was used has a date now, while the other
    // leaves its NULL in place.
    QCOMPARE(env.db.scalar("SELECT CONCAT(FELHDAT, '/', IFNULL(RDAT, 'NULL')) FROM PROJKTG").toString(),
             todayText() + "/NULL");
    QCOMPARE(env.history().last(), QStringLiteral("Híd|127|NULL|127|") + todayText());
}

// The counterpart of the cost modification: no category and no VAT, another pair of tables, and
// the difference goes to the work-time total.
void BookingWindowsTest::workTimeModification() {
    LedgerEnv env;
    env.db.run("INSERT INTO Project (NEV, AKTKTG, AKTMIKTG, AKTOSSZKTG) VALUES ('Út', 10, 50, 60)");
    env.db.run("INSERT INTO Bazismiktg (NEV, TIP, MEGYSEG, EGYSEGAR) VALUES ('Ács', 'Szakmunka', 'Nap', 25)");
    // 2 × 25 = 50 is just the work-time total seeded for Út, so this is the project's single
    // booking.
    env.db.run(
        "INSERT INTO Projmiktg (PROJNEV, NEV, TIP, MEGYSEG, MENNY, EGYSEGAR, AR, FELHDAT, RDAT) VALUES "
        "('Út', 'Kőműves', 'Bér', 'Óra', 2, 25, 50, '2024.05.01', '2024.05.02')");
    env.start();
    env.inModification(
        [&](BookingWindow* w) {
            QCOMPARE(w->objectName(), QString("TForm20"));
            QCOMPARE(w->windowTitle(), QStringLiteral("Projekt munkaidő költségek módosítása:"));
            QCOMPARE(w->ComboBox5->currentText(), QStringLiteral("Óra"));
            QCOMPARE(w->Edit9->text(), QString("50"));
            // 2 × 40 = 80. "Elvet" has to bring back the stored 50.
            typeInto(w->Edit7, "40");
            QCOMPARE(w->Edit9->text(), QString("80"));
            // Another workstation books meanwhile: "Elvet" shows the count as it is here.
            env.workTimes().append();
            env.workTimes().fieldByName("NEV").setAsString("Más");
            env.workTimes().post();
            // The row added above moved the table away from the booking being changed; this puts
            // it back before "Elvet" reads the stored row again.
            env.select(false, QStringLiteral("Kőműves"));
            press(w->BitBtn3);
            QCOMPARE(w->Label2->text(), QString("2"));
            QCOMPARE(w->Edit9->text(), QString("50"));
            // A base work-time cost's type, unit and price, with the quantity 1.
            typeInto(w->ComboBox3, QStringLiteral("Ács"));
            QCOMPARE(w->ComboBox1->currentText(), QString("Szakmunka"));
            QCOMPARE(w->ComboBox5->currentText(), QString("Nap"));
            QCOMPARE(w->Edit6->text(), QString("1"));
            QCOMPARE(w->Edit9->text(), QString("25"));
            // 3,2 × 25 = 80. The quantity comes after the name, because leaving the name sets it
            // back to 1.
            typeInto(w->Edit6, "3,2");
            QCOMPARE(w->Edit9->text(), QString("80"));
            press(w->BitBtn2);
        },
        false);
    QCOMPARE(env.dlg->texts(), QStringList{kStored});
    QCOMPARE(env.form18->Label2->text(), QString("2"));
    // The amount goes from 50 to 80, so 30 is added to the work-time total and to the sum; the
    // cost of 10 stays.
    QCOMPARE(env.totals(QStringLiteral("Út")), QString("10|80|90"));
    QCOMPARE(env.history(), QStringList{"Út|NULL|80|90|2024.05.01"});
    QCOMPARE(workRow(env, "NEV = 'Ács'"),
             QStringLiteral("Út|Ács|Szakmunka|Nap|3.2|25|80|2024.05.01|2024.05.02|"));
}

// The four windows share two input orders, one for each ledger: entering and modifying do not
// differ.
void BookingWindowsTest::enterWalksTheInputsInTabOrder_data() {
    QTest::addColumn<bool>("cost");
    QTest::addColumn<bool>("entry");
    QTest::addColumn<QStringList>("inputs");
    // Edit9 is part of the walk although it is read-only: Enter stops there and a screen reader
    // can read the amount.
    const QStringList costInputs = {"ComboBox2", "ComboBox3",       "ComboBox1",       "ComboBox4",
                                    "ComboBox5", "Edit6",           "Edit7",           "Edit8",
                                    "Edit9",     "DateTimePicker1", "DateTimePicker2", "Memo1"};
    const QStringList workInputs = {"ComboBox2", "ComboBox3", "ComboBox1",       "ComboBox5",       "Edit6",
                                    "Edit7",     "Edit9",     "DateTimePicker1", "DateTimePicker2", "Memo1"};
    QTest::newRow("TForm16") << true << true << costInputs;
    QTest::newRow("TForm17") << true << false << costInputs;
    QTest::newRow("TForm19") << false << true << workInputs;
    QTest::newRow("TForm20") << false << false << workInputs;
}

void BookingWindowsTest::enterWalksTheInputsInTabOrder() {
    QFETCH(bool, cost);
    QFETCH(bool, entry);
    QFETCH(QStringList, inputs);
    LedgerEnv env;
    seedOneBooking(env);
    // The modification window of the work-time ledger needs a booking to load; seedOneBooking()
    // gives one to the cost ledger alone.
    env.db.run("INSERT INTO Projmiktg (PROJNEV, NEV, AR) VALUES ('Híd', 'Ács', 5)");
    env.start();
    env.inWindow(cost, entry, [&](BookingWindow* w) {
        const QString memo = w->Memo1->toPlainText();
        QStringList visited;
        // One round more than there are inputs, to note where the last Enter has taken the focus.
        for (int i = 0; i <= inputs.size(); ++i) {
            QWidget* f = QApplication::focusWidget();
            QVERIFY(f);
            // A date picker focuses its inner line edit.
            if (qobject_cast<QAbstractSpinBox*>(f->parentWidget())) f = f->parentWidget();
            visited << f->objectName();
            // The final round sends no Enter, as the focus is on "Befejezés" by then.
            if (i < inputs.size()) QTest::keyClick(f, Qt::Key_Return);
        }
        // After the last input the top bar: "Befejezés" first.
        QCOMPARE(visited, inputs + QStringList{"BitBtn1"});
        QCOMPARE(w->Memo1->toPlainText(), memo);  // Enter added no line
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->BitBtn2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->BitBtn3);
        QVERIFY(w->isVisible());
        press(w->BitBtn1);
    });
    // The two seeded bookings and no more: walking through a window with Enter stores nothing.
    QCOMPARE(env.count("PROJKTG") + env.count("Projmiktg"), 2);
}

// The whole way through an entry without the mouse. Keys go to whichever widget has the focus, so
// an input out of order would receive another input's text.
void BookingWindowsTest::keyboardAloneBooksACost() {
    LedgerEnv env;
    seedBridges(env);
    env.start();
    env.inEntry([&](BookingWindow* w) {
        // Each character is sent as text with no key code of its own, which lets letters such as
        // "ő" through whatever the keyboard layout.
        auto type = [](const QString& text) {
            QWidget* f = QApplication::focusWidget();
            for (QChar ch : text)
                QTest::sendKeyEvent(QTest::Click, f, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        };
        auto enter = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); };
        QCOMPARE(QApplication::focusWidget(), w->ComboBox2);
        type("Híd f");
        enter();
        QCOMPARE(w->Label28->text(), QStringLiteral("Nagy híd"));
        type("Cem");
        enter();
        QCOMPARE(w->Edit9->text(), QString("127"));
        enter();  // the type as pulled
        enter();  // the category
        enter();  // the unit
        QCOMPARE(QApplication::focusWidget(), w->Edit6);
        // Selects the pulled "1", so that the "2" replaces it and does not add a digit to it.
        QTest::keyClick(w->Edit6, Qt::Key_A, Qt::ControlModifier);
        type("2");
        enter();
        // 2 × 100 + 27 = 227.
        QCOMPARE(w->Edit9->text(), QString("227"));
        for (int i = 0; i < 5; ++i) enter();  // unit price, VAT, gross price, the two dates
        QCOMPARE(QApplication::focusWidget(), w->Memo1);
        type("egy");
        QTest::keyClick(w->Memo1, Qt::Key_Return, Qt::ShiftModifier);
        type("kettő");
        enter();
        QCOMPARE(QApplication::focusWidget(), w->BitBtn1);
        // Tab goes from "Befejezés" to "Tárol"; Enter on the first would not store.
        QTest::keyClick(w->BitBtn1, Qt::Key_Tab);
        enter();  // on "Tárol"
        QCOMPARE(env.dlg->texts(), QStringList{kStored});
        // Esc keeps the window and what it holds.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(w->isVisible());
        QCOMPARE(w->ComboBox2->currentText(), QString("Híd f"));
        press(w->BitBtn1);
    });
    QCOMPARE(
        costRow(env),
        QStringLiteral("Híd f|Cem|NULL|Anyag|Kötőanyag|Kg|2|100|27|227|%1|%1|egy\r\nkettő").arg(todayText()));
    QCOMPARE(env.totals("Híd felújítás"), QString("227|NULL|227"));
}

// Each row holds a text that would fail on the server: a character the columns cannot hold, or too
// many of them. The window has to notice it first and name the input by its caption.
void BookingWindowsTest::textsTheColumnsCannotHold_data() {
    QTest::addColumn<bool>("cost");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // 10 + 290 = 300 characters, which fit the booking's 350 but not the catalogue's 250.
    const QString longName = QStringLiteral("Kőzúzalék ") + QString(290, u'x');
    QTest::newRow("euro in the cost name") << true << "ComboBox3" << QStringLiteral("Kő 10 €")
                                           << QStringLiteral(
                                                  "A(z) \"Költség név\" mező nem tárolható karaktert "
                                                  "tartalmaz: \"€\" !");
    QTest::newRow("euro in the type") << true << "ComboBox1" << QStringLiteral("Anyag €")
                                      << QStringLiteral(
                                             "A(z) \"Típus\" mező nem tárolható karaktert tartalmaz: "
                                             "\"€\" !");
    // The description is checked like the short inputs, here in the work-time ledger.
    QTest::newRow("euro in the description") << false << "Memo1" << QStringLiteral("ára 10 €")
                                             << QStringLiteral(
                                                    "A(z) \"Egyéb leírás\" mező nem tárolható karaktert "
                                                    "tartalmaz: \"€\" !");
    // The booking holds 350 characters, the catalogue's names 250: a new name goes to both.
    QTest::newRow("new cost name longer than the catalogue's") << true << "ComboBox3" << longName
                                                               << QStringLiteral(
                                                                      "A(z) \"Költség név\" mező "
                                                                      "legfeljebb 250 karaktert tárolhat !");
    // Both ledgers have a catalogue with the same limit for names, so the message is the same.
    QTest::newRow("new work-time cost name longer than the catalogue's")
        << false << "ComboBox3" << longName
        << QStringLiteral("A(z) \"Költség név\" mező legfeljebb 250 karaktert tárolhat !");
}

void BookingWindowsTest::textsTheColumnsCannotHold() {
    QFETCH(bool, cost);
    QFETCH(QString, input);
    QFETCH(QString, text);
    QFETCH(QString, message);
    LedgerEnv env;
    env.db.run("INSERT INTO Project (NEV) VALUES ('Híd')");
    env.start();
    env.inEntry(
        [&](BookingWindow* w) {
            // The data rows give the input by its object name, so one test body serves combo boxes
            // and the description alike.
            QWidget* target = control<QWidget>(w, qPrintable(input));
            typeInto(w->ComboBox2, "Híd");
            // The cost name first: leaving it fills the fields after it.
            typeInto(w->ComboBox3, target == w->ComboBox3 ? text : QStringLiteral("Kő"));
            // Typed after the cost name: "Kő" is in no catalogue here, and leaving it would empty
            // a type typed before it.
            if (target == w->ComboBox1) typeInto(target, text);
            if (auto* memo = qobject_cast<QPlainTextEdit*>(target)) memo->setPlainText(text);
            typeInto(w->Edit6, "1");
            typeInto(w->Edit7, "10");
            if (w->Edit8) typeInto(w->Edit8, "0");
            env.dlg->clear();
            press(w->BitBtn2);
            QCOMPARE(env.dlg->texts(), QStringList{message});
            QCOMPARE(env.dlg->shown[0].caption, QString("Figyelem:"));
            QCOMPARE(w->Label2->text(), QString("0"));
            // The input to mend has the focus again.
            QVERIFY(QApplication::focusWidget() == target || QApplication::focusWidget()->parentWidget() == target);
            press(w->BitBtn1);
        },
        cost);
    // The text is refused before anything is written, so neither the bookings nor the lists have
    // gained a row.
    QCOMPARE(env.count("PROJKTG") + env.count("Projmiktg") + env.count("Projosszktg") +
                 env.count("Bazisktg") + env.count("Bazismiktg") + env.count("Ktgtip") + env.count("Mitip"),
             0);
    QCOMPARE(env.totals("Híd"), QString("NULL|NULL|NULL"));
}

// The inputs cut off what their columns cannot hold while it is being typed: 350 characters for
// project and cost name, 150 for type and category, 25 for the unit.
void BookingWindowsTest::inputsTakeNoMoreThanTheirColumns() {
    LedgerEnv env;
    // The stored names fill their columns to the last character, so the longest text that can be
    // typed still finds its project.
    env.db.run("INSERT INTO Project (NEV) VALUES (?)", {QString(350, u'p')});
    env.db.run("INSERT INTO Bazisktg (NEV) VALUES (?)", {QString(250, u'n')});
    env.start();
    env.inEntry([&](BookingWindow* w) {
        // 10 characters too many: the field keeps the first 350, which is exactly the stored
        // project name.
        typeInto(w->ComboBox2, QString(360, u'p'));
        typeInto(w->ComboBox3, QString(250, u'n') + QString(110, u'k'));
        QCOMPARE(w->ComboBox2->currentText().size(), 350);
        QCOMPARE(w->ComboBox3->currentText().size(), 350);
        // A name that is in the catalogue (one of its names begins with it) is not added there.
        typeInto(w->ComboBox3, QString(250, u'n'));
        typeInto(w->ComboBox1, QString(160, u't'));
        typeInto(w->ComboBox4, QString(160, u'k'));
        typeInto(w->ComboBox5, QString(30, u'm'));
        QCOMPARE(w->ComboBox1->currentText().size(), 150);
        QCOMPARE(w->ComboBox4->currentText().size(), 150);
        QCOMPARE(w->ComboBox5->currentText().size(), 25);
        typeInto(w->Edit6, "1");
        typeInto(w->Edit7, "10");
        typeInto(w->Edit8, "0");
        press(w->BitBtn2);
        QCOMPARE(env.dlg->texts(), QStringList{kStored});
        press(w->BitBtn1);
    });
    // CHAR_LENGTH counts characters and not bytes, as the limits of the inputs do. The cost name
    // is the 250 characters typed last.
    QCOMPARE(env.db
                 .scalar("SELECT CONCAT_WS('|', CHAR_LENGTH(PROJNEV), CHAR_LENGTH(NEV), CHAR_LENGTH(TIP), "
                         "CHAR_LENGTH(KAT), CHAR_LENGTH(ME)) FROM PROJKTG")
                 .toString(),
             QString("350|250|150|150|25"));
    QCOMPARE(env.totals(QString(350, u'p')), QString("10|NULL|10"));
}

// A project name need not be unique, so name alone cannot tell the store which row to raise. The
// row whose subject the panel shows is the one that counts.
void BookingWindowsTest::twoProjectsOfTheSameName() {
    LedgerEnv env;
    env.db.run("INSERT INTO Project (NEV, TARGY) VALUES ('Híd', 'első'), ('Híd', 'második')");
    env.start();
    env.inEntry([&](BookingWindow* w) {
        QCOMPARE(items(w->ComboBox2), (QStringList{"Híd", "Híd"}));
        typeInto(w->ComboBox2, "Híd");
        // Which of the two the search finds is left open; the test notes it and compares it with
        // the row that was raised.
        const QString subject = w->Label28->text();
        typeInto(w->ComboBox3, QStringLiteral("Kő"));
        typeInto(w->Edit6, "1");
        typeInto(w->Edit7, "10");
        typeInto(w->Edit8, "0");
        press(w->BitBtn2);
        // The project the panel showed took the booking, once.
        QCOMPARE(env.db.scalar("SELECT TARGY FROM Project WHERE AKTKTG IS NOT NULL").toString(), subject);
        press(w->BitBtn1);
    });
    // One project has the 10 and the other keeps its NULL: the booking was neither split nor
    // counted on both.
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Project WHERE AKTKTG = 10 AND AKTOSSZKTG = 10").toInt(), 1);
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Project WHERE AKTKTG IS NULL").toInt(), 1);
}

// The totals in the panel may be out of date when "Tárol" is pressed. The store has to add to what
// the server holds at that moment.
void BookingWindowsTest::bookingOnTopOfAnotherWorkstations() {
    LedgerEnv env;
    seedBridges(env);
    env.start();
    env.inEntry([&](BookingWindow* w) {
        typeInto(w->ComboBox2, "Híd");
        QCOMPARE(panel(w).mid(5), (QStringList{"4", "5", "6"}));
        // Another workstation books 50 on the same project meanwhile.
        env.db.run("UPDATE Project SET AKTKTG = AKTKTG + 50, AKTOSSZKTG = AKTOSSZKTG + 50 WHERE NEV = 'Híd'");
        typeInto(w->ComboBox3, "Cement");
        // 4 + 50 + 127 = 181 and 6 + 50 + 127 = 183. Adding to the 4 and 6 still in the panel
        // would give 131 and 133 and lose the other booking.
        press(w->BitBtn2);
        // Both bookings count, and the panel shows the totals as now stored.
        QCOMPARE(panel(w).mid(5), (QStringList{"181", "5", "183"}));
        press(w->BitBtn1);
    });
    QCOMPARE(env.totals("Híd"), QString("181|5|183"));
    // The history shows the totals with the other workstation's 50 in them, and NULL for work time
    // although the project has 5 there.
    QCOMPARE(env.history(), QStringList{QStringLiteral("Híd|181|NULL|183|") + todayText()});
}

void BookingWindowsTest::emptiedQuantityIsStoredAsNull() {
    LedgerEnv env;
    seedBridges(env);
    env.start();
    env.inEntry([&](BookingWindow* w) {
        typeInto(w->ComboBox2, "Híd");
        typeInto(w->ComboBox3, "Cement");
        // An entry may be stored without a quantity: the amount is required, and the field check
        // lets an empty number through.
        typeInto(w->Edit6, "");
        QCOMPARE(w->Edit9->text(), QString("127"));  // as the pull set it
        press(w->BitBtn2);
        press(w->BitBtn1);
    });
    QCOMPARE(env.dlg->texts(), QStringList{kStored});
    // The empty quantity becomes NULL and not 0, while unit price, VAT and amount are stored as
    // pulled.
    QCOMPARE(env.db.scalar("SELECT CONCAT_WS('|', IFNULL(MENNY, 'NULL'), EGYSAR, AFA, BRAR) FROM PROJKTG")
                 .toString(),
             QString("NULL|100|27|127"));
    // The amount counts in full without its quantity: 4 + 127 = 131 and 6 + 127 = 133.
    QCOMPARE(env.totals("Híd"), QString("131|5|133"));
}

// The lock is on the booking itself here, so the store stops at its first step. Neither the server
// nor the program's copy may show any of the change.
void BookingWindowsTest::refusedChangeLeavesTheRowAsStored() {
    LedgerEnv env;
    seedOneBooking(env);
    env.start();
    Workstation other(env.db);
    env.inModification([&](BookingWindow* w) {
        other.begin();
        // Locks the bookings and not the project, which is why the question is about editing the
        // record and not about writing data.
        other.run("SELECT * FROM PROJKTG FOR UPDATE");
        typeInto(w->Edit6, "3");
        env.dlg->answer(false);
        press(w->BitBtn2);
        // The row cannot be put into edit mode.
        QCOMPARE(env.dlg->texts(), QStringList{kEditQuestion});
        // Given up: the window stays with what was typed.
        QVERIFY(w->isVisible());
        QCOMPARE(w->Edit9->text(), QString("327"));
        // The lock is released before the checks, so the values below are what the refused store
        // left, not what a lock hides.
        other.commit();
        // The program's copy still has 127: the 327 stands in the window's field and did not reach
        // the row.
        QCOMPARE(env.costs().fieldByName("BRAR").asFloat(), 127.0);
        QCOMPARE(env.costs().state(), Dataset::State::Browse);
        press(w->BitBtn1);
    });
    QCOMPARE(env.db.scalar("SELECT BRAR FROM PROJKTG").toDouble(), 127.0);
    QCOMPARE(env.totals("Híd"), QString("127|NULL|127"));
    // No history row either, as a store that was given up has changed no totals.
    QCOMPARE(env.history(), QStringList());
}

// Creates the QApplication the windows need and runs the slots. The include after it is needed
// because a class with Q_OBJECT declared in a .cpp file must have its moc output compiled together
// with it.
QTEST_MAIN(BookingWindowsTest)
#include "booking_windows_test.moc"
