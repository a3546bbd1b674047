// The installation's settings (zormina.ini): values read as written, written so that they read back
// as written, the rest of the file kept, and broken or hostile files.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "connection.h"
#include "ini_file.h"
#include "settings.h"

using namespace zormina;
using zormina::ini::IniFile;

namespace {

// The permissions of the file for its owner, group and others.
QFileDevice::Permissions modeOf(const QString& path) {
    // On some platforms Qt also reports the rights of the current user in the User flags. They are
    // masked out so that the result can be compared for equality with a plain set of Owner and
    // Group flags.
    return QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

// A file that can't be opened yields a marker text, so a comparison with expected content fails
// visibly and isn't mistaken for an empty file.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// WriteOnly creates the file or empties an existing one first. A short write counts as failure,
// because the size returned by write() is compared with the whole content.
bool writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

}  // namespace

// A slot ending in _data fills the table for the test of the same name, which then runs once per
// row. init() and cleanup() run around each of those rows, so a file written for one row is gone
// before the next.
class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void readsValuesAsWritten_data();
    void readsValuesAsWritten();
    void readsTheServersListAsOneText_data();
    void readsTheServersListAsOneText();
    void writtenValuesReadBackAsWritten_data();
    void writtenValuesReadBackAsWritten();
    void writerPutsTheLineInPlace_data();
    void writerPutsTheLineInPlace();
    void passwordIsWrittenIntoTheExample();
    void valueWithALineBreakIsNotWritten();
    void brokenAndHostileFiles_data();
    void brokenAndHostileFiles();
    void settingsFileThatIsAFolder();
    void wholeNumbers_data();
    void wholeNumbers();

private:
    QString file(const QByteArray& content);

    // Held by pointer so that init() can make a new folder for each run; destroying the object
    // deletes the folder and what the test wrote into it.
    std::unique_ptr<QTemporaryDir> dir_;
};

// InstallationSettings is used through static calls, so the test passes the location by
// environment variable. The file isn't created here: until a test calls file() or setValue(),
// there is none.
void SettingsTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    qputenv("ZORMINA_INI", dir_->filePath("zormina.ini").toUtf8());
}

// QtTest calls this after a failed test as well, so neither the variable nor the folder carries
// over.
void SettingsTest::cleanup() {
    qunsetenv("ZORMINA_INI");
    dir_.reset();
}

// zormina.ini of the test with this content.
QString SettingsTest::file(const QByteArray& content) {
    // The path comes from InstallationSettings and not from dir_, so the content lands where the
    // settings are then read. QVERIFY can't be used here, since it returns without a value; qFatal
    // ends the run.
    const QString path = InstallationSettings::path();
    if (!writeFile(path, content)) qFatal("zormina.ini");
    return path;
}

