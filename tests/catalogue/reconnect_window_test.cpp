// A connection the server dropped while the program stood idle (an overnight wait_timeout, a server
// restart): the next store through a window opens it again and stores, without asking anything.
#include <QTemporaryDir>
#include <QtTest>

#include "base_cost_edit_window.h"
#include "window_test_env.h"

using namespace zormina;
using namespace zormina::test;

class ReconnectWindowTest : public QObject {
    Q_OBJECT
private slots:
    void storeAfterTheServerDroppedTheConnection();
};

void ReconnectWindowTest::storeAfterTheServerDroppedTheConnection() {
    QTemporaryDir dir;
    qputenv("ZORMINA_INI", dir.filePath("zormina.ini").toUtf8());
    QVERIFY(QDir::setCurrent(dir.path()));
    WindowTestEnv env([](TestDb& db) { db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyag')"); });
    ScriptedDialogsScope dlg;
    TForm7 form;
    QVERIFY(activate(&form));

    env.db.run(QStringLiteral("KILL %1").arg(env.dm.UniConnection2->threadId()));
    typeInto(form.Edit1, QStringLiteral("Cement"));
    typeInto(form.ComboBox1, QStringLiteral("Anyag"));
    typeInto(form.Edit2, QStringLiteral("100"));
    QTest::mouseClick(form.BitBtn2, Qt::LeftButton);

    QCOMPARE(dlg->texts(), QStringList());
    QCOMPARE(env.db.column("SELECT CONCAT(NEV, '|', EGYSAR) FROM Bazisktg"), QStringList{"Cement|100"});
    QCOMPARE(env.dm.tbl_Bazisktg->recordCount(), 1);
    QCOMPARE(form.Label2->text(), QString("1"));
    QCOMPARE(env.dm.UniConnection2->reconnects(), 1);
}

QTEST_MAIN(ReconnectWindowTest)
#include "reconnect_window_test.moc"
