// The project register TForm12: counter, grid, search, deletion, and its entry and modification
// windows.
#include <QAbstractButton>
#include <QDir>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "data_grid.h"
#include "db_navigator.h"
#include "date_text_picker.h"
#include "project_env.h"

using namespace zormina;
using zormina::test::ProjectEnv;
using zormina::test::typeInto;
using Kind = ScriptedDialogs::Kind;

// Drives the register window against a real server: a test seeds rows, starts a ProjectEnv,
// presses buttons as a user would, then compares three places, namely the windows, the log of
// scripted dialogs and the stored rows. Answers to dialogs have to be queued before the press,
// because the dialogs open and close while the press is still being handled. Seeding comes before
// start(), which opens the tables. Every test builds its own ProjectEnv, so no rows or selections
// pass from one to another; they share only the temporary directory.
class ProjectRegisterTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void emptyTable();
    void gridListsProjectsInNameOrder();
    void controlsAreNamed();
    void searchSelectsByTheBeginningOfTheName_data();
    void searchSelectsByTheBeginningOfTheName();
    void deleteAsksAndLeavesTheBookings();
    void refusedDeleteKeepsRowAndCounter();
    void rowDeletedMeanwhileLeavesTheRegister();
    void entryAndModificationOpenFromTheRegister();

private:
    // Holds the ini file and is the working directory; as a member it lasts until the last test
    // has run, and its destructor removes it.
    QTemporaryDir dir_;
};

// Qt Test calls this slot before the others, so ZORMINA_INI and the working directory point into
// the temporary directory before the first ProjectEnv exists. A failed check here keeps the
// remaining tests from running.
void ProjectRegisterTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
    QVERIFY(QDir::setCurrent(dir_.path()));
}

void ProjectRegisterTest::emptyTable() {
    ProjectEnv env;
    env.start();
    QCOMPARE(env.reg->windowTitle(), QString("Projektek:"));
    QCOMPARE(env.reg->Label2->text(), QString("0"));
    // Modification and deletion both need a current row; without one each press must end in this
    // single message, with no question asked and no window opened.
    for (QPushButton* b : {env.reg->BitBtn3, env.reg->BitBtn4}) {
        // Forgets the previous button's message, so that the size check counts the dialogs of this
        // press alone.
        env.dlg->clear();
        ProjectEnv::press(b);
        QCOMPARE(env.dlg->shown.size(), 1);
        QCOMPARE(env.dlg->shown[0].kind, Kind::Message);
        QCOMPARE(env.dlg->shown[0].caption, QString("Figyelem:"));
        QCOMPARE(env.dlg->shown[0].text, QString("Üres a project adattábla !"));
    }
}

