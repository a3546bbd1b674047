// The Update window used as a person uses it, against a real FTP server on loopback: press "Start"
// and "Befejezés", then check the log lines, the message boxes and the files.
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ftp_sandbox.h"
#include "request/update_request.h"
#include "scripted_dialogs.h"
#include "updater/settings.h"
#include "updater/update_logic.h"
#include "updater/updater_window.h"
#include "zip_maker.h"

using namespace zormina::updater;

namespace {

// The name is both what the server stores and what the window asks for. No test request sets it:
// requestLines() keeps the SERVER INF FILE line of requestTextLines(), so the two have to agree
// for the RETR checks to pass.
const QString kInfoName = QStringLiteral("773asw-zormina.cfg");
// Default of Info::archive. The window keeps the name for its local copy, so the same constant is
// looked up both in remoteDir() and in work().
const QString kArchiveName = QStringLiteral("zormina-update.zip");
const QString kErrorCaption = QStringLiteral("Hiba történt:");
const QString kWarningCaption = QStringLiteral("Figyelem:");

// The lists from here on are pieces of the expected log, joined in the order in which a run
// reaches them: kReady, requestRead(), kConnecting, kConnected, kDirectorySet, infoRead(),
// kDownloading, a size line, kDownloaded and an ending. Most comparisons are exact, so a changed,
// added or moved line in the window needs the same change here.
const QStringList kReady = {QStringLiteral("Az alkalmazásfrissítő futtatásra kész (kattintson a Start gombra).")};
// The version is the one in the request, not the server's. The program name is fixed in the text,
// so a test that changed the request's first line could not use this piece.
QStringList requestRead(const QString& version) {
    return {QStringLiteral("Konfigurációs állomány beolvasása..."), QStringLiteral("Konfigurációs állomány beolvasása kész."),
            QStringLiteral("Frissítendő program: Zormina - SQL V") + version};
}
// Stands apart from kConnected because a refused login, an unreachable server and a failed TLS
// start all end the log right after it.
const QStringList kConnecting = {QStringLiteral("Csatlakozás a frissítő kiszolgálóhoz...")};
// Ends with the attempt to set the remote directory, not with its success, so a missing directory
// fails directly after this piece.
const QStringList kConnected = {QStringLiteral("Csatlakozás a frissítő kiszolgálóhoz: RENDBEN."),
                                QStringLiteral("Információs állomány letöltése..."),
                                QStringLiteral("Távoli könyvtár beállítása...")};
const QStringList kDirectorySet = {QStringLiteral("Távoli könyvtár beállítása: RENDBEN.")};
// Takes the name and version as read from the server's file, even when they do not suit the
// installation. With both empty, as for an empty file, the last line becomes "Elérhető verzió:  V"
// with two blanks.
QStringList infoRead(const QString& name, const QString& version) {
    return {QStringLiteral("Információs állomány letöltése: RENDBEN."), QStringLiteral("Információs állomány beolvasása..."),
            QStringLiteral("Információs állomány beolvasása: RENDBEN."),
            QStringLiteral("Elérhető verzió: ") + name + QStringLiteral(" V") + version};
}
// The size line that follows in a run is built by each test, since it depends on the archive that
// the test has just packed.
const QStringList kDownloading = {QStringLiteral("Frissítő állomány letöltése...")};
// Announces the installation before the archive has been judged: an archive with a wrong signature
// also gets this far in the log, and its refusal comes after it.
const QStringList kDownloaded = {QStringLiteral("Frissítő állomány letöltése: RENDBEN."),
                                 QStringLiteral("Frissítő állomány telepítése...")};
// The leading null string stands for an empty log line. The piece has three entries, as has
// kNoNewer, which is why some tests compare just log().mid(log().size() - 3).
const QStringList kInstalled = {QString(), QStringLiteral("FRISSÍTÉSI MŰVELET RENDBEN LEZAJLOTT !!!"),
                                QStringLiteral("KATTINTSON A BEFEJEZÉS GOMBRA !")};
const QStringList kNotInstalled = {QString(), QStringLiteral("FRISSÍTÉSI MŰVELET NEM ZAJLOTT LE !!!"),
                                   QStringLiteral("KATTINTSON A BEFEJEZÉS GOMBRA !")};
// Ending for information that does not suit the installation: another name or edition, or a
// version below the installed one. An equal version ends with kNoNewer instead.
const QStringList kFaultyInformation = {QStringLiteral("HIBA TÖRTÉNT: Hibás információs adatok !!!"),
                                        QStringLiteral("Kattintson a BEFEJEZÉS gombra !")};
const QStringList kNoNewer = {QString(), QStringLiteral("FIGYELEM: NINCS ELÉRHETŐ ÚJABB VERZIÓ !!!"),
                              QStringLiteral("KATTINTSON A BEFEJEZÉS GOMBRA !")};
// Ending of a run stopped by an error: the error line, then the hint to press the button, without
// the empty line that kInstalled and kNotInstalled start with.
QStringList failed(const QString& line) { return {line, QStringLiteral("Kattintson a BEFEJEZÉS gombra !")}; }

const QByteArray kOldProgram = "#!/bin/sh\necho old > \"$(dirname \"$0\")/ran.tmp\"\n"
                               "mv \"$(dirname \"$0\")/ran.tmp\" \"$(dirname \"$0\")/ran.txt\"\n";
// Differs from kOldProgram just in the word it writes, so ran.txt tells which of the two was
// started: "new" after an installation, "old" when the old program stayed.
const QByteArray kNewProgram = "#!/bin/sh\necho new > \"$(dirname \"$0\")/ran.tmp\"\n"
                               "mv \"$(dirname \"$0\")/ran.tmp\" \"$(dirname \"$0\")/ran.txt\"\n";

QStringList requestLines(const QString& version = QStringLiteral("1.0.0.0")) {
    QStringList lines = zormina::update::requestTextLines();
    lines[1] = QStringLiteral("PROGRAM VERSION : ") + version;
    return lines;
}

// Replaces the content of an existing file. It reports failure as a value and not through QVERIFY,
// because the QTest macros return without a value and so fit only void functions.
bool writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// The marker text keeps a missing or unreadable file from passing as an empty one, and it shows up
// in the output of a failed QCOMPARE.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Hidden and system entries are listed too, so a leftover temporary file with a dot name would
// fail the comparisons. The list covers one level and is sorted by name, which the expected lists
// have to follow: "773asw-zormina.cfg", "update.nfo", "zormina-update.zip".
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

struct Info {
    QString name = QStringLiteral("Zormina - SQL");
    QString version = QStringLiteral("1.0.0.1");
    QString edition = QStringLiteral("FULL");
    QString archive = kArchiveName;
};

// A loopback port that had a listener a moment ago and has none now.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Stays 0 if a step fails; serverFailures() checks for that before using the port.
    int port = 0;
    // The port in the address is still zero, so bind lets the system choose a free one and
    // getsockname tells which it was.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    // Once the socket is closed nothing answers on the port, so connecting to it fails quickly
    // instead of waiting for a timeout.
    if (fd >= 0) ::close(fd);
    return port;
}

// WrongPassword to NoHost are set up by serverFailures(), NotZip to ColonFolderEntry by
// refusesBadArchives(). A new value needs a row in one of their data functions and a branch in the
// matching test; serverFailures() fails on a value it does not know.
enum class Fault {
    None, WrongPassword, NoRemoteDirectory, NoInfoFile, NoArchive, ArchiveNotStorable, ServerDown, NoHost,
    NotZip, OtherKey, ChangedAfterSigning, ParentEntry, AbsoluteEntry, SymlinkEntry, ColonEntry,
    ColonFolderEntry,
};

// Ways an information file may offer an archive that its publisher did not release as newer.
enum class Forgery {
    OlderAnnouncedNewer, InstalledAnnouncedNewer, OlderArchiveUnderNewerInfo, OtherKey, NotSigned, OlderServedWhole,
};

}  // namespace

// Each test publishes a release on the FTP server, writes a request into the working folder, runs
// the window with run() and compares log, boxes, server commands and both folders with what is
// expected; finish() then ends the window and the checks go on with what it cleaned up and
// started. The server and the keys serve the whole class, while the folders are new for every test
// and data row. A test with its own server or a click during the run builds the window itself
// instead of calling run().
class UpdaterWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, and init() and cleanup() around every test
    // function and every data row.
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a function with its rows by name: the function ending in _data runs first and
    // fills the table that QFETCH reads. Renaming one without the other leaves the test without
    // its data.
    void refusesToRunWithoutRequest_data();
    void refusesToRunWithoutRequest();
    void installsNewerVersion_data();
    void installsNewerVersion();
    void noNewerVersion_data();
    void noNewerVersion();
    void otherProgramOrEdition_data();
    void otherProgramOrEdition();
    void tlsRequiredNeverSendsPasswordToPlainServer();
    void tlsWithVerifiedServer_data();
    void tlsWithVerifiedServer();
    void serverFailures_data();
    void serverFailures();
    void downloadWithoutEndStops_data();
    void downloadWithoutEndStops();
    void refusesBadArchives_data();
    void refusesBadArchives();
    void keepsTheInstallationsOwnFiles_data();
    void keepsTheInstallationsOwnFiles();
    void keepsOwnFilesReachedAnotherWay_data();
    void keepsOwnFilesReachedAnotherWay();
    void failedInstallLeavesTheOldOne_data();
    void failedInstallLeavesTheOldOne();
    void refusesVersionsThePublisherDidNotSign_data();
    void refusesVersionsThePublisherDidNotSign();
    void signToolChecksTheArchiveBesideTheInformation();
    void signToolRefusesBlanksAroundValues_data();
    void signToolRefusesBlanksAroundValues();
    void faultyRequest_data();
    void faultyRequest();
    void proxyZeroWithoutProxyLines();
    void finishBeforeStart();
    void isAWindowToScreenReaders();
    void finishDuringDownload();
    void oneUpdaterAtATime();
    void programsStayRunnable();
    void afterRunOnlyFromOwnDirectory_data();
    void afterRunOnlyFromOwnDirectory();

