// The booking windows under the README's accounts: a clerk books, changes and removes, and cannot
// touch the journal; a reader is told kindly what it may not do, and nothing of a store is kept.
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include "accounts.h"
#include "ledger_env.h"

using namespace zormina;
using namespace zormina::test;

namespace {

const QString kStored = QStringLiteral("Adatok tárolása megtörtént !");

// Connects the data module as the account of role and opens the tables, then makes the windows.
void startAs(LedgerEnv& env, Accounts& accounts, Accounts::Role role) {
    // Takes the place of env.start() in these tests. The account is set after configure(), so it
    // is the one used for connecting, and the tables are opened before the windows are made.
    Connection& c = *env.dm.UniConnection2;
    env.db.configure(c);
    c.username = accounts.user(role);
    c.password = accounts.password();
    c.connect();
    for (Table* t : env.dm.serverTables()) t->open();
    env.createWindows();
}

void seed(LedgerEnv& env) {
    // The total of 10 is the amount of the one booking, Homok, so the sums checked later start
    // from a consistent state.
    env.db.run("INSERT INTO Project (NEV, AKTKTG, AKTOSSZKTG) VALUES ('Híd', 10, 10)");
    env.db.run(
        "INSERT INTO PROJKTG (PROJNEV, NEV, MENNY, EGYSAR, AFA, BRAR, FELHDAT, RDAT) VALUES "
        "('Híd', 'Homok', 1, 10, 0, 10, '2024.03.05', '2024.03.05')");
}

void book(LedgerEnv& env, const QString& cost, const QString& price) {
    env.inEntry([&](BookingWindow* w) {
        typeInto(w->ComboBox2, "Híd");
        typeInto(w->ComboBox3, cost);
        typeInto(w->Edit6, "1");
        typeInto(w->Edit7, price);
        typeInto(w->Edit8, "0");
        // The first button stores, the second leaves the window. For a reader the store is
        // refused, but the window still has to be left.
        press(w->BitBtn2);
        press(w->BitBtn1);
    });
}

void changeAmount(LedgerEnv& env, const QString& cost, const QString& amount) {
    env.select(true, cost);
    env.inModification([&](BookingWindow* w) {
        // Sets the amount field itself; price and quantity stay as loaded.
        w->Edit9->setText(amount);
        press(w->BitBtn2);
        press(w->BitBtn1);
    });
}

void removeBooking(LedgerEnv& env, const QString& cost) {
    LedgerRegisterWindow* r = env.reg(true);
    // May be called with the window open or closed, so a test can use it after other steps.
    if (!r->isVisible()) r->show();
    env.select(true, cost);
    env.dlg->answer(true);  // "Biztosan törölhető ?"
    press(r->BitBtn4);
}

// Runs sql as the account; the server's error code, 0 when it went through.
int runAs(TestDb& db, Accounts& accounts, Accounts::Role role, const QString& sql) {
    // Qt keeps its connections by name; the role in the name keeps this one apart from the
    // connections of other roles.
    const QString name = QStringLiteral("rights_%1").arg(int(role));
    int code = 0;
    {
        // The inner block destroys the query and the connection handle before removeDatabase,
        // which must not be called while either is still in use.
        QSqlDatabase c = QSqlDatabase::cloneDatabase(db.other(), name);
        c.setUserName(accounts.user(role));
        c.setPassword(accounts.password());
        // A failed login ends the run, so it cannot be mistaken for a statement that went through
        // with code 0.
        if (!c.open()) qFatal("%s", qPrintable(c.lastError().text()));
        QSqlQuery q(c);
        if (!q.exec(sql)) code = q.lastError().nativeErrorCode().toInt();
        c.close();
    }
    QSqlDatabase::removeDatabase(name);
    return code;
}

}  // namespace

class LedgerRightsTest : public QObject {
    Q_OBJECT
private slots:
    void aClerkBooksChangesAndRemovesButCannotTouchTheJournal();
    void aReaderIsToldWhatItMayNotDoAndNothingIsKept();
};

