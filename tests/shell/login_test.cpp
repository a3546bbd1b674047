// The login window: its checks and messages, the remembered login, and the database and tables it
// makes on a server, used as a person uses it.
#include <QCheckBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

#include "connection.h"
#include "data_module.h"
#include "login_window.h"
#include "schema.h"
#include "settings.h"
#include "accounts.h"
#include "testdb.h"

using namespace zormina;
using zormina::test::ScriptedDialogsScope;
using zormina::test::TestDb;
using zormina::test::Accounts;
using zormina::test::TestServer;
using zormina::test::typeInto;
using Kind = ScriptedDialogs::Kind;

namespace {

// Compared with the dialog texts by QCOMPARE, so it must match what the window shows character for
// character, down to the blank before the question mark.
const QString kDatabaseQuestion = QStringLiteral("Adatbázis nem létezik, létrehozzuk most ?");
const QString kDatabaseCreated = QStringLiteral("Adatbázis létre hozva !");

// Table numbers count from 1, so question n belongs to schema::tables()[n - 1]. Question 7, for
// example, is about the entry at index 6.
QString tableQuestion(int n) { return QStringLiteral("%1. Adattábla nem létezik, létrehozzuk most ?").arg(n); }

// A connection to the server without a database, for looking at what the login did.
QSqlDatabase admin() {
    // The connection stays in Qt's registry under this name. The first call adds it and later
    // calls fetch the same one. Passing false keeps database() from opening it, so the isOpen()
    // branch below does that after setting the host and login.
    const QString name = QStringLiteral("login_test_admin");
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    if (!db.isOpen()) {
        const auto& s = TestServer::get();
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
        db.setPassword(s.password);
        // The QtTest check macros leave the function with a plain return, which a function with a
        // result cannot use. A failure here therefore ends the whole run.
        if (!db.open()) qFatal("admin connection: %s", qPrintable(db.lastError().text()));
    }
    return db;
}

// Returns the first column of every row as text, with NULL as an empty string. The binds fill the
// question marks in the order given.
QStringList column(const QString& sql, const QVariantList& binds = {}) {
    QSqlQuery q(admin());
    q.prepare(sql);
    for (const auto& b : binds) q.addBindValue(b);
    if (!q.exec()) qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    QStringList l;
    while (q.next()) l << q.value(0).toString();
    return l;
}

// The databases on the server, less those that other tests of the run make and drop meanwhile.
QStringList schemata() {
    // Matches letters, a number and a number joined by underscores, so "abc_12_3" is left out.
    // "zl_first_4711" stays, because its middle part is not a number. Without this filter a
    // database made by a test running in parallel would upset a before-and-after comparison.
    static const QRegularExpression otherTests(QStringLiteral("^[A-Za-z]+_\\d+_\\d+$"));
    QStringList all = column(QStringLiteral("SELECT SCHEMA_NAME FROM information_schema.schemata ORDER BY 1"));
    all.removeIf([](const QString& n) { return otherTests.match(n).hasMatch(); });
    return all;
}

// The database name is a bound value here, so odd characters in it need no quoting.
QStringList tablesOf(const QString& database) {
    return column(QStringLiteral("SELECT TABLE_NAME FROM information_schema.tables WHERE TABLE_SCHEMA = ? ORDER BY 1"),
                  {database});
}

// Identifiers cannot be bound, so both names go through quoteIdentifier(). The statement's text is
// the second column of the answer. A failed or empty query gives a "<missing: ...>" text, which
// shows up in the caller's comparison.
QString showCreate(const QString& database, const QString& table) {
    QSqlQuery q(admin());
    if (!q.exec(QStringLiteral("SHOW CREATE TABLE %1.%2").arg(quoteIdentifier(database), quoteIdentifier(table))) ||
        !q.next())
        return QStringLiteral("<missing: %1>").arg(q.lastError().text());
    return q.value(1).toString();
}

// A database the test names itself (the login makes it); dropped at the end.
class NewDatabase {
public:
    // Dropping first clears a database of the same name left by a run that ended early, so the
    // login really finds none.
    explicit NewDatabase(const QString& name) : name_(name) { drop(); }
    // Runs when the test function returns, also after a failed check, and before cleanup() takes
    // the data module down. It goes through the admin connection and so does not depend on the
    // login's own.
    ~NewDatabase() { drop(); }
    QString name() const { return name_; }

private:
    void drop() {
        QSqlQuery q(admin());
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(quoteIdentifier(name_)));
    }
    QString name_;
};

