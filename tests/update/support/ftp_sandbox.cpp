/*
 * Runs a Python FTP server as a child process for one test and lets the test read back the
 * commands it received. Starting creates the served folder and an empty command log, launches the
 * script and waits for its PORT line, whose number becomes the port for clients. The script gets
 * the log's path, and the log file is how commands come back. The destructor stops the child.
 */
#include "ftp_sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString python() {
    // Debian's interpreter carries python3-pyftpdlib; another python3 first on PATH may not.
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

}  // namespace

FtpSandbox::~FtpSandbox() { stop(); }

bool FtpSandbox::start(QString* error, bool tls, const QStringList& endless) {
    const QString source = qEnvironmentVariable("ZORMINA_SOURCE_DIR");
    if (!m_dir.isValid() || source.isEmpty() || !QDir().mkpath(root())) {
        *error = QStringLiteral("no temporary folder or ZORMINA_SOURCE_DIR");
        return false;
    }
    // Creates the log empty before the server runs; the temporary QFile closes it at the end of
    // the statement.
    QFile(m_dir.filePath(QStringLiteral("commands.log"))).open(QIODevice::WriteOnly);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments{source + QStringLiteral("/tests/support/ftp_server.py"),
                          QStringLiteral("--root"),
                          root(),
                          QStringLiteral("--user"),
                          QString::fromLatin1(kUser),
                          QStringLiteral("--password"),
                          QString::fromLatin1(kPassword),
                          QStringLiteral("--log"),
                          m_dir.filePath(QStringLiteral("commands.log"))};
    if (tls) arguments << QStringLiteral("--tls") << m_dir.path();
    for (const QString& name : endless) arguments << QStringLiteral("--endless") << name;
    m_process.start(python(), arguments);
    if (!m_process.waitForStarted(10000)) {
        *error = QStringLiteral("cannot start python3: ") + m_process.errorString();
        return false;
    }
    // Waits for a whole line, since a read may bring half of one. Silence for 20 seconds or a
    // child that exits ends the wait, and its stderr becomes the reason.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(20000)) {
            *error = QStringLiteral("the FTP server did not start: ") +
                     QString::fromLocal8Bit(m_process.readAllStandardError());
            stop();
            return false;
        }
    }
    const QByteArray line = m_process.readLine().trimmed();
    if (!line.startsWith("PORT ")) {
        *error = QStringLiteral("unexpected first line: ") + QString::fromLatin1(line);
        stop();
        return false;
    }
    // "PORT 2121" gives 2121 once five characters are dropped; text that is no number gives 0, so
    // start() returns false.
    m_port = line.mid(5).toInt();
    return m_port > 0;
}

void FtpSandbox::stop() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        // Waiting again after the kill lets the child end before QProcess is destroyed.
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

QStringList FtpSandbox::commands() const {
    QFile file(m_dir.filePath(QStringLiteral("commands.log")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void FtpSandbox::clearCommands() {
    QFile file(m_dir.filePath(QStringLiteral("commands.log")));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}
