// The reports leaving the program: the modal preview and its buttons, the PDF it saves and prints
// (read back with pdftotext), the CSV form of the lists and its way back in through the import, the
// Excel workbook (read back with openpyxl), and "Mégse" in the middle of a long save or print.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScrollArea>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "commit_proxy.h"
#include "connection.h"
#include "long_task_hand.h"
#include "report_env.h"
#include "report_preview.h"
#include "report_templates.h"
#include "text_import.h"

using namespace zormina;
using namespace zormina::test;
using Kind = ScriptedDialogs::Kind;

namespace {

const QStringList kBaseCostColumns{"NEV", "TIP", "KAT", "ME", "EGYSAR", "AFA", "BREGYSAR", "ARFRDAT", "FELVDAT"};

QList<QVariantList> manyBaseCosts(int n) {
    QList<QVariantList> rows;
    for (int i = 1; i <= n; ++i)
        rows << QVariantList{QStringLiteral("Árvíztűrő tükörfúrógép %1").arg(i, 3, 10, QLatin1Char('0')), "Gép",
                             "Szerszám", "db", 1000 + i + 0.25, 270, 1270 + i + 0.25, "2024.01.10", "2024.01.02"};
    return rows;
}

// The words of each page of a PDF file, as pdftotext reads them in the pages' layout.
QList<QStringList> pdfWords(const QString& path) {
    QProcess p;
    p.start("pdftotext", {"-layout", "-enc", "UTF-8", path, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << "pdftotext failed:" << p.readAllStandardError();
        return {};
    }
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    QList<QStringList> words;
    for (const QString& page : pages) words << page.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    return words;
}

QList<QStringList> pageWords(const std::vector<Page>& pages) {
    QList<QStringList> words;
    for (const Page& p : pages) words << p.text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    return words;
}

template <typename T>
T* find(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no %s", name);
    return c;
}

// Base costs "Tétel 00001" … into the test's database, in one statement.
void seedManyBaseCosts(TestDb& db, int n) {
    db.run(QStringLiteral("INSERT INTO Bazisktg (NEV, TIP, KAT, ME, EGYSAR, AFA, BREGYSAR, ARFRDAT, FELVDAT) "
                          "SELECT CONCAT('Tétel ', LPAD(seq, 5, '0')), 'Gép', 'Szerszám', 'db', 1000 + seq, 270, "
                          "1270 + seq, '2024.01.10', '2024.01.02' FROM seq_1_to_%1")
               .arg(n));
}

// What a spreadsheet program reads from a workbook: the sheets, the document title, and of the
// first sheet the frozen cell, the column widths and every cell as [type, value, number format,
// bold], the type "n" for a number, "s" for a text and "f" for a formula; under "all" the same of
// every sheet. Texts are read as Excel reads them: "_xHHHH_" in a text is the character of that
// code (openpyxl leaves the sequence as it is).
QJsonObject readWorkbook(const QString& path) {
    static const char* script = R"(
import json, sys, openpyxl
from openpyxl.utils.escape import unescape
wb = openpyxl.load_workbook(sys.argv[1])
def value(v):
    return unescape(v) if isinstance(v, str) else v
def sheet(ws):
    rows = [[[c.data_type, value(c.value), c.number_format, bool(c.font.b)] for c in row] for row in ws.iter_rows()]
    widths = [ws.column_dimensions[openpyxl.utils.get_column_letter(i + 1)].width for i in range(ws.max_column)]
    return {"freeze": ws.freeze_panes, "widths": widths, "rows": rows}
sheets = [sheet(ws) for ws in wb.worksheets]
print(json.dumps(dict(sheets[0], sheets=wb.sheetnames, title=wb.properties.title, all=sheets)))
)";
    QProcess p;
    // Debian's own Python, where python3-openpyxl is installed.
    p.start("/usr/bin/python3", {"-c", script, path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << "openpyxl failed:" << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QJsonArray cell(const char* type, const QJsonValue& value, const char* format, bool bold = false) {
    return {QString::fromLatin1(type), value, QString::fromLatin1(format), bold};
}

// The message that says where a saved report went.
QString savedMessage(const QString& path) {
    return QStringLiteral("A mentés megtörtént !\n") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// A list of its own over a statement, one workbook column per field named.
struct StatementList {
    Query query;
    QuickReport report;
    StatementList(TDM& dm, const QString& title, const QString& sql, std::vector<CsvColumn> columns)
        : query(dm.UniConnection2), report(title) {
        query.setSql(sql);
        report.setDataset(&query);
        report.setCsvColumns(std::move(columns));
    }
};

// Sheets of at most n rows under their header while a test runs.
struct SheetRows {
    explicit SheetRows(qint64 n) { setWorkbookSheetRowsForTests(n); }
    ~SheetRows() { setWorkbookSheetRowsForTests(0); }
};

// Runs script in the report's preview.
void inPreview(ScriptedDialogs& dlg, QuickReport& r, const std::function<void(ReportPreview*)>& script) {
    bool ran = false;
    dlg.modal([&](QDialog* d) {
        auto* preview = qobject_cast<ReportPreview*>(d);
        QVERIFY(preview);
        ran = true;
        script(preview);
    });
    r.preview();
    QVERIFY(ran);
}

// Every base cost as stored, without the dates. A list prints an empty text and a missing one
// alike (the import stores it as empty text); a missing amount is spelled out.
QStringList baseCostRows(TestDb& db) {
    return db.column(
        "SELECT CONCAT_WS('|', IFNULL(NEV, ''), IFNULL(TIP, ''), IFNULL(KAT, ''), IFNULL(ME, ''), "
        "IFNULL(EGYSAR, 'NULL'), IFNULL(AFA, 'NULL'), IFNULL(BREGYSAR, 'NULL')) FROM Bazisktg ORDER BY NEV, AZ");
}

}  // namespace

class OutputTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void previewFitsThePageAndPagesThrough();
    void closingThePreviewEndsTheWalk();
    void longPreviewHoldsFewPagesAndShowsEachAsLaidOut_data();
    void longPreviewHoldsFewPagesAndShowsEachAsLaidOut();
    void previewLaysOutAgainWhenRowsCameMeanwhile();
    void previewGoesOnWhereTheServerWentAway();
    void previewLaysOutAgainWhenSubDetailRowsCameMeanwhile();
    void printedPagesAreLaidOutAnewWhenRowsCameInThePrintDialog();
    void pageRangePrintedAfterLastAndFirst();
    void closingTheProjectListEndsItsSubDetailsWalks();
    void emptyListPreviewSavesOnePage();
    void savedPdfHoldsThePagesTexts();
    void printedOnTheChosenPrinter();
    void saveOffersCsvForTheListsOnly_data();
    void saveOffersCsvForTheListsOnly();
    void listSavedAsCsv();
    void statisticsSavedAsCsv();
    void longListSavedAsCsvOverAnEarlierFile();
    void baseCostListAsCsvImportsIntoAnEmptyDatabase();
    void csvFieldsReadBackThroughTheImport();
    void unwritableFileIsReported();
    void listSavedAsWorkbook();
    void statisticsSavedAsWorkbook();
    void workbookTextsReadBackAsThemselves();
    void longListGoesOnOverFurtherSheets_data();
    void longListGoesOnOverFurtherSheets();
    void listOfExcelsRowsAndOneMore();
    void offeredFileName_data();
    void offeredFileName();
    void saveOffersTheNameInTheLastFolderAndSaysWhere();
    void pdfGivenUpInTheMiddleIsNotWritten();
    void tableFormGivenUpIsNotWritten_data();
    void tableFormGivenUpIsNotWritten();
    void printGivenUpInTheMiddleSendsNoMorePages();
    void printGivenUpWhileLayingOutPrintsNothing();

private:
    QTemporaryDir dir_;
};

void OutputTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
}

void OutputTest::previewFitsThePageAndPagesThrough() {
    ReportEnv env([](TestDb& db) { insertRows(db, "Bazisktg", kBaseCostColumns, manyBaseCosts(40)); });
    ReportEnv::openQuery(env.dm.qry_Bazisktg, "Select * FROM Bazisktg ORDER By NEV");
    ScriptedDialogsScope dlg;
    TQuickReport39 r(&env.dm);
    const auto pages = r.layout();
    QVERIFY(pages.size() >= 5);
    inPreview(*dlg, r, [&](ReportPreview* p) {
        QCOMPARE(p->windowTitle(), QStringLiteral("Nyomtatási kép: Bázis Költségek Listája"));
        // The whole page in view, as large as the room allows.
        auto* scroll = find<QScrollArea>(p, "ScrollArea");
        QWidget* view = find<QWidget>(p, "PageView");
        QVERIFY(p->fittingPage());
        QVERIFY(view->width() <= scroll->viewport()->width() && view->height() <= scroll->viewport()->height());
        QVERIFY(view->width() > scroll->viewport()->width() * 0.9 || view->height() > scroll->viewport()->height() * 0.9);
        QCOMPARE(p->currentPage(), 1);
        // The page shown is the laid-out page, painted: dark pixels where its title stands.
        QImage shot = view->grab().toImage();
        int dark = 0;
        for (int y = 0; y < shot.height() / 10; ++y)
            for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 128;
        QVERIFY(dark > 50);
        QCOMPARE(p->page(1).lines(), pages[0].lines());

        press(find<QToolButton>(p, "NextButton"));
        press(find<QToolButton>(p, "NextButton"));
        QCOMPARE(p->currentPage(), 3);
        QCOMPARE(p->page(3).lines(), pages[2].lines());
        QTest::keyClick(p, Qt::Key_PageUp);
        QCOMPARE(p->currentPage(), 2);
        press(find<QToolButton>(p, "LastButton"));
        QVERIFY(p->complete());
        QCOMPARE(p->currentPage(), int(pages.size()));
        QCOMPARE(find<QLabel>(p, "PageLabel")->text(), QStringLiteral("%1 / %1").arg(pages.size()));
        QVERIFY(!find<QToolButton>(p, "NextButton")->isEnabled());
        press(find<QToolButton>(p, "NextButton"));
        QCOMPARE(p->currentPage(), int(pages.size()));
        QCOMPARE(pageTexts(p->pages()), pageTexts(pages));
        press(find<QToolButton>(p, "FirstButton"));
        QCOMPARE(p->currentPage(), 1);
        // Zooming leaves the whole-page view; "Egész oldal" brings it back.
        const int fitted = view->width();
        press(find<QToolButton>(p, "ZoomInButton"));
        QVERIFY(!p->fittingPage());
        QVERIFY(view->width() > fitted);
        press(find<QToolButton>(p, "FitButton"));
        QCOMPARE(view->width(), fitted);
        press(find<QToolButton>(p, "CloseButton"));
        QVERIFY(!p->isVisible());
    });
}

void OutputTest::closingThePreviewEndsTheWalk() {
    ReportEnv env([](TestDb& db) { insertRows(db, "Bazisktg", kBaseCostColumns, manyBaseCosts(40)); });
    ReportEnv::openQuery(env.dm.qry_Bazisktg, "Select * FROM Bazisktg ORDER By NEV");
    ScriptedDialogsScope dlg;
    TQuickReport39 r(&env.dm);
    int pagesSeen = 0;
    inPreview(*dlg, r, [&](ReportPreview* p) { pagesSeen = p->pageCount(); });
    QVERIFY(pagesSeen >= 1);
    // Closed on the first page, the walk still went to the last row.
    QCOMPARE(env.dm.qry_Bazisktg->recNo(), 39);
    QVERIFY(env.dm.qry_Bazisktg->eof());
}

void OutputTest::longPreviewHoldsFewPagesAndShowsEachAsLaidOut_data() {
    QTest::addColumn<bool>("projects");
    QTest::newRow("base cost list") << false;
    QTest::newRow("projects with their costs") << true;
}

// A long report is paged through to its end and back in a preview that holds a few pages only: each
// page it shows, prints or saves is the one the report lays out, whether it was held or laid out
// again (with sub-details broken over pages), and the walk still ends on the last row.
void OutputTest::longPreviewHoldsFewPagesAndShowsEachAsLaidOut() {
    QFETCH(bool, projects);
    ReportEnv env([&](TestDb& db) {
        if (!projects) return seedManyBaseCosts(db, 2000);
        QList<QVariantList> rows, costs, work;
        for (int i = 0; i < 250; ++i) {
            const QString name = QStringLiteral("Projekt %1").arg(i, 3, 10, QChar(u'0'));
            rows.append({name, "Tárgy", "Út", "Makó", "2024.03.01", "2024.09.30", 3000});
            for (int k = 0; k < i % 7; ++k)
                costs.append({name, QStringLiteral("Költség %1").arg(k), "Anyag", "Beton", "m3", k + 1, 100,
                              27, 127 * (k + 1)});
            for (int k = 0; k < i % 4; ++k)
                work.append({name, QStringLiteral("Munka %1").arg(k), "Ács", "óra", 8, 4000, 32000});
        }
        insertRows(db, "Project", {"NEV", "TARGY", "TIP", "HELYSZIN", "TSTARTDAT", "TENDDAT", "TERVKTG"},
                   rows);
        insertRows(db, "PROJKTG", {"PROJNEV", "NEV", "TIP", "KAT", "ME", "MENNY", "EGYSAR", "AFA", "BRAR"},
                   costs);
        insertRows(db, "Projmiktg", {"PROJNEV", "NEV", "TIP", "MEGYSEG", "MENNY", "EGYSEGAR", "AR"}, work);
    });
    Dataset* walked;
    std::unique_ptr<QuickReport> r;
    if (projects) {
        ReportEnv::openQuery(env.dm.Qry_Project, "Select * FROM Project ORDER By NEV");
        env.dm.tbl_Projktg->setMasterLink(env.dm.Qry_Project, "NEV", "PROJNEV");
        env.dm.tbl_Projmiktg->setMasterLink(env.dm.Qry_Project, "NEV", "PROJNEV");
        r = std::make_unique<TQuickReport180>(&env.dm);
        walked = env.dm.Qry_Project;
    } else {
        ReportEnv::openQuery(env.dm.qry_Bazisktg, "Select * FROM Bazisktg ORDER By NEV");
        r = std::make_unique<TQuickReport39>(&env.dm);
        walked = env.dm.qry_Bazisktg;
    }
    const QStringList expected = pageTexts(r->layout());
    QVERIFY(expected.size() > 200);
    const int last = int(expected.size());
    ScriptedDialogsScope dlg;
    const QString path = dir_.filePath(projects ? "sok-projekt.pdf" : "sok-oldal.pdf");
    dlg->file(path);
    inPreview(*dlg, *r, [&](ReportPreview* p) {
        press(find<QToolButton>(p, "LastButton"));
        QVERIFY(p->complete());
        QCOMPARE(p->pageCount(), last);
        QVERIFY2(p->heldPages() <= 100, qPrintable(QString::number(p->heldPages())));
        for (int n : {last, last - 1, 1, 2, last / 2, last / 2 - 40, 17, 16, last / 2 + 1, 200}) {
            QCOMPARE(p->page(n).text(), expected[n - 1]);
            QVERIFY(p->heldPages() <= 100);
        }
        // Paging from a page no longer held: each page as laid out.
        p->showPage(100);
        for (int n = 100; n < 140; ++n) {
            QCOMPARE(p->currentPage(), n);
            QCOMPARE(p->page(n).text(), expected[n - 1]);
            QTest::keyClick(p, Qt::Key_PageDown);
        }
        QVERIFY(p->heldPages() <= 100);
        QCOMPARE(pageTexts(p->pages()), expected);
        press(find<QToolButton>(p, "SaveButton"));
    });
    QCOMPARE(dlg->texts(Kind::Message), QStringList{savedMessage(path)});
    QCOMPARE(pdfWords(path).size(), expected.size());
    QVERIFY(walked->eof());
    QCOMPARE(walked->recNo(), walked->recordCount() - 1);
}

// Another workstation's rows reach the list while its long preview is open (as the live view brings
// them): the pages shown from then on, printed or saved are laid out from the rows as they are now,
// and none is cut off or given twice.
void OutputTest::previewLaysOutAgainWhenRowsCameMeanwhile() {
    ReportEnv env([](TestDb& db) { seedManyBaseCosts(db, 2000); });
    ReportEnv::openQuery(env.dm.qry_Bazisktg, "Select * FROM Bazisktg ORDER By NEV");
    TQuickReport39 r(&env.dm);
    const int before = int(r.layout().size());
    ScriptedDialogsScope dlg;
    const QString path = dir_.filePath("kozben-jott.pdf");
    dlg->file(path);
    QStringList expected;
    inPreview(*dlg, r, [&](ReportPreview* p) {
        press(find<QToolButton>(p, "LastButton"));
        QCOMPARE(p->pageCount(), before);
        p->showPage(before / 2);
        // 200 rows that come first in the order, and the list's last row gone.
        env.db.run(
            "INSERT INTO Bazisktg (NEV, EGYSAR, ARFRDAT, FELVDAT) SELECT CONCAT('Elöl ', LPAD(seq, 3, '0')), "
            "seq, '2024.01.10', '2024.01.02' FROM seq_1_to_200");
        const QString lastKey = env.db.scalar("SELECT AZ FROM Bazisktg WHERE NEV = 'Tétel 02000'").toString();
        env.db.run("DELETE FROM Bazisktg WHERE NEV = 'Tétel 02000'");
        std::vector<qint64> keys;
        for (const QString& k : env.db.column("SELECT AZ FROM Bazisktg WHERE NEV LIKE 'Elöl%'"))
            keys.push_back(k.toLongLong());
        keys.push_back(lastKey.toLongLong());
        env.dm.qry_Bazisktg->takeChangedRows(keys);
        QCOMPARE(env.dm.qry_Bazisktg->recordCount(), 2199);
        press(find<QToolButton>(p, "LastButton"));
        QVERIFY(p->complete());
        QVERIFY(p->pageCount() > before);
        expected = pageTexts(p->pages());
        for (int n : {1, 2, before / 2, p->pageCount()}) QCOMPARE(p->page(n).text(), expected[n - 1]);
        QVERIFY(expected.first().contains(QStringLiteral("Elöl 001")));
        QVERIFY(expected.last().contains(QStringLiteral("Tétel 01999")));
        QVERIFY(!expected.join(u' ').contains(QStringLiteral("Tétel 02000")));
        press(find<QToolButton>(p, "SaveButton"));
    });
    QCOMPARE(dlg->texts(Kind::Message), QStringList{savedMessage(path)});
    const QList<QStringList> words = pdfWords(path);
    QCOMPARE(words.size(), expected.size());
    QVERIFY(words.last().contains(QStringLiteral("01999")));
    QCOMPARE(pageTexts(r.layout()), expected);
}

namespace {

// Projects "Projekt 000" … each with one cost: one page each.
void seedProjectsWithACost(TestDb& db, int n) {
    QList<QVariantList> rows, costs;
    for (int i = 0; i < n; ++i) {
        const QString name = QStringLiteral("Projekt %1").arg(i, 3, 10, QChar(u'0'));
        rows.append({name, "Tárgy", "Út", "Makó", "2024.03.01", "2024.09.30", 3000});
        costs.append({name, QStringLiteral("Költség 0"), "Anyag", "Beton", "m3", 1, 100, 27, 127});
    }
    insertRows(db, "Project", {"NEV", "TARGY", "TIP", "HELYSZIN", "TSTARTDAT", "TENDDAT", "TERVKTG"}, rows);
    insertRows(db, "PROJKTG", {"PROJNEV", "NEV", "TIP", "KAT", "ME", "MENNY", "EGYSAR", "AFA", "BRAR"},
               costs);
}

}  // namespace

// Costs of a project come from another workstation (as the live view brings them) while the project
// list's preview is open: its pages are laid out from the costs as they are now, as the report lays
// them out, and none is cut off.
// The server goes away while the preview lays out a long list whose rows it reads as it walks them:
// told; once the server is back, the pages go on where they stopped, each as the list laid out in
// one go has it, with every row and its own page number.
void OutputTest::previewGoesOnWhereTheServerWentAway() {
    TestDb db;
    db.createSchema();
    db.run(
        "INSERT INTO Project (NEV, TARGY) SELECT CONCAT('Projekt ', LPAD(seq, 4, '0')), "
        "CONCAT('Tárgy ', seq) FROM seq_1_to_1500");
    CommitProxy proxy(db.server().host, db.server().port);
    Connection conn("output_test_server_gone");
    db.configure(conn);
    conn.server = QStringLiteral("127.0.0.1");
    conn.port = proxy.port();
    conn.connect();
    Table t{&conn, "Project", {"NEV"}};
    t.open();
    QuickReport r(QStringLiteral("Projektek"));
    r.setDataset(&t);
    r.addBand(ReportBand::Type::Detail, 20).dataText(QRectF(0, 0, 300, 20), &t, QStringLiteral("TARGY"));
    r.addBand(ReportBand::Type::PageFooter, 20)
        .system(ReportItem::Kind::PageNumber, QRectF(0, 0, 100, 20), {}, Qt::AlignLeft);
    // Gone when the walk reaches the 300th row, past the rows read with the first pages.
    bool gone = false;
    connect(&t, &Dataset::currentChanged, this, [&](int row) {
        if (gone || row < 299) return;
        gone = true;
        proxy.setServerDown(true);
        db.run(QStringLiteral("KILL %1").arg(conn.threadId()));
    });
    const auto back = qScopeGuard([&] { proxy.setServerDown(false); });
    ScriptedDialogsScope dlg;
    int count = 0;
    qsizetype told = 0;
    QStringList shown;
    inPreview(*dlg, r, [&](ReportPreview* p) {
        // On to the last page, wherever the pages laid out meanwhile stopped: not while the server is
        // away, and told so (by the program's error box, where the error reaches it).
        QVERIFY(!runGuarded([&] { press(find<QToolButton>(p, "LastButton")); }));
        QVERIFY(gone);
        QVERIFY(!p->complete());
        told = dlg->texts(Kind::Error).size();
        QVERIFY(told > 0);
        proxy.setServerDown(false);
        press(find<QToolButton>(p, "LastButton"));
        QVERIFY(p->complete());
        count = p->pageCount();
        for (int n = 1; n <= count; ++n) shown << p->page(n).text();
    });
    QCOMPARE(dlg->texts(Kind::Error).size(), told);
    const QStringList expected = pageTexts(r.layout());
    QVERIFY(expected.size() > 20);
    QCOMPARE(count, int(expected.size()));
    for (int n = 1; n <= count; ++n) QCOMPARE(shown[n - 1], expected[n - 1]);
}

void OutputTest::previewLaysOutAgainWhenSubDetailRowsCameMeanwhile() {
    ReportEnv env([](TestDb& db) { seedProjectsWithACost(db, 60); });
    ReportEnv::openQuery(env.dm.Qry_Project, "Select * FROM Project ORDER By NEV");
    env.dm.tbl_Projktg->setMasterLink(env.dm.Qry_Project, "NEV", "PROJNEV");
    env.dm.tbl_Projmiktg->setMasterLink(env.dm.Qry_Project, "NEV", "PROJNEV");
    TQuickReport180 r(&env.dm);
    const int before = int(r.layout().size());
    QCOMPARE(before, 60);
    ScriptedDialogsScope dlg;
    const QString path = dir_.filePath("koltseg-jott.pdf");
    dlg->file(path);
    QStringList shown;
    int count = 0;
    inPreview(*dlg, r, [&](ReportPreview* p) {
        press(find<QToolButton>(p, "LastButton"));
        QCOMPARE(p->pageCount(), before);
        p->showPage(before / 2);
        // Twelve costs of the fifth project: it takes two pages now.
        env.db.run(
            "INSERT INTO PROJKTG (PROJNEV, NEV, TIP, KAT, ME, MENNY, EGYSAR, AFA, BRAR) SELECT 'Projekt "
            "004', "
            "CONCAT('Új költség ', LPAD(seq, 2, '0')), 'Anyag', 'Beton', 'm3', 1, 100, 27, 127 FROM "
            "seq_1_to_12");
        std::vector<qint64> keys;
        for (const QString& k : env.db.column("SELECT AZ FROM PROJKTG WHERE NEV LIKE 'Új költség%'"))
            keys.push_back(k.toLongLong());
        env.dm.tbl_Projktg->takeChangedRows(keys);
        press(find<QToolButton>(p, "LastButton"));
        count = p->pageCount();
        shown = pageTexts(p->pages());
        press(find<QToolButton>(p, "SaveButton"));
    });
    const QStringList expected = pageTexts(r.layout());
    QCOMPARE(expected.size(), before + 1);
    const QList<QStringList> words = pdfWords(path);
    QVERIFY(!words.isEmpty());
    QVERIFY2(words.last().contains(QStringLiteral("059")),
             qPrintable(QStringLiteral("%1 pages saved of %2, the last: %3")
                            .arg(words.size())
                            .arg(expected.size())
                            .arg(words.last().mid(0, 12).join(u' '))));
    QCOMPARE(count, expected.size());
    QCOMPARE(shown.size(), expected.size());
    QCOMPARE(shown, expected);
    QCOMPARE(pdfWords(path).size(), expected.size());
}

// Rows come (as the live view brings them) while the print dialog is open: the pages printed are
// those of the rows as they are now, with the list's last rows on its last page.
void OutputTest::printedPagesAreLaidOutAnewWhenRowsCameInThePrintDialog() {
    ReportEnv env([](TestDb& db) { seedManyBaseCosts(db, 2000); });
    ReportEnv::openQuery(env.dm.qry_Bazisktg, "Select * FROM Bazisktg ORDER By NEV");
    TQuickReport39 r(&env.dm);
    const int before = int(r.layout().size());
    ScriptedDialogsScope dlg;
    const QString path = dir_.filePath("kozben-nyomtatott.pdf");
    inPreview(*dlg, r, [&](ReportPreview* p) {
        dlg->modal([&](QDialog* d) {
            auto* printDialog = qobject_cast<QPrintDialog*>(d);
            QVERIFY(printDialog);
            env.db.run(
                "INSERT INTO Bazisktg (NEV, EGYSAR, ARFRDAT, FELVDAT) SELECT CONCAT('Elöl ', LPAD(seq, 3, "
                "'0')), "
                "seq, '2024.01.10', '2024.01.02' FROM seq_1_to_200");
            std::vector<qint64> keys;
            for (const QString& k : env.db.column("SELECT AZ FROM Bazisktg WHERE NEV LIKE 'Elöl%'"))
                keys.push_back(k.toLongLong());
            env.dm.qry_Bazisktg->takeChangedRows(keys);
            printDialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            printDialog->printer()->setOutputFileName(path);
            printDialog->done(QDialog::Accepted);
        });
        press(find<QToolButton>(p, "PrintButton"));
    });
    QCOMPARE(dlg->texts(Kind::Message), QStringList());
    const QStringList expected = pageTexts(r.layout());
    QVERIFY(int(expected.size()) > before);
    const QList<QStringList> words = pdfWords(path);
    QVERIFY(!words.isEmpty());
    QVERIFY2(words.last().contains(QStringLiteral("02000")),
             qPrintable(QStringLiteral("%1 pages printed of %2").arg(words.size()).arg(expected.size())));
    QCOMPARE(words.size(), expected.size());
}

// "Last", then "First", then a range of pages far from both printed: the pages the report lays out.
void OutputTest::pageRangePrintedAfterLastAndFirst() {
    ReportEnv env([](TestDb& db) { seedManyBaseCosts(db, 2000); });
    ReportEnv::openQuery(env.dm.qry_Bazisktg, "Select * FROM Bazisktg ORDER By NEV");
    TQuickReport39 r(&env.dm);
    const auto pages = r.layout();
    QVERIFY(pages.size() > 200);
    ScriptedDialogsScope dlg;
    const QString path = dir_.filePath("tartomany.pdf");
    inPreview(*dlg, r, [&](ReportPreview* p) {
        press(find<QToolButton>(p, "LastButton"));
        press(find<QToolButton>(p, "FirstButton"));
        dlg->modal([&](QDialog* d) {
            auto* printDialog = qobject_cast<QPrintDialog*>(d);
            QVERIFY(printDialog);
            printDialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            printDialog->printer()->setOutputFileName(path);
            printDialog->printer()->setPrintRange(QPrinter::PageRange);
            printDialog->printer()->setFromTo(100, 117);
            printDialog->done(QDialog::Accepted);
        });
        press(find<QToolButton>(p, "PrintButton"));
    });
    QCOMPARE(dlg->texts(Kind::Message), QStringList());
    const std::vector<Page> range(pages.begin() + 99, pages.begin() + 117);
    QCOMPARE(pdfWords(path), pageWords(range));
    QVERIFY(env.dm.qry_Bazisktg->eof());
    QCOMPARE(env.dm.qry_Bazisktg->recNo(), 1999);
}

// Closed on its first page, the project list leaves the projects and their costs where its whole
// walk leaves them.
void OutputTest::closingTheProjectListEndsItsSubDetailsWalks() {
    ReportEnv env([](TestDb& db) {
        db.run(
            "INSERT INTO Project (NEV, TARGY) SELECT CONCAT('Projekt ', LPAD(seq, 4, '0')), 'Tárgy' "
            "FROM seq_1_to_3000");
        db.run(
            "INSERT INTO PROJKTG (PROJNEV, NEV) SELECT CONCAT('Projekt ', LPAD(seq, 4, '0')), 'Költség' "
            "FROM seq_1_to_3000");
        db.run(
            "INSERT INTO PROJKTG (PROJNEV, NEV) VALUES ('Projekt 3000', 'Második'), ('Projekt 3000', "
            "'Harmadik')");
        db.run(
            "INSERT INTO Projmiktg (PROJNEV, NEV) VALUES ('Projekt 3000', 'Munka 1'), ('Projekt 3000', "
            "'Munka 2')");
    });
    ReportEnv::openQuery(env.dm.Qry_Project, "Select * FROM Project ORDER By NEV");
    env.dm.tbl_Projktg->setMasterLink(env.dm.Qry_Project, "NEV", "PROJNEV");
    env.dm.tbl_Projmiktg->setMasterLink(env.dm.Qry_Project, "NEV", "PROJNEV");
    TQuickReport180 r(&env.dm);
    auto where = [&] {
        QStringList w;
        for (Dataset* d :
             {static_cast<Dataset*>(env.dm.Qry_Project), static_cast<Dataset*>(env.dm.tbl_Projktg),
              static_cast<Dataset*>(env.dm.tbl_Projmiktg)})
            w << QStringLiteral("%1/%2/%3").arg(d->recNo()).arg(d->recordCount()).arg(d->eof());
        return w;
    };
    r.layout();
    const QStringList whole = where();
    ScriptedDialogsScope dlg;
    env.dm.Qry_Project->first();
    inPreview(*dlg, r, [&](ReportPreview* p) { QVERIFY(!p->complete()); });
    QCOMPARE(where(), whole);
    // Paged to its end and back (pages laid out again), the same.
    env.dm.Qry_Project->first();
    inPreview(*dlg, r, [&](ReportPreview* p) {
        press(find<QToolButton>(p, "LastButton"));
        p->showPage(40);
        p->showPage(2);
        QCOMPARE(p->page(50).number, 50);
    });
    QCOMPARE(where(), whole);
}

// A list of no rows: one page, shown, saved and printed.
void OutputTest::emptyListPreviewSavesOnePage() {
    ReportEnv env;
    ReportEnv::openQuery(env.dm.qry_Bazisktg, "Select * FROM Bazisktg ORDER By NEV");
    TQuickReport39 r(&env.dm);
    const auto pages = r.layout();
    QCOMPARE(pages.size(), size_t(1));
    ScriptedDialogsScope dlg;
    const QString path = dir_.filePath("ures.pdf");
    dlg->file(path);
    inPreview(*dlg, r, [&](ReportPreview* p) {
        QVERIFY(p->complete());
        press(find<QToolButton>(p, "LastButton"));
        press(find<QToolButton>(p, "NextButton"));
        QCOMPARE(p->currentPage(), 1);
        QCOMPARE(pageTexts(p->pages()), pageTexts(pages));
        press(find<QToolButton>(p, "SaveButton"));
    });
    QCOMPARE(dlg->texts(Kind::Message), QStringList{savedMessage(path)});
    QCOMPARE(pdfWords(path), pageWords(pages));
}

void OutputTest::savedPdfHoldsThePagesTexts() {
    ReportEnv env([](TestDb& db) {
        insertRows(db, "Project", {"NEV", "TARGY", "TIP", "HELYSZIN", "TSTARTDAT", "TENDDAT", "TERVKTG"},
                   {{"Őrház", "Felújítás", "Épület", "Győr", "2024.01.01", "2024.06.30", 1250.75},
                    {"Híd", "Gyalogos híd", "Híd", "Szeged", "2024.02.01", "2024.12.31", 5000},
                    {"Út", "Bekötőút", "Út", "Makó", "2024.03.01", "2024.09.30", 3000}});
        insertRows(db, "PROJKTG", {"PROJNEV", "NEV", "TIP", "KAT", "ME", "MENNY", "EGYSAR", "AFA", "BRAR"},
                   {{"Híd", "Beton", "Anyag", "Beton", "m3", 2, 100, 54, 254}});
    });
    ReportEnv::openQuery(env.dm.Qry_Project, "Select * FROM Project ORDER By NEV");
    env.dm.tbl_Projktg->setMasterLink(env.dm.Qry_Project, "NEV", "PROJNEV");
    env.dm.tbl_Projmiktg->setMasterLink(env.dm.Qry_Project, "NEV", "PROJNEV");
    ScriptedDialogsScope dlg;
    TQuickReport180 r(&env.dm);
    const auto pages = r.layout();
    QCOMPARE(pages.size(), size_t(3));

    const QString path = dir_.filePath("projektek.pdf");
    dlg->file(path);
    inPreview(*dlg, r, [&](ReportPreview* p) { press(find<QToolButton>(p, "SaveButton")); });
    QCOMPARE(dlg->texts(Kind::Message), QStringList{savedMessage(path)});
    QCOMPARE(pdfWords(path), pageWords(pages));

    // Straight into a file, page by page, the same.
    const QString direct = dir_.filePath("kozvetlen.pdf");
    QVERIFY(r.writePdf(direct));
    QCOMPARE(pdfWords(direct), pageWords(pages));
}

void OutputTest::printedOnTheChosenPrinter() {
    ReportEnv env;
    ScriptedDialogsScope dlg;
    TQuickReport29 r;
    r.setText("NEV", "Beton");
    r.setText("PROJNEV", "Híd");
    r.setText("LEIRAS", "Első sor\r\nMásodik sor");
    const auto pages = r.layout();
    const QString path = dir_.filePath("nyomtato.pdf");
    inPreview(*dlg, r, [&](ReportPreview* p) {
        // The print dialog: the printer the user picks is a PDF file here.
        dlg->modal([&](QDialog* d) {
            auto* printDialog = qobject_cast<QPrintDialog*>(d);
            QVERIFY(printDialog);
            printDialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            printDialog->printer()->setOutputFileName(path);
            printDialog->done(QDialog::Accepted);
        });
        press(find<QToolButton>(p, "PrintButton"));
    });
    QCOMPARE(dlg->texts(Kind::Message), QStringList());
    QCOMPARE(pdfWords(path), pageWords(pages));

    // A print dialog given up prints nothing.
    QFile::remove(path);
    inPreview(*dlg, r, [&](ReportPreview* p) { press(find<QToolButton>(p, "PrintButton")); });
    QVERIFY(!QFile::exists(path));
}

void OutputTest::saveOffersCsvForTheListsOnly_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("csv");
    for (const char* n : {"QuickReport39", "QuickReport26", "QuickReport30", "QuickReport33", "QuickReport45"})
        QTest::newRow(n) << QString::fromLatin1(n) << true;
    for (const char* n : {"QuickReport38", "QuickReport36", "QuickReport180", "QuickReport43"})
        QTest::newRow(n) << QString::fromLatin1(n) << false;
}

void OutputTest::saveOffersCsvForTheListsOnly() {
    QFETCH(QString, name);
    QFETCH(bool, csv);
    ReportEnv env;
    ScriptedDialogsScope dlg;
    std::unique_ptr<QuickReport> r;
    if (name == "QuickReport39") r = std::make_unique<TQuickReport39>(&env.dm);
    if (name == "QuickReport26") r = std::make_unique<TQuickReport26>(&env.dm);
    if (name == "QuickReport30") r = std::make_unique<TQuickReport30>(&env.dm);
    if (name == "QuickReport33") r = std::make_unique<TQuickReport33>(&env.dm);
    if (name == "QuickReport45") r = std::make_unique<TQuickReport45>(&env.dm);
    if (name == "QuickReport38") r = std::make_unique<TQuickReport38>();
    if (name == "QuickReport36") r = std::make_unique<TQuickReport36>();
    if (name == "QuickReport180") r = std::make_unique<TQuickReport180>(&env.dm);
    if (name == "QuickReport43") r = std::make_unique<TQuickReport43>(&env.dm);
    QCOMPARE(r->offersCsv(), csv);
    // The save dialog: PDF first, CSV after it where there is one. Cancelled, it writes nothing.
    inPreview(*dlg, *r, [&](ReportPreview* p) { press(find<QToolButton>(p, "SaveButton")); });
    QCOMPARE(dlg->texts(Kind::File),
             QStringList{csv ? "PDF fájl (*.pdf);;CSV fájl (*.csv);;Excel munkafüzet (*.xlsx)" : "PDF fájl (*.pdf)"});
    QCOMPARE(dlg->texts(Kind::Message), QStringList());
    // Asked for a CSV file or a workbook, a report without a table form writes a PDF.
    if (!csv) {
        for (const char* suffix : {".csv", ".xlsx"}) {
            const QString path = dir_.filePath(name + suffix);
            dlg->file(path);
            inPreview(*dlg, *r, [&](ReportPreview* p) { press(find<QToolButton>(p, "SaveButton")); });
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.read(5) == "%PDF-");
        }
    }
}

