// The whole program as start-up builds it: the main window and the login window at start, the
// other windows when first needed; the main window's commands open their windows, a base
// cost entered from the main window reaches the database, "Frissítés" hands over to the updater or
// says why it cannot, the version shown and sent is the build's, and a settings file that cannot
// be written still lets the login be remembered for the run.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

#include "program.h"
#include "request/update_request.h"
#include "settings.h"
#include "testdb.h"

using namespace zormina;
using zormina::test::ScriptedDialogsScope;
using zormina::test::TestDb;
using zormina::test::TestServer;
using zormina::test::typeInto;
using Kind = ScriptedDialogs::Kind;

namespace {
template <typename T = QWidget>
T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no %s in %s", name, qPrintable(w->objectName()));
    return c;
}

// Queues the login as a person fills it, for the main window's first showing.
void queueLogin(ScriptedDialogs& dlg, Program& p, const TestDb& db) {
    dlg.modal([&p, name = db.name()](QDialog*) {
        const auto& s = TestServer::get();
        typeInto(p.form125.Edit1, s.host);
        typeInto(p.form125.Edit2, QString::number(s.port));
        typeInto(p.form125.Edit3, name);
        typeInto(p.form125.Edit4, s.user);
        typeInto(p.form125.Edit5, s.password);
        QTest::mouseClick(p.form125.BitBtn1, Qt::LeftButton);
    });
}

// The current directory and ZORMINA_INI of one test, put back at its end.
class RunPlace {
public:
    RunPlace(const QString& workFolder, const QString& iniFile)
        : oldDir_(QDir::currentPath()), oldIni_(qgetenv("ZORMINA_INI")) {
        QDir::setCurrent(workFolder);
        qputenv("ZORMINA_INI", iniFile.toUtf8());
    }
    ~RunPlace() {
        QDir::setCurrent(oldDir_);
        qputenv("ZORMINA_INI", oldIni_);
    }

private:
    QString oldDir_;
    QByteArray oldIni_;
};
}  // namespace

class ProgramTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowsAreBuiltWhenFirstNeeded();
    void commandsOpenTheirWindows();
    void updateHandsOverToTheUpdaterBesideTheProgram();
    void updateWithoutAnUpdaterSaysSoAndGoesOn();
    void versionIsTheBuilds();
    void unwritableSettingsFile_data();
    void unwritableSettingsFile();

private:
    QTemporaryDir dir_;
};

void ProgramTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
    for (const QString& k : TForm125::environmentKeys()) qunsetenv(k.toLatin1().constData());
    QVERIFY(QDir::setCurrent(dir_.path()));
}

void ProgramTest::windowsAreBuiltWhenFirstNeeded() {
    ScriptedDialogsScope dlg;
    Program p;
    auto windows = [] {
        QStringList names;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w) || qobject_cast<QMainWindow*>(w)) names << w->objectName();
        names.sort();
        return names;
    };
    // At start: the main window and the login window, and every command of the menu.
    QCOMPARE(windows(), (QStringList{"TForm125", "TForm2"}));
    QVERIFY(!p.quickReport39.built() && !p.quickReport43.built());
    for (const QString& name : TForm2::commandNames()) QVERIFY2(p.form2.action(name)->isEnabled(), qPrintable(name));

    // A detail view reached first comes with its overview, and belongs to it.
    TForm24* detail = p.form24.get();
    QVERIFY(p.form23.built());
    QCOMPARE(p.form23->pair().detail.data(), static_cast<QDialog*>(detail));
    QCOMPARE(detail->objectName(), QString("TForm24"));
    QVERIFY(detail->isModal());
    // With the reports it prints; the others wait.
    QVERIFY(p.quickReport25.built() && p.quickReport26.built());
    QVERIFY(!p.quickReport39.built());
    QCOMPARE(windows(), (QStringList{"TForm125", "TForm2", "TForm23", "TForm24"}));
}

