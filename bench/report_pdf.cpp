// Printing a long list: the base cost list over 10,000 rows of qry_Bazisktg. Prints the time until
// the preview shows its first page, the time to lay out every page, and the pages per second of
// writing the whole report into a PDF file (with the time to write the pages already laid out), and
// the time to save the list as an Excel workbook against saving it as CSV.
// A second argument keeps the PDF at that path.
#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>

#include "bench_support.h"
#include "connection.h"
#include "data_module.h"
#include "dialogs.h"
#include "report_preview.h"
#include "report_templates.h"
#include "schema.h"

using namespace zormina;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    const QString keep = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const auto server = bench::Server::fromEnv();
    const QString dbName = "bench_report";
    QTemporaryDir tmp;
    bench::useWorkFolder(tmp);
    bench::freshDatabase(server, dbName, {"Bazisktg"});

    QRandomGenerator r(42);
    server.client(
        dbName,
        bench::loadStatement(
            tmp, "Bazisktg", {"NEV", "TIP", "KAT", "ME", "EGYSAR", "AFA", "BREGYSAR", "ARFRDAT", "FELVDAT"},
            [&](int) {
                return QStringList{bench::sampleName(r),   bench::sampleWord(r),   bench::sampleWord(r),
                                   QStringLiteral("db"),   bench::sampleAmount(r), bench::sampleAmount(r),
                                   bench::sampleAmount(r), bench::sampleDate(r),   bench::sampleDate(r)};
            },
            rows));

    TDM dm;
    Connection& c = *dm.UniConnection2;
    server.connect(c, dbName);
    dm.qry_Bazisktg->setSql("Select * FROM Bazisktg ORDER By NEV");
    dm.qry_Bazisktg->open();
    auto* scripted = new ScriptedDialogs;
    setDialogs(std::unique_ptr<Dialogs>(scripted));

    TQuickReport39 report(&dm);
    // Fonts and the first use of the painting machinery are paid once, as at the program's first print.
    {
        TQuickReport38 warm;
        warm.layout();
        QImage img(10, 10, QImage::Format_RGB32);
        QPainter p(&img);
        paintPage(p, warm.layout()[0]);
    }

    double firstPage = 1e9, closing = 0;
    int pagesAtFirst = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        scripted->modal([&](QDialog* d) {
            auto* preview = static_cast<ReportPreview*>(d);
            preview->findChild<QWidget*>("PageView")->grab();  // the first page painted
            const double s = t.nsecsElapsed() / 1e9;
            if (s < firstPage) {
                firstPage = s;
                pagesAtFirst = preview->pageCount();
            }
            t.restart();
        });
        t.start();
        report.preview();
        closing = t.nsecsElapsed() / 1e9;  // laying out the rest as the preview closes
    }

    QElapsedTimer t;
    t.start();
    const auto pages = report.layout();
    const double layout = t.nsecsElapsed() / 1e9;

    const QString path = keep.isEmpty() ? tmp.filePath("lista.pdf") : keep;
    t.restart();
    if (!report.writePdf(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    const double pdf = t.nsecsElapsed() / 1e9;
    t.restart();
    writePdf(tmp.filePath("kesz.pdf"), pages, report.title());
    const double paintOnly = t.nsecsElapsed() / 1e9;

    std::printf("%d base costs, %d pages\n", rows, int(pages.size()));
    std::printf("preview: first page shown after %.3f s (goal < 0.5 s), %d page(s) laid out by then; the rest "
                "laid out on closing in %.3f s\n",
                firstPage, pagesAtFirst, closing);
    std::printf("layout of every page: %.3f s (%.0f pages/s)\n", layout, pages.size() / layout);
    std::printf("PDF, laid out and written page by page: %.2f s, %.0f pages/s, %.1f MB\n", pdf, pages.size() / pdf,
                QFile(path).size() / 1e6);
    std::printf("PDF of the pages already laid out: %.2f s, %.0f pages/s\n", paintOnly, pages.size() / paintOnly);

    // The table form: the workbook against the CSV file of the same rows, best of three.
    double xlsx = 1e9, csv = 1e9;
    for (int round = 0; round < 3; ++round) {
        t.restart();
        if (!report.writeXlsx(tmp.filePath("lista.xlsx"))) {
            std::fprintf(stderr, "cannot write the workbook\n");
            return 1;
        }
        xlsx = std::min(xlsx, t.nsecsElapsed() / 1e9);
        t.restart();
        report.writeCsv(tmp.filePath("lista.csv"));
        csv = std::min(csv, t.nsecsElapsed() / 1e9);
    }
    std::printf("Excel workbook of %d rows: %.3f s (goal < 1 s), %.1f times the CSV file's %.3f s, %.1f MB\n", rows,
                xlsx, xlsx / csv, csv, QFile(tmp.filePath("lista.xlsx")).size() / 1e6);

    c.disconnect();
    server.client({}, QStringLiteral("DROP DATABASE %1").arg(dbName));
    return 0;
}
