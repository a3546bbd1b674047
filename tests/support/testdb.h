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
    static const TestServer& get();
};

// A database of one test: made on construction, dropped on destruction.
class TestDb {
public:
    explicit TestDb(const QString& prefix = QStringLiteral("t"));
    ~TestDb();
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    QString name() const { return name_; }
    // Points a connection at this database (connect separately).
    void configure(Connection& c, bool withDatabase = true) const;
    // Creates every table of the schema.
    void createSchema();
    // A second, independent connection to this database (another workstation).
    QSqlDatabase other(int lockWaitSeconds = 1);
    // Runs SQL on the other connection; fails the test on error.
    QSqlQuery run(const QString& sql, const QVariantList& binds = {});
    QVariant scalar(const QString& sql, const QVariantList& binds = {});
    QStringList column(const QString& sql, const QVariantList& binds = {});

private:
    QString name_;
    QString connName_;
};

// Installs a scripted dialog seam for the lifetime of the object.
class ScriptedDialogsScope {
public:
    ScriptedDialogsScope();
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

}  // namespace zormina::test
