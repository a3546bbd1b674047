#include "ftp_client.h"

// curl_multi_socket_all() is marked deprecated in favour of curl_multi_socket_action(); it is still
// the socket interface's way of running every transfer once, which the idle-time nudge below needs.
#define CURL_DISABLE_DEPRECATION
#include <curl/curl.h>

#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QStringList>
#include <QUrl>
#include <mutex>

static_assert(CURL_ERROR_SIZE <= 256, "error buffer too small");

namespace zormina::updater {

namespace {

// The header holds both handles as void*, which spares its users curl's own header.
CURLM* multiOf(void* p) { return static_cast<CURLM*>(p); }
CURL* easyOf(void* p) { return static_cast<CURL*>(p); }

// call_once lets several clients be constructed while libcurl's global setup still runs a single
// time.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Encodes each part by itself so that the slashes between them survive. "/pub/new files" becomes
// "%2Fpub/new%20files"; doubled and trailing slashes vanish. Without the leading %2F libcurl would
// take the path as relative to the login directory.
QByteArray encodedPath(const QString& directory) {
    QByteArray path;
    if (directory.startsWith(u'/')) path += "%2F";  // an absolute directory on the server
    const QStringList parts = directory.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) path += '/';
        path += QUrl::toPercentEncoding(parts[i]);
    }
    return path;
}

}  // namespace

struct FtpClient::Callbacks {
    static int socket(CURL*, curl_socket_t socket, int what, void* client, void*) {
        static_cast<FtpClient*>(client)->watchSocket(static_cast<qintptr>(socket), what);
        return 0;
    }

