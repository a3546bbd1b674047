// The text file import of the two catalogue registers, used as a person uses it: the "i" button
// SpeedButton2, the file chosen in the file dialog, then the rows, the counter Label2 and the messages.
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "base_cost_register_window.h"
#include "data_grid.h"
#include "input_rules.h"
#include "long_task_hand.h"
#include "pipe_sender.h"
#include "text_import.h"
#include "window_test_env.h"

using namespace zormina;
using namespace zormina::test;
using Kind = ScriptedDialogs::Kind;

namespace {

// Compared exactly, colon included, with the caption of the messages shown by the import.
const QString kCaption = QStringLiteral("Figyelem:");
// Expected as a second message after the summary when at least one line failed. A run with no
// failed line shows the summary alone.
const QString kBaseFormat = QStringLiteral(
    "A beolvasandó fájlnak pontos vesszővel tagolt CSV fájlnak kell lennie "
    "(Név;Típus;Kategória;Mennyiség egység;Egységár;ÁFA;Bruttó egységár) !");
const QString kWorkTimeFormat = QStringLiteral(
    "A beolvasandó fájlnak pontos vesszővel tagolt CSV fájlnak kell lennie (Név;Típus;Mennyiség egység;Egységár) !");
// The text speaks of a lock, yet the same question is expected when a trigger on the server
// refuses a row, as refusedBatchStoresItsLinesOneByOne shows.
const QString kPostQuestion =
    QStringLiteral("Adatok kiírása nem sikerült (másik felhasználó zárolta a táblát) ! Megpróbáljuk újra ?");
const QString kUnreadable = QStringLiteral("A fájl nem olvasható !");
const QString kNoData = QStringLiteral("A fájl nem tartalmaz adatokat !");

// The stored count comes first, then the failed one, with three spaces between the two sentences.
// The comparison is exact, so a changed space fails the tests.
QString summary(int stored, int failed) {
    return QStringLiteral("Beolvasva : %1 rekord.   Fellépett hibák száma : %2.").arg(stored).arg(failed);
}

// Writes the byte-order mark and then the two bytes of each UTF-16 unit by hand, so the result
// does not depend on the byte order of the machine. Ő is U+0150: 50 01 in little-endian, 01 50 in
// big-endian.
QByteArray utf16(const QString& s, bool littleEndian) {
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (QChar c : s) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xff);
        // The length 1 is needed because the high byte of a plain letter is zero. Without it the
        // pointer would be read as a zero-terminated string and that byte would be lost.
        out += littleEndian ? QByteArray{&lo, 1} + QByteArray{&hi, 1} : QByteArray{&hi, 1} + QByteArray{&lo, 1};
    }
    return out;
}

// Every stored base cost, in the order stored, with NULL spelled out.
const char* kBaseRows =
    "SELECT CONCAT_WS('|', NEV, TIP, KAT, ME, IFNULL(EGYSAR, 'NULL'), IFNULL(AFA, 'NULL'), "
    "IFNULL(BREGYSAR, 'NULL'), ARFRDAT, FELVDAT) FROM Bazisktg ORDER BY AZ";

// Five lines of base costs as the import reads them.
QStringList fiveBaseCostLines() {
    QStringList lines;
    for (const char* name : {"Tégla", "Homok", "Kavics", "Cement", "Csempe"})
        lines << QString::fromUtf8(name) + QStringLiteral(";Anyag;Építés;db;1;2;3");
    return lines;
}

// The progress of an import in batches of three lines: once the first batch is stored, the next
// COMMIT meets fault and the server takes no new connection.
ImportProgress serverGoneAtTheSecondBatch(CommitProxy& proxy, CommitProxy::Fault fault) {
    return [&proxy, fault](qint64 done, qint64) {
        if (done == 3) {
            proxy.arm(fault);
            proxy.setServerDown(true);
        }
        return true;
    };
}

}  // namespace

class TextImportWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void exampleLineStoresOneRow();
    void mixedFileCountsEachLine();
    void encodingsStoreTheSameTexts();
    void lockedPostRetriesOrFailsOnlyThatLine();
    void sameFileTwiceStoresEveryRowTwice();
    void cancelledEmptyOrUnreadableFile();
    void workTimeCostLayout();
    void refusedBatchStoresItsLinesOneByOne();
    void cancelInTheMiddleKeepsTheBatchesStored();
    void batchWhoseCommitIsLostWhileTheServerIsDown_data();
    void batchWhoseCommitIsLostWhileTheServerIsDown();
    void linesInDoubtImportedAgainAreToldAndNotStoredTwice();
    void importGivenUpAfterALostCommitAnswerSaysWhatIsStored();

