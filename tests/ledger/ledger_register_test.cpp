// The registers of both ledgers, TForm15 (costs) and TForm18 (work-time costs): the grid, the
// counter, the search by use date and the removal of a booking with its correction of the totals.
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "data_grid.h"
#include "db_navigator.h"
#include "input_rules.h"
#include "ledger_env.h"

using namespace zormina;
using namespace zormina::test;
using Kind = ScriptedDialogs::Kind;

namespace {

// The tests compare this with the dialog's whole text, so its wording and spacing have to match
// the program's to the letter. The refused-removal test also uses it to recognise the moment at
// which to release its lock.
const QString kDeleteQuestion =
    QStringLiteral("Adatrekord nem törölhető (másik felhasználó zárolta) ! Megpróbáljuk újra ?");
const QString kPostQuestion =
    QStringLiteral("Adatok kiírása nem sikerült (másik felhasználó zárolta a táblát) ! Megpróbáljuk újra ?");

// Both "Módosítás" and "Törlés" answer with this text on an empty register, though in dialogs of
// different kinds.
QString emptyMessage(bool cost) {
    return cost ? QStringLiteral("Üres a projekt költség adattábla !")
                : QStringLiteral("Üres a projekt munkaidő költség adattábla !");
}

// Bookings of project Híd (totals as they left them) and one of a project that is not there.
void seedBookings(LedgerEnv& env) {
    // The totals fit the rows below: 127 + 100 = 227 gross for Cement and Homok, 50 for Kőműves,
    // 277 together. Kavics with its 70 is left out because its project has no row.
    env.db.run("INSERT INTO Project (NEV, AKTKTG, AKTMIKTG, AKTOSSZKTG) VALUES ('Híd', 227, 50, 277)");
    // The insertion order Cement, Homok, Kavics differs from the use date order Homok, Kavics,
    // Cement, so a register that did not sort would be noticed. Cement's use and recording dates
    // also differ, which keeps the two columns apart.
    env.db.run(
        "INSERT INTO PROJKTG (PROJNEV, NEV, ME, MENNY, EGYSAR, AFA, BRAR, FELHDAT, RDAT) VALUES "
        "('Híd', 'Cement', 'Kg', 1, 100, 27, 127, '2024.03.05', '2024.03.06'), "
        "('Híd', 'Homok', 'Kg', 1, 100, 0, 100, '2024.01.10', '2024.01.10'), "
        "('Nincs ilyen', 'Kavics', 'Kg', 1, 70, 0, 70, '2024.02.01', '2024.02.01')");
    // As the only work-time row it is current once the table is open, so a test can remove it
    // without selecting it first.
    env.db.run(
        "INSERT INTO Projmiktg (PROJNEV, NEV, TIP, MEGYSEG, MENNY, EGYSEGAR, AR, FELHDAT, RDAT) VALUES "
        "('Híd', 'Kőműves', 'Bér', 'Óra', 2, 25, 50, '2024.05.01', '2024.05.02')");
}

// Reads the record the table's cursor stands on, which is how the tests tell where a removal or a
// search left it.
QString currentName(Table& t) { return t.fieldByName("NEV").asString(); }

}  // namespace

// Every test builds its own LedgerEnv and so starts from a fresh database; only the temporary
// directory is shared. Seed rows go in before start(), which opens the tables. Rows written later
// go past the program and reach it only through a re-read. Dialog answers are queued before the
// button press that brings the dialogs up, and the texts shown are checked after it.
class LedgerRegisterTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test pairs this with the slot of the same name without "_data" and runs that slot once
    // for each row added here; renaming one of the two breaks the pair.
    void gridShowsTheBookings_data();
    void gridShowsTheBookings();
    void emptyTables_data();
    void emptyTables();
    void removalLowersTheTotals();
    void removalOfAWorkTimeCost();
    void removalOfABookingOfNoKnownProject();
    void answeringNoKeepsEverything();
    void refusedRemovalRetriesOrKeepsTheRow_data();
    void refusedRemovalRetriesOrKeepsTheRow();
    void removalOfARowDeletedMeanwhile();
    void removalOfARowDeletedMeanwhileFromALongRegister();
    void removalOfABookingWhoseProjectWasDeletedMeanwhile();
    void searchByUseDate_data();
    void searchByUseDate();
    void sameNamesAreTheSelectedRow();

