#include "project_figures.h"

#include <QPointer>
#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <thread>

#include "connection.h"
#include "data_module.h"
#include "keyed_rows.h"
#include "number_format.h"

namespace zormina {

const std::array<const char*, 6> kProjectAmounts = {"TERVKTG", "TERVMIKTG", "TERVOSSZKTG",
                                                    "AKTKTG",  "AKTMIKTG",  "AKTOSSZKTG"};

namespace {

// The figures of every row of a projects table, from the server in one pass of its own.
bool serverFigures(const Table& table, ProjectFigures& f) {
    QByteArray sql = "SELECT COUNT(*)";
    for (const char* c : kProjectAmounts) {
        const QByteArray v = QByteArray("IFNULL(`") + c + "`, 0)";
        sql += ", SUM(" + v + "), MIN(" + v + "), MAX(" + v + ")";
    }
    sql += " FROM " + quoteIdentifier(table.tableName()).toUtf8();
    qint64 rows = 0;
    std::vector<FieldDef> fields;
    table.connection()->select(sql, [&](const std::vector<FieldDef>& f) { fields = f; }, [&](const std::string_view* cells, const bool* nulls) {
        rows = PackedRow::integerOf(cells[0]);
        for (size_t i = 0; i < 6; ++i) {
            auto number = [&](size_t k) {
                if (nulls[k]) return 0.0;
                return fields[k].type == FieldType::Integer ? double(PackedRow::integerOf(cells[k])) : PackedRow::realOf(cells[k]);
            };
            f.sum[i] = number(1 + 3 * i);
            f.smallest[i] = number(2 + 3 * i);
            f.largest[i] = number(3 + 3 * i);
        }
    });
    return rows == f.count;
}

// What the server worked out of a whole table, kept while the journal tells of no change to the
// table since and its highest key stays: of one login's table only.
template <typename T>
class Kept {
public:
    // The value kept, while it still holds for table; none otherwise.
    const T* holding(const Table& table) {
        const Connection& c = *table.connection();
        if (!value_ || connection_ != &c || server_ != c.server || port_ != c.port ||
            database_ != c.database || table_ != table.tableName() ||
            !table.unchangedSince(mark_, highest_, true))
            return nullptr;
        return &*value_;
    }
    // Keeps value, worked out after mark (the table's change mark) was taken, with the table's
    // highest key then; with no mark, nothing is kept.
    void keep(const Table& table, const QByteArray& mark, qint64 highest, T value) {
        value_.reset();
        if (mark.isEmpty()) return;
        const Connection& c = *table.connection();
        connection_ = &c;
        server_ = c.server;
        port_ = c.port;
        database_ = c.database;
        table_ = table.tableName();
        mark_ = mark;
        highest_ = highest;
        value_ = std::move(value);
    }
    void forget() { value_.reset(); }

private:
    const Connection* connection_ = nullptr;
    QString server_, database_, table_;
    int port_ = 0;
    QByteArray mark_;
    qint64 highest_ = -1;
    std::optional<T> value_;
};

// The server's counts of tables not used yet, by table.
std::map<QString, Kept<int>>& keptCounts() {
    static std::map<QString, Kept<int>> kept;
    return kept;
}

bool countedByTheServer(const Table& table) {
    return !table.rowsRead() && !table.filtered() && !table.master();
}

// The counts of tables not used yet: those the server must make, each on a session of its own, two
// at a time while the caller goes on (a count of a decade's table takes the server a third of a
// second, and the statistics wait for eight); those kept, as they were found still to hold. A count
// that cannot be had so is left to the caller's own session, which tells why.
class CountsAhead {
public:
    explicit CountsAhead(const std::vector<Table*>& tables) {
        QByteArray mark;  // one for all: the tables share their connection
        bool marked = false;
        for (Table* t : tables) {
            if (!t || !countedByTheServer(*t)) continue;
            if (const int* rows = keptCounts()[t->tableName()].holding(*t)) {
                known_[t] = *rows;
                continue;
            }
            if (!marked) {
                try {
                    mark = keyed_rows::changeMark(*t->connection(), t->tableName());
                } catch (const DbError&) {
                    return;  // left to the caller's session, which tells why
                }
                marked = true;
            }
            work_.push_back({t, quoteIdentifier(t->tableName()).toUtf8(), mark});
        }
        if (work_.size() < 2) {
            work_.clear();
            return;
        }
        const LoginSettings login = LoginSettings::of(*work_.front().table->connection());
        for (int i = 0; i < 2; ++i) threads_.emplace_back([this, login, i] { count(login, i); });
    }
    ~CountsAhead() { finish(); }
    CountsAhead(const CountsAhead&) = delete;
    CountsAhead& operator=(const CountsAhead&) = delete;

