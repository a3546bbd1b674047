// What other workstations and the server do to the data a window shows: a connection the server
// dropped while the program stood idle (an overnight wait_timeout, a server restart), rows that appear
// after a re-read of a table that was empty, a row deleted meanwhile.
#include <QTemporaryDir>
#include <QtTest>

#include "base_cost_edit_window.h"
#include "base_cost_register_window.h"
#include "db_navigator.h"
#include "window_test_env.h"

using namespace zormina;
using namespace zormina::test;

// Drives the register, entry and modification windows against a test database while statements
// sent over env.db change that database behind them, as another workstation or the server would. A
// test builds its WindowTestEnv first, then the scripted dialogs, then the windows, which work
// through the env's data module. Answers and modal scripts are queued before the press that needs
// them, because that press runs the dialog to its end. Outcomes are read from three sides: the
// messages told, the window or its table, and the rows on the server.
class SharedDataWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void storeAfterTheServerDroppedTheConnection();
    void rowsThatAppearAfterARereadHaveACurrentRow();
    void rowDeletedMeanwhileIsSaidClearly();
    void rowDeletedMeanwhileLeavesTheRegister();

private:
    QTemporaryDir dir_;
};

void SharedDataWindowTest::initTestCase() {
    // A failure here makes Qt Test skip all the tests, so none runs with its settings path outside
    // the temporary folder.
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
    QVERIFY(QDir::setCurrent(dir_.path()));
}

