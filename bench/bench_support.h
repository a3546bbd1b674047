#pragma once
// Shared pieces of the benchmarks: the server of the run, Hungarian sample texts, the client.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "schema.h"

namespace bench {

struct Server {
    QString host, user, password;
    int port = 0;
    static Server fromEnv() {
        Server s;
        s.host = qEnvironmentVariable("ZORMINA_DB_HOST", "127.0.0.1");
        s.port = qEnvironmentVariableIntValue("ZORMINA_DB_PORT");
        s.user = qEnvironmentVariable("ZORMINA_DB_USER");
        s.password = qEnvironmentVariable("ZORMINA_DB_PASSWORD");
        return s;
    }
    QStringList clientArgs(const QString& database = {}) const {
        QStringList a{"--no-defaults", "-h", host, "-P", QString::number(port), "-u", user,
                      "--default-character-set=utf8mb4", "--local-infile=1"};
        if (!database.isEmpty()) a << database;
        return a;
    }
    // Points the program's connection at database on this server and connects it.
    template <typename Connection>
    void connect(Connection& c, const QString& database) const {
        c.server = host;
        c.port = port;
        c.username = user;
        c.password = password;
        c.database = database;
        c.connect();
    }
    // Runs the mariadb client; returns wall seconds. Output goes to /dev/null unless captured.
    double client(const QString& database, const QString& sql, QByteArray* out = nullptr) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MYSQL_PWD", password);
        p.setProcessEnvironment(env);
        if (!out) p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start("mariadb", clientArgs(database) << "--batch" << "-e" << sql);
        p.waitForFinished(-1);
        double s = t.nsecsElapsed() / 1e9;
        if (out) *out = p.readAllStandardOutput();
        if (p.exitCode() != 0) {
            std::fprintf(stderr, "mariadb failed: %s\n", p.readAllStandardError().constData());
            std::exit(1);
        }
        return s;
    }
};

// Rounds of a timed comparison: in each round the reference and the program run one after the
// other, so that both meet the same load of the machine; the ratio of each round is kept.
inline constexpr int kRounds = 5;

struct Rounds {
    std::vector<double> program, reference;
    void add(double programSeconds, double referenceSeconds) {
        program.push_back(programSeconds);
        reference.push_back(referenceSeconds);
    }
    static double median(std::vector<double> v) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    static double best(const std::vector<double>& v) {
        return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
    }
    std::vector<double> ratios() const {
        std::vector<double> r;
        for (size_t i = 0; i < program.size(); ++i) r.push_back(program[i] / reference[i]);
        return r;
    }
    // The program's and the reference's times (median and best), then the median of the rounds'
    // ratios with their range, and the best time against the best.
    void print(const char* what, const char* referenceName, double goal) const {
        const auto r = ratios();
        std::printf("%s: median %.3f s, best %.3f s; %s: median %.3f s, best %.3f s\n", what, median(program),
                    best(program), referenceName, median(reference), best(reference));
        std::printf("  ratio median %.2f (rounds %.2f .. %.2f), best against best %.2f (goal <= %.2f)\n", median(r),
                    *std::min_element(r.begin(), r.end()), *std::max_element(r.begin(), r.end()),
                    best(program) / best(reference), goal);
    }
};

// A fresh database of the given name on the server, holding the named tables (every table of the
// program when none is named).
inline void freshDatabase(const Server& server, const QString& name, const QStringList& tables = {}) {
    QStringList sql{QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name),
                    zormina::schema::createDatabaseSql(name), QStringLiteral("USE %1").arg(name)};
    for (const auto& t : zormina::schema::tables())
        if (tables.isEmpty() || tables.contains(t.name, Qt::CaseInsensitive) ||
            t.name == QLatin1String(zormina::schema::kJournalTable))
            sql << zormina::schema::createTableSql(t);
    server.client({}, sql.join(QStringLiteral(";\n")));
}

// A private working folder for the settings files of the program's pieces.
inline void useWorkFolder(const QTemporaryDir& dir) {
    qputenv("ZORMINA_INI", dir.filePath("zormina.ini").toUtf8());
    QDir::setCurrent(dir.path());
}

// Writes rows of tab-separated cells into a file of dir, and returns the LOAD DATA statement that
// reads it into the columns of table.
inline QString loadStatement(const QTemporaryDir& dir, const QString& table, const QStringList& columns,
                             const std::function<QStringList(int)>& row, int rows) {
    const QString path = dir.filePath(table + ".tsv");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    QTextStream out(&f);
    out.setEncoding(QStringConverter::Utf8);
    for (int i = 0; i < rows; ++i) out << row(i).join(u'\t') << u'\n';
    f.close();
    return QStringLiteral("LOAD DATA LOCAL INFILE '%1' INTO TABLE %2 CHARACTER SET utf8mb4 (%3)")
        .arg(path, table, columns.join(u','));
}

// Texts that look like what users type: building materials, works, places, Hungarian letters.
inline QString sampleName(QRandomGenerator& r) {
    static const char* a[] = {"Cement", "Tégla", "Homok", "Kavics", "Zsalukő", "Gipszkarton", "Csempe",
                              "Járólap", "Ablak", "Ajtó", "Festék", "Vakolat", "Szigetelés", "Csavar",
                              "Gerenda", "Betonacél", "Tetőcserép", "Ereszcsatorna", "Villanyszerelés",
                              "Vízszerelés", "Kőműves munka", "Ácsmunka", "Burkolás", "Árvíztűrő fúró"};
    static const char* b[] = {"25 kg", "fehér", "szürke", "30x60", "műanyag", "fa", "öntött", "horganyzott",
                              "kültéri", "beltéri", "NA 110", "tölgy", "bükk", "I. osztály", "ragasztós"};
    return QString::fromUtf8(a[r.bounded(int(std::size(a)))]) + ' ' + QString::fromUtf8(b[r.bounded(int(std::size(b)))]) +
           ' ' + QString::number(r.bounded(100000));
}

inline QString sampleWord(QRandomGenerator& r) {
    static const char* w[] = {"Anyag", "Munkadíj", "Gépköltség", "Szállítás", "Alvállalkozó", "Építés",
                              "Felújítás", "Gépészet", "Villamosság", "Tetőfedés", "Kertépítés", "Bontás"};
    return QString::fromUtf8(w[r.bounded(int(std::size(w)))]);
}

inline QString sampleDate(QRandomGenerator& r) {
    return QStringLiteral("%1.%2.%3")
        .arg(2018 + r.bounded(8))
        .arg(1 + r.bounded(12), 2, 10, QLatin1Char('0'))
        .arg(1 + r.bounded(28), 2, 10, QLatin1Char('0'));
}

inline QString sampleAmount(QRandomGenerator& r) { return QString::number(r.bounded(1000000) / 100.0, 'f', 2); }

}  // namespace bench
