/*
 * Runs one update from a small window: Start takes the whole sequence in a single call of run(),
 * Befejezés cleans up and launches the follow-up program. run() works from top to bottom and
 * returns at the first step that does not succeed, without a retry, because Start works once per
 * window. The file names it learns go into members as soon as they are accepted, since
 * finishClicked() deletes by them however far the run came. Befejezés may arrive while a transfer
 * is under way; m_ending then keeps the steps still on the stack from reporting the broken
 * transfer as an error.
 */
#include "updater_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <climits>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "archive.h"
#include "dialogs.h"
#include "signature.h"
#include "update_logic.h"

namespace zormina::updater {

namespace {

const QString kErrorCaption = QStringLiteral("Hiba történt:");
const QString kWarningCaption = QStringLiteral("Figyelem:");
const QString kClickFinish = QStringLiteral("Kattintson a BEFEJEZÉS gombra !");
const QString kClickFinishUpper = QStringLiteral("KATTINTSON A BEFEJEZÉS GOMBRA !");
const QString kFaultyInformation = QStringLiteral("HIBA TÖRTÉNT: Hibás információs adatok !!!");
const QString kNoNewerVersion = QStringLiteral("Nincs elérhető újabb verzió !!!");
// Shared by the two refusals over the information file's signature; the log line tells a missing
// signature from an invalid one.
const QString kUnverifiedVersion = QStringLiteral("Az elérhető verzió hitelessége nem igazolható !!!");

// The installation's own settings and remembered login: an archive made from the publisher's own
// program folder carries the publisher's, which never replace those of the installation.
const QStringList kInstallationOwnFiles = {QStringLiteral("zormina.ini"), QStringLiteral("update.ini"),
                                           QStringLiteral("Config.db")};

// The information file is a few short lines; a server that sends more is not read further.
constexpr qint64 kMaxInformationBytes = 64 * 1024;

// Resolved against the process's current directory at the time of the call, so that directory must
// not change between run() and finishClicked(), or the cleanup looks elsewhere. An absolute name
// or one with ".." would lead out of it, so callers pass bare file names.
QString inWorkingDirectory(const QString& name) { return QDir::current().absoluteFilePath(name); }

}  // namespace

// The flags ask for a title bar without a close button, which leaves Befejezés, where the cleanup
// happens, as the way out on offer. The settings are copied, but `dialogs` is kept by reference
// and must outlive the window.
TForm1::TForm1(const QString& requestPath, const QString& ownDirectory, const UpdaterSettings& settings,
               Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_requestPath(requestPath),
      m_ownDirectory(ownDirectory),
      m_settings(settings),
      m_dialogs(dialogs) {
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Tevrik - Alkalmazás frissítő:"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("Client"));
    setCentralWidget(client);

    Memo1 = new QPlainTextEdit(client);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Napló"));
    Memo1->setReadOnly(true);
    // Reached with Tab, so that the log can be read line by line; Tab leaves it again.
    Memo1->setTabChangesFocus(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette memoPalette = Memo1->palette();
    memoPalette.setColor(QPalette::Text, Qt::blue);
    Memo1->setPalette(memoPalette);

    BitBtn1 = new QPushButton(QStringLiteral("Start"), client);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Befejezés"), client);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // Enter presses the focused button, as Space does (outside a dialog only such buttons take it).
    for (QPushButton* b : {BitBtn1, BitBtn2}) b->setAutoDefault(true);

    ProgressBar1 = new QProgressBar(client);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setAccessibleName(QStringLiteral("Folyamat"));
    // A provisional scale: run() sets the maximum to the archive's size in bytes once it is known.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(client);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);
    layout->addWidget(ProgressBar1);
    setFixedSize(460, 320);

    m_ftp.setSettings(m_settings);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::startClicked);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm1::finishClicked);
    connect(&m_ftp, &FtpClient::transferStarted, this, [this] { ProgressBar1->setValue(0); });
    connect(&m_ftp, &FtpClient::transferProgress, this, [this](qint64 bytes) {
        // The smaller value is taken in 64 bits before the cast, so a large count cannot overflow
        // the int. While the maximum is still 100, a count of 2048 shows as 100; with an archive
        // of 1200000 bytes, a count of 300000 fills a quarter.
        ProgressBar1->setValue(static_cast<int>(std::min<qint64>(bytes, ProgressBar1->maximum())));
    });
}

// Covers a window destroyed without Befejezés; after finishClicked() the handle is already -1 and
// nothing is closed.
TForm1::~TForm1() { unlockOwnDirectory(); }

// True means that the run may go on, not that a lock is held: m_lockHandle stays -1 where the
// directory cannot be opened or locked, and on systems other than Unix.
bool TForm1::lockOwnDirectory() {
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(m_ownDirectory);
    // The lock belongs to the open file description, which a child process would share; O_CLOEXEC
    // keeps a started program from holding it on after this one closes its descriptor.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;  // nothing to lock with: the run goes on as before
    // LOCK_NB makes a held lock fail at once; waiting for it would freeze the window.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is read before close(), which may overwrite it. Only EWOULDBLOCK means another
        // holder; another error, as from a file system without such locks, lets the run continue.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    m_lockHandle = fd;
#endif
    return true;
}

// Closing the descriptor gives up the lock. The handle goes back to -1 so that a second call, from
// the destructor after finishClicked(), does not close a number the system may have given to
// another file since.
void TForm1::unlockOwnDirectory() {
#ifdef Q_OS_UNIX
    if (m_lockHandle >= 0) ::close(m_lockHandle);
#endif
    m_lockHandle = -1;
}

std::optional<QString> TForm1::requestPathFromArguments(const QStringList& arguments, Dialogs& dialogs) {
    // The program's own name counts as the first entry, so two entries mean one real argument;
    // further ones are ignored.
    if (arguments.size() < 2) {
        dialogs.message(nullptr, kErrorCaption, QStringLiteral("Ez az alkalmazás önmagában nem futtatható !!!"));
        return std::nullopt;
    }
    if (!QFileInfo(arguments.at(1)).isFile()) {
        dialogs.message(nullptr, kErrorCaption, QStringLiteral("Nem található a konfigurációs állomány !!!"));
        return std::nullopt;
    }
    return arguments.at(1);
}

QStringList TForm1::logLines() const {
    const QString text = Memo1->toPlainText();
    // Splitting an empty text would give one empty line instead of no lines.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events come again, for instance after minimizing; centring, greeting and focus belong
    // to the first one only.
    if (m_shown) return;
    m_shown = true;
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    log(QStringLiteral("Az alkalmazásfrissítő futtatásra kész (kattintson a Start gombra)."));
    ProgressBar1->setValue(0);
    BitBtn1->setFocus(Qt::OtherFocusReason);
}

void TForm1::log(const QString& line) { Memo1->appendPlainText(line); }

// Reports only: the state is left alone, and the caller must return by itself. The log lines are
// written after the box call returns.
void TForm1::fail(const QString& boxText, const QString& logLine) {
    m_dialogs.message(this, kErrorCaption, boxText);
    log(logLine);
    log(kClickFinish);
}

// Writes to the log alone; a caller that wants a box shows it first, as the version check does.
void TForm1::faultyInformation() {
    log(kFaultyInformation);
    log(kClickFinish);
}

// The operation has already run when this is entered, as its result is an argument. A Failed that
// comes after Befejezés was clicked is the result of our own disconnect and is kept silent like an
// abort.
bool TForm1::ftpStep(FtpClient::Result result, const QString& boxText, const QString& logLine) {
    if (result == FtpClient::Result::Ok) return true;
    if (result == FtpClient::Result::Failed && !m_ending) fail(boxText, logLine);
    return false;
}

void TForm1::startClicked() {
    if (m_state != State::Ready) return;
    BitBtn1->setEnabled(false);
    m_state = State::Running;
    run();
    // finishClicked() can have set Ended while run() was still in a transfer; only an undisturbed
    // run becomes Finished.
    if (m_state == State::Running) m_state = State::Finished;
}

void TForm1::run() {
    // One updater at a time in a folder: a second one would take the first one's downloads from
    // under it, and both would fail. Where no lock can be made at all the run goes on as before.
    // The lock is the directory's own (no file is left in it) and ends with the process.
    if (!lockOwnDirectory()) {
        // Nothing has been read yet, so both file name members are empty and Befejezés will not
        // delete the other updater's downloads.
        fail(QStringLiteral("Egy másik frissítés már folyamatban van, előbb azt fejezze be !!!"),
             QStringLiteral("HIBA TÖRTÉNT: Egy másik frissítés már folyamatban van !!!"));
        return;
    }

    // 1-3: the request.
    log(QStringLiteral("Konfigurációs állomány beolvasása..."));
    QFile requestFile(m_requestPath);
    if (!requestFile.open(QIODevice::ReadOnly)) {
        m_dialogs.message(this, QStringLiteral("Alkalmazás frissítő"), requestFile.errorString());
        return;
    }
    const RequestReadResult read = readRequest(requestFile.readAll());
    requestFile.close();
    const UpdateRequest& request = read.request;
    if (read.linesRead >= 5) m_infoFileName = request.infoFileName;
    if (read.linesRead >= 6) m_afterRun = request.afterRun;
    if (!read.ok) {
        fail(QStringLiteral("Hibás konfigurációs állomány !!!"),
             QStringLiteral("HIBA TÖRTÉNT: Hibás konfigurációs állomány !!!"));
        return;
    }
    log(QStringLiteral("Konfigurációs állomány beolvasása kész."));
    log(QStringLiteral("Frissítendő program: ") + request.programName + QStringLiteral(" V") + request.version);

    // 4: connecting and logging in.
    log(QStringLiteral("Csatlakozás a frissítő kiszolgálóhoz..."));
    if (!ftpStep(m_ftp.connectToServer(),
                 QStringLiteral("Nem hozható létre kapcsolat a frissítő kiszolgálóval !!!"),
                 QStringLiteral("HIBA TÖRTÉNT: Nem hozható létre kapcsolat a frissítő kiszolgálóval !!!")))
        return;

    // 5: the remote directory.
    log(QStringLiteral("Csatlakozás a frissítő kiszolgálóhoz: RENDBEN."));
    log(QStringLiteral("Információs állomány letöltése..."));
    log(QStringLiteral("Távoli könyvtár beállítása..."));
    if (!ftpStep(m_ftp.changeDirectory(), QStringLiteral("Távoli könyvtár beállítása nem lehetsége !!!"),
                 QStringLiteral("HIBA TÖRTÉNT: Távoli könyvtár beállítása nem lehetséges!!!")))
        return;

    // 6-7: the information file.
    log(QStringLiteral("Távoli könyvtár beállítása: RENDBEN."));
    const QString infoPath = inWorkingDirectory(m_infoFileName);
    if (!ftpStep(m_ftp.download(m_infoFileName, infoPath, FtpClient::Mode::Text, kMaxInformationBytes),
                 QStringLiteral("Információs állomány nem tölthető le (átviteli hiba)!!!"),
                 QStringLiteral("HIBA TÖRTÉNT: Információs állomány nem tölthető le (átviteli hiba)!!!")))
        return;
    log(QStringLiteral("Információs állomány letöltése: RENDBEN."));
    log(QStringLiteral("Információs állomány beolvasása..."));
    QFile infoFile(infoPath);
    // A file that cannot be opened reads as empty content. Its empty program name then differs
    // from the request's, which is non-empty, and the run ends at the next check.
    const ServerInfo info = readServerInfo(infoFile.open(QIODevice::ReadOnly) ? infoFile.readAll() : QByteArray());
    infoFile.close();
    log(QStringLiteral("Információs állomány beolvasása: RENDBEN."));
    log(QStringLiteral("Elérhető verzió: ") + info.programName + QStringLiteral(" V") + info.version);

    // 8: the same program and edition.
    if (info.programName != request.programName || info.edition != request.edition) {
        faultyInformation();
        return;
    }

    // 9: only a newer version is installed.
    const int order = compareVersions(request.version, info.version);
    // A server offering less than what is installed counts as faulty information, unlike equal
    // versions, which are an ordinary outcome.
    if (order > 0) {
        m_dialogs.message(this, kWarningCaption, kNoNewerVersion);
        faultyInformation();
        return;
    }
    if (order == 0) {
        m_dialogs.message(this, kWarningCaption, kNoNewerVersion);
        log(QString());
        log(QStringLiteral("FIGYELEM: NINCS ELÉRHETŐ ÚJABB VERZIÓ !!!"));
        log(kClickFinishUpper);
        return;
    }

    // Only the publisher's own information counts: its signature binds the announced version to the
    // archive, so an older signed archive offered as a newer version is refused before it is fetched.
    if (info.infoSignature.trimmed().isEmpty()) {
        fail(kUnverifiedVersion, QStringLiteral("HIBA TÖRTÉNT: Az információs állomány nincs aláírva !!!"));
        return;
    }
    // A missing or malformed public key in the settings also makes this false, so an installation
    // without a key installs nothing.
    if (!verifySignature(signedInformation(info), info.infoSignature, m_settings.publicKey)) {
        fail(kUnverifiedVersion,
             QStringLiteral("HIBA TÖRTÉNT: Az információs állomány aláírása érvénytelen: a bejelentett verziót és "
                            "frissítő állományt nem a kiadó írta alá !!!"));
        return;
    }

    // 10-11: the archive's size.
    if (!isBareFileName(info.archiveName)) {
        faultyInformation();
        return;
    }
    // Stored only after the bare name check, because finishClicked() deletes the file of this
    // name.
    m_archiveName = info.archiveName;
    log(QStringLiteral("Frissítő állomány letöltése..."));
    // Stays negative if the size is not filled in, which the check below refuses even when the
    // result is Ok.
    qint64 size = -1;
    const FtpClient::Result sizeResult = m_ftp.remoteSize(m_archiveName, size);
    // The same silence as in ftpStep(), written out here because the size decides as well as the
    // result.
    if (sizeResult == FtpClient::Result::Aborted || m_ending) return;
    // The progress bar counts in int: 2147483647 bytes are accepted, one byte more is refused.
    if (sizeResult != FtpClient::Result::Ok || size < 0 || size > INT_MAX) {
        fail(QStringLiteral("Frissítő állomány mérete nem határozható meg !!!"),
             QStringLiteral("HIBA TÖRTÉNT: Frissítő állomány mérete nem határozható meg !!!"));
        return;
    }
    ProgressBar1->setMaximum(static_cast<int>(size));
    log(QStringLiteral("Frissítő állomány mérete: %1 byte.").arg(size));

    // 12-13: the archive. It arrives under a name of our own and takes its published name only once
    // its signature holds, so an unverified download never replaces a file of the directory.
    const QString archivePath = inWorkingDirectory(m_archiveName);
    // finishClicked() spells out the same suffix to remove a partial download, so the two must
    // change together. An archive a.zip arrives as a.zip.letoltes, in the same directory, so that
    // taking the final name is a plain rename.
    const QString downloadPath = archivePath + QStringLiteral(".letoltes");
    // Clears what an earlier, interrupted run may have left under this name.
    QFile::remove(downloadPath);
    // False when something other than a file, such as a directory, has the archive's name. It
    // could not be replaced later, so the download is not begun and counts as failed.
    const bool storable = !QFileInfo::exists(archivePath) || QFileInfo(archivePath).isFile();
    // No more than the announced size is taken, also from a server that stops telling it.
    const FtpClient::Result downloaded =
        storable ? m_ftp.download(m_archiveName, downloadPath, FtpClient::Mode::Binary, size)
                 : FtpClient::Result::Failed;
    if (!ftpStep(downloaded, QStringLiteral("Frissítő állomány nem tölthető le !!!"),
                 QStringLiteral("HIBA TÖRTÉNT: Frissítő állomány nem tölthető le !!!")))
        return;
    log(QStringLiteral("Frissítő állomány letöltése: RENDBEN."));
    log(QStringLiteral("Frissítő állomány telepítése..."));

    // 14-15: checking and unpacking.
    if (install(downloadPath, archivePath, info.signature)) {
        m_dialogs.message(this, QStringLiteral("Frissítési művelet kész:"),
                          QStringLiteral("A telepítési folyamat rendben lezajlott !!!"));
        log(QString());
        log(QStringLiteral("FRISSÍTÉSI MŰVELET RENDBEN LEZAJLOTT !!!"));
    } else {
        m_dialogs.message(this, kErrorCaption, QStringLiteral("A telepítési folyamat nem zajlott le !!!"));
        log(QString());
        log(QStringLiteral("FRISSÍTÉSI MŰVELET NEM ZAJLOTT LE !!!"));
    }
    log(kClickFinishUpper);
}

// The conditions run from left to right and stop at the first failure: signature, archive format,
// removal of an older file, rename. The removal is needed because QFile::rename() does not
// overwrite, and it must stay behind the two checks so that a refused download leaves the existing
// file in place.
bool TForm1::install(const QString& downloadPath, const QString& archivePath, const QString& signature) {
    // Only an archive signed by the publisher counts as valid.
    if (!verifyFileSignature(downloadPath, signature, m_settings.publicKey) || !isZipArchive(downloadPath) ||
        (QFile::exists(archivePath) && !QFile::remove(archivePath)) || !QFile::rename(downloadPath, archivePath)) {
        QFile::remove(downloadPath);
        m_dialogs.message(this, kWarningCaption, QStringLiteral("Nem elérhető, vagy hibás a megadott fájl !!!"));
        log(QStringLiteral("HIBA TÖRTÉNT: Nem elérhető vagy hibás a kicsomagolandó állomány !!!"));
        return false;
    }
    // By now the archive has its published name; when unpacking fails it stays there until
    // finishClicked() removes it.
    if (!extractArchive(archivePath, m_ownDirectory, kMaxUnpackedBytes, kInstallationOwnFiles).ok) {
        m_dialogs.message(this, kWarningCaption, QStringLiteral("Hiba az állományok kicsomagolásakor !!!"));
        log(QStringLiteral("HIBA TÖRTÉNT: Hiba az állományok kicsomagolásakor !!!"));
        return false;
    }
    return true;
}

void TForm1::finishClicked() {
    if (m_ending) return;
    // Set before the disconnect, so that a run() waiting in a transfer finds it set when the call
    // returns.
    m_ending = true;
    m_ftp.disconnectFromServer();  // ends a running transfer first
    if (QFile::exists(m_requestPath)) QFile::remove(m_requestPath);
    // A name is empty when the run did not get far enough to learn it. The archive is deleted
    // after a successful installation too, as its content is already unpacked.
    for (const QString& name : {m_infoFileName, m_archiveName}) {
        if (!name.isEmpty() && QFile::exists(inWorkingDirectory(name))) QFile::remove(inWorkingDirectory(name));
    }
    if (!m_archiveName.isEmpty()) QFile::remove(inWorkingDirectory(m_archiveName) + QStringLiteral(".letoltes"));
    // After the deletions, so that they cannot hit the files of an updater that starts next, and
    // before the program is launched, so that an updater it starts finds the directory free.
    unlockOwnDirectory();
    startAfterRun();
    // State and startedProgram() are final before the signal, so a receiver of ended() can read
    // both.
    m_state = State::Ended;
    emit ended();
    close();
}

// Runs whatever the outcome of the update was. The name comes from the request file, so only a
// bare name of a file in the updater's own directory is accepted: "../tool" is refused, and blanks
// alone mean that nothing is started.
void TForm1::startAfterRun() {
    const QString name = m_afterRun.trimmed();
    if (name.isEmpty() || !isBareFileName(name)) return;
    const QString path = QDir(m_ownDirectory).absoluteFilePath(name);
    if (!QFileInfo(path).isFile()) return;
    // Detached, so that the program outlives the updater; the path is remembered only if the start
    // succeeded.
    if (QProcess::startDetached(path, {})) m_startedProgram = path;
}

}  // namespace zormina::updater