private:
    QString writeFile(const QString& name, const QByteArray& bytes);
    // Presses "i" and answers the file dialog with path.
    void importFile(CatalogueRegisterWindow& r, ScriptedDialogs& dlg, const QString& path);
    // A member, so the files written by one test stay until the test object goes. Writing the same
    // name again replaces the earlier file.
    QTemporaryDir dir_;
};

// Qt Test runs this before the test slots and skips them all if a check here fails, so no test
// starts without its folder.
void TextImportWindowTest::initTestCase() {
    QVERIFY(dir_.isValid());
    // Set before the first WindowTestEnv is built, so that the program's settings path lies in the
    // temporary folder from the start.
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
    QVERIFY(QDir::setCurrent(dir_.path()));
}

// Returns the full path, ready to be given to the file dialog. The QFile is closed when the
// function ends, so the bytes are on disk before the caller uses the path.
QString TextImportWindowTest::writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    // QVERIFY cannot be used here, since on failure it returns without a value and this function
    // has to return a QString. A failed or short write therefore ends the whole run.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The answer has to be queued before the button is pressed, because the file dialog opens and is
// answered inside press(). An empty path plays the cancelled dialog. A failing QVERIFY leaves this
// helper only; the calling test goes on.
void TextImportWindowTest::importFile(CatalogueRegisterWindow& r, ScriptedDialogs& dlg, const QString& path) {
    dlg.file(path);
    QVERIFY(r.SpeedButton2->isEnabled());
    press(r.SpeedButton2);
}

void TextImportWindowTest::exampleLineStoresOneRow() {
    WindowTestEnv env;
    ScriptedDialogsScope dlg;
    TForm6 r;
    QVERIFY(activate(&r));
    const QString path = writeFile("example.csv", QStringLiteral("Cement 25 kg;Anyag;Építés;Zsák;1200;324;1524\r\n").toUtf8());

    importFile(r, *dlg, path);

    // The file dialog with its filter, then only the summary.
    QCOMPARE(dlg->shown.size(), 2);
    // The entries of shown are in the order the dialogs came up, so the index also proves that the
    // file was asked for before the message.
    QCOMPARE(dlg->shown[0].kind, Kind::File);
    QCOMPARE(dlg->shown[0].text, QStringLiteral("CSV fájlok (*.csv);;TXT fájlok (*.txt)"));
    QCOMPARE(dlg->shown[1].kind, Kind::Message);
    QCOMPARE(dlg->shown[1].caption, kCaption);
    QCOMPARE(dlg->shown[1].text, summary(1, 0));
    const QString today = todayText();
    // The file has no dates: both ARFRDAT and FELVDAT get today's date, and the single arg() fills
    // both places marked %1.
    QCOMPARE(env.db.column(kBaseRows),
             QStringList{QStringLiteral("Cement 25 kg|Anyag|Építés|Zsák|1200|324|1524|%1|%1").arg(today)});
    QCOMPARE(r.Label2->text(), QString("1"));
    QCOMPARE(r.DBGrid1->model()->rowCount(), 1);
    // Read from the program's own table without a refresh, so the imported row must already be in
    // it and be the current record.
    QCOMPARE(env.dm.tbl_Bazisktg->fieldByName("NEV").asString(), QStringLiteral("Cement 25 kg"));
    QCOMPARE(env.dm.tbl_Bazisktg->fieldByName("BREGYSAR").asFloat(), 1524.0);
    // Counts cannot be negative, so a sum of 0 proves both lists empty: importing a row with the
    // type Anyag and the category Építés adds neither to its list.
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Ktgtip").toInt() + env.db.scalar("SELECT COUNT(*) FROM Ktgkat").toInt(), 0);
}