// Appends the process id, so "zl_first_" becomes "zl_first_4711" in process 4711. Processes
// running side by side get different names, while tests within one process need different stems.
QString uniqueName(const QString& stem) {
    return QStringLiteral("%1%2").arg(stem).arg(QCoreApplication::applicationPid());
}

}  // namespace

// Each test gets a new working folder, dialog script, data module and window from init(). The
// settings path in iniDir_ and the process environment are shared by the whole run, so a test that
// changes the environment must undo it.
class LoginTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartAsksForTheDatabaseAndEveryTable();
    void noAtTableSevenKeepsTheFirstSixAndAsksAgainFromSeven();
    void oddDatabaseNamesAreCreatedExactly_data();
    void oddDatabaseNamesAreCreatedExactly();
    void emptyFieldsAreRefusedInOrder_data();
    void emptyFieldsAreRefusedInOrder();
    void blanksCountAsGiven();
    void loginIsRememberedBeforeTheConnectionButNeverThePassword();
    void portWithALetterSavesNothing();
    void rememberedLoginAndRunSettingsFillTheFields();
    void unreadableSettingsAreToldAndLeftAloneUntilAsked();
    void enterMovesThroughTheFields();
    void befejezesEndsWithoutSavingOrConnecting();
    void clerksAndReadersLogInButDoNotProvision();

private:
    // Types the login into the window's fields.
    void fill(const QString& server, const QString& port, const QString& database, const QString& user,
              const QString& password);
    // The default password is looked up at each call, so most tests name only the database.
    void fillFor(const QString& database, const QString& password = TestServer::get().password);
    QStringList savedSettings();
    void showLogin();

    QTemporaryDir iniDir_;
    std::unique_ptr<QTemporaryDir> work_;
    std::unique_ptr<ScriptedDialogsScope> dlg_;
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<TForm125> login_;
};

// Runs once, before init() makes the first data module or window, so that both find the
// environment already set.
void LoginTest::initTestCase() {
    QVERIFY(iniDir_.isValid());
    qputenv("ZORMINA_INI", iniDir_.filePath("zormina.ini").toUtf8());
    // The window fills fields without a saved record from these variables. A value left over from
    // the developer's shell would break the tests that expect empty fields.
    for (const QString& k : TForm125::environmentKeys()) qunsetenv(k.toLatin1().constData());
}

void LoginTest::init() {
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    // Must come before the data module is made: its local database takes the current folder as its
    // directory, as the check below confirms. This is what gives each test its own saved login.
    QVERIFY(QDir::setCurrent(work_->path()));
    dlg_ = std::make_unique<ScriptedDialogsScope>();
    dm_ = std::make_unique<TDM>();
    QCOMPARE(dm_->TdbDatabase1->directory, work_->path());
    login_ = std::make_unique<TForm125>();
}

// Takes things down in the reverse order of init(): the window before the data module, and the
// working folder last, after the data module whose local database points into it.
void LoginTest::cleanup() {
    login_.reset();
    dm_.reset();
    dlg_.reset();
    work_.reset();
}

// Showing the window loads the fields and the check box anew, so values typed or set before this
// call are lost. Tests call it first and fill() afterwards.
void LoginTest::showLogin() {
    login_->show();
    QCoreApplication::processEvents();
}

// Replaces what the fields hold. A test may call it again on a window that stayed open, and the
// old text does not remain in front of the new.
void LoginTest::fill(const QString& server, const QString& port, const QString& database, const QString& user,
                     const QString& password) {
    typeInto(login_->Edit1, server);
    typeInto(login_->Edit2, port);
    typeInto(login_->Edit3, database);
    typeInto(login_->Edit4, user);
    typeInto(login_->Edit5, password);
}