    // A negative timeout is libcurl's order to drop the timer; 0 fires on the next pass of the
    // event loop. The cap of 86,400,000 ms keeps a large long within the int that QTimer takes.
    static int timer(CURLM*, long timeoutMs, void* client) {
        auto* self = static_cast<FtpClient*>(client);
        if (timeoutMs < 0)
            self->m_timer.stop();
        else
            self->m_timer.start(static_cast<int>(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
        return 0;
    }

    static size_t write(char* data, size_t size, size_t count, void* client) {
        auto* self = static_cast<FtpClient*>(client);
        const size_t bytes = size * count;
        if (!self->m_output) return bytes;
        // A server that sends more than it may (a file without end, one that grows while it is
        // read) is stopped here, before it fills the disk.
        if (self->m_maxBytes >= 0 && static_cast<qint64>(bytes) > self->m_maxBytes - self->m_received)
            return 0;
        self->m_received += static_cast<qint64>(bytes);
        return self->m_output->write(data, static_cast<qint64>(bytes)) == static_cast<qint64>(bytes) ? bytes
                                                                                                     : 0;
    }

    static int progress(void* client, curl_off_t, curl_off_t dlNow, curl_off_t, curl_off_t) {
        auto* self = static_cast<FtpClient*>(client);
        // libcurl calls this far more often than the count changes, so repeats are filtered out.
        // m_lastProgress starts at -1, which lets a first count of 0 through.
        if (self->m_output && dlNow != self->m_lastProgress) {
            self->m_lastProgress = dlNow;
            emit self->transferProgress(dlNow);
        }
        return 0;
    }
};

FtpClient::FtpClient(QObject* parent) : QObject(parent) {
    globalInit();
    // Single-shot because libcurl asks anew, through the timer callback, for each further timeout.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &FtpClient::timerFired);
    // libcurl 7.88 can reach a state of an FTP transfer (the data connection still to be opened
    // after a quick EPSV reply) in which it waits for neither a socket nor a timer; while an
    // operation runs, a periodic nudge lets every transfer take its next step.
    m_nudge.setInterval(50);
    connect(&m_nudge, &QTimer::timeout, this, &FtpClient::nudge);
}

// The cleanup can call back into watchSocket(), so it has to run while the members still exist.
FtpClient::~FtpClient() { disconnectFromServer(); }

void FtpClient::setSettings(const UpdaterSettings& settings) { m_settings = settings; }

// Creates what is missing, on first use as well as after disconnectFromServer() has cleared the
// handles. The callbacks are registered once for each multi handle and receive this object as
// their client pointer.
bool FtpClient::ensureHandles() {
    if (!m_multi) {
        m_multi = curl_multi_init();
        if (!m_multi) return false;
        curl_multi_setopt(multiOf(m_multi), CURLMOPT_SOCKETFUNCTION, &Callbacks::socket);
        curl_multi_setopt(multiOf(m_multi), CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multiOf(m_multi), CURLMOPT_TIMERFUNCTION, &Callbacks::timer);
        curl_multi_setopt(multiOf(m_multi), CURLMOPT_TIMERDATA, this);
    }
    if (!m_easy) m_easy = curl_easy_init();
    return m_easy != nullptr;
}

QByteArray FtpClient::serverRoot() const {
    if (m_settings.host.isEmpty()) return {};
    QUrl server;
    server.setScheme(QStringLiteral("ftp"));
    server.setHost(m_settings.host, QUrl::StrictMode);
    server.setPort(m_settings.port);
    if (!server.isValid() || server.host().isEmpty()) return {};
    return server.toEncoded() + '/';
}

// The slash after the directory matters: a URL that ends in it names a directory, and the file
// name follows it otherwise. "anon_ftp/updatesb" and "a b.zip" end up as
// "anon_ftp/updatesb/a%20b.zip".
QByteArray FtpClient::urlFor(const QString& fileName) const {
    QByteArray url = serverRoot();
    if (url.isEmpty()) return {};
    const QByteArray dir = encodedPath(m_settings.directory);
    if (!dir.isEmpty()) url += dir + '/';
    if (!fileName.isEmpty()) url += QUrl::toPercentEncoding(fileName);
    return url;
}

// The reset wipes every option, so all of them are set again for each operation. libcurl copies
// the strings passed here, which is why local byte arrays are enough, but it keeps the pointer to
// the error buffer, which therefore has to be a member.
void FtpClient::prepare(const QByteArray& url, bool noBody, Mode mode) {
    CURL* e = easyOf(m_easy);
    curl_easy_reset(e);  // keeps the live connection
    // Cleared so that perform() cannot report the text of an earlier failure.
    m_errorBuffer[0] = '\0';
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(e, CURLOPT_URL, url.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    // Sends one CWD with the whole directory instead of one for each part.
    curl_easy_setopt(e, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    // Opens the data connection to the control connection's address and ignores the one in the
    // PASV reply, which may be unreachable when the server sits behind NAT.
    curl_easy_setopt(e, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    const QByteArray user = m_settings.user.toUtf8();
    const QByteArray password = m_settings.password.toUtf8();
    curl_easy_setopt(e, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(e, CURLOPT_PASSWORD, password.constData());
    if (m_settings.tls == TlsMode::Required) {
        // CURLUSESSL_ALL fails the operation unless both the control and the data connection are
        // encrypted.
        curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(e, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 demands that the certificate matches the host name.
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        // Without a file of its own libcurl falls back on its default CA certificates.
        if (!m_settings.caFile.isEmpty()) {
            const QByteArray ca = QFile::encodeName(m_settings.caFile);
            curl_easy_setopt(e, CURLOPT_CAINFO, ca.constData());
        }
    } else {
        curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
    }
    curl_easy_setopt(e, CURLOPT_NOBODY, noBody ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_TRANSFERTEXT, mode == Mode::Text ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Callbacks::write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    // The progress callback is not called at all unless NOPROGRESS is 0.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Callbacks::progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
}

// Runs the prepared handle to its end. The flags are reset before the handle is added, because
// adding it can already call the timer callback.
FtpClient::Result FtpClient::perform() {
    m_done = false;
    m_aborted = false;
    m_busy = true;
    m_lastProgress = -1;
    if (curl_multi_add_handle(multiOf(m_multi), easyOf(m_easy)) != CURLM_OK) {
        m_busy = false;
        return Result::Failed;
    }
    QEventLoop loop;
    m_loop = &loop;
    m_nudge.start();
    // quit() has no effect on a loop that is not running yet, so the loop is entered only while
    // the operation is unfinished.
    if (!m_done) loop.exec();
    m_nudge.stop();
    m_loop = nullptr;
    m_busy = false;
    // An aborted run has no result code of its own; returning here leaves m_lastError as it was.
    if (m_aborted) return Result::Aborted;
    // The error buffer holds the more exact text; the general text for the code stands in when
    // libcurl left the buffer empty.
    m_lastError = m_code == CURLE_OK ? QString()
                  : m_errorBuffer[0] ? QString::fromUtf8(m_errorBuffer)
                                     : QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(m_code)));
    return m_code == CURLE_OK ? Result::Ok : Result::Failed;
}

// With no body requested, the root URL only makes libcurl connect and log in. The connection stays
// with the multi handle for the operations that follow.
FtpClient::Result FtpClient::connectToServer() {
    const QByteArray root = serverRoot();
    if (root.isEmpty() || !ensureHandles()) return Result::Failed;
    prepare(root, true, Mode::Binary);
    return perform();
}

FtpClient::Result FtpClient::changeDirectory() {
    const QByteArray url = urlFor(QString());
    if (url.isEmpty() || !ensureHandles()) return Result::Failed;
    prepare(url, true, Mode::Binary);
    return perform();
}

// A result of Ok can still come with size -1, so callers have to check both.
FtpClient::Result FtpClient::remoteSize(const QString& fileName, qint64& size) {
    size = -1;
    const QByteArray url = urlFor(fileName);
    if (url.isEmpty() || !ensureHandles()) return Result::Failed;
    prepare(url, true, Mode::Binary);
    const Result r = perform();
    if (r == Result::Ok) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(easyOf(m_easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
            size = length;
    }
    return r;
}

FtpClient::Result FtpClient::download(const QString& fileName, const QString& localPath, Mode mode,
                                      qint64 maxBytes) {
    const QByteArray url = urlFor(fileName);
    if (url.isEmpty() || !ensureHandles()) return Result::Failed;
    QFile output(localPath);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate)) return Result::Failed;
    prepare(url, false, mode);
    m_output = &output;
    m_maxBytes = maxBytes;
    m_received = 0;
    emit transferStarted();
    const Result r = perform();
    m_output = nullptr;
    output.close();
    if (r == Result::Ok && output.error() != QFileDevice::NoError) return Result::Failed;
    return r;
}

// Called from an event handler while perform() waits in its loop. An operation that has already
// finished keeps its result. m_busy stays true until perform() has returned from the loop.
void FtpClient::abort() {
    if (!m_busy || m_done) return;
    curl_multi_remove_handle(multiOf(m_multi), easyOf(m_easy));  // closes the interrupted connection
    if (m_output) m_output->close();  // so that the partial file can be deleted at once
    m_aborted = true;
    m_done = true;
    if (m_loop) m_loop->quit();
}

void FtpClient::disconnectFromServer() {
    // The easy handle has to leave the multi handle before either is cleaned up. A perform() still
    // waiting then returns Aborted without touching the handles.
    abort();
    if (m_multi) {
        curl_multi_cleanup(multiOf(m_multi));  // QUIT on every connection still open
        m_multi = nullptr;
    }
    if (m_easy) {
        curl_easy_cleanup(easyOf(m_easy));
        m_easy = nullptr;
    }
    m_timer.stop();
    m_nudge.stop();
    // Comes after the libcurl cleanup, which may itself remove sockets through watchSocket(); this
    // clears whatever is left.
    dropNotifiers();
}

void FtpClient::dropNotifiers() {
    for (auto& [socket, watch] : m_sockets) {
        for (QSocketNotifier* n : {watch.read, watch.write}) {
            if (!n) continue;
            n->setEnabled(false);
            n->deleteLater();
        }
    }
    m_sockets.clear();
}

// Follows libcurl's wishes for one socket. This can run inside a notifier's own activated signal,
// by way of socketReady(), so notifiers are disabled at once but deleted later.
void FtpClient::watchSocket(qintptr socket, int what) {
    auto drop = [](QSocketNotifier*& n) {
        if (!n) return;
        n->setEnabled(false);
        n->deleteLater();
        n = nullptr;
    };
    if (what == CURL_POLL_REMOVE) {
        auto it = m_sockets.find(socket);
        if (it != m_sockets.end()) {
            drop(it->second.read);
            drop(it->second.write);
            m_sockets.erase(it);
        }
        return;
    }
    SocketWatch& watch = m_sockets[socket];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    // A notifier is created when first wanted and afterwards only switched. If a socket goes from
    // CURL_POLL_IN to CURL_POLL_OUT, the read notifier is disabled and kept while the write
    // notifier is created.
    auto ensure = [&](QSocketNotifier*& n, QSocketNotifier::Type type, int flag, bool wanted) {
        if (wanted && !n) {
            n = new QSocketNotifier(socket, type, this);
            connect(n, &QSocketNotifier::activated, this, [this, socket, flag] { socketReady(socket, flag); });
        }
        if (n) n->setEnabled(wanted);
    };
    ensure(watch.read, QSocketNotifier::Read, CURL_CSELECT_IN, wantRead);
    ensure(watch.write, QSocketNotifier::Write, CURL_CSELECT_OUT, wantWrite);
}

void FtpClient::socketReady(qintptr socket, int flags) {
    if (!m_multi) return;
    int running = 0;
    curl_multi_socket_action(multiOf(m_multi), static_cast<curl_socket_t>(socket), flags, &running);
    collectFinished();
}

void FtpClient::timerFired() {
    if (!m_multi) return;
    int running = 0;
    // CURL_SOCKET_TIMEOUT tells libcurl that its time is up. It may start m_timer again during
    // this call.
    curl_multi_socket_action(multiOf(m_multi), CURL_SOCKET_TIMEOUT, 0, &running);
    collectFinished();
}

void FtpClient::nudge() {
    // The timer runs only during perform(), but the operation may be done before the loop has
    // ended.
    if (!m_multi || !m_busy || m_done) return;
    int running = 0;
    curl_multi_socket_all(multiOf(m_multi), &running);
    collectFinished();
}

// Has to follow each call that lets libcurl work, since a finished transfer is announced only in
// this message queue.
void FtpClient::collectFinished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multiOf(m_multi), &left)) {
        if (msg->msg != CURLMSG_DONE || msg->easy_handle != m_easy || !m_busy || m_done) continue;
        // The message is no longer valid once the handle is removed, so the code is copied first.
        m_code = msg->data.result;
        curl_multi_remove_handle(multiOf(m_multi), easyOf(m_easy));
        m_done = true;
        if (m_loop) m_loop->quit();
    }
}

}  // namespace zormina::updater
