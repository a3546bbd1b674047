// Grid, navigator, hints, the Enter key rule, the amount display and the error boundary.
#include <QAbstractItemView>
#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <tuple>

#include "commit_proxy.h"
#include "connection.h"
#include "data_grid.h"
#include "db_navigator.h"
#include "dialogs.h"
#include "enter_key.h"
#include "hints.h"
#include "number_format.h"
#include "pick_list.h"
#include "testdb.h"

using namespace zormina;
using zormina::test::ScriptedDialogsScope;
using zormina::test::TestDb;

namespace {

// 300 projects ("Projekt 000" .. "Projekt 299") in a database of their own, read by a table, and an
// empty grid in a window of its own (not shown yet).
struct ProjectGrid {
    explicit ProjectGrid(const char* connection) : conn(connection) {
        db.createSchema();
        QStringList rows;
        for (int i = 0; i < 300; ++i)
            rows << QStringLiteral("('Projekt %1', 'Tárgy', 'Típus', 'Budapest', %2)").arg(i, 3, 10, QChar(u'0')).arg(i);
        db.run("INSERT INTO Project (NEV, TARGY, TIP, HELYSZIN, AKTKTG) VALUES " + rows.join(','));
        db.configure(conn);
        conn.connect();
        t.open();
        auto* layout = new QVBoxLayout(&w);
        grid = new DbGrid(&w);
        layout->addWidget(grid);
    }
    std::tuple<TestDb&, Table&, QWidget&, DbGrid*> parts() { return {db, t, w, grid}; }
    TestDb db;
    Connection conn;
    Table t{&conn, "Project", {"NEV"}};
    QWidget w;
    DbGrid* grid = nullptr;
};

}  // namespace

class WidgetsTest : public QObject {
    Q_OBJECT
private slots:
    void amountDisplay_data();
    void amountDisplay();
    void hintsSplitAtTheBar();
    void navigatorHasTenButtonsWithHints();
    void gridShowsAndEditsInPlace();
    void gridKeepsItsScrollPositionWhenRowsChangeElsewhere();
    void gridOfAClosedWindowLetsGoOfItsRows();
    void gridWhoseRowsCannotBeReadTellsItOnce();
    void aMessageOnScreenIsNotShownOverItselfAgain();
    void enterMovesToTheNextControl();
    void uncaughtErrorsReachTheErrorBox();
    void pickListIsTheTableAsFilled();
    void pickListFindsAnEntryAsEntryByEntry();
    void pickListDropsDownAtItsEntry();
};

void WidgetsTest::amountDisplay_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 100.0 << "100";
    QTest::newRow("fraction") << 12.5 << "12,5";
    QTest::newRow("negative") << -1524.75 << "-1524,75";
    QTest::newRow("sum error") << 0.1 + 0.2 << "0,3";
    QTest::newRow("15 digits") << 123456789012345.0 << "123456789012345";
    QTest::newRow("1e15") << 1e15 << "1E15";
    QTest::newRow("small") << 0.00001 << "0,00001";
    QTest::newRow("tiny") << 0.000001 << "1E-6";
    QTest::newRow("tiny fraction") << -0.0000015 << "-1,5E-6";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("third") << 1.0 / 3 << "0,333333333333333";
}

void WidgetsTest::amountDisplay() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatAmount(value), text);
}

void WidgetsTest::hintsSplitAtTheBar() {
    QPushButton b;
    setHint(&b, "Tárol|Adatok tárolása !");
    QCOMPARE(b.toolTip(), QString("Tárol"));
    QCOMPARE(b.statusTip(), QString("Adatok tárolása !"));
    setHint(&b, "Csak egy rész");
    QCOMPARE(b.toolTip(), QString("Csak egy rész"));
    QCOMPARE(b.statusTip(), QString("Csak egy rész"));
}