// Goes through what limited accounts meet, in steps that build on each other: all tables present,
// one table missing, the database missing, then the missing rights granted one at a time.
void LoginTest::clerksAndReadersLogInButDoNotProvision() {
    TestDb db;
    db.createSchema();
    Accounts accounts(db);
    const auto& s = TestServer::get();
    // Every table there: no question, logged in.
    for (const auto role : {Accounts::Clerk, Accounts::Reader}) {
        (*dlg_)->clear();
        // A successful login hides the window, so it has to be shown again for each role.
        showLogin();
        fill(s.host, QString::number(s.port), db.name(), accounts.user(role), accounts.password());
        QTest::mouseClick(login_->BitBtn1, Qt::LeftButton);
        QCOMPARE((*dlg_)->texts(), QStringList());
        QVERIFY(login_->loggedIn());
    }
    // The journal missing: the clerk may not make it, and is told who may, without being asked first.
    db.run("DROP TABLE Naplo");
    (*dlg_)->clear();
    showLogin();
    fill(s.host, QString::number(s.port), db.name(), accounts.user(Accounts::Clerk), accounts.password());
    QTest::mouseClick(login_->BitBtn1, Qt::LeftButton);
    // The whole list is compared, so a question shown before this message would fail the test as
    // well.
    QCOMPARE((*dlg_)->texts(),
             QStringList{QStringLiteral(
                             "A(z) 13. adattábla (Naplo) nem létezik, és a(z) „%1” felhasználónak nincs joga "
                             "táblát létrehozni. A program adattábláit az adatbázis rendszergazdájának kell "
                             "létrehoznia !")
                             .arg(accounts.user(Accounts::Clerk))});
    QVERIFY(!login_->loggedIn());
    QVERIFY(login_->isVisible());
    // A database that is not there: the same, for the database.
    (*dlg_)->clear();
    // The refused login left the window open, so the fields are filled again without showing it.
    fill(s.host, QString::number(s.port), db.name() + QStringLiteral("_nincs"),
         accounts.user(Accounts::Reader), accounts.password());
    QTest::mouseClick(login_->BitBtn1, Qt::LeftButton);
    QCOMPARE((*dlg_)->texts(),
             QStringList{QStringLiteral(
                             "Adatbázis nem létezik !\nA(z) „%1” felhasználónak nincs joga adatbázist "
                             "létrehozni: az adatbázist az adatbázis rendszergazdájának kell létrehoznia !")
                             .arg(accounts.user(Accounts::Reader))});
    QVERIFY(!login_->loggedIn());
    // A right that every account has (PUBLIC) to create that database: asked; "Nem" makes nothing.
    const QString missing = db.name() + QStringLiteral("_nincs");
    db.run(QStringLiteral("GRANT CREATE ON `%1`.* TO PUBLIC").arg(missing));
    // The grant is tied to a name and to PUBLIC, not to a database that will be dropped, so it has
    // to be withdrawn explicitly. The guard does so even when a check below returns early, and it
    // runs before db, which it uses, is destroyed.
    auto revoke =
        qScopeGuard([&] { db.run(QStringLiteral("REVOKE CREATE ON `%1`.* FROM PUBLIC").arg(missing)); });
    (*dlg_)->clear();
    (*dlg_)->answer(false);
    // The fields still hold the reader's login and the missing database from the step before. Only
    // the right has changed, and that alone turns the refusal into a question.
    QTest::mouseClick(login_->BitBtn1, Qt::LeftButton);
    QCOMPARE((*dlg_)->texts(), QStringList{QStringLiteral("Adatbázis nem létezik, létrehozzuk most ?")});
    QVERIFY(!login_->loggedIn());
    // A right to create the missing table itself: asked as the administrator is, and it is made.
    db.run(QStringLiteral("GRANT CREATE ON `%1`.`Naplo` TO '%2'@'%'")
               .arg(db.name(), accounts.user(Accounts::Clerk)));
    (*dlg_)->clear();
    fill(s.host, QString::number(s.port), db.name(), accounts.user(Accounts::Clerk), accounts.password());
    (*dlg_)->answer(true);
    QTest::mouseClick(login_->BitBtn1, Qt::LeftButton);
    // The other twelve tables exist, so 13 is the only number asked about.
    QCOMPARE((*dlg_)->texts(), QStringList{tableQuestion(13)});
    QVERIFY(login_->loggedIn());
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM information_schema.tables WHERE TABLE_SCHEMA = ?", {db.name()})
                 .toInt(),
             13);
}

