// The request file "update.nfo" that Zormina writes for the updater, and the updater's start.
#include <QDir>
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
        return {QStringLiteral("<python failed>")};
    }
    return QString::fromLatin1(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

class CurrentDir {
public:
    explicit CurrentDir(const QString& dir) : m_old(QDir::currentPath()) { QDir::setCurrent(dir); }
    ~CurrentDir() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

}  // namespace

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
    void startsUpdaterFromWorkingDirectory();
    void reportsMissingUpdater();
};

void UpdateRequestTest::encodesLines_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("#86)C");
    QTest::newRow("one byte") << QByteArray("a") << QByteArray("!80``");
    QTest::newRow("two bytes") << QByteArray("ab") << QByteArray("\"86(`");
    QTest::newRow("zero bits") << QByteArray("\0\0\0", 3) << QByteArray("#````");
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
    QCOMPARE(uuencodeLine(QByteArray(63, 'x')).size(), 1 + 21 * 4);
    QVERIFY_THROWS_EXCEPTION(std::length_error, uuencodeLine(QByteArray(64, 'x')));
}

void UpdateRequestTest::nonAsciiBecomesQuestionMark() {
    QCOMPARE(asciiBytes(u"Frissítés"), QByteArray("Friss?t?s"));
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
    QCOMPARE(content.count('\n'), 12);

    const QStringList expected = {
        QStringLiteral("PROGRAM NAME    : Zormina - SQL"),
        QStringLiteral("PROGRAM VERSION : 1.0.0.0"),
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
    QCOMPARE(decoded.at(4).mid(18), QStringLiteral("773asw-zormina.cfg"));
}

void UpdateRequestTest::replacesExistingFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("update.nfo"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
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
    QVERIFY(!writeRequestFile(dir.filePath(QStringLiteral("nincs/update.nfo")), &error));
    QVERIFY(!error.isEmpty());
}

void UpdateRequestTest::startsUpdaterFromWorkingDirectory() {
    QTemporaryDir dir;
    CurrentDir cd(dir.path());
    // A stand-in updater that records its parameters and working directory.
    QFile fake(dir.filePath(updaterExecutableName()));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\nprintf '%s|%s' \"$*\" \"$(pwd)\" > started.tmp\nmv started.tmp started.txt\n");
    fake.close();
    QVERIFY(fake.setPermissions(fake.permissions() | QFileDevice::ExeOwner));

    QVERIFY(writeRequestFile());
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("update.nfo"))));
    QVERIFY(startUpdater());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(QStringLiteral("started.txt"))), 20000);
    QFile started(dir.filePath(QStringLiteral("started.txt")));
    QVERIFY(started.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLocal8Bit(started.readAll()),
             QStringLiteral("update.nfo|") + QDir(dir.path()).canonicalPath());
}

void UpdateRequestTest::reportsMissingUpdater() {
    QTemporaryDir dir;
    CurrentDir cd(dir.path());
    QVERIFY(!startUpdater());
}

QTEST_GUILESS_MAIN(UpdateRequestTest)
#include "update_request_test.moc"