private:
    // Place on disk of the directory that the window enters with "CWD anon_ftp/updatesb".
    // settings() leaves the directory at its default, so this path has to follow that default.
    QString remoteDir() const { return m_ftp.root() + QStringLiteral("/anon_ftp/updatesb"); }
    // The updater's working folder and, through init(), the current directory of the process: the
    // request, the information file and the downloaded archive lie here. Without a name it gives
    // the folder itself.
    QString work(const QString& name = {}) const {
        return name.isEmpty() ? m_tmp->filePath(QStringLiteral("work")) : m_tmp->filePath(QStringLiteral("work/") + name);
    }
    // The installation that gets updated, passed to TForm1 as its second argument. It is kept
    // apart from work() so that a test can tell files left by the download from files that were
    // installed.
    QString app(const QString& name = {}) const {
        return name.isEmpty() ? m_tmp->filePath(QStringLiteral("app")) : m_tmp->filePath(QStringLiteral("app/") + name);
    }
    UpdaterSettings settings() const;
    void writeRequest(const QStringList& lines);
    // Writes the information file; `infoKey` names the key that signs it (line 6), empty: none.
    void publishInfo(const Info& info, const QString& signature, const QString& infoKey = QStringLiteral("main"),
                     const QString& dir = {});
    QString sign(const QString& path, const QString& key);
    // Publishes a signed archive made of the entries, and its information file.
    void publish(const Info& info, const QList<ZipEntry>& entries);
    void run(const UpdaterSettings& s);
    void finish();
    QStringList log() const { return m_window->logLines(); }

    FtpSandbox m_ftp;
    // Lives as long as the test object, outside m_tmp, so that the keys outlast the folders that
    // init() and cleanup() replace.
    QTemporaryDir m_keys;
    QString m_publicKey;
    // The directory from before the tests; cleanup() returns to it so that the process does not
    // stay in a folder about to be deleted.
    QString m_oldDir;
    std::unique_ptr<QTemporaryDir> m_tmp;
    // The window reports its message boxes here for as long as it exists. Declared before
    // m_window, so it is destroyed after it.
    ScriptedDialogs m_dialogs;
    // Stays in place after finish(), because tests still read logLines() and startedProgram() from
    // the ended window; cleanup() or the next run() destroys it.
    std::unique_ptr<TForm1> m_window;
};

void UpdaterWindowTest::initTestCase() {
    QString error;
    QVERIFY2(m_ftp.start(&error), qPrintable(error));
    // The public half of "main" goes into the settings, so the window accepts what "main" signed.
    // "other" is an equally well formed key that the window does not know, for the rows signed by
    // somebody else.
    for (const char* key : {"main", "other"}) {
        QProcess tool;
        tool.start(QStringLiteral(ZORMINA_SIGN_TOOL),
                   {QStringLiteral("keygen"), m_keys.filePath(QString::fromLatin1(key) + QStringLiteral(".key")),
                    m_keys.filePath(QString::fromLatin1(key) + QStringLiteral(".pub"))});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
    }
    // The private key must be open to its owner alone, with no right for group or others. Qt
    // reports the rights of the current user besides those of the owner; here they are the same
    // person, so both pairs of flags are expected.
    QVERIFY(QFileInfo(m_keys.filePath(QStringLiteral("main.key"))).permissions() ==
            (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser));
    // trimmed() takes off the line end of the key file, since the settings hold the bare key.
    m_publicKey = QString::fromLatin1(readFile(m_keys.filePath(QStringLiteral("main.pub"))).trimmed());
    m_oldDir = QDir::currentPath();
}

void UpdaterWindowTest::init() {
    m_ftp.clearCommands();
    // The server's folder outlives a test, so an archive or information file of the previous one
    // has to go; otherwise a test for a missing file could find the old one.
    QDir(m_ftp.root() + QStringLiteral("/anon_ftp")).removeRecursively();
    QVERIFY(QDir().mkpath(remoteDir()));
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(work()) && QDir().mkpath(app()));
    // Every test starts from an installation with the old program in it, so an unchanged folder
    // lists exactly "Zormina".
    QVERIFY(writeFile(app(QStringLiteral("Zormina")), kOldProgram));
    // A newly written file has no execute right; without it "Befejezés" could not start the old
    // program.
    QVERIFY(QFile::setPermissions(app(QStringLiteral("Zormina")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                      QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                                      QFileDevice::ExeUser));
    // The window is given the relative name "update.nfo", which is looked up in the current
    // directory.
    QVERIFY(QDir::setCurrent(work()));
    // m_dialogs outlives the windows, so boxes from the previous test would otherwise be compared
    // with this one's.
    m_dialogs.shown.clear();
}

void UpdaterWindowTest::cleanup() {
    // A program started by "Befejezés" finishes before its folder goes.
    if (m_window && !m_window->startedProgram().isEmpty())
        QVERIFY(QTest::qWaitFor([this] { return QFile::exists(app(QStringLiteral("ran.txt"))); }, 20000));
    // The window goes first, while its folder is still there, and the process leaves the folder
    // before m_tmp deletes it.
    m_window.reset();
    QDir::setCurrent(m_oldDir);
    m_tmp.reset();
}

// Settings for a run that succeeds against m_ftp; a test copies them and changes what it is about.
// TLS is off because initTestCase() starts this server without it.
UpdaterSettings UpdaterWindowTest::settings() const {
    UpdaterSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = m_ftp.port();
    s.user = QString::fromLatin1(FtpSandbox::kUser);
    s.password = QString::fromLatin1(FtpSandbox::kPassword);
    s.tls = TlsMode::Off;
    s.publicKey = m_publicKey;
    return s;
}

// Encodes every line on its own and ends it with CR LF, the form in which the window expects its
// request. An empty list leaves an empty file, which is a row of faultyRequest().
void UpdaterWindowTest::writeRequest(const QStringList& lines) {
    QByteArray content;
    for (const QString& line : lines)
        content += zormina::update::uuencodeLine(zormina::update::asciiBytes(line)) + "\r\n";
    QVERIFY(writeFile(work(QStringLiteral("update.nfo")), content));
}

void UpdaterWindowTest::publishInfo(const Info& info, const QString& signature, const QString& infoKey,
                                    const QString& dir) {
    // Labels are padded to 18 characters including the colon and blank, so every value starts at
    // the same column. The tests that cut or replace a value count on that width.
    QByteArray text = "PROGRAM NAME    : " + info.name.toUtf8() + "\r\nPROGRAM VERSION : " + info.version.toUtf8() +
                      "\r\nPROGRAM TYPE    : " + info.edition.toUtf8() + "\r\nUPDATE FILE     : " +
                      info.archive.toUtf8() + "\r\n";
    if (!signature.isNull()) text += "SIGNATURE       : " + signature.toLatin1() + "\r\n";
    if (!infoKey.isEmpty()) {
        // Signed where the archive is not at hand, so that a test can pair it with any archive.
        const QString staged = m_keys.filePath(kInfoName);
        QVERIFY(writeFile(staged, text));
        QProcess tool;
        tool.start(QStringLiteral(ZORMINA_SIGN_TOOL),
                   {QStringLiteral("sign-info"), m_keys.filePath(infoKey + QStringLiteral(".key")), staged});
        QVERIFY(tool.waitForFinished(30000));
        // Passes the tool's own error text on, since a refusal to sign is otherwise hard to tell
        // from a missing key.
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
        text += "INFO SIGNATURE  : " + tool.readAllStandardOutput().trimmed() + "\r\n";
        QFile::remove(staged);
    }
    // Tests with a server of their own pass its folder; an empty name means the shared server.
    QVERIFY(writeFile((dir.isEmpty() ? remoteDir() : dir) + u'/' + kInfoName, text));
}

// Signs the bytes the file has at this moment, so the archive must be finished first and any
// change after it breaks the signature. A failure is returned as a marker, which is no signature
// and makes the run's comparisons fail, because QVERIFY cannot be used in a function that returns
// a value.
QString UpdaterWindowTest::sign(const QString& path, const QString& key) {
    QProcess tool;
    tool.start(QStringLiteral(ZORMINA_SIGN_TOOL),
               {QStringLiteral("sign"), m_keys.filePath(key + QStringLiteral(".key")), path});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0) return QStringLiteral("<sign failed>");
    return QString::fromLatin1(tool.readAllStandardOutput().trimmed());
}

// The order matters: the archive is written, then signed, then its signature goes into the
// information file, which is signed in turn. Both signatures come from "main", so the window
// accepts the result.
void UpdaterWindowTest::publish(const Info& info, const QList<ZipEntry>& zipEntries) {
    const QString archive = remoteDir() + u'/' + info.archive;
    QVERIFY(makeZip(archive, zipEntries));
    publishInfo(info, sign(archive, QStringLiteral("main")));
}

// Opens a window and plays the whole run by pressing "Start". The request, the published files and
// any folder set up in work() or app() have to be in place before. Afterwards the log and boxes
// are complete, while the files and the connection stay until finish().
void UpdaterWindowTest::run(const UpdaterSettings& s) {
    m_window = std::make_unique<TForm1>(QStringLiteral("update.nfo"), app(), s, m_dialogs);
    m_window->show();
    QCOMPARE(m_window->logLines(), kReady);
    QCOMPARE(m_window->ProgressBar1->value(), 0);
    QVERIFY(m_window->BitBtn1->isEnabled());
    // The click returns after the run has ended, since the window does its work inside the
    // button's handler; that is why the state can be checked on the next lines without waiting.
    // Code that has to act during the run must hang on a timer or signal.
    QTest::mouseClick(m_window->BitBtn1, Qt::LeftButton);
    QVERIFY(!m_window->BitBtn1->isEnabled());
    QVERIFY(m_window->state() == TForm1::State::Finished);
}

// Presses "Befejezés" and checks that the window ended exactly once and is hidden. The object
// stays alive, so the program it started can be asked for afterwards.
void UpdaterWindowTest::finish() {
    QSignalSpy ended(m_window.get(), &TForm1::ended);
    QTest::mouseClick(m_window->BitBtn2, Qt::LeftButton);
    QCOMPARE(ended.count(), 1);
    QVERIFY(m_window->state() == TForm1::State::Ended);
    QVERIFY(!m_window->isVisible());
}

// An empty message marks the row that must be accepted. "." exists but is a folder, so it shows
// that existence alone is not enough; the "x" in the last row shows that further parameters do no
// harm.
void UpdaterWindowTest::refusesToRunWithoutRequest_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no parameter") << QStringList{"Update"} << "Ez az alkalmazás önmagában nem futtatható !!!";
    QTest::newRow("nothing at all") << QStringList{} << "Ez az alkalmazás önmagában nem futtatható !!!";
    QTest::newRow("missing file") << QStringList{"Update", "update.nfo"} << "Nem található a konfigurációs állomány !!!";
    QTest::newRow("a folder") << QStringList{"Update", "."} << "Nem található a konfigurációs állomány !!!";
    QTest::newRow("existing file") << QStringList{"Update", "update.nfo", "x"} << QString();
}

