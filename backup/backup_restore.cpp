#include <mysql.h>

#include <QFileInfo>
#include <QStringList>
#include <charconv>
#include <climits>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "backup_file.h"
#include "backup_format.h"
#include "backup_reader.h"
#include "connection.h"
#include "errors.h"

namespace zormina::backup {

namespace {

// The longest name the server takes for a database, in characters.
constexpr int kNameLength = 64;
// Keys, and runs of keys, that one DELETE of a cancelled or failed restore removes at most.
constexpr qint64 kRemoveKeys = 20000;
constexpr int kRemoveRuns = 500;

QByteArray qualified(const QString& database, const schema::Table& t) {
    return (quoteIdentifier(database) + u'.' + quoteIdentifier(t.name)).toUtf8();
}

// The rows of a result, each its cells as texts (NULL as an empty text).
std::vector<QStringList> selectRows(Connection& c, const QByteArray& sql) {
    std::vector<QStringList> rows;
    size_t columns = 0;
    c.select(
        sql, [&](const std::vector<FieldDef>& defs) { columns = defs.size(); },
        [&](const std::string_view* cells, const bool* nulls) {
            QStringList row;
            for (size_t i = 0; i < columns; ++i)
                row << (nulls[i] ? QString()
                                 : QString::fromUtf8(cells[i].data(), qsizetype(cells[i].size())));
            rows.push_back(row);
        });
    return rows;
}

// The keys a restore wrote into one table, as runs of keys that follow each other.
class WrittenKeys {
  public:
    void add(std::int32_t key) {
        if (!runs_.empty() && runs_.back().second != INT32_MAX && key == runs_.back().second + 1)
            runs_.back().second = key;
        else
            runs_.emplace_back(key, key);
        ++count_;
    }
    qint64 count() const { return count_; }
    const std::vector<std::pair<std::int32_t, std::int32_t>>& runs() const { return runs_; }