void OutputTest::listSavedAsCsv() {
    ReportEnv env([](TestDb& db) {
        insertRows(db, "Bazisktg", kBaseCostColumns,
                   {{"Ablak; \"A\" típus", "Nyílászáró", "Fa", "db", 45000.5, 12150.14, 57150.64, "2024.01.10",
                     "2024.01.02"},
                    {"Cement", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                     QVariant()},
                    {"Zsák", "Anyag", "Kötő\r\nanyag", "db", 1e16, -0.000001, 0, "2024.01.11", "2024.01.03"}});
    });
    ReportEnv::openQuery(env.dm.qry_Bazisktg, "Select * FROM Bazisktg ORDER By NEV");
    ScriptedDialogsScope dlg;
    TQuickReport39 r(&env.dm);
    const QString path = dir_.filePath("bazis.CSV");
    dlg->file(path);
    inPreview(*dlg, r, [&](ReportPreview* p) { press(find<QToolButton>(p, "SaveButton")); });
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(),
             QByteArray("\xEF\xBB\xBF") +
                 QStringLiteral(
                     "Név;Típus;Kategória;Mérték egység;Egységár;ÁFA;Bruttó ár;Árfrissítés dátuma;Felvétel dátuma\r\n"
                     "\"Ablak; \"\"A\"\" típus\";Nyílászáró;Fa;db;45000,5;12150,14;57150,64;2024.01.10;2024.01.02\r\n"
                     "Cement;;;;;;;;\r\n"
                     "Zsák;Anyag;\"Kötő\r\nanyag\";db;1E16;-1E-6;0;2024.01.11;2024.01.03\r\n")
                     .toUtf8());
    // The CSV's walk, like the pages', ends on the last row.
    QVERIFY(env.dm.qry_Bazisktg->eof());
    QCOMPARE(env.dm.qry_Bazisktg->recNo(), 2);
}