// Nine lines are read: the header, the empty line, the one with six fields and the one with a full
// stop fail, the other five are stored. One row is there beforehand, so the counter has to end at
// 1 + 5 = 6 and not at 5.
void TextImportWindowTest::mixedFileCountsEachLine() {
    WindowTestEnv env([](TestDb& db) { db.run("INSERT INTO Bazisktg (NEV) VALUES ('Meglévő')"); });
    ScriptedDialogsScope dlg;
    TForm6 r;
    QVERIFY(activate(&r));
    QCOMPARE(r.Label2->text(), QString("1"));
    // The line ends are mixed on purpose: CR LF, CR alone, LF alone and none at the end. In the
    // quoted name the semicolon belongs to the text and each doubled quote stands for one, giving
    // Lap; 30x60 "fehér". The header has seven fields but fails, as its amounts are not numbers.
    const QString text = QStringLiteral(
        "Név;Típus;Kategória;Mennyiség egység;Egységár;ÁFA;Bruttó egységár\r\n"  // header: fails
        "\r\n"                                                                     // empty line: fails
        "Hat mező;Anyag;Építés;db;1;2\r\n"                                         // six fields: fails
        "Pont;Anyag;Építés;db;12.5;0;12,5\r\n"                                     // full stop: fails
        "Üres ár;Anyag;Építés;db;;27;\r\n"                                         // empty amounts: NULL
        "\"Lap; 30x60 \"\"fehér\"\"\";Anyag;Burkolat;m2;12,5;3,375;15,88\r"         // quoted, CR only
        "Extra;Anyag;Építés;db;1;2;3;felesleges;mező\n"                            // extra fields
        "Csavar 'M8' \\ 10;Anyag;Építés;db;1;2;3\r\n"                              // quote, backslash
        "Cement 25 kg;Anyag;Építés;Zsák;1200;324;1524");                          // no break at the end
    const QString path = writeFile("mixed.csv", QByteArray("\xEF\xBB\xBF") + text.toUtf8());

    importFile(r, *dlg, path);

    // Four failed lines still bring the format message once, after the summary, not once per line.
    QCOMPARE(dlg->texts(Kind::Message), (QStringList{summary(5, 4), kBaseFormat}));
    for (const auto& s : dlg->shown)
        if (s.kind == Kind::Message) QCOMPARE(s.caption, kCaption);
    // The expected rows follow the file's order, because kBaseRows sorts by AZ. Decimal commas
    // have become points: 12,5 is read back as 12.5.
    const QString today = todayText();
    QStringList expected = {QStringLiteral("Meglévő|NULL|NULL|NULL")};  // CONCAT_WS skips the NULL texts
    for (const char* row : {"Üres ár|Anyag|Építés|db|NULL|27|NULL", "Lap; 30x60 \"fehér\"|Anyag|Burkolat|m2|12.5|3.375|15.88",
                            "Extra|Anyag|Építés|db|1|2|3", "Csavar 'M8' \\ 10|Anyag|Építés|db|1|2|3",
                            "Cement 25 kg|Anyag|Építés|Zsák|1200|324|1524"})
        expected << QString::fromUtf8(row) + QStringLiteral("|%1|%1").arg(today);
    QCOMPARE(env.db.column(kBaseRows), expected);
    QCOMPARE(r.Label2->text(), QString("6"));
    QCOMPARE(r.DBGrid1->model()->rowCount(), 6);
    // The journal holds the import as one entry of the batch: the file, its lines, the rows and keys.
    QCOMPARE(env.db.column("SELECT CONCAT_WS('|', TABLA, IFNULL(KULCS, '-'), MUVELET, ADATOK) FROM Naplo"),
             QStringList{QStringLiteral("Bazisktg|-|import|{\"fájl\":\"mixed.csv\",\"beolvasott sorok\":9,"
                                        "\"tárolt sorok\":5,\"első kulcs\":%1,\"utolsó kulcs\":%2}")
                             .arg(env.db.scalar("SELECT MIN(AZ) FROM Bazisktg WHERE NEV <> 'Meglévő'").toString(),
                                  env.db.scalar("SELECT MAX(AZ) FROM Bazisktg").toString())});
    // The grid shows the rows in name order.
    QCOMPARE(env.dm.tbl_Bazisktg->columnTexts("NEV"),
             (QStringList{"Cement 25 kg", QStringLiteral("Csavar 'M8' \\ 10"), "Extra",
                          QStringLiteral("Lap; 30x60 \"fehér\""), QStringLiteral("Meglévő"), QStringLiteral("Üres ár")}));
}

