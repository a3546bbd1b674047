// The pieces of the text file import without a database: decoding, lines, fields, number fields,
// the rows the two layouts build, and the summary text.
#include <QtTest>

#include "text_import.h"

using namespace zormina;

namespace {

// Checks the import functions in the order a file passes through them: decodeImportText turns
// bytes into text, splitImportLines cuts it into lines, splitImportFields cuts a line into fields,
// and buildImportRow makes the fields into column values for a layout, with readImportNumber
// tested apart for the amounts. Bad input is reported in the result, as an empty field list, a
// false ok or a missing row, so one bad line need not stop the others. The tests share no state
// and can run in any order.
const QString kAccented = QStringLiteral("Árvíztűrő tükörfúrógép ŐŰőű");

// Writes the code units without a byte-order mark; the caller puts the mark in front. For example
// ő, U+0151, becomes 51 01 little-endian and 01 51 big-endian.
QByteArray utf16(const QString& s, bool littleEndian) {
    QByteArray out;
    for (QChar c : s) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xff);
        // Pointer and length are given because the high byte of an ASCII letter is zero, which
        // would end a C string.
        out += littleEndian ? QByteArray{&lo, 1} + QByteArray{&hi, 1} : QByteArray{&hi, 1} + QByteArray{&lo, 1};
    }
    return out;
}

}  // namespace

// Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row
// filled in there, so the two must be renamed together.
class TextImportTest : public QObject {
    Q_OBJECT
private slots:
    void decodesByMarkOrContent_data();
    void decodesByMarkOrContent();
    void windows1250CoversTheHungarianLetters();
    void splitsLines_data();
    void splitsLines();
    void splitsFields_data();
    void splitsFields();
    void readsNumberFields_data();
    void readsNumberFields();
    void buildsBaseCostRows();
    void buildsWorkTimeCostRows();
    void summaryText();
};

void TextImportTest::decodesByMarkOrContent_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // The Windows-1250 row below spells this text out byte by byte, so a change to kAccented must
    // be made there as well.
    const QString t = kAccented + QStringLiteral(";1\r\n");
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + t.toUtf8() << t;
    QTest::newRow("UTF-8 without mark") << t.toUtf8() << t;
    QTest::newRow("UTF-16 little-endian") << QByteArray("\xFF\xFE") + utf16(t, true) << t;
    QTest::newRow("UTF-16 big-endian") << QByteArray("\xFE\xFF") + utf16(t, false) << t;
    // "Árvíztűrő tükörfúrógép ŐŰőű" in Windows-1250: not valid UTF-8.
    QTest::newRow("Windows-1250")
        << QByteArray("\xC1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p \xD5\xDB\xF5\xFB;1\r\n") << t;
    // ASCII bytes mean the same in UTF-8 and Windows-1250, so this row holds whichever is picked.
    QTest::newRow("ASCII") << QByteArray("Cement;1") << QStringLiteral("Cement;1");
    // The mark is not part of the text: nothing is left after it.
    QTest::newRow("a lone mark") << QByteArray("\xEF\xBB\xBF") << QString();
    // A broken UTF-8 sequence after valid ones makes the whole file Windows-1250.
    QTest::newRow("UTF-8 then a stray byte") << QByteArray("\xC3\xA1\xE9") << QStringLiteral("Ăˇé");
}

void TextImportTest::decodesByMarkOrContent() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeImportText(bytes), text);
}