void OutputTest::statisticsSavedAsCsv() {
    ReportEnv env([](TestDb& db) {
        insertRows(db, "Tmp", {"A", "B"},
                   {{"02. - Költség kategóriák száma", "5"}, {"01. - Költség típusok száma", "3"}});
    });
    TQuickReport45 r(&env.dm);
    QCOMPARE(r.csv(), QByteArray("\xEF\xBB\xBF") + QStringLiteral("Azonosító;Érték\r\n"
                                                                   "01. - Költség típusok száma;3\r\n"
                                                                   "02. - Költség kategóriák száma;5\r\n")
                                                        .toUtf8());
}

// A list longer than the pieces the file is written in, saved over an earlier file of the name;
// and the statistics, saved from their preview.
void OutputTest::longListSavedAsCsvOverAnEarlierFile() {
    ReportEnv env([](TestDb& db) {
        seedManyBaseCosts(db, 3000);
        insertRows(db, "Tmp", {"A", "B"}, {{"01. - Költség; \"típusok\"\nszáma", "3"}});
    });
    ReportEnv::openQuery(env.dm.qry_Bazisktg, "Select * FROM Bazisktg ORDER By NEV");
    ScriptedDialogsScope dlg;
    TQuickReport39 r(&env.dm);
    const QString path = dir_.filePath("sok-sor.csv");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(200000, 'x'));
    }
    dlg->file(path);
    inPreview(*dlg, r, [&](ReportPreview* p) { press(find<QToolButton>(p, "SaveButton")); });
    QCOMPARE(dlg->texts(Kind::Message), QStringList{savedMessage(path)});
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray expected = QByteArray("\xEF\xBB\xBF") +
                          QStringLiteral(
                              "Név;Típus;Kategória;Mérték egység;Egységár;ÁFA;Bruttó ár;Árfrissítés "
                              "dátuma;Felvétel dátuma\r\n")
                              .toUtf8();
    for (int i = 1; i <= 3000; ++i)
        expected += QStringLiteral("Tétel %1;Gép;Szerszám;db;%2;270;%3;2024.01.10;2024.01.02\r\n")
                        .arg(i, 5, 10, QChar(u'0'))
                        .arg(1000 + i)
                        .arg(1270 + i)
                        .toUtf8();
    QVERIFY(expected.size() > 3 * 64 * 1024);
    QCOMPARE(f.readAll(), expected);
    QVERIFY(env.dm.qry_Bazisktg->eof());
    QCOMPARE(env.dm.qry_Bazisktg->recNo(), 2999);

    TQuickReport45 stats(&env.dm);
    const QString statsPath = dir_.filePath("statisztika.csv");
    dlg->clear();
    dlg->file(statsPath);
    inPreview(*dlg, stats, [&](ReportPreview* p) { press(find<QToolButton>(p, "SaveButton")); });
    QCOMPARE(dlg->texts(Kind::Message), QStringList{savedMessage(statsPath)});
    QFile s(statsPath);
    QVERIFY(s.open(QIODevice::ReadOnly));
    QCOMPARE(
        s.readAll(),
        QByteArray("\xEF\xBB\xBF") +
            QStringLiteral("Azonosító;Érték\r\n\"01. - Költség; \"\"típusok\"\"\nszáma\";3\r\n").toUtf8());
}