void TextImportWindowTest::encodingsStoreTheSameTexts() {
    WindowTestEnv env;
    ScriptedDialogsScope dlg;
    TForm6 r;
    QVERIFY(activate(&r));
    const QString text = QStringLiteral(
        "Árvíztűrő tükörfúrógép;Gépköltség;Építőipar;Óra;1,5;0;1,5\r\n"
        "Őszi kőműves munka;Munkadíj;Ősz;Nap;25000;0;25000\r\n");
    const QList<QPair<const char*, QByteArray>> files = {
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"Windows-1250",
         QByteArray("\xC1rv\xEDzt\xFBr\xF5 "
                    "t\xFCk\xF6rf\xFAr\xF3g\xE9p;G\xE9pk\xF6lts\xE9g;\xC9p\xEDt\xF5ipar;\xD3ra;"
                    "1,5;0;1,5\r\n\xD5szi k\xF5m\xFBves munka;Munkad\xEDj;\xD5sz;Nap;25000;0;25000\r\n")},
        // A file put together from two sources: each line is read in its own encoding.
        {"UTF-8 and Windows-1250 lines",
         QStringLiteral("Árvíztűrő tükörfúrógép;Gépköltség;Építőipar;Óra;1,5;0;1,5\r\n").toUtf8() +
             QByteArray("\xD5szi k\xF5m\xFBves munka;Munkad\xEDj;\xD5sz;Nap;25000;0;25000\r\n")},
        {"Windows-1250 and UTF-8 lines",
         QByteArray("\xC1rv\xEDzt\xFBr\xF5 "
                    "t\xFCk\xF6rf\xFAr\xF3g\xE9p;G\xE9pk\xF6lts\xE9g;\xC9p\xEDt\xF5ipar;\xD3ra;"
                    "1,5;0;1,5\r\n") +
             QStringLiteral("Őszi kőműves munka;Munkadíj;Ősz;Nap;25000;0;25000\r\n").toUtf8()},
        {"UTF-16 little-endian", utf16(text, true)},
        {"UTF-16 big-endian", utf16(text, false)},
    };
    const QStringList expected = {QStringLiteral("Árvíztűrő tükörfúrógép|Gépköltség|Építőipar|Óra|1.5|0|1.5"),
                                  QStringLiteral("Őszi kőműves munka|Munkadíj|Ősz|Nap|25000|0|25000")};
    int n = 0;
    for (const auto& [encoding, bytes] : files) {
        dlg->clear();
        importFile(r, *dlg, writeFile(QStringLiteral("enc%1.txt").arg(n++), bytes));
        QVERIFY2(dlg->texts(Kind::Message) == QStringList{summary(2, 0)}, encoding);
        const QStringList stored = env.db.column(
            "SELECT CONCAT_WS('|', NEV, TIP, KAT, ME, EGYSAR, AFA, BREGYSAR) FROM Bazisktg ORDER BY AZ DESC LIMIT 2");
        QVERIFY2((QStringList{stored[1], stored[0]}) == expected, qPrintable(QString(encoding) + ": " + stored.join(" / ")));
    }
    QCOMPARE(r.Label2->text(), QString::number(2 * files.size()));
}

// A second connection locks the table, so the first line cannot be stored until the question is
// answered. The same file is imported twice, once answering with a retry and once giving up.
void TextImportWindowTest::lockedPostRetriesOrFailsOnlyThatLine() {
    WindowTestEnv env;
    ScriptedDialogsScope dlg;
    TForm6 r;
    QVERIFY(activate(&r));
    const QString path = writeFile("locked.csv", QStringLiteral("Zárolt;Anyag;Építés;db;1;2;3\r\n"
                                                                "Második;Anyag;Építés;db;4;5;6\r\n")
                                                     .toUtf8());
    QSqlDatabase other = env.db.other();
    QSqlQuery lock(other);
    // Releases the lock while the question is on the screen. After yes, the retry then succeeds;
    // after no, the next line finds the table free. Without it the second line would meet the lock
    // as well.
    dlg->onQuestion = [&](const QString&) { QVERIFY(lock.exec("UNLOCK TABLES")); };
    // Reads through the test's main connection, not the locking one, so call it only when the lock
    // has been released.
    auto count = [&](const char* name) {
        return env.db.scalar("SELECT COUNT(*) FROM Bazisktg WHERE NEV = ?", {QString::fromUtf8(name)}).toInt();
    };

    // Retry: the line is stored once, and so is the next one.
    QVERIFY(lock.exec("LOCK TABLES Bazisktg WRITE"));
    dlg->answer(true);
    importFile(r, *dlg, path);
    // A single question in the list shows that the retry went through at once and that the second
    // line was posted without asking.
    QCOMPARE(dlg->texts(), (QStringList{QStringLiteral("CSV fájlok (*.csv);;TXT fájlok (*.txt)"), kPostQuestion,
                                        summary(2, 0)}));
    QCOMPARE(count("Zárolt"), 1);
    QCOMPARE(count("Második"), 1);
    QCOMPARE(r.Label2->text(), QString("2"));

    // Giving up fails only that line; nothing of it is stored, now or by a later write.
    dlg->clear();
    // The handler set above is still needed after clear(), as it has to release this second lock
    // too.
    QVERIFY(lock.exec("LOCK TABLES Bazisktg WRITE"));
    dlg->answer(false);
    importFile(r, *dlg, path);
    QCOMPARE(dlg->texts(Kind::Question), QStringList{kPostQuestion});
    QCOMPARE(dlg->texts(Kind::Message), (QStringList{summary(1, 1), kBaseFormat}));
    // Zárolt keeps the one row of the first import, while Második gains its second: 1 + 2 = 3
    // rows, which the counter and the grid must show.
    QCOMPARE(count("Zárolt"), 1);
    QCOMPARE(count("Második"), 2);
    QCOMPARE(r.Label2->text(), QString("3"));
    QCOMPARE(r.DBGrid1->model()->rowCount(), 3);
    // A record left in insert state after giving up could be posted by the next write. The later
    // import checks this: it adds its own row and no second Zárolt, so the total is 3 + 1 = 4.
    QCOMPARE(env.dm.tbl_Bazisktg->state(), Dataset::State::Browse);
    dlg->clear();
    importFile(r, *dlg, writeFile("later.csv", QByteArray("Később;a;b;c;1;1;1")));
    QCOMPARE(count("Zárolt"), 1);
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Bazisktg").toInt(), 4);
}