private:
    // Lives as long as the test object, since the settings path and the current directory point
    // into it during every test.
    QTemporaryDir dir_;
};

// Qt Test calls this before the first test and runs none of them if a check here fails. The
// settings path is thus in place before any LedgerEnv is built.
void LedgerRegisterTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
    QVERIFY(QDir::setCurrent(dir_.path()));
}

void LedgerRegisterTest::gridShowsTheBookings_data() {
    QTest::addColumn<bool>("cost");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("hints");  // "Felvétel", "Módosítás", "Törlés"
    QTest::addColumn<QStringList>("firstRow");
    // Homok comes first by its use date although it was inserted second. The seed gives cost
    // bookings no type or category, so those two cells are expected as empty text.
    QTest::newRow("costs") << true << "Projekt költségek:"
                           << QStringList{"Felh. dátuma", "Projekt neve",  "Költség név", "Típus",
                                          "Kategória",    "Menny. egység", "Mennyiség",   "Egységár",
                                          "ÁFA",          "Bruttó ár",     "Rögz. dátuma"}
                           << QStringList{"Projekt költség adatok felvétele !",
                                          "Projekt költség adatok módosítása !",
                                          "Projekt költség adatok törlése !"}
                           << QStringList{"2024.01.10", "Híd", "Homok", "",    "",          "Kg",
                                          "1",          "100", "0",     "100", "2024.01.10"};
    // Ten columns instead of eleven: work-time costs have no "ÁFA" column, and the price is plain
    // "Ár".
    QTest::newRow("work-time costs") << false << "Projekt munkaidő költségek:"
                                     << QStringList{"Felh. dátuma", "Projekt neve", "Költség név",
                                                    "Típus",        "Kategória",    "Mérték egység",
                                                    "Mennyiség",    "Egységár",     "Ár",
                                                    "Rögz. dátuma"}
                                     << QStringList{"Projekt munkaidő költség adatok felvétele !",
                                                    "Projekt munkaidő költség adatok módosítása módosítása !",
                                                    "Projekt munkaidő költség adatok törlése !"}
                                     << QStringList{"2024.05.01", "Híd", "Kőműves", "Bér", "",
                                                    "Óra",        "2",   "25",      "50",  "2024.05.02"};
}

void LedgerRegisterTest::gridShowsTheBookings() {
    QFETCH(bool, cost);
    QFETCH(QString, caption);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, hints);
    QFETCH(QStringList, firstRow);
    LedgerEnv env;
    seedBookings(env);
    env.start();
    LedgerRegisterWindow* r = env.reg(cost);
    QVERIFY(activate(r));
    QCOMPARE(r->objectName(), cost ? QString("TForm15") : QString("TForm18"));
    QCOMPARE(r->windowTitle(), caption);
    QCOMPARE(r->Label2->text(), cost ? QString("3") : QString("1"));
    QCOMPARE(r->Label2->accessibleName(), QStringLiteral("Tárolt rekordok száma: ") + r->Label2->text());
    QCOMPARE(r->BitBtn2->toolTip(), hints[0]);
    QCOMPARE(r->BitBtn3->toolTip(), hints[1]);
    QCOMPARE(r->BitBtn4->toolTip(), hints[2]);
    QCOMPARE(r->SpeedButton1->toolTip(), QString("Keresés"));
    QCOMPARE(r->BitBtn1->toolTip(), QStringLiteral("Befejezés !"));

    // The cells are read through the model, so the check covers the text the grid is given,
    // whether or not a column is scrolled into view.
    QAbstractItemModel* m = r->DBGrid1->model();
    QStringList titles, cells;
    for (int c = 0; c < m->columnCount(); ++c) {
        titles << m->headerData(c, Qt::Horizontal).toString();
        cells << m->index(0, c).data().toString();
        // Texts left, dates, units and numbers centred, titles as their cells.
        const bool left = c >= 1 && c <= 4;
        // Columns 1 to 4 are project, cost name, type and category in both registers, so one range
        // serves both. Only the alignment of the titles is read here.
        const auto align = m->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
        QCOMPARE(bool(align & Qt::AlignHCenter), !left);
    }
    QCOMPARE(titles, columns);
    // In the order of the use date text, then the cost name.
    QCOMPARE(cells, firstRow);
    QVERIFY(!r->DBGrid1->horizontalHeader()->sectionsClickable());
    QCOMPARE(r->DBGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);

    // The navigator steps and re-reads; the counter stays as it was.
    for (DbNavigator::Button b : {DbNavigator::Insert, DbNavigator::Delete, DbNavigator::Edit,
                                  DbNavigator::Post, DbNavigator::Cancel})
        QVERIFY(!r->DBNavigator1->button(b)->isVisible());
    // The table behind the grid, used to work out the last row: 3 cost bookings give row 2, the
    // single work-time booking row 0.
    Table& t = cost ? env.costs() : env.workTimes();
    r->DBNavigator1->click(DbNavigator::Last);
    QCOMPARE(r->DBGrid1->currentIndex().row(), t.recordCount() - 1);
    // Deletes on the server behind the program's back, so only the Refresh click can bring the
    // change in. The table then goes from 3 to 2 records, or from 1 to 0, while the label keeps
    // its old number.
    env.db.run(cost ? "DELETE FROM PROJKTG WHERE NEV = 'Homok'" : "DELETE FROM Projmiktg");
    r->DBNavigator1->click(DbNavigator::Refresh);
    QCOMPARE(t.recordCount(), cost ? 2 : 0);
    QCOMPARE(r->Label2->text(), cost ? QString("3") : QString("1"));
}