void ProjectRegisterTest::gridListsProjectsInNameOrder() {
    ProjectEnv env;
    // Stored out of name order, with a missing amount, a zero, fractions and a large whole number,
    // so that sorting and number formatting both show.
    env.db.run("INSERT INTO Project (NEV, TERVKTG, AKTOSSZKTG, LEIRAS) VALUES ('Kert', 12.5, 0, 'x'), "
               "('Ház', NULL, 1000000, 'y'), ('Ablak', 3, 0.25, 'z')");
    env.start();
    QCOMPARE(env.reg->Label2->text(), QString("3"));
    QAbstractItemModel* m = env.reg->DBGrid1->model();
    QStringList captions;
    // The order of the captions fixes the column numbers used below: 3 is "Helyszin", 6 is "Terv.
    // ktg." (TERVKTG) and 11 is "Akt. össz. ktg." (AKTOSSZKTG).
    for (int c = 0; c < m->columnCount(); ++c) captions << m->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(captions, (QStringList{"Projekt neve", "Tárgy", "Típus", "Helyszin", "T. ind. dátum", "T. záró dátum",
                                    "Terv. ktg.", "Terv. mi. ktg.", "Terv. össz. ktg.", "Akt. ktg.", "Akt. mi. ktg",
                                    "Akt. össz. ktg."}));
    QStringList names, planned, actual;
    for (int r = 0; r < m->rowCount(); ++r) {
        names << m->index(r, 0).data().toString();
        planned << m->index(r, 6).data().toString();
        actual << m->index(r, 11).data().toString();
    }
    QCOMPARE(names, (QStringList{"Ablak", "Ház", "Kert"}));
    // In name order: Ablak's 3 has no decimals added, Ház's NULL is an empty cell and not "0", and
    // Kert's 12.5 gets a decimal comma.
    QCOMPARE(planned, (QStringList{"3", "", "12,5"}));
    // A stored 0 does show as "0", unlike NULL, and 1000000 has no thousands separators.
    QCOMPARE(actual, (QStringList{"0,25", "1000000", "0"}));
    // The mask drops the vertical bits, so only the horizontal alignment is compared.
    QCOMPARE(m->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
             Qt::AlignLeft);
    QCOMPARE(m->index(0, 3).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
             Qt::AlignHCenter);
    QVERIFY(!(m->flags(m->index(0, 0)) & Qt::ItemIsEditable));

    // The navigator steps through the rows; the grid follows.
    DbNavigator* nav = env.reg->DBNavigator1;
    // isVisibleTo(nav) tells whether the button itself was hidden, whatever the state of the
    // windows around it.
    QVERIFY(nav->button(DbNavigator::Refresh)->isVisibleTo(nav));
    QVERIFY(!nav->button(DbNavigator::Insert)->isVisibleTo(nav));
    QVERIFY(!nav->button(DbNavigator::Delete)->isVisibleTo(nav));
    // Three rows: Last goes to index 2 (Kert) and Prior back to 1 (Ház). Both the table's record
    // and the grid's current row are checked, since they have to move together.
    nav->click(DbNavigator::Last);
    QCOMPARE(env.reg->DBGrid1->currentIndex().row(), 2);
    nav->click(DbNavigator::Prior);
    QCOMPARE(env.projects().fieldByName("NEV").asString(), QString("Ház"));
    QCOMPARE(env.reg->DBGrid1->currentIndex().row(), 1);
}

void ProjectRegisterTest::controlsAreNamed() {
    ProjectEnv env;
    env.start();
    // findChild() looks controls up by object name, so these strings must match the names set in
    // the windows. SpeedButton1 is listed for the register and the modification window, but not
    // for the entry window.
    const QList<std::pair<QWidget*, QStringList>> windows = {
        {env.reg.get(),
         {"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4", "DBNavigator1", "SpeedButton1", "Label2", "DBGrid1"}},
        {env.entry.get(),
         {"BitBtn1", "BitBtn2", "BitBtn3", "Label2", "Edit1", "Edit2", "ComboBox1", "Edit3", "Edit6", "Edit7", "Edit8",
          "Edit9", "Edit10", "Edit11", "DateTimePicker1", "DateTimePicker2", "Memo1"}},
        {env.modification.get(),
         {"BitBtn1", "BitBtn2", "BitBtn3", "SpeedButton1", "Label2", "Edit1", "Edit2", "ComboBox1", "Edit3", "Edit6",
          "Edit7", "Edit8", "Edit9", "Edit10", "Edit11", "DateTimePicker1", "DateTimePicker2", "Memo1"}},
    };
    for (const auto& [window, names] : windows) {
        for (const QString& name : names) {
            auto* w = window->findChild<QWidget*>(name);
            // The failure text gives window and control, as a bare check inside the loop would not
            // tell which name was missing.
            QVERIFY2(w, qPrintable(window->objectName() + "." + name));
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(window->objectName() + "." + name));
        }
    }
    QVERIFY(!env.entry->findChild<QWidget*>("SpeedButton1"));
    QCOMPARE(env.modification->SpeedButton1->text(), QString("N"));
    QVERIFY(env.modification->SpeedButton1->font().bold());
    QCOMPARE(env.reg->SpeedButton1->toolTip(), QString("Keresés"));
    QCOMPARE(env.reg->SpeedButton1->statusTip(), QString("Adatok keresése név alapján !"));
    QCOMPARE(env.entry->ComboBox1->accessibleName(), QString("Típus"));
    QCOMPARE(env.entry->Memo1->accessibleName(), QString("Leírás"));
    QCOMPARE(env.entry->DateTimePicker2->accessibleName(), QString("Tervezett záró dátum"));
}