// The import does not look for names already stored, unlike the entry window, which refuses
// duplicates. Types and categories missing from the lists are stored in the rows, but the lists
// stay as they were.
void TextImportWindowTest::sameFileTwiceStoresEveryRowTwice() {
    WindowTestEnv env([](TestDb& db) {
        db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyag')");
        db.run("INSERT INTO Ktgkat (KAT) VALUES ('Építés')");
    });
    ScriptedDialogsScope dlg;
    TForm6 r;
    QVERIFY(activate(&r));
    const QString path = writeFile("twice.csv", QStringLiteral("Cement;Anyag;Építés;Zsák;1200;324;1524\r\n"
                                                               "Homok;Új típus;Új kategória;m3;8000;2160;10160\r\n"
                                                               "Kavics;Szállítás;Alap;m3;9000;2430;11430\r\n")
                                                    .toUtf8());
    importFile(r, *dlg, path);
    importFile(r, *dlg, path);
    QCOMPARE(dlg->texts(Kind::Message), (QStringList{summary(3, 0), summary(3, 0)}));
    QCOMPARE(env.db.column("SELECT CONCAT(NEV, ' ', COUNT(*)) FROM Bazisktg GROUP BY NEV ORDER BY NEV"),
             (QStringList{"Cement 2", "Homok 2", "Kavics 2"}));
    QCOMPARE(env.db.column("SELECT TIP FROM Ktgtip"), QStringList{"Anyag"});
    QCOMPARE(env.db.column("SELECT KAT FROM Ktgkat"), QStringList{QStringLiteral("Építés")});
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Mitip").toInt(), 0);
    // The program's own copy of the type list must not have grown either, not just the table on
    // the server.
    QCOMPARE(env.dm.tbl_Ktgtip->recordCount(), 1);
    QCOMPARE(r.Label2->text(), QString("6"));
    QCOMPARE(r.DBGrid1->model()->rowCount(), 6);
}

void TextImportWindowTest::cancelledEmptyOrUnreadableFile() {
    WindowTestEnv env([](TestDb& db) { db.run("INSERT INTO Bazisktg (NEV) VALUES ('Cement')"); });
    ScriptedDialogsScope dlg;
    TForm6 r;
    QVERIFY(activate(&r));
    QVERIFY(QDir(dir_.path()).mkpath("folder.csv"));
    // A named pipe waits for a sender that may never come: it is no file to read.
    PipeSender pipe(dir_.filePath("pipe.csv"),
                    QByteArrayLiteral("Cement;Anyag;Építés;Zsák;1200;324;1524\r\n"));
    QVERIFY(pipe.made());
    struct Case {
        const char* what;
        QString path;
        QStringList messages;
    };
    const QList<Case> cases = {
        {"cancelled dialog", QString(), {}},
        {"empty file", writeFile("empty.csv", QByteArray()), {kNoData}},
        {"only a byte-order mark", writeFile("bom.csv", QByteArray("\xEF\xBB\xBF")), {kNoData}},
        {"missing file", dir_.filePath("missing.csv"), {kUnreadable}},
        {"a folder", dir_.filePath("folder.csv"), {kUnreadable}},
        {"a named pipe", dir_.filePath("pipe.csv"), {kUnreadable}},
    };
    for (const Case& c : cases) {
        dlg->clear();
        r.Label2->setText("-");  // shows whether the counter is written
        importFile(r, *dlg, c.path);
        QVERIFY2(dlg->shown.size() == c.messages.size() + 1 && dlg->shown[0].kind == Kind::File, c.what);
        QVERIFY2(dlg->texts(Kind::Message) == c.messages, qPrintable(QString(c.what) + ": " + dlg->texts().join(" / ")));
        for (const auto& s : dlg->shown)
            if (s.kind == Kind::Message) QCOMPARE(s.caption, kCaption);
        QVERIFY2(env.db.scalar("SELECT COUNT(*) FROM Bazisktg").toInt() == 1, c.what);
        QVERIFY2(r.Label2->text() == "-", c.what);
    }
    QVERIFY(!pipe.opened());
    // A line break alone is one empty line: read, and one failed line.
    dlg->clear();
    importFile(r, *dlg, writeFile("break.csv", QByteArray("\r\n")));
    QCOMPARE(dlg->texts(Kind::Message), (QStringList{summary(0, 1), kBaseFormat}));
    QCOMPARE(r.Label2->text(), QString("1"));
}