void LoginTest::fillFor(const QString& database, const QString& password) {
    const auto& s = TestServer::get();
    fill(s.host, QString::number(s.port), database, s.user, password);
}

// Reads the records through a local database object of its own, not through dm_, and gives each as
// "A=B". A folder where nothing was saved gives an empty list.
QStringList LoginTest::savedSettings() {
    LocalDatabase local;
    local.directory = work_->path();
    LocalTable t(&local, QStringLiteral("Config"));
    // Set before open(), as the table is opened with it.
    t.password = InstallationSettings::configPassword();
    t.open();
    QStringList l;
    for (t.first(); !t.eof(); t.next())
        l << t.fieldByName("A").asString() + "=" + t.fieldByName("B").asString();
    return l;
}

void LoginTest::firstStartAsksForTheDatabaseAndEveryTable() {
    NewDatabase fresh(uniqueName("zl_first_"));
    // Built by createSchema() without the login window, as the pattern the login's tables are
    // compared with.
    TestDb reference;
    reference.createSchema();

    showLogin();
    fillFor(fresh.name());
    (*dlg_)->answer({true, true, true, true, true, true, true, true, true, true, true, true, true, true});
    QTest::mouseClick(login_->BitBtn1, Qt::LeftButton);

    // Fifteen texts come from fourteen answers: the database question, its confirmation, which
    // takes no answer, and thirteen table questions.
    QStringList expected = {kDatabaseQuestion, kDatabaseCreated};
    for (int i = 1; i <= 13; ++i) expected << tableQuestion(i);
    QCOMPARE((*dlg_)->texts(), expected);
    QVERIFY((*dlg_)->unanswered.isEmpty());
    QVERIFY(login_->loggedIn());
    QVERIFY(!login_->isVisible());
    QVERIFY(dm_->UniConnection2->connected());
    QCOMPARE(dm_->UniConnection2->database, fresh.name());

    // The database's character set, and every table exactly as the schema defines it.
    QCOMPARE(column("SELECT CONCAT(DEFAULT_CHARACTER_SET_NAME, ' ', DEFAULT_COLLATION_NAME) "
                    "FROM information_schema.schemata WHERE SCHEMA_NAME = ?",
                    {fresh.name()}),
             QStringList{"latin2 latin2_hungarian_ci"});
    QCOMPARE(tablesOf(fresh.name()).size(), 13);
    // SHOW CREATE TABLE gives the table's name without its database, so the texts from two
    // databases can be equal.
    for (const auto& t : schema::tables())
        QCOMPARE(showCreate(fresh.name(), t.name), showCreate(reference.name(), t.name));

    // Everything present: no question at all, and the window closes.
    (*dlg_)->clear();
    showLogin();
    fillFor(fresh.name());
    QTest::mouseClick(login_->BitBtn1, Qt::LeftButton);
    QCOMPARE((*dlg_)->texts(), QStringList());
    QVERIFY(login_->loggedIn());
    QVERIFY(!login_->isVisible());
}

