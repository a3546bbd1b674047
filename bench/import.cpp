// Importing base costs from a text file through the register's import (file reading, decoding,
// field split, number fields, batched store, the rows joining the open table), against LOAD DATA
// LOCAL INFILE of the same rows into a fresh table by the mariadb client. Prints the time ratio.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "bench_support.h"
#include "connection.h"
#include "data_module.h"
#include "dialogs.h"
#include "input_rules.h"
#include "schema.h"
#include "text_import.h"

using namespace zormina;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const auto server = bench::Server::fromEnv();
    const QString dbName = "bench_import";
    QTemporaryDir tmp;
    bench::useWorkFolder(tmp);
    bench::freshDatabase(server, dbName, {"Bazisktg"});
    server.client(dbName, QStringLiteral("CREATE TABLE Loaded LIKE Bazisktg"));

    // The same rows twice: as a user's file (semicolons, decimal comma, a quoted field now and then)
    // and as LOAD DATA reads them (tabs, decimal point, the dates filled in).
    const QString today = todayText();
    QRandomGenerator r(42);
    QByteArray importText, loadText;
    for (int i = 0; i < rows; ++i) {
        QString name = bench::sampleName(r);
        const QString type = bench::sampleWord(r), category = bench::sampleWord(r), unit = "db";
        const QString net = bench::sampleAmount(r), vat = bench::sampleAmount(r), gross = bench::sampleAmount(r);
        auto comma = [](QString s) { return s.replace(u'.', u','); };
        const QString fileName = i % 10 == 0 ? u'"' + name + QStringLiteral("\";") : name + u';';
        importText += (fileName + QStringList{type, category, unit, comma(net), comma(vat), comma(gross)}.join(u';') +
                       QStringLiteral("\r\n"))
                          .toUtf8();
        loadText += (QStringList{name, type, category, unit, net, vat, gross, today, today}.join(u'\t') + u'\n').toUtf8();
    }
    const QString importPath = tmp.filePath("alapkoltsegek.csv");
    const QString loadPath = tmp.filePath("load.tsv");
    for (auto [path, bytes] : {std::pair{importPath, &importText}, std::pair{loadPath, &loadText}}) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(*bytes) != bytes->size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("%d lines, %.1f MB\n", rows, importText.size() / 1e6);

    TDM dm;
    Connection& c = *dm.UniConnection2;
    server.connect(c, dbName);
    Table& table = *dm.tbl_Bazisktg;
    auto* scripted = new ScriptedDialogs;
    setDialogs(std::unique_ptr<Dialogs>(scripted));

    const QString load = QStringLiteral(
        "TRUNCATE TABLE Loaded; LOAD DATA LOCAL INFILE '%1' INTO TABLE Loaded CHARACTER SET utf8mb4 "
        "(NEV, TIP, KAT, ME, EGYSAR, AFA, BREGYSAR, ARFRDAT, FELVDAT)")
                             .arg(loadPath);
    bench::Rounds rounds;
    for (int round = 0; round < bench::kRounds; ++round) {
        auto import = [&] {
            c.exec("TRUNCATE TABLE Bazisktg");
            table.close();
            table.open();
            scripted->clear();
            scripted->file(importPath);
            QElapsedTimer t;
            t.start();
            importTextFile(nullptr, baseCostImportLayout(), table);
            const double s = t.nsecsElapsed() / 1e9;
            if (scripted->texts(ScriptedDialogs::Kind::Message) != QStringList{importSummary({rows, 0})} ||
                table.recordCount() != rows) {
                std::fprintf(stderr, "import went wrong: %s, %d rows held\n",
                             qPrintable(scripted->texts().join(" / ")), table.recordCount());
                std::exit(1);
            }
            return s;
        };
        // Which of the two goes first changes from round to round.
        double program, loaded;
        if (round % 2 == 0) {
            loaded = server.client(dbName, load);
            program = import();
        } else {
            program = import();
            loaded = server.client(dbName, load);
        }
        rounds.add(program, loaded);
    }
    QByteArray same;
    // Row by row in the order of their keys (the keys themselves may leave gaps between batches).
    server.client(dbName,
                  "WITH b AS (SELECT ROW_NUMBER() OVER (ORDER BY AZ) n, NEV, TIP, KAT, ME, EGYSAR, AFA, BREGYSAR, "
                  "ARFRDAT, FELVDAT FROM Bazisktg), l AS (SELECT ROW_NUMBER() OVER (ORDER BY AZ) n, NEV, TIP, KAT, "
                  "ME, EGYSAR, AFA, BREGYSAR, ARFRDAT, FELVDAT FROM Loaded) SELECT COUNT(*) FROM b JOIN l ON l.n = b.n "
                  "AND l.NEV <=> b.NEV AND l.TIP <=> b.TIP AND l.KAT <=> b.KAT AND l.ME <=> b.ME AND l.EGYSAR <=> "
                  "b.EGYSAR AND l.AFA <=> b.AFA AND l.BREGYSAR <=> b.BREGYSAR AND l.ARFRDAT <=> b.ARFRDAT AND "
                  "l.FELVDAT <=> b.FELVDAT",
                  &same);
    std::printf("rows equal to LOAD DATA's: %s", same.split('\n').value(1).constData());
    std::printf("\n");
    rounds.print("import", "LOAD DATA LOCAL INFILE", 1.5);

    // Where the time goes: the lines read and split into rows, without the server.
    QElapsedTimer t;
    t.start();
    QFile f(importPath);
    f.open(QIODevice::ReadOnly);
    const QStringList lines = splitImportLines(decodeImportText(f.readAll()));
    int built = 0;
    for (const QString& line : lines) built += bool(buildImportRow(baseCostImportLayout(), splitImportFields(line), today));
    std::printf("of which reading and splitting %d lines: %.3f s\n", built, t.nsecsElapsed() / 1e9);

    c.disconnect();
    server.client({}, QStringLiteral("DROP DATABASE %1").arg(dbName));
    return 0;
}