// This register takes four fields: name, type, unit and price. Bontás has an empty fourth field,
// which is stored as NULL, and a fifth, which is ignored. Ácsmunka has three fields and Festés a
// full stop in the price, so two lines are stored and two fail.
void TextImportWindowTest::workTimeCostLayout() {
    WindowTestEnv env;
    ScriptedDialogsScope dlg;
    TForm9 r;
    QVERIFY(activate(&r));
    const QString path = writeFile("munka.txt", QStringLiteral("Kőműves munka;Munkadíj;Óra;4500,5\r\n"
                                                               "Ácsmunka;Munkadíj;Nap\r\n"  // three fields: fails
                                                               "Bontás;Gépi bontás;Óra;;felesleges\r\n"
                                                               "Festés;Munkadíj;Óra;12.5\r\n")  // full stop: fails
                                                    .toUtf8());
    importFile(r, *dlg, path);
    QCOMPARE(dlg->texts(Kind::Message), (QStringList{summary(2, 2), kWorkTimeFormat}));
    const QString today = todayText();
    QCOMPARE(env.db.column("SELECT CONCAT_WS('|', NEV, TIP, MEGYSEG, IFNULL(EGYSEGAR, 'NULL'), ARFRDAT, FELVDAT) "
                           "FROM Bazismiktg ORDER BY AZ"),
             (QStringList{QStringLiteral("Kőműves munka|Munkadíj|Óra|4500.5|%1|%1").arg(today),
                          QStringLiteral("Bontás|Gépi bontás|Óra|NULL|%1|%1").arg(today)}));
    // Munkadíj and Gépi bontás are not added to the type list, and nothing lands in the table of
    // the other register.
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Mitip").toInt(), 0);
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Bazisktg").toInt(), 0);
    QCOMPARE(r.Label2->text(), QString("2"));
    QCOMPARE(r.DBGrid1->model()->rowCount(), 2);
}

// Calls importLines directly, without a window, to be able to choose a batch size of three. When
// the server refuses a batch, its other lines must still be stored and just the refused one
// counted as failed.
void TextImportWindowTest::refusedBatchStoresItsLinesOneByOne() {
    WindowTestEnv env;
    ScriptedDialogsScope dlg;
    Table& table = *env.dm.tbl_Bazisktg;
    // The server refuses one name (a rule of its own); the batches hold three lines.
    env.db.run("CREATE TRIGGER tiltott BEFORE INSERT ON Bazisktg FOR EACH ROW "
               "IF NEW.NEV = 'Tiltott' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'tiltott név'; END IF");
    QStringList lines;
    for (const char* name : {"Tégla", "Homok", "Kavics", "Cement", "Csempe", "Zsalukő", "Ablak"})
        lines << QString::fromUtf8(name) + QStringLiteral(";Anyag;Építés;db;1;2;3");
    // The three inserts go from the back to the front, so none moves the place of a later one. The
    // final order is Tégla, Homok, Rossz, Kavics, Cement, 水泥, Csempe, Tiltott, Zsalukő, Ablak.
    lines.insert(5, QStringLiteral("Tiltott;Anyag;Építés;db;1;2;3"));
    // A name with characters that latin2 has no place for fails at once, without going to the server.
    lines.insert(4, QStringLiteral("水泥;Anyag;Építés;db;1;2;3"));
    lines.insert(2, QStringLiteral("Rossz;Anyag;Építés;db;x;2;3"));
    // One answer is queued, as one question is expected: Rossz and 水泥 fail without asking.
    dlg->answer(false);

    const ImportCounts counts = importLines(baseCostImportLayout(), table, lines, 3);

    // Ten lines in all: the seven plain names are stored; Rossz, 水泥 and Tiltott fail.
    QCOMPARE(counts.stored, 7);
    QCOMPARE(counts.failed, 3);
    QCOMPARE(dlg->texts(), QStringList{kPostQuestion});  // only the refused line asks
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Bazisktg").toInt(), 7);
    QCOMPARE(table.state(), Dataset::State::Browse);
    // The table holds what the server holds, in the order a fresh read gives.
    const QStringList held = table.columnTexts("NEV");
    QCOMPARE(held.size(), 7);
    // held was taken before this fresh read. If the import had left the rows in file order, or
    // kept a refused one, the two lists would differ.
    table.refresh();
    QCOMPARE(held, table.columnTexts("NEV"));
}

void TextImportWindowTest::batchWhoseCommitIsLostWhileTheServerIsDown_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("retry");
    QTest::addColumn<bool>("back");  // the server is back by the answer
    QTest::newRow("answer lost, retried") << int(CommitProxy::Fault::DropCommitAnswer) << true << true;
    QTest::newRow("commit never sent, retried") << int(CommitProxy::Fault::DropCommit) << true << true;
    QTest::newRow("commit never sent, given up") << int(CommitProxy::Fault::DropCommit) << false << true;
    QTest::newRow("answer lost, given up while the server is away")
        << int(CommitProxy::Fault::DropCommitAnswer) << false << false;
}