void LedgerRegisterTest::emptyTables_data() {
    QTest::addColumn<bool>("cost");
    QTest::newRow("costs") << true;
    QTest::newRow("work-time costs") << false;
}

void LedgerRegisterTest::emptyTables() {
    QFETCH(bool, cost);
    LedgerEnv env;
    env.start();
    LedgerRegisterWindow* r = env.reg(cost);
    QVERIFY(activate(r));
    QCOMPARE(r->Label2->text(), QString("0"));
    // With no booking to modify, the message has to be the only dialog; an opened modification
    // window would be a failure.
    press(r->BitBtn3);
    QCOMPARE(env.dlg->texts(), QStringList{emptyMessage(cost)});
    QCOMPARE(env.dlg->shown[0].kind, Kind::Message);
    QCOMPARE(env.dlg->shown[0].caption, QString("Figyelem:"));

    // "Törlés" asks with an empty date and name; Yes says the table is empty, in the plain dialog.
    env.dlg->clear();
    env.dlg->answer(true);
    press(r->BitBtn4);
    // The question is built from the prompt, four spaces, the date, " - " and the name. With date
    // and name empty, five spaces remain before the dash and one after it.
    QCOMPARE(env.dlg->texts(),
             (QStringList{QStringLiteral("Biztosan törölhető ?     - "), emptyMessage(cost)}));
    QCOMPARE(env.dlg->shown[0].kind, Kind::Question);
    QCOMPARE(env.dlg->shown[1].kind, Kind::Info);
    // A removal that found nothing must not count down, or the label would show -1.
    QCOMPARE(r->Label2->text(), QString("0"));
}

void LedgerRegisterTest::removalLowersTheTotals() {
    LedgerEnv env;
    seedBookings(env);
    env.start();
    LedgerRegisterWindow* r = env.reg(true);
    QVERIFY(activate(r));
    // "Törlés" acts on the table's current record, so the cursor has to be on Cement before the
    // press.
    env.select(true, "Cement");
    env.dlg->answer(true);
    press(r->BitBtn4);
    QCOMPARE(env.dlg->texts(),
             (QStringList{QStringLiteral("Biztosan törölhető ?    2024.03.05 - Cement"), "Törölve !"}));
    QCOMPARE(env.dlg->shown[0].caption, QString("Figyelem:"));
    QCOMPARE(env.dlg->shown[1].kind, Kind::Info);
    QCOMPARE(r->Label2->text(), QString("2"));
    // Cement's gross price of 127 is taken off twice: 227 - 127 = 100 for the costs and 277 - 127
    // = 150 for the overall total. The work-time total of 50 is untouched.
    QCOMPARE(env.totals("Híd"), QString("100|50|150"));
    // The history row carries the new cost and overall totals and leaves the work-time total NULL,
    // because this removal did not change it. Its date is the day of the removal, not the use date
    // of the booking.
    QCOMPARE(env.history(), QStringList{QStringLiteral("Híd|100|NULL|150|") + todayText()});
    QCOMPARE(env.db.column("SELECT NEV FROM PROJKTG ORDER BY AZ"), (QStringList{"Homok", "Kavics"}));
    // The tables the removal touched were read again: the program holds what the server holds.
    QCOMPARE(env.costs().recordCount(), 2);
    // The fields are read from the current record, so the cursor is put on the project first.
    QVERIFY(env.dm.tbl_Project->locate("NEV", QStringLiteral("Híd"), {false, false}));
    QCOMPARE(env.dm.tbl_Project->fieldByName("AKTKTG").asFloat(), 100.0);
    QCOMPARE(env.dm.tbl_Projosszktg->recordCount(), 1);
}

