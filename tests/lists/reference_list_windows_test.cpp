// The cost type, cost category and work-time type windows TForm3, TForm4 and TForm5: the list kept
// in the grid with the navigator, the counter, and deletions confirmed by the data module.
#include <QHeaderView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "data_grid.h"
#include "db_navigator.h"
#include "reference_list_window.h"
#include "storable_text.h"
#include "window_test_env.h"

using namespace zormina;
using namespace zormina::test;
using Kind = ScriptedDialogs::Kind;

namespace {

// Types into the current cell of the grid: the first key opens the cell's editor, Enter closes it.
void typeInGrid(QTableView* grid, const QString& text) {
    grid->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(grid, text.at(0).toLatin1());
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(editor && editor != grid);
    QTest::keyClicks(editor, text.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the editor hands its text over once it is back in the loop
}

// Types into the current cell and leaves its editor open, as a person does before reaching for the
// mouse; returns the editor.
QLineEdit* typeInCell(QTableView* grid, const QString& text) {
    grid->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!editor) return nullptr;
    editor->selectAll();
    typeKeys(editor, text);
    return editor;
}

QString cell(QTableView* grid, int row) { return grid->model()->index(row, 0).data().toString(); }

std::unique_ptr<ReferenceListWindow> makeWindow(const QString& name) {
    if (name == "TForm3") return std::make_unique<TForm3>();
    if (name == "TForm4") return std::make_unique<TForm4>();
    return std::make_unique<TForm5>();
}

}  // namespace

class ReferenceListWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void keepsTheList_data();
    void keepsTheList();
    void counterFollowsOnlyWhileShowing();
    void navigatorTakesWhatIsTypedInTheCell();
    void textTheColumnCannotHoldStaysInTheCell_data();
    void textTheColumnCannotHoldStaysInTheCell();
    void entryRemovedMeanwhileLeavesTheGrid_data();
    void entryRemovedMeanwhileLeavesTheGrid();

private:
    QTemporaryDir dir_;
};

void ReferenceListWindowsTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
    QVERIFY(QDir::setCurrent(dir_.path()));
}

void ReferenceListWindowsTest::keepsTheList_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("title");
    QTest::newRow("cost types") << "TForm3" << QStringLiteral("Költség típusok:") << "Ktgtip" << "TIP"
                                << QStringLiteral("Költség típus");
    QTest::newRow("cost categories") << "TForm4" << QStringLiteral("Költség kategóriák:") << "Ktgkat" << "KAT"
                                     << QStringLiteral("Költség kategória");
    QTest::newRow("work-time types") << "TForm5" << QStringLiteral("Munkaidő típusok:") << "Mitip" << "TIP"
                                     << QStringLiteral("Munkaidő típus");
}