void TextImportWindowTest::batchWhoseCommitIsLostWhileTheServerIsDown() {
    // The second batch's COMMIT (or its answer) is lost, and the server is down until the question
    // is answered. A server that is gone refuses no line: the batch's lines are not stored one by
    // one. Retried, the batch is looked up and stored once; given up, the import ends there.
    QFETCH(int, fault);
    QFETCH(bool, retry);
    QFETCH(bool, back);
    ProxiedWindowTestEnv env;
    ScriptedDialogsScope dlg;
    Table& table = *env.dm.tbl_Bazisktg;
    const QStringList lines = fiveBaseCostLines();
    dlg->answer(retry);
    dlg->onQuestion = [&](const QString&) { env.proxy.setServerDown(!back); };
    const ImportProgress progress = serverGoneAtTheSecondBatch(env.proxy, CommitProxy::Fault(fault));

    const ImportCounts counts = importLines(baseCostImportLayout(), table, lines, 3, progress, "lista.csv");

    QCOMPARE(env.proxy.faults(), 1);
    QCOMPARE(dlg->texts(), QStringList{kPostQuestion});
    const int stored = retry ? 5 : 3;
    // Given up while the server is away, the last batch may be stored or not: the server holds it.
    const int held = !back ? 5 : stored;
    QCOMPARE(counts.stored, stored);
    QCOMPARE(counts.failed, 0);
    QCOMPARE(counts.cancelled, !retry);
    QCOMPARE(counts.lines, stored);
    QCOMPARE(counts.unknown, back ? 0 : 2);
    QCOMPARE(env.db.column("SELECT NEV FROM Bazisktg ORDER BY AZ"),
             lines.mid(0, held).replaceInStrings(QRegularExpression(";.*"), QString()));
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Naplo").toInt(), held == 5 ? 2 : 1);
    if (!back)
        QCOMPARE(importCancelledSummary(counts),
                 QStringLiteral(
                     "Az importálás megszakítva ! A fájl első 3 sorából beolvasva : 3 rekord.   Fellépett "
                     "hibák száma : 0. Az ezután következő 2 sorról nem állapítható meg, hogy tárolódott-e, "
                     "mert a kiszolgáló nem érhető el. A további sorok nem kerültek tárolásra."));
    QCOMPARE(table.recordCount(), stored);
    QCOMPARE(table.state(), Dataset::State::Browse);
}

void TextImportWindowTest::linesInDoubtImportedAgainAreToldAndNotStoredTwice() {
    // The second batch's COMMIT answer is lost (it was stored) and the server stays away through
    // the "No": its two lines may be stored or not. The server back, the user imports those two
    // lines again: the batch given up is looked up first and found stored, and the user must be
    // told so (its rows are shown), not have the lines stored once more.
    ProxiedWindowTestEnv env;
    ScriptedDialogsScope dlg;
    Table& table = *env.dm.tbl_Bazisktg;
    const QStringList lines = fiveBaseCostLines();
    dlg->answer(false);
    const ImportProgress progress =
        serverGoneAtTheSecondBatch(env.proxy, CommitProxy::Fault::DropCommitAnswer);
    const ImportCounts first = importLines(baseCostImportLayout(), table, lines, 3, progress, "lista.csv");
    QCOMPARE(first.unknown, 2);
    env.proxy.setServerDown(false);
    QCOMPARE(env.db.scalar("SELECT COUNT(*) FROM Bazisktg").toInt(), 5);

    // As the window runs it: the import ends at its event boundary, which tells why.
    const bool ran =
        runGuarded([&] { importLines(baseCostImportLayout(), table, lines.mid(3), 3, {}, "lista.csv"); });
    QVERIFY(!ran);
    const QStringList told = dlg->texts(Kind::Error);
    QVERIFY2(told.join(" / ").contains(QStringLiteral("mégis megtörtént")), qPrintable(told.join(" / ")));
    QCOMPARE(env.db.column("SELECT NEV FROM Bazisktg ORDER BY AZ"),
             (QStringList{"Tégla", "Homok", "Kavics", "Cement", "Csempe"}));
    // Its rows are shown.
    QTRY_COMPARE(table.recordCount(), 5);
}

