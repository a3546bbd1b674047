// Saving a long list as an Excel workbook: the base cost list over 1,000,000 rows of qry_Bazisktg
// (or the count given), against the PDF of the same list. Prints the seconds of each and the peak
// of the resident memory each adds to the program that holds the open list, and their ratios; and
// the same figures of the CSV file and of the preview paged to its last page, against the workbook.
//
// `bench_workbook [ROWS [xlsx]]`: with "xlsx", the workbook alone (the PDF of a million rows takes
// minutes).
//
// Each save runs in a process of its own (this program started again with "--save KIND"), which
// opens the list, then resets the kernel's high-water mark of its resident memory, saves, and
// reads the mark: so the figure is the save's own, whatever the opening of the list took.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "bench_support.h"
#include "connection.h"
#include "data_module.h"
#include "dialogs.h"
#include "report_preview.h"
#include "report_templates.h"

using namespace zormina;

namespace {

const QString kDatabase = QStringLiteral("bench_workbook");

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const char* key) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    return 0;
}

// Processor seconds of this process so far: on a busy machine a steadier figure than the clock's.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// Sets the high-water mark back to the memory resident now; false where the kernel does not allow it.
bool resetPeak() {
    QFile f("/proc/self/clear_refs");
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// The child: opens the list, saves it as kind ("xlsx", "csv" or "pdf") into path, or pages the
// preview to its end ("preview", the page count into path), and prints
// "seconds cpu-seconds peak-growth-MB resident-before-MB peak-reset rows".
int save(const QString& kind, const QString& path) {
    const auto server = bench::Server::fromEnv();
    QTemporaryDir tmp;
    bench::useWorkFolder(tmp);
    auto* scripted = new ScriptedDialogs;
    setDialogs(std::unique_ptr<Dialogs>(scripted));
    TDM dm;
    server.connect(*dm.UniConnection2, kDatabase);
    dm.qry_Bazisktg->setSql("Select * FROM Bazisktg ORDER By NEV");
    dm.qry_Bazisktg->open();
    TQuickReport39 report(&dm);
    if (kind == "pdf" || kind == "preview") {
        // Fonts and the painting machinery are paid once, as at the program's first print.
        TQuickReport38 warm;
        writePdf(tmp.filePath("warm.pdf"), warm.layout(), warm.title());
    }
    const bool reset = resetPeak();
    const long before = statusKb("VmRSS");
    QElapsedTimer t;
    t.start();
    const double cpu = cpuSeconds();
    bool ok = false;
    if (kind == "xlsx") {
        ok = report.writeXlsx(path);
    } else if (kind == "csv") {
        ok = report.writeCsv(path);
    } else if (kind == "preview") {
        // The preview, shown and paged to its last page: what it holds then.
        ReportPreview preview(report);
        ok = preview.finishLayout();
        if (ok) {
            QFile f(path);
            ok = f.open(QIODevice::WriteOnly) && f.write(QByteArray::number(preview.pageCount())) > 0;
        }
    } else {
        ok = report.writePdf(path);
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    const double cpuUsed = cpuSeconds() - cpu;
    const long peak = statusKb("VmHWM");
    if (!ok) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("%.3f %.3f %.1f %.1f %d %lld\n", seconds, cpuUsed, (peak - before) / 1024.0, before / 1024.0, int(reset),
                qint64(dm.qry_Bazisktg->recordCount()));
    return 0;
}

struct Figures {
    double seconds = 0, cpuSeconds = 0, peakMb = 0, residentMb = 0;
    bool peakReset = false;
    qint64 rows = 0;
    double fileMb = 0;
};

Figures runSave(const QString& kind, const QString& path) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {"--save", kind, path});
    p.waitForFinished(-1);
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (p.exitCode() != 0 || f.size() != 6) {
        std::fprintf(stderr, "the %s save failed\n", qPrintable(kind));
        std::exit(1);
    }
    return {f[0].toDouble(), f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), f[4] == "1", f[5].toLongLong(),
            QFile(path).size() / 1e6};
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--save") == 0)
        return save(QString::fromLatin1(argv[2]), QString::fromLocal8Bit(argv[3]));
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const auto server = bench::Server::fromEnv();
    QTemporaryDir tmp;
    bench::freshDatabase(server, kDatabase, {"Bazisktg"});
    QRandomGenerator r(42);
    server.client(
        kDatabase,
        bench::loadStatement(
            tmp, "Bazisktg", {"NEV", "TIP", "KAT", "ME", "EGYSAR", "AFA", "BREGYSAR", "ARFRDAT", "FELVDAT"},
            [&](int) {
                return QStringList{bench::sampleName(r),   bench::sampleWord(r),   bench::sampleWord(r),
                                   QStringLiteral("db"),   bench::sampleAmount(r), bench::sampleAmount(r),
                                   bench::sampleAmount(r), bench::sampleDate(r),   bench::sampleDate(r)};
            },
            rows));
    QFile::remove(tmp.filePath("Bazisktg.tsv"));

    const Figures xlsx = runSave("xlsx", tmp.filePath("lista.xlsx"));
    QFile::remove(tmp.filePath("lista.xlsx"));
    const Figures csv = runSave("csv", tmp.filePath("lista.csv"));
    QFile::remove(tmp.filePath("lista.csv"));
    const Figures preview = runSave("preview", tmp.filePath("oldalak.txt"));
    const bool withPdf = !(argc > 2 && std::strcmp(argv[2], "xlsx") == 0);
    Figures pdf;
    if (withPdf) {
        pdf = runSave("pdf", tmp.filePath("lista.pdf"));
        QFile::remove(tmp.filePath("lista.pdf"));
    }

    std::printf("base cost list of %lld rows (9 columns), held open: %.0f MB resident before saving\n", xlsx.rows,
                xlsx.residentMb);
    if (!xlsx.peakReset || (withPdf && !pdf.peakReset))
        std::printf("(the kernel did not reset the peak: the figures include opening the list)\n");
    auto line = [](const char* what, const Figures& f) {
        std::printf("%s: %.2f s (processor %.2f s), peak memory +%.1f MB, file %.1f MB\n", what, f.seconds,
                    f.cpuSeconds, f.peakMb, f.fileMb);
    };
    line("Excel workbook", xlsx);
    line("CSV file", csv);
    std::printf(
        "CSV against workbook: peak memory ratio %.2f (goal: at most 1, the CSV within a fixed few tens of "
        "MB as well)\n",
        csv.peakMb / std::max(xlsx.peakMb, 0.1));
    std::printf(
        "preview paged to its last page: %.2f s (processor %.2f s), peak memory +%.1f MB; against the "
        "workbook %.2f (goal: a fixed few tens of MB, as the workbook's)\n",
        preview.seconds, preview.cpuSeconds, preview.peakMb, preview.peakMb / std::max(xlsx.peakMb, 0.1));
    if (withPdf) {
        line("PDF", pdf);
        std::printf("workbook against PDF: time ratio %.3f (processor %.3f), peak memory ratio %.2f "
                "(goal: the workbook within a fixed few tens of MB)\n",
                    xlsx.seconds / pdf.seconds, xlsx.cpuSeconds / pdf.cpuSeconds,
                    xlsx.peakMb / std::max(pdf.peakMb, 0.1));
    }

    server.client({}, QStringLiteral("DROP DATABASE %1").arg(kDatabase));
    return 0;
}