void UpdaterWindowTest::refusesToRunWithoutRequest() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // Written just for the accepted row. In the "missing file" row the name is the same, and it is
    // the empty working folder that makes the difference.
    if (message.isEmpty()) writeRequest(requestLines());
    const std::optional<QString> path = TForm1::requestPathFromArguments(arguments, m_dialogs);
    if (message.isEmpty()) {
        // The path comes back as it was given, still relative, and no box was shown.
        QCOMPARE(path, std::optional<QString>(QStringLiteral("update.nfo")));
        QCOMPARE(m_dialogs.shown, QList<ShownMessage>());
    } else {
        QVERIFY(!path);
        QCOMPARE(m_dialogs.shown, (QList<ShownMessage>{{kErrorCaption, message}}));
    }
}

void UpdaterWindowTest::installsNewerVersion_data() {
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("theirs");
    QTest::newRow("1.0.0.0 to 1.0.0.1") << "1.0.0.0" << "1.0.0.1";
    QTest::newRow("1.0.0.9 to 1.0.0.10") << "1.0.0.9" << "1.0.0.10";
}

void UpdaterWindowTest::installsNewerVersion() {
    QFETCH(QString, ours);
    QFETCH(QString, theirs);
    writeRequest(requestLines(ours));
    Info info;
    info.version = theirs;
    // 307200 bytes, filled below with a pattern that repeats every 251 bytes: 0, 138, 25 and so
    // on. It passes through the values 10 and 13, and a lost or shifted block shows in the
    // comparison.
    QByteArray bulk(300 * 1024, '\0');
    for (qsizetype i = 0; i < bulk.size(); ++i) bulk[i] = char((i * 7919) % 251);
    // The third value is the Unix mode of the entry in octal: 0100755 is a regular file with the
    // execute right, 0100644 one without it, 040755 a folder. The name of a folder entry ends in a
    // slash.
    publish(info, {{QStringLiteral("Zormina"), kNewProgram, 0100755},
                   {QStringLiteral("lib/data.bin"), bulk, 0100644},
                   {QStringLiteral("docs/"), {}, 040755}});
    // Read from the served file, because the packed size is known only after packing; the log line
    // and the progress bar must both show it.
    const qint64 size = QFileInfo(remoteDir() + u'/' + kArchiveName).size();

    run(settings());

    QCOMPARE(log(), kReady + requestRead(ours) + kConnecting + kConnected + kDirectorySet +
                        infoRead(info.name, theirs) + kDownloading +
                        QStringList{QStringLiteral("Frissítő állomány mérete: %1 byte.").arg(size)} + kDownloaded +
                        kInstalled);
    QCOMPARE(m_dialogs.shown, (QList<ShownMessage>{{QStringLiteral("Frissítési művelet kész:"),
                                                    QStringLiteral("A telepítési folyamat rendben lezajlott !!!")}}));
    // The bar counts bytes of the archive. The information file was downloaded before it, so its
    // much smaller size must not be what remains as the maximum.
    QCOMPARE(m_window->ProgressBar1->maximum(), int(size));
    QCOMPARE(m_window->ProgressBar1->value(), int(size));
    QCOMPARE(readFile(app(QStringLiteral("Zormina"))), kNewProgram);
    QVERIFY(QFileInfo(app(QStringLiteral("Zormina"))).isExecutable());
    QCOMPARE(readFile(app(QStringLiteral("lib/data.bin"))), bulk);
    QVERIFY(QFileInfo(app(QStringLiteral("docs"))).isDir());
    // After the run the three files are still there, and nothing else: the download left no
    // temporary file beside them. They go with finish().
    QCOMPARE(entries(work()), (QStringList{kInfoName, QStringLiteral("update.nfo"), kArchiveName}));
    QCOMPARE(readFile(work(kArchiveName)), readFile(remoteDir() + u'/' + kArchiveName));
    // The log is shown on the screen and may be copied, so the password must not be in it.
    QVERIFY(!m_window->Memo1->toPlainText().contains(QString::fromLatin1(FtpSandbox::kPassword)));

    // The conversation: passive, text mode for the information file, binary for the archive.
    const QStringList commands = m_ftp.commands();
    // The path has no leading slash: it is taken relative to the directory the login leads to.
    QVERIFY(commands.contains(QStringLiteral("CWD anon_ftp/updatesb")));
    const qsizetype retrInfo = commands.indexOf(QStringLiteral("RETR ") + kInfoName);
    const qsizetype retrArchive = commands.indexOf(QStringLiteral("RETR ") + kArchiveName);
    // indexOf() gives -1 for a command that was not sent, so this check also covers a missing
    // RETR. The information file must come first, since it names the archive.
    QVERIFY(retrInfo > 0 && retrArchive > retrInfo);
    // What counts for a transfer is the last TYPE sent before it, so the commands are cut at the
    // RETR and the last match is taken. Binary mode matters for the archive: text mode may convert
    // line ends and so damage it.
    QCOMPARE(commands.mid(0, retrInfo).filter(QStringLiteral("TYPE")).last(), QStringLiteral("TYPE A"));
    QCOMPARE(commands.mid(0, retrArchive).filter(QStringLiteral("TYPE")).last(), QStringLiteral("TYPE I"));
    QVERIFY(commands.contains(QStringLiteral("SIZE ") + kArchiveName));
    QVERIFY(commands.contains(QStringLiteral("EPSV")) || commands.contains(QStringLiteral("PASV")));
    // The sandbox records the password as ***. A second login would show up as a second entry.
    QCOMPARE(commands.count(QStringLiteral("PASS ***")), 1);  // one connection for the whole run
    QVERIFY(!commands.contains(QStringLiteral("QUIT")));      // it stays open until "Befejezés"

    // "Start" works once.
    const QStringList logBefore = log();
    // The button is disabled by now, so a second click must change neither the log nor the boxes.
    QTest::mouseClick(m_window->BitBtn1, Qt::LeftButton);
    QCOMPARE(log(), logBefore);
    QCOMPARE(m_dialogs.shown.size(), 1);

    finish();
    QCOMPARE(m_ftp.commands().last(), QStringLiteral("QUIT"));
    // "Befejezés" removes the request, the information file and the archive, so the next update
    // starts with an empty folder.
    QCOMPARE(entries(work()), QStringList());
    QCOMPARE(m_window->startedProgram(), app(QStringLiteral("Zormina")));
    // The program runs as a process of its own, so its file appears some time after the window has
    // ended.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(app(QStringLiteral("ran.txt"))), 20000);
    QCOMPARE(readFile(app(QStringLiteral("ran.txt"))), QByteArray("new\n"));
}

void UpdaterWindowTest::noNewerVersion_data() {
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QStringList>("tail");
    // Both endings mean that nothing is installed and show the same warning box, but the log tells
    // them apart: an equal version is simply not newer, an older one counts as faulty information.
    QTest::newRow("equal") << "1.0.0.0" << "1.0.0.0" << kNoNewer;
    QTest::newRow("server older") << "1.0.0.0" << "0.9.9.9" << kFaultyInformation;
    QTest::newRow("1.0.0.10 against 1.0.0.9") << "1.0.0.10" << "1.0.0.9" << kFaultyInformation;
}

void UpdaterWindowTest::noNewerVersion() {
    QFETCH(QString, ours);
    QFETCH(QString, theirs);
    QFETCH(QStringList, tail);
    writeRequest(requestLines(ours));
    Info info;
    info.version = theirs;
    publish(info, {{QStringLiteral("Zormina"), kNewProgram, 0100755}});

    run(settings());

    QCOMPARE(log(), kReady + requestRead(ours) + kConnecting + kConnected + kDirectorySet +
                        infoRead(info.name, theirs) + tail);
    QCOMPARE(m_dialogs.shown,
             (QList<ShownMessage>{{kWarningCaption, QStringLiteral("Nincs elérhető újabb verzió !!!")}}));
    // No command names the archive, so neither its size was asked for nor its download begun.
    QVERIFY(m_ftp.commands().filter(kArchiveName).isEmpty());
    QCOMPARE(readFile(app(QStringLiteral("Zormina"))), kOldProgram);

    // Nothing was updated; the program is started all the same and the files are gone.
    finish();
    // Finishing does the same as after an update: the folder is emptied and the program is
    // started, here the old one.
    QCOMPARE(entries(work()), QStringList());
    QCOMPARE(m_window->startedProgram(), app(QStringLiteral("Zormina")));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(app(QStringLiteral("ran.txt"))), 20000);
    QCOMPARE(readFile(app(QStringLiteral("ran.txt"))), QByteArray("old\n"));
}

void UpdaterWindowTest::otherProgramOrEdition_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("edition");
    QTest::newRow("another program") << "Zormina - SQL Pro" << "FULL";
    // The name must match to the letter; a difference in case makes it another program.
    QTest::newRow("letter case") << "zormina - sql" << "FULL";
    QTest::newRow("another edition") << "Zormina - SQL" << "DEMO";
    // The empty name is a mark for the test, which then serves an information file without any
    // line.
    QTest::newRow("lines missing") << "" << "";
}

void UpdaterWindowTest::otherProgramOrEdition() {
    QFETCH(QString, name);
    QFETCH(QString, edition);
    writeRequest(requestLines());
    Info info;
    info.name = name;
    info.edition = edition;
    if (name.isEmpty()) {
        // The archive is there and valid, so it is the information alone that stops the run.
        // publish() cannot be used for this row, as it would write the labelled lines.
        QVERIFY(makeZip(remoteDir() + u'/' + kArchiveName, {{QStringLiteral("Zormina"), kNewProgram, 0100755}}));
        QVERIFY(writeFile(remoteDir() + u'/' + kInfoName, ""));
    } else {
        publish(info, {{QStringLiteral("Zormina"), kNewProgram, 0100755}});
    }

    run(settings());

    const QString version = name.isEmpty() ? QString() : info.version;
    QCOMPARE(log(), kReady + requestRead(QStringLiteral("1.0.0.0")) + kConnecting + kConnected + kDirectorySet +
                        infoRead(name, version) + kFaultyInformation);
    // Unlike an older version, another program or edition is reported in the log without a message
    // box.
    QCOMPARE(m_dialogs.shown, QList<ShownMessage>());
    QVERIFY(m_ftp.commands().filter(kArchiveName).isEmpty());
    QCOMPARE(readFile(app(QStringLiteral("Zormina"))), kOldProgram);
}