// The eight scripted answers are yes for the database, yes for tables 1 to 6 and no for table 7.
void LoginTest::noAtTableSevenKeepsTheFirstSixAndAsksAgainFromSeven() {
    NewDatabase fresh(uniqueName("zl_seven_"));
    showLogin();
    fillFor(fresh.name());
    (*dlg_)->answer({true, true, true, true, true, true, true, false});
    QTest::mouseClick(login_->BitBtn1, Qt::LeftButton);

    QCOMPARE((*dlg_)->texts().last(), tableQuestion(7));
    QVERIFY(!login_->loggedIn());
    QVERIFY(login_->isVisible());
    // The fields keep their contents after the "no", password included. The second click below
    // relies on this, as nothing is typed again.
    QCOMPARE(login_->Edit3->text(), fresh.name());
    QCOMPARE(login_->Edit5->text(), TestServer::get().password);
    QVERIFY(dm_->UniConnection2->connected());
    QStringList firstSix;
    for (int i = 0; i < 6; ++i) firstSix << schema::tables()[size_t(i)].name;
    // Both lists are sorted by the same rule, because the schema's order and the server's order
    // need not agree.
    firstSix.sort(Qt::CaseInsensitive);
    QStringList present = tablesOf(fresh.name());
    present.sort(Qt::CaseInsensitive);
    QCOMPARE(present, firstSix);

    // The next "Belépés" asks from table 7 on.
    (*dlg_)->clear();
    (*dlg_)->answer({true, true, true, true, true, true, true});
    QTest::mouseClick(login_->BitBtn1, Qt::LeftButton);
    QStringList expected;
    // The database and six tables now exist, so the second attempt asks seven questions, 7 to 13,
    // and none about the database.
    for (int i = 7; i <= 13; ++i) expected << tableQuestion(i);
    QCOMPARE((*dlg_)->texts(), expected);
    QVERIFY(login_->loggedIn());
    QVERIFY(!login_->isVisible());
    QCOMPARE(tablesOf(fresh.name()).size(), 13);
}

// The stems hold characters that would end a quoted name or a statement if they reached the SQL
// unquoted.
void LoginTest::oddDatabaseNamesAreCreatedExactly_data() {
    QTest::addColumn<QString>("stem");
    QTest::newRow("back-quote") << "zl`q`";
    QTest::newRow("quote and semicolon") << "zl';DROP DATABASE x;";
    QTest::newRow("back-quote statement") << "zl`;DROP DATABASE `x";
}

void LoginTest::oddDatabaseNamesAreCreatedExactly() {
    QFETCH(QString, stem);
    // The database field takes at most 30 characters, so a longer name would be cut while typing
    // and the comparison would fail. The longest stems have 20 characters, which leaves ten for
    // the process id.
    NewDatabase odd(uniqueName(stem).left(30));
    // Taken after the constructor above has dropped any leftover, so the odd name cannot already
    // be in the list.
    const QStringList before = schemata();

    showLogin();
    fillFor(odd.name());
    // One yes for the database and thirteen for the tables.
    for (int i = 0; i < 14; ++i) (*dlg_)->answer(true);
    QTest::mouseClick(login_->BitBtn1, Qt::LeftButton);
    QVERIFY2(login_->loggedIn(), qPrintable((*dlg_)->texts().join(" / ")));

    // Exactly one new database, under exactly that name, holding the thirteen tables.
    QStringList expected = before;
    expected << odd.name();
    // Both lists are sorted here, since the server's collation may order these characters
    // differently from QString. Equality then rules out an extra, a lost and a renamed database at
    // once.
    expected.sort();
    QStringList after = schemata();
    after.sort();
    QCOMPARE(after, expected);
    QCOMPARE(tablesOf(odd.name()).size(), 13);
}

void LoginTest::emptyFieldsAreRefusedInOrder_data() {
    // The five fields stand in the order of fill(): server, port, database, user, password.
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("message");
    QTest::newRow("all empty") << QStringList{"", "", "", "", ""} << "Szerver azonosító nincs megadva !";
    QTest::newRow("server only") << QStringList{"h", "", "", "", ""} << "Port azonosító nincs megadva !";
    QTest::newRow("no database") << QStringList{"h", "1", "", "u", "p"} << "Adatbázis név nincs megadva !";
    QTest::newRow("no user") << QStringList{"h", "1", "d", "", "p"} << "Felhasználó név nincs megadva !";
    QTest::newRow("no password") << QStringList{"h", "1", "d", "u", ""} << "Jelszó nincs megadva !";
    // Server and port are both empty, and only the server is reported.
    QTest::newRow("later ones only") << QStringList{"", "", "d", "u", "p"} << "Szerver azonosító nincs megadva !";
}

