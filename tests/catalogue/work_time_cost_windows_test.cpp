// The base work-time cost register TForm9, entry window TForm10 and modification window TForm11:
// what differs from the base cost windows, used as a person uses them.
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "base_cost_edit_window.h"
#include "base_cost_register_window.h"
#include "input_rules.h"
#include "window_test_env.h"

using namespace zormina;
using namespace zormina::test;
using Kind = ScriptedDialogs::Kind;

namespace {

// Expected both for deleting and for modifying when the register has no row.
const QString kEmpty = QStringLiteral("Üres a bázis munkaidő költség adattábla !");
// Also the answer to a name that is just the beginning of a stored one, in the entry window as
// well as on renaming.
const QString kDuplicate = QStringLiteral("Már szerepel ilyen nevű bázis munkaidő költség az adatállományban !");

using Inputs = QList<QPair<const char*, QString>>;

// Types the texts in the order listed, finding each control by its object name. Controls left out
// keep what they hold, which the tests rely on for units and dates.
void fill(QWidget* window, const Inputs& inputs) {
    for (const auto& [name, text] : inputs) typeInto(control<QWidget>(window, name), text);
}

// Keeps the order of the list, so the comparisons check the order of the entries as well as their
// texts.
QStringList items(QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l;
}

// The register and its two edit windows, joined as in the program. Declare it after WindowTestEnv,
// so that the windows are destroyed before the environment they work on.
struct Windows {
    TForm9 form9;
    TForm10 form10;
    TForm11 form11;
    // Must come before BitBtn2 or BitBtn3 is pressed: the first opens form10 for a new row, the
    // second form11 for the current one.
    Windows() { form9.setEditWindows(&form10, &form11); }
};

}  // namespace

class WorkTimeCostWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void emptyRegisterSaysSoOnDeleteToo();
    void entryStoresAndGrowsTheTypeList();
    void modificationKeepsAnEmptiedPriceAndRenames();
    void deleteAndSearch();

private:
    QTemporaryDir dir_;
};

// Runs before the tests and gives the program a settings path and a current folder of its own; if
// a check fails here, the tests are skipped.
void WorkTimeCostWindowsTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
    QVERIFY(QDir::setCurrent(dir_.path()));
}

void WorkTimeCostWindowsTest::emptyRegisterSaysSoOnDeleteToo() {
    WindowTestEnv env;
    ScriptedDialogsScope dlg;
    Windows w;
    TForm9& r = w.form9;
    QVERIFY(activate(&r));
    QCOMPARE(r.windowTitle(), QStringLiteral("Bázis munkaidő költségek:"));
    QCOMPARE(r.Label2->text(), QString("0"));
    // Delete first, then modification. No dialog function is queued, so both have to stop at the
    // message and open no edit window.
    press(r.BitBtn4);
    press(r.BitBtn3);
    QCOMPARE(dlg->texts(Kind::Message), (QStringList{kEmpty, kEmpty}));
    QCOMPARE(dlg->shown[0].caption, QString("Figyelem:"));
    QVERIFY(r.SpeedButton2->isEnabled());  // the text import
    QCOMPARE(r.BitBtn2->toolTip(), QStringLiteral("Bázis munkaidő költség felvétele !"));
    QStringList titles;
    for (int i = 0; i < r.DBGrid1->model()->columnCount(); ++i)
        titles << r.DBGrid1->model()->headerData(i, Qt::Horizontal).toString();
    // Six columns: unlike the base cost table, this one has no category, VAT or gross price.
    QCOMPARE(titles, (QStringList{QStringLiteral("Név"), QStringLiteral("Típus"), QStringLiteral("Mérték egys."),
                                  QStringLiteral("Egységár"), QStringLiteral("Friss. dátuma"),
                                  QStringLiteral("Felv. dátuma")}));
}

