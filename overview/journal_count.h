#pragma once

// The number of the change journal's entries that a filter lets through, counted on a connection
// and a thread of their own: counting a million entries for a text takes the server seconds, and the
// window must go on meanwhile. Only the newest request counts: a request asked while another one
// runs stops that one on the server (KILL QUERY of its own session), and a count that comes after a
// newer request was made is dropped.

#include <QObject>
#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "connection.h"
#include "journal_rules.h"

namespace zormina {
namespace journal {

class Counter : public QObject {
    Q_OBJECT
public:
    // The counting connection takes the login's settings (server, cluster, account, database);
    // login also stops a running count.
    explicit Counter(Connection& login, QObject* parent = nullptr);
    ~Counter() override;

    // Counts the entries of the statement; counted() or failed() tells the outcome.
    void count(const Statement& statement);
    // Drops the request being counted, if any.
    void cancel();
    // Whether a count is asked for and not told yet.
    bool busy() const;

signals:
    void counted(qint64 entries);
    void failed(const QString& message);

private:
    struct Request;
    void work();
    void stopRunning();
    void deliver(quint64 number, qint64 entries, const QString& error);

    Connection& login_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<Request> pending_;
    quint64 asked_ = 0;      // the number of the newest request
    quint64 running_ = 0;    // of the request on the server (0: none)
    qint64 sessionId_ = -1;  // the server's id of the counting session
    std::optional<ServerAddress> sessionServer_;  // the server it is on
    bool told_ = true;       // the newest request is told
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace journal
}  // namespace zormina
