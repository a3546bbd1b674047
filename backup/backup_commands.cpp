#include "backup_commands.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <memory>

#include "backup_file.h"
#include "data_module.h"
#include "dialogs.h"
#include "long_task.h"

namespace zormina {

namespace {

const QString kCaption = QStringLiteral("Figyelem:");
const QString kFilter = QStringLiteral("Zormina mentés (*.sql.gz);;Minden fájl (*)");
// The longest database name the login takes.
constexpr int kDatabaseNameLength = 30;

// A connection of its own with the login's settings: the long reading or writing never meets the
// statements of the windows, and its session settings stay its own.
std::unique_ptr<Connection> ownConnection(const Connection& login, const QString& database) {
    auto c = std::make_unique<Connection>(QStringLiteral("Backup"));
    LoginSettings::of(login).applyTo(*c);
    c->database = database;
    c->connect();
    return c;
}

backup::Progress progressOf(LongTask& task) {
    return [&task, shown = QString(), painted = QElapsedTimer()](const QString& what, qint64 done,
                                                                 qint64 total) mutable {
        if (what != shown) {
            task.setText(what);
            shown = what;
        }
        if (!task.cancelled()) return task.step(done, total);
        // After "Mégse" a restore still removes the rows it wrote: the window stays painted meanwhile.
        if (!painted.isValid() || painted.elapsed() >= 50) {
            QCoreApplication::processEvents();
            painted.start();
        }
        return false;
    };
}

// Where the file dialogs start: the folder of the last backup file of this run, else the home folder.
QString& lastFolder() {
    static QString folder = QDir::homePath();
    return folder;
}

// While a backup or a restore runs, the progress window keeps the program painted: a second one is
// not started from it meanwhile.
class Running {
  public:
    Running() : wasRunning_(running) { running = true; }
    ~Running() {
        if (!wasRunning_) running = false;
    }
    bool already() const { return wasRunning_; }

  private:
    static inline bool running = false;
    bool wasRunning_;
};

}  // namespace

void backupDatabase(QWidget* parent, TDM& dm) {
    const Running running;
    if (running.already()) return;
    const Connection& login = *dm.UniConnection2;
    const QString offered =
        QDir(lastFolder()).filePath(backup::suggestedFileName(login.database, QDateTime::currentDateTime()));
    const QString path =
        dialogs().saveFileName(parent, QStringLiteral("Adatbázis mentése"), offered, kFilter);
    if (path.isEmpty()) return;
    lastFolder() = QFileInfo(path).absolutePath();
    backup::Outcome out;
    try {
        LongTask task(parent, QStringLiteral("Adatbázis mentése"));
        auto connection = ownConnection(login, login.database);
        out = backup::writeBackup(*connection, path, progressOf(task));
    } catch (const backup::BackupError& e) {
        dialogs().message(kCaption, e.message());
        return;
    } catch (const DbError& e) {
        dialogs().message(kCaption,
                          QStringLiteral("Adatbázis mentése nem sikerült, a mentés fájl nem készült el !\n%1")
                              .arg(e.message()));
        return;
    }
    if (out.cancelled) {
        dialogs().message(kCaption,
                          QStringLiteral("Adatbázis mentése megszakítva, a mentés fájl nem készült el !"));
        return;
    }
    dialogs().message(
        kCaption,
        QStringLiteral("Adatbázis mentése megtörtént (%1 sor) !\n%2").arg(out.totalRows()).arg(path));
}

void restoreDatabase(QWidget* parent, TDM& dm) {
    const Running running;
    if (running.already()) return;
    const Connection& login = *dm.UniConnection2;
    const QString path =
        dialogs().openFileName(parent, QStringLiteral("Adatbázis visszatöltése"), lastFolder(), kFilter);
    if (path.isEmpty()) return;
    lastFolder() = QFileInfo(path).absolutePath();
    QString database;
    if (!dialogs().inputQuery(QStringLiteral("Adatbázis visszatöltése"),
                              QStringLiteral("Cél adatbázis neve:"), database, kDatabaseNameLength))
        return;
    // Blanks typed around the name are no part of it.
    database = database.trimmed();
    if (const auto problem = backup::databaseNameProblem(database)) {
        dialogs().message(kCaption, *problem);
        return;
    }
    backup::Outcome out;
    try {
        LongTask task(parent, QStringLiteral("Adatbázis visszatöltése"));
        auto connection = ownConnection(login, QString());
        out = backup::restoreBackup(*connection, path, database, progressOf(task));
    } catch (const backup::BackupError& e) {
        dialogs().message(kCaption, e.message());
        return;
    } catch (const DbError& e) {
        dialogs().message(kCaption,
                          QStringLiteral("Adatbázis visszatöltése nem sikerült !\n%1").arg(e.message()));
        return;
    }
    if (out.cancelled) {
        dialogs().message(kCaption,
                          QStringLiteral("Adatbázis visszatöltése megszakítva, a(z) „%1” adatbázisba "
                                         "visszatöltött sorokat töröltük !")
                              .arg(database));
        return;
    }
    // Loaded into the database of the login: the open tables show the new rows.
    if (database == login.database && login.connected())
        runGuarded([&] {
            for (Table* t : dm.serverTables())
                if (t->active()) t->refresh();
        });
    QStringList lines{QStringLiteral("Adatbázis visszatöltése megtörtént („%1”) !").arg(database), QString()};
    for (const auto& t : out.tables) lines << QStringLiteral("%1: %2 sor").arg(t.table).arg(t.rows);
    dialogs().message(kCaption, lines.join(u'\n'));
}

}  // namespace zormina