void OutputTest::baseCostListAsCsvImportsIntoAnEmptyDatabase() {
    const QString path = dir_.filePath("visszaolvas.csv");
    QStringList stored;
    {
        ReportEnv env([](TestDb& db) {
            insertRows(db, "Bazisktg", kBaseCostColumns,
                       {{"Ablak; \"A\" típus", "Nyílászáró", "Fa", "db", 45000.5, 12150.14, 57150.64, "2024.01.10",
                         "2024.01.02"},
                        {"Cement", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                         QVariant()},
                        {"Csavar M8", "Anyag", "Kötőelem", "db", 12.345678901234, 3.33, 15.675678901234,
                         "2023.05.05", "2023.05.01"},
                        {"Óriás daru", "Gép", "Bérlet", "nap", 1e16, -0.000001, 0.1, "2024.01.11", "2024.01.03"},
                        // Texts over several lines, with quotes on both sides of a break.
                        {"Fa\"\r\n\"léc\" 2\"", "Anyag;\nfa", "\"Kötő\ranyag\"", "m\r\n", 1, 2, 3, "2024.02.01",
                         "2024.02.01"},
                        {"\r\n", "\"", "\n;\n", " \"\" ", 4, 5, 9, "2024.02.02", "2024.02.02"}});
        });
        stored = baseCostRows(env.db);
        ReportEnv::openQuery(env.dm.qry_Bazisktg, "Select * FROM Bazisktg ORDER By NEV");
        ScriptedDialogsScope dlg;
        TQuickReport39 r(&env.dm);
        dlg->file(path);
        inPreview(*dlg, r, [&](ReportPreview* p) { press(find<QToolButton>(p, "SaveButton")); });
        QVERIFY(QFile::exists(path));
    }
    ReportEnv empty;
    ScriptedDialogsScope dlg;
    dlg->file(path);
    QVERIFY(importTextFile(nullptr, baseCostImportLayout(), *empty.dm.tbl_Bazisktg));
    // Every row comes back; the header line is the one line the import cannot read.
    QCOMPARE(dlg->texts(Kind::Message).value(0), importSummary({6, 1}));
    QCOMPARE(baseCostRows(empty.db), stored);
}

