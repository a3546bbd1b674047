/*
 * Creates the connection, tables, queries and data sources as children of one object, gives the
 * tables their shared error, confirmation and counter handlers, and passes rows changed at other
 * workstations to the datasets that are open. The constructor goes from the connection to the
 * datasets, then to the data sources and handlers, because each step uses pointers set by the one
 * before. Live changes arrive by a signal from the live view or from the connection and meet in
 * takeLiveChanges, which sorts them by table and then refreshes a dataset whole or hands it single
 * keys. DM() gives the rest of the program the current instance.
 */
#include "data_module.h"

#include <QDir>

#include "prompts.h"
#include "settings.h"

namespace zormina {

namespace {
// Null before the constructor runs and again after the destructor, so DM() can return null at
// program start and end.
TDM* instance = nullptr;
const QString kCaption = QStringLiteral("Figyelem:");
}  // namespace

TDM* DM() { return instance; }

QString TDM::deleteConfirmation() { return QStringLiteral("Biztosan törölhető ?"); }
QString TDM::editErrorQuestion() {
    return QStringLiteral("Adatrekord nem szerkeszthető (másik felhasználó zárolta) ! Megpróbáljuk újra ?");
}
QString TDM::postErrorQuestion() {
    return QStringLiteral("Adatok kiírása nem sikerült (másik felhasználó zárolta a táblát) ! Megpróbáljuk újra ?");
}
QString TDM::deleteErrorQuestion() {
    return QStringLiteral("Adatrekord nem törölhető (másik felhasználó zárolta) ! Megpróbáljuk újra ?");
}

// The handlers come last because they are set by walking serverTables(), which reads the member
// pointers filled above.
TDM::TDM(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("DM"));
    instance = this;
    // Returns the pointer it was given, with its own type, so that an object can be created, named
    // and assigned in one expression.
    auto named = [](auto* o, const char* name) {
        o->setObjectName(QString::fromLatin1(name));
        return o;
    };
    UniConnection2 = new Connection(QStringLiteral("UniConnection2"), this);
    // A store given up in doubt and found stored after all: its rows are read again, as another
    // workstation's are.
    connect(UniConnection2, &Connection::storedAfterAll, this,
            [this](const QList<QPair<QString, qint64>>& rows) {
                // The unit is left empty on purpose: takeLiveChanges skips units committed here,
                // and these rows, though written here, must still be read again.
                QList<LiveChange> changes;
                for (const auto& [table, key] : rows) changes << LiveChange{table, key, {}};
                takeLiveChanges(changes);
            });
    UniQry_sys = named(new Query(UniConnection2, this), "UniQry_sys");
    UniSQL1 = named(new SqlCommand(UniConnection2, this), "UniSQL1");
    TdbDatabase1 = named(new LocalDatabase(this), "TdbDatabase1");
    tbl_Config = named(new LocalTable(TdbDatabase1, QStringLiteral("Config"), this), "tbl_Config");

    auto table = [&](const char* name, const char* tableName, QStringList sort) {
        return named(new Table(UniConnection2, QString::fromLatin1(tableName), sort, this), name);
    };
    tbl_Ktgkat = table("tbl_Ktgkat", "Ktgkat", {"KAT"});
    tbl_Ktgtip = table("tbl_Ktgtip", "Ktgtip", {"TIP"});
    tbl_Mitip = table("tbl_Mitip", "Mitip", {"TIP"});
    tbl_Ptip = table("tbl_Ptip", "Ptip", {"TIP"});
    tbl_Bazisktg = table("tbl_Bazisktg", "Bazisktg", {"NEV"});
    tbl_Bazismiktg = table("tbl_Bazismiktg", "Bazismiktg", {"NEV"});
    tbl_Project = table("tbl_Project", "Project", {"NEV"});
    tbl_Projktg = table("tbl_Projktg", "PROJKTG", {"FELHDAT", "NEV"});
    tbl_Projmiktg = table("tbl_Projmiktg", "Projmiktg", {"FELHDAT", "NEV"});
    tbl_Projosszktg = table("tbl_Projosszktg", "Projosszktg", {"FELHDAT"});
    tbl_Tmp = table("tbl_Tmp", "Tmp", {"A"});
    // The overviews pick the rows of a project by its name.
    for (Table* t : {tbl_Projktg, tbl_Projmiktg, tbl_Projosszktg}) t->setHeldColumns({QStringLiteral("PROJNEV")});