void ReferenceListWindowsTest::keepsTheList() {
    QFETCH(QString, window);
    QFETCH(QString, caption);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, title);
    WindowTestEnv env;
    ScriptedDialogsScope dlg;
    auto w = makeWindow(window);
    QVERIFY(activate(w.get()));
    QCOMPARE(w->objectName(), window);
    QCOMPARE(w->windowTitle(), caption);
    QCOMPARE(w->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), title);
    QCOMPARE(w->Label1->text(), QStringLiteral("Tárolt rekordok száma"));
    QCOMPARE(w->Label2->text(), QString("0"));
    for (int b = 0; b < DbNavigator::ButtonCount; ++b)
        QVERIFY(w->DBNavigator1->button(DbNavigator::Button(b))->isVisible());
    DbNavigator* nav = w->DBNavigator1;
    const QString rows = QString("SELECT %1 FROM %2 ORDER BY AZ").arg(column, table);

    // A typed entry, an empty one and an equal one are all stored; the counter follows each post.
    press(nav->button(DbNavigator::Insert));
    typeInGrid(w->DBGrid1, "Anyag");
    press(nav->button(DbNavigator::Post));
    QCOMPARE(w->Label2->text(), QString("1"));
    press(nav->button(DbNavigator::Insert));
    press(nav->button(DbNavigator::Post));
    QCOMPARE(w->Label2->text(), QString("2"));
    press(nav->button(DbNavigator::Insert));
    typeInGrid(w->DBGrid1, "Anyag");
    press(nav->button(DbNavigator::Post));
    QCOMPARE(w->Label2->text(), QString("3"));
    QCOMPARE(env.db.column(rows), (QStringList{"Anyag", "<NULL>", "Anyag"}));
    QVERIFY(dlg->shown.isEmpty());

    // Typing over an entry and moving to another row stores the change.
    press(nav->button(DbNavigator::Last));
    typeInGrid(w->DBGrid1, "Munka");
    press(nav->button(DbNavigator::First));
    QCOMPARE(env.db.column(rows), (QStringList{"Anyag", "<NULL>", "Munka"}));

    // The navigator's delete is confirmed by the data module: No keeps the entry.
    dlg->answer(false);
    press(nav->button(DbNavigator::Delete));
    QCOMPARE(dlg->texts(), QStringList{QStringLiteral("Biztosan törölhető ?")});
    QCOMPARE(dlg->shown[0].caption, QString("Figyelem:"));
    QCOMPARE(w->Label2->text(), QString("3"));
    dlg->clear();
    dlg->answer(true);
    press(nav->button(DbNavigator::Delete));
    QCOMPARE(w->Label2->text(), QString("2"));
    QCOMPARE(env.db.scalar(QString("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 2);

    // Ctrl+Delete in the grid asks the grid's question, then the data module's.
    dlg->clear();
    dlg->answer({true, true});
    w->DBGrid1->setFocus();
    QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(dlg->texts(), (QStringList{DbGrid::deleteQuestion(), QStringLiteral("Biztosan törölhető ?")}));
    QCOMPARE(w->Label2->text(), QString("1"));

    // Refresh shows what another workstation added, and the counter with it.
    env.db.run(QString("INSERT INTO %1 (%2) VALUES ('Gép'), ('Bér')").arg(table, column));
    press(nav->button(DbNavigator::Refresh));
    QCOMPARE(w->Label2->text(), QString("3"));
    QCOMPARE(w->DBGrid1->model()->rowCount(), 3);

    press(w->BitBtn1);
    QVERIFY(!w->isVisible());
}

void ReferenceListWindowsTest::counterFollowsOnlyWhileShowing() {
    WindowTestEnv env([](TestDb& db) { db.run("INSERT INTO Mitip (TIP) VALUES ('Szakmunka')"); });
    ScriptedDialogsScope dlg;
    TForm5 w;
    env.db.run("INSERT INTO Mitip (TIP) VALUES ('Betanított munka')");
    env.dm.tbl_Mitip->refresh();
    QCOMPARE(w.Label2->text(), QString("0"));  // closed: nothing written
    QVERIFY(activate(&w));
    QCOMPARE(w.Label2->text(), QString("2"));  // the fresh count on opening
}

void ReferenceListWindowsTest::navigatorTakesWhatIsTypedInTheCell() {
    WindowTestEnv env([](TestDb& db) { db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyag')"); });
    ScriptedDialogsScope dlg;
    TForm3 w;
    QVERIFY(activate(&w));
    DbNavigator* nav = w.DBNavigator1;
    Table& t = *env.dm.tbl_Ktgtip;
    const QString rows = "SELECT TIP FROM Ktgtip ORDER BY AZ";

    // A new entry typed and stored with "Tárolás" while its editor is still open.
    press(nav->button(DbNavigator::Insert));
    QVERIFY(typeInCell(w.DBGrid1, "Gép"));
    press(nav->button(DbNavigator::Post));
    QCOMPARE(env.db.column(rows), (QStringList{"Anyag", QStringLiteral("Gép")}));
    QCOMPARE(t.state(), Dataset::State::Browse);
    QCOMPARE(w.Label2->text(), QString("2"));

    // Typing over an entry puts it into edit at once: "Tárolás" and "Elvetés" can be pressed.
    press(nav->button(DbNavigator::First));
    QVERIFY(typeInCell(w.DBGrid1, "Anyagok"));
    QCOMPARE(t.state(), Dataset::State::Edit);
    QVERIFY(nav->button(DbNavigator::Post)->isEnabled());
    QVERIFY(nav->button(DbNavigator::Cancel)->isEnabled());
    // "Elvetés" drops the typed text.
    press(nav->button(DbNavigator::Cancel));
    QCOMPARE(t.state(), Dataset::State::Browse);
    QCOMPARE(cell(w.DBGrid1, 0), QString("Anyag"));
    QCOMPARE(env.db.column(rows), (QStringList{"Anyag", QStringLiteral("Gép")}));
    // Esc in the editor leaves the entry as it was, and browsing.
    QLineEdit* open = typeInCell(w.DBGrid1, "Anyagok");
    QVERIFY(open);
    QTest::keyClick(open, Qt::Key_Escape);
    QCOMPARE(t.state(), Dataset::State::Browse);
    QVERIFY(!nav->button(DbNavigator::Post)->isEnabled());
    QCOMPARE(cell(w.DBGrid1, 0), QString("Anyag"));
    // "Tárolás" stores it, and so does a step to another row.
    QVERIFY(typeInCell(w.DBGrid1, "Anyagok"));
    press(nav->button(DbNavigator::Post));
    QCOMPARE(env.db.column(rows), (QStringList{"Anyagok", QStringLiteral("Gép")}));
    press(nav->button(DbNavigator::Last));
    QVERIFY(typeInCell(w.DBGrid1, "Gépek"));
    press(nav->button(DbNavigator::First));
    QCOMPARE(env.db.column(rows), (QStringList{"Anyagok", QStringLiteral("Gépek")}));

    // A cell holds no more than its column.
    press(nav->button(DbNavigator::Insert));
    QLineEdit* editor = typeInCell(w.DBGrid1, QString(151, u'x'));
    QVERIFY(editor);
    QCOMPARE(editor->text().size(), 150);
    press(nav->button(DbNavigator::Post));
    QCOMPARE(env.db.scalar("SELECT MAX(CHAR_LENGTH(TIP)) FROM Ktgtip").toInt(), 150);
    QVERIFY(dlg->shown.isEmpty());
}

void ReferenceListWindowsTest::textTheColumnCannotHoldStaysInTheCell_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("attempt");
    const QList<QPair<QString, QString>> texts = {{QStringLiteral("Euro €"), QStringLiteral("€")},
                                                  {QStringLiteral("Kő 🧱 és tégla"), QStringLiteral("🧱")},
                                                  {QStringLiteral("ĉapelo"), QStringLiteral("ĉ")}};
    for (const auto& [typed, character] : texts)
        for (const char* attempt : {"Tárolás", "click on another row", "arrow to another row", "Insert"})
            QTest::newRow(qPrintable(typed + ", " + attempt)) << typed << character << attempt;
}

void ReferenceListWindowsTest::textTheColumnCannotHoldStaysInTheCell() {
    QFETCH(QString, typed);
    QFETCH(QString, character);
    QFETCH(QString, attempt);
    WindowTestEnv env([](TestDb& db) { db.run("INSERT INTO Ktgkat (KAT) VALUES ('Építés')"); });
    ScriptedDialogsScope dlg;
    TForm4 w;
    QVERIFY(activate(&w));
    DbNavigator* nav = w.DBNavigator1;
    Table& t = *env.dm.tbl_Ktgkat;
    QTableView* grid = w.DBGrid1;

    // A new entry above the stored one.
    press(nav->button(DbNavigator::Insert));
    QCOMPARE(t.viewCurrentRow(), 0);
    QLineEdit* editor = typeInCell(grid, typed);
    QVERIFY(editor);
    if (attempt == "Tárolás") {
        press(nav->button(DbNavigator::Post));
    } else if (attempt == "click on another row") {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
    } else {
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();  // the editor hands its text over once it is back in the loop
        QTest::keyClick(grid, attempt == "Insert" ? Qt::Key_Insert : Qt::Key_Down);
    }

    // The message names the column and the character; nothing is written, and the text stays in
    // its cell, which stays the current one.
    QCOMPARE(dlg->texts(), QStringList{unstorableCharacterMessage(QStringLiteral("Költség kategória"), character)});
    QCOMPARE(dlg->shown[0].caption, QString("Figyelem:"));
    QCOMPARE(env.db.column("SELECT KAT FROM Ktgkat"), QStringList{QStringLiteral("Építés")});
    QCOMPARE(t.state(), Dataset::State::Insert);
    QCOMPARE(t.viewCurrentRow(), 0);
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(cell(grid, 0), typed);
    QCOMPARE(w.Label2->text(), QString("1"));

    // Mended, it is stored.
    dlg->clear();
    QVERIFY(typeInCell(grid, QStringLiteral("Épület")));
    press(nav->button(DbNavigator::Post));
    QVERIFY(dlg->shown.isEmpty());
    QCOMPARE(env.db.column("SELECT KAT FROM Ktgkat ORDER BY AZ"),
             (QStringList{QStringLiteral("Építés"), QStringLiteral("Épület")}));
}

void ReferenceListWindowsTest::entryRemovedMeanwhileLeavesTheGrid_data() {
    QTest::addColumn<QString>("attempt");
    QTest::addColumn<bool>("goneBeforeTyping");
    for (const char* attempt : {"Tárolás", "click on another row", "arrow to another row", "Törlés"})
        QTest::newRow(attempt) << QString::fromUtf8(attempt) << false;
    QTest::newRow("typing into it") << QString("typing") << true;
}

// Another workstation removes the entry being typed over (or about to be): the message says so
// once, the grid stops showing it, the counter follows, and the grid's current row is the
// dataset's.
void ReferenceListWindowsTest::entryRemovedMeanwhileLeavesTheGrid() {
    QFETCH(QString, attempt);
    QFETCH(bool, goneBeforeTyping);
    const QString gone = QStringLiteral("A rekordot időközben egy másik felhasználó törölte.");
    WindowTestEnv env([](TestDb& db) { db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyag'), ('Bér'), ('Gép')"); });
    ScriptedDialogsScope dlg;
    TForm3 w;
    QVERIFY(activate(&w));
    DbNavigator* nav = w.DBNavigator1;
    Table& t = *env.dm.tbl_Ktgtip;
    QTableView* grid = w.DBGrid1;
    press(nav->button(DbNavigator::First));
    press(nav->button(DbNavigator::Next));
    QCOMPARE(t.fieldByName("TIP").asString(), QStringLiteral("Bér"));
    QCOMPARE(w.Label2->text(), QString("3"));
    if (goneBeforeTyping) {
        env.db.run("DELETE FROM Ktgtip WHERE TIP = 'Bér'");
        grid->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(grid, Qt::Key_F2);
        QCoreApplication::processEvents();
    } else if (attempt == "Törlés") {
        env.db.run("DELETE FROM Ktgtip WHERE TIP = 'Bér'");
        dlg->answer(true);
        press(nav->button(DbNavigator::Delete));
    } else {
        QLineEdit* editor = typeInCell(grid, QStringLiteral("Bérek"));
        QVERIFY(editor);
        env.db.run("DELETE FROM Ktgtip WHERE TIP = 'Bér'");
        if (attempt == "Tárolás") {
            press(nav->button(DbNavigator::Post));
        } else if (attempt == "click on another row") {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(2, 0)).center());
        } else {
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents();
            QTest::keyClick(grid, Qt::Key_Down);
        }
    }
    QCoreApplication::processEvents();
    QStringList told;
    for (const auto& m : dlg->shown)
        if (m.text != QStringLiteral("Biztosan törölhető ?")) told << m.text;
    QCOMPARE(told, QStringList{gone});
    QCOMPARE(t.state(), Dataset::State::Browse);
    QCOMPARE(grid->model()->rowCount(), 2);
    QCOMPARE(cell(grid, 0), QStringLiteral("Anyag"));
    QCOMPARE(cell(grid, 1), QStringLiteral("Gép"));
    QCOMPARE(w.Label2->text(), QString("2"));
    QCOMPARE(grid->currentIndex().row(), t.viewCurrentRow());
    QCOMPARE(grid->model()->index(grid->currentIndex().row(), 0).data().toString(), t.fieldByName("TIP").asString());
    QCOMPARE(env.db.column("SELECT TIP FROM Ktgtip ORDER BY TIP"), (QStringList{"Anyag", QStringLiteral("Gép")}));
    // Nothing is left open that would store the text again.
    QCOMPARE(QApplication::focusWidget() == grid || !qobject_cast<QLineEdit*>(QApplication::focusWidget()), true);
}

QTEST_MAIN(ReferenceListWindowsTest)
#include "reference_list_windows_test.moc"