// Whatever a list writes into a field, the import's reading gives back: one line per row, the
// same fields, whatever quotes, semicolons and line breaks the texts hold.
void OutputTest::csvFieldsReadBackThroughTheImport() {
    const QStringList texts{"",        " ",          "\"",         "\"\"",        "\"a\"",      "a\"",         ";",
                            "\r",      "\n",         "\r\n",       "\n\r",      "a\r\nb",    "Fa\"\r\n\"",   "\"\r\n;\"",
                            " x \" y ", "\r\n\r\n\"",  "\";\";\"",     "Ő\tű\r",   "\"\"\"\n\"\"\"", ";\n\";\r"};
    QString file;
    QList<QStringList> rows;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QStringList row;
        for (qsizetype j = 0; j < 7; ++j) row << texts[(i + j * 3) % texts.size()];
        rows << row;
        QStringList fields;
        for (const QString& t : row) fields << csvField(t);
        file += fields.join(u';') + QStringLiteral("\r\n");
    }
    const QStringList lines = splitImportLines(file);
    QCOMPARE(lines.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) QCOMPARE(splitImportFields(lines[i]), rows[i]);
}

void OutputTest::unwritableFileIsReported() {
    ReportEnv env;
    ScriptedDialogsScope dlg;
    TQuickReport39 r(&env.dm);
    for (const char* file :
         {"/nincs/ilyen/mappa/lista.pdf", "/nincs/ilyen/mappa/lista.csv", "/nincs/ilyen/mappa/lista.xlsx"}) {
        dlg->clear();
        dlg->file(file);
        inPreview(*dlg, r, [&](ReportPreview* p) { press(find<QToolButton>(p, "SaveButton")); });
        QCOMPARE(dlg->texts(Kind::Message), QStringList{"A fájl nem írható !"});
    }
    // A workbook finds it out before it walks the list.
    StatementList list(env.dm, "Sorok", "SELECT seq AS N FROM seq_1_to_10", {{"Sorszám", "N", 0}});
    list.query.open();
    int steps = 0;
    QVERIFY(!list.report.writeXlsx("/nincs/ilyen/mappa/lista.xlsx", [&](qint64, qint64) { return ++steps > 0; }));
    QCOMPARE(steps, 0);
}

