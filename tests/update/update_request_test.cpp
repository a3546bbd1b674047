// The request file "update.nfo" that Zormina writes for the updater, and the updater's start.
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

#include "request/update_request.h"

using namespace zormina::update;

namespace {

// Decodes each CR LF line of the file with Python's standard uudecoder.
QStringList decodeWithPython(const QString& path) {
    QProcess python;
    // Splitting at CR LF leaves an empty piece after the last line, which [:-1] drops. The
    // assertion makes sure that this last piece is empty, so no unfinished line is lost unnoticed.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import binascii, sys\n"
                                 "data = open(sys.argv[1], 'rb').read()\n"
                                 "assert data.endswith(b'\\r\\n')\n"
                                 "for line in data.split(b'\\r\\n')[:-1]:\n"
                                 "    sys.stdout.write(binascii.a2b_uu(line).decode('ascii') + '\\n')\n"),
                  path});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        // The marker equals no expected list, so the caller's comparison fails and shows the
        // cause.
        return {QStringLiteral("<python failed>")};
    }
    // The output ends with a line feed, which would otherwise add an empty last entry.
    return QString::fromLatin1(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Changes the working folder for a scope. The setting belongs to the whole process, so it has to
// be put back even when a failed check leaves the test early. Declare it after the temporary
// folders: it is then destroyed first, and no folder is removed while it is still the current one.
class CurrentDir {
public:
    explicit CurrentDir(const QString& dir) : m_old(QDir::currentPath()) { QDir::setCurrent(dir); }
    ~CurrentDir() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

}  // namespace

// Checks the request writer against hand-written bytes and against Python's decoder, then starts
// shell scripts in place of the real updater to see which one is chosen and what it receives.
class UpdateRequestTest : public QObject {
    Q_OBJECT
private slots:
    void encodesLines_data();
    void encodesLines();
    void refusesTooLongLine();
    void nonAsciiBecomesQuestionMark();
    void writesTwelveLinesThatDecode();
    void replacesExistingFile();
    void reportsUnwritableFile();
    void startsTheUpdaterItFinds_data();
    void startsTheUpdaterItFinds();
    void saysWhyAnUpdaterCannotStart();
};

void UpdateRequestTest::encodesLines_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("encoded");
    // The length comes first: 32 + 3 is '#'. The 24 bits of "abc" split into 24, 22, 9 and 35, and
    // adding 32 to each gives "86)C".
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("#86)C");
    // One byte still fills a group of four: 24 and 16 give "80", and the two zero values are
    // written as backquotes, not blanks.
    QTest::newRow("one byte") << QByteArray("a") << QByteArray("!80``");
    QTest::newRow("two bytes") << QByteArray("ab") << QByteArray("\"86(`");
    QTest::newRow("zero bits") << QByteArray("\0\0\0", 3) << QByteArray("#````");
    // The length character is the exception to the backquote rule: a length of 0 stays a blank.
    QTest::newRow("empty") << QByteArray() << QByteArray(" ");
    QTest::newRow("program name") << QByteArray("PROGRAM NAME    : Zormina - SQL")
                                  << QByteArray("?4%)/1U)!32!.04U%(\"`@(#H@6F]R;6EN82`M(%-13```");
}

void UpdateRequestTest::encodesLines() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, encoded);
    QCOMPARE(uuencodeLine(text), encoded);
}

void UpdateRequestTest::refusesTooLongLine() {
    // 63 is the largest length that fits in six bits. It makes 21 groups of three bytes, so 1 + 84
    // = 85 characters.
    QCOMPARE(uuencodeLine(QByteArray(63, 'x')).size(), 1 + 21 * 4);
    QVERIFY_THROWS_EXCEPTION(std::length_error, uuencodeLine(QByteArray(64, 'x')));
}

void UpdateRequestTest::nonAsciiBecomesQuestionMark() {
    QCOMPARE(asciiBytes(u"Frissítés"), QByteArray("Friss?t?s"));
    // The emoji takes two UTF-16 units in a QString but must become one question mark, so
    // surrogate pairs have to be replaced together.
    QCOMPARE(asciiBytes(QString::fromUcs4(U"a\U0001F600b")), QByteArray("a?b"));
}

void UpdateRequestTest::writesTwelveLinesThatDecode() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("update.nfo"));
    QString error;
    QVERIFY2(writeRequestFile(path, &error), qPrintable(error));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QCOMPARE(content.count("\r\n"), 12);
    QVERIFY(content.endsWith("\r\n"));
    // Equal counts of CR LF and LF prove that no line ends with a bare LF.
    QCOMPARE(content.count('\n'), 12);

    const QStringList expected = {
        QStringLiteral("PROGRAM NAME    : Zormina - SQL"),
        // The version of the build, as the project names it.
        QStringLiteral("PROGRAM VERSION : " ZORMINA_PROJECT_VERSION),
        QStringLiteral("PROGRAM TYPE    : FULL"),
        QStringLiteral("SERVER DIR      : anon_ftp/updatesb"),
        QStringLiteral("SERVER INF FILE : 773asw-zormina.cfg"),
#ifdef Q_OS_WIN
        QStringLiteral("AFTER RUN       : Zormina.exe"),
#else
        QStringLiteral("AFTER RUN       : Zormina"),
#endif
        QStringLiteral("PROXY USING     : 0"),
        QStringLiteral("PROXY HOST      : Nil"),
        QStringLiteral("PROXY USER      : Nil"),
        QStringLiteral("PROXY PASSWORD  : Nil"),
        QStringLiteral("PROXY PORT      : Nil"),
        QStringLiteral("PROXY TYPE      : Nil"),
    };
    const QStringList decoded = decodeWithPython(path);
    QCOMPARE(decoded, expected);
    // Each label takes 16 characters and ": " two more, so the value starts at index 18.
    QCOMPARE(decoded.at(4).mid(18), QStringLiteral("773asw-zormina.cfg"));
}

