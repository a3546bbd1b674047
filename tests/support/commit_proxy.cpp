/*
 * Stands between a client and a database server on a loopback port and passes bytes both ways
 * until an armed fault meets a COMMIT. After the constructor has opened the listening socket and
 * the wake pipe, one thread in run() owns and polls the connections. Bytes from the server pass as
 * they come, while bytes from the client are cut into packets for isCommit to look at. Tests steer
 * the thread through atomics and a callback under a mutex.
 */
#include "commit_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <cstring>
#include <list>
#include <stdexcept>
#include <string>

namespace zormina::test {

namespace {

int connectTo(const QString& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    return fd;
}

bool sendAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        // Without MSG_NOSIGNAL a write to a closed peer would raise SIGPIPE and end the process
        // instead of returning an error.
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

struct Link {
    int client = -1;
    int server = -1;
    std::string fromClient;  // bytes of an unfinished packet
    bool closed = false;
    bool silent = false;  // nothing passes any more (the bytes that come are dropped)
    // Clears the descriptors, so a second call closes nothing. The Link itself stays in the list
    // until run() starts its next turn, because owners still points to it.
    void close() {
        if (client >= 0) ::close(client);
        if (server >= 0) ::close(server);
        client = server = -1;
        closed = true;
    }
};

// Whether a client packet's payload is the statement COMMIT, or a compound statement that ends with
// it (the program's last statement of a unit sent with its COMMIT).
bool isCommit(const char* payload, size_t n) {
    if (n < 1 || payload[0] != 0x03) return false;
    // For example 0x03 followed by "commit ; " is trimmed to "commit ;", loses its semicolon, is
    // trimmed again to "commit" and matches in spite of its case.
    QByteArray text = QByteArray(payload + 1, qsizetype(n - 1)).trimmed();
    while (text.endsWith(';')) text.chop(1);
    text = text.trimmed();
    if (text.compare("COMMIT", Qt::CaseInsensitive) == 0) return true;
    return text.startsWith("BEGIN NOT ATOMIC ") && text.toUpper().endsWith("; COMMIT; END");
}

}  // namespace

CommitProxy::CommitProxy(const QString& serverHost, int serverPort) : serverHost_(serverHost), serverPort_(serverPort) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname then reads back for port().
    addr.sin_port = 0;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 16) != 0)
        throw std::runtime_error("proxy: cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (::pipe(wake_) != 0) throw std::runtime_error("proxy: no pipe");
    thread_ = std::thread([this] { run(); });
}

// The byte in the pipe wakes poll and makes run() close its links and return. The join comes
// before the closes because the thread polls these descriptors until then.
CommitProxy::~CommitProxy() {
    const char c = 'x';
    (void)::write(wake_[1], &c, 1);
    thread_.join();
    ::close(listen_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void CommitProxy::setAfterCommitAnswered(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    afterAnswered_ = std::move(fn);
}

void CommitProxy::run() {
    // A list keeps its elements in place, so the pointers in owners stay valid when a new link is
    // added in the same turn.
    std::list<Link> links;
    char buf[65536];
    for (;;) {
        links.remove_if([](const Link& l) { return l.closed; });
        // Entries 0 and 1 are the pipe and the listening socket; links follow in pairs, so the
        // second link's server side is fds[5] and owners[3].
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
        std::vector<std::pair<Link*, bool>> owners;  // link, from the client side
        for (Link& l : links) {
            fds.push_back({l.client, POLLIN, 0});
            owners.emplace_back(&l, true);
            fds.push_back({l.server, POLLIN, 0});
            owners.emplace_back(&l, false);
        }
        if (::poll(fds.data(), fds.size(), 1000) < 0) continue;
        if (fds[0].revents) {
            for (Link& l : links) l.close();
            return;
        }
        if (fds[1].revents & POLLIN) {
            const int c = ::accept(listen_, nullptr, nullptr);
            if (c >= 0 && serverDown_) {
                ::close(c);
            } else if (c >= 0) {
                const int s = connectTo(serverHost_, serverPort_);
                if (s < 0) {
                    ::close(c);
                } else {
                    links.push_back(Link{c, s, {}, false});
                }
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            auto [link, fromClient] = owners[i - 2];
            // A link closed at its client entry is skipped at its server entry, whose descriptor
            // number is no longer its own.
            if (link->closed || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
            if (n <= 0) {
                link->close();
                continue;
            }
            // The bytes are still read, or poll would report them again without pause; the end of
            // either side still closes the link.
            if (link->silent) continue;
            if (!fromClient) {
                if (!sendAll(link->client, buf, size_t(n))) link->close();
                continue;
            }
            // From the program: whole packets (3 bytes of length, 1 of sequence, the payload) are
            // looked at one by one.
            link->fromClient.append(buf, size_t(n));
            std::string& pending = link->fromClient;
            size_t at = 0;
            while (!link->closed && pending.size() - at >= 4) {
                const auto* p = reinterpret_cast<const unsigned char*>(pending.data() + at);
                // The lowest byte comes first: 07 00 00 means 7, which is 0x03 plus COMMIT, and
                // the packet takes 11 bytes with its header.
                const size_t length = size_t(p[0]) | size_t(p[1]) << 8 | size_t(p[2]) << 16;
                if (pending.size() - at < 4 + length) break;
                // The exchange runs only for a COMMIT, so an armed fault waits through other
                // packets and is used up by the first one that matches.
                const Fault fault = isCommit(pending.data() + at + 4, length) ? armed_.exchange(Fault::None) : Fault::None;
                if (fault == Fault::DropCommit) {
                    ++faults_;
                    link->close();
                    break;
                }
                if (!sendAll(link->server, pending.data() + at, 4 + length)) {
                    link->close();
                    break;
                }
                at += 4 + length;
                if (fault == Fault::HoldCommitAnswer) {
                    ++faults_;
                    link->silent = true;
                    break;
                }
                if (fault == Fault::DropCommitAnswer) {
                    // The server's answer comes, and goes nowhere.
                    pollfd answer{link->server, POLLIN, 0};
                    if (::poll(&answer, 1, 30000) > 0) (void)::recv(link->server, buf, sizeof buf, 0);
                    std::function<void()> after;
                    {
                        // The callback is copied under the lock and called without it, so it may
                        // itself call setAfterCommitAnswered without a deadlock.
                        std::lock_guard<std::mutex> lock(mutex_);
                        after = afterAnswered_;
                    }
                    if (after) after();
                    ++faults_;
                    link->close();
                    break;
                }
            }
            // Drops the packets dealt with; one that has only partly arrived stays until later
            // bytes complete it.
            if (!link->closed) pending.erase(0, at);
        }
    }
}

}  // namespace zormina::test