    qry_Bazisktg = named(new Query(UniConnection2, this), "qry_Bazisktg");
    qry_Bazismiktg = named(new Query(UniConnection2, this), "qry_Bazismiktg");
    qry_Projktg = named(new Query(UniConnection2, this), "qry_Projktg");
    qry_Projmiktg = named(new Query(UniConnection2, this), "qry_Projmiktg");
    Qry_Project = named(new Query(UniConnection2, this), "Qry_Project");
    qry_Stat = named(new Query(UniConnection2, this), "qry_Stat");

    auto source = [&](const char* name, Dataset* d) { return named(new DataSource(d, this), name); };
    dsr_Ktgkat = source("dsr_Ktgkat", tbl_Ktgkat);
    dsr_Ktgtip = source("dsr_Ktgtip", tbl_Ktgtip);
    dsr_Mitip = source("dsr_Mitip", tbl_Mitip);
    dsr_Bazisktg = source("dsr_Bazisktg", tbl_Bazisktg);
    dsr_Bazismiktg = source("dsr_Bazismiktg", tbl_Bazismiktg);
    dsr_Project = source("dsr_Project", tbl_Project);
    dsr_Projktg = source("dsr_Projktg", tbl_Projktg);
    dsr_Projmiktg = source("dsr_Projmiktg", tbl_Projmiktg);
    dsr_Tmp = source("dsr_Tmp", tbl_Tmp);
    dsr_QryBazisktg = source("dsr_QryBazisktg", qry_Bazisktg);
    dsr_QryBazismiktg = source("dsr_QryBazismiktg", qry_Bazismiktg);
    dsr_QryProjktg = source("dsr_QryProjktg", qry_Projktg);
    dsr_QryProjmiktg = source("dsr_QryProjmiktg", qry_Projmiktg);
    dsr_QryProject = source("dsr_QryProject", Qry_Project);

    // Creation: the local database waits 10 ms for a lock and lives in the working directory.
    TdbDatabase1->lockTimeoutMs = 10;
    TdbDatabase1->directory = QDir::currentPath();
    tbl_Config->password = InstallationSettings::configPassword();

    // The error questions; the handlers do not look at the error. No gives up silently; a wait
    // cursor is lifted by the unwinding of its guard.
    auto ask = [](const QString& question) {
        // The question is bound once, when the handler is made. The dataset argument is dropped,
        // which fits the one-argument handler of askRetry to the signature the datasets expect.
        return [retry = askRetry(question)](Dataset&, const DbError& e) { return retry(e); };
    };
    QList<Dataset*> handled;
    for (Table* t : serverTables()) handled << t;
    // The configuration table is local and so not among serverTables(), but it asks the same three
    // questions.
    handled << tbl_Config;
    for (Dataset* d : handled) {
        d->onEditError = ask(editErrorQuestion());
        d->onPostError = ask(postErrorQuestion());
        d->onDeleteError = ask(deleteErrorQuestion());
    }

    for (Table* t : {tbl_Ktgtip, tbl_Ktgkat, tbl_Mitip}) {
        // A No returns false, and deleteRecord then throws AbortError before anything is written.
        t->beforeDelete = [](Dataset&) { return prompts().question(kCaption, deleteConfirmation()); };
        // The counter is looked up at each call, not here, so a window can register or replace it
        // long after construction; until then the handler does nothing.
        auto write = [this, t](Dataset&) { writeCount(t); };
        t->afterPost = write;
        t->afterDelete = write;
        t->afterRefresh = write;
    }
}

// The live view is stopped while the tables it feeds still exist; the QObject base deletes the
// children only after this body. The comparison keeps a newer instance, if there is one, from
// being cleared.
TDM::~TDM() {
    stopLiveView();
    if (instance == this) instance = nullptr;
}

