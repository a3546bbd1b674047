#include "journal_count.h"

#include "connection.h"

namespace zormina::journal {

namespace {

// The server's error for a statement stopped by KILL QUERY (ER_QUERY_INTERRUPTED).
constexpr int kQueryInterrupted = 1317;

}  // namespace

struct Counter::Request {
    Statement statement;
    LoginSettings login;
    quint64 number = 0;
};

Counter::Counter(Connection& login, QObject* parent) : QObject(parent), login_(login) {
    thread_ = std::thread([this] { work(); });
}

// Raising asked_ makes a running count outdated, so stopRunning() stops it; join() then waits for
// the worker to leave its loop.
Counter::~Counter() {
    {
        std::lock_guard l(mutex_);
        quit_ = true;
        pending_.reset();
        ++asked_;
    }
    stopRunning();
    wake_.notify_one();
    thread_.join();
}

void Counter::count(const Statement& statement) {
    auto r = std::make_unique<Request>();
    r->statement = statement;
    r->login = LoginSettings::of(login_);
    {
        std::lock_guard l(mutex_);
        r->number = ++asked_;
        pending_ = std::move(r);
        told_ = false;
    }
    wake_.notify_one();
    // With 7 running and 8 asked, 7 is killed. If the worker has already taken 8, the numbers
    // agree and nothing is sent.
    stopRunning();
}

void Counter::cancel() {
    {
        std::lock_guard l(mutex_);
        ++asked_;
        pending_.reset();
        told_ = true;
    }
    stopRunning();
}

bool Counter::busy() const {
    std::lock_guard l(mutex_);
    return !told_;
}

void Counter::stopRunning() {
    qint64 session = -1;
    std::optional<ServerAddress> server;
    {
        std::lock_guard l(mutex_);
        if (running_ != 0 && running_ != asked_) {
            session = sessionId_;
            server = sessionServer_;
        }
    }
    // A session's id is the server's own: on another server of the cluster the same id is another
    // workstation's session, whose statement is not to be stopped. The count then ends by itself and
    // is dropped.
    if (session <= 0 || !login_.connected() || !server || login_.sessionServer() != server) return;
    try {
        login_.exec(QStringLiteral("KILL QUERY %1").arg(session));
    } catch (const DbError&) {
        // Gone meanwhile: the count ends by itself and is dropped.
    }
}

void Counter::work() {
    std::unique_ptr<Connection> connection;
    LoginSettings settings;
    for (;;) {
        std::unique_ptr<Request> r;
        {
            std::unique_lock l(mutex_);
            wake_.wait(l, [this] { return quit_ || pending_; });
            if (quit_) break;
            r = std::move(pending_);
            running_ = r->number;
        }
        qint64 entries = -1;
        QString error;
        // A stop meant for the count before this one may reach this one: it is run again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            error.clear();
            try {
                if (!connection || !(settings == r->login)) {
                    connection.reset();
                    auto c = std::make_unique<Connection>(QStringLiteral("JournalCount"));
                    r->login.applyTo(*c);
                    // A read run again on a new session after a lost one: a stop aims at that one.
                    Connection* raw = c.get();
                    QObject::connect(
                        raw, &Connection::afterReconnect, raw,
                        [this, raw] {
                            std::lock_guard l(mutex_);
                            sessionId_ = raw->threadId();
                            sessionServer_ = raw->sessionServer();
                        },
                        Qt::DirectConnection);
                    c->connect();
                    connection = std::move(c);
                    settings = r->login;
                }
                {
                    std::lock_guard l(mutex_);
                    sessionId_ = connection->threadId();
                    sessionServer_ = connection->sessionServer();
                }
                connection->select(connection->expand(r->statement.sql, r->statement.params),
                                   [](const std::vector<FieldDef>&) {},
                                   [&](const std::string_view* cells, const bool* nulls) {
                                       entries = nulls[0] ? 0 : PackedRow::integerOf(cells[0]);
                                   });
                break;
            } catch (const DbError& e) {
                error = e.message().isEmpty() ? QStringLiteral("A bejegyzések száma nem állapítható meg.") : e.message();
                std::lock_guard l(mutex_);
                if (e.code() != kQueryInterrupted || r->number != asked_ || quit_) break;
            } catch (...) {
                error = QStringLiteral("A bejegyzések száma nem állapítható meg.");
                break;
            }
        }
        {
            std::lock_guard l(mutex_);
            running_ = 0;
            if (r->number != asked_) continue;
        }
        QMetaObject::invokeMethod(
            this, [this, number = r->number, entries, error] { deliver(number, entries, error); },
            Qt::QueuedConnection);
    }
    connection.reset();
}

void Counter::deliver(quint64 number, qint64 entries, const QString& error) {
    {
        std::lock_guard l(mutex_);
        // Checked again, since a new count or a cancel may have come while the call was queued.
        if (number != asked_) return;
        told_ = true;
    }
    // Emitted after the lock is released, so a handler may call count() or busy() without a
    // deadlock.
    if (error.isEmpty())
        emit counted(entries);
    else
        emit failed(error);
}

}  // namespace zormina::journal