void OutputTest::listSavedAsWorkbook() {
    ReportEnv env([](TestDb& db) {
        insertRows(db, "Bazisktg", kBaseCostColumns,
                   {{"=1+2 Árvíztűrő tükörfúrógép", "Nyílászáró", "Fa", "db", 45000.5, 12150.14, 57150.64,
                     "2024.01.10", "2024.01.02"},
                    {"Cement", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                     QVariant()},
                    {"Zsák", "Anyag", "Kötő\r\nanyag", "db", 1e16, -0.000001, 12.345678901234, "2024.01.11",
                     "2024.01.03"}});
    });
    ReportEnv::openQuery(env.dm.qry_Bazisktg, "Select * FROM Bazisktg ORDER By NEV");
    ScriptedDialogsScope dlg;
    TQuickReport39 r(&env.dm);
    const QString path = dir_.filePath("bazis.XLSX");
    dlg->file(path);
    inPreview(*dlg, r, [&](ReportPreview* p) { press(find<QToolButton>(p, "SaveButton")); });
    QCOMPARE(dlg->texts(Kind::Message), QStringList{savedMessage(path)});
    const QJsonObject book = readWorkbook(path);
    QCOMPARE(book["sheets"].toArray(), QJsonArray{"Bázis Költségek Listája"});
    QCOMPARE(book["title"].toString(), QStringLiteral("Bázis Költségek Listája"));
    QCOMPARE(book["freeze"].toString(), QStringLiteral("A2"));
    const QJsonArray rows = book["rows"].toArray();
    QCOMPARE(rows.size(), 4);
    QJsonArray header;
    for (const char* c : {"Név", "Típus", "Kategória", "Mérték egység", "Egységár", "ÁFA", "Bruttó ár",
                          "Árfrissítés dátuma", "Felvétel dátuma"})
        header.append(cell("s", QString::fromUtf8(c), "General", true));
    QCOMPARE(rows[0].toArray(), header);
    // Texts stay texts (a leading "=" too), amounts are numbers shown with two decimals, dates the
    // stored texts; what the row has not is an empty cell.
    QCOMPARE(rows[1].toArray(),
             (QJsonArray{cell("s", "=1+2 Árvíztűrő tükörfúrógép", "General"), cell("s", "Nyílászáró", "General"),
                         cell("s", "Fa", "General"), cell("s", "db", "General"), cell("n", 45000.5, "0.00"),
                         cell("n", 12150.14, "0.00"), cell("n", 57150.64, "0.00"), cell("s", "2024.01.10", "General"),
                         cell("s", "2024.01.02", "General")}));
    QCOMPARE(rows[2].toArray()[0].toArray(), cell("s", "Cement", "General"));
    for (int c = 1; c < 9; ++c) QCOMPARE(rows[2].toArray()[c].toArray()[1], QJsonValue());
    // A line break in a cell is a line feed alone.
    QCOMPARE(rows[3].toArray()[2].toArray(), cell("s", "Kötő\nanyag", "General"));
    QCOMPARE(rows[3].toArray()[4].toArray()[0], QJsonValue("n"));
    QCOMPARE(rows[3].toArray()[4].toArray()[1].toDouble(), 1e16);
    QCOMPARE(rows[3].toArray()[5].toArray(), cell("n", -0.000001, "0.00"));
    QCOMPARE(rows[3].toArray()[6].toArray(), cell("n", 12.345678901234, "0.00"));
    // Each column as wide as its longest text, the header's included.
    const QJsonArray widths = book["widths"].toArray();
    QCOMPARE(widths.size(), 9);
    QVERIFY(widths[0].toDouble() >= 27 && widths[0].toDouble() < 40);  // the long name
    QVERIFY(widths[7].toDouble() >= 18);                               // "Árfrissítés dátuma"
    QVERIFY(widths[3].toDouble() >= 13 && widths[3].toDouble() < 20);  // "Mérték egység"
    QVERIFY(widths[4].toDouble() >= 20);                               // 1e16 with two decimals
    // The walk, like the pages', ends on the last row; no file but the workbook is left.
    QVERIFY(env.dm.qry_Bazisktg->eof());
    QCOMPARE(QDir(dir_.path()).entryList({"*bazis.XLSX*"}, QDir::Files | QDir::Hidden), QStringList{"bazis.XLSX"});
}

void OutputTest::statisticsSavedAsWorkbook() {
    ReportEnv env([](TestDb& db) {
        insertRows(db, "Tmp", {"A", "B"},
                   {{"01. - Költség típusok száma", "3"},
                    {"07. - Legrégebbi indulás dátuma", "2024.01.01"},
                    {"13. - Legkisebb tervezett költség", "-1524,75"},
                    {"14. - Legnagyobb tervezett költség", "1E15"},
                    {"15. - Legkisebb tervezett munkaidő költség", ""}});
    });
    TQuickReport45 r(&env.dm);
    const QString path = dir_.filePath("statisztika.xlsx");
    QVERIFY(r.writeXlsx(path));
    const QJsonObject book = readWorkbook(path);
    QCOMPARE(book["sheets"].toArray(), QJsonArray{"Statisztikai adatok"});
    const QJsonArray rows = book["rows"].toArray();
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows[0].toArray(),
             (QJsonArray{cell("s", "Azonosító", "General", true), cell("s", "Érték", "General", true)}));
    // The counts and amounts among the values are numbers; a date stays its text.
    QCOMPARE(rows[1].toArray()[1].toArray(), cell("n", 3, "General"));
    QCOMPARE(rows[2].toArray()[1].toArray(), cell("s", "2024.01.01", "General"));
    QCOMPARE(rows[3].toArray()[1].toArray(), cell("n", -1524.75, "General"));
    QCOMPARE(rows[4].toArray()[1].toArray(), cell("n", 1e15, "General"));
    QCOMPARE(rows[5].toArray()[1].toArray()[1], QJsonValue());
}