void LoginTest::emptyFieldsAreRefusedInOrder() {
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    showLogin();
    fill(fields[0], fields[1], fields[2], fields[3], fields[4]);
    QTest::mouseClick(login_->BitBtn1, Qt::LeftButton);
    // The first empty field ends the checks. With only the server given, four fields are empty,
    // yet one message appears, about the port.
    QCOMPARE((*dlg_)->shown.size(), 1);
    QCOMPARE((*dlg_)->shown[0].kind, Kind::Message);
    QCOMPARE((*dlg_)->shown[0].caption, QString("Figyelem:"));
    QCOMPARE((*dlg_)->shown[0].text, message);
    QVERIFY(login_->isVisible());
    QVERIFY(!dm_->UniConnection2->connected());
    QCOMPARE(savedSettings(), QStringList());  // refused before anything is remembered
}

void LoginTest::blanksCountAsGiven() {
    // A password of one blank passes the checks and goes to the server, which refuses it.
    showLogin();
    // The box comes up ticked, and a ticked box saves the login even when the connection then
    // fails. It is cleared so that the empty settings at the end hold.
    login_->CheckBox1->setChecked(false);
    fillFor(" ", " ");
    QTest::mouseClick(login_->BitBtn1, Qt::LeftButton);
    // This message comes from the connection attempt. A blank treated as empty would have given a
    // "nincs megadva" message instead.
    QCOMPARE((*dlg_)->texts(), QStringList{"Nem lehet kapcsolódni a szerverhez !"});
    QVERIFY(login_->isVisible());
    QCOMPARE(savedSettings(), QStringList());
}

