// The whole program as start-up builds it: the main window's commands open their windows, and a
// base cost entered from the main window reaches the database.
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "program.h"
#include "testdb.h"

using namespace zormina;
using zormina::test::ScriptedDialogsScope;
using zormina::test::TestDb;
using zormina::test::TestServer;
using zormina::test::typeInto;

namespace {
template <typename T = QWidget>
T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no %s in %s", name, qPrintable(w->objectName()));
    return c;
}
}  // namespace

class ProgramTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void commandsOpenTheirWindows();

private:
    QTemporaryDir dir_;
};

void ProgramTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
    for (const QString& k : TForm125::environmentKeys()) qunsetenv(k.toLatin1().constData());
    QVERIFY(QDir::setCurrent(dir_.path()));
}

void ProgramTest::commandsOpenTheirWindows() {
    TestDb db;
    db.createSchema();
    ScriptedDialogsScope dlg;
    Program p;

    // The login, as a person fills it.
    dlg->modal([&](QDialog*) {
        const auto& s = TestServer::get();
        typeInto(p.form125.Edit1, s.host);
        typeInto(p.form125.Edit2, QString::number(s.port));
        typeInto(p.form125.Edit3, db.name());
        typeInto(p.form125.Edit4, s.user);
        typeInto(p.form125.Edit5, s.password);
        QTest::mouseClick(p.form125.BitBtn1, Qt::LeftButton);
    });
    p.form2.show();
    QTRY_VERIFY(p.form2.tablesOpened());

    // Every maintenance command opens its window.
    const std::pair<const char*, QString> opens[] = {
        {command::CostTypes, "TForm3"},      {command::CostCategories, "TForm4"}, {command::WorkTimeTypes, "TForm5"},
        {command::BaseCosts, "TForm6"},      {command::BaseWorkTimeCosts, "TForm9"}, {command::Projects, "TForm12"},
        {command::ProjectCosts, "TForm15"},  {command::ProjectWorkTimeCosts, "TForm18"},
        {command::About, "TAboutBox"},
    };
    for (const auto& [name, window] : opens) {
        dlg->clear();
        QAction* a = p.form2.action(QString::fromLatin1(name));
        QVERIFY2(a->isEnabled(), name);
        a->trigger();
        QCOMPARE(dlg->shown.size(), 1);
        QCOMPARE(dlg->shown[0].kind, ScriptedDialogs::Kind::Modal);
        QCOMPARE(dlg->shown[0].text, window);
    }

    // A base cost entered through the register and its entry window.
    dlg->clear();
    dlg->modal([&](QDialog* register6) { QTest::mouseClick(child<QPushButton>(register6, "BitBtn2"), Qt::LeftButton); });
    dlg->modal([&](QDialog* entry) {
        typeInto(child<QLineEdit>(entry, "Edit1"), QStringLiteral("Cement 25 kg"));
        typeInto(child<QLineEdit>(entry, "Edit2"), QStringLiteral("1200"));
        QTest::mouseClick(child<QPushButton>(entry, "BitBtn2"), Qt::LeftButton);
    });
    p.form2.action(QString::fromLatin1(command::BaseCosts))->trigger();
    QCOMPARE(db.column("SELECT CONCAT(NEV, ' ', EGYSAR) FROM Bazisktg"), QStringList{"Cement 25 kg 1200"});
    QVERIFY(dlg->unanswered.isEmpty());

    // Closing: Yes closes the tables and the connection.
    dlg->answer(true);
    p.form2.close();
    QVERIFY(!p.dm.UniConnection2->connected());
}

QTEST_MAIN(ProgramTest)
#include "program_test.moc"