void LedgerRegisterTest::removalOfAWorkTimeCost() {
    LedgerEnv env;
    seedBookings(env);
    env.start();
    LedgerRegisterWindow* r = env.reg(false);
    QVERIFY(activate(r));
    env.dlg->answer(true);
    press(r->BitBtn4);
    QCOMPARE(env.dlg->texts(),
             (QStringList{QStringLiteral("Biztosan törölhető ?    2024.05.01 - Kőműves"), "Törölve !"}));
    QCOMPARE(r->Label2->text(), QString("0"));
    // The mirror case: 50 - 50 gives 0, which must be stored as a number and not as NULL, and the
    // overall total falls to 277 - 50 = 227.
    QCOMPARE(env.totals("Híd"), QString("227|0|227"));
    // Here it is the cost total that stays NULL in the history, since only the work-time side
    // changed.
    QCOMPARE(env.history(), QStringList{QStringLiteral("Híd|NULL|0|227|") + todayText()});
    QCOMPARE(env.count("PROJKTG"), 3);
}

void LedgerRegisterTest::removalOfABookingOfNoKnownProject() {
    LedgerEnv env;
    seedBookings(env);
    env.start();
    LedgerRegisterWindow* r = env.reg(true);
    QVERIFY(activate(r));
    env.select(true, "Kavics");
    env.dlg->answer(true);
    press(r->BitBtn4);
    // The missing project is reported but does not stop the removal: the notice comes between the
    // question and the confirmation, and the booking still goes.
    QCOMPARE(env.dlg->texts(), (QStringList{QStringLiteral("Biztosan törölhető ?    2024.02.01 - Kavics"),
                                            "Nem található a projekt adatrekordja !", "Törölve !"}));
    QCOMPARE(env.dlg->shown[1].kind, Kind::Info);
    QCOMPARE(r->Label2->text(), QString("2"));
    QCOMPARE(env.db.column("SELECT NEV FROM PROJKTG ORDER BY AZ"), (QStringList{"Cement", "Homok"}));
    // With no project to correct, neither the totals of another project nor the history may
    // change.
    QCOMPARE(env.totals("Híd"), QString("227|50|277"));
    QCOMPARE(env.history(), QStringList());
}

void LedgerRegisterTest::answeringNoKeepsEverything() {
    LedgerEnv env;
    seedBookings(env);
    env.start();
    LedgerRegisterWindow* r = env.reg(true);
    QVERIFY(activate(r));
    env.select(true, "Homok");
    env.dlg->answer(false);
    press(r->BitBtn4);
    QCOMPARE(env.dlg->texts().size(), 1);
    // Declining must also leave the cursor alone, so that the user is still on the row the
    // question was about.
    QCOMPARE(currentName(env.costs()), QString("Homok"));
    QCOMPARE(r->Label2->text(), QString("3"));
    QCOMPARE(env.count("PROJKTG"), 3);
    QCOMPARE(env.totals("Híd"), QString("227|50|277"));
    QCOMPARE(env.history(), QStringList());
}