void LoginTest::loginIsRememberedBeforeTheConnectionButNeverThePassword() {
    const auto& s = TestServer::get();
    // The process id makes the text distinctive, so finding it in a file means that this login
    // wrote it there.
    const QString wrong = QStringLiteral("Rossz%1Jelszo").arg(QCoreApplication::applicationPid());
    showLogin();
    // Saving depends on this box, so the test first makes sure that it is ticked without being
    // touched.
    QVERIFY(login_->CheckBox1->isChecked());
    fill(s.host, QString::number(s.port), "zormina_remembered", s.user, wrong);
    QTest::mouseClick(login_->BitBtn1, Qt::LeftButton);

    QCOMPARE((*dlg_)->texts(), QStringList{"Nem lehet kapcsolódni a szerverhez !"});
    QVERIFY(login_->isVisible());
    QVERIFY(!login_->loggedIn());
    QCOMPARE(savedSettings(), (QStringList{"ADATBAZIS=zormina_remembered", "FELHASZN=" + s.user,
                                           "PORT=" + QString::number(s.port), "SZERVER=" + s.host}));

    // The password is in no file, neither in the working folder nor in the installation's settings.
    QStringList files{InstallationSettings::path()};
    QDirIterator it(work_->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    // At least the settings file and one file in the working folder. Without this check the search
    // would also pass if the login had written nothing.
    QVERIFY(files.size() >= 2);
    for (const QString& f : files) {
        QFile file(f);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(!bytes.contains(wrong.toUtf8()), qPrintable(f));
        // The same password as raw 16-bit units, two bytes for each, in case a file holds its text
        // as UTF-16. The UTF-8 search above would miss that.
        const QByteArray utf16(reinterpret_cast<const char*>(wrong.utf16()), wrong.size() * 2);
        QVERIFY2(!bytes.contains(utf16), qPrintable(f));
    }
    // A byte search cannot find text that is stored encoded, so the records are also searched as
    // the table reads them.
    for (const QString& entry : savedSettings()) QVERIFY(!entry.contains(wrong));

    // A second attempt with other values updates the same four records.
    (*dlg_)->clear();
    fill(s.host, QString::number(s.port), "masik", s.user, wrong);
    QTest::mouseClick(login_->BitBtn1, Qt::LeftButton);
    // Still four entries, with only the database name changed. Records added instead of updated
    // would make the list longer.
    QCOMPARE(savedSettings(), (QStringList{"ADATBAZIS=masik", "FELHASZN=" + s.user,
                                           "PORT=" + QString::number(s.port), "SZERVER=" + s.host}));
}

void LoginTest::portWithALetterSavesNothing() {
    const auto& s = TestServer::get();
    {
        // A remembered login that must stay as it is.
        LocalDatabase local;
        // The inner block destroys these objects before the window is shown and reads the same
        // table.
        local.directory = work_->path();
        LocalTable t(&local, QStringLiteral("Config"));
        t.password = InstallationSettings::configPassword();
        t.open();
        t.insert();
        t.fieldByName("A").setAsString("SZERVER");
        t.fieldByName("B").setAsString("elozo.szerver");
        t.post();
    }
    showLogin();
    // Shows that the prepared record really was read, so finding it unchanged at the end means
    // something.
    QCOMPARE(login_->Edit1->text(), QString("elozo.szerver"));
    QVERIFY(login_->CheckBox1->isChecked());
    fill(s.host, "33o6", "ujadatbazis", s.user, s.password);
    QTest::mouseClick(login_->BitBtn1, Qt::LeftButton);
    QCOMPARE((*dlg_)->shown.size(), 1);
    QCOMPARE((*dlg_)->shown[0].kind, Kind::Error);
    QCOMPARE((*dlg_)->shown[0].text, QString("'33o6' nem érvényes egész szám"));
    // The port is refused before any record is written: the server typed above did not replace the
    // old one, and no record was added for the other fields.
    QCOMPARE(savedSettings(), QStringList{"SZERVER=elozo.szerver"});
    QVERIFY(!dm_->UniConnection2->connected());
    QVERIFY(login_->isVisible());
}

void LoginTest::rememberedLoginAndRunSettingsFillTheFields() {
    {
        LocalDatabase local;
        local.directory = work_->path();
        LocalTable t(&local, QStringLiteral("Config"));
        t.password = InstallationSettings::configPassword();
        t.open();
        // There is deliberately no record for the database name, so that field is the one left for
        // the environment to fill.
        for (auto [k, v] : {std::pair{"SZERVER", "db.példa.hu"}, std::pair{"PORT", "3307"},
                            std::pair{"FELHASZN", "kovacs"}}) {
            t.insert();
            t.fieldByName("A").setAsString(k);
            t.fieldByName("B").setAsString(v);
            t.post();
        }
    }
    // Differs from the saved server, to show which of the two wins.
    qputenv("ZORMINA_DB_HOST", "127.0.0.9");
    qputenv("ZORMINA_DB_NAME", "zormina");
    qputenv("ZORMINA_DB_PASSWORD", "soha");
    // A leftover password and a cleared box, both of which showing the window must reset.
    login_->Edit5->setText("maradek");
    login_->CheckBox1->setChecked(false);
    showLogin();
    // The window has read the variables by now. They are removed before the first check, because a
    // failed check returns at once and would leave them set for later tests.
    for (const QString& k : TForm125::environmentKeys()) qunsetenv(k.toLatin1().constData());
    qunsetenv("ZORMINA_DB_PASSWORD");

    // A record beats the environment; the environment fills a field without a record; never a password.
    QCOMPARE(login_->Edit1->text(), QString("db.példa.hu"));
    QCOMPARE(login_->Edit2->text(), QString("3307"));
    QCOMPARE(login_->Edit3->text(), QString("zormina"));
    QCOMPARE(login_->Edit4->text(), QString("kovacs"));
    QCOMPARE(login_->Edit5->text(), QString());
    QVERIFY(login_->CheckBox1->isChecked());
    QCOMPARE((*dlg_)->shown.size(), 0);
    QCOMPARE(login_->Edit5->echoMode(), QLineEdit::Password);
    const int limits[] = {30, 15, 30, 30, 30};
    const QList<QLineEdit*> edits = {login_->Edit1, login_->Edit2, login_->Edit3, login_->Edit4, login_->Edit5};
    for (int i = 0; i < 5; ++i) QCOMPARE(edits[i]->maxLength(), limits[i]);
}

void LoginTest::unreadableSettingsAreToldAndLeftAloneUntilAsked() {
    TestDb db;
    db.createSchema();
    const QString file = dm_->tbl_Config->fileName();
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One repeated byte stands in for a damaged table file.
        f.write(QByteArray(4096, '\x5a'));
    }
    // Opens the file anew at each call, so it gives the contents at that moment.
    const auto bytesOf = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const QByteArray damaged = bytesOf();
    const QString unreadable = QStringLiteral("A megjegyzett belépési adatok nem olvashatók !");

    showLogin();
    QCOMPARE((*dlg_)->texts(), QStringList{unreadable});
    // With the box cleared, a login does not overwrite the damaged file unless the user asks for
    // it.
    QVERIFY(!login_->CheckBox1->isChecked());
    QCOMPARE(login_->Edit1->text(), QString());

    // Logging in with the box left as it is: the login works and the file stays as it was.
    fillFor(db.name());
    QTest::mouseClick(login_->BitBtn1, Qt::LeftButton);
    QVERIFY(login_->loggedIn());
    QCOMPARE(bytesOf(), damaged);

    // The user ticks the box: the file is made anew with the login.
    (*dlg_)->clear();
    showLogin();
    QCOMPARE((*dlg_)->texts(), QStringList{unreadable});
    fillFor(db.name());
    // Ticked only after showing the window, because showing it with a damaged file clears the box.
    login_->CheckBox1->setChecked(true);
    QTest::mouseClick(login_->BitBtn1, Qt::LeftButton);
    QVERIFY(login_->loggedIn());
    const auto& s = TestServer::get();
    QCOMPARE(savedSettings(), (QStringList{"ADATBAZIS=" + db.name(), "FELHASZN=" + s.user,
                                           "PORT=" + QString::number(s.port), "SZERVER=" + s.host}));

    // From now on it reads again.
    (*dlg_)->clear();
    showLogin();
    QCOMPARE((*dlg_)->texts(), QStringList());
    QCOMPARE(login_->Edit3->text(), db.name());
}

