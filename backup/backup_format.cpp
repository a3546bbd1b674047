/*
 * Turns the schema's table list into ready-made pieces of SQL and per-column facts for writing and
 * reading backups, and holds small helpers for names and messages. The table formats are built on
 * first use and then shared, unchanged, for the life of the program. Both they and the plain table
 * list point into schema::tables(), so its elements must stay where they are.
 */
#include "backup_format.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

#include "backup_file.h"
#include "connection.h"

namespace zormina::backup {

namespace {

Kind kindOf(const schema::Column& c) {
    // REAL, FLOAT and INT must match the whole type, while DATETIME matches as a prefix, so
    // DATETIME(6) counts too. Any other spelling, even INT(11), falls through to Text.
    if (c.type.compare(QLatin1String("REAL"), Qt::CaseInsensitive) == 0) return Kind::Real;
    if (c.type.compare(QLatin1String("FLOAT"), Qt::CaseInsensitive) == 0) return Kind::Float;
    if (c.type.compare(QLatin1String("INT"), Qt::CaseInsensitive) == 0) return Kind::Integer;
    if (c.type.startsWith(QLatin1String("DATETIME"), Qt::CaseInsensitive)) return Kind::DateTime;
    return Kind::Text;
}

}  // namespace

const std::vector<Format>& formats() {
    static const std::vector<Format> all = [] {
        std::vector<Format> v;
        for (const schema::Table& t : schema::tables()) {
            Format f;
            f.table = &t;
            QStringList names, selected;
            // kinds, lengths, names and the select list grow in step, so one index means the same
            // column in each.
            for (const auto& c : t.columns) {
                const Kind k = kindOf(c);
                f.kinds.push_back(k);
                f.lengths.push_back(k == Kind::Text ? c.textLength() : 0);
                f.names.push_back(c.name);
                names << quoteIdentifier(c.name);
                // The server shows a single-precision value rounded to six digits: read as a
                // double it comes whole, and goes back into the column as it was.
                selected << (k == Kind::Float ? names.last() + QStringLiteral(" + 0e0") : names.last());
            }
            // AZ is added by hand after the schema's columns. It has to come last, because ORDER
            // BY below takes names.last() as the key.
            f.kinds.push_back(Kind::Key);
            f.lengths.push_back(0);
            f.names.push_back(QStringLiteral("AZ"));
            names << quoteIdentifier(QStringLiteral("AZ"));
            selected << names.last();
            // The semicolon is added before the split so that it ends the last line, the one
            // createLine() swaps for form 1.
            for (const QString& line : (createIfNotExists(t) + u';').split(u'\n'))
                f.create.push_back(line.toStdString());
            f.columnList = '(' + names.join(u',').toUtf8() + ')';
            f.insertPrefix =
                ("INSERT INTO " + quoteIdentifier(t.name).toUtf8() + ' ' + f.columnList + " VALUES ")
                    .toStdString();
            f.select = ("SELECT " + selected.join(u',') + " FROM " + quoteIdentifier(t.name) + " ORDER BY " +
                        names.last())
                           .toUtf8();
            v.push_back(std::move(f));
        }
        return v;
    }();
    return all;
}

QString createIfNotExists(const schema::Table& t, const QString& database) {
    QString sql = schema::createTableSql(t, database);
    // Inserts at offset 12, right behind CREATE TABLE, so the statement from the schema must begin
    // with exactly those words.
    sql.insert(int(qstrlen("CREATE TABLE")), QLatin1String(" IF NOT EXISTS"));
    return sql;
}

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

QString notABackup(const QString& name, qint64 line, const QString& why) {
    return line > 0
               ? QStringLiteral("A(z) %1 nem Zormina adatbázis mentés, vagy sérült (%2. sor: %3) !")
                     .arg(name)
                     .arg(line)
                     .arg(why)
               : QStringLiteral("A(z) %1 nem Zormina adatbázis mentés, vagy sérült (%2) !").arg(name, why);
}

BackupError::BackupError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

qint64 Outcome::totalRows() const {
    qint64 n = 0;
    for (const auto& t : tables) n += t.rows;
    return n;
}

const std::vector<const schema::Table*>& backupTables() {
    static const std::vector<const schema::Table*> t = [] {
        std::vector<const schema::Table*> v;
        for (const auto& table : schema::tables()) v.push_back(&table);
        return v;
    }();
    return t;
}

QString suggestedFileName(const QString& database, const QDateTime& when) {
    QString name = database;
    // Replaces one character for one, so a/b at 23:05 on 2026-12-16 gives
    // zormina-a_b-2026.12.16-2305.sql.gz.
    for (QChar& c : name)
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c)) c = u'_';
    return QStringLiteral("zormina-%1-%2.sql.gz").arg(name, when.toString(QStringLiteral("yyyy.MM.dd-HHmm")));
}

}  // namespace zormina::backup