void TextImportTest::windows1250CoversTheHungarianLetters() {
    struct Case {
        // Unsigned, so that 0xC1 stays 193 in the table and prints as c1 in a failure message.
        unsigned char byte;
        char16_t unicode;
    };
    // Several entries are places where Windows-1250 parts from Latin-1: 0xD5 is Ő and not Õ, 0xFB
    // is ű and not û, 0xFF is ˙ and not ÿ. 0x81 has no character assigned and is expected to pass
    // through as U+0081.
    const Case cases[] = {{0x41, u'A'}, {0x80, u'€'}, {0x8A, u'Š'}, {0x84, u'„'}, {0x94, u'”'}, {0xA0, 0x00A0},
                          {0xC1, u'Á'}, {0xC9, u'É'}, {0xCD, u'Í'}, {0xD3, u'Ó'}, {0xD6, u'Ö'}, {0xD5, u'Ő'},
                          {0xDA, u'Ú'}, {0xDC, u'Ü'}, {0xDB, u'Ű'}, {0xE1, u'á'}, {0xE9, u'é'}, {0xED, u'í'},
                          {0xF3, u'ó'}, {0xF6, u'ö'}, {0xF5, u'ő'}, {0xFA, u'ú'}, {0xFC, u'ü'}, {0xFB, u'ű'},
                          {0x81, 0x0081}, {0xFF, u'˙'}};
    for (const Case& c : cases) {
        const QString s = decodeWindows1250(QByteArray(1, char(c.byte)));
        // The size is tested first, so s[0] is not read from an empty string.
        QVERIFY2(s.size() == 1 && s[0].unicode() == c.unicode, qPrintable(QString::number(c.byte, 16)));
    }
}

void TextImportTest::splitsLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("one line, no break") << QStringLiteral("a;b") << QStringList{"a;b"};
    // A break ends a line rather than separating two, so a final one adds no empty line; by the
    // same rule a lone break is one empty line, and an empty text has none.
    QTest::newRow("break at the end") << QStringLiteral("a\r\n") << QStringList{"a"};
    QTest::newRow("a break alone") << QStringLiteral("\n") << QStringList{""};
    QTest::newRow("CR LF, CR, LF") << QStringLiteral("a\r\nb\rc\nd") << QStringList{"a", "b", "c", "d"};
    QTest::newRow("empty line between") << QStringLiteral("a\r\n\r\nb\n") << QStringList{"a", "", "b"};
    // Only CR followed by LF counts as a single break. Here LF ends "a" and CR then ends an empty
    // line.
    QTest::newRow("LF CR is two breaks") << QStringLiteral("a\n\rb") << QStringList{"a", "", "b"};
    QTest::newRow("two CRs") << QStringLiteral("\r\r") << QStringList{"", ""};
    // A quoted field keeps its line breaks, whichever they are.
    QTest::newRow("CR LF in quotes") << QStringLiteral("\"a\r\nb\";c\r\nd") << QStringList{"\"a\r\nb\";c", "d"};
    QTest::newRow("LF and CR in quotes") << QStringLiteral("x;\"a\nb\rc\"\ny") << QStringList{"x;\"a\nb\rc\"", "y"};
    // The doubled quotes do not close the field, so the break between them is content. Lines come
    // back with their quotes as written; taking them off is left to splitImportFields.
    QTest::newRow("doubled quotes around a break")
        << QStringLiteral("\"Fa\"\"\n\"\"léc\";b\n") << QStringList{"\"Fa\"\"\n\"\"léc\";b"};
    QTest::newRow("semicolon and break in quotes")
        << QStringLiteral("\";\r\n;\"\r\n\"\"") << QStringList{"\";\r\n;\"", "\"\""};
    // A quote opens a field only as its first character. Otherwise the inch sign after 1 would
    // pair with the one after 2 and join the two lines.
    QTest::newRow("a quote inside a field opens nothing")
        << QStringLiteral("1\" cső;b\n2\" cső;c") << QStringList{"1\" cső;b", "2\" cső;c"};
    QTest::newRow("text after the closing quote") << QStringLiteral("\"a\"b\"\nc") << QStringList{"\"a\"b\"", "c"};
    // A quote never closed reaches no further than its own line.
    QTest::newRow("unclosed quote") << QStringLiteral("\"a;b\r\nc;d\ne") << QStringList{"\"a;b", "c;d", "e"};
    // The first field closes after its break and keeps it, while the quote before c finds no
    // partner, so the line ends at the very next break.
    QTest::newRow("unclosed after a quoted break")
        << QStringLiteral("\"a\nb\";\"c\nd\ne") << QStringList{"\"a\nb\";\"c", "d", "e"};
}

