#pragma once

#include <QObject>
#include <functional>
#include <map>

#include "connection.h"
#include "data_source.h"
#include "live_view.h"
#include "local_table.h"

namespace zormina {

// The data module: the connection, every table, query and data source the windows work on, and the
// handlers that give every window the same behaviour on failed edits, posts and deletions.
class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(QObject* parent = nullptr);
    ~TDM() override;

    Connection* UniConnection2;
    Query* UniQry_sys;
    SqlCommand* UniSQL1;
    LocalDatabase* TdbDatabase1;
    LocalTable* tbl_Config;

    Table* tbl_Ktgkat;
    Table* tbl_Ktgtip;
    Table* tbl_Mitip;
    Table* tbl_Ptip;
    Table* tbl_Bazisktg;
    Table* tbl_Bazismiktg;
    Table* tbl_Project;
    Table* tbl_Projktg;
    Table* tbl_Projmiktg;
    Table* tbl_Projosszktg;
    Table* tbl_Tmp;

    Query* qry_Bazisktg;
    Query* qry_Bazismiktg;
    Query* qry_Projktg;
    Query* qry_Projmiktg;
    Query* Qry_Project;
    Query* qry_Stat;

    DataSource* dsr_Ktgkat;
    DataSource* dsr_Ktgtip;
    DataSource* dsr_Mitip;
    DataSource* dsr_Bazisktg;
    DataSource* dsr_Bazismiktg;
    DataSource* dsr_Project;
    DataSource* dsr_Projktg;
    DataSource* dsr_Projmiktg;
    DataSource* dsr_Tmp;
    DataSource* dsr_QryBazisktg;
    DataSource* dsr_QryBazismiktg;
    DataSource* dsr_QryProjktg;
    DataSource* dsr_QryProjmiktg;
    DataSource* dsr_QryProject;

    // The eleven server tables, in the order of their creation (the main window opens and closes
    // them in orders of its own).
    QList<Table*> serverTables() const;

    // Other workstations' changes, read from the journal every intervalSeconds (0: not at all) and
    // put into the tables and queries that are open; the installation's [live] interval when none is
    // given. Started after the login, stopped with the connection.
    void startLiveView(int intervalSeconds = -1);
    void stopLiveView();
    LiveView* liveView() const { return live_; }

    // The record counter of a list window: after each post, delete and refresh of table, write is
    // called with the table's record count (the window writes it while it shows).
    void setCounter(Table* table, std::function<void(int count)> write);

    static QString deleteConfirmation();
    static QString editErrorQuestion();
    static QString postErrorQuestion();
    static QString deleteErrorQuestion();
    // An error handler of a unit of work that asks question: Yes tries again, No gives up silently.
    static std::function<ErrorAction(const DbError&)> askRetry(const QString& question);

  private:
    void writeCount(Table* table);
    void takeLiveChanges(const QList<LiveChange>& changes);
    LiveView* live_ = nullptr;
    std::map<Table*, std::function<void(int)>> counters_;
};

// The single data module of the program (set while one exists).
TDM* DM();

}  // namespace zormina