void UpdaterWindowTest::tlsRequiredNeverSendsPasswordToPlainServer() {
    writeRequest(requestLines());
    publish(Info{}, {{QStringLiteral("Zormina"), kNewProgram, 0100755}});
    UpdaterSettings s = settings();
    // The shared server runs without TLS, so the window has to give up instead of going on
    // unprotected.
    s.tls = TlsMode::Required;

    run(s);

    QCOMPARE(log(), kReady + requestRead(QStringLiteral("1.0.0.0")) + kConnecting +
                        failed(QStringLiteral("HIBA TÖRTÉNT: Nem hozható létre kapcsolat a frissítő kiszolgálóval !!!")));
    QCOMPARE(m_dialogs.shown, (QList<ShownMessage>{
                                  {kErrorCaption, QStringLiteral("Nem hozható létre kapcsolat a frissítő kiszolgálóval !!!")}}));
    const QStringList commands = m_ftp.commands();
    QVERIFY(!commands.isEmpty());
    // The window must have reached the server and asked for TLS; without this check the absence of
    // a login below would prove nothing.
    QVERIFY2(commands.filter(QRegularExpression(QStringLiteral("^AUTH "))).size() > 0, qPrintable(commands.join(u',')));
    // Not even the user name may be sent. The word boundary lets the pattern match the command
    // with or without an argument.
    QVERIFY2(commands.filter(QRegularExpression(QStringLiteral("^(PASS|USER)\\b"))).isEmpty(),
             qPrintable(commands.join(u',')));
    QVERIFY(!m_window->Memo1->toPlainText().contains(QString::fromLatin1(FtpSandbox::kPassword)));
    finish();
    QCOMPARE(entries(work()), QStringList());
}

void UpdaterWindowTest::tlsWithVerifiedServer_data() {
    QTest::addColumn<bool>("trusted");
    QTest::newRow("certificate trusted through ca_file") << true;
    QTest::newRow("certificate not trusted") << false;
}

void UpdaterWindowTest::tlsWithVerifiedServer() {
    QFETCH(bool, trusted);
    // A server of its own, started with TLS, because m_ftp runs without it. It has its own root
    // folder, so publishInfo() is told where to write.
    FtpSandbox tlsServer;
    QString error;
    QVERIFY2(tlsServer.start(&error, true), qPrintable(error));
    const QString remote = tlsServer.root() + QStringLiteral("/anon_ftp/updatesb");
    QVERIFY(QDir().mkpath(remote));
    const QString archive = remote + u'/' + kArchiveName;
    QVERIFY(makeZip(archive, {{QStringLiteral("Zormina"), kNewProgram, 0100755}}));
    publishInfo(Info{}, sign(archive, QStringLiteral("main")), QStringLiteral("main"), remote);
    writeRequest(requestLines());
    UpdaterSettings s = settings();
    s.port = tlsServer.port();
    s.tls = TlsMode::Required;
    // The server's certificate is vouched for by nobody else, so this file is the whole difference
    // between the two rows: without it the same server is refused.
    if (trusted) s.caFile = tlsServer.certificate();

    run(s);

    // Copied before finish(), which adds the closing command.
    const QStringList commands = tlsServer.commands();
    if (trusted) {
        QCOMPARE(log(), kReady + requestRead(QStringLiteral("1.0.0.0")) + kConnecting + kConnected + kDirectorySet +
                            infoRead(QStringLiteral("Zormina - SQL"), QStringLiteral("1.0.0.1")) + kDownloading +
                            QStringList{QStringLiteral("Frissítő állomány mérete: %1 byte.").arg(QFileInfo(archive).size())} +
                            kDownloaded + kInstalled);
        QCOMPARE(m_dialogs.shown, (QList<ShownMessage>{{QStringLiteral("Frissítési művelet kész:"),
                                                        QStringLiteral("A telepítési folyamat rendben lezajlott !!!")}}));
        QCOMPARE(readFile(app(QStringLiteral("Zormina"))), kNewProgram);
        // The password went only inside TLS, and the data connections were protected too.
        QVERIFY(commands.indexOf(QStringLiteral("AUTH TLS")) >= 0);
        // The order is what counts: the login has to follow the change to TLS on the same
        // connection. A missing PASS gives -1 and fails the comparison as well.
        QVERIFY(commands.indexOf(QStringLiteral("AUTH TLS")) < commands.indexOf(QStringLiteral("PASS ***")));
        QVERIFY(commands.contains(QStringLiteral("PROT P")));
    } else {
        QCOMPARE(log(), kReady + requestRead(QStringLiteral("1.0.0.0")) + kConnecting +
                            failed(QStringLiteral("HIBA TÖRTÉNT: Nem hozható létre kapcsolat a frissítő kiszolgálóval !!!")));
        QCOMPARE(m_dialogs.shown,
                 (QList<ShownMessage>{{kErrorCaption, QStringLiteral("Nem hozható létre kapcsolat a frissítő kiszolgálóval !!!")}}));
        // With a certificate that cannot be checked the window stops before the login, so the
        // unknown server learns neither the name nor the password.
        QVERIFY2(commands.filter(QRegularExpression(QStringLiteral("^(PASS|USER)\\b"))).isEmpty(),
                 qPrintable(commands.join(u',')));
        QCOMPARE(readFile(app(QStringLiteral("Zormina"))), kOldProgram);
    }
    // The window holds its connection until it is finished, so this has to happen while the local
    // server still exists.
    finish();
    // Only the trusted row expects a QUIT; for the other the comparison is of the last command
    // with itself and asks nothing of it.
    QCOMPARE(tlsServer.commands().last(), trusted ? QStringLiteral("QUIT") : tlsServer.commands().last());
}

void UpdaterWindowTest::serverFailures_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QStringList>("before");  // log lines after the request was read
    // The box and the log line are separate columns because their texts are not the same in every
    // row: for the missing remote directory they end differently, and each is compared to the
    // letter.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("line");
    // Shared by three rows: a wrong password, a server that is down and an empty host name are
    // reported alike.
    const QString noConnection = QStringLiteral("Nem hozható létre kapcsolat a frissítő kiszolgálóval !!!");
    const QStringList afterInfo = kConnecting + kConnected + kDirectorySet + infoRead(QStringLiteral("Zormina - SQL"),
                                                                                      QStringLiteral("1.0.0.1"));
    QTest::newRow("wrong password") << Fault::WrongPassword << kConnecting << noConnection
                                    << QStringLiteral("HIBA TÖRTÉNT: ") + noConnection;
    QTest::newRow("server down") << Fault::ServerDown << kConnecting << noConnection
                                 << QStringLiteral("HIBA TÖRTÉNT: ") + noConnection;
    QTest::newRow("no host set") << Fault::NoHost << kConnecting << noConnection
                                 << QStringLiteral("HIBA TÖRTÉNT: ") + noConnection;
    QTest::newRow("missing remote directory")
        << Fault::NoRemoteDirectory << kConnecting + kConnected
        << QStringLiteral("Távoli könyvtár beállítása nem lehetsége !!!")
        << QStringLiteral("HIBA TÖRTÉNT: Távoli könyvtár beállítása nem lehetséges!!!");
    QTest::newRow("missing information file")
        << Fault::NoInfoFile << kConnecting + kConnected + kDirectorySet
        << QStringLiteral("Információs állomány nem tölthető le (átviteli hiba)!!!")
        << QStringLiteral("HIBA TÖRTÉNT: Információs állomány nem tölthető le (átviteli hiba)!!!");
    QTest::newRow("missing archive") << Fault::NoArchive << afterInfo + kDownloading
                                     << QStringLiteral("Frissítő állomány mérete nem határozható meg !!!")
                                     << QStringLiteral("HIBA TÖRTÉNT: Frissítő állomány mérete nem határozható meg !!!");
    QTest::newRow("archive cannot be stored")
        << Fault::ArchiveNotStorable << afterInfo + kDownloading + QStringList{QStringLiteral("%SIZE%")}
        << QStringLiteral("Frissítő állomány nem tölthető le !!!")
        << QStringLiteral("HIBA TÖRTÉNT: Frissítő állomány nem tölthető le !!!");
}

void UpdaterWindowTest::serverFailures() {
    QFETCH(Fault, fault);
    QFETCH(QStringList, before);
    QFETCH(QString, box);
    QFETCH(QString, line);
    writeRequest(requestLines());
    // A release that would install is published first, and then one thing is broken, so the
    // failure can have no other cause.
    publish(Info{}, {{QStringLiteral("Zormina"), kNewProgram, 0100755}});
    const QString archive = remoteDir() + u'/' + kArchiveName;
    // Changes just the row that has the placeholder and leaves the others as they are.
    before.replaceInStrings(QStringLiteral("%SIZE%"),
                            QStringLiteral("Frissítő állomány mérete: %1 byte.").arg(QFileInfo(archive).size()));
    UpdaterSettings s = settings();
    switch (fault) {
        case Fault::WrongPassword: s.password = QStringLiteral("rossz-jelszo"); break;
        case Fault::ServerDown: {
            // Same host, but a port where nothing listens.
            s.port = closedPort();
            QVERIFY(s.port > 0);
            break;
        }
        case Fault::NoHost: s.host.clear(); break;
        case Fault::NoRemoteDirectory: s.directory = QStringLiteral("anon_ftp/nincs"); break;
        case Fault::NoInfoFile: QVERIFY(QFile::remove(remoteDir() + u'/' + kInfoName)); break;
        case Fault::NoArchive: QVERIFY(QFile::remove(archive)); break;
        // A folder with the archive's name stands where the download has to go, so the transfer
        // may succeed and the file still cannot be put in its place.
        case Fault::ArchiveNotStorable: QVERIFY(QDir().mkpath(work(kArchiveName))); break;
        default: QFAIL("unexpected fault");
    }

    run(s);

    QCOMPARE(log(), kReady + requestRead(QStringLiteral("1.0.0.0")) + before + failed(line));
    QCOMPARE(m_dialogs.shown, (QList<ShownMessage>{{kErrorCaption, box}}));
    QVERIFY(!m_window->Memo1->toPlainText().contains(QStringLiteral("rossz-jelszo")));
    // Neither the wrong password nor the right one may turn up in the log.
    QVERIFY(!m_window->Memo1->toPlainText().contains(QString::fromLatin1(FtpSandbox::kPassword)));
    QCOMPARE(readFile(app(QStringLiteral("Zormina"))), kOldProgram);
}

void UpdaterWindowTest::downloadWithoutEndStops_data() {
    QTest::addColumn<QString>("endless");
    QTest::addColumn<QString>("box");
    QTest::newRow("information file")
        << kInfoName << QStringLiteral("Információs állomány nem tölthető le (átviteli hiba)!!!");
    QTest::newRow("archive") << kArchiveName << QStringLiteral("Frissítő állomány nem tölthető le !!!");
}

