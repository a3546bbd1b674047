// What window tests share: a database with the schema, the data module connected to it with every
// server table open, and a person's hand on the controls.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <functional>

#include "commit_proxy.h"
#include "data_grid.h"
#include "data_module.h"
#include "testdb.h"

namespace zormina::test {

// Connects the data module to the test's database and opens every server table.
inline void connectAndOpen(TestDb& db, TDM& dm) {
    db.configure(*dm.UniConnection2);
    dm.UniConnection2->connect();
    for (Table* t : dm.serverTables()) t->open();
}

class WindowTestEnv {
public:
    // seed runs on the fresh schema before the tables are opened.
    explicit WindowTestEnv(const std::function<void(TestDb&)>& seed = {}) {
        db.createSchema();
        if (seed) seed(db);
        connectAndOpen(db, dm);
    }
    ~WindowTestEnv() {
        for (Table* t : dm.serverTables()) t->close();
        dm.UniConnection2->disconnect();
    }

    TestDb db;
    TDM dm;
};

// The same, with the data module reaching the server through a proxy that can lose a COMMIT or its
// answer.
class ProxiedWindowTestEnv {
public:
    ProxiedWindowTestEnv() {
        db.createSchema();
        db.configure(*dm.UniConnection2);
        dm.UniConnection2->server = QStringLiteral("127.0.0.1");
        dm.UniConnection2->port = proxy.port();
        dm.UniConnection2->connect();
        for (Table* t : dm.serverTables()) t->open();
    }
    ~ProxiedWindowTestEnv() {
        for (Table* t : dm.serverTables()) t->close();
        dm.UniConnection2->disconnect();
    }

    TestDb db;
    CommitProxy proxy{db.server().host, db.server().port};
    TDM dm;
};

// Rows into a table of the test's database: values in the order of columns, nullptr for NULL.
inline void insertRows(TestDb& db, const QString& table, const QStringList& columns,
                       const QList<QVariantList>& rows) {
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    for (const QVariantList& r : rows)
        db.run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(u','), marks.join(u',')), r);
}

// Makes a shown window the active one, so that the focus moves (and leave handlers run) as on screen.
inline bool activate(QWidget* w) {
    if (!w->isVisible()) w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    return QTest::qWaitForWindowActive(w);
}

// A mouse click on a button, as a person presses it.
inline void press(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

template <typename T>
T* control(QWidget* window, const char* name) {
    T* c = window->findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no control %s in %s", name, qPrintable(window->objectName()));
    return c;
}

}  // namespace zormina::test