// The two locks stop a removal at different writes, the delete of the booking and the update of
// the project. The test body is the same for both because the outcome must be the same: either
// everything happens or nothing does.
void LedgerRegisterTest::refusedRemovalRetriesOrKeepsTheRow_data() {
    QTest::addColumn<QString>("lock");      // what another workstation holds
    QTest::addColumn<QString>("question");  // the question of the write refused
    QTest::newRow("the booking: it cannot be deleted")
        << "SELECT * FROM PROJKTG WHERE NEV = 'Cement' FOR UPDATE" << kDeleteQuestion;
    // Here the booking itself is not locked, so its row must still be there after giving up
    // although only the project's write was refused.
    QTest::newRow("the project: its totals cannot be written")
        << "SELECT * FROM Project FOR UPDATE" << kPostQuestion;
}

void LedgerRegisterTest::refusedRemovalRetriesOrKeepsTheRow() {
    QFETCH(QString, lock);
    QFETCH(QString, question);
    LedgerEnv env;
    seedBookings(env);
    env.start();
    LedgerRegisterWindow* r = env.reg(true);
    QVERIFY(activate(r));
    env.select(true, "Cement");
    // Declared after env and therefore destroyed before it, so this connection is closed before
    // the test's database object goes.
    Workstation other(env.db);
    other.begin();
    other.run(lock);
    // Refused, given up: the row stays and nothing else happens.
    env.dlg->answer({true, false});
    // Of the two queued answers the first, Yes, confirms the removal; the second, No, declines the
    // retry after the refusal.
    press(r->BitBtn4);
    QCOMPARE(env.dlg->texts(),
             (QStringList{QStringLiteral("Biztosan törölhető ?    2024.03.05 - Cement"), question}));
    QCOMPARE(env.costs().recordCount(), 3);
    QCOMPARE(currentName(env.costs()), QString("Cement"));
    QCOMPARE(r->Label2->text(), QString("3"));
    // This transaction only took locks, so committing it changes no row, and the checks below show
    // what the register itself did.
    other.commit();
    QCOMPARE(env.count("PROJKTG"), 3);
    QCOMPARE(env.totals("Híd"), QString("227|50|277"));
    QCOMPARE(env.history(), QStringList());

    // Refused once, the lock goes, Yes: removed once, with its correction.
    env.dlg->clear();
    // The commit above released the lock, so it has to be taken again for the second round.
    other.begin();
    other.run(lock);
    env.dlg->answer({true, true});
    // Frees the lock only when the retry question appears. Committing already at the removal
    // question would let the first try succeed, and the retry path would not be tested.
    env.dlg->onQuestion = [&](const QString& text) {
        if (text == question) other.commit();
    };
    press(r->BitBtn4);
    // The handler refers to local variables of this test, so it is taken out as soon as the press
    // is over.
    env.dlg->onQuestion = nullptr;
    QCOMPARE(env.dlg->texts().mid(1), (QStringList{question, "Törölve !"}));
    QCOMPARE(env.count("PROJKTG"), 2);
    QCOMPARE(env.totals("Híd"), QString("100|50|150"));
    // The refused try must leave no history row behind: one removal, one row, however many tries
    // it took.
    QCOMPARE(env.history().size(), 1);
    QCOMPARE(r->Label2->text(), QString("2"));
    QCOMPARE(env.costs().recordCount(), 2);
    QCOMPARE(env.dm.tbl_Projosszktg->recordCount(), 1);
}

void LedgerRegisterTest::removalOfARowDeletedMeanwhile() {
    LedgerEnv env;
    seedBookings(env);
    env.start();
    LedgerRegisterWindow* r = env.reg(true);
    QVERIFY(activate(r));
    env.select(true, "Cement");
    // The program still holds Cement as its current row, so the press tries to delete a booking
    // the server no longer has.
    env.db.run("DELETE FROM PROJKTG WHERE NEV = 'Cement'");
    env.dlg->answer(true);
    press(r->BitBtn4);
    QCOMPARE(env.dlg->texts().mid(1), QStringList{LedgerRegisterWindow::removalRowGoneMessage()});
    // Whoever deleted the row did not correct the totals here, and this removal must not do so
    // either, because it removed nothing itself.
    QCOMPARE(env.totals("Híd"), QString("227|50|277"));
    QCOMPARE(env.history(), QStringList());
    // The grid shows the table as it is now.
    QCOMPARE(env.costs().recordCount(), 2);
    // Unlike the navigator's Refresh, this path brings the counter up to date as well, from 3 to
    // 2.
    QCOMPARE(r->Label2->text(), QString("2"));
}