// A server that sends a file without end (one that grows while it is read, the size told only once)
// fills neither the disk nor the memory: the download fails as a failed transfer.
void UpdaterWindowTest::downloadWithoutEndStops() {
    QFETCH(QString, endless);
    QFETCH(QString, box);
    FtpSandbox server;
    QString error;
    // The third argument names the files that this server sends without end; the other files are
    // served as they are.
    QVERIFY2(server.start(&error, false, {endless}), qPrintable(error));
    const QString remote = server.root() + QStringLiteral("/anon_ftp/updatesb");
    QVERIFY(QDir().mkpath(remote));
    const QString archive = remote + u'/' + kArchiveName;
    QVERIFY(makeZip(archive, {{QStringLiteral("Zormina"), kNewProgram, 0100755}}));
    publishInfo(Info{}, sign(archive, QStringLiteral("main")), QStringLiteral("main"), remote);
    writeRequest(requestLines());
    UpdaterSettings s = settings();
    s.port = server.port();

    // Should the download go on, the person gives up once it holds far more than any update.
    m_window = std::make_unique<TForm1>(QStringLiteral("update.nfo"), app(), s, m_dialogs);
    m_window->show();
    bool gaveUp = false;
    // Fires while the click on "Start" below is still running, because the window handles events
    // during a download. It is the test's way out should the download not stop by itself.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        // Looks at every file in the working folder, because the name under which a download is
        // held is not known here.
        for (const QString& name : entries(work())) {
            // The limit is 256 MiB, 268435456 bytes. The flag keeps the button from being pressed
            // again at the next tick.
            if (QFileInfo(work(name)).size() > 256 * 1024 * 1024 && !gaveUp) {
                gaveUp = true;
                QTest::mouseClick(m_window->BitBtn2, Qt::LeftButton);
            }
        }
    });
    watch.start(100);
    QTest::mouseClick(m_window->BitBtn1, Qt::LeftButton);
    watch.stop();

    // The run has to end by itself. If the person had to step in, the download was not limited,
    // even if the folder is empty afterwards.
    QVERIFY(!gaveUp);
    QVERIFY(m_window->state() == TForm1::State::Finished);
    // An endless information file fails before anything was read from it. An endless archive fails
    // after its size line, which shows the size the server told, that of the real file.
    const QStringList before =
        endless == kInfoName
            ? kConnecting + kConnected + kDirectorySet
            : kConnecting + kConnected + kDirectorySet +
                  infoRead(QStringLiteral("Zormina - SQL"), QStringLiteral("1.0.0.1")) + kDownloading +
                  QStringList{
                      QStringLiteral("Frissítő állomány mérete: %1 byte.").arg(QFileInfo(archive).size())};
    QCOMPARE(log(), kReady + requestRead(QStringLiteral("1.0.0.0")) + before +
                        failed(QStringLiteral("HIBA TÖRTÉNT: ") + box));
    QCOMPARE(m_dialogs.shown, (QList<ShownMessage>{{kErrorCaption, box}}));
    QCOMPARE(entries(app()), QStringList{QStringLiteral("Zormina")});
    QCOMPARE(readFile(app(QStringLiteral("Zormina"))), kOldProgram);
    finish();
    // What had been received before the download was stopped is gone too.
    QCOMPARE(entries(work()), QStringList());
}

void UpdaterWindowTest::refusesBadArchives_data() {
    QTest::addColumn<Fault>("fault");
    // The first three rows fail the check of the archive as a whole. The others are valid and
    // properly signed archives, in which a single entry is not acceptable, so they are refused
    // later and with other texts.
    QTest::addColumn<bool>("extraction");  // refused while unpacking, not as an invalid archive
    QTest::newRow("not a ZIP") << Fault::NotZip << false;
    QTest::newRow("signed with another key") << Fault::OtherKey << false;
    QTest::newRow("changed after signing") << Fault::ChangedAfterSigning << false;
    QTest::newRow("entry ../x") << Fault::ParentEntry << true;
    QTest::newRow("absolute entry") << Fault::AbsoluteEntry << true;
    QTest::newRow("symbolic link") << Fault::SymlinkEntry << true;
    // Qt reads a path that begins with a colon as one of its built-in resources and not as a file
    // on disk, so such names need a refusal of their own.
    QTest::newRow("entry :x") << Fault::ColonEntry << true;
    QTest::newRow("entry :d/y") << Fault::ColonFolderEntry << true;
}

void UpdaterWindowTest::refusesBadArchives() {
    QFETCH(Fault, fault);
    QFETCH(bool, extraction);
    writeRequest(requestLines());
    const QString archive = remoteDir() + u'/' + kArchiveName;
    // Lies in m_tmp beside app and work, so that an entry which did get written would be found by
    // the checks below and removed with the folder.
    const QString absoluteTarget = m_tmp->filePath(QStringLiteral("abs.txt"));
    // A harmless entry in front of the bad one: the refusal must cover the whole archive, so this
    // file may not appear in the installation either.
    const ZipEntry good{QStringLiteral("good.txt"), "good", 0100644};
    QList<ZipEntry> zipEntries{good, {QStringLiteral("Zormina"), kNewProgram, 0100755}};
    if (fault == Fault::ParentEntry) zipEntries.append({QStringLiteral("../x"), "evil", 0100644});
    if (fault == Fault::AbsoluteEntry) zipEntries.append({absoluteTarget, "evil", 0100644});
    // In a ZIP a symbolic link is an entry with mode 0120777 whose content is the target, here the
    // folder above the installation.
    if (fault == Fault::SymlinkEntry) zipEntries.append({QStringLiteral("link"), m_tmp->path().toUtf8(), 0120777});
    if (fault == Fault::ColonEntry) zipEntries.append({QStringLiteral(":x"), "evil", 0100644});
    if (fault == Fault::ColonFolderEntry) zipEntries.append({QStringLiteral(":d/y"), "evil", 0100644});
    QVERIFY(makeZip(archive, zipEntries));
    // Overwritten before it is signed, so the signature is right and it is the format that has to
    // be refused.
    if (fault == Fault::NotZip) QVERIFY(writeFile(archive, QByteArray(5000, 'z')));
    QString signature = sign(archive, fault == Fault::OtherKey ? QStringLiteral("other") : QStringLiteral("main"));
    // One byte is added after signing; the signature belongs to the file without it.
    if (fault == Fault::ChangedAfterSigning) {
        QByteArray content = readFile(archive);
        content.append("x");
        QVERIFY(writeFile(archive, content));
    }
    // The information file itself is signed with "main" in every row, so the run gets as far as
    // the archive, and the archive's own check decides.
    publishInfo(Info{}, signature);
    // A file of the archive's name already in the directory is not replaced by an unverified download.
    QVERIFY(writeFile(work(kArchiveName), "earlier"));

    run(settings());

    // In the extraction rows the archive passed its signature check, so it may take the place of
    // the earlier file.
    if (!extraction) QCOMPARE(readFile(work(kArchiveName)), QByteArray("earlier"));
    // Nothing of the archive in the working folder either: only what the run itself keeps there.
    QCOMPARE(entries(work()), (QStringList{kInfoName, QStringLiteral("update.nfo"), kArchiveName}));
    const QString size = QStringLiteral("Frissítő állomány mérete: %1 byte.").arg(QFileInfo(archive).size());
    const QStringList refusal =
        extraction ? QStringList{QStringLiteral("HIBA TÖRTÉNT: Hiba az állományok kicsomagolásakor !!!")}
                   : QStringList{QStringLiteral("HIBA TÖRTÉNT: Nem elérhető vagy hibás a kicsomagolandó állomány !!!")};
    // The download is reported as done in all rows; the refusal comes in the installation step and
    // ends with kNotInstalled.
    QCOMPARE(log(), kReady + requestRead(QStringLiteral("1.0.0.0")) + kConnecting + kConnected + kDirectorySet +
                        infoRead(QStringLiteral("Zormina - SQL"), QStringLiteral("1.0.0.1")) + kDownloading +
                        QStringList{size} + kDownloaded + refusal + kNotInstalled);
    const ShownMessage first = extraction
                                   ? ShownMessage{kWarningCaption, QStringLiteral("Hiba az állományok kicsomagolásakor !!!")}
                                   : ShownMessage{kWarningCaption, QStringLiteral("Nem elérhető, vagy hibás a megadott fájl !!!")};
    // Two boxes appear in this order: the cause as a warning, then the result as an error.
    QCOMPARE(m_dialogs.shown,
             (QList<ShownMessage>{first, {kErrorCaption, QStringLiteral("A telepítési folyamat nem zajlott le !!!")}}));

    // Nothing was installed, nothing written outside the updater's directory.
    QCOMPARE(entries(app()), QStringList{QStringLiteral("Zormina")});
    QCOMPARE(readFile(app(QStringLiteral("Zormina"))), kOldProgram);
    // An entry "../x" written from either folder would land here, beside app and work.
    QCOMPARE(entries(m_tmp->path()), (QStringList{QStringLiteral("app"), QStringLiteral("work")}));
    QVERIFY(!QFileInfo::exists(absoluteTarget));

    finish();
    QCOMPARE(entries(work()), QStringList());
}

void UpdaterWindowTest::keepsTheInstallationsOwnFiles_data() {
    // "files" puts real files beside the program, "links" puts links there that lead to files in
    // another folder, "none" leaves the installation without them.
    QTest::addColumn<QString>("own");  // how the installation holds its settings
    QTest::newRow("beside the program") << "files";
    QTest::newRow("linked from another folder") << "links";
    QTest::newRow("none yet") << "none";
}

// An archive made from the publisher's own program folder carries the publisher's settings and
// remembered login: the installation's own stay; only where it has none do the archive's come.
void UpdaterWindowTest::keepsTheInstallationsOwnFiles() {
    QFETCH(QString, own);
    // Both the installation and the archive use these three names, so each file has two candidates
    // whose contents tell them apart.
    const QStringList names{QStringLiteral("Config.db"), QStringLiteral("update.ini"),
                            QStringLiteral("zormina.ini")};
    // Made for every row, though only the "links" row puts files into it.
    const QString elsewhere = m_tmp->filePath(QStringLiteral("etc"));
    QVERIFY(QDir().mkpath(elsewhere));
    for (const QString& name : names) {
        if (own == u"files") QVERIFY(writeFile(app(name), "the firm's own " + name.toUtf8()));
        if (own == u"links") {
            QVERIFY(writeFile(elsewhere + u'/' + name, "the firm's own " + name.toUtf8()));
            QVERIFY(QFile::link(elsewhere + u'/' + name, app(name)));
        }
    }
    writeRequest(requestLines());
    QList<ZipEntry> zipEntries{{QStringLiteral("Zormina"), kNewProgram, 0100755}};
    for (const QString& name : names) zipEntries.append({name, "the publisher's " + name.toUtf8(), 0100644});
    publish(Info{}, zipEntries);

    run(settings());

    // The files kept back do not count as a failure: the rest is installed and the run ends as a
    // success.
    QCOMPARE(log().mid(log().size() - 3), kInstalled);
    QCOMPARE(readFile(app(QStringLiteral("Zormina"))), kNewProgram);
    const QStringList installed = entries(app());
    // Compared as sets because the order of names with capital letters is of no interest here,
    // just that nothing is missing or added.
    QCOMPARE(QSet<QString>(installed.begin(), installed.end()), QSet<QString>(names.begin(), names.end())
                                                                    << QStringLiteral("Zormina"));
    for (const QString& name : names) {
        // For links this reads the file in the other folder, so it also shows that the publisher's
        // content was not written through the link.
        QCOMPARE(readFile(app(name)),
                 (own == u"none" ? "the publisher's " : "the firm's own ") + name.toUtf8());
        // The link itself must survive; replacing it with a regular file of the same content would
        // cut the installation off from its shared settings.
        QCOMPARE(QFileInfo(app(name)).isSymLink(), own == u"links");
    }
    finish();
}