// Whatever a text holds, Excel reads the text itself from the cell: sequences it would take for an
// escaped character, control characters, line breaks, characters of two halves; a text longer than
// a cell holds is cut, never inside a character.
void OutputTest::workbookTextsReadBackAsThemselves() {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x99\x82");
    const QList<std::pair<QString, QString>> cases{
        {"_x0041_", "_x0041_"},
        {"_X0041_", "_X0041_"},
        {"_x005F_", "_x005F_"},
        {"_x005F_x0041_", "_x005F_x0041_"},
        {"_x0041_x0042_", "_x0041_x0042_"},
        {"a_x0041_b_xffff_c", "a_x0041_b_xffff_c"},
        {"__x0041__", "__x0041__"},
        {"_x0041", "_x0041"},
        {"_x004G_", "_x004G_"},
        {QStringLiteral("_x0041\x01"), QStringLiteral("_x0041\x01")},
        {QStringLiteral("\x01\x02\x1f"), QStringLiteral("\x01\x02\x1f")},
        {"Fa\tléc\nszög", "Fa\tléc\nszög"},
        {"_x000D_\r\n_x000A_\r", "_x000D_\n_x000A_\n"},
        {emoji + "_xD83D_", emoji + "_xD83D_"},
        {" Árvíztűrő tükörfúrógép ", " Árvíztűrő tükörfúrógép "},
        {"=1+2", "=1+2"},
        {"Kovács & Tsa <Kft.> \"B\" 'C' &amp; &#65;", "Kovács & Tsa <Kft.> \"B\" 'C' &amp; &#65;"},
        {"12345678901234567890", "12345678901234567890"},
        {"=HYPERLINK(\"http://x\")&\"<\"", "=HYPERLINK(\"http://x\")&\"<\""},
        // At the cell's limit and over it.
        {QString(32767, u'é'), QString(32767, u'é')},
        {QString(32768, u'é'), QString(32767, u'é')},
        {emoji.repeated(16384), emoji.repeated(16383)},
        // Each "_x0041_" takes 13 characters written: 2520 of them and the underscore of the next.
        {QStringLiteral("_x0041_").repeated(6000), QStringLiteral("_x0041_").repeated(2520) + u'_'},
    };
    ReportEnv env;
    QStringList parts;
    for (qsizetype i = 0; i < cases.size(); ++i) parts << QStringLiteral(":t%1").arg(i);
    StatementList list(env.dm, "Szövegek",
                       QStringLiteral("SELECT seq AS N, ELT(seq, %1) AS T FROM seq_1_to_%2 ORDER BY seq")
                           .arg(parts.join(u','))
                           .arg(cases.size()),
                       {{"Szöveg", "T"}});
    for (qsizetype i = 0; i < cases.size(); ++i) list.query.bindValue(QStringLiteral("t%1").arg(i), cases[i].first);
    list.query.open();
    QCOMPARE(list.query.recordCount(), cases.size());
    const QString path = dir_.filePath("szovegek.xlsx");
    QVERIFY(list.report.writeXlsx(path));
    const QJsonArray rows = readWorkbook(path)["rows"].toArray();
    QCOMPARE(rows.size(), cases.size() + 1);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QJsonArray c = rows[i + 1].toArray()[0].toArray();
        QCOMPARE(c[0].toString(), QStringLiteral("s"));
        const QString read = c[1].toString();
        QVERIFY2(read == cases[i].second,
                 qPrintable(QStringLiteral("case %1: %2 characters read, %3 expected; begins %4")
                                .arg(i)
                                .arg(read.size())
                                .arg(cases[i].second.size())
                                .arg(read.left(40))));
    }
}

void OutputTest::longListGoesOnOverFurtherSheets_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("sheets");
    const QString shortTitle = "Lista";
    // 34 characters: cut at a blank, with room for the number.
    const QString longTitle = "Projekt munkaidő költségek listája";
    // 31 characters without a blank: cut at the limit.
    const QString oneWord = QString(31, u'X');
    QTest::newRow("empty") << shortTitle << 0 << QStringList{"Lista"};
    QTest::newRow("one row") << shortTitle << 1 << QStringList{"Lista"};
    QTest::newRow("a full sheet") << shortTitle << 3 << QStringList{"Lista"};
    QTest::newRow("one more") << shortTitle << 4 << QStringList{"Lista", "Lista (2)"};
    QTest::newRow("two full sheets") << shortTitle << 6 << QStringList{"Lista", "Lista (2)"};
    QTest::newRow("three sheets") << shortTitle << 7 << QStringList{"Lista", "Lista (2)", "Lista (3)"};
    QTest::newRow("ten sheets") << longTitle << 28
                                << QStringList{"Projekt munkaidő költségek",     "Projekt munkaidő költségek (2)",
                                               "Projekt munkaidő költségek (3)", "Projekt munkaidő költségek (4)",
                                               "Projekt munkaidő költségek (5)", "Projekt munkaidő költségek (6)",
                                               "Projekt munkaidő költségek (7)", "Projekt munkaidő költségek (8)",
                                               "Projekt munkaidő költségek (9)", "Projekt munkaidő költségek (10)"};
    QTest::newRow("one word") << oneWord << 4 << QStringList{oneWord, QString(27, u'X') + " (2)"};
}

// A list longer than a sheet holds goes on over further sheets, each under its header row, with
// nothing lost, nothing twice, and the columns as wide as the widest text of the whole list.
void OutputTest::longListGoesOnOverFurtherSheets() {
    QFETCH(QString, title);
    QFETCH(int, rows);
    QFETCH(QStringList, sheets);
    const SheetRows limit(3);
    ReportEnv env;
    StatementList list(env.dm, title,
                       QStringLiteral("SELECT seq AS N, IF(seq = %1, 'Az utolsó sor hosszú szövege', "
                                      "CONCAT('Tétel ', seq)) AS T FROM seq_1_to_30 WHERE seq <= %1 ORDER BY seq")
                           .arg(rows),
                       {{"Sorszám", "N", 0}, {"Név", "T"}});
    list.query.open();
    const QString path = dir_.filePath("tobb-lap.xlsx");
    QVERIFY(list.report.writeXlsx(path));
    const QJsonObject book = readWorkbook(path);
    QJsonArray names;
    for (const QString& n : sheets) names.append(n);
    QCOMPARE(book["sheets"].toArray(), names);
    int next = 1;
    const QJsonArray all = book["all"].toArray();
    QCOMPARE(all.size(), sheets.size());
    for (qsizetype n = 0; n < all.size(); ++n) {
        const QJsonObject sheet = all[n].toObject();
        QCOMPARE(sheet["freeze"].toString(), QStringLiteral("A2"));
        const QJsonArray r = sheet["rows"].toArray();
        QCOMPARE(r[0].toArray(), (QJsonArray{cell("s", "Sorszám", "General", true), cell("s", "Név", "General", true)}));
        // Full sheets, but for the last; an empty list leaves the header alone.
        const int expected = n + 1 == all.size() ? rows - 3 * int(all.size() - 1) : 3;
        QCOMPARE(r.size() - 1, expected);
        for (int i = 1; i < r.size(); ++i, ++next) QCOMPARE(r[i].toArray()[0].toArray(), cell("n", next, "0"));
        QCOMPARE(sheet["widths"].toArray(), book["widths"].toArray());
    }
    QCOMPARE(next, rows + 1);
    if (rows > 0) QVERIFY(book["widths"].toArray()[1].toDouble() >= 28);
}

// The real limit: 1,048,575 rows fill the first sheet under its header, the one more goes on the
// second.
void OutputTest::listOfExcelsRowsAndOneMore() {
    ReportEnv env;
    StatementList list(env.dm, "Sorok", "SELECT seq AS N FROM seq_1_to_1048576 ORDER BY seq", {{"Sorszám", "N", 0}});
    list.query.open();
    QCOMPARE(list.query.recordCount(), 1048576);
    const QString path = dir_.filePath("excel-hatar.xlsx");
    qint64 lastDone = -1, total = 0;
    QVERIFY(list.report.writeXlsx(path, [&](qint64 done, qint64 all) {
        lastDone = done;
        total = all;
        return true;
    }));
    QCOMPARE(lastDone, 1048575);
    QCOMPARE(total, 1048576);
    // Read as a spreadsheet program reads the package: the sheets' names and rows.
    static const char* script = R"py(
import json, re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
names = re.findall(r'<sheet name="([^"]*)"', z.read("xl/workbook.xml").decode())
first = z.read("xl/worksheets/sheet1.xml")
numbers = re.findall(rb'<row r="(\d+)"[^>]*><c [^>]*><v>(\d+)</v></c></row>', first)
# Under the header, row r holds the number r - 1: every row of the list, once, in order.
numbered = all(int(r) == i + 2 and int(v) == i + 1 for i, (r, v) in enumerate(numbers))
second = re.findall(rb'<row r="(\d+)"[^>]*>(.*?)</row>', z.read("xl/worksheets/sheet2.xml"))
print(json.dumps({"names": names, "rows": first.count(b"<row "), "numbers": len(numbers), "numbered": numbered,
                  "second": [[int(r), c.decode()] for r, c in second]}))
)py";
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script, path});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    const QJsonObject book = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    QCOMPARE(book["names"].toArray(), (QJsonArray{"Sorok", "Sorok (2)"}));
    QCOMPARE(book["rows"].toInt(), 1048576);
    QCOMPARE(book["numbers"].toInt(), 1048575);
    QVERIFY(book["numbered"].toBool());
    const QJsonArray second = book["second"].toArray();
    QCOMPARE(second.size(), 2);
    QVERIFY(second[0].toArray()[1].toString().contains("Sorsz"));
    QCOMPARE(second[1].toArray()[0].toInt(), 2);
    QVERIFY(second[1].toArray()[1].toString().contains("<v>1048576</v>"));
}

void OutputTest::offeredFileName_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("expected");
    const QString at = "-2024.03.15-0905.";
    const QString emoji = QString::fromUtf8("\xF0\x9F\x99\x82");
    QTest::newRow("title") << "Bázis Költségek Listája" << "pdf" << "Bázis Költségek Listája" + at + "pdf";
    QTest::newRow("slash and colon") << "a/b:c" << "csv" << "a_b_c" + at + "csv";
    QTest::newRow("every forbidden") << "x\\y*z?\"<>|w" << "xlsx" << "x_y_z_____w" + at + "xlsx";
    QTest::newRow("control") << " Lista\tfej\nsor\x7f " << "pdf" << "Lista_fej_sor_" + at + "pdf";
    QTest::newRow("hidden") << "..lista" << "pdf" << "_.lista" + at + "pdf";
    QTest::newRow("empty") << "  " << "pdf" << "Zormina" + at + "pdf";
    // 255 bytes at most: 20 for the time and suffix, the title cut at a character's end, never
    // inside one of two bytes or of two halves.
    QTest::newRow("long accents") << QString(300, u'ő') << "pdf" << QString(117, u'ő') + at + "pdf";
    QTest::newRow("long halves") << "a" + emoji.repeated(100) << "pdf" << "a" + emoji.repeated(58) + at + "pdf";
    QTest::newRow("cut before blank") << QString(234, u'x') + " y" << "pdf" << QString(234, u'x') + at + "pdf";
}

