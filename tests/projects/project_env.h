// A test's own database with the data module connected and its server tables open, and the three
// project windows created once and connected as the program connects them.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "data_module.h"
#include "project_edit_window.h"
#include "project_register_window.h"
#include "testdb.h"
#include "window_test_env.h"

namespace zormina::test {

class ProjectEnv {
public:
    ProjectEnv() { db.createSchema(); }

    // Connects and opens the tables (after the test seeded its rows), then creates the windows.
    // throughProxy: the data module reaches the server through a proxy that can lose a COMMIT or its
    // answer.
    void start(bool throughProxy = false) {
        if (throughProxy) {
            proxy = std::make_unique<CommitProxy>(db.server().host, db.server().port);
            db.configure(*dm.UniConnection2);
            dm.UniConnection2->server = QStringLiteral("127.0.0.1");
            dm.UniConnection2->port = proxy->port();
            dm.UniConnection2->connect();
            for (Table* t : dm.serverTables()) t->open();
        } else {
            connectAndOpen(db, dm);
        }
        reg = std::make_unique<TForm12>();
        entry = std::make_unique<TForm13>();
        modification = std::make_unique<TForm14>();
        reg->setEntryWindow(entry.get());
        reg->setModificationWindow(modification.get());
        reg->show();
    }

    // Presses "Felvétel" or "Módosítás" in the register and runs script in the window it opens.
    template <typename Window, typename Script>
    void inWindow(QPushButton* button, Script script) {
        dlg->modal([script](QDialog* d) {
            auto* w = qobject_cast<Window*>(d);
            QVERIFY(w);
            script(w);
        });
        QTest::mouseClick(button, Qt::LeftButton);
    }
    template <typename Script>
    void inEntry(Script script) { inWindow<TForm13>(reg->BitBtn2, script); }
    template <typename Script>
    void inModification(Script script) { inWindow<TForm14>(reg->BitBtn3, script); }

    static void press(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

    Table& projects() { return *dm.tbl_Project; }
    void select(const QString& name) { QVERIFY(projects().locate("NEV", name, {false, false})); }

    TestDb db;
    std::unique_ptr<CommitProxy> proxy;  // with start(true)
    ScriptedDialogsScope dlg;
    TDM dm;
    std::unique_ptr<TForm12> reg;
    std::unique_ptr<TForm13> entry;
    std::unique_ptr<TForm14> modification;
};

}  // namespace zormina::test