void TextImportWindowTest::importGivenUpAfterALostCommitAnswerSaysWhatIsStored() {
    // The import's only batch is stored, but the COMMIT's answer is lost and the server is down
    // when the question comes; by the "No" it is back, and one last look finds the batch stored. What
    // the message and the register say of the lines is what the server holds.
    ProxiedWindowTestEnv env;
    ScriptedDialogsScope dlg;
    TForm6 r;
    QVERIFY(activate(&r));
    QByteArray text;
    for (const QString& line : fiveBaseCostLines()) text += line.toUtf8() + "\r\n";
    const QString path = writeFile("elveszett.csv", text);
    env.proxy.arm(CommitProxy::Fault::DropCommitAnswer);
    env.proxy.setServerDown(true);
    dlg->answer(false);
    dlg->onQuestion = [&](const QString&) { env.proxy.setServerDown(false); };
    importFile(r, *dlg, path);
    QCOMPARE(env.proxy.faults(), 1);
    const int stored = env.db.scalar("SELECT COUNT(*) FROM Bazisktg").toInt();
    QCOMPARE(dlg->texts(Kind::Question), QStringList{kPostQuestion});
    const QStringList messages = dlg->texts(Kind::Message);
    QVERIFY(!messages.isEmpty());
    const QString seen = QStringLiteral("%1 stored; register %2, counter %3; told: %4")
                             .arg(stored)
                             .arg(env.dm.tbl_Bazisktg->recordCount())
                             .arg(r.Label2->text(), messages.join(" / "));
    QCOMPARE(stored, 5);
    QVERIFY2(
        messages.first().contains(QStringLiteral("beolvasva : %1 rekord").arg(stored), Qt::CaseInsensitive),
        qPrintable(seen));
    QVERIFY2(env.dm.tbl_Bazisktg->recordCount() == stored, qPrintable(seen));
    QVERIFY2(r.Label2->text() == QString::number(stored), qPrintable(seen));
}

// Cancelling does not undo the batches already sent. The test cannot know how many got through, so
// it reads the number from the server and derives the expected message and counter from it.
void TextImportWindowTest::cancelInTheMiddleKeepsTheBatchesStored() {
    WindowTestEnv env;
    ScriptedDialogsScope dlg;
    TForm6 r;
    QVERIFY(activate(&r));
    // Lines for more than a few batches, the third of them one that cannot be read.
    const int total = 30000;
    QByteArray text;
    for (int i = 1; i <= total; ++i)
        text += (i == 3 ? QStringLiteral("Rossz;Anyag;Építés;db;x;2;3\r\n")
                        : QStringLiteral("Tégla %1;Anyag;Építés;db;%1,5;2;3\r\n").arg(i))
                    .toUtf8();
    const QString path = writeFile("hosszu.csv", text);
    // "Mégse" once the first batch has reached the table.
    PressCancelOfLongTask hand([&](QWidget*) { return env.dm.tbl_Bazisktg->recordCount() > 0; });

    importFile(r, *dlg, path);

    // Without this check, an import that ran to its end before the button was found would be
    // reported as a wrong count below.
    QVERIFY(hand.pressed());
    QCOMPARE(hand.title(), QStringLiteral("Importálás: hosszu.csv"));
    // The batches sent are stored, and nothing after them; the message says how many lines and rows.
    const int stored = env.db.scalar("SELECT COUNT(*) FROM Bazisktg").toInt();
    // A complete import would store 29999 rows, one less than the lines, so the count has to stay
    // below that and above zero.
    QVERIFY2(stored > 0 && stored < total - 1, qPrintable(QString::number(stored)));
    // The unreadable third line lies within the first batch, so it is read before the cancel: one
    // failure, and one line more than the rows stored.
    ImportCounts counts;
    counts.stored = stored;
    counts.failed = 1;
    counts.lines = stored + 1;
    QCOMPARE(dlg->texts(Kind::Message), (QStringList{importCancelledSummary(counts), kBaseFormat}));
    // Spells the message out in full, as the check above takes its expected text from the same
    // function that the program may use.
    QCOMPARE(importCancelledSummary(counts),
             QStringLiteral("Az importálás megszakítva ! A fájl első %1 sorából beolvasva : %2 rekord.   "
                            "Fellépett hibák száma : 1. A további sorok nem kerültek tárolásra.")
                 .arg(stored + 1)
                 .arg(stored));
    // The stored rows are the file's first lines, in the table and its counter as on the server.
    QCOMPARE(env.db.scalar("SELECT COUNT(DISTINCT NEV) FROM Bazisktg WHERE CAST(SUBSTRING(NEV, 7) AS UNSIGNED) <= ?",
                           {stored + 1})
                 .toInt(),
             stored);
    QCOMPARE(env.dm.tbl_Bazisktg->recordCount(), stored);
    QCOMPARE(r.Label2->text(), QString::number(stored));
    // Cancelling must also close the progress window and take back the wait cursor;
    // overrideCursor() gives null when none is set.
    QVERIFY(!visibleLongTaskWindow());
    QVERIFY(!QApplication::overrideCursor());
}

// Creates the QApplication that the windows need and runs the slots. The .moc include has to stay
// below the class, since the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TextImportWindowTest)
#include "text_import_window_test.moc"
