// One page text per report, compared with the file kept beside the test (golden/<report>.txt).
// ZORMINA_UPDATE_GOLDEN=1 writes the files anew from what the reports print now.
#include <QFile>
#include <QtTest>

#include "report_env.h"
#include "report_templates.h"

using namespace zormina;
using namespace zormina::test;

// A data-driven test over one shared environment: initTestCase seeds it and opens the queries
// once, report_data names the reports, and report runs once for each name, building the report,
// laying it out and checking its text against the golden file. As the environment is shared,
// report has to leave the data module as it found it, apart from the queries' current rows.
class GoldenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void report_data();
    void report();

private:
    // Owned from initTestCase to cleanupTestCase. Every report works on the data module in it, so
    // it must exist before the first row runs.
    std::unique_ptr<ReportEnv> env_;
};

namespace {

void seed(TestDb& db) {
    // The amounts agree with each other: 1500.5 net with 27% tax gives 405.14 and 1905.64 gross.
    // The third row has nothing but a name, so the golden text also fixes how null texts, numbers
    // and dates print.
    insertRows(db, "Bazisktg", {"NEV", "TIP", "KAT", "ME", "EGYSAR", "AFA", "BREGYSAR", "ARFRDAT", "FELVDAT"},
               {{"Cement 25 kg", "Anyag", "Kötőanyag", "zsák", 1500.5, 405.14, 1905.64, "2024.01.10", "2024.01.02"},
                {"Tégla", "Anyag", "Falazat", "db", 120, 32.4, 152.4, "2023.12.01", "2023.11.30"},
                {"Árvíztűrő fúró", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                 QVariant()}});
    insertRows(db, "Bazismiktg", {"NEV", "TIP", "MEGYSEG", "EGYSEGAR", "ARFRDAT", "FELVDAT"},
               {{"Falazás", "Kőműves", "óra", 4000, "2024.01.10", "2024.01.02"},
                {"Zsaluzás", "Ács", "m2", 2500.75, "2024.02.10", "2024.02.01"}});
    insertRows(db, "Project",
               {"NEV", "TARGY", "TIP", "HELYSZIN", "TSTARTDAT", "TENDDAT", "TERVKTG", "TERVMIKTG", "TERVOSSZKTG",
                "AKTKTG", "AKTMIKTG", "AKTOSSZKTG", "LEIRAS"},
               {{"Híd", "Gyalogos híd", "Híd", "Szeged", "2024.01.01", "2024.12.31", 1000000, 500000, 1500000, 254,
                 32000, 32254, "Acél gyalogos híd"},
                {"Út", "Bekötőút", "Út", "Makó", "2024.03.01", "2024.09.30", 3000, 0, 3000, 0, 0, 0, QVariant()}});
    // Quantity, unit price, tax and gross belong together: 2 × 100 = 200, 27% of it is 54, gross
    // 254; 0.5 × 800000 = 400000, tax 108000, gross 508000. Both rows belong to Híd, so Út stands
    // for a project with no costs.
    insertRows(db, "PROJKTG", {"PROJNEV", "NEV", "TIP", "KAT", "ME", "MENNY", "EGYSAR", "AFA", "BRAR", "FELHDAT", "RDAT"},
               {{"Híd", "Beton", "Anyag", "Beton", "m3", 2, 100, 54, 254, "2024.02.01", "2024.02.02"},
                {"Híd", "Acél", "Anyag", "Fém", "t", 0.5, 800000, 108000, 508000, "2024.02.15", "2024.02.15"}});
    insertRows(db, "Projmiktg", {"PROJNEV", "NEV", "TIP", "MEGYSEG", "MENNY", "EGYSEGAR", "AR", "FELHDAT", "RDAT"},
               {{"Híd", "Zsaluzás", "Ács", "óra", 8, 4000, 32000, "2024.02.03", "2024.02.04"}});
    insertRows(db, "Tmp", {"A", "B"},
               {{"01. - Költség típusok száma", "3"},
                {"07. - Legrégebbi indulás dátuma", "2024.01.01"},
                {"13. - Legkisebb tervezett költség", "3000"},
                {"26. - Projektek munkaidő költségrekordjainak száma (össz.)", "1"}});
}

// The variable is read at run time and must hold the root of the source tree; when it is unset the
// path starts at /tests.
QString goldenPath(const QString& name) {
    return qEnvironmentVariable("ZORMINA_SOURCE_DIR") + "/tests/reports/golden/" + name + ".txt";
}

// Returns a new report that the caller owns. The record sheets get their texts here by position,
// so each list must follow the order of places() and be no longer than it; the other reports are
// built over dm.
std::unique_ptr<QuickReport> build(const QString& name, TDM& dm) {
    if (name == "QuickReport38") {
        auto r = std::make_unique<TQuickReport38>();
        // setText receives finished text, so the numbers are already written with a decimal comma,
        // as they should appear on the page.
        const QStringList v{"Cement 25 kg", "Anyag", "Kötőanyag", "zsák", "1500,5", "405,14", "1905,64",
                            "2024.01.10", "2024.01.02"};
        for (int i = 0; i < v.size(); ++i) r->setText(r->places()[i], v[i]);
        return r;
    }
    if (name == "QuickReport25") {
        auto r = std::make_unique<TQuickReport25>();
        const QStringList v{"Falazás", "Kőműves", "óra", "4000", "2024.01.10", "2024.01.02"};
        for (int i = 0; i < v.size(); ++i) r->setText(r->places()[i], v[i]);
        return r;
    }
    if (name == "QuickReport29") {
        auto r = std::make_unique<TQuickReport29>();
        // The description comes last and holds a CR LF, which puts a line break into the golden
        // text.
        const QStringList v{"Beton", "Híd", "Anyag", "Beton", "m3", "2", "100", "54", "254", "2024.02.01", "2024.02.02",
                            "C30/37 beton a hídfőkhöz.\r\nSzállítás mixerrel, két fordulóban."};
        for (int i = 0; i < v.size(); ++i) r->setText(r->places()[i], v[i]);
        return r;
    }
    if (name == "QuickReport32") {
        auto r = std::make_unique<TQuickReport32>();
        const QStringList v{"Zsaluzás", "Híd", "Ács", "óra", "8", "4000", "32000", "2024.02.03", "2024.02.04", ""};
        for (int i = 0; i < v.size(); ++i) r->setText(r->places()[i], v[i]);
        return r;
    }
    if (name == "QuickReport36") {
        auto r = std::make_unique<TQuickReport36>();
        const QStringList v{"Híd", "Gyalogos híd", "Híd", "Szeged", "2024.01.01", "2024.12.31", "1000000",
                            "500000", "1500000", "254", "32000", "32254", "Acél gyalogos híd\r\nkét pillérrel"};
        for (int i = 0; i < v.size(); ++i) r->setText(r->places()[i], v[i]);
        return r;
    }
    if (name == "QuickReport39") return std::make_unique<TQuickReport39>(&dm);
    if (name == "QuickReport26") return std::make_unique<TQuickReport26>(&dm);
    if (name == "QuickReport30") return std::make_unique<TQuickReport30>(&dm);
    if (name == "QuickReport33") return std::make_unique<TQuickReport33>(&dm);
    if (name == "QuickReport45") return std::make_unique<TQuickReport45>(&dm);
    if (name == "QuickReport180") return std::make_unique<TQuickReport180>(&dm);
    if (name == "QuickReport43") {
        auto r = std::make_unique<TQuickReport43>(&dm);
        // These totals come from outside the report, as ready texts. They match the seeded
        // projects: 1000000 + 3000 = 1003000 planned, and 254 of that is 0,03%; 32000 of 500000 is
        // 6,4%; 32254 of 1503000 is 2,15%.
        r->setText("TERVKTG", "1003000");
        r->setText("TERVMIKTG", "500000");
        r->setText("TERVOSSZKTG", "1503000");
        r->setText("AKTKTG", "254   -   0,03%");
        r->setText("AKTMIKTG", "32000   -   6,4%");
        r->setText("AKTOSSZKTG", "32254   -   2,15%");
        return r;
    }
    // qFatal ends the program, so no return value is needed for an unknown name.
    qFatal("no report %s", qPrintable(name));
}

}  // namespace