void TextImportTest::splitsLines() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(splitImportLines(text), lines);
}

void TextImportTest::splitsFields_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");
    // An empty line has no fields, not one empty field, whereas a lone semicolon gives two. The
    // same empty list stands for an unclosed quote, so a caller cannot tell the two apart.
    QTest::newRow("empty line") << QString() << QStringList{};
    QTest::newRow("blanks stay") << QStringLiteral(" Cement 25 kg ; Anyag ") << QStringList{" Cement 25 kg ", " Anyag "};
    QTest::newRow("empty fields") << QStringLiteral("a;;b") << QStringList{"a", "", "b"};
    QTest::newRow("semicolon at the end") << QStringLiteral("a;") << QStringList{"a", ""};
    QTest::newRow("a semicolon alone") << QStringLiteral(";") << QStringList{"", ""};
    QTest::newRow("blanks only") << QStringLiteral("   ") << QStringList{"   "};
    QTest::newRow("quoted semicolon") << QStringLiteral("\"Lap; 30x60\";Anyag") << QStringList{"Lap; 30x60", "Anyag"};
    // In the run of three quotes before the semicolon, the first two make one quote character and
    // the third closes the field.
    QTest::newRow("doubled quotes") << QStringLiteral("\"Cső 1\"\" \"\"x\"\"\";b")
                                    << QStringList{QStringLiteral("Cső 1\" \"x\""), "b"};
    QTest::newRow("empty quoted") << QStringLiteral("\"\";b") << QStringList{"", "b"};
    QTest::newRow("text after the closing quote") << QStringLiteral("\"ab\"cd;e") << QStringList{"abcd", "e"};
    QTest::newRow("unclosed quote") << QStringLiteral("\"a;b") << QStringList{};
    // The two good fields before it are dropped as well: an unclosed quote spoils the whole line.
    QTest::newRow("unclosed last field") << QStringLiteral("a;b;\"3") << QStringList{};
    QTest::newRow("line break in quotes") << QStringLiteral("\"Kötő\r\nanyag\";\"\"\"x\n\"\"\"")
                                          << QStringList{QStringLiteral("Kötő\r\nanyag"), "\"x\n\""};
    QTest::newRow("quote inside a field") << QStringLiteral("1\" cső;b") << QStringList{"1\" cső", "b"};
    QTest::newRow("quoted last field") << QStringLiteral("a;\"b;c\"") << QStringList{"a", "b;c"};
}

void TextImportTest::splitsFields() {
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    QCOMPARE(splitImportFields(line), fields);
}

void TextImportTest::readsNumberFields_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("value");  // invalid: NULL
    // The input doubles as the name of the test row, so a failure shows the text that caused it.
    // The empty field gets a row of its own with a readable name.
    auto ok = [](const char* f, double v) { QTest::newRow(f) << QString::fromUtf8(f) << true << QVariant(v); };
    auto bad = [](const char* f) { QTest::newRow(f) << QString::fromUtf8(f) << false << QVariant(); };
    // An empty field is a valid NULL, while one holding nothing but blanks, further down, is
    // refused.
    QTest::newRow("empty") << QString() << true << QVariant();
    ok("1200", 1200);
    ok("12,5", 12.5);
    ok("  12,5  ", 12.5);
    ok("\t7\t", 7);
    ok("-3,25", -3.25);
    ok("+4", 4);
    ok(",5", 0.5);
    ok("5,", 5);
    // The comma is the decimal sign in front of an exponent too: 1,5 times 1000.
    ok("1,5e3", 1500);
    ok("1E-2", 0.01);
    ok("2e+2", 200);
    ok("007", 7);
    // A full stop is refused rather than taken for a decimal sign or a thousands separator, as the
    // space in "1 000" is.
    bad("12.5");
    bad("1,2,3");
    bad("1 000");
    bad("12,5 Ft");
    bad("Egységár");
    bad(",");
    bad("-");
    bad("   ");
    bad("1e");
    bad("e5");
    // Beyond the range of a double: refused, instead of being stored as infinity.
    bad("1e999");
    bad("0x10");
    bad("١٢");  // digits of another script
}