void UpdaterWindowTest::keepsOwnFilesReachedAnotherWay_data() {
    QTest::addColumn<ZipEntry>("entry");
    QTest::addColumn<QStringList>("links");  // "name>target": links of the installation
    QTest::newRow("through ./") << ZipEntry{QStringLiteral("./zormina.ini"), "the publisher's", 0100644}
                                << QStringList();
    // A folder entry carries no content, but creating it would need the settings file to give way.
    QTest::newRow("as a folder") << ZipEntry{QStringLiteral("zormina.ini/"), {}, 040755} << QStringList();
    QTest::newRow("a link to it") << ZipEntry{QStringLiteral("alias.ini"), "the publisher's", 0100644}
                                  << QStringList{QStringLiteral("alias.ini>zormina.ini")};
    // "conf" is a link to the installation folder itself, so conf/zormina.ini and zormina.ini are
    // the same file.
    QTest::newRow("a linked folder") << ZipEntry{QStringLiteral("conf/zormina.ini"), "the publisher's",
                                                 0100644}
                                     << QStringList{QStringLiteral("conf>.")};
}

// An entry that reaches the installation's own settings by another name leaves them as they are.
void UpdaterWindowTest::keepsOwnFilesReachedAnotherWay() {
    QFETCH(ZipEntry, entry);
    QFETCH(QStringList, links);
    QVERIFY(writeFile(app(QStringLiteral("zormina.ini")), "the firm's own"));
    for (const QString& link : links) {
        const QStringList nameAndTarget = link.split(u'>');
        // The target is a relative name, which the system resolves from the folder that holds the
        // link, here app().
        QVERIFY(QFile::link(nameAndTarget[1], app(nameAndTarget[0])));
    }
    writeRequest(requestLines());
    publish(Info{}, {{QStringLiteral("Zormina"), kNewProgram, 0100755}, entry});

    run(settings());

    QCOMPARE(log().mid(log().size() - 3), kInstalled);
    QCOMPARE(readFile(app(QStringLiteral("Zormina"))), kNewProgram);
    QCOMPARE(readFile(app(QStringLiteral("zormina.ini"))), QByteArray("the firm's own"));
    // Guards the folder row: the name must still belong to a file.
    QVERIFY(QFileInfo(app(QStringLiteral("zormina.ini"))).isFile());
    // section() takes the part before ">", so for "alias.ini>zormina.ini" the entry checked is
    // alias.ini. The links have to outlast the installation as well.
    for (const QString& link : links) QVERIFY(QFileInfo(app(link.section(u'>', 0, 0))).isSymLink());
    finish();
}

void UpdaterWindowTest::failedInstallLeavesTheOldOne_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("last entry damaged (signed so)") << "damaged";
    QTest::newRow("a folder where a file goes") << "folder in the way";
    QTest::newRow("a file where a folder goes") << "file in the way";
    QTest::newRow("a file and a folder of one name") << "file and folder";
    QTest::newRow("a file and a folder entry of one name") << "file and folder entry";
}

// The publisher signed an archive that cannot be unpacked whole here: the program, the files beside
// it and the folders stay as they were, so the old program goes on running.
void UpdaterWindowTest::failedInstallLeavesTheOldOne() {
    QFETCH(QString, fault);
    writeRequest(requestLines());
    // A second old file beside the program. The archive brings a new one, so a half-done
    // installation would show in it.
    QVERIFY(writeFile(app(QStringLiteral("version.txt")), "old"));
    if (fault == u"folder in the way") QVERIFY(QDir().mkpath(app(QStringLiteral("lib/plugins"))));
    if (fault == u"file in the way") QVERIFY(writeFile(app(QStringLiteral("lib")), "old file"));
    // Taken after the obstacles were put in place, so it is the exact state to which a failed
    // installation has to return.
    const QStringList before = entries(app());
    // 512 KiB of random bytes, which do not compress, so stretches of them can be found unchanged
    // in the packed archive. The fixed seed gives the same archive in every run.
    QByteArray noise(512 * 1024, Qt::Uninitialized);
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    // These entries could be installed without trouble and come first. "docs/new.txt" also needs a
    // new folder, which must not stay behind when a later entry fails.
    QList<ZipEntry> zipEntries{{QStringLiteral("Zormina"), kNewProgram, 0100755},
                               {QStringLiteral("version.txt"), "new", 0100644},
                               {QStringLiteral("docs/new.txt"), "new", 0100644}};
    // Comes last, so the damage is met after the good entries have been dealt with.
    if (fault == u"damaged") zipEntries.append({QStringLiteral("data.bin"), noise, 0100644});
    if (fault == u"folder in the way") zipEntries.append({QStringLiteral("lib"), "a file now", 0100644});
    if (fault == u"file in the way") zipEntries.append({QStringLiteral("lib/libnew.so"), "new", 0100644});
    // The archive itself has "lib" as a file and as the folder of another entry.
    if (fault == u"file and folder")
        zipEntries << ZipEntry{QStringLiteral("lib"), "a file", 0100644}
                   << ZipEntry{QStringLiteral("lib/libnew.so"), "new", 0100644};
    if (fault == u"file and folder entry")
        zipEntries << ZipEntry{QStringLiteral("lib"), "a file", 0100644}
                   << ZipEntry{QStringLiteral("lib/"), {}, 040755};
    const QString archive = remoteDir() + u'/' + kArchiveName;
    QVERIFY(makeZip(archive, zipEntries));
    if (fault == u"damaged") {
        // A byte of the last entry's stored data flipped before the archive was signed.
        QByteArray content = readFile(archive);
        // Looks up 64 bytes from the middle of the noise, at offset 204800, to hit the entry's
        // data and not a header. The check that follows catches an archive that does not hold them
        // in plain form.
        const qsizetype at = content.indexOf(noise.mid(200 * 1024, 64));
        QVERIFY(at > 0);
        // Flipping some bits makes the data differ from the checksum that the ZIP keeps for the
        // entry.
        content[at] = static_cast<char>(content[at] ^ 0x5a);
        QVERIFY(writeFile(archive, content));
    }
    // Signed after the damage, so the signature check passes and the fault comes to light while
    // unpacking.
    publishInfo(Info{}, sign(archive, QStringLiteral("main")));

    run(settings());

    QCOMPARE(
        log(),
        kReady + requestRead(QStringLiteral("1.0.0.0")) + kConnecting + kConnected + kDirectorySet +
            infoRead(QStringLiteral("Zormina - SQL"), QStringLiteral("1.0.0.1")) + kDownloading +
            QStringList{QStringLiteral("Frissítő állomány mérete: %1 byte.").arg(QFileInfo(archive).size())} +
            kDownloaded +
            QStringList{QStringLiteral("HIBA TÖRTÉNT: Hiba az állományok kicsomagolásakor !!!")} +
            kNotInstalled);
    QCOMPARE(
        m_dialogs.shown,
        (QList<ShownMessage>{{kWarningCaption, QStringLiteral("Hiba az állományok kicsomagolásakor !!!")},
                             {kErrorCaption, QStringLiteral("A telepítési folyamat nem zajlott le !!!")}}));
    // No new file or folder has appeared, not even "docs", and none of the old ones is gone.
    QCOMPARE(entries(app()), before);
    QCOMPARE(readFile(app(QStringLiteral("Zormina"))), kOldProgram);
    QCOMPARE(readFile(app(QStringLiteral("version.txt"))), QByteArray("old"));
    if (fault == u"folder in the way")
        QCOMPARE(entries(app(QStringLiteral("lib"))), QStringList{QStringLiteral("plugins")});
    if (fault == u"file in the way") QCOMPARE(readFile(app(QStringLiteral("lib"))), QByteArray("old file"));

    finish();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(app(QStringLiteral("ran.txt"))), 20000);
    // The old program is not just in place but still has its execute right and runs.
    QCOMPARE(readFile(app(QStringLiteral("ran.txt"))), QByteArray("old\n"));
}

void UpdaterWindowTest::refusesVersionsThePublisherDidNotSign_data() {
    QTest::addColumn<Forgery>("forgery");
    QTest::addColumn<QString>("announced");
    QTest::addColumn<QStringList>("tail");
    QTest::addColumn<ShownMessage>("box");
    // Shared by the rows in which the information's signature is wrong or missing; their log lines
    // tell the two cases apart.
    const ShownMessage unproven{kErrorCaption, QStringLiteral("Az elérhető verzió hitelessége nem igazolható !!!")};
    const QStringList invalid = failed(QStringLiteral(
        "HIBA TÖRTÉNT: Az információs állomány aláírása érvénytelen: a bejelentett verziót és frissítő állományt "
        "nem a kiadó írta alá !!!"));
    QTest::newRow("older release announced as newer") << Forgery::OlderAnnouncedNewer << "1.0.0.1" << invalid << unproven;
    QTest::newRow("installed release announced as newer")
        << Forgery::InstalledAnnouncedNewer << "1.0.0.1" << invalid << unproven;
    QTest::newRow("older signed archive under the newer information")
        << Forgery::OlderArchiveUnderNewerInfo << "1.0.0.1" << invalid << unproven;
    QTest::newRow("information signed with another key") << Forgery::OtherKey << "1.0.0.1" << invalid << unproven;
    QTest::newRow("information not signed (earlier format)")
        << Forgery::NotSigned << "1.0.0.1"
        << failed(QStringLiteral("HIBA TÖRTÉNT: Az információs állomány nincs aláírva !!!")) << unproven;
    QTest::newRow("older release served whole")
        << Forgery::OlderServedWhole << "0.9.9.9" << kFaultyInformation
        << ShownMessage{kWarningCaption, QStringLiteral("Nincs elérhető újabb verzió !!!")};
}