void TDM::startLiveView(int intervalSeconds) {
    // Only a negative argument is replaced by the setting. An explicit 0 is passed on as 0.
    if (intervalSeconds < 0) intervalSeconds = InstallationSettings::number(QStringLiteral("live/interval"), 2, 0, 3600);
    // The live view is created and connected once and reused by later starts; connecting it again
    // would deliver each change twice.
    if (!live_) {
        live_ = new LiveView(this);
        connect(live_, &LiveView::changed, this, [this](const QList<LiveChange>& c) { takeLiveChanges(c); });
    }
    live_->start(*UniConnection2, intervalSeconds);
}

void TDM::stopLiveView() {
    if (live_) live_->stop();
}

// Splits the changes into whole tables and single keys, then visits the open datasets once each. A
// table that is in both groups is refreshed whole, since that test comes first.
void TDM::takeLiveChanges(const QList<LiveChange>& changes) {
    // By table: the keys of the rows changed elsewhere, or the whole table. This workstation's own
    // units are in its tables already.
    QMap<QString, std::vector<qint64>> keys;
    QSet<QString> whole;
    for (const LiveChange& c : changes) {
        // A change without a unit is taken in any case, as it cannot be told whether it was made
        // here.
        if (!c.unit.isEmpty() && UniConnection2->committedHere(c.unit)) continue;
        // Names are compared in lower case on both sides, so the table created above as PROJKTG
        // also meets a change recorded for projktg.
        const QString table = c.table.toLower();
        if (table.isEmpty()) {
            // A restore: every table.
            for (Table* t : serverTables()) whole.insert(t->tableName().toLower());
        } else if (c.key < 0) {
            // A negative key stands for the whole table.
            whole.insert(table);
        } else {
            keys[table].push_back(c.key);
        }
    }
    if (keys.isEmpty() && whole.isEmpty()) return;
    QList<Dataset*> open;
    for (Table* t : serverTables()) open << t;
    // The system query, the statistics query and the configuration table are not in this list, so
    // live changes do not reach them.
    for (Query* q : {qry_Bazisktg, qry_Bazismiktg, qry_Projktg, qry_Projmiktg, Qry_Project}) open << q;
    for (Dataset* d : open) {
        // A closed dataset has no rows to correct; it reads or checks them when it is opened.
        if (!d->active()) continue;
        QString name;
        if (auto* t = qobject_cast<Table*>(d)) name = t->tableName();
        // A query goes by the table it is based on, without the backquotes, which the names in the
        // changes are not expected to have.
        if (auto* q = qobject_cast<Query*>(d)) name = QString::fromUtf8(q->baseTable()).remove(u'`');
        name = name.toLower();
        if (name.isEmpty()) continue;
        runGuarded([&] {
            if (whole.contains(name)) {
                d->refresh();
            } else if (keys.contains(name)) {
                d->takeChangedRows(keys[name]);
            }
        });
    }
}

QList<Table*> TDM::serverTables() const {
    return {tbl_Ktgkat,   tbl_Ktgtip,  tbl_Mitip,     tbl_Ptip,        tbl_Bazisktg, tbl_Bazismiktg,
            tbl_Project, tbl_Projktg, tbl_Projmiktg, tbl_Projosszktg, tbl_Tmp};
}

// Answers only Retry or Abort. Dataset::withRetry therefore either runs the operation again or
// throws AbortError, and the database error itself goes no further.
std::function<ErrorAction(const DbError&)> TDM::askRetry(const QString& question) {
    return [question](const DbError&) {
        return prompts().question(kCaption, question) ? ErrorAction::Retry : ErrorAction::Abort;
    };
}

// Replaces an earlier counter of the same table. An empty function switches the counting off,
// since writeCount tests for it.
void TDM::setCounter(Table* table, std::function<void(int)> write) { counters_[table] = std::move(write); }

void TDM::writeCount(Table* table) {
    auto it = counters_.find(table);
    if (it != counters_.end() && it->second) it->second(table->recordCount());
}

}  // namespace zormina