void WidgetsTest::navigatorHasTenButtonsWithHints() {
    DbNavigator nav;
    nav.show();
    const QStringList expected = {"Első rekord", "Előző rekord", "Következő rekord", "Utolsó rekord", "Új rekord",
                                  "Rekord törlése", "Rekord szerkesztése", "Tárolás", "Elvetés", "Frissítés"};
    const auto buttons = nav.findChildren<QToolButton*>();
    QCOMPARE(buttons.size(), 10);
    for (int i = 0; i < 10; ++i) {
        QToolButton* b = nav.button(DbNavigator::Button(i));
        QCOMPARE(b->toolTip(), expected[i]);
        QCOMPARE(b->statusTip(), expected[i] + " !");
        QVERIFY(b->isVisible());
    }
    QCOMPARE(nav.button(DbNavigator::First)->objectName(), QString("nbFirst"));
    nav.setVisibleButtons({DbNavigator::First, DbNavigator::Last});
    QVERIFY(nav.button(DbNavigator::First)->isVisible());
    QVERIFY(!nav.button(DbNavigator::Next)->isVisible());
}

void WidgetsTest::gridShowsAndEditsInPlace() {
    TestDb db;
    db.createSchema();
    db.run("INSERT INTO Bazisktg (NEV, EGYSAR) VALUES ('Homok', 12.5), ('Cement', NULL)");
    Connection conn("widgets_test");
    db.configure(conn);
    conn.connect();
    Table t(&conn, "Bazisktg", {"NEV"});
    t.open();

    ScriptedDialogsScope dlg;
    QWidget w;
    auto* layout = new QVBoxLayout(&w);
    auto* nav = new DbNavigator(&w);
    auto* grid = new DbGrid(&w);
    layout->addWidget(nav);
    layout->addWidget(grid);
    nav->setDataset(&t);
    grid->bind(&t, {{"NEV", "Név"}, {"EGYSAR", "Egységár", Qt::AlignRight | Qt::AlignVCenter}}, true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    auto* m = grid->datasetModel();
    QCOMPARE(m->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Név"));
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->data(m->index(0, 0), Qt::DisplayRole).toString(), QString("Cement"));
    QCOMPARE(m->data(m->index(0, 1), Qt::DisplayRole).toString(), QString(""));
    QCOMPARE(m->data(m->index(1, 1), Qt::DisplayRole).toString(), QString("12,5"));
    QCOMPARE(m->data(m->index(1, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);

    // The selected row follows the dataset and the dataset follows the selected row.
    t.last();
    QCOMPARE(grid->currentIndex().row(), 1);
    grid->setCurrentIndex(m->index(0, 0));
    QCOMPARE(t.recNo(), 0);

    // Typing in a cell edits the record; moving to another row stores it at its sorted place.
    QVERIFY(m->setData(m->index(0, 0), "Zúzottkő", Qt::EditRole));
    QCOMPARE(t.state(), Dataset::State::Edit);
    QVERIFY(nav->button(DbNavigator::Post)->isEnabled());
    grid->setCurrentIndex(m->index(1, 0));
    QCOMPARE(t.state(), Dataset::State::Browse);
    QCOMPARE(db.column("SELECT NEV FROM Bazisktg ORDER BY AZ"), (QStringList{"Homok", QStringLiteral("Zúzottkő")}));
    QCOMPARE(m->data(m->index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("Zúzottkő"));

    // Navigator: insert shows a new row, post stores it, the grid's Ctrl+Delete asks first.
    nav->click(DbNavigator::Insert);
    QCOMPARE(m->rowCount(), 3);
    QVERIFY(m->setData(m->index(t.viewCurrentRow(), 0), "Ablak", Qt::EditRole));
    nav->click(DbNavigator::Post);
    QCOMPARE(t.recordCount(), 3);
    QCOMPARE(t.fieldByName("NEV").asString(), QString("Ablak"));
    dlg->answer(false);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(dlg->texts(), QStringList{DbGrid::deleteQuestion()});
    QCOMPARE(t.recordCount(), 3);
    dlg->answer(true);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(t.recordCount(), 2);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Bazisktg").toInt(), 2);
    // An amount that is no number is refused with the error box, and the record is not changed.
    QVERIFY(!m->setData(m->index(0, 1), "1,2,3", Qt::EditRole));
    QCOMPARE(dlg->texts(ScriptedDialogs::Kind::Error).size(), 1);
}

void WidgetsTest::gridKeepsItsScrollPositionWhenRowsChangeElsewhere() {
    // A grid scrolled down and to the right: another workstation's new row, read again (as the live
    // view and the navigator's refresh read it), leaves the columns and the rows shown where they
    // were, the current row included.
    ProjectGrid p("widgets_test_scroll");
    auto [db, t, w, grid] = p.parts();
    grid->bind(&t, {{"NEV", "Név", Qt::AlignLeft | Qt::AlignVCenter, 200}, {"TARGY", "Tárgy", Qt::AlignLeft | Qt::AlignVCenter, 200}, {"TIP", "Típus", Qt::AlignLeft | Qt::AlignVCenter, 200},
                    {"HELYSZIN", "Helyszín", Qt::AlignLeft | Qt::AlignVCenter, 200}, {"AKTKTG", "Akt. ktg.", Qt::AlignRight | Qt::AlignVCenter, 200}},
               false);
    w.resize(400, 300);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(t.locate("NEV", "Projekt 150", {false, false}));
    grid->scrollTo(grid->model()->index(140, 0), QAbstractItemView::PositionAtTop);
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    const int across = grid->horizontalScrollBar()->value();
    const int top = grid->rowAt(0);
    QVERIFY(across > 0);
    QCOMPARE(top, 140);

    db.run("INSERT INTO Project (NEV) VALUES ('Projekt 999')");
    t.refresh();
    QCOMPARE(t.recordCount(), 301);
    QCOMPARE(t.fieldByName("NEV").asString(), QString("Projekt 150"));
    QCOMPARE(grid->horizontalScrollBar()->value(), across);
    QCOMPARE(grid->rowAt(0), top);
}

void WidgetsTest::gridOfAClosedWindowLetsGoOfItsRows() {
    // A closed window's grid holds nothing for each row (its row header is a new one); shown again,
    // it shows the rows as the dataset holds them then, the row at the top and the current row where
    // they were. A grid in a window not shown yet holds none either.
    ProjectGrid p("widgets_test_closed");
    auto [db, t, w, grid] = p.parts();
    grid->bind(&t, {{"NEV", "Név"}}, true);
    QCOMPARE(grid->model()->rowCount(), 0);
    QCOMPARE(grid->verticalHeader()->count(), 0);
    w.resize(300, 300);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(grid->model()->rowCount(), 300);
    grid->scrollTo(grid->model()->index(140, 0), QAbstractItemView::PositionAtTop);
    QVERIFY(t.locate("NEV", "Projekt 145", {false, false}));
    QCOMPARE(grid->currentIndex().row(), 145);

    const QHeaderView* header = grid->verticalHeader();
    w.close();
    QTRY_COMPARE(grid->model()->rowCount(), 0);
    QVERIFY(grid->verticalHeader() != header);
    QCOMPARE(grid->verticalHeader()->count(), 0);
    QCOMPARE(grid->verticalHeader()->defaultSectionSize(), 22);
    // Meanwhile the dataset goes on: a row stored elsewhere comes in, the current record stays.
    db.run("INSERT INTO Project (NEV) VALUES ('Projekt 000a')");
    t.refresh();
    QCOMPARE(t.fieldByName("NEV").asString(), QString("Projekt 145"));

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(grid->model()->rowCount(), 301);
    QCOMPARE(grid->verticalHeader()->count(), 301);
    QCOMPARE(grid->currentIndex().row(), 146);
    QCOMPARE(grid->rowAt(0), 141);
    QCOMPARE(grid->model()->data(grid->currentIndex()).toString(), QString("Projekt 145"));
    // Rows read again later follow as before the close.
    db.run("INSERT INTO Project (NEV) VALUES ('Projekt 000b')");
    t.refresh();
    QCOMPARE(grid->currentIndex().row(), 147);
    QCOMPARE(grid->rowAt(0), 142);

    // What is typed in a cell when the window closes stays in the record, shown again with it.
    grid->setFocus();
    grid->edit(grid->currentIndex());
    auto* editor = grid->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setFocus();
    editor->setText("Projekt 145 új");
    w.close();
    QTRY_COMPARE(grid->model()->rowCount(), 0);
    QCOMPARE(t.fieldByName("NEV").asString(), QString("Projekt 145 új"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(grid->model()->data(grid->currentIndex()).toString(), QString("Projekt 145 új"));
    t.cancel();
}

void WidgetsTest::enterMovesToTheNextControl() {
    QWidget w;
    auto* layout = new QVBoxLayout(&w);
    auto* e1 = new QLineEdit(&w);
    auto* button = new QPushButton("x", &w);
    auto* e2 = new QLineEdit(&w);
    auto* memo = new QPlainTextEdit(&w);
    for (QWidget* c : {(QWidget*)e1, (QWidget*)button, (QWidget*)e2, (QWidget*)memo}) layout->addWidget(c);
    installEnterKeyRule(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    e1->setFocus();
    QTest::keyClick(e1, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), button);
    e2->setFocus();
    QTest::keyClick(e2, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(QApplication::focusWidget(), memo);
    QTest::keyClick(memo, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), memo);  // a memo keeps its new line
    QCOMPARE(memo->toPlainText(), QString("\n"));

    // A line break or a tab pasted into a one-line input (a line edit, a combo box's text) becomes the
    // space it shows as, the cursor after the pasted text; a memo keeps its lines.
    auto* combo = new QComboBox(&w);
    combo->setEditable(true);
    layout->addWidget(combo);
    installEnterKeyRule(&w);
    QApplication::clipboard()->setText(QStringLiteral("Állvány\r\nbérlet\tkő\n"));
    for (QLineEdit* edit : {e1, combo->lineEdit()}) {
        edit->setText(QStringLiteral("ab"));
        edit->setFocus();
        edit->setCursorPosition(1);
        QTest::keySequence(edit, QKeySequence::Paste);
        QCOMPARE(edit->text(), QStringLiteral("aÁllvány bérlet kő b"));
        QCOMPARE(edit->cursorPosition(), 19);
    }
    QCOMPARE(combo->currentText(), QStringLiteral("aÁllvány bérlet kő b"));
    memo->setFocus();
    QTest::keySequence(memo, QKeySequence::Paste);
    QVERIFY(memo->toPlainText().contains(QStringLiteral("Állvány\nbérlet")));
}

void WidgetsTest::gridWhoseRowsCannotBeReadTellsItOnce() {
    // The server goes away while a grid shows rows it reads as they are shown. Scrolled to rows not
    // read yet, and painted again and again (each box closed, each move of the mouse), rows read
    // before among them, the grid says it once, not at every painting; so does a re-read that fails.
    // Once the server is back the rows show again.
    TestDb db;
    db.createSchema();
    QStringList rows;
    for (int i = 0; i < 300; ++i) rows << QStringLiteral("('Projekt %1')").arg(i, 3, 10, QChar(u'0'));
    db.run("INSERT INTO Project (NEV) VALUES " + rows.join(','));
    zormina::test::CommitProxy proxy(db.server().host, db.server().port);
    Connection conn("widgets_test_server_gone");
    db.configure(conn);
    conn.server = QStringLiteral("127.0.0.1");
    conn.port = proxy.port();
    conn.connect();
    Table t{&conn, "Project", {"NEV"}};
    t.open();
    QWidget w;
    auto* layout = new QVBoxLayout(&w);
    auto* grid = new DbGrid(&w);
    layout->addWidget(grid);
    grid->bind(&t, {{"NEV", "Név"}}, true);
    w.resize(300, 300);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(grid->model()->index(1, 0).data().toString(), QString("Projekt 001"));

    ScriptedDialogsScope dlg;
    proxy.setServerDown(true);
    db.run(QStringLiteral("KILL %1").arg(conn.threadId()));
    auto paintAround = [&] {
        for (int i = 0; i < 3; ++i)
            for (int row : {0, 299, 1, 298}) {
                grid->scrollTo(grid->model()->index(row, 0));
                grid->viewport()->repaint();
                QCoreApplication::processEvents();
            }
    };
    paintAround();
    QCOMPARE(grid->model()->index(299, 0).data().toString(), QString());
    QCOMPARE(grid->model()->index(1, 0).data().toString(), QString("Projekt 001"));  // read before
    QCoreApplication::processEvents();
    QCOMPARE(dlg->shown.size(), 1);
    QCOMPARE(dlg->shown[0].kind, ScriptedDialogs::Kind::Error);

    // The re-read fails with its box; the rows it let go are painted empty, told no more.
    QVERIFY(!runGuarded([&] { t.refresh(); }));
    QCOMPARE(dlg->shown.size(), 2);
    paintAround();
    QCoreApplication::processEvents();
    QCOMPARE(dlg->shown.size(), 2);

    proxy.setServerDown(false);
    dlg->clear();
    QVERIFY(runGuarded([&] { t.refresh(); }));
    QCOMPARE(grid->model()->rowCount(), 300);
    QCOMPARE(grid->model()->index(299, 0).data().toString(), QString("Projekt 299"));
    QVERIFY(dlg->shown.isEmpty());

    // Gone again after the re-read: told again, once.
    proxy.setServerDown(true);
    db.run(QStringLiteral("KILL %1").arg(conn.threadId()));
    QVERIFY(!runGuarded([&] { t.refresh(); }));
    paintAround();
    QCoreApplication::processEvents();
    QCOMPARE(dlg->shown.size(), 2);
}

void WidgetsTest::uncaughtErrorsReachTheErrorBox() {
    ScriptedDialogsScope dlg;
    QVERIFY(!runGuarded([] { throw DbError("Lock wait timeout exceeded"); }));
    QVERIFY(!runGuarded([] { throw AbortError(); }));
    QVERIFY(runGuarded([] {}));
    QCOMPARE(dlg->shown.size(), 1);
    QCOMPARE(dlg->shown[0].kind, ScriptedDialogs::Kind::Error);
    QCOMPARE(dlg->shown[0].text, QString("Lock wait timeout exceeded"));
}

namespace {

// The cost types of a test database, open, and an editable combo box for their pick list.
struct CostTypeList {
    explicit CostTypeList(TestDb& db, const char* name) : conn(name) {
        db.configure(conn);
        conn.connect();
        t.open();
        combo.setEditable(true);
    }
    Connection conn;
    Table t{&conn, "Ktgtip", {"TIP"}};
    QComboBox combo;
};

}  // namespace

void WidgetsTest::pickListIsTheTableAsFilled() {
    TestDb db;
    db.createSchema();
    db.run("INSERT INTO Ktgtip (TIP) VALUES ('Gép'), ('Anyag'), ('Bér')");
    CostTypeList list(db, "widgets_pick_list");
    Table& t = list.t;
    QComboBox& combo = list.combo;
    auto items = [&] {
        QStringList l;
        for (int i = 0; i < combo.count(); ++i) l << combo.itemText(i);
        return l;
    };
    combo.setEditText("Gé");
    fillPickListFrom(&combo, t, "TIP", false);
    QCOMPARE(items(), (QStringList{"Anyag", "Bér", "Gép"}));
    QCOMPARE(combo.currentText(), QString("Gé"));  // the shown text stays

    // A row stored later stays out, wherever it sorts; a text added to the list comes at its end.
    t.append();
    t.fieldByName("TIP").setAsString("Alapanyag");
    t.post();
    combo.addItem("Alapanyag");
    QCOMPARE(items(), (QStringList{"Anyag", "Bér", "Gép", "Alapanyag"}));
    // A row of the list deleted: the list follows, the shown text stays.
    QVERIFY(t.locate("TIP", "Bér", {false, false}));
    t.deleteRecord();
    QCOMPARE(items(), (QStringList{"Anyag", "Gép", "Alapanyag"}));
    QCOMPARE(combo.currentText(), QString("Gé"));
    // Picking an entry shows it.
    combo.setCurrentIndex(1);
    QCOMPARE(combo.currentText(), QString("Gép"));
    // Emptied, it no longer follows the table; filled again, it is the table as it is now.
    combo.clear();
    QCOMPARE(combo.count(), 0);
    fillPickListFrom(&combo, t, "TIP", false);
    QCOMPARE(items(), (QStringList{"Alapanyag", "Anyag", "Gép"}));
    // Rows that another workstation stored and removed, read by a refresh: filled again, the list is
    // the table as it is now, the newest row too.
    db.run("INSERT INTO Ktgtip (TIP) VALUES ('Beton')");
    t.refresh();
    fillPickListFrom(&combo, t, "TIP", false);
    QCOMPARE(items(), (QStringList{"Alapanyag", "Anyag", "Beton", "Gép"}));
    db.run("DELETE FROM Ktgtip WHERE TIP = 'Beton'");
    t.refresh();
    db.run("INSERT INTO Ktgtip (TIP) VALUES ('Cement')");
    t.refresh();
    fillPickListFrom(&combo, t, "TIP", false);
    QCOMPARE(items(), (QStringList{"Alapanyag", "Anyag", "Cement", "Gép"}));
    t.append();
    t.fieldByName("TIP").setAsString("Zúzalék");
    t.post();
    db.run("INSERT INTO Ktgtip (TIP) VALUES ('Beton')");
    t.refresh();
    QCOMPARE(items(), (QStringList{"Alapanyag", "Anyag", "Cement", "Gép"}));

    // A table without rows: the list stays as it was, or becomes one empty entry.
    Table empty(&list.conn, "Ktgkat", {"KAT"});
    empty.open();
    fillPickListFrom(&combo, empty, "KAT", false);
    QCOMPARE(combo.count(), 4);
    fillPickListFrom(&combo, empty, "KAT", true);
    QCOMPARE(items(), QStringList{QString()});
}

void WidgetsTest::pickListFindsAnEntryAsEntryByEntry() {
    // A long list (its table's column holds more values than it keeps a hash of): a text looked up
    // as a combo box looks up its entry, with and without case, from the start and from the middle,
    // finds what a look at every entry finds; rows stored after the fill and entries added to the
    // list count as the list shows them.
    TestDb db;
    db.createSchema();
    QStringList values;
    for (int i = 0; i < 6000; ++i) {
        QString v = QStringLiteral("%1 cső %2").arg(i % 3 ? QStringLiteral("Gép") : QStringLiteral("gép")).arg(i % 2500);
        if (i % 700 == 0) v = QStringLiteral("Ár") + v;
        values << QStringLiteral("('%1')").arg(v);
    }
    db.run("INSERT INTO Ktgtip (TIP) VALUES " + values.join(','));
    CostTypeList list(db, "widgets_pick_list_find");
    Table& t = list.t;
    QComboBox& combo = list.combo;
    fillPickListFrom(&combo, t, "TIP", false);
    t.append();
    t.fieldByName("TIP").setAsString("gép cső 7 új");
    t.post();
    combo.addItem("Később");
    combo.addItem("GÉP CSŐ 12");
    auto* model = qobject_cast<PickListModel*>(combo.model());
    QVERIFY(model);
    const QStringList probes{"Gép cső 12", "gép cső 12", "GÉP CSŐ 12", "árgép cső 0", "Árgép cső 0", "gép cső 7 új",
                             "Később", "később", "Nincs ilyen", "", "Gép cső"};
    for (const QString& text : probes)
        for (Qt::MatchFlags flags : {Qt::MatchFixedString | Qt::MatchCaseSensitive, Qt::MatchFlags(Qt::MatchFixedString),
                                     Qt::MatchFlags(Qt::MatchExactly)})
            for (int from : {0, 3000, model->rowCount() - 1}) {
                const QModelIndex start = model->index(from, 0);
                const QModelIndexList fast = model->match(start, Qt::DisplayRole, text, 1, flags);
                const QModelIndexList slow = model->QAbstractListModel::match(start, Qt::DisplayRole, text, 1, flags);
                QCOMPARE(fast.value(0).row(), slow.value(0).row());
            }
    QCOMPARE(combo.findText("gép cső 12"), model->QAbstractListModel::match(model->index(0, 0), Qt::DisplayRole,
                                                                             "gép cső 12", 1, Qt::MatchFixedString | Qt::MatchCaseSensitive).value(0).row());
}

void WidgetsTest::pickListDropsDownAtItsEntry() {
    // A long list drops down showing its current entry (beyond the first batch of entries laid out);
    // the keys move through it, also past the entries laid out so far, and Enter takes the entry,
    // Esc leaves the one there was. Filled again while it is still being laid out, it drops down
    // at its entry all the same.
    TestDb db;
    db.createSchema();
    QStringList values;
    for (int i = 0; i < 20000; ++i) values << QStringLiteral("('Tétel %1')").arg(i, 5, 10, QChar(u'0'));
    db.run("INSERT INTO Ktgtip (TIP) VALUES " + values.join(','));
    CostTypeList list(db, "widgets_pick_list_drop");
    QComboBox& combo = list.combo;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    combo.setParent(&window);
    layout->addWidget(&combo);
    fillPickList(&combo, list.t, "TIP", false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    combo.setFocus();
    QCOMPARE(combo.count(), 20000);
    QAbstractItemView* view = combo.view();
    const auto currentShown = [&] {
        const QRect shown = view->visualRect(view->currentIndex());
        return view->viewport()->rect().contains(shown) && shown.height() >= combo.fontMetrics().height();
    };

    combo.setCurrentIndex(3000);
    combo.showPopup();
    QTRY_VERIFY(view->isVisible());
    QCOMPARE(view->currentIndex().row(), 3000);
    QVERIFY(currentShown());
    QVERIFY(view->viewport()->width() >= combo.width() - 2 * view->frameWidth() - 30);
    // A screen reader finds the list under the combo box, as a list of every entry, the current one
    // read by its text.
    QAccessibleInterface* comboReader = QAccessible::queryAccessibleInterface(&combo);
    QVERIFY(comboReader);
    QAccessibleInterface* listReader = comboReader->child(0);
    QVERIFY(listReader && listReader->object() == view);
    QCOMPARE(listReader->role(), QAccessible::List);
    QVERIFY(listReader->tableInterface());
    QCOMPARE(listReader->tableInterface()->rowCount(), 20000);
    QAccessibleInterface* shownEntry = listReader->tableInterface()->cellAt(3000, 0);
    QVERIFY(shownEntry);
    QCOMPARE(shownEntry->text(QAccessible::Name), QStringLiteral("Tétel 03000"));
    // A page down and up at once, while the entries are still being laid out.
    QTest::keyClick(view, Qt::Key_PageDown);
    QVERIFY(view->currentIndex().row() > 3000);
    QVERIFY(currentShown());
    QTest::keyClick(view, Qt::Key_PageUp);
    QCOMPARE(view->currentIndex().row(), 3000);
    QTest::keyClick(view, Qt::Key_End);
    QCOMPARE(view->currentIndex().row(), 19999);
    QVERIFY(currentShown());
    QTest::keyClick(view, Qt::Key_Escape);
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(combo.currentIndex(), 3000);

    for (int round = 0; round < 2; ++round) {
        combo.setCurrentIndex(3000);
        combo.showPopup();
        QTRY_VERIFY(view->isVisible());
        QCOMPARE(view->currentIndex().row(), 3000);
        QVERIFY(currentShown());
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_PageDown);
        QTest::keyClick(view, Qt::Key_Up);
        const int row = view->currentIndex().row();
        QVERIFY(row > 3001);
        QVERIFY(currentShown());
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(combo.currentIndex(), row);
        QCOMPARE(combo.currentText(), QStringLiteral("Tétel %1").arg(row, 5, 10, QChar(u'0')));
        fillPickList(&combo, list.t, "TIP", false);
        QCOMPARE(combo.currentText(), QStringLiteral("Tétel %1").arg(row, 5, 10, QChar(u'0')));
    }
    combo.setParent(nullptr);
}

void WidgetsTest::aMessageOnScreenIsNotShownOverItselfAgain() {
    // While a box tells a failure, a second part of the program meets the same one (a grid behind a
    // preview that could not read its rows): the same text is not shown over it again. Another text
    // is, and so is the same text once the first box is closed.
    ProgramDialogs dialogs;
    const QString text = QStringLiteral("Az adatbázis-kiszolgáló nem érhető el (teszt) !");
    auto boxes = [](const QString& t) {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == t) ++n;
        return n;
    };
    int most = 0, others = 0, ticks = 0;
    bool nestedReturned = false;
    QTimer person;
    person.setInterval(20);
    QObject::connect(&person, &QTimer::timeout, [&] {
        most = std::max(most, boxes(text));
        others = std::max(others, boxes(QStringLiteral("Más")));
        if (++ticks < 15) return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->accept();
    });
    person.start();
    QTimer::singleShot(60, [&] {
        dialogs.error(text);
        nestedReturned = true;
        dialogs.message(QStringLiteral("Figyelem:"), QStringLiteral("Más"));
    });
    dialogs.error(text);
    QTRY_VERIFY(nestedReturned);
    QCOMPARE(most, 1);
    QCOMPARE(others, 1);
    // Closed, the same text shows again.
    ticks = 0;
    most = 0;
    dialogs.error(text);
    person.stop();
    QCOMPARE(most, 1);
}

QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