void GoldenTest::initTestCase() {
    env_ = std::make_unique<ReportEnv>(seed);
    TDM& dm = env_->dm;
    ReportEnv::openQuery(dm.qry_Bazisktg, "Select * FROM Bazisktg ORDER By NEV");
    ReportEnv::openQuery(dm.qry_Bazismiktg, "Select * FROM Bazismiktg ORDER By NEV");
    ReportEnv::openQuery(dm.qry_Projktg, "Select * FROM PROJKTG ORDER By FELHDAT");
    ReportEnv::openQuery(dm.qry_Projmiktg, "Select * FROM Projmiktg ORDER By FELHDAT, NEV");
    ReportEnv::openQuery(dm.Qry_Project, "Select * FROM Project ORDER By NEV");
}

void GoldenTest::cleanupTestCase() { env_.reset(); }

void GoldenTest::report_data() {
    QTest::addColumn<QString>("name");
    // Each name serves as the row's tag, the key that build looks up and the golden file's base
    // name. A new report therefore needs an entry here, a branch in build and a golden file.
    for (const char* n : {"QuickReport38", "QuickReport25", "QuickReport29", "QuickReport32", "QuickReport36",
                          "QuickReport39", "QuickReport26", "QuickReport30", "QuickReport33", "QuickReport180",
                          "QuickReport43", "QuickReport45"})
        QTest::newRow(n) << QString::fromLatin1(n);
}

void GoldenTest::report() {
    QFETCH(QString, name);
    TDM& dm = env_->dm;
    // The links the project windows hold while they print.
    Dataset* master = name == "QuickReport43" ? static_cast<Dataset*>(dm.tbl_Project) : dm.Qry_Project;
    // With the link set, the two detail tables show just the rows whose PROJNEV equals NEV in the
    // master's current row.
    dm.tbl_Projktg->setMasterLink(master, "NEV", "PROJNEV");
    dm.tbl_Projmiktg->setMasterLink(master, "NEV", "PROJNEV");
    auto r = build(name, dm);
    const QString text = reportText(r->layout());
    // The links are removed before any check below, because a failing QVERIFY or QCOMPARE returns
    // from the function at once and would leave them in the shared data module for the next
    // report.
    dm.tbl_Projktg->setMasterLink(nullptr, {}, {});
    dm.tbl_Projmiktg->setMasterLink(nullptr, {}, {});

    QFile f(goldenPath(name));
    // Being set is enough, even to an empty value. The file is truncated and rewritten, and the
    // row passes without a comparison.
    if (qEnvironmentVariableIsSet("ZORMINA_UPDATE_GOLDEN")) {
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return;
    }
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    const QStringList want = QString::fromUtf8(f.readAll()).split(u'\n');
    const QStringList got = text.split(u'\n');
    // Only the lines both texts have are compared here, so a failure names the first differing
    // line; the size check after the loop catches missing or extra lines at the end.
    for (int i = 0; i < std::min(want.size(), got.size()); ++i)
        QVERIFY2(want[i] == got[i], qPrintable(QStringLiteral("line %1: \"%2\" instead of \"%3\"").arg(i + 1).arg(got[i], want[i])));
    QCOMPARE(got.size(), want.size());
}

QTEST_MAIN(GoldenTest)
#include "golden_test.moc"