void LedgerRegisterTest::removalOfARowDeletedMeanwhileFromALongRegister() {
    // As above, in a register longer than a re-read counts on the server: the row removed with the
    // mariadb client (no journal entry tells of it) leaves the register all the same.
    LedgerEnv env;
    seedBookings(env);
    // seq_1_to_20500 is a virtual table of MariaDB's Sequence engine that yields one row per
    // number, so a single statement makes 20500 bookings. With the three seeded ones the register
    // holds 20503.
    env.db.run(
        "INSERT INTO PROJKTG (PROJNEV, NEV, ME, MENNY, EGYSAR, AFA, BRAR, FELHDAT, RDAT) SELECT 'Nincs "
        "ilyen', "
        "CONCAT('Tétel ', LPAD(seq, 5, '0')), 'Kg', 1, 1, 0, 1, '2023.01.01', '2023.01.01' FROM "
        "seq_1_to_20500");
    env.start();
    LedgerRegisterWindow* r = env.reg(true);
    QVERIFY(activate(r));
    QCOMPARE(env.costs().recordCount(), 20503);
    env.select(true, "Cement");
    env.db.run("DELETE FROM PROJKTG WHERE NEV = 'Cement'");
    env.dlg->answer(true);
    press(r->BitBtn4);
    QCOMPARE(env.dlg->texts().mid(1), QStringList{LedgerRegisterWindow::removalRowGoneMessage()});
    QCOMPARE(env.totals("Híd"), QString("227|50|277"));
    // The grid shows the table as it is now.
    QCOMPARE(env.costs().recordCount(), 20502);
    QCOMPARE(r->Label2->text(), QString("20502"));
    // The count alone could also be right if some other row had been dropped, so Cement itself is
    // looked for.
    QVERIFY(!env.costs().locate("NEV", "Cement", {false, false}));
}

void LedgerRegisterTest::removalOfABookingWhoseProjectWasDeletedMeanwhile() {
    // Another workstation deletes the project: its bookings are removed as bookings of no known
    // project, at the first try and at every one after it.
    LedgerEnv env;
    seedBookings(env);
    env.start();
    LedgerRegisterWindow* r = env.reg(true);
    QVERIFY(activate(r));
    env.db.run("DELETE FROM Project WHERE NEV = 'Híd'");
    for (const QString name : {"Cement", "Homok"}) {
        env.dlg->clear();
        env.select(true, name);
        // Read before the press, because the removal moves the cursor off this booking.
        const QString useDate = env.costs().fieldByName("FELHDAT").asString();
        env.dlg->answer(true);
        press(r->BitBtn4);
        QCOMPARE(env.dlg->texts(),
                 (QStringList{QStringLiteral("Biztosan törölhető ?    ") + useDate + " - " + name,
                              "Nem található a projekt adatrekordja !", "Törölve !"}));
        QCOMPARE(env.dlg->shown[1].kind, Kind::Info);
    }
    QCOMPARE(env.db.column("SELECT NEV FROM PROJKTG"), QStringList{"Kavics"});
    QCOMPARE(env.history(), QStringList());
    QCOMPARE(r->Label2->text(), QString("1"));
    // The project was deleted on the server only; an empty table here shows that the removals read
    // the projects again.
    QCOMPARE(env.dm.tbl_Project->recordCount(), 0);
}

// An optional without a value stands for the cancelled input dialog, which is distinct from a text
// that matches nothing, though both lead to the first row.
void LedgerRegisterTest::searchByUseDate_data() {
    QTest::addColumn<std::optional<QString>>("input");
    QTest::addColumn<QString>("found");  // the cost name of the row made current
    // Part of a date is enough: "2024.03" finds "2024.03.05".
    QTest::newRow("month") << std::optional<QString>("2024.03") << "Cement";
    QTest::newRow("whole date") << std::optional<QString>("2024.02.01") << "Kavics";
    QTest::newRow("letter case ignored") << std::optional<QString>("X") << "Tégla";
    QTest::newRow("no such date: first row") << std::optional<QString>("2030") << "Homok";
    QTest::newRow("cancelled: first row") << std::optional<QString>() << "Homok";
}