void LoginTest::enterMovesThroughTheFields() {
    showLogin();
    QApplication::setActiveWindow(login_.get());
    // Keyboard focus is reported only for an active window, so the checks below would fail without
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(login_.get()));
    login_->Edit1->setFocus();
    const QList<QWidget*> order = {login_->Edit1, login_->Edit2, login_->Edit3, login_->Edit4,
                                   login_->Edit5, login_->CheckBox1, login_->BitBtn1};
    // Six presses for seven widgets. The loop stops before pressing Enter on BitBtn1, which could
    // start a login and show messages.
    for (int i = 0; i + 1 < order.size(); ++i) {
        QCOMPARE(QApplication::focusWidget(), order[i]);
        QTest::keyClick(order[i], Qt::Key_Return);
    }
    QCOMPARE(QApplication::focusWidget(), login_->BitBtn1);
    QVERIFY(login_->CheckBox1->isChecked());  // Enter moved on without toggling
    QVERIFY((*dlg_)->shown.isEmpty());
    QVERIFY(login_->isVisible());
}

void LoginTest::befejezesEndsWithoutSavingOrConnecting() {
    showLogin();
    // Every field is filled and the box is left alone, so the lack of a connection and of saved
    // records comes from the button and not from missing input.
    fillFor("akarmi");
    QTest::mouseClick(login_->BitBtn2, Qt::LeftButton);
    QVERIFY(!login_->isVisible());
    QVERIFY(!login_->loggedIn());
    QCOMPARE(login_->result(), int(QDialog::Rejected));
    QVERIFY((*dlg_)->shown.isEmpty());
    QVERIFY(!dm_->UniConnection2->connected());
    QCOMPARE(savedSettings(), QStringList());
}

// Supplies main() with the application object that the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(LoginTest)
#include "login_test.moc"
