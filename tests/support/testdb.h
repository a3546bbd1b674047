#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "dialogs.h"

namespace zormina {
class Connection;
}

namespace zormina::test {

// The private server of the test run (written by the run's fixture).
struct TestServer {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString socket;
    QList<int> ports;  // of every node of a cluster, the first one's first; of a server, its own
    QString folder;    // where the fixture keeps the server's files
    static const TestServer& get();
    // The private three-node cluster of the run (the "galera" fixture).
    static const TestServer& cluster();
    bool isCluster() const { return ports.size() > 1; }
};

// A database of one test: made on construction, dropped on destruction. On a cluster it is made
// through the first node; the test's own reads wait for every write the cluster committed before.
class TestDb {
public:
    explicit TestDb(const QString& prefix = QStringLiteral("t"), const TestServer& server = TestServer::get());
    ~TestDb();
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    QString name() const { return name_; }
    const TestServer& server() const { return server_; }
    // Points a connection at this database (connect separately), on node `node` of a cluster.
    void configure(Connection& c, bool withDatabase = true, int node = 0) const;
    // Creates every table of the schema.
    void createSchema();
    // A second, independent connection to this database (another workstation).
    QSqlDatabase other(int lockWaitSeconds = 1);
    // Runs SQL on the other connection; fails the test on error.
    QSqlQuery run(const QString& sql, const QVariantList& binds = {});
    QVariant scalar(const QString& sql, const QVariantList& binds = {});
    QStringList column(const QString& sql, const QVariantList& binds = {});

private:
    const TestServer& server_;
    QString name_;
    QString connName_;
};

// Installs a scripted dialog seam for the lifetime of the object.
class ScriptedDialogsScope {
public:
    ScriptedDialogsScope();
    // With scripted dialogs of another kind (one that shows modal windows otherwise).
    explicit ScriptedDialogsScope(std::unique_ptr<ScriptedDialogs> dialogs);
    ~ScriptedDialogsScope();
    ScriptedDialogs& operator*() { return *d_; }
    ScriptedDialogs* operator->() { return d_; }

private:
    ScriptedDialogs* d_;
    std::unique_ptr<Dialogs> previous_;
};

// Types text into a line edit or combo box as a person would and leaves it with Tab.
void typeInto(QWidget* w, const QString& text);

// Types text as key presses into w, which keeps the focus.
void typeKeys(QWidget* w, const QString& text);

// Pastes text from the clipboard over the whole text of a line edit or an editable combo box, as a
// person who copied it elsewhere (Ctrl+V), and leaves it with Tab.
void pasteInto(QWidget* w, const QString& text);

}  // namespace zormina::test