void UpdateRequestTest::replacesExistingFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("update.nfo"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Far longer than the request, so a file that was overwritten without being shortened
        // would keep a tail of 'x'.
        old.write(QByteArray(4000, 'x'));
    }
    QVERIFY(writeRequestFile(path));
    QByteArray expected;
    for (const QString& line : requestTextLines()) expected += uuencodeLine(asciiBytes(line)) + "\r\n";
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
    QCOMPARE(decodeWithPython(path), requestTextLines());
}

void UpdateRequestTest::reportsUnwritableFile() {
    QTemporaryDir dir;
    QString error;
    // The folder "nincs" was never created, so the file cannot be opened for writing.
    QVERIFY(!writeRequestFile(dir.filePath(QStringLiteral("nincs/update.nfo")), &error));
    QVERIFY(!error.isEmpty());
}

// A stand-in updater in `folder` that records how it was started: its parameters, its working
// directory, whether the request file was there, and its own path.
static void writeFakeUpdater(const QString& folder, bool executable = true) {
    QFile fake(QDir(folder).filePath(updaterExecutableName()));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    // The script writes to started.tmp and renames it when done. The test waits for started.txt to
    // appear, and so cannot read a half-written record.
    fake.write("#!/bin/sh\n"
               "seen=no; [ -f \"$1\" ] && seen=yes\n"
               "printf '%s|%s|%s|%s' \"$*\" \"$(pwd)\" \"$seen\" \"$0\" > started.tmp\n"
               "mv started.tmp started.txt\n");
    fake.close();
    QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Without this bit the updater is found but cannot be run, which saysWhyAnUpdaterCannotStart()
    // needs.
    if (executable) p |= QFileDevice::ExeOwner;
    QVERIFY(fake.setPermissions(p));
}

void UpdateRequestTest::startsTheUpdaterItFinds_data() {
    QTest::addColumn<bool>("besideProgram");
    QTest::addColumn<bool>("inWorkingFolder");
    QTest::addColumn<QString>("started");  // "program", "work" or "" (none)
    QTest::newRow("beside the program") << true << false << "program";
    QTest::newRow("in the working folder") << false << true << "work";
    QTest::newRow("both: the program's own first") << true << true << "program";
    QTest::newRow("nowhere") << false << false << "";
}

void UpdateRequestTest::startsTheUpdaterItFinds() {
    QFETCH(bool, besideProgram);
    QFETCH(bool, inWorkingFolder);
    QFETCH(QString, started);
    QTemporaryDir program, work;
    CurrentDir cd(work.path());
    if (besideProgram) writeFakeUpdater(program.path());
    if (inWorkingFolder) writeFakeUpdater(work.path());
    // Called without a path, it has to leave update.nfo in the working folder; the script's "yes"
    // in the record confirms that.
    QVERIFY(writeRequestFile());

    const UpdaterStart start = startUpdater(program.path());
    const QString programUpdater = QDir(program.path()).filePath(updaterExecutableName());
    const QString workUpdater = QDir(work.path()).filePath(updaterExecutableName());
    if (started.isEmpty()) {
        QVERIFY(!start.started);
        // The reason names both places that were looked at.
        QVERIFY2(start.error.contains(programUpdater) && start.error.contains(workUpdater), qPrintable(start.error));
        return;
    }
    const QString expected = started == u"program" ? programUpdater : workUpdater;
    QVERIFY2(start.started, qPrintable(start.error));
    QCOMPARE(start.program, expected);
    const QString record = QDir(work.path()).filePath(QStringLiteral("started.txt"));
    // The updater runs as a separate process, so its record appears some time after startUpdater()
    // has returned.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 20000);
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The request file's name as the parameter, in the working folder, where the request lies.
    QCOMPARE(QString::fromLocal8Bit(file.readAll()),
             QStringLiteral("update.nfo|%1|yes|%2").arg(QDir(work.path()).canonicalPath(), expected));
}

void UpdateRequestTest::saysWhyAnUpdaterCannotStart() {
    QTemporaryDir program, work;
    CurrentDir cd(work.path());
    writeFakeUpdater(program.path(), false);
    // This one could run. If startUpdater() fell back to it, started.txt would appear in the
    // working folder.
    writeFakeUpdater(work.path());
    const UpdaterStart start = startUpdater(program.path());
    // The one beside the program is the updater; it is reported, not passed over.
    QVERIFY(!start.started);
    QCOMPARE(start.program, QDir(program.path()).filePath(updaterExecutableName()));
    QVERIFY2(start.error.startsWith(start.program + QStringLiteral(" (")), qPrintable(start.error));
    QVERIFY(!QFile::exists(QDir(work.path()).filePath(QStringLiteral("started.txt"))));
}

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(UpdateRequestTest)
#include "update_request_test.moc"