void ProgramTest::commandsOpenTheirWindows() {
    TestDb db;
    db.createSchema();
    ScriptedDialogsScope dlg;
    Program p;

    queueLogin(*dlg, p, db);
    p.form2.show();
    QTRY_VERIFY(p.form2.tablesOpened());

    // Every maintenance command opens its window.
    const std::pair<const char*, QString> opens[] = {
        {command::CostTypes, "TForm3"},      {command::CostCategories, "TForm4"}, {command::WorkTimeTypes, "TForm5"},
        {command::BaseCosts, "TForm6"},      {command::BaseWorkTimeCosts, "TForm9"}, {command::Projects, "TForm12"},
        {command::ProjectCosts, "TForm15"},  {command::ProjectWorkTimeCosts, "TForm18"},
        {command::About, "TAboutBox"},     {command::ChangeJournal, "TForm50"},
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

    // The overviews: refused while their table is empty, opened once it holds a row.
    dlg->clear();
    p.form2.action(QString::fromLatin1(command::ProjectOverview))->trigger();
    QCOMPARE(dlg->texts(), QStringList{QStringLiteral("Üres a projekt adattábla !")});
    db.run("INSERT INTO Project (NEV) VALUES ('Híd')");
    p.dm.tbl_Project->refresh();
    // "Megtekint" in an overview opens its detail view.
    const std::tuple<const char*, QString, QString> overviews[] = {
        {command::BaseCostOverview, "TForm21", "TForm22"},
        {command::ProjectOverview, "TForm35", "TForm40"},
        {command::ProjectTotals, "TForm42", ""},
        {command::Statistics, "TForm44", ""},
    };
    for (const auto& [name, window, detail] : overviews) {
        dlg->clear();
        if (!detail.isEmpty())
            dlg->modal([&](QDialog* overview) {
                QTest::mouseClick(child<QToolButton>(overview, "SpeedButton2"), Qt::LeftButton);
            });
        p.form2.action(QString::fromLatin1(name))->trigger();
        QStringList shown;
        for (const auto& s : dlg->shown) shown << s.text;
        QCOMPARE(shown, (detail.isEmpty() ? QStringList{window} : QStringList{window, detail}));
    }

    // A cost booked through the project cost register and its entry window raises the project's
    // totals.
    dlg->clear();
    dlg->modal([&](QDialog* register15) { QTest::mouseClick(child<QPushButton>(register15, "BitBtn2"), Qt::LeftButton); });
    dlg->modal([&](QDialog* entry) {
        typeInto(child<QComboBox>(entry, "ComboBox2"), QStringLiteral("Híd"));
        typeInto(child<QComboBox>(entry, "ComboBox3"), QStringLiteral("Cement 25 kg"));
        typeInto(child<QLineEdit>(entry, "Edit6"), QStringLiteral("2"));
        QTest::mouseClick(child<QPushButton>(entry, "BitBtn2"), Qt::LeftButton);
    });
    p.form2.action(QString::fromLatin1(command::ProjectCosts))->trigger();
    QCOMPARE(dlg->texts(), QStringList{QStringLiteral("Adatok tárolása megtörtént !")});
    QCOMPARE(db.column("SELECT CONCAT(PROJNEV, ' ', NEV, ' ', BRAR) FROM PROJKTG"),
             QStringList{QStringLiteral("Híd Cement 25 kg 2400")});
    QCOMPARE(db.column("SELECT CONCAT(AKTKTG, ' ', AKTOSSZKTG) FROM Project"), QStringList{"2400 2400"});
    QCOMPARE(p.form15->Label2->text(), QString("1"));

    // Closing: Yes closes the tables and the connection.
    dlg->answer(true);
    p.form2.close();
    QVERIFY(!p.dm.UniConnection2->connected());
}

void ProgramTest::updateHandsOverToTheUpdaterBesideTheProgram() {
    QTemporaryDir programFolder, work;
    RunPlace place(work.path(), work.filePath("zormina.ini"));
    // A stand-in updater beside the program that records how it was started.
    QFile fake(QDir(programFolder.path()).filePath(update::updaterExecutableName()));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\n"
               "seen=no; [ -f \"$1\" ] && seen=yes\n"
               "printf '%s|%s|%s' \"$*\" \"$(pwd)\" \"$seen\" > started.tmp\n"
               "mv started.tmp started.txt\n");
    fake.close();
    QVERIFY(fake.setPermissions(fake.permissions() | QFileDevice::ExeOwner));

    TestDb db;
    db.createSchema();
    ScriptedDialogsScope dlg;
    Program p;
    p.programFolder = programFolder.path();
    queueLogin(*dlg, p, db);
    p.form2.show();
    QTRY_VERIFY(p.form2.tablesOpened());
    dlg->clear();

    p.form2.action(QString::fromLatin1(command::Update))->trigger();
    // Started with the request file, in the working folder where the request lies; the program ends
    // without the closing question.
    const QString record = QDir(work.path()).filePath("started.txt");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 20000);
    QFile started(record);
    QVERIFY(started.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLocal8Bit(started.readAll()),
             QStringLiteral("update.nfo|%1|yes").arg(QDir(work.path()).canonicalPath()));
    QVERIFY(!p.form2.isVisible());
    QVERIFY(dlg->shown.isEmpty());
}