// The first column is the raw line of the file, the second the password expected from it. Many
// rows use characters that QSettings treats specially in an INI file, such as backslash, @, comma
// and semicolon; here they are expected to come back as they are.
void SettingsTest::readsValuesAsWritten_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("password");
    QTest::newRow("backslash inside") << QByteArray("password=pa\\ss") << QStringLiteral("pa\\ss");
    QTest::newRow("backslash at the end") << QByteArray("password=pass\\") << QStringLiteral("pass\\");
    // After C++ has read the literal, the file holds a backslash followed by n, by x41 and by a
    // quote. All of them stay in the value: no line break, no letter A and no bare quote comes
    // out.
    QTest::newRow("backslash escapes nothing") << QByteArray("password=a\\nb\\x41\\\"c") << QStringLiteral("a\\nb\\x41\\\"c");
    QTest::newRow("one at sign") << QByteArray("password=@x") << QStringLiteral("@x");
    QTest::newRow("two at signs") << QByteArray("password=@@x") << QStringLiteral("@@x");
    QTest::newRow("Qt's type syntax") << QByteArray("password=@Variant(x)") << QStringLiteral("@Variant(x)");
    QTest::newRow("semicolon alone") << QByteArray("password=;") << QStringLiteral(";");
    // A semicolon or hash sign makes a comment at the start of a line, not within a value.
    QTest::newRow("semicolon inside") << QByteArray("password=x ; no comment") << QStringLiteral("x ; no comment");
    QTest::newRow("hash sign") << QByteArray("password=#1") << QStringLiteral("#1");
    QTest::newRow("comma alone") << QByteArray("password=,") << QStringLiteral(",");
    QTest::newRow("commas") << QByteArray("password=a,b, c") << QStringLiteral("a,b, c");
    QTest::newRow("percent") << QByteArray("password=%41%") << QStringLiteral("%41%");
    // The first equals sign separates key and value, and later ones belong to the value: "password
    // = a=b" gives "a=b".
    QTest::newRow("equals sign") << QByteArray("password = a=b") << QStringLiteral("a=b");
    QTest::newRow("quote inside") << QByteArray("password=a\"b") << QStringLiteral("a\"b");
    // Quotes are removed as a pair, from both ends at once. A quote at one end alone is part of
    // the password.
    QTest::newRow("quote at the start only") << QByteArray("password=\"ab") << QStringLiteral("\"ab");
    QTest::newRow("in quotes") << QByteArray("password=\"a;b,c=d\"") << QStringLiteral("a;b,c=d");
    // Blanks outside the quotes are dropped and those inside are kept, so quotes are the way to
    // write a value that begins or ends with a blank.
    QTest::newRow("blanks kept in quotes") << QByteArray("password = \" jelszó \" ") << QStringLiteral(" jelszó ");
    // Just the outer pair goes, so two quotes on either side leave one on either side.
    QTest::newRow("quotes kept inside quotes") << QByteArray("password=\"\"x\"\"") << QStringLiteral("\"x\"");
    QTest::newRow("two quotes") << QByteArray("password=\"\"") << QString("");
    // A single character can't be both the opening and the closing quote, so it stays; a check of
    // first and last character without the length would take it away.
    QTest::newRow("one quote alone") << QByteArray("password=\"") << QStringLiteral("\"");
    QTest::newRow("blanks around dropped") << QByteArray("  password  =\tTitok 1  ") << QStringLiteral("Titok 1");
    QTest::newRow("accented") << QByteArray("password=árvíztűrő tükörfúrógép ÁRVÍZTŰRŐ")
                              << QStringLiteral("árvíztűrő tükörfúrógép ÁRVÍZTŰRŐ");
    QTest::newRow("CR LF") << QByteArray("password=pa\\ss\r") << QStringLiteral("pa\\ss");
    // The CR has to be dropped before the quotes are looked at. Otherwise the line would end in
    // CR, not in a quote, and the pair would stay in the value.
    QTest::newRow("CR LF after quotes") << QByteArray("password=\" x \"\r") << QStringLiteral(" x ");
    QTest::newRow("empty") << QByteArray("password=") << QString("");
}

void SettingsTest::readsValuesAsWritten() {
    QFETCH(QByteArray, line);
    QFETCH(QString, password);
    // The lines around it are read too: no value continues on the next line.
    file("\xEF\xBB\xBF; megjegyzés\n[about]\nemail=iroda@pelda.hu\n[config]\n" + line +
         "\nnext=after\n# megjegyzés\n[database]\nservers=db2\n");
    QCOMPARE(InstallationSettings::value("config/password", "<none>"), password);
    // The settings password is the value; an empty one is made and written into this file.
    const QString kept = InstallationSettings::configPassword();
    // For the rows with an empty password, configPassword() has made a new one, so it is compared
    // with what the file now says. The checks below then also show that this write left the
    // neighbouring keys readable.
    QCOMPARE(kept, password.isEmpty() ? InstallationSettings::value("config/password") : password);
    QVERIFY(!kept.isEmpty());
    QCOMPARE(InstallationSettings::value("config/next"), QStringLiteral("after"));
    QCOMPARE(InstallationSettings::value("about/email"), QStringLiteral("iroda@pelda.hu"));
    QCOMPARE(InstallationSettings::databaseServers(), QStringList{"db2"});
}