  private:
    std::vector<std::pair<std::int32_t, std::int32_t>> runs_;
    qint64 count_ = 0;
};

// The target of a restore: refused when any of its tables holds a row, or when a table of the
// program is there with another collation; made when missing; then every table of the program
// made in it where missing.
void prepareTarget(Connection& c, const QString& database) {
    const QByteArray name = c.quoteString(database);
    const auto schemas =
        selectRows(c, "SELECT SCHEMA_NAME FROM information_schema.schemata WHERE SCHEMA_NAME = " + name);
    if (schemas.empty() || schemas.front().value(0) != database) {
        c.exec(schema::createDatabaseSql(database));
    } else {
        const auto tables = selectRows(c,
                                       "SELECT TABLE_NAME, TABLE_COLLATION FROM information_schema.tables "
                                       "WHERE TABLE_TYPE = 'BASE TABLE' "
                                       "AND TABLE_SCHEMA = " +
                                           name);
        const QString latin2 = QLatin1String(schema::kCollation);
        for (const QStringList& table : tables) {
            const QString from = quoteIdentifier(database) + u'.' + quoteIdentifier(table[0]);
            if (!selectRows(c, ("SELECT 1 FROM " + from + " LIMIT 1").toUtf8()).empty())
                throw BackupError(
                    QStringLiteral("A(z) „%1” adatbázis nem üres (a(z) %2 táblában adatok vannak), "
                                   "a mentés csak üres vagy új adatbázisba tölthető vissza !")
                        .arg(database, table[0]));
        }
        // A table of the program as another tool made it: Hungarian order and search would be lost.
        const auto columns = selectRows(c,
                                        "SELECT TABLE_NAME, COLLATION_NAME FROM information_schema.columns "
                                        "WHERE COLLATION_NAME IS NOT NULL "
                                        "AND TABLE_SCHEMA = " +
                                            name);
        auto refuse = [&](const QString& table, const QString& collation) {
            throw BackupError(
                QStringLiteral("A(z) „%1” adatbázis %2 táblája %3 rendezésű, nem %4, mint a program "
                               "táblái: a mentés ide nem tölthető vissza (a táblát törölve vagy új "
                               "adatbázisba igen) !")
                    .arg(database, table, collation, latin2));
        };
        for (const auto& t : schema::tables()) {
            for (const QStringList& table : tables)
                if (table[0] == t.name && table[1] != latin2) refuse(t.name, table[1]);
            for (const QStringList& column : columns)
                if (column[0] == t.name && column[1] != latin2) refuse(t.name, column[1]);
        }
    }
    for (const auto& t : schema::tables()) c.exec(createIfNotExists(t, database));
}

// Removes from database the rows that a restore wrote (written: by table, as formats() holds
// them), and nothing else: rows that other workstations stored meanwhile stay.
void removeWritten(Connection& c, const QString& database, const std::vector<WrittenKeys>& written,
                   const Progress& progress) {
    const auto& fs = formats();
    qint64 total = 0, done = 0;
    for (const auto& w : written) total += w.count();
    const QString what = QStringLiteral("Visszatöltött sorok törlése");
    for (size_t t = 0; t < fs.size(); ++t) {
        const QByteArray start = "DELETE FROM " + qualified(database, *fs[t].table) + " WHERE ";
        QByteArray sql;
        qint64 keys = 0;
        int runs = 0;
        auto flush = [&] {
            if (runs == 0) return;
            c.exec(QString::fromUtf8(sql));
            done += keys;
            if (progress) progress(what, done, total);
            sql.clear();
            keys = 0;
            runs = 0;
        };
        for (auto [from, to] : written[t].runs()) {
            for (qint64 lo = from; lo <= to;) {
                const qint64 hi = std::min<qint64>(to, lo + (kRemoveKeys - keys) - 1);
                sql += (runs == 0 ? start : QByteArray(" OR ")) + "`AZ` BETWEEN " + QByteArray::number(lo) +
                       " AND " + QByteArray::number(hi);
                keys += hi - lo + 1;
                ++runs;
                if (keys >= kRemoveKeys || runs >= kRemoveRuns) flush();
                lo = hi + 1;
            }
        }
        flush();
    }
}

QString why(const std::exception& e) {
    if (const auto* b = dynamic_cast<const BackupError*>(&e)) return b->message();
    if (const auto* d = dynamic_cast<const DbError*>(&e)) return d->message();
    return QString::fromUtf8(e.what());
}

}  // namespace

std::optional<QString> databaseNameProblem(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("Adatbázis név nincs megadva !");
    if (name.back().isSpace()) return QStringLiteral("Az adatbázis neve nem végződhet szóközzel !");
    if (name.toUcs4().size() > kNameLength)
        return QStringLiteral("Az adatbázis neve legfeljebb %1 karakter lehet !").arg(kNameLength);
    // The server keeps names in a character set of the basic plane only, and without a 0.
    for (const char32_t c : name.toUcs4())
        if (c > 0xFFFF || c == 0)
            return QStringLiteral("Az adatbázis neve nem tartalmazhat ilyen karaktert: „%1” !")
                .arg(c == 0 ? QStringLiteral("\\0") : QString::fromUcs4(&c, 1));
    for (const char* system : {"information_schema", "performance_schema", "mysql", "sys"})
        if (name.compare(QLatin1String(system), Qt::CaseInsensitive) == 0)
            return QStringLiteral("A(z) „%1” a szerver saját adatbázisa, ebbe nem tölthető vissza mentés !")
                .arg(name);
    return std::nullopt;
}

Outcome restoreBackup(Connection& connection, const QString& path, const QString& database,
                      const Progress& progress) {
    if (const auto problem = databaseNameProblem(database)) throw BackupError(*problem);
    // The whole file first: nothing is written from a file that is not a whole, unaltered backup.
    const QString checking = QStringLiteral("Mentés ellenőrzése: %1").arg(fileName(path));
    const qint64 size = QFileInfo(path).size();
    Outcome checked = readBackupFile(path, {}, [&](int, qint64 position, qint64) {
        return !progress || progress(checking, position, 2 * size);
    });
    if (checked.cancelled) return checked;

    // The load's session: the statements as the file writes them.
    {
        const QString statement = QString::fromUtf8(kSqlMode.data(), qsizetype(kSqlMode.size() - 1));
        if (!connection.sessionStatements.contains(statement)) connection.sessionStatements << statement;
        connection.exec(statement);
    }
    prepareTarget(connection, database);

    const auto& fs = formats();
    std::vector<QByteArray> inserts;
    for (const Format& f : fs)
        inserts.push_back("INSERT INTO " + qualified(database, *f.table) + ' ' + f.columnList + " VALUES ");
    std::vector<WrittenKeys> written(fs.size());
    std::string text;
    QByteArray sql;
    auto load = [&](const Format& f, const std::vector<Token>& values, qint64) {
        const size_t table = size_t(&f - fs.data());
        const size_t n = f.kinds.size();
        auto keyAt = [&](size_t i) {
            std::int32_t key = 0;
            std::from_chars(values[i].text.data(), values[i].text.data() + values[i].text.size(), key);
            return key;
        };
        const std::int32_t firstKey = values.size() >= n ? keyAt(n - 1) : 0;
        // Every statement is the program's own: the table and columns from its definitions, each
        // value a NULL, a checked number or a string escaped again by the server's rules.
        connection.runUnit([&] {
            // After a lost COMMIT answer, the statement's first row tells whether it was stored.
            connection.storedWhen("SELECT 1 FROM " + qualified(database, *f.table) +
                                  " WHERE `AZ` = " + QByteArray::number(firstKey));
            MYSQL* h = connection.handle();
            sql = inserts[table];
            for (size_t i = 0; i < values.size(); ++i) {
                const size_t c = i % n;
                sql += c == 0 ? (i == 0 ? "(" : "),(") : ",";
                const Token& v = values[i];
                switch (v.type) {
                    case Token::Null:
                        sql += "NULL";
                        break;
                    case Token::Number:
                        sql.append(v.text.data(), qsizetype(v.text.size()));
                        break;
                    case Token::String: {
                        unescape(v.text, text);
                        const qsizetype at = sql.size();
                        sql.resize(at + qsizetype(text.size()) * 2 + 2);
                        char* p = sql.data() + at;
                        *p++ = '\'';
                        const unsigned long m =
                            h ? mysql_real_escape_string(h, p, text.data(), (unsigned long)text.size())
                              : mysql_escape_string(p, text.data(), (unsigned long)text.size());
                        p[m] = '\'';
                        sql.resize(at + qsizetype(m) + 2);
                        break;
                    }
                }
            }
            sql += ')';
            connection.execute(sql);
        });
        // Stored: these rows are the restore's own, to be removed again if it does not end well.
        for (size_t i = n - 1; i < values.size(); i += n) written[table].add(keyAt(i));
    };
    auto removal = [&](const QString& how) {
        try {
            removeWritten(connection, database, written, progress);
        } catch (const DbError& again) {
            throw BackupError(
                QStringLiteral("%1\nA(z) „%2” adatbázis tábláiban visszatöltött sorok maradhattak (%3) !")
                    .arg(how, database, again.message()));
        }
    };
    Outcome loaded;
    try {
        int current = -1;
        QString what;
        loaded = readBackupFile(path, load, [&](int table, qint64 position, qint64) {
            if (table != current && table >= 0) {
                current = table;
                what = QStringLiteral("Visszatöltés: %1 tábla").arg(fs[size_t(table)].table->name);
            }
            return !progress || progress(what, size + position, 2 * size);
        });
    } catch (const std::exception& e) {
        const QString failed = QStringLiteral("Adatbázis visszatöltése nem sikerült !\n%1").arg(why(e));
        removal(failed);
        throw BackupError(QStringLiteral("%1\nA(z) „%2” adatbázisba visszatöltött sorokat töröltük.")
                              .arg(failed, database));
    }
    if (loaded.cancelled) {
        removal(QStringLiteral("Adatbázis visszatöltése megszakítva !"));
        return loaded;
    }
    // The journal of the database restored into tells of the restore, in one entry.
    QByteArray tables;
    for (const TableRows& t : loaded.tables) {
        if (!tables.isEmpty()) tables += ',';
        tables += jsonString(t.table) + ':' + QByteArray::number(t.rows);
    }
    const QByteArray data = "{\"fájl\":" + jsonString(fileName(path)) + ",\"táblák\":{" + tables + "}}";
    try {
        connection.runUnit([&] {
            const QByteArray journalTable = qualified(database, schema::journalTable());
            connection.storedWhen("SELECT 1 FROM " + journalTable + " WHERE `EGYSEG` = " +
                                  connection.quoteUtf8(connection.unitId().toStdString()) + " LIMIT 1");
            connection.execute("INSERT INTO " + journalTable +
                               " (`IDO`,`FIOK`,`GEP`,`EGYSEG`,`TABLA`,`KULCS`,`MUVELET`,`ADATOK`) VALUES "
                               "(NOW(6),CONVERT(CURRENT_USER() USING latin2)," +
                               connection.quoteString(connection.workstation) + ',' +
                               connection.quoteUtf8(connection.unitId().toStdString()) + ",NULL,NULL," +
                               connection.quoteString(journal::kRestore) + ',' +
                               connection.quoteUtf8(data.toStdString()) + ')');
        });
    } catch (const std::exception& e) {
        const QString failed = QStringLiteral("Adatbázis visszatöltése nem sikerült !\n%1").arg(why(e));
        removal(failed);
        throw BackupError(QStringLiteral("%1\nA(z) „%2” adatbázisba visszatöltött sorokat töröltük.")
                              .arg(failed, database));
    }
    return loaded;
}

}  // namespace zormina::backup
