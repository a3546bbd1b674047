#include "live_view.h"

#include <QTimer>
#include <map>

#include "connection.h"
#include "journal.h"
#include "schema.h"

namespace zormina {

class LiveView::Reader : public QObject {
public:
    // The connection and the timer are its children, so that they go with it to its thread.
    Reader(const Connection& like, int intervalSeconds)
        : conn_(QStringLiteral("LiveView"), this), interval_(intervalSeconds), timer_(this) {
        LoginSettings::of(like).applyTo(conn_);
        conn_.journaling = false;
    }
    void begin(LiveView* view) {
        view_ = view;
        timer_.setInterval(interval_ * 1000);
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        try {
            conn_.connect();
            mark_ = journal::serverTime(conn_);
        } catch (const std::exception&) {
            // Not now: the next look tries again.
        }
        timer_.start();
    }
    void end() {
        timer_.stop();
        conn_.disconnect();
    }

private:
    void look() {
        try {
            if (!conn_.connected()) conn_.connect();
            if (mark_.isEmpty()) {
                mark_ = journal::serverTime(conn_);
                return;
            }
            const QByteArray next = journal::serverTime(conn_);
            QList<LiveChange> changes;
            conn_.select(
                "SELECT `AZ`, `IDO`, `TABLA`, `KULCS`, `EGYSEG` FROM " +
                    quoteIdentifier(QLatin1String(schema::kJournalTable)).toUtf8() +
                    " WHERE `IDO` >= TIMESTAMP(" + conn_.quoteUtf8(mark_.toStdString()) + ") - INTERVAL " +
                    QByteArray::number(journal::kLookBackSeconds) + " SECOND ORDER BY `IDO`, `AZ`",
                [](const std::vector<FieldDef>&) {},
                [&](const std::string_view* cells, const bool* nulls) {
                    const qint64 entry = PackedRow::integerOf(cells[0]);
                    const QByteArray when(cells[1].data(), qsizetype(cells[1].size()));
                    if (!seen_.emplace(entry, when).second) return;
                    LiveChange c;
                    if (!nulls[2]) c.table = QString::fromUtf8(cells[2].data(), qsizetype(cells[2].size()));
                    c.key = nulls[3] ? -1 : PackedRow::integerOf(cells[3]);
                    if (!nulls[4]) c.unit = QByteArray(cells[4].data(), qsizetype(cells[4].size()));
                    changes << c;
                });
            mark_ = next;
            // Entries older than any look will reach again are forgotten (times in this form compare as
            // texts in their order); entries seen are not handed over twice.
            if (const auto oldest =
                    journal::secondsBefore(QString::fromLatin1(mark_), 2 * journal::kLookBackSeconds)) {
                const QByteArray before = oldest->toLatin1();
                for (auto it = seen_.begin(); it != seen_.end();)
                    it = it->second < before ? seen_.erase(it) : std::next(it);
            }
            if (!changes.isEmpty()) emit view_->changed(changes);
        } catch (const std::exception&) {
            // A server that does not answer now, or no journal: the next look tries again.
        }
    }

    Connection conn_;
    int interval_;
    QTimer timer_;
    QByteArray mark_;
    std::map<qint64, QByteArray> seen_;  // entries handed over, with their times
    LiveView* view_ = nullptr;
};

LiveView::LiveView(QObject* parent) : QObject(parent) {
    qRegisterMetaType<LiveChange>();
    qRegisterMetaType<QList<LiveChange>>();
}

LiveView::~LiveView() { stop(); }

void LiveView::start(const Connection& like, int intervalSeconds) {
    stop();
    if (intervalSeconds <= 0) return;
    reader_ = new Reader(like, intervalSeconds);
    reader_->moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(reader_, [this, r = reader_] { r->begin(this); }, Qt::QueuedConnection);
}

void LiveView::stop() {
    if (!reader_) return;
    Reader* r = reader_;
    reader_ = nullptr;
    QMetaObject::invokeMethod(r, [r] {
        r->end();
        delete r;
    }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

}  // namespace zormina