void TextImportTest::readsNumberFields() {
    QFETCH(QString, field);
    QFETCH(bool, ok);
    QFETCH(QVariant, value);
    const ImportNumber n = readImportNumber(field);
    QCOMPARE(n.ok, ok);
    if (!ok) return;
    // Tells NULL from zero: an empty field must give no value at all.
    QCOMPARE(n.value.has_value(), value.isValid());
    // QCOMPARE compares doubles with a small relative tolerance, so 0.01 need not match to the
    // last bit.
    if (n.value) QCOMPARE(*n.value, value.toDouble());
}

void TextImportTest::buildsBaseCostRows() {
    const ImportLayout& layout = baseCostImportLayout();
    // The row values follow this order. The first seven come from the file, the last two are both
    // filled with the date handed in.
    QCOMPARE(importColumnNames(layout),
             (QStringList{"NEV", "TIP", "KAT", "ME", "EGYSAR", "AFA", "BREGYSAR", "ARFRDAT", "FELVDAT"}));
    const QString today = QStringLiteral("2024.03.15");
    // ő takes two bytes in UTF-8, so a name of 250 of them fits only if the limit counts
    // characters and not bytes.
    const QString name250(250, u'ő');

    struct Case {
        const char* what;
        QString line;
        QVariantList values;  // empty: the line fails
    };
    // An empty text stays an empty string while an empty amount becomes NULL: "Homok;;;m3;;27;"
    // has six semicolons, hence seven fields, and gives "" for TIP and KAT but NULL for EGYSAR and
    // BREGYSAR. The length cases sit just past the edge, with a name of 251 characters and a unit
    // of 26. A header line needs no rule of its own, since "Egységár" is no number.
    const QList<Case> cases = {
        {"the example line",
         QStringLiteral("Cement 25 kg;Anyag;Építés;Zsák;1200;324;1524"),
         {"Cement 25 kg", "Anyag", "Építés", "Zsák", 1200.0, 324.0, 1524.0, today, today}},
        {"empty amount is NULL",
         "Homok;;;m3;;27;",
         {"Homok", "", "", "m3", QVariant(), 27.0, QVariant(), today, today}},
        {"extra fields are ignored", "a;b;c;d;1;2;3;x;y", {"a", "b", "c", "d", 1.0, 2.0, 3.0, today, today}},
        {"the gross price is not computed",
         "a;b;c;d;100;27;1",
         {"a", "b", "c", "d", 100.0, 27.0, 1.0, today, today}},
        {"250 characters fit",
         name250 + ";b;c;d;1;2;3",
         {name250, "b", "c", "d", 1.0, 2.0, 3.0, today, today}},
        {"six fields", "a;b;c;d;1;2", {}},
        {"full stop", "a;b;c;d;12.5;2;3", {}},
        {"header line",
         QStringLiteral("Név;Típus;Kategória;Mennyiség egység;Egységár;ÁFA;Bruttó egységár"),
         {}},
        {"name longer than its column", name250 + "x;b;c;d;1;2;3", {}},
        {"unit longer than its column", QStringLiteral("a;b;c;") + QString(26, u'x') + ";1;2;3", {}},
        {"empty line", "", {}},
        {"euro sign in the name", QStringLiteral("Cement €;b;c;d;1;2;3"), {}},
        {"a letter latin2 lacks in the category", QStringLiteral("a;b;ĉ;d;1;2;3"), {}},
        {"emoji in the unit", QStringLiteral("a;b;c;db 🧱;1;2;3"), {}},
        // A NUL or another control byte is no letter of a name: it would be stored unseen.
        {"NUL in the name", QStringLiteral("Cem") + QChar(0) + QStringLiteral("ent;b;c;d;1;2;3"), {}},
        {"control character in the category", QStringLiteral("a;b;\x01X;d;1;2;3"), {}},
        {"escape character in the unit", QStringLiteral("a;b;c;\x1B[0m;1;2;3"), {}},
        {"tab and a quoted line break",
         QStringLiteral("\"a\tb\r\nc\";b;c;d;1;2;3"),
         {QStringLiteral("a\tb\r\nc"), "b", "c", "d", 1.0, 2.0, 3.0, today, today}},
        {"letters latin2 holds",
         QStringLiteral("áéíóöőúüű ÁÉÍÓÖŐÚÜŰ;Malta čistá;Šťastný;ř;1;2;3"),
         {QStringLiteral("áéíóöőúüű ÁÉÍÓÖŐÚÜŰ"), QStringLiteral("Malta čistá"), QStringLiteral("Šťastný"),
          QStringLiteral("ř"), 1.0, 2.0, 3.0, today, today}},
    };
    for (const Case& c : cases) {
        // The date is a parameter, so the expected values do not depend on the day the test runs.
        const auto row = buildImportRow(layout, splitImportFields(c.line), today);
        QVERIFY2(row.has_value() == !c.values.isEmpty(), c.what);
        if (!row) continue;
        QCOMPARE(int(row->size()), int(c.values.size()));
        for (int i = 0; i < c.values.size(); ++i) {
            const QVariant& got = (*row)[size_t(i)];
            // Validity is compared before the value, so a NULL where a number or an empty string
            // belongs is reported as such.
            QVERIFY2(got.isValid() == c.values[i].isValid(), c.what);
            QVERIFY2(got == c.values[i], qPrintable(QString("%1, value %2").arg(c.what).arg(i)));
        }
    }
}

