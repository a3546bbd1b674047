// FTP client of the updater on libcurl's multi interface, driven by socket notifiers and a timer on
// the calling (window) thread. Each operation returns when it has ended; meanwhile the thread's
// events go on, so the window repaints, progress arrives on this thread and abort() can end a
// transfer that hangs. One connection serves the whole run and is closed with QUIT.
#pragma once

#include <QObject>
#include <QTimer>
#include <map>

#include "settings.h"

class QEventLoop;
class QFile;
class QSocketNotifier;

namespace zormina::updater {

class FtpClient : public QObject {
    Q_OBJECT
public:
    enum class Result { Ok, Failed, Aborted };
    enum class Mode { Text, Binary };

    explicit FtpClient(QObject* parent = nullptr);
    ~FtpClient() override;

    // Server, login and remote directory; passive transfers over IPv4, no proxy.
    void setSettings(const UpdaterSettings& settings);

    // Connects and logs in (with tls required: explicit TLS first, the server verified).
    Result connectToServer();
    // Changes to the remote directory of the settings.
    Result changeDirectory();
    // Size in bytes of a file in the remote directory; -1 when the server does not tell.
    Result remoteSize(const QString& fileName, qint64& size);
    // Downloads a file of the remote directory into `localPath` (created or replaced). With
    // `maxBytes` of 0 or more, a transfer that brings more than that many bytes fails at once.
    Result download(const QString& fileName, const QString& localPath, Mode mode, qint64 maxBytes = -1);

    // Ends the running operation, which then returns Aborted. Nothing happens when idle.
    void abort();
    // Takes leave of the server with QUIT and closes the connection; nothing when not connected.
    void disconnectFromServer();

    bool isBusy() const { return m_busy; }
    // libcurl's text of the last failure, for diagnostics; never contains the password.
    QString lastError() const { return m_lastError; }

signals:
    void transferStarted();
    void transferProgress(qint64 bytesSoFar);

private:
    struct SocketWatch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    struct Callbacks;  // libcurl's callbacks, in the implementation
    friend struct Callbacks;

    bool ensureHandles();
    // "ftp://host:port/"; empty when the host is missing or not valid.
    QByteArray serverRoot() const;
    // The remote directory's URL, with the file name appended when one is given.
    QByteArray urlFor(const QString& fileName) const;
    void prepare(const QByteArray& url, bool noBody, Mode mode);
    Result perform();
    void watchSocket(qintptr socket, int what);
    void socketReady(qintptr socket, int flags);
    void timerFired();
    void nudge();
    void collectFinished();
    void dropNotifiers();

    UpdaterSettings m_settings;
    void* m_multi = nullptr;  // CURLM*
    void* m_easy = nullptr;   // CURL*
    QTimer m_timer;
    QTimer m_nudge;
    std::map<qintptr, SocketWatch> m_sockets;
    QEventLoop* m_loop = nullptr;
    QFile* m_output = nullptr;
    qint64 m_maxBytes = -1;
    qint64 m_received = 0;
    bool m_busy = false;
    bool m_done = false;
    bool m_aborted = false;
    int m_code = 0;
    long long m_lastProgress = -1;
    QString m_lastError;
    char m_errorBuffer[256] = {};
};

}  // namespace zormina::updater
