// Backup and restore of the whole database, 100,000 rows in each table of the program, side by side with the server's own tools: the backup against
// mariadb-dump of the same tables in one transaction (into a plain file, and through gzip as the
// backup is compressed), the restore against the mariadb client loading the same backup file
// (decompressed by zcat on the way). Prints the time ratios.
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <ctime>

#include "backup_file.h"
#include "bench_support.h"
#include "connection.h"

using namespace zormina;

namespace {

// A value of a column as a user would have typed it.
QString sampleValue(QRandomGenerator& r, const schema::Column& c) {
    // The type is tested before the name, so a REAL or FLOAT column gets an amount even if its
    // name ends in DAT.
    if (c.type == QLatin1String("REAL") || c.type == QLatin1String("FLOAT")) return bench::sampleAmount(r);
    if (c.name.endsWith(QLatin1String("DAT"))) return bench::sampleDate(r);
    if (c.type == QLatin1String("TEXT"))
        return bench::sampleName(r) + QStringLiteral(", ") + bench::sampleName(r);
    const int length = c.textLength();
    // Short columns get a word cut to fit: Alvállalkozó becomes Alvál in a column of 5 characters.
    return length < 30 ? bench::sampleWord(r).left(length) : bench::sampleName(r);
}

// Runs command through sh, so that pipes and redirections work, and returns the wall time in
// seconds, the start of the shell included. A nonzero exit code ends the whole benchmark.
double shell(const bench::Server& s, const QString& command) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The client tools read the password from here, which keeps it off the command line and out of
    // the error message above that prints the command.
    env.insert("MYSQL_PWD", s.password);
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start("sh", {"-c", command});
    p.waitForFinished(-1);
    const double seconds = t.nsecsElapsed() / 1e9;
    if (p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(command), p.readAllStandardError().constData());
        std::exit(1);
    }
    return seconds;
}

QString connectionArgs(const bench::Server& s) {
    return QStringLiteral("--no-defaults -h %1 -P %2 -u %3").arg(s.host).arg(s.port).arg(s.user);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const auto server = bench::Server::fromEnv();
    const QString source = "bench_backup", target = "bench_restore", clientTarget = "bench_restore_client";
    QTemporaryDir tmp;
    bench::freshDatabase(server, source);

    QStringList loads, tables;
    // A fixed seed gives the same sample data in every run with the same number of rows, so runs
    // can be compared.
    QRandomGenerator r(7);
    for (const schema::Table* t : backup::backupTables()) {
        tables << t->name;
        QStringList columns;
        for (const auto& c : t->columns) columns << c.name;
        // The cells must come in the order of the column list, so both loops walk t->columns.
        loads << bench::loadStatement(
            tmp, t->name, columns,
            [&](int) {
                QStringList v;
                for (const auto& c : t->columns) v << sampleValue(r, c);
                return v;
            },
            rows);
    }
    server.client(source, loads.join(QStringLiteral(";\n")));

    Connection c(QStringLiteral("bench"));
    server.connect(c, source);
    const QString file = tmp.filePath("zormina.sql.gz"), dumpFile = tmp.filePath("dump.sql"),
                  dumpGz = tmp.filePath("dump.sql.gz");
    // A single transaction and the same list of tables give the dump the same work as writeBackup.
    const QString dump =
        QStringLiteral("mariadb-dump %1 --default-character-set=utf8mb4 --single-transaction %2 %3")
            .arg(connectionArgs(server), source, tables.join(u' '));

    bench::Rounds backupPlain, backupGzip, restore;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        // Processor time of this process alone. The rest of the wall time is mostly spent waiting,
        // for the server or the disk.
        const std::clock_t cpu = std::clock();
        const backup::Outcome out = backup::writeBackup(c, file);
        const double program = t.nsecsElapsed() / 1e9;
        std::printf("  backup round %d: %.3f s, of it %.3f s on the program's processor time\n", round + 1,
                    program, double(std::clock() - cpu) / CLOCKS_PER_SEC);
        // A backup with too few or too many rows would make the time ratios meaningless, so the
        // run stops here.
        if (out.totalRows() != qint64(rows) * tables.size()) {
            std::fprintf(stderr, "backup wrote %lld rows\n", out.totalRows());
            return 1;
        }
        // The tools run right after the program in the same round, and the one backup time is set
        // against both dumps.
        backupPlain.add(program, shell(server, dump + " > " + dumpFile));
        backupGzip.add(program, shell(server, dump + " | gzip > " + dumpGz));

        // Both targets are dropped so that each round restores from nothing. Only clientTarget is
        // created again, because the mariadb client is given it as its default database;
        // restoreBackup gets target as a name, on a connection opened without a database.
        server.client({}, QStringLiteral("DROP DATABASE IF EXISTS %1; DROP DATABASE IF EXISTS %2; %3")
                              .arg(target, clientTarget, schema::createDatabaseSql(clientTarget)));
        Connection s(QStringLiteral("bench_restore"));
        server.connect(s, QString());
        t.restart();
        backup::restoreBackup(s, file, target);
        const double programRestore = t.nsecsElapsed() / 1e9;
        restore.add(
            programRestore,
            shell(server,
                  QStringLiteral("zcat %1 | mariadb %2 %3").arg(file, connectionArgs(server), clientTarget)));
    }
    // The sizes are those of the last round, as each round writes the same files again, in units
    // of 1,000,000 bytes.
    std::printf("%d rows in each of %lld tables; backup %.1f MB, mariadb-dump %.1f MB (%.1f MB through gzip)\n",
                rows, (long long)tables.size(), QFileInfo(file).size() / 1e6, QFileInfo(dumpFile).size() / 1e6,
                QFileInfo(dumpGz).size() / 1e6);
    // 1.5 is only printed as the goal beside the ratio; a slower result does not change the exit
    // code.
    backupPlain.print("backup", "mariadb-dump", 1.5);
    backupGzip.print("backup", "mariadb-dump | gzip", 1.5);
    restore.print("restore", "zcat | mariadb", 1.5);

    QByteArray a, b;
    // The checksums of one table in the source and in both restored databases are printed for the
    // reader to compare; the program does not compare them itself.
    server.client(
        {},
        QStringLiteral("CHECKSUM TABLE %1.PROJKTG, %2.PROJKTG, %3.PROJKTG").arg(source, target, clientTarget),
        &a);
    std::printf("%s", a.constData());
    // A run that ends early leaves its databases behind, but the next one drops them before using
    // the names again.
    server.client({},
                  QStringLiteral("DROP DATABASE %1; DROP DATABASE %2; DROP DATABASE %3")
                      .arg(source, target, clientTarget),
                  &b);
    return 0;
}