void TextImportTest::buildsWorkTimeCostRows() {
    const ImportLayout& layout = workTimeCostImportLayout();
    // The extra parentheses keep the commas inside the braces from being taken as further macro
    // arguments.
    QCOMPARE(importColumnNames(layout), (QStringList{"NEV", "TIP", "MEGYSEG", "EGYSEGAR", "ARFRDAT", "FELVDAT"}));
    const QString today = QStringLiteral("2024.03.15");
    // This layout reads four fields, so the fifth, x, is ignored, and 4500,5 arrives as the number
    // 4500.5.
    auto row = buildImportRow(layout, splitImportFields(QStringLiteral("Kőműves munka;Munkadíj;Óra;4500,5;x")), today);
    // Leaves the test when there is no row, before *row is read.
    QVERIFY(row);
    QCOMPARE(*row, (std::vector<QVariant>{QStringLiteral("Kőműves munka"), "Munkadíj", QStringLiteral("Óra"), 4500.5,
                                          today, today}));
    // Three fields are one too few, and in the next line the full stop spoils the amount; both
    // give no row.
    QVERIFY(!buildImportRow(layout, splitImportFields(QStringLiteral("Kőműves munka;Munkadíj;Óra")), today));
    QVERIFY(!buildImportRow(layout, splitImportFields(QStringLiteral("a;b;c;4500.5")), today));
    QCOMPARE(layout.formatMessage,
             QStringLiteral("A beolvasandó fájlnak pontos vesszővel tagolt CSV fájlnak kell lennie "
                            "(Név;Típus;Mennyiség egység;Egységár) !"));
}

void TextImportTest::summaryText() {
    // The braces fill ImportCounts by position, stored first and failed second, so reordering its
    // members would swap the two numbers here.
    QCOMPARE(importSummary({12, 1}), QStringLiteral("Beolvasva : 12 rekord.   Fellépett hibák száma : 1."));
    // Zero counts get the same sentence; there is no separate wording for an import that stored
    // nothing.
    QCOMPARE(importSummary({0, 0}), QStringLiteral("Beolvasva : 0 rekord.   Fellépett hibák száma : 0."));
}

// Makes a QCoreApplication, so these tests run without a display; a test that needs a widget
// belongs in a program with QTEST_MAIN.
QTEST_GUILESS_MAIN(TextImportTest)
#include "text_import_test.moc"
