#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

namespace zormina {

class Connection;

// One change that another workstation made, as the change journal tells it: the table, the row's key
// (-1: many rows at once, an import or a restore) and the unit of work that made it.
struct LiveChange {
    QString table;
    qint64 key = -1;
    QByteArray unit;
};

// Other workstations' changes as they happen: every few seconds the change journal's new entries
// are read on a connection and thread of its own (on a cluster after the sync wait, so that an entry
// read means that its rows can be read too), and handed over on the thread that started the view.
class LiveView : public QObject {
    Q_OBJECT
public:
    explicit LiveView(QObject* parent = nullptr);
    ~LiveView() override;
    // Starts reading every intervalSeconds with a connection of like's settings (0: not at all); what
    // the journal holds now is not handed over.
    void start(const Connection& like, int intervalSeconds);
    void stop();
    bool running() const { return reader_ != nullptr; }

signals:
    // The changes of one look, oldest first.
    void changed(const QList<zormina::LiveChange>& changes);

private:
    class Reader;
    QThread thread_;
    Reader* reader_ = nullptr;
};

}  // namespace zormina

Q_DECLARE_METATYPE(zormina::LiveChange)