// Two stages are checked. databaseServers() splits the text at the commas and keeps entries as
// they are, with their blanks; parseServerList() trims them, drops empty ones and separates the
// port, giving 0 where none is written.
void SettingsTest::readsTheServersListAsOneText_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("hosts");  // as the connection takes them, "host:port"
    QTest::newRow("none") << QByteArray("; servers=db9") << QStringList() << QStringList();
    // An empty value gives an empty list, not a list with one empty entry.
    QTest::newRow("empty") << QByteArray("servers=") << QStringList() << QStringList();
    QTest::newRow("one") << QByteArray("servers = db2.example.com") << QStringList{"db2.example.com"}
                         << QStringList{"db2.example.com:0"};
    QTest::newRow("two with a port") << QByteArray("servers = db2.example.com, db3.example.com:3307")
                                     << QStringList{"db2.example.com", " db3.example.com:3307"}
                                     << QStringList{"db2.example.com:0", "db3.example.com:3307"};
    // The quotes come off before the text is split, so they enclose the whole list and not one of
    // its entries.
    QTest::newRow("in quotes") << QByteArray("servers=\"db2, db3\"") << QStringList{"db2", " db3"}
                               << QStringList{"db2:0", "db3:0"};
    // The brackets keep the colons of an IPv6 address apart from the one before the port. They are
    // gone from the host, so the joined text reads "fe80::1:3307": host fe80::1, port 3307.
    QTest::newRow("IPv6 and CR LF") << QByteArray("servers=[fe80::1]:3307,@db4\r")
                                    << QStringList{"[fe80::1]:3307", "@db4"} << QStringList{"fe80::1:3307", "@db4:0"};
    // ",db2,," has three commas and so four entries, three of them empty. One host remains after
    // parsing.
    QTest::newRow("empty entries") << QByteArray("servers=,db2,,") << QStringList{"", "db2", "", ""}
                                   << QStringList{"db2:0"};
}

void SettingsTest::readsTheServersListAsOneText() {
    QFETCH(QByteArray, line);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, hosts);
    file("[database]\n" + line + "\n[about]\nweb=www.pelda.hu\n");
    QCOMPARE(InstallationSettings::databaseServers(), entries);
    QStringList taken;
    for (const ServerAddress& a : parseServerList(InstallationSettings::databaseServers()))
        taken << a.host + u':' + QString::number(a.port);
    QCOMPARE(taken, hosts);
}

// The writer adds quotes just where the reader would otherwise lose something: around values with
// outer blanks, and around values that already begin and end with a quote. The other rows go into
// the file unchanged.
void SettingsTest::writtenValuesReadBackAsWritten_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("line");  // as it stands in the file
    QTest::newRow("backslash") << QStringLiteral("pa\\ss") << QByteArray("password=pa\\ss");
    QTest::newRow("at sign") << QStringLiteral("@x") << QByteArray("password=@x");
    QTest::newRow("Qt's type syntax") << QStringLiteral("@ByteArray(x)") << QByteArray("password=@ByteArray(x)");
    QTest::newRow("semicolon first") << QStringLiteral(";x") << QByteArray("password=;x");
    QTest::newRow("hash sign first") << QStringLiteral("#x") << QByteArray("password=#x");
    QTest::newRow("section-like") << QStringLiteral("[x]") << QByteArray("password=[x]");
    QTest::newRow("commas") << QStringLiteral("a, b") << QByteArray("password=a, b");
    QTest::newRow("equals sign") << QStringLiteral("=") << QByteArray("password==");
    // A lone quote, or one at the start alone, is read back as it is, so it needs no further
    // quotes.
    QTest::newRow("one quote") << QStringLiteral("\"") << QByteArray("password=\"");
    QTest::newRow("quote first") << QStringLiteral("\"ab") << QByteArray("password=\"ab");
    // Written bare, "ab" would be read without its quotes. The extra pair is the one that the
    // reader removes: ""ab"" comes back as "ab".
    QTest::newRow("in quotes") << QStringLiteral("\"ab\"") << QByteArray("password=\"\"ab\"\"");
    QTest::newRow("two quotes") << QStringLiteral("\"\"") << QByteArray("password=\"\"\"\"");
    QTest::newRow("blanks around") << QStringLiteral(" jelszó ") << QByteArray("password=\" jelszó \"");
    // A tab at the end counts as a blank and would be trimmed on reading.
    QTest::newRow("tab at the end") << QStringLiteral("x\t") << QByteArray("password=\"x\t\"");
    QTest::newRow("accented") << QStringLiteral("árvíztűrő") << QByteArray("password=árvíztűrő");
    QTest::newRow("empty") << QString("") << QByteArray("password=");
}