// The information file names the version; only the publisher's signature over it and the archive's
// signature makes a download of it. Installed here: 1.0.0.0.
void UpdaterWindowTest::refusesVersionsThePublisherDidNotSign() {
    QFETCH(Forgery, forgery);
    QFETCH(QString, announced);
    QFETCH(QStringList, tail);
    QFETCH(ShownMessage, box);
    writeRequest(requestLines(QStringLiteral("1.0.0.0")));
    const QString archive = remoteDir() + u'/' + kArchiveName;
    const QString infoPath = remoteDir() + u'/' + kInfoName;
    Info older;
    // The release behind the forgery is either the one already installed or an older one; both
    // carry the publisher's true signature on the archive.
    older.version = forgery == Forgery::InstalledAnnouncedNewer ? QStringLiteral("1.0.0.0") : QStringLiteral("0.9.9.9");
    const QByteArray olderProgram = "#!/bin/sh\necho older > \"$(dirname \"$0\")/ran.txt\"\n";
    QVERIFY(makeZip(archive, {{QStringLiteral("Zormina"), olderProgram, 0100755}}));
    const QString olderSignature = sign(archive, QStringLiteral("main"));
    // Kept in memory because publish() below writes a newer archive over the file.
    const QByteArray olderArchive = readFile(archive);

    switch (forgery) {
        case Forgery::OlderAnnouncedNewer:
        case Forgery::InstalledAnnouncedNewer: {
            // The older release as its publisher signed it, with only the version line changed.
            publishInfo(older, olderSignature);
            QByteArray text = readFile(infoPath);
            text.replace("PROGRAM VERSION : " + older.version.toLatin1(), "PROGRAM VERSION : 1.0.0.1");
            QVERIFY(writeFile(infoPath, text));
            break;
        }
        case Forgery::OlderArchiveUnderNewerInfo: {
            // The newer release's signed information, with the older archive and its true signature.
            publish(Info{}, {{QStringLiteral("Zormina"), kNewProgram, 0100755}});
            QByteArray text = readFile(infoPath);
            // 18 is the length of the label, so this is where the value starts. The label with its
            // seven blanks does not match inside "INFO SIGNATURE  : ", which has two.
            const qsizetype from = text.indexOf("SIGNATURE       : ") + 18;
            text.replace(from, text.indexOf("\r\n", from) - from, olderSignature.toLatin1());
            QVERIFY(writeFile(infoPath, text));
            QVERIFY(writeFile(archive, olderArchive));
            break;
        }
        case Forgery::OtherKey:
            publishInfo(Info{}, olderSignature, QStringLiteral("other"));
            break;
        case Forgery::NotSigned:
            publishInfo(Info{}, olderSignature, QString());
            break;
        case Forgery::OlderServedWhole:
            publishInfo(older, olderSignature);
            break;
    }
    // Checks the forgery itself with the window's own reader: if the edited file did not announce
    // this version, the refusal below would have another cause.
    QCOMPARE(readServerInfo(readFile(infoPath)).version, announced);

    run(settings());

    QCOMPARE(log(), kReady + requestRead(QStringLiteral("1.0.0.0")) + kConnecting + kConnected + kDirectorySet +
                        infoRead(QStringLiteral("Zormina - SQL"), announced) + tail);
    QCOMPARE(m_dialogs.shown, QList<ShownMessage>{box});
    QVERIFY(m_ftp.commands().filter(kArchiveName).isEmpty());  // the archive was not even fetched
    QCOMPARE(entries(app()), QStringList{QStringLiteral("Zormina")});
    QCOMPARE(readFile(app(QStringLiteral("Zormina"))), kOldProgram);
    // The refused information file is removed like any other.
    finish();
    QCOMPARE(entries(work()), QStringList());
}

void UpdaterWindowTest::signToolChecksTheArchiveBesideTheInformation() {
    // The publisher's mistake of a fifth line left from another archive is caught when signing.
    const QString archive = remoteDir() + u'/' + kArchiveName;
    QVERIFY(makeZip(archive, {{QStringLiteral("Zormina"), kOldProgram, 0100755}}));
    // A true signature of an archive that the next line replaces, so it fits nothing on the server
    // any more.
    const QString stale = sign(archive, QStringLiteral("main"));
    QVERIFY(makeZip(archive, {{QStringLiteral("Zormina"), kNewProgram, 0100755}}));
    auto signInfo = [&](const QString& signature) {
        publishInfo(Info{}, signature, QString());
        QProcess tool;
        tool.start(QStringLiteral(ZORMINA_SIGN_TOOL), {QStringLiteral("sign-info"), m_keys.filePath(QStringLiteral("main.key")),
                                                       remoteDir() + u'/' + kInfoName});
        tool.waitForFinished(30000);
        return std::make_pair(tool.exitCode(), QString::fromLocal8Bit(tool.readAllStandardError()));
    };
    const auto [staleExit, staleError] = signInfo(stale);
    QCOMPARE(staleExit, 1);
    QVERIFY2(staleError.contains(QStringLiteral("line 5")), qPrintable(staleError));
    // The signature fits the archive, but it was made with a key other than the one now signing
    // the information.
    const auto [otherExit, otherError] = signInfo(sign(archive, QStringLiteral("other")));
    QCOMPARE(otherExit, 1);
    const auto [goodExit, goodError] = signInfo(sign(archive, QStringLiteral("main")));
    QVERIFY2(goodExit == 0, qPrintable(goodError));
    const auto [emptyExit, emptyError] = signInfo(QStringLiteral(""));
    QCOMPARE(emptyExit, 1);
    QVERIFY2(emptyError.contains(QStringLiteral("line 5 has no value")), qPrintable(emptyError));
}

void UpdaterWindowTest::signToolRefusesBlanksAroundValues_data() {
    QTest::addColumn<Info>("info");
    // Counted from 1, as the tool's message counts: name 1, version 2, type 3, archive 4.
    QTest::addColumn<int>("line");
    Info info;
    info.version = QStringLiteral("1.0.0.1 ");
    QTest::newRow("blank after the version") << info << 2;
    info = Info{};
    info.archive = kArchiveName + QStringLiteral(" ");
    QTest::newRow("blank after the archive's name") << info << 4;
    info = Info{};
    info.name = QStringLiteral(" Zormina - SQL");
    QTest::newRow("blank before the name") << info << 1;
}

// A publisher's editor that leaves blanks around a value is caught when signing: Update would take
// "1.0.0.1 " for a newer release than 1.0.0.1 at every start, and find no archive of a name with a
// blank after it (nor could the tool check that archive's signature).
void UpdaterWindowTest::signToolRefusesBlanksAroundValues() {
    QFETCH(Info, info);
    QFETCH(int, line);
    const QString archive = remoteDir() + u'/' + kArchiveName;
    QVERIFY(makeZip(archive, {{QStringLiteral("Zormina"), kNewProgram, 0100755}}));
    publishInfo(info, sign(archive, QStringLiteral("main")), QString());
    QProcess tool;
    tool.start(QStringLiteral(ZORMINA_SIGN_TOOL),
               {QStringLiteral("sign-info"), m_keys.filePath(QStringLiteral("main.key")),
                remoteDir() + u'/' + kInfoName});
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), 1);
    // With no signature printed there is nothing that could be pasted into the file by mistake.
    QCOMPARE(tool.readAllStandardOutput(), QByteArray());
    const QString why = QString::fromLocal8Bit(tool.readAllStandardError());
    QVERIFY2(why.contains(QStringLiteral("line %1 has blanks around its value").arg(line)), qPrintable(why));
}

void UpdaterWindowTest::faultyRequest_data() {
    QTest::addColumn<QStringList>("lines");
    QStringList lines = requestLines();
    lines[4] = QStringLiteral("SERVER INF FILE : ");
    QTest::newRow("line 5 of 18 characters") << lines;
    // Shorter than the label, so reading a value from column 19 on would go past the end of the
    // line.
    lines[4] = QStringLiteral("SERVER INF");
    QTest::newRow("line 5 of 10 characters") << lines;
    // The name is also used for a local file, so a value with a path in it must be refused rather
    // than followed.
    lines[4] = QStringLiteral("SERVER INF FILE : ../../etc/passwd");
    QTest::newRow("line 5 with a path") << lines;
    lines = requestLines().mid(0, 7);
    lines[6] = QStringLiteral("PROXY USING     : 1");
    QTest::newRow("proxy 1 without line 8") << lines;
    QTest::newRow("empty request") << QStringList();
}

void UpdaterWindowTest::faultyRequest() {
    QFETCH(QStringList, lines);
    writeRequest(lines);
    // A valid release is waiting, so nothing but the request can be the cause of the refusal.
    publish(Info{}, {{QStringLiteral("Zormina"), kNewProgram, 0100755}});

    run(settings());

    QCOMPARE(log(), kReady + QStringList{QStringLiteral("Konfigurációs állomány beolvasása...")} +
                        failed(QStringLiteral("HIBA TÖRTÉNT: Hibás konfigurációs állomány !!!")));
    QCOMPARE(m_dialogs.shown, (QList<ShownMessage>{{kErrorCaption, QStringLiteral("Hibás konfigurációs állomány !!!")}}));
    // The request is judged before the network is touched: the server has seen no command.
    QCOMPARE(m_ftp.commands(), QStringList());
    finish();
    // Even a request that could not be used is removed at the end, so it does not stand in the way
    // of the next one.
    QVERIFY(!QFile::exists(work(QStringLiteral("update.nfo"))));
}

void UpdaterWindowTest::proxyZeroWithoutProxyLines() {
    writeRequest(requestLines().mid(0, 7));
    Info info;
    // The same version as in the request, so the run ends without a download. Reaching this ending
    // is the proof that the short request was accepted.
    info.version = QStringLiteral("1.0.0.0");
    publish(info, {{QStringLiteral("Zormina"), kNewProgram, 0100755}});

    run(settings());

    QCOMPARE(log(), kReady + requestRead(QStringLiteral("1.0.0.0")) + kConnecting + kConnected + kDirectorySet +
                        infoRead(info.name, info.version) + kNoNewer);
}

void UpdaterWindowTest::finishBeforeStart() {
    writeRequest(requestLines());
    QVERIFY(writeFile(work(kInfoName), "left from an earlier run"));
    m_window = std::make_unique<TForm1>(QStringLiteral("update.nfo"), app(), settings(), m_dialogs);
    m_window->show();
    // The controls are looked up by object name, so renaming one in the window breaks this test
    // even if the member keeps its name.
    QCOMPARE(m_window->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->text(), QStringLiteral("Start"));
    QCOMPARE(m_window->findChild<QPushButton*>(QStringLiteral("BitBtn2"))->text(), QStringLiteral("Befejezés"));
    QVERIFY(m_window->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->isReadOnly());
    QVERIFY(m_window->findChild<QProgressBar*>(QStringLiteral("ProgressBar1")));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Tevrik - Alkalmazás frissítő:"));

    finish();

    QCOMPARE(entries(work()), QStringList{kInfoName});  // its name comes only with the request
    // The program to start is named in the request, which was not read, so nothing is started.
    QCOMPARE(m_window->startedProgram(), QString());
    QCOMPARE(m_window->logLines(), kReady);
    QCOMPARE(m_dialogs.shown, QList<ShownMessage>());
    QCOMPARE(m_ftp.commands(), QStringList());
}