// The steps in the window are handed over as a function first and run while the press at the end
// holds the window open. The database is read after that press has returned.
void WorkTimeCostWindowsTest::entryStoresAndGrowsTheTypeList() {
    WindowTestEnv env([](TestDb& db) { db.run("INSERT INTO Mitip (TIP) VALUES ('Betanított munka')"); });
    ScriptedDialogsScope dlg;
    Windows w;
    TForm10& f = w.form10;
    QVERIFY(activate(&w.form9));

    dlg->modal([&](QDialog* d) {
        QVERIFY(activate(d));
        QCOMPARE(f.windowTitle(), QStringLiteral("Bázis munkaidő költségek felvétele:"));
        // No category, VAT or gross price.
        QVERIFY(!f.ComboBox2 && !f.Edit3 && !f.Edit4);
        // The unused inputs must be missing from the window altogether, not merely hidden: the
        // members are null and no child bears the name.
        QVERIFY(!d->findChild<QWidget*>("ComboBox2") && !d->findChild<QWidget*>("Edit3"));
        QCOMPARE(items(f.ComboBox3), (QStringList{QStringLiteral("Óra"), "Nap", QStringLiteral("Hét"),
                                                  QStringLiteral("Hónap"), QStringLiteral("8 óra"),
                                                  QStringLiteral("10 óra"), QStringLiteral("12 óra"),
                                                  QStringLiteral("16 óra"), QStringLiteral("Egyéb")}));
        QCOMPARE(items(f.ComboBox1), QStringList{"Betanított munka"});
        QCOMPARE(f.Edit5->text(), todayText());

        // The checks that stop, with this catalogue's messages.
        fill(d, {{"Edit1", "  "}});
        press(f.BitBtn2);
        // A minus sign is refused in a price, so -5 brings the format message and the row is not
        // stored.
        fill(d, {{"Edit1", QStringLiteral("Kőműves")}, {"Edit2", "-5"}});
        press(f.BitBtn2);
        // Two presses, two messages: with a blank name the checks stop at once and do not go on to
        // the price.
        QCOMPARE(dlg->texts(), (QStringList{QStringLiteral("Név megadása kötelező !"),
                                            QStringLiteral("Hibás formátumú az egységár adat (helyes formátum: "
                                                           "999999999,99) !")}));

        // A new type is added once; a unit typed by hand is stored and added to no list; an empty
        // price stays NULL.
        dlg->clear();
        fill(d, {{"Edit1", QStringLiteral("Kőműves")}, {"ComboBox1", "Szakmunka"}, {"ComboBox3", QStringLiteral("Műszak")},
                 {"Edit2", ""}, {"Edit6", "2019.02.30"}});
        press(f.BitBtn2);
        QCOMPARE(dlg->texts(), QStringList{QStringLiteral(
                                   "Hibás formátumú a felvétel dátuma adat (helyes formátum: ÉÉÉÉ.HH.NN) !")});
        // The date 2019.02.30 does not exist, but its message is a warning: the row is stored all
        // the same, and both windows count it.
        QCOMPARE(f.Label2->text(), QString("1"));
        QCOMPARE(w.form9.Label2->text(), QString("1"));
        // Szakmunka is used a second time, to show that a type already in the list is not added
        // again.
        fill(d, {{"Edit1", QStringLiteral("Segédmunkás")}, {"ComboBox1", "Szakmunka"}, {"Edit2", "2500,5"}});
        press(f.BitBtn2);
        QCOMPARE(items(f.ComboBox1), (QStringList{"Betanított munka", "Szakmunka"}));
        // Still the nine fixed units: Műszak was stored in the row but did not join the list.
        QCOMPARE(f.ComboBox3->count(), 9);
        QCOMPARE(w.form9.Label2->text(), QString("2"));

        // The duplicate check by prefix.
        dlg->clear();
        // Kőm is not a stored name itself, but Kőműves begins with it, and that is enough to be
        // refused. The typed name stays in the input, so the user can correct it.
        fill(d, {{"Edit1", QStringLiteral("Kőm")}});
        press(f.BitBtn2);
        QCOMPARE(dlg->texts(), QStringList{kDuplicate});
        QCOMPARE(f.Edit1->text(), QStringLiteral("Kőm"));
    });
    press(w.form9.BitBtn2);

    QSqlQuery q = env.db.run("SELECT NEV, TIP, MEGYSEG, EGYSEGAR, ARFRDAT, FELVDAT FROM Bazismiktg ORDER BY AZ");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Kőműves"));
    QCOMPARE(q.value(1).toString(), QString("Szakmunka"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("Műszak"));
    // NULL, not 0: an empty price must remain distinguishable from a price of zero.
    QVERIFY(q.value(3).isNull());
    QCOMPARE(q.value(4).toString(), todayText());
    // The impossible date is kept as typed, since the column gives back the same text.
    QCOMPARE(q.value(5).toString(), QString("2019.02.30"));
    QVERIFY(q.next());
    QCOMPARE(q.value(3).toDouble(), 2500.5);
    // Just the two accepted entries are there; the blank name, the negative price and the
    // duplicate left no row behind.
    QVERIFY(!q.next());
    QCOMPARE(env.db.column("SELECT TIP FROM Mitip ORDER BY AZ"), (QStringList{"Betanított munka", "Szakmunka"}));
    // The register shows an empty cell for the missing price.
    QCOMPARE(w.form9.DBGrid1->model()->index(0, 3).data().toString(), QString());
}

// An emptied price keeps its stored value here, whereas in the entry window an empty price is
// stored as NULL. The name can be changed through its own button only, as its input is read-only.
void WorkTimeCostWindowsTest::modificationKeepsAnEmptiedPriceAndRenames() {
    WindowTestEnv env([](TestDb& db) {
        db.run("INSERT INTO Bazismiktg (NEV, TIP, MEGYSEG, EGYSEGAR, ARFRDAT, FELVDAT) VALUES "
               "('Ács', 'Szakmunka', 'Óra', 1500.5, '2020.03.01', '2020.03.01'), "
               "('Kőműves', 'Szakmunka', 'Nap', 12000, '2020.03.01', '2020.03.01')");
        db.run("INSERT INTO Mitip (TIP) VALUES ('Szakmunka')");
    });
    ScriptedDialogsScope dlg;
    Windows w;
    TForm11& f = w.form11;
    QVERIFY(activate(&w.form9));
    // Modification works on the current record of the shared table, so the row has to be chosen
    // before the window is opened.
    QVERIFY(env.dm.tbl_Bazismiktg->locate("NEV", QStringLiteral("Ács")));

    dlg->modal([&](QDialog* d) {
        QVERIFY(activate(d));
        QCOMPARE(f.windowTitle(), QStringLiteral("Bázis munkaidő költségek módosítása:"));
        QCOMPARE(f.Label1->text(), QStringLiteral("Tárolt r. száma"));
        QCOMPARE(f.Label2->text(), QString("2"));
        QVERIFY(f.Edit1->isReadOnly());
        QCOMPARE(f.Edit1->text(), QStringLiteral("Ács"));
        QCOMPARE(f.ComboBox1->currentText(), QString("Szakmunka"));
        QCOMPARE(f.ComboBox3->currentText(), QStringLiteral("Óra"));
        // The stored 1500.5 is shown with a decimal comma, the form in which prices are typed.
        QCOMPARE(f.Edit2->text(), QString("1500,5"));

        // Renaming to the beginning of a stored name is refused with this catalogue's message.
        dlg->input(QStringLiteral("Kő"));
        press(f.SpeedButton1);
        QCOMPARE(dlg->texts(Kind::Message), QStringList{kDuplicate});
        // The refused rename must leave the current record with its old name.
        QCOMPARE(env.dm.tbl_Bazismiktg->fieldByName("NEV").asString(), QStringLiteral("Ács"));
        dlg->clear();
        dlg->input(QStringLiteral("Ácsmester"));
        press(f.SpeedButton1);
        QCOMPARE(dlg->texts(Kind::Message), QStringList{QStringLiteral("Név módosítva !")});

        dlg->clear();
        // The blank in Edit2 counts as empty, so the price stays 1500.5 while the unit and the
        // type change.
        fill(d, {{"Edit2", " "}, {"ComboBox3", "Nap"}, {"ComboBox1", QStringLiteral("Ácsmunka")}});
        press(f.BitBtn2);
        QCOMPARE(dlg->texts(), QStringList{QStringLiteral("Adatok tárolása megtörtént !")});
        QVERIFY(!d->isVisible());
    });
    press(w.form9.BitBtn3);
    // The second row must come through unchanged, which shows that the rename and the new values
    // reached the chosen row alone.
    QCOMPARE(env.db.column("SELECT CONCAT(NEV, '/', TIP, '/', MEGYSEG, '/', EGYSEGAR) FROM Bazismiktg ORDER BY AZ"),
             (QStringList{QStringLiteral("Ácsmester/Ácsmunka/Nap/1500.5"), QStringLiteral("Kőműves/Szakmunka/Nap/12000")}));
    // A type typed in during modification joins the list, as it does on entry.
    QCOMPARE(env.db.column("SELECT TIP FROM Mitip ORDER BY AZ"), (QStringList{"Szakmunka", QStringLiteral("Ácsmunka")}));
    QCOMPARE(f.Edit6->text(), QString());  // every input emptied, the dates too
}

// The search moves the current record and the deletion acts on it, so the two steps have to come
// in this order.
void WorkTimeCostWindowsTest::deleteAndSearch() {
    WindowTestEnv env([](TestDb& db) {
        db.run("INSERT INTO Bazismiktg (NEV) VALUES ('Villanyszerelő'), ('Ács'), ('Kőműves')");
    });
    ScriptedDialogsScope dlg;
    Windows w;
    TForm9& r = w.form9;
    QVERIFY(activate(&r));

    // One letter is enough: Kőműves is the one stored name that begins with K.
    dlg->input(QString("K"));
    press(r.SpeedButton1);
    QCOMPARE(dlg->shown[0].caption, QStringLiteral("Keresés:"));
    QCOMPARE(dlg->shown[0].text, QStringLiteral("Keresendő név:"));
    QCOMPARE(env.dm.tbl_Bazismiktg->fieldByName("NEV").asString(), QStringLiteral("Kőműves"));

    dlg->clear();
    // The yes for the confirmation has to be queued before the press, as the question is answered
    // during it.
    dlg->answer(true);
    press(r.BitBtn4);
    QCOMPARE(dlg->texts(), QStringList{QStringLiteral("Biztosan törölhető - Kőműves ?")});
    // Sorted by AZ, so the rows left appear in the order they were inserted and not in name order.
    QCOMPARE(env.db.column("SELECT NEV FROM Bazismiktg ORDER BY AZ"),
             (QStringList{QStringLiteral("Villanyszerelő"), QStringLiteral("Ács")}));
    QCOMPARE(r.Label2->text(), QString("2"));
}

QTEST_MAIN(WorkTimeCostWindowsTest)
#include "work_time_cost_windows_test.moc"
