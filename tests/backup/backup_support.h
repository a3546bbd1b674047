// What the backup tests share: the files as text, the checksums of a database, the mariadb client.
#pragma once

#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "backup_file.h"
#include "connection.h"
#include "testdb.h"

namespace zormina::test {

// The text of a gzip file.
inline QByteArray gunzip(const QString& path) {
    gzFile f = gzopen(QFile::encodeName(path).constData(), "rb");
    if (!f) qFatal("cannot open %s", qPrintable(path));
    QByteArray out;
    char buf[1 << 16];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, n);
    gzclose(f);
    return out;
}

inline void gzip(const QString& path, const QByteArray& text) {
    gzFile f = gzopen(QFile::encodeName(path).constData(), "wb");
    if (!f) qFatal("cannot write %s", qPrintable(path));
    gzwrite(f, text.constData(), unsigned(text.size()));
    gzclose(f);
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

// CHECKSUM TABLE of every table of a backup in database, and the number of its rows, read on db's
// connection.
inline QMap<QString, QString> checksums(TestDb& db, const QString& database) {
    QMap<QString, QString> sums;
    for (const schema::Table* t : backup::backupTables()) {
        const QString name = quoteIdentifier(database) + u'.' + quoteIdentifier(t->name);
        QSqlQuery q = db.run(QStringLiteral("CHECKSUM TABLE %1").arg(name));
        q.next();
        sums[t->name] = q.value(1).toString() + QStringLiteral(" / ") +
                        db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(name)).toString();
    }
    return sums;
}

// The restore's own entry in the journal of database: there once, naming the file; then taken away,
// so that the tables compare with the ones the backup was made of.
inline void takeRestoreEntry(TestDb& db, const QString& database, const QString& file) {
    const QString journal = quoteIdentifier(database) + QStringLiteral(".`Naplo`");
    const QStringList entries =
        db.column(QStringLiteral("SELECT CONCAT_WS('|', IFNULL(TABLA, '-'), IFNULL(KULCS, '-'), ADATOK) FROM %1 "
                                 "WHERE MUVELET = 'visszatöltés'")
                      .arg(journal));
    QCOMPARE(entries.size(), 1);
    QVERIFY2(entries[0].startsWith(QStringLiteral("-|-|{\"fájl\":\"%1\",\"táblák\":{\"Ktgkat\":").arg(file)),
             qPrintable(entries[0]));
    db.run(QStringLiteral("DELETE FROM %1 WHERE MUVELET = 'visszatöltés'").arg(journal));
}

inline qint64 rowsIn(TestDb& db, const QString& database) {
    qint64 n = 0;
    for (const schema::Table* t : backup::backupTables())
        n += db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1.%2")
                           .arg(quoteIdentifier(database), quoteIdentifier(t->name)))
                 .toLongLong();
    return n;
}

inline bool databaseExists(TestDb& db, const QString& database) {
    return db.scalar("SELECT COUNT(*) FROM information_schema.schemata WHERE SCHEMA_NAME = ?", {database})
               .toInt() == 1;
}

// Loads a plain SQL file into database with the mariadb client; returns its error output (empty
// when it went through).
inline QString loadWithClient(const QString& database, const QString& sqlFile) {
    const auto& s = TestServer::get();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MYSQL_PWD", s.password);
    p.setProcessEnvironment(env);
    p.setStandardInputFile(sqlFile);
    p.start("mariadb",
            {"--no-defaults", "-h", s.host, "-P", QString::number(s.port), "-u", s.user, database});
    if (!p.waitForFinished(120000)) return QStringLiteral("mariadb did not finish");
    return p.exitCode() == 0 ? QString()
                             : QString::fromUtf8(p.readAllStandardError()) + QStringLiteral(" (exit)");
}

// Many rows in the cost ledger (and a few in each other table), so that a backup or a restore lasts.
inline void seedMany(TestDb& db, int rows) {
    db.run(
        QStringLiteral(
            "INSERT INTO PROJKTG (PROJNEV, NEV, TIP, KAT, ME, MENNY, EGYSAR, AFA, BRAR, FELHDAT, RDAT, "
            "LEIRAS) "
            "SELECT CONCAT('Projekt ', seq MOD 97), CONCAT('Költség ', MD5(seq)), 'Anyag', 'Építés', 'db', "
            "seq MOD 13, seq / 7e0, seq / 11e0, seq / 3e0, '2024.05.06', '2024.05.07', "
            "CONCAT(MD5(seq), SHA1(seq), MD5(seq * 7), SHA1(seq * 3)) FROM seq_1_to_%1")
            .arg(rows));
    for (const schema::Table* t : backup::backupTables()) {
        if (t->name == QLatin1String("PROJKTG") || t->name == QLatin1String("Tmp")) continue;
        // The first text column (the journal's first is its time).
        const schema::Column* text = &t->columns.front();
        for (const auto& c : t->columns)
            if (c.textLength() > 0) {
                text = &c;
                break;
            }
        db.run(QStringLiteral("INSERT INTO %1 (%2) SELECT CONCAT('Sor ', seq) FROM seq_1_to_50")
                   .arg(quoteIdentifier(t->name), quoteIdentifier(text->name)));
    }
}

}  // namespace zormina::test
