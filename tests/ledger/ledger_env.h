// A test's own database with the data module connected and its server tables open, and the six
// ledger windows created once and connected as the program connects them.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

#include "booking_window.h"
#include "data_module.h"
#include "ledger_register_window.h"
#include "testdb.h"
#include "window_test_env.h"

namespace zormina::test {

// Another workstation: a connection of its own to the test's database, apart from the one the
// test's checks read with, so that it can hold locks and keep a transaction open.
class Workstation {
public:
    explicit Workstation(TestDb& db) : name_(QStringLiteral("workstation_") + db.name()) {
        db_ = QSqlDatabase::cloneDatabase(db.other(), name_);
        if (!db_.open()) qFatal("workstation: %s", qPrintable(db_.lastError().text()));
    }
    ~Workstation() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    // Runs sql; fails the test on error.
    void run(const QString& sql, const QVariantList& binds = {}) {
        QSqlQuery q(db_);
        q.prepare(sql);
        for (const auto& b : binds) q.addBindValue(b);
        if (!q.exec()) qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    void begin() { run(QStringLiteral("START TRANSACTION")); }
    void commit() { run(QStringLiteral("COMMIT")); }

private:
    QString name_;
    QSqlDatabase db_;
};

class LedgerEnv {
public:
    explicit LedgerEnv(const TestServer& server = TestServer::get()) : db(QStringLiteral("t"), server) {
        db.createSchema();
    }

    // Connects and opens the tables (after the test seeded its rows), then creates the windows.
    void start() {
        connectAndOpen(db, dm);
        createWindows();
    }
    // Opens the tables on the data module's connection, which a login connected, then creates the
    // windows.
    void startLoggedIn() {
        for (Table* t : dm.serverTables()) t->open();
        createWindows();
    }
    void createWindows() {
        form15 = std::make_unique<TForm15>();
        form16 = std::make_unique<TForm16>();
        form17 = std::make_unique<TForm17>();
        form18 = std::make_unique<TForm18>();
        form19 = std::make_unique<TForm19>();
        form20 = std::make_unique<TForm20>();
        form15->setEditWindows(form16.get(), form17.get());
        form18->setEditWindows(form19.get(), form20.get());
    }

    LedgerRegisterWindow* reg(bool cost) {
        return cost ? static_cast<LedgerRegisterWindow*>(form15.get()) : form18.get();
    }

    // Shows the register (cost or work-time) and presses "Felvétel" or "Módosítás" in it; script runs
    // in the window it opens.
    template <typename Script>
    void inWindow(bool cost, bool entry, Script script) {
        LedgerRegisterWindow* r = reg(cost);
        if (!r->isVisible()) r->show();
        dlg->modal([script](QDialog* d) {
            auto* w = qobject_cast<BookingWindow*>(d);
            QVERIFY(w);
            QVERIFY(activate(w));
            script(w);
        });
        QTest::mouseClick(entry ? r->BitBtn2 : r->BitBtn3, Qt::LeftButton);
    }
    template <typename Script>
    void inEntry(Script script, bool cost = true) {
        inWindow(cost, true, script);
    }
    template <typename Script>
    void inModification(Script script, bool cost = true) {
        inWindow(cost, false, script);
    }

    Table& costs() { return *dm.tbl_Projktg; }
    Table& workTimes() { return *dm.tbl_Projmiktg; }
    // Makes the booking with the cost name current in its register's table.
    void select(bool cost, const QString& name) {
        QVERIFY((cost ? costs() : workTimes()).locate("NEV", name, {false, false}));
    }

    // A project's three actual totals as the server holds them: "AKTKTG|AKTMIKTG|AKTOSSZKTG", NULL as
    // "NULL".
    QString totals(const QString& project) {
        return db
            .scalar(
                "SELECT CONCAT_WS('|', IFNULL(AKTKTG, 'NULL'), IFNULL(AKTMIKTG, 'NULL'), "
                "IFNULL(AKTOSSZKTG, 'NULL')) FROM Project WHERE NEV = ?",
                {project})
            .toString();
    }
    // The history rows, oldest first: "PROJNEV|AKTKTG|AKTMIKTG|AKTOSSZKTG|FELHDAT".
    QStringList history() {
        return db.column(
            "SELECT CONCAT_WS('|', PROJNEV, IFNULL(AKTKTG, 'NULL'), IFNULL(AKTMIKTG, 'NULL'), "
            "IFNULL(AKTOSSZKTG, 'NULL'), FELHDAT) FROM Projosszktg ORDER BY AZ");
    }
    int count(const QString& table) { return db.scalar("SELECT COUNT(*) FROM " + table).toInt(); }

    TestDb db;
    ScriptedDialogsScope dlg;
    TDM dm;
    std::unique_ptr<TForm15> form15;
    std::unique_ptr<TForm16> form16;
    std::unique_ptr<TForm17> form17;
    std::unique_ptr<TForm18> form18;
    std::unique_ptr<TForm19> form19;
    std::unique_ptr<TForm20> form20;
};

}  // namespace zormina::test