void OutputTest::offeredFileName() {
    QFETCH(QString, title);
    QFETCH(QString, suffix);
    QFETCH(QString, expected);
    const QString name = reportFileName(title, QDateTime(QDate(2024, 3, 15), QTime(9, 5, 59)), suffix);
    QCOMPARE(name, expected);
    QVERIFY(name.toUtf8().size() <= 255);
    QCOMPARE(QString::fromUtf8(name.toUtf8()), name);
}

// The save dialog offers the title and the time, in the folder the last report was saved into; the
// message after saving says where the file went.
void OutputTest::saveOffersTheNameInTheLastFolderAndSaysWhere() {
    ReportEnv env;
    ScriptedDialogsScope dlg;
    TQuickReport39 r(&env.dm);
    const QString offered = "Bázis Költségek Listája-2024.03.15-0905.pdf";
    QVERIFY(QDir(dir_.path()).mkpath("elso") && QDir(dir_.path()).mkpath("masodik"));
    const QString first = dir_.filePath("elso/lista.xlsx"), second = dir_.filePath("masodik/lista.csv");
    auto save = [&](const QString& path) {
        dlg->clear();
        dlg->file(path);
        inPreview(*dlg, r, [&](ReportPreview* p) { press(find<QToolButton>(p, "SaveButton")); });
        const QList<ScriptedDialogs::Shown> shown = dlg->shown;
        for (const auto& s : shown)
            if (s.kind == Kind::File) return s.offered;
        return QString();
    };
    QCOMPARE(QFileInfo(save(first)).fileName(), offered);
    QCOMPARE(dlg->texts(Kind::Message), QStringList{savedMessage(first)});
    QVERIFY(QFile::exists(first));
    QCOMPARE(save(second), dir_.filePath("elso/") + offered);
    QCOMPARE(dlg->texts(Kind::Message), QStringList{savedMessage(second)});
    // Cancelled, or into a folder that is not there: the folder of the last save stays.
    QCOMPARE(save(QString()), dir_.filePath("masodik/") + offered);
    QCOMPARE(dlg->texts(Kind::Message), QStringList());
    QCOMPARE(save("/nincs/ilyen/mappa/lista.pdf"), dir_.filePath("masodik/") + offered);
    QCOMPARE(dlg->texts(Kind::Message), QStringList{"A fájl nem írható !"});
    QCOMPARE(save(QString()), dir_.filePath("masodik/") + offered);
}

void OutputTest::pdfGivenUpInTheMiddleIsNotWritten() {
    ReportEnv env([](TestDb& db) { seedManyBaseCosts(db, 2000); });
    ReportEnv::openQuery(env.dm.qry_Bazisktg, "Select * FROM Bazisktg ORDER By NEV");
    ScriptedDialogsScope dlg;
    TQuickReport39 r(&env.dm);
    // An earlier file of the name stays as it was.
    const QString path = dir_.filePath("hosszu.pdf");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("régi");
    }
    dlg->file(path);
    ReportPreview* preview = nullptr;
    int pagesAtCancel = 0;
    // "Mégse" once the pages are laid out and the writing has gone some way.
    PressCancelOfLongTask hand([&](QWidget* w) {
        if (!preview || !preview->complete() || longTaskBar(w) < 100) return false;
        pagesAtCancel = longTaskBar(w) * preview->pageCount() / 1000;
        return true;
    });
    inPreview(*dlg, r, [&](ReportPreview* p) {
        preview = p;
        press(find<QToolButton>(p, "SaveButton"));
        preview = nullptr;
    });
    QVERIFY(hand.pressed());
    QCOMPARE(hand.title(), QStringLiteral("Mentés: hosszu.pdf"));
    QVERIFY(pagesAtCancel > 0);
    QCOMPARE(dlg->texts(Kind::Message), QStringList{"A mentés megszakítva, a fájl nem jött létre !"});
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("régi"));
    QCOMPARE(QDir(dir_.path()).entryList({"*hosszu*"}, QDir::Files | QDir::Hidden), QStringList{"hosszu.pdf"});
    QVERIFY(!visibleLongTaskWindow());
}

void OutputTest::tableFormGivenUpIsNotWritten_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("CSV") << "hosszu.csv";
    QTest::newRow("workbook") << "hosszu.xlsx";
}

// The table forms show their progress as well: "Mégse" while the rows are written leaves no file
// of the name but the earlier one.
void OutputTest::tableFormGivenUpIsNotWritten() {
    QFETCH(QString, file);
    ReportEnv env([](TestDb& db) { seedManyBaseCosts(db, 2000); });
    ReportEnv::openQuery(env.dm.qry_Bazisktg, "Select * FROM Bazisktg ORDER By NEV");
    ScriptedDialogsScope dlg;
    TQuickReport39 r(&env.dm);
    const QString path = dir_.filePath(file);
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("régi");
    }
    dlg->file(path);
    std::optional<PressCancelOfLongTask> hand;
    inPreview(*dlg, r, [&](ReportPreview* p) {
        // The pages are laid out before: the progress that shows is the writing's.
        QVERIFY(p->finishLayout());
        hand.emplace();
        QTest::qSleep(5);  // the hand is ready when the progress window first shows
        press(find<QToolButton>(p, "SaveButton"));
    });
    QVERIFY(hand->pressed());
    QCOMPARE(hand->title(), QStringLiteral("Mentés: ") + file);
    QCOMPARE(dlg->texts(Kind::Message), QStringList{"A mentés megszakítva, a fájl nem jött létre !"});
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("régi"));
    QCOMPARE(QDir(dir_.path()).entryList({'*' + file + '*'}, QDir::Files | QDir::Hidden), QStringList{file});
    QVERIFY(!visibleLongTaskWindow());
}

void OutputTest::printGivenUpInTheMiddleSendsNoMorePages() {
    ReportEnv env([](TestDb& db) { seedManyBaseCosts(db, 2000); });
    ReportEnv::openQuery(env.dm.qry_Bazisktg, "Select * FROM Bazisktg ORDER By NEV");
    ScriptedDialogsScope dlg;
    TQuickReport39 r(&env.dm);
    const QString path = dir_.filePath("nyomtatott.pdf");
    bool printing = false;
    PressCancelOfLongTask hand([&](QWidget* w) { return printing && longTaskBar(w) >= 100; });
    int pages = 0;
    inPreview(*dlg, r, [&](ReportPreview* p) {
        dlg->modal([&](QDialog* d) {
            auto* printDialog = qobject_cast<QPrintDialog*>(d);
            QVERIFY(printDialog);
            printDialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            printDialog->printer()->setOutputFileName(path);
            printDialog->done(QDialog::Accepted);
            printing = true;
            pages = p->pageCount();
        });
        press(find<QToolButton>(p, "PrintButton"));
    });
    QVERIFY(hand.pressed());
    QVERIFY(pages > 200);
    QCOMPARE(dlg->texts(Kind::Message), QStringList{"A nyomtatás megszakítva, a nyomtató nem kap több oldalt !"});
    // The pages before "Mégse" went to the printer (here a file), and no more.
    const int printed = pdfWords(path).size();
    QVERIFY2(printed > 0 && printed < pages, qPrintable(QStringLiteral("%1 of %2").arg(printed).arg(pages)));
}

void OutputTest::printGivenUpWhileLayingOutPrintsNothing() {
    ReportEnv env([](TestDb& db) { seedManyBaseCosts(db, 10000); });
    ReportEnv::openQuery(env.dm.qry_Bazisktg, "Select * FROM Bazisktg ORDER By NEV");
    ScriptedDialogsScope dlg;
    TQuickReport39 r(&env.dm);
    PressCancelOfLongTask hand;  // at once
    bool completeAtPress = true, completeAfter = true;
    inPreview(*dlg, r, [&](ReportPreview* p) {
        completeAtPress = p->complete();
        press(find<QToolButton>(p, "PrintButton"));
        completeAfter = p->complete();
    });
    QVERIFY(!completeAtPress);
    QVERIFY(hand.pressed());
    QCOMPARE(hand.title(), QStringLiteral("Oldalak előkészítése..."));
    QVERIFY(!completeAfter);
    // No print dialog, nothing printed, and the message says so.
    QCOMPARE(dlg->texts(Kind::Modal), QStringList{"ReportPreview"});
    QCOMPARE(dlg->texts(Kind::Message), QStringList{"A nyomtatás megszakítva, a nyomtatóra nem került oldal !"});
    // Closed, the preview still walks the list to its end.
    QVERIFY(env.dm.qry_Bazisktg->eof());
}

QTEST_MAIN(OutputTest)
#include "output_test.moc"