void LedgerRightsTest::aClerkBooksChangesAndRemovesButCannotTouchTheJournal() {
    LedgerEnv env;
    seed(env);
    Accounts accounts(env.db);
    startAs(env, accounts, Accounts::Clerk);

    book(env, "Cement", "100");
    QCOMPARE(env.dlg->texts(), QStringList{kStored});
    env.dlg->clear();
    changeAmount(env, "Cement", "120");
    QCOMPARE(env.dlg->texts(), QStringList{kStored});
    env.dlg->clear();
    removeBooking(env, "Homok");
    QCOMPARE(env.dlg->texts(), (QStringList{"Biztosan törölhető ?    2024.03.05 - Homok", "Törölve !"}));
    // 10 + 100 = 110 after the booking, 110 - 100 + 120 = 130 after the change, and 130 - 10 = 120
    // after the removal of Homok.
    QCOMPARE(env.totals("Híd"), QString("120|NULL|120"));

    // Every write journaled, under the clerk's account.
    QCOMPARE(env.db.column("SELECT DISTINCT FIOK FROM Naplo"),
             QStringList{QStringLiteral("%1@%").arg(accounts.user(Accounts::Clerk))});
    // In order of the key, so the sequence of the writes is checked too: booking, then project,
    // then history. Only the first step has four entries, because the new cost name also goes into
    // Bazisktg.
    QCOMPARE(env.db.column("SELECT CONCAT(TABLA, ' ', MUVELET) FROM Naplo ORDER BY AZ"),
             (QStringList{"PROJKTG új", "Bazisktg új", "Project módosítás", "Projosszktg új",  // booked
                          "PROJKTG módosítás", "Project módosítás", "Projosszktg új",      // changed
                          "PROJKTG törlés", "Project módosítás", "Projosszktg új"}));     // removed
    // The journal takes entries from the clerk, and keeps them.
    constexpr int kDenied = 1142;
    // The exact code is compared, so a statement that fails for another reason, such as a wrong
    // column name, does not pass for a denied one.
    QCOMPARE(runAs(env.db, accounts, Accounts::Clerk, "UPDATE Naplo SET ADATOK = '{}'"), kDenied);
    QCOMPARE(runAs(env.db, accounts, Accounts::Clerk, "DELETE FROM Naplo"), kDenied);
    // 4 + 3 + 3 entries, all still there after the two refused statements.
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Naplo").toInt(), 10);
}

void LedgerRightsTest::aReaderIsToldWhatItMayNotDoAndNothingIsKept() {
    LedgerEnv env;
    seed(env);
    Accounts accounts(env.db);
    startAs(env, accounts, Accounts::Reader);
    const QString reader = accounts.user(Accounts::Reader);
    // Builds only the start of the message; the tests compare it with startsWith, because advice
    // to turn to the administrator follows.
    auto refusal = [&](const QString& what) {
        return QStringLiteral("A(z) „%1” felhasználó nem %2 !").arg(reader, what);
    };

    book(env, "Cement", "100");
    // A missing right must not be handled like a lock: trying again cannot help, so no retry
    // question may appear.
    QCOMPARE(env.dlg->texts(ScriptedDialogs::Kind::Question), QStringList());
    QCOMPARE(env.dlg->texts().size(), 1);
    QVERIFY2(env.dlg->last().startsWith(refusal("vehet fel új adatot a(z) PROJKTG táblába")), qPrintable(env.dlg->last()));
    QVERIFY(env.dlg->last().contains("rendszergazdáját"));

    env.dlg->clear();
    changeAmount(env, "Homok", "20");
    QCOMPARE(env.dlg->texts(ScriptedDialogs::Kind::Question), QStringList());
    QVERIFY2(env.dlg->last().startsWith(refusal("módosíthatja a(z) PROJKTG tábla adatait")), qPrintable(env.dlg->last()));

    env.dlg->clear();
    removeBooking(env, "Homok");
    // The only question is the confirmation before the removal; the refusal after it brings no
    // second one.
    QCOMPARE(env.dlg->texts(ScriptedDialogs::Kind::Question), QStringList{"Biztosan törölhető ?    2024.03.05 - Homok"});
    QVERIFY2(env.dlg->last().startsWith(refusal("törölhet a(z) PROJKTG táblából")), qPrintable(env.dlg->last()));

    // Nothing of any store was kept, on the server or in the program's copy.
    QCOMPARE(env.db.column("SELECT CONCAT(NEV, '/', BRAR) FROM PROJKTG"), QStringList{"Homok/10"});
    QCOMPARE(env.totals("Híd"), QString("10|NULL|10"));
    // Counts cannot be negative, so a sum of 0 means that all four tables are empty.
    QCOMPARE(env.count("Projosszktg") + env.count("Naplo") + env.count("Bazisktg") + env.count("Ktgtip"), 0);
    // The program's copies are checked as well, since a refused new row could otherwise stay
    // visible in the grid although the server never took it.
    QCOMPARE(env.costs().recordCount(), 1);
    QCOMPARE(env.dm.tbl_Bazisktg->recordCount(), 0);
}

QTEST_MAIN(LedgerRightsTest)
#include "ledger_rights_test.moc"