void SettingsTest::writtenValuesReadBackAsWritten() {
    QFETCH(QString, value);
    QFETCH(QByteArray, line);
    const QByteArray before = "; a comment that stays\n[config]\npassword=old\n\n[database]\nservers = db2, db3\n";
    const QString path = file(before);
    QVERIFY(InstallationSettings::setValue("config/password", value));
    QCOMPARE(InstallationSettings::value("config/password", "<none>"), value);
    // The whole file is compared, so the comment, the empty line and the blanks around the equals
    // sign of servers have to survive byte for byte.
    QCOMPARE(contentOf(path), QByteArray(before).replace("password=old", line));
    // The same value into a file that has none, where the section is added.
    QVERIFY(QFile::remove(path));
    // With the file removed, setValue() has to create it. The section then stands on the first
    // line, with no empty line above it.
    QVERIFY(InstallationSettings::setValue("about/contact2", value));
    QCOMPARE(InstallationSettings::value("about/contact2", "<none>"), value);
    QCOMPARE(contentOf(path), "[about]\n" + QByteArray(line).replace("password", "contact2") + '\n');
}

// Each row gives the file before, the key to set and the exact file after. An existing key has its
// line replaced; a new one goes after the last line of its section that isn't empty; a missing
// section is added at the end of the file.
void SettingsTest::writerPutsTheLineInPlace_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key");  // section/key, set to "X"
    QTest::addColumn<QByteArray>("after");
    // The line is written anew, so the blanks around the equals sign and after the old value
    // disappear.
    QTest::newRow("replaced") << QByteArray("[c]\nk = old  \nm=1\n") << "c/k" << QByteArray("[c]\nk=X\nm=1\n");
    QTest::newRow("replaced, CR LF kept") << QByteArray("[c]\r\nk=old\r\n[d]\r\n") << "c/k"
                                          << QByteArray("[c]\r\nk=X\r\n[d]\r\n");
    // The reader takes the later of two equal keys. Replacing the first one would leave the old
    // value in force.
    QTest::newRow("the later of two replaced") << QByteArray("[c]\nk=a\n[d]\n[c]\nk=b\n") << "c/k"
                                               << QByteArray("[c]\nk=a\n[d]\n[c]\nk=X\n");
    QTest::newRow("the line of another section kept") << QByteArray("[d]\nk=a\n[c]\n") << "c/k"
                                                       << QByteArray("[d]\nk=a\n[c]\nk=X\n");
    // The new line goes before the empty line that sets the sections apart, not directly above
    // [d].
    QTest::newRow("added after the section's last line") << QByteArray("[c]\n; note\na=1\n\n[d]\nb=2\n") << "c/k"
                                                         << QByteArray("[c]\n; note\na=1\nk=X\n\n[d]\nb=2\n");
    // A comment is a line of the section too, so the key goes below it and above the empty line.
    QTest::newRow("added under its commented line") << QByteArray("[c]\n;k=example\n\n") << "c/k"
                                                    << QByteArray("[c]\n;k=example\nk=X\n\n");
    // Parts with the same name form one section, and the last part receives the new key.
    QTest::newRow("added into the section's later part") << QByteArray("[c]\na=1\n[d]\n[c]\nb=2\n[e]\n") << "c/k"
                                                         << QByteArray("[c]\na=1\n[d]\n[c]\nb=2\nk=X\n[e]\n");
    // The line break is put before the new line and none after it, so the file still ends without
    // one.
    QTest::newRow("added at the end without a line break") << QByteArray("[c]\na=1") << "c/k"
                                                           << QByteArray("[c]\na=1\nk=X");
    QTest::newRow("section added to an empty file") << QByteArray() << "c/k" << QByteArray("[c]\nk=X\n");
    // Here the unfinished last line is ended first, then an empty line and the section follow.
    // Unlike a key added to an existing section, the result ends with a line break.
    QTest::newRow("section added after the last line") << QByteArray("[d]\nb=2") << "c/k"
                                                       << QByteArray("[d]\nb=2\n\n[c]\nk=X\n");
    // The added lines take over the CR LF of the file, so it doesn't end up with mixed line ends.
    QTest::newRow("section added, CR LF") << QByteArray("[d]\r\nb=2\r\n") << "c/k"
                                          << QByteArray("[d]\r\nb=2\r\n\r\n[c]\r\nk=X\r\n");
    // The mark stands directly before the bracket. It must not hide the first section, or a second
    // [c] would be added.
    QTest::newRow("byte order mark kept") << QByteArray("\xEF\xBB\xBF[c]\nk=a\n") << "c/k"
                                          << QByteArray("\xEF\xBB\xBF[c]\nk=X\n");
    QTest::newRow("a key above every section is none") << QByteArray("k=a\n[c]\n") << "c/k"
                                                        << QByteArray("k=a\n[c]\nk=X\n");
    // Section and key names are case-sensitive: [C] and K are other names, so k is added and
    // neither K is touched.
    QTest::newRow("names compared as written") << QByteArray("[C]\nK=a\n[c]\nK=b\n") << "c/k"
                                               << QByteArray("[C]\nK=a\n[c]\nK=b\nk=X\n");
    QTest::newRow("one line added for the new key") << QByteArray("[config]\npassword=p\n") << "live/interval"
                                                    << QByteArray("[config]\npassword=p\n\n[live]\ninterval=X\n");
}