// "Ház" begins two of the names and must find the shorter one, which comes first in name order;
// "Házf" fits only the longer. A search that finds nothing, or is cancelled, ends on Ablak, the
// first row, not on the row selected before.
void ProjectRegisterTest::searchSelectsByTheBeginningOfTheName_data() {
    QTest::addColumn<QString>("typed");  // "<cancel>" cancels the dialog
    QTest::addColumn<QString>("selected");
    QTest::newRow("whole name") << "Ház" << "Ház";
    QTest::newRow("beginning") << "Házf" << "Házfelújítás";
    QTest::newRow("letter case counts") << "ház" << "Ablak";
    QTest::newRow("no match") << "Zsomboly" << "Ablak";
    QTest::newRow("cancelled") << "<cancel>" << "Ablak";
}

void ProjectRegisterTest::searchSelectsByTheBeginningOfTheName() {
    QFETCH(QString, typed);
    QFETCH(QString, selected);
    ProjectEnv env;
    env.db.run("INSERT INTO Project (NEV) VALUES ('Kert'), ('Házfelújítás'), ('Ház'), ('Ablak')");
    env.start();
    // Kert is the expected result of no data row, so each case passes only if the search really
    // moved the selection.
    env.select("Kert");
    // An empty optional stands for a cancelled dialog, which differs from an empty text typed in.
    env.dlg->input(typed == "<cancel>" ? std::nullopt : std::optional<QString>(typed));
    ProjectEnv::press(env.reg->SpeedButton1);
    QCOMPARE(env.dlg->shown.size(), 1);
    QCOMPARE(env.dlg->shown[0].kind, Kind::Input);
    QCOMPARE(env.dlg->shown[0].caption, QString("Keresés:"));
    QCOMPARE(env.dlg->shown[0].text, QString("Keresendő név:"));
    QCOMPARE(env.projects().fieldByName("NEV").asString(), selected);
    QCOMPARE(env.reg->DBGrid1->currentIndex().data().toString(), selected);
}

