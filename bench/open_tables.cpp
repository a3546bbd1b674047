// Opening the eleven server tables of the data module, against the mariadb client reading the same
// rows. Prints the time ratio and the memory held per 100,000 rows against the bytes on the wire.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

#include "bench_support.h"
#include "connection.h"
#include "data_module.h"
#include "schema.h"

using namespace zormina;

namespace {

// The resident memory of this process in kB, from Linux's /proc. A line "VmRSS:   12345 kB" loses
// its 6-character label, is trimmed and cut at the space, leaving 12345. Gives 0 when the file or
// the line is not there.
long rssKb() {
    QFile f("/proc/self/status");
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// The first test that fits decides, so their order matters: a number type wins over any name, and
// a name ending in DAT gets a date even in a TEXT column.
QString cellFor(const schema::Column& c, QRandomGenerator& r) {
    if (c.type == "REAL" || c.type == "FLOAT") return bench::sampleAmount(r);
    if (c.name.endsWith("DAT")) return bench::sampleDate(r);
    if (c.type == "TEXT") return QStringLiteral("Megjegyzés a tételhez: ") + bench::sampleName(r);
    if (c.name == "NEV" || c.name == "PROJNEV" || c.name == "TARGY" || c.name == "HELYSZIN") return bench::sampleName(r);
    if (c.name == "ME" || c.name == "MEGYSEG") return QStringLiteral("db");
    return bench::sampleWord(r);
}

// The server's count of bytes sent on this connection alone, so what the mariadb client reads does
// not enter it. It only grows, so callers take the difference of two readings. The value is the
// second cell of the row, copied with its length because a string_view need not end in a zero.
qint64 bytesSent(Connection& c) {
    qint64 v = 0;
    c.select("SHOW SESSION STATUS LIKE 'Bytes_sent'", [](const std::vector<FieldDef>&) {},
             [&](const std::string_view* cells, const bool*) { v = QByteArray(cells[1].data(), qsizetype(cells[1].size())).toLongLong(); });
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const auto server = bench::Server::fromEnv();
    const QString dbName = "bench_open";
    QTemporaryDir tmp;
    bench::useWorkFolder(tmp);
    bench::freshDatabase(server, dbName);

    // Fill the eleven tables through LOAD DATA from generated files.
    QRandomGenerator r(42);
    TDM dm;
    QStringList loads;
    for (Table* t : dm.serverTables()) {
        // Used without a check: each server table of the data module must be known to the schema.
        const auto* def = schema::findTable(t->tableName());
        QStringList names;
        // The names and the cells below both walk def->columns, which keeps each value under its
        // own column.
        for (const auto& c : def->columns) names << c.name;
        loads << bench::loadStatement(
            tmp, def->name, names,
            [&](int) {
                QStringList cells;
                for (const auto& c : def->columns) cells << cellFor(c, r);
                return cells;
            },
            rows);
    }
    // All tables are loaded in one run of the client. The generated files lie in tmp, which must
    // still exist here.
    double fill = server.client(dbName, loads.join(";\n"));
    std::printf("filled %d tables x %d rows in %.1f s\n", int(dm.serverTables().size()), rows, fill);

    QStringList selects;
    for (Table* t : dm.serverTables()) selects << QStringLiteral("SELECT * FROM %1").arg(t->tableName());
    const QString selectAll = selects.join(";\n");

    Connection& c = *dm.UniConnection2;
    server.connect(c, dbName);

    bench::Rounds rounds;
    long rssBefore = 0, rssAfter = 0;
    qint64 wire = 0;
    size_t held = 0;
    for (int round = 0; round < bench::kRounds; ++round) {
        auto openAll = [&] {
            // Closed before the clock starts, so that every round reads all rows from the server
            // again.
            for (Table* t : dm.serverTables()) t->close();
            // Memory is compared in the first round only. Later the process may still keep pages
            // freed by closing the tables, and the growth would look too small.
            if (round == 0) rssBefore = rssKb();
            // Read before the timer starts, as the second reading comes after the time is taken,
            // so neither query counts as opening.
            qint64 b0 = bytesSent(c);
            QElapsedTimer timer;
            timer.start();
            for (Table* t : dm.serverTables()) t->open();
            const double s = timer.nsecsElapsed() / 1e9;
            if (round == 0) rssAfter = rssKb();
            wire = bytesSent(c) - b0;
            // Set back in each round; otherwise the sum would grow with the rounds while wire
            // holds only the last one.
            held = 0;
            for (Table* t : dm.serverTables()) held += t->memoryBytes();
            return s;
        };
        // Which of the two goes first changes from round to round.
        double program, client;
        if (round % 2 == 0) {
            client = server.client(dbName, selectAll);
            program = openAll();
        } else {
            program = openAll();
            client = server.client(dbName, selectAll);
        }
        rounds.add(program, client);
    }
    // Turns a total over all tables into a figure per 100,000 rows. With 100,000 rows in each of
    // eleven tables the factor is 1/11, so 220 MB on the wire prints as 20 MB. The ratios compare
    // two totals and need no factor.
    const double per100k = 100000.0 / (double(rows) * dm.serverTables().size());
    rounds.print("open all eleven tables", "mariadb client", 1.0);
    std::printf("per 100,000 rows: wire %.1f MB, held %.1f MB (ratio %.2f), RSS growth %.1f MB (ratio %.2f); goal <= 1.5\n",
                wire * per100k / 1e6, held * per100k / 1e6, double(held) / double(wire),
                (rssAfter - rssBefore) * 1024.0 * per100k / 1e6, (rssAfter - rssBefore) * 1024.0 / double(wire));
    // Where the time goes: reading the rows alone, without the client-side sort (best of the rounds).
    for (Table* t : dm.serverTables()) t->setSortFields({});
    // Larger than any real time, so the first round always replaces it. The sort fields stay empty
    // from here on, which is why this part must follow the sorted rounds.
    double unsorted = 1e9;
    for (int round = 0; round < bench::kRounds; ++round) {
        for (Table* t : dm.serverTables()) t->close();
        QElapsedTimer timer;
        timer.start();
        for (Table* t : dm.serverTables()) t->open();
        unsorted = std::min(unsorted, timer.nsecsElapsed() / 1e9);
    }
    // The gap between this and the program's best time above is roughly what sorting costs.
    std::printf("of which reading without sorting: best %.3f s (ratio to the client's best %.2f)\n", unsorted,
                unsorted / bench::Rounds::best(rounds.reference));
    // The program's own connection is given up before its database is dropped.
    c.disconnect();
    server.client({}, QStringLiteral("DROP DATABASE %1").arg(dbName));
    return 0;
}