    // Waits for the counts, and keeps those made.
    void finish() {
        for (std::thread& t : threads_) t.join();
        threads_.clear();
        for (const Work& w : work_) {
            if (!w.counted || !w.table) continue;
            keptCounts()[w.table->tableName()].keep(*w.table, w.mark, w.highest, int(w.rows));
            known_[w.table] = int(w.rows);
        }
        work_.clear();
    }
    // After finish: the table's count, where it is known here.
    std::optional<int> rows(const Table* table) const {
        const auto it = known_.find(table);
        return it == known_.end() ? std::nullopt : std::optional<int>(it->second);
    }

private:
    struct Work {
        QPointer<Table> table;
        QByteArray quoted, mark;
        qint64 rows = 0, highest = -1;
        bool counted = false;
    };
    void count(const LoginSettings& login, int worker) {
        try {
            Connection c(QStringLiteral("StatisticsCount%1").arg(worker));
            login.applyTo(c);
            c.connect();
            for (size_t i = next_++; i < work_.size(); i = next_++) {
                Work& w = work_[i];
                keyed_rows::rowsAndHighestKey(c, w.quoted, &w.rows, w.highest);
                w.counted = true;
            }
        } catch (...) {
            // Left to the caller's session.
        }
    }
    std::vector<Work> work_;
    std::atomic<size_t> next_{0};
    std::vector<std::thread> threads_;
    std::map<const Table*, int> known_;
};

}  // namespace

std::optional<int> unreadTableCount(const Table& table) {
    // A table not used yet is counted by the server: reading its order only to count it would keep
    // the window waiting on every table of a decade of books. The count is kept while the journal
    // tells of no change to the table and its highest key stays.
    if (!countedByTheServer(table)) return std::nullopt;
    Kept<int>& count = keptCounts()[table.tableName()];
    if (const int* rows = count.holding(table)) return *rows;
    Connection& c = *table.connection();
    const QByteArray mark = keyed_rows::changeMark(c, table.tableName());
    qint64 rows = 0, highest = -1;
    keyed_rows::rowsAndHighestKey(c, quoteIdentifier(table.tableName()).toUtf8(), &rows, highest);
    count.keep(table, mark, highest, int(rows));
    return int(rows);
}

ProjectFigures projectFigures(const Dataset& projects) {
    ProjectFigures f;
    const auto* table = qobject_cast<const Table*>(&projects);
    const std::optional<int> unread = table ? unreadTableCount(*table) : std::nullopt;
    f.count = unread ? *unread : projects.recordCount();
    if (table && f.count > 0 && (unread || table->holdsWholeServerTable())) {
        // A whole table, read a page at a time: the server sums it (once, while nothing changes in
        // it); when the rows held differ from its (changed meanwhile), the rows held are summed as
        // they are shown.
        static Kept<ProjectFigures> kept;
        if (const ProjectFigures* figures = kept.holding(*table); figures && figures->count == f.count)
            return *figures;
        Connection& c = *table->connection();
        const QByteArray mark = keyed_rows::changeMark(c, table->tableName());
        qint64 highest = -1;
        ProjectFigures server = f;
        if (serverFigures(*table, server)) {
            kept.forget();
            if (!mark.isEmpty() && keyed_rows::rowsAndHighestKey(
                                       c, quoteIdentifier(table->tableName()).toUtf8(), nullptr, highest))
                kept.keep(*table, mark, highest, server);
            return server;
        }
    }
    f.count = projects.recordCount();
    std::array<int, 6> cols{};
    for (size_t i = 0; i < 6; ++i) cols[i] = projects.fieldIndex(QString::fromLatin1(kProjectAmounts[i]));
    for (int row = 0; row < f.count; ++row) {
        for (size_t i = 0; i < 6; ++i) {
            const double v = projects.viewValue(row, cols[i]).toDouble();  // NULL reads as 0
            f.sum[i] += v;
            f.smallest[i] = row == 0 ? v : std::min(f.smallest[i], v);
            f.largest[i] = row == 0 ? v : std::max(f.largest[i], v);
        }
    }
    return f;
}

std::vector<std::pair<QString, QString>> statisticsFigures(TDM& dm) {
    std::vector<std::pair<QString, QString>> out;
    auto add = [&](const char* caption, const QString& value) { out.emplace_back(QString::fromUtf8(caption), value); };
    // A table not used yet is counted by the server: reading its order only to count it would keep
    // the window waiting on every table of a decade of books.
    std::optional<CountsAhead> ahead;
    auto count = [&](Table* t) {
        std::optional<int> unread = ahead ? ahead->rows(t) : std::nullopt;
        if (!unread) unread = unreadTableCount(*t);
        return QString::number(unread ? *unread : t->recordCount());
    };
    // The other tables' counts are worked out meanwhile on sessions of their own; the projects' count
    // comes with their figures.
    ahead.emplace(std::vector<Table*>{dm.tbl_Ktgtip, dm.tbl_Ktgkat, dm.tbl_Mitip, dm.tbl_Bazisktg,
                                      dm.tbl_Bazismiktg, dm.tbl_Projktg, dm.tbl_Projmiktg});

    // The first and the last date text in the database's order (NULL first), and the number of
    // groups of types and of sites (an empty value a group of its own, letter case counting once, as
    // the database's collation compares): all six in one pass over the projects on the server, which
    // with many projects is several times faster than a sort or a grouping for each figure.
    Query& q = *dm.qry_Stat;
    q.close();
    q.setSql(QStringLiteral(
        "SELECT IF(COUNT(TSTARTDAT) < COUNT(*), NULL, MIN(TSTARTDAT)), MAX(TSTARTDAT),"
        " COUNT(DISTINCT TIP) + IFNULL(MAX(TIP IS NULL), 0),"
        " COUNT(DISTINCT HELYSZIN) + IFNULL(MAX(HELYSZIN IS NULL), 0),"
        " IF(COUNT(TENDDAT) < COUNT(*), NULL, MIN(TENDDAT)), MAX(TENDDAT) FROM Project"));
    q.open();
    QString dates[6];
    for (int i = 0; i < 6; ++i) dates[i] = q.isEmpty() ? QString() : q.field(i).asString();
    q.close();
    const ProjectFigures f = projectFigures(*dm.tbl_Project);
    ahead->finish();

    add("01. - Költség típusok száma", count(dm.tbl_Ktgtip));
    add("02. - Költség kategóriák száma", count(dm.tbl_Ktgkat));
    add("03. - Munkaidő típusok száma", count(dm.tbl_Mitip));
    add("04. - Bázis költségek száma", count(dm.tbl_Bazisktg));
    add("05. - Bázis munkaidő költségek száma", count(dm.tbl_Bazismiktg));
    add("06. - Projektek száma", count(dm.tbl_Project));
    const char* captions[6] = {"07. - Legrégebbi indulás dátuma",     "08. - Legújabb indulás dátuma",
                               "09. - Projektek típusainak száma",    "10. - Projektek helyszineinek száma",
                               "11. - Legrégebbi záró dátuma",        "12. - Legújabb záró dátum"};
    for (int i = 0; i < 6; ++i) add(captions[i], dates[i]);
    const char* names[6][2] = {
        {"13. - Legkisebb tervezett költség", "14. - Legnagyobb tervezett költség"},
        {"15. - Legkisebb tervezett munkaidő költség", "16. - Legnagyobb tervezett munkaidő költség"},
        {"17. - Legkisebb tervezett összes költség", "18. - Legnagyobb tervezett összes költség"},
        {"19. - Legkisebb aktuális költség", "20. - Legnagyobb aktuális költség"},
        {"21. - Legkisebb aktuális munkaidő költség", "22. - Legnagyobb aktuális munkaidő költség"},
        {"23. - Legkisebb aktuális összes költség", "24. - Legnagyobb aktuális összes költség"}};
    for (size_t i = 0; i < 6; ++i) {
        add(names[i][0], formatAmount(f.smallest[i]));
        add(names[i][1], formatAmount(f.largest[i]));
    }
    add("25. - Projektek költségrekordjainak száma (össz.)", count(dm.tbl_Projktg));
    add("26. - Projektek munkaidő költségrekordjainak száma (össz.)", count(dm.tbl_Projmiktg));
    q.close();
    q.clearSql();
    return out;
}

}  // namespace zormina