void ProjectRegisterTest::deleteAsksAndLeavesTheBookings() {
    ProjectEnv env;
    env.db.run("INSERT INTO Project (NEV) VALUES ('Ház'), ('Kert')");
    env.db.run("INSERT INTO PROJKTG (PROJNEV, NEV, BRAR) VALUES ('Ház', 'Cement', 127)");
    env.db.run("INSERT INTO Projmiktg (PROJNEV, NEV, AR) VALUES ('Ház', 'Kőműves', 5000)");
    env.db.run("INSERT INTO Projosszktg (PROJNEV, AKTKTG, AKTMIKTG, AKTOSSZKTG, FELHDAT) "
               "VALUES ('Ház', 127, 5000, 5127, '2024.05.10')");
    env.start();
    env.select("Ház");

    // First round: the question is declined, so the rows, the counter and the selection must all
    // stay as they were.
    env.dlg->answer(false);
    ProjectEnv::press(env.reg->BitBtn4);
    QCOMPARE(env.dlg->texts(), QStringList{"Biztosan törölhető - Ház ?"});
    QCOMPARE(env.dlg->shown[0].kind, Kind::Question);
    QCOMPARE(env.dlg->shown[0].caption, QString("Figyelem:"));
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Project").toInt(), 2);
    QCOMPARE(env.reg->Label2->text(), QString("2"));
    QCOMPARE(env.projects().fieldByName("NEV").asString(), QString("Ház"));

    // A row stored elsewhere shows after the re-read that follows a deletion.
    env.db.run("INSERT INTO Project (NEV) VALUES ('Zárt kert')");
    // Drops the first round's question, so that texts() below holds only what the second press
    // asks.
    env.dlg->clear();
    env.dlg->answer(true);
    ProjectEnv::press(env.reg->BitBtn4);
    QCOMPARE(env.dlg->texts(), QStringList{"Biztosan törölhető - Ház ?"});
    QCOMPARE(env.db.column("SELECT NEV FROM Project ORDER BY NEV"), (QStringList{"Kert", "Zárt kert"}));
    // Two rows, less Ház, plus the one stored elsewhere, makes 2 again. The counter alone would
    // therefore not prove the deletion; the names read from the server do.
    QCOMPARE(env.reg->Label2->text(), QString("2"));
    QCOMPARE(env.reg->DBGrid1->model()->rowCount(), 2);
    // The cost tables refer to the project by name in PROJNEV. Their rows must outlive the project
    // with their values unchanged.
    QCOMPARE(env.db.column("SELECT CONCAT(PROJNEV, '/', NEV, '/', BRAR) FROM PROJKTG"), QStringList{"Ház/Cement/127"});
    QCOMPARE(env.db.column("SELECT CONCAT(PROJNEV, '/', NEV, '/', AR) FROM Projmiktg"), QStringList{"Ház/Kőműves/5000"});
    QCOMPARE(env.db.column("SELECT CONCAT(PROJNEV, '/', AKTOSSZKTG, '/', FELHDAT) FROM Projosszktg"),
             QStringList{"Ház/5127/2024.05.10"});
}

void ProjectRegisterTest::refusedDeleteKeepsRowAndCounter() {
    ProjectEnv env;
    env.db.run("INSERT INTO Project (NEV) VALUES ('Ház'), ('Kert')");
    env.start();
    env.select("Kert");
    QSqlDatabase other = env.db.other();
    QSqlQuery lock(other);
    // A WRITE lock held by a second connection keeps every other session from the table, so the
    // program's DELETE is refused.
    QVERIFY(lock.exec("LOCK TABLES Project WRITE"));
    // Taken in order: yes to the deletion, then no to the retry. A second yes would try again
    // against a lock that is still held.
    env.dlg->answer({true, false});
    ProjectEnv::press(env.reg->BitBtn4);
    // Must come before the COUNT below, because the lock shuts out other connections' reads as
    // well as their writes.
    QVERIFY(lock.exec("UNLOCK TABLES"));
    QCOMPARE(env.dlg->texts(), (QStringList{"Biztosan törölhető - Kert ?",
                                            "Adatrekord nem törölhető (másik felhasználó zárolta) ! Megpróbáljuk újra ?"}));
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Project").toInt(), 2);
    QCOMPARE(env.reg->Label2->text(), QString("2"));
    QCOMPARE(env.reg->DBGrid1->model()->rowCount(), 2);
    QCOMPARE(env.projects().fieldByName("NEV").asString(), QString("Kert"));
}