void SharedDataWindowTest::storeAfterTheServerDroppedTheConnection() {
    WindowTestEnv env([](TestDb& db) { db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyag')"); });
    ScriptedDialogsScope dlg;
    TForm7 form;
    QVERIFY(activate(&form));

    // The window is already active, so its connection is open and idle; KILL ends it on the
    // server's side, and the client learns of it when it next sends a statement.
    env.db.run(QStringLiteral("KILL %1").arg(env.dm.UniConnection2->threadId()));
    typeInto(form.Edit1, QStringLiteral("Cement"));
    typeInto(form.ComboBox1, QStringLiteral("Anyag"));
    typeInto(form.Edit2, QStringLiteral("100"));
    QTest::mouseClick(form.BitBtn2, Qt::LeftButton);

    QCOMPARE(dlg->texts(), QStringList());
    // Exactly one row: the statement sent again after the reconnect must not store the cost twice.
    QCOMPARE(env.db.column("SELECT CONCAT(NEV, '|', EGYSAR) FROM Bazisktg"), QStringList{"Cement|100"});
    QCOMPARE(env.dm.tbl_Bazisktg->recordCount(), 1);
    QCOMPARE(form.Label2->text(), QString("1"));
    // One reconnect serves the whole store; a higher count would mean the connection was lost or
    // reopened again on the way.
    QCOMPARE(env.dm.UniConnection2->reconnects(), 1);
}

void SharedDataWindowTest::rowsThatAppearAfterARereadHaveACurrentRow() {
    WindowTestEnv env;
    ScriptedDialogsScope dlg;
    TForm6 reg;
    TForm7 entry;
    TForm8 modification;
    reg.setEditWindows(&entry, &modification);
    QVERIFY(activate(&reg));
    QCOMPARE(reg.Label2->text(), QString("0"));
    // Homok goes in before Cement on purpose, so that insertion order and name order differ.
    env.db.run("INSERT INTO Bazisktg (NEV, EGYSAR) VALUES ('Homok', 5), ('Cement', 100)");
    reg.DBNavigator1->click(DbNavigator::Refresh);
    QCOMPARE(reg.DBGrid1->model()->rowCount(), 2);
    QString shown;
    dlg->modal([&](QDialog*) { shown = modification.Edit1->text() + " " + modification.Edit2->text(); });
    press(reg.BitBtn3);
    // Cement was inserted second but comes first by name, so it is the current row after the
    // refresh, and the modification window must open on it rather than on empty fields.
    QCOMPARE(shown, QString("Cement 100"));
    QCOMPARE(dlg->texts(), QStringList());
}

void SharedDataWindowTest::rowDeletedMeanwhileIsSaidClearly() {
    WindowTestEnv env([](TestDb& db) {
        db.run("INSERT INTO Bazisktg (NEV, EGYSAR, ARFRDAT, FELVDAT) VALUES ('Cement', 100, '2024.01.02', '2024.01.02')");
    });
    ScriptedDialogsScope dlg;
    TForm8 form;
    QVERIFY(activate(&form));
    // Deleted after the activation, so the window still holds the row and finds out when it
    // stores.
    env.db.run("DELETE FROM Bazisktg");
    typeInto(form.Edit2, QStringLiteral("120"));
    press(form.BitBtn2);
    // Not the retry question, whose Yes could only fail again: what happened, once.
    QCOMPARE(dlg->texts(), QStringList{QStringLiteral("A rekordot időközben egy másik felhasználó törölte.")});
    QVERIFY(form.isVisible());
    // The failed store keeps the window open with the typed price in it, and must not bring the
    // row back by inserting it.
    QCOMPARE(form.Edit2->text(), QString("120"));
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Bazisktg").toInt(), 0);
}

void SharedDataWindowTest::rowDeletedMeanwhileLeavesTheRegister() {
    const QString gone = QStringLiteral("A rekordot időközben egy másik felhasználó törölte.");
    const QString notFound = QStringLiteral("Nem található az eredeti rekord !");
    struct Case {
        const char* what;
        // Presses, in the register or the modification window, what fails on the row gone.
        std::function<void(TForm6&, TForm8&, ScriptedDialogs&)> act;
        QStringList messages;
    };
    // The messages are listed in the order told, including a confirmation question: the removal
    // asks about Cement first and then learns that the row is gone.
    const QList<Case> cases = {
        {"store",
         [](TForm6& reg, TForm8& m, ScriptedDialogs& dlg) {
             dlg.modal([&](QDialog*) {
                 typeInto(m.Edit2, QStringLiteral("120"));
                 press(m.BitBtn2);
                 // A second press finds no row to store, instead of failing the same way again.
                 press(m.BitBtn2);
                 // The typed price survives both failed presses.
                 QCOMPARE(m.Edit2->text(), QString("120"));
             });
             press(reg.BitBtn3);
         },
         {gone, notFound}},
        {"rename",
         [](TForm6& reg, TForm8& m, ScriptedDialogs& dlg) {
             dlg.modal([&](QDialog*) {
                 // Queued ahead of the press, as the new name is asked for in an input dialog that
                 // SpeedButton1 opens.
                 dlg.input(QStringLiteral("Mész"));
                 press(m.SpeedButton1);
             });
             press(reg.BitBtn3);
         },
         {gone}},
        {"removal",
         [](TForm6& reg, TForm8&, ScriptedDialogs& dlg) {
             dlg.answer(true);
             press(reg.BitBtn4);
         },
         {QStringLiteral("Biztosan törölhető - Cement ?"), gone}},
    };
    for (const Case& c : cases) {
        // A fresh environment per case: the previous one ended with Cement deleted, and this one
        // needs both rows again.
        WindowTestEnv env([](TestDb& db) {
            db.run(
                "INSERT INTO Bazisktg (NEV, EGYSAR, ARFRDAT, FELVDAT) VALUES "
                "('Cement', 100, '2024.01.02', '2024.01.02'), ('Homok', 5, '2024.01.02', '2024.01.02')");
        });
        ScriptedDialogsScope dlg;
        TForm6 reg;
        TForm7 entry;
        TForm8 modification;
        reg.setEditWindows(&entry, &modification);
        QVERIFY(activate(&reg));
        // Precondition of the cases: the current row must be the one deleted next, or the action
        // would work on Homok and succeed.
        QCOMPARE(env.dm.tbl_Bazisktg->fieldByName("NEV").asString(), QString("Cement"));
        // Another workstation removes the row (with the mariadb client: no journal entry tells of it).
        env.db.run("DELETE FROM Bazisktg WHERE NEV = 'Cement'");
        c.act(reg, modification, *dlg);
        QStringList told;
        // Modal windows and input dialogs are recorded too, but they are steps of the script, not
        // messages; with them left out, the store case comes to its two texts.
        for (const auto& s : dlg->shown)
            if (s.kind != ScriptedDialogs::Kind::Modal && s.kind != ScriptedDialogs::Kind::Input)
                told << s.text;
        QVERIFY2(told == c.messages, qPrintable(QString("%1: %2").arg(c.what, told.join(" / "))));
        // The register stops showing the row that is gone.
        QVERIFY2(reg.DBGrid1->model()->rowCount() == 1, c.what);
        QCOMPARE(reg.DBGrid1->model()->index(0, 0).data().toString(), QString("Homok"));
        // Homok is untouched and no Cement|120 or Mész was written.
        QCOMPARE(env.db.column("SELECT CONCAT(NEV, '|', EGYSAR) FROM Bazisktg"), QStringList{"Homok|5"});
    }
}

// The windows are widgets and need the QApplication this main creates.
QTEST_MAIN(SharedDataWindowTest)
#include "shared_data_window_test.moc"