void SettingsTest::writerPutsTheLineInPlace() {
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QByteArray, after);
    const QString path = file(before);
    QVERIFY(InstallationSettings::setValue(key, "X"));
    QCOMPARE(contentOf(path), after);
    // The exact content alone wouldn't show that the reader agrees with the writer about where the
    // key belongs.
    QCOMPARE(InstallationSettings::value(key), QStringLiteral("X"));
}

void SettingsTest::passwordIsWrittenIntoTheExample() {
    // The example that an install copies: read as the defaults, and written with its comments kept.
    const QString example = qEnvironmentVariable("ZORMINA_SOURCE_DIR") + QStringLiteral("/app/zormina.ini.example");
    // The path depends on ZORMINA_SOURCE_DIR being set for the test run; without it the example
    // isn't found and the next check fails.
    QFile source(example);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray content = source.readAll();
    const QString path = file(content);
    // Group access is given on purpose, so that its loss after the password is written can be seen
    // further down.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    QCOMPARE(InstallationSettings::value("about/contact1", "<default>"), QStringLiteral("<default>"));
    QCOMPARE(InstallationSettings::value("about/system_info_tool", "<default>"), QStringLiteral("<default>"));
    QCOMPARE(InstallationSettings::databaseServers(), QStringList());
    // password stands in the example with an empty value, so the fallback isn't used. The keys
    // checked above it are absent or commented out and do give the fallback.
    QCOMPARE(InstallationSettings::value("config/password", "<default>"), QString(""));

    const QString password = InstallationSettings::configPassword();
    QCOMPARE(password.size(), 20);
    // An empty result means that the new password did reach the file; for a file that can't be
    // written, the path is returned instead.
    QVERIFY(InstallationSettings::takeUnkeptPasswordFile().isEmpty());
    // The search text has a line break on both sides, so it matches the whole empty entry and not
    // a mention of it within a longer line.
    QCOMPARE(contentOf(path), QByteArray(content).replace("\npassword=\n", "\npassword=" + password.toUtf8() + '\n'));
    // Writing the generated password has taken the group's read access away.
    QCOMPARE(modeOf(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // Another value keeps the file's permissions as they are.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    QVERIFY(InstallationSettings::setValue("about/web", "www.pelda.hu"));
    QCOMPARE(modeOf(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    // The commented web line isn't replaced. The new one goes after the last line of the section,
    // which here is another comment, and stays above the empty line before [database].
    QVERIFY(contentOf(path).contains(";web=www.example.com\n;system_info_tool=/usr/bin/hardinfo\nweb=www.pelda.hu\n\n[database]"));
    QCOMPARE(InstallationSettings::value("about/web"), QStringLiteral("www.pelda.hu"));
    QCOMPARE(InstallationSettings::value("config/password"), password);
}

// An entry is one line, so a value with a break can't be stored: the third value would otherwise
// add a section [x] with a key of its own. A CR at the end is refused as well, since reading would
// drop it as part of the line end.
void SettingsTest::valueWithALineBreakIsNotWritten() {
    const QByteArray before = "[config]\npassword=old\n";
    const QString path = file(before);
    for (const QString& value : {QStringLiteral("a\nb"), QStringLiteral("a\r"), QStringLiteral("\n[x]\nk=v")}) {
        // password exists and contact1 doesn't, so both ways of writing are tried, replacing a
        // line and adding one.
        QVERIFY(!InstallationSettings::setValue("config/password", value));
        QVERIFY(!InstallationSettings::setValue("about/contact1", value));
    }
    QCOMPARE(contentOf(path), before);
}

void SettingsTest::brokenAndHostileFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("contact1");      // "<none>" when there is no such key
    QTest::addColumn<QStringList>("servers");
    QTest::addColumn<bool>("writable");         // setValue goes through, the rest of the file kept
    QByteArray binary;
    // 7919 is odd, so the remainders run through all 256 byte values before repeating, 16 times in
    // 4096 bytes: 13, 252, 235 and so on. The bytes are the same in every run and include NUL and
    // invalid UTF-8.
    for (int i = 0; i < 4096; ++i) binary += char((i * 7919 + 13) % 256);
    binary.replace('\n', 'x');  // no line of it may end where the entries begin
    QTest::newRow("binary before the entries") << binary + "\n[about]\ncontact1=Példa Kft.\n" << "Példa Kft."
                                               << QStringList() << true;
    // The length is given because a constructor that looks for the end of the string would stop at
    // the NUL. 8 bytes for the section line, 9 for "contact1=" and 4 for the rest make 21.
    QTest::newRow("NUL bytes in a value") << QByteArray("[about]\ncontact1=a\0b\n", 21) << QString("a") + QChar(0) + "b"
                                          << QStringList() << true;
    // C3 announces a second byte, but 28 is an ordinary "(", so C3 becomes one replacement
    // character and "(" stays. FF is never valid in UTF-8 and becomes another.
    QTest::newRow("invalid UTF-8") << QByteArray("[about]\ncontact1=\xC3\x28\xFF\n[database]\nservers=db2\n")
                                   << QString(QChar(0xFFFD)) + "(" + QChar(0xFFFD) << QStringList{"db2"} << true;
    QTest::newRow("no line break at the end") << QByteArray("[database]\nservers=db2\n[about]\ncontact1=x")
                                              << "x" << QStringList{"db2"} << true;
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[about]\ncontact1=x\n") << "x" << QStringList()
                                     << true;
    QTest::newRow("duplicate keys: the later wins") << QByteArray("[about]\ncontact1=a\ncontact1=b\n[database]\n"
                                                                  "servers=db2\nservers=db3\n")
                                                    << "b" << QStringList{"db3"} << true;
    // contact1 is found although the later [about] doesn't have it: a repeated section adds to the
    // earlier one and doesn't replace it.
    QTest::newRow("duplicate sections are one") << QByteArray("[about]\ncontact1=a\n[database]\nservers=db2\n"
                                                              "[about]\ncontact2=b\n")
                                                << "a" << QStringList{"db2"} << true;
    QTest::newRow("keys outside any section are none") << QByteArray("contact1=x\nservers=db2\n[about]\n")
                                                       << "<none>" << QStringList() << true;
    // Only LF ends a line. The whole text up to the last CR is therefore the value of servers, and
    // the [about] within it opens no section.
    QTest::newRow("CR alone breaks no line") << QByteArray("[database]\nservers=db2\r[about]\rcontact1=x\r\n")
                                             << "<none>" << QStringList{"db2\r[about]\rcontact1=x"} << true;
    // None of these may raise an error or open a section: a bracket left open, an empty section
    // name, a line without an equals sign, and an equals sign with no key before it.
    QTest::newRow("lines that say nothing") << QByteArray("[about\n=x\n]\n[]\ncontact1\n[about]\n  = y\ncontact1=z\n")
                                            << "z" << QStringList() << true;
    // With the 17 bytes in front, the file is 83 below the limit. Adding web takes 17 more, a line
    // break and 16 characters, and still fits.
    const qsizetype huge = IniFile::kMaxFileSize - 100;
    QTest::newRow("one huge line") << "[about]\ncontact1=" + QByteArray(huge, 'x') << QString(huge, u'x')
                                   << QStringList() << true;
    // This file is 3 bytes below the limit, so it can be read, but 17 more would put it 14 above.
    // setValue() has to refuse, or the file could no longer be read afterwards.
    QTest::newRow("a write would make it too large") << "[about]\ncontact1=" + QByteArray(huge + 80, 'x')
                                                     << QString(huge + 80, u'x') << QStringList() << false;
    // The entry stands at the very start and is still not found: a file above the limit is not
    // read in part.
    QTest::newRow("larger than a settings file") << "[about]\ncontact1=x\n" + QByteArray(IniFile::kMaxFileSize, '\n')
                                                 << "<none>" << QStringList() << false;
}

void SettingsTest::brokenAndHostileFiles() {
    QFETCH(QByteArray, content);
    QFETCH(QString, contact1);
    QFETCH(QStringList, servers);
    QFETCH(bool, writable);
    const QString path = file(content);
    QCOMPARE(InstallationSettings::value("about/contact1", "<none>"), contact1);
    QCOMPARE(InstallationSettings::databaseServers(), servers);

    QCOMPARE(InstallationSettings::setValue("about/web", "www.pelda.hu"), writable);
    if (writable) {
        QCOMPARE(InstallationSettings::value("about/web"), QStringLiteral("www.pelda.hu"));
        QCOMPARE(InstallationSettings::value("about/contact1", "<none>"), contact1);
        QCOMPARE(InstallationSettings::databaseServers(), servers);
        // The new line takes 17 bytes, and a new section with CR LF and an empty line comes to 29.
        // If the binary row were decoded and written back as UTF-8, its invalid bytes would grow
        // far beyond this.
        QVERIFY(contentOf(path).size() < content.size() + 30);
    } else {
        // Never written over; the settings password made for it is for this run only, and said so.
        QVERIFY(contentOf(path) == content);
        QVERIFY(!InstallationSettings::configPassword().isEmpty());
        // Checked a second time because configPassword() tries to write what it has made, and that
        // attempt must leave the file alone too.
        QVERIFY(contentOf(path) == content);
        QCOMPARE(InstallationSettings::takeUnkeptPasswordFile(), path);
    }
}

// A folder exists at the path but can't be opened as a file. Reading falls back to the defaults,
// as with a missing file, and writing reports failure without putting a file in its place.
void SettingsTest::settingsFileThatIsAFolder() {
    QVERIFY(QDir().mkpath(InstallationSettings::path()));
    QCOMPARE(InstallationSettings::value("about/contact1", "<none>"), QStringLiteral("<none>"));
    QCOMPARE(InstallationSettings::databaseServers(), QStringList());
    QVERIFY(!InstallationSettings::setValue("about/web", "www.pelda.hu"));
    QVERIFY(QFileInfo(InstallationSettings::path()).isDir());
}

// The rows are read with a fallback of 5 and a range of 1 to 3600, both ends included. What isn't
// a whole number in that range gives the fallback and isn't moved to the nearest limit: 3601 gives
// 5, not 3600.
void SettingsTest::wholeNumbers_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("seconds");
    QTest::newRow("missing") << QByteArray("; interval=30") << 5;
    QTest::newRow("empty") << QByteArray("interval=") << 5;
    QTest::newRow("given") << QByteArray("interval = 30") << 30;
    QTest::newRow("in quotes") << QByteArray("interval=\"30\"") << 30;
    QTest::newRow("smallest") << QByteArray("interval=1") << 1;
    QTest::newRow("largest") << QByteArray("interval=3600") << 3600;
    QTest::newRow("below") << QByteArray("interval=0") << 5;
    QTest::newRow("above") << QByteArray("interval=3601") << 5;
    QTest::newRow("negative") << QByteArray("interval=-30") << 5;
    QTest::newRow("fraction") << QByteArray("interval=2,5") << 5;
    // The whole text has to be a number; the digits before the unit aren't taken by themselves.
    QTest::newRow("with a unit") << QByteArray("interval=30s") << 5;
    // The number is larger than 64 bits can hold, so it must count as invalid and not wrap round
    // to some value within the range.
    QTest::newRow("too long for a number") << QByteArray("interval=99999999999999999999") << 5;
}

void SettingsTest::wholeNumbers() {
    QFETCH(QByteArray, line);
    QFETCH(int, seconds);
    file("[live]\n" + line + "\n");
    QCOMPARE(InstallationSettings::number("live/interval", 5, 1, 3600), seconds);
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(SettingsTest)
#include "settings_test.moc"