// Runs the same loss twice, first through the modification window and then through deletion. Each
// pass has its own database, as the first one already removes Ház.
void ProjectRegisterTest::rowDeletedMeanwhileLeavesTheRegister() {
    const QString gone = QStringLiteral("A rekordot időközben egy másik felhasználó törölte.");
    for (const bool removal : {false, true}) {
        ProjectEnv env;
        env.db.run("INSERT INTO Project (NEV, HELYSZIN) VALUES ('Ház', 'Pécs'), ('Kert', 'Győr')");
        env.start();
        // Selected while the row still exists, so the register goes on holding a record that the
        // server no longer has.
        env.select("Ház");
        // Another workstation removes the row (with the mariadb client: no journal entry tells of it).
        env.db.run("DELETE FROM Project WHERE NEV = 'Ház'");
        QStringList expected;
        if (removal) {
            env.dlg->answer(true);
            ProjectEnv::press(env.reg->BitBtn4);
            expected = QStringList{"Biztosan törölhető - Ház ?", gone};
        } else {
            env.inModification([&](TForm14* w) {
                typeInto(w->Edit3, "Szeged");
                ProjectEnv::press(w->BitBtn2);
                // A second press finds no row to store, instead of failing the same way again.
                ProjectEnv::press(w->BitBtn2);
                // A failed store must not throw away what the user typed.
                QCOMPARE(w->Edit3->text(), QString("Szeged"));
            });
            expected = QStringList{gone, "Nem található az eredeti rekord !"};
        }
        QVERIFY2(env.dlg->texts() == expected, qPrintable(env.dlg->texts().join(" / ")));
        // The register stops showing the row that is gone.
        QCOMPARE(env.reg->DBGrid1->model()->rowCount(), 1);
        QCOMPARE(env.reg->DBGrid1->model()->index(0, 0).data().toString(), QString("Kert"));
        // Kert must keep Győr: neither the refused change ("Szeged") nor the deletion may land on
        // the one row left.
        QCOMPARE(env.db.column("SELECT CONCAT(NEV, '|', HELYSZIN) FROM Project"), QStringList{"Kert|Győr"});
    }
}

void ProjectRegisterTest::entryAndModificationOpenFromTheRegister() {
    ProjectEnv env;
    env.db.run("INSERT INTO Project (NEV, HELYSZIN) VALUES ('Ház', 'Pécs'), ('Kert', 'Győr')");
    env.start();
    env.inEntry([&](TForm13* w) {
        QVERIFY(w->isModal());
        typeInto(w->Edit1, "Ablakcsere");
        ProjectEnv::press(w->BitBtn2);
        // Checked while the entry window is still open: the register counts the new row (2 + 1) on
        // storing, not on closing.
        QCOMPARE(env.reg->Label2->text(), QString("3"));
        ProjectEnv::press(w->BitBtn1);  // "Befejezés"
        QVERIFY(!w->isVisible());
    });
    QCOMPARE(env.dlg->shown[0].kind, Kind::Modal);
    QCOMPARE(env.dlg->shown[0].text, QString("TForm13"));
    QCOMPARE(env.reg->Label2->text(), QString("3"));
    // The new row is the selected one.
    QCOMPARE(env.reg->DBGrid1->currentIndex().data().toString(), QString("Ablakcsere"));

    // A click on a row of the grid selects the project the modification window opens on.
    DbGrid* grid = env.reg->DBGrid1;
    // With Ablakcsere added the order is Ablakcsere, Ház, Kert, so Kert is row 2. The click goes
    // to column 3, not to the name, since any cell should select its row.
    const QModelIndex kert = grid->model()->index(2, 3);
    QCOMPARE(grid->model()->index(2, 0).data().toString(), QString("Kert"));
    // visualRect() is in viewport coordinates, so the click has to be sent to the viewport and not
    // to the grid itself.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(kert).center());
    env.dlg->clear();
    env.inModification([&](TForm14* w) {
        QCOMPARE(w->Edit1->text(), QString("Kert"));
        QCOMPARE(w->Edit3->text(), QString("Győr"));
        QCOMPARE(w->Label2->text(), QString("3"));
    });
    QCOMPARE(env.dlg->shown[0].text, QString("TForm14"));
    // The script pressed nothing, so merely opening the modification window must leave the stored
    // row alone.
    QCOMPARE(env.db.scalar("SELECT HELYSZIN FROM Project WHERE NEV = 'Kert'").toString(), QString("Győr"));
}

// Supplies main() with the QApplication that widgets need. The class is declared in a .cpp with
// Q_OBJECT, so its moc output has to be included after it, or linking fails.
QTEST_MAIN(ProjectRegisterTest)
#include "project_register_test.moc"