void UpdaterWindowTest::isAWindowToScreenReaders() {
    writeRequest(requestLines());
    m_window = std::make_unique<TForm1>(QStringLiteral("update.nfo"), app(), settings(), m_dialogs);
    m_window->show();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(m_window.get());
    QVERIFY(window);
    // Either role makes a screen reader announce it as a window of its own.
    QVERIFY2(window->role() == QAccessible::Window || window->role() == QAccessible::Dialog,
             qPrintable(QString::number(window->role())));
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Tevrik - Alkalmazás frissítő:"));
    // The buttons show these words themselves; the log and the bar have no label text, so their
    // names have to be set for assistive tools.
    const QList<QPair<QWidget*, QString>> named = {{m_window->BitBtn1, QStringLiteral("Start")},
                                                   {m_window->BitBtn2, QStringLiteral("Befejezés")},
                                                   {m_window->Memo1, QStringLiteral("Napló")},
                                                   {m_window->ProgressBar1, QStringLiteral("Folyamat")}};
    for (const auto& [control, name] : named)
        QCOMPARE(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name), name);
    finish();
}

void UpdaterWindowTest::finishDuringDownload() {
    writeRequest(requestLines());
    // 24 MiB of random bytes, which do not compress, so the download lasts long enough to be
    // interrupted. The seed is fixed, so the archive is the same in every run.
    QByteArray noise(24 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    publish(Info{}, {{QStringLiteral("Zormina"), kNewProgram, 0100755}, {QStringLiteral("big.bin"), noise, 0100644}});
    const qint64 size = QFileInfo(remoteDir() + u'/' + kArchiveName).size();

    m_window = std::make_unique<TForm1>(QStringLiteral("update.nfo"), app(), settings(), m_dialogs);
    m_window->show();
    // The person presses "Befejezés" as soon as the bar of the archive's download starts to move.
    bool pressed = false;
    connect(m_window->ProgressBar1, &QProgressBar::valueChanged, this, [this, &pressed, size](int value) {
        // The bar also moves for other downloads; a maximum equal to the archive's size shows that
        // this is the one. The flag lets just the first movement count.
        if (value <= 0 || pressed || m_window->ProgressBar1->maximum() != size) return;
        pressed = true;
        // Queued so that the click arrives through the event loop, as a person's would, and not
        // from inside the window's own update of the bar.
        QMetaObject::invokeMethod(
            this, [this] { QTest::mouseClick(m_window->BitBtn2, Qt::LeftButton); }, Qt::QueuedConnection);
    });
    QSignalSpy ended(m_window.get(), &TForm1::ended);
    // Returns when the interrupted run has wound up, and by then the queued click has already
    // ended the window.
    QTest::mouseClick(m_window->BitBtn1, Qt::LeftButton);

    QVERIFY(pressed);
    // The interruption must end the window once, not a second time when the download returns.
    QCOMPARE(ended.count(), 1);
    QVERIFY(m_window->state() == TForm1::State::Ended);
    QVERIFY(m_window->ProgressBar1->value() < size);
    // Nothing is logged after the interruption: giving up is the person's wish and not an error,
    // which is also why no box is shown.
    QCOMPARE(m_window->logLines().last(), QStringLiteral("Frissítő állomány mérete: %1 byte.").arg(size));
    QCOMPARE(m_dialogs.shown, QList<ShownMessage>());
    // The part of the archive received so far is removed with the request and the information
    // file.
    QCOMPARE(entries(work()), QStringList());
    QVERIFY(!QFileInfo::exists(app(QStringLiteral("big.bin"))));
    QCOMPARE(readFile(app(QStringLiteral("Zormina"))), kOldProgram);
    QCOMPARE(m_window->startedProgram(), app(QStringLiteral("Zormina")));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(app(QStringLiteral("ran.txt"))), 20000);
    QCOMPARE(readFile(app(QStringLiteral("ran.txt"))), QByteArray("old\n"));
}

// A second updater started in the same folder (Zormina started again and "Frissítés" pressed while
// the first window is still open) takes nothing from the first: it says so and does no work.
void UpdaterWindowTest::oneUpdaterAtATime() {
    writeRequest(requestLines());
    publish(Info{}, {{QStringLiteral("Zormina"), kNewProgram, 0100755}});
    // The first window has done its run but is not finished, so it still holds the folder.
    run(settings());
    QCOMPARE(log().mid(log().size() - 3), kInstalled);
    // Boxes and commands of the first run are dropped, so what the checks below find can only come
    // from the second window.
    m_dialogs.shown.clear();
    m_ftp.clearCommands();

    // The program writes a new request when it is started again, so the second window finds one of
    // its own.
    writeRequest(requestLines());
    // Separate from m_dialogs, so the boxes of the two windows cannot be mixed up.
    ScriptedDialogs secondDialogs;
    TForm1 second(QStringLiteral("update.nfo"), app(), settings(), secondDialogs);
    second.show();
    QTest::mouseClick(second.BitBtn1, Qt::LeftButton);
    QVERIFY(second.state() == TForm1::State::Finished);
    // The refusal comes before the request is read: the log has no line about it.
    QCOMPARE(second.logLines(),
             kReady + failed(QStringLiteral("HIBA TÖRTÉNT: Egy másik frissítés már folyamatban van !!!")));
    QCOMPARE(secondDialogs.shown,
             (QList<ShownMessage>{
                 {kErrorCaption,
                  QStringLiteral("Egy másik frissítés már folyamatban van, előbb azt fejezze be !!!")}}));
    QCOMPARE(m_ftp.commands(), QStringList());
    QTest::mouseClick(second.BitBtn2, Qt::LeftButton);
    QVERIFY(second.state() == TForm1::State::Ended);
    QCOMPARE(second.startedProgram(), QString());                       // the first one starts the program
    // The second window removed the request but left the information file and the archive, which
    // belong to the first.
    QCOMPARE(entries(work()), (QStringList{kInfoName, kArchiveName}));  // the first one's stay

    finish();
    QCOMPARE(m_window->startedProgram(), app(QStringLiteral("Zormina")));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(app(QStringLiteral("ran.txt"))), 20000);
    QCOMPARE(entries(work()), QStringList());

    // Once the first has ended, the next one runs.
    QFile::remove(app(QStringLiteral("ran.txt")));
    writeRequest(requestLines(QStringLiteral("1.0.0.1")));
    run(settings());
    QCOMPARE(log().mid(log().size() - 3), kNoNewer);
}

// An archive packed where files carry no execute right (its entries say 0644) replaces the programs;
// they can still be run: Zormina starts at the end, and the next update finds an Update to run.
void UpdaterWindowTest::programsStayRunnable() {
    QVERIFY(writeFile(app(QStringLiteral("Update")), "old updater"));
    // Gives the old updater the same rights as the program; a file written by the test has no
    // execute right by itself.
    QVERIFY(QFile::setPermissions(app(QStringLiteral("Update")),
                                  QFile::permissions(app(QStringLiteral("Zormina")))));
    writeRequest(requestLines());
    // None of the entries has the execute right, so whatever is runnable afterwards got it from
    // the installation.
    publish(Info{}, {{QStringLiteral("Zormina"), kNewProgram, 0100644},
                     {QStringLiteral("Update"), "new updater", 0100644},
                     {QStringLiteral("readme.txt"), "new", 0100644}});

    run(settings());

    QCOMPARE(log().mid(log().size() - 3), kInstalled);
    for (const QString& name : {QStringLiteral("Zormina"), QStringLiteral("Update")})
        QVERIFY2(QFileInfo(app(name)).isExecutable(), qPrintable(name));
    // The right is not handed to everything: a file that was no program stays without it.
    QVERIFY(!QFileInfo(app(QStringLiteral("readme.txt"))).isExecutable());
    finish();
    QCOMPARE(m_window->startedProgram(), app(QStringLiteral("Zormina")));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(app(QStringLiteral("ran.txt"))), 20000);
    // "new" shows that the program put in from the 0644 entry was really run.
    QCOMPARE(readFile(app(QStringLiteral("ran.txt"))), QByteArray("new\n"));
}

void UpdaterWindowTest::afterRunOnlyFromOwnDirectory_data() {
    QTest::addColumn<QString>("afterRun");
    QTest::addColumn<bool>("started");
    QTest::newRow("bare name") << "Zormina" << true;
    QTest::newRow("blanks trimmed") << " Zormina  " << true;
    QTest::newRow("parent folder") << "../Zormina" << false;
    // The temporary folder is not known when the rows are made, so the test fills in the
    // placeholder.
    QTest::newRow("absolute path") << "%TMP%/Zormina" << false;
    QTest::newRow("not there") << "Nincs" << false;
    QTest::newRow("a folder") << "lib" << false;
}

void UpdaterWindowTest::afterRunOnlyFromOwnDirectory() {
    QFETCH(QString, afterRun);
    QFETCH(bool, started);
    afterRun.replace(QStringLiteral("%TMP%"), m_tmp->path());
    // A program of the same name outside the updater's directory.
    QVERIFY(writeFile(m_tmp->filePath(QStringLiteral("Zormina")), kNewProgram));
    // For the row that names a folder: it lies in the right place but cannot be run.
    QVERIFY(QDir().mkpath(app(QStringLiteral("lib"))));
    QStringList lines = requestLines();
    lines[5] = QStringLiteral("AFTER RUN       : ") + afterRun;
    writeRequest(lines);
    Info info;
    // An equal version keeps the run short and the old program in place, so the last check expects
    // "old".
    info.version = QStringLiteral("1.0.0.0");
    publish(info, {{QStringLiteral("Zormina"), kNewProgram, 0100755}});

    run(settings());
    // A value of AFTER RUN that cannot be used does not spoil the run itself; it shows at the end,
    // when nothing is started.
    QCOMPARE(log().last(), QStringLiteral("KATTINTSON A BEFEJEZÉS GOMBRA !"));
    finish();

    // For the row with blanks this is the path without them.
    QCOMPARE(m_window->startedProgram(), started ? app(QStringLiteral("Zormina")) : QString());
    if (started) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(app(QStringLiteral("ran.txt"))), 20000);
        QCOMPARE(readFile(app(QStringLiteral("ran.txt"))), QByteArray("old\n"));
    }
}

// Creates the application object that the widgets need and runs the slots. The class is declared
// in this source file, so its generated moc code has to be included after it.
QTEST_MAIN(UpdaterWindowTest)
#include "updater_window_test.moc"