void LedgerRegisterTest::searchByUseDate() {
    QFETCH(std::optional<QString>, input);
    QFETCH(QString, found);
    LedgerEnv env;
    seedBookings(env);
    // A use date that starts with a letter gives the case test something to match: "X" has to find
    // "x2023". It sorts after the digits, so Homok stays the first row.
    env.db.run("INSERT INTO PROJKTG (PROJNEV, NEV, FELHDAT) VALUES ('Híd', 'Tégla', 'x2023')");
    env.start();
    LedgerRegisterWindow* r = env.reg(true);
    QVERIFY(activate(r));
    // Starting on Cement makes the "first row" cases meaningful, since the cursor has to move to
    // reach Homok.
    env.select(true, "Cement");
    env.dlg->input(input);
    press(r->SpeedButton1);
    QCOMPARE(env.dlg->shown.size(), 1);
    QCOMPARE(env.dlg->shown[0].kind, Kind::Input);
    QCOMPARE(env.dlg->shown[0].caption, QString("Keresés:"));
    QCOMPARE(env.dlg->shown[0].text, QString("Felhaszn. dátum : "));
    QCOMPARE(currentName(env.costs()), found);
    // The grid's selection must follow the table's cursor; both count from 0.
    QCOMPARE(r->DBGrid1->currentIndex().row(), env.costs().recNo());
}

void LedgerRegisterTest::sameNamesAreTheSelectedRow() {
    LedgerEnv env;
    env.db.run("INSERT INTO Project (NEV, AKTKTG, AKTOSSZKTG) VALUES ('Híd', 30, 30)");
    // Both rows agree in project, cost name and use date. Only the price and the text in RDAT tell
    // them apart, and RDAT serves as the label in the checks.
    env.db.run(
        "INSERT INTO PROJKTG (PROJNEV, NEV, BRAR, FELHDAT, RDAT) VALUES "
        "('Híd', 'Cement', 10, '2024.03.05', 'első'), ('Híd', 'Cement', 20, '2024.03.05', 'második')");
    env.start();
    LedgerRegisterWindow* r = env.reg(true);
    QVERIFY(activate(r));
    // The second row is chosen on purpose: a removal that looked the booking up by its name and
    // date could hit the first one instead.
    QVERIFY(env.costs().locate("RDAT", QStringLiteral("második"), {false, false}));
    env.dlg->answer(true);
    press(r->BitBtn4);
    QCOMPARE(env.db.column("SELECT RDAT FROM PROJKTG"), QStringList{QStringLiteral("első")});
    // 30 - 20 = 10, so the price taken off is that of the selected row; removing the other one
    // would have left 20.
    QCOMPARE(env.totals("Híd"), QString("10|NULL|10"));

    // The modification window changes the selected one of two alike rows.
    env.db.run(
        "INSERT INTO PROJKTG (PROJNEV, NEV, BRAR, FELHDAT, RDAT) VALUES "
        "('Híd', 'Cement', 20, '2024.03.05', 'harmadik')");
    // Sets the totals by hand to match the two rows now present, 10 + 20 = 30.
    env.db.run("UPDATE Project SET AKTKTG = 30, AKTOSSZKTG = 30");
    // The new row and the totals were written past the program, so both tables are re-read before
    // the row can be located and the correction can start from 30.
    env.costs().refresh();
    env.dm.tbl_Project->refresh();
    QVERIFY(env.costs().locate("RDAT", QStringLiteral("harmadik"), {false, false}));
    env.dlg->clear();
    env.inModification([&](BookingWindow* w) {
        // The price shown proves that the window loaded the selected row, since its twin costs 10.
        QCOMPARE(w->Edit9->text(), QString("20"));
        w->Edit9->setText("25");
        press(w->BitBtn2);
    });
    QCOMPARE(env.db.column("SELECT CONCAT(RDAT, '/', BRAR) FROM PROJKTG ORDER BY AZ"),
             (QStringList{QStringLiteral("első/10"), QStringLiteral("harmadik/25")}));
    // The change replaces the old price by the new one in the totals: 30 - 20 + 25 = 35.
    QCOMPARE(env.totals("Híd"), QString("35|NULL|35"));
}

// Supplies main() with the application object the windows need. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(LedgerRegisterTest)
#include "ledger_register_test.moc"