void ProgramTest::updateWithoutAnUpdaterSaysSoAndGoesOn() {
    QTemporaryDir programFolder, work;
    RunPlace place(work.path(), work.filePath("zormina.ini"));
    TestDb db;
    db.createSchema();
    ScriptedDialogsScope dlg;
    Program p;
    p.programFolder = programFolder.path();
    queueLogin(*dlg, p, db);
    p.form2.show();
    QTRY_VERIFY(p.form2.tablesOpened());
    dlg->clear();

    p.form2.action(QString::fromLatin1(command::Update))->trigger();
    const QString beside = QDir(programFolder.path()).filePath(update::updaterExecutableName());
    const QString inWork = QDir(work.path()).filePath(update::updaterExecutableName());
    QCOMPARE(dlg->shown.size(), 1);
    QCOMPARE(dlg->shown[0].kind, ScriptedDialogs::Kind::Message);
    QCOMPARE(dlg->shown[0].caption, QString("Figyelem:"));
    QCOMPARE(dlg->shown[0].text,
             QStringLiteral("A frissítő program nem indítható: nem található: %1, %2 !").arg(beside, inWork));
    // The program goes on as it was, and leaves no request behind for nobody.
    QVERIFY(p.form2.isVisible());
    QVERIFY(p.dm.UniConnection2->connected());
    QVERIFY(!QFile::exists(QDir(work.path()).filePath(update::kRequestFileName)));

    dlg->answer(true);
    p.form2.close();
    QCOMPARE(dlg->texts(Kind::Question).size(), 1);
}

void ProgramTest::versionIsTheBuilds() {
    // One number, the project's, in the about window and in the request for the updater.
    ScriptedDialogsScope dlg;
    Program p;
    QCOMPARE(p.aboutBox->Version->text(), QStringLiteral("V" ZORMINA_PROJECT_VERSION " - Hálózatos Kiadás"));
    QCOMPARE(update::requestTextLines().at(1), QStringLiteral("PROGRAM VERSION : " ZORMINA_PROJECT_VERSION));
}

void ProgramTest::unwritableSettingsFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only file") << "read-only";
    QTest::newRow("folder that cannot be made") << "no folder";
}

void ProgramTest::unwritableSettingsFile() {
    QFETCH(QString, kind);
    QTemporaryDir place, work;
    QString ini;
    if (kind == u"read-only") {
        ini = place.filePath("zormina.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[about]\ncontact1=Példa Kft.\n");
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        if (QFileInfo(ini).isWritable()) QSKIP("this user may write a read-only file");
    } else {
        QFile blocker(place.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        ini = place.filePath("blocker/zormina.ini");
    }
    RunPlace run(work.path(), ini);
    const QString notice = QStringLiteral("A telepítés beállításai nem írhatók (%1) ! A megjegyzett belépési adatok "
                                          "csak a program mostani futása alatt olvashatók !")
                               .arg(QDir::toNativeSeparators(ini));

    TestDb db;
    db.createSchema();
    ScriptedDialogsScope dlg;
    Program p;
    // The login with "Megadottak megjegyzése" ticked, as it comes.
    dlg->modal([&](QDialog*) {
        QVERIFY(p.form125.CheckBox1->isChecked());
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
    // Said once, plainly; the login itself went through.
    QCOMPARE(dlg->texts(), QStringList{notice});
    QCOMPARE(dlg->shown[1].caption, QString("Figyelem:"));

    // The remembered login reads back for the rest of the run, without another word.
    dlg->clear();
    QStringList seen;
    dlg->modal([&](QDialog*) {
        for (QLineEdit* e : {p.form125.Edit1, p.form125.Edit2, p.form125.Edit3, p.form125.Edit4}) seen << e->text();
        QTest::mouseClick(p.form125.BitBtn2, Qt::LeftButton);
    });
    dialogs().execModal(&p.form125);
    const auto& s = TestServer::get();
    QCOMPARE(seen, (QStringList{s.host, QString::number(s.port), db.name(), s.user}));
    QCOMPARE(dlg->texts(), QStringList());
    // The settings file is as it was.
    if (kind == u"read-only") {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("[about]\ncontact1=Példa Kft.\n"));
    }

    dlg->answer(true);
    p.form2.close();
}

QTEST_MAIN(ProgramTest)
#include "program_test.moc"
