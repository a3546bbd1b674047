// The change journal's rules without a window: the readable summary of an entry's values (numbers,
// NULL, texts with line breaks and accents, each operation, values that are no JSON), the grid's text
// of it and its tooltip, the time as shown, the account a typed text stands for, and the filter's
// statements with their values bound.
#include <QtTest>

#include "journal_rules.h"

using namespace zormina;
using namespace zormina::journal;

// The journal's rules are called as plain functions, with no window and no database. Stored values
// go through changeSummary or changeParts, and the result then goes to oneLine for the grid or to
// toolTipText for the tooltip. Typed filter values go the other way, into Statement objects whose
// SQL text and bound parameters are examined without being run. Most slots come in pairs, where a
// _data function fills a table and the test of the same name runs once for each row.
class JournalRulesTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds the rows by name alone: the slot plus "_data". Rename both of a pair together,
    // or QFETCH finds no data in the test.
    void summary_data();
    void summary();
    void summaryOfDeeplyNestedTextIsTheText();
    void partsKeepLineBreaksAndTheGridShowsThemOnOneLine();
    void gridText_data();
    void gridText();
    void toolTipText_data();
    void toolTipText();
    void timeText_data();
    void timeText();
    void accountsFor_data();
    void accountsFor();
    void typedValuesReachTheStatementsOnlyAsParameters();
    void eachFilterReadsThroughItsIndex();
};

void JournalRulesTest::summary_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("summary");
    // The operation matters because it decides how an array of two reads: before and after under
    // kChanged, a plain list otherwise.
    const QString n = kNew, c = kChanged, r = kRemoved;
    // A new or removed row: its columns as written, NULL ones left out, numbers as the program shows them.
    QTest::newRow("new row") << n << R"({"NEV": "Cement", "EGYSAR": 1200.5, "LEIRAS": null, "TIP": "Anyag"})"
                             << "NEV: Cement; EGYSAR: 1200,5; TIP: Anyag";
    QTest::newRow("removed row") << r << R"({"PROJNEV":"Ház","MENNY":3,"AFA":27,"BRAR":null})"
                                 << "PROJNEV: Ház; MENNY: 3; AFA: 27";
    // The names are deliberately out of alphabetical order. Reading the text into a container that
    // sorts its keys would give "A: 2; M: 3; Z: 1" and fail here.
    QTest::newRow("columns in the order written") << n << R"({"Z": 1, "A": 2, "M": 3})" << "Z: 1; A: 2; M: 3";
    // An empty text is not NULL: the column stays in the summary, with no blank left after its
    // colon, while a NULL column is dropped.
    QTest::newRow("empty text of a column") << n << R"({"NEV": "", "KAT": "x"})" << "NEV:; KAT: x";
    // A change: before → after, NULL as empty.
    QTest::newRow("change of numbers and texts") << c << R"({"BRAR": [127, 254], "NEV": ["a", "b"]})"
                                                 << QStringLiteral("BRAR: 127 → 254; NEV: a → b");
    // The empty side adds no blank of its own, so there is one blank between the colon and the
    // arrow, not two.
    QTest::newRow("change from NULL") << c << R"({"LEIRAS": [null, "Új leírás"]})" << QStringLiteral("LEIRAS: → Új leírás");
    QTest::newRow("change to NULL") << c << R"({"EGYSAR": [0.1, null]})" << QStringLiteral("EGYSAR: 0,1 →");
    // An exponent in the stored text does not decide the display: 1E2 is written out as 100, while
    // 1e20 and 1.5e-7 keep an exponent, with a capital E and a decimal comma.
    QTest::newRow("numbers in the amount display")
        << c << R"({"A": [-5, 1e20], "B": [1.5e-7, 1234567.25], "C": [1E2, -0.75]})"
        << QStringLiteral("A: -5 → 1E20; B: 1,5E-7 → 1234567,25; C: 100 → -0,75");
    // The letters ő and ű are in latin2 but not in latin1, so a conversion through latin1 anywhere
    // on the way would show up here.
    QTest::newRow("latin2 accents") << c << R"({"NEV": ["Árvíztűrő tükörfúrógép", "ŐŰ őű ÁÉÍÓÖÚÜ"]})"
                                    << QStringLiteral("NEV: Árvíztűrő tükörfúrógép → ŐŰ őű ÁÉÍÓÖÚÜ");
    QTest::newRow("escaped characters")
        << n << R"({"NEV": "Idéző \"jel\", \\ és \/", "KAT": "\u0151\u0170 \u00e9"})"
        << QStringLiteral("NEV: Idéző \"jel\", \\ és /; KAT: őŰ é");
    // The summary keeps each break exactly as stored, \n and \r\n alike. Making one line of it is
    // left to oneLine.
    QTest::newRow("text with line breaks") << c << R"({"LEIRAS": ["első sor\nmásodik sor", "egy\r\nkettő"]})"
                                           << QStringLiteral("LEIRAS: első sor\nmásodik sor → egy\r\nkettő");
    QTest::newRow("true and false") << n << R"({"X": true, "Y": false})" << "X: igen; Y: nem";
    // The comma has two roles in the expected text: "1, 2,5" is the list of 1 and 2,5, told apart
    // by the blank after the separator.
    QTest::newRow("a pair outside a change is a list") << n << R"({"X": [1, 2.5]})" << "X: 1, 2,5";
    // Under kChanged a value that is not a pair is shown alone, without an arrow, and a bare null
    // is left out as in a new row.
    QTest::newRow("a single value in a change") << c << R"({"NEV": "x", "KAT": null})" << "NEV: x";
    QTest::newRow("blanks around the parts") << n << " \n{ \"NEV\" :\t\"a\" ,\r\n \"B\" : 2 }\n " << "NEV: a; B: 2";
    QTest::newRow("empty object") << n << "{}" << "";
    // An import and a restore: their keys and values alike.
    QTest::newRow("import")
        << kImport
        << R"({"fájl": "x.txt", "beolvasott sorok": 120, "tárolt sorok": 118, "első kulcs": 5, "utolsó kulcs": 122})"
        << QStringLiteral("fájl: x.txt; beolvasott sorok: 120; tárolt sorok: 118; első kulcs: 5; utolsó kulcs: 122");
    // An inner object is put in brackets and its members are joined by commas, so the semicolon
    // still separates only the outer keys.
    QTest::newRow("restore") << kRestore
                             << R"({"fájl": "zormina-x.sql.gz", "táblák": {"Ktgkat": 12, "PROJKTG": 4000}})"
                             << QStringLiteral("fájl: zormina-x.sql.gz; táblák: (Ktgkat: 12, PROJKTG: 4000)");
    // A bare JSON string is valid JSON, so it loses its quotes. The text fallback further down
    // would have kept them.
    QTest::newRow("a value that is no object") << n << R"("csak szöveg")" << QStringLiteral("csak szöveg");
    // Nothing, or no JSON at all: the text as it is, whatever wrote it.
    QTest::newRow("NULL data") << c << QString() << "";
    QTest::newRow("blank data") << c << "  \n " << "";
    // What was read before the fault is discarded: the result is the whole stored text, not a
    // partial "BRAR: 127".
    QTest::newRow("cut short") << c << R"({"BRAR": [127, )" << R"({"BRAR": [127, )";
    QTest::newRow("not JSON") << n << QStringLiteral("Kézzel írt megjegyzés: ő") << QStringLiteral("Kézzel írt megjegyzés: ő");
    // From here on the texts are nearly JSON. A lenient reader would turn this one into "A: 1",
    // but the rule is strict and gives the text back unchanged.
    QTest::newRow("trailing comma") << n << R"({"A": 1,})" << R"({"A": 1,})";
    QTest::newRow("text after the object") << n << R"({"A": 1} x)" << R"({"A": 1} x)";
    QTest::newRow("single quotes") << n << "{'A': 1}" << "{'A': 1}";
    QTest::newRow("bad escape") << n << R"({"A": "\q"})" << R"({"A": "\q"})";
    QTest::newRow("short unicode escape") << n << R"({"A": "\u12"})" << R"({"A": "\u12"})";
    // JSON allows no leading zero, so 012 is not read as 12.
    QTest::newRow("leading zero") << n << R"({"A": 012})" << R"({"A": 012})";
    QTest::newRow("bare minus") << n << R"({"A": -})" << R"({"A": -})";
    // This is an ordinary literal, so a real line feed stands inside the JSON string, which JSON
    // forbids. In the rows above, \n is an escape of two characters and therefore valid.
    QTest::newRow("raw line break in a string") << n << "{\"A\": \"x\ny\"}" << "{\"A\": \"x\ny\"}";
    QTest::newRow("unclosed string") << n << R"({"A": "x)" << R"({"A": "x)";
}

void JournalRulesTest::summary() {
    QFETCH(QString, operation);
    QFETCH(QString, data);
    QFETCH(QString, summary);
    QCOMPARE(changeSummary(operation, data), summary);
}

void JournalRulesTest::summaryOfDeeplyNestedTextIsTheText() {
    // Nesting that no entry has (another tool, or a broken write) is shown as text, never followed
    // down to the end of the stack.
    const QString deep = QString(100000, u'[') + QString(100000, u']');
    // These brackets are balanced and would be valid JSON, so it is the depth of 100000 levels
    // alone that sends the text back unchanged.
    QCOMPARE(changeSummary(kNew, deep), deep);
    const QString shallow = QStringLiteral(R"({"A": [[[1]]]})");
    // Moderate nesting is still read, and lists of a single element add no brackets of their own.
    QCOMPARE(changeSummary(kNew, shallow), QStringLiteral("A: 1"));
}

// changeParts gives one string for each column shown, in the order written, and leaves the breaks
// inside values alone so that each display can treat them in its own way.
void JournalRulesTest::partsKeepLineBreaksAndTheGridShowsThemOnOneLine() {
    const QStringList parts =
        changeParts(kChanged, QStringLiteral(R"({"LEIRAS": ["a\nb", "c"], "NEV": ["x", "y"]})"));
    QCOMPARE(parts, (QStringList{QStringLiteral("LEIRAS: a\nb → c"), QStringLiteral("NEV: x → y")}));
    // A \r\n counts as one break and gives one mark, and a lone \r counts too. Each mark has a
    // blank on both sides.
    QCOMPARE(oneLine(QStringLiteral("a\nb\r\nc\rd")), QStringLiteral("a ↵ b ↵ c ↵ d"));
    QCOMPARE(oneLine(QStringLiteral("egy sor")), QStringLiteral("egy sor"));
}

void JournalRulesTest::gridText_data() {
    // The values as stored, and the text of the grid's cell.
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one line") << R"({"NEV": "Cement"})" << "NEV: Cement";
    QTest::newRow("line breaks of a value")
        << R"({"A": "a\nb\r\nc\rd"})" << QStringLiteral("A: a ↵ b ↵ c ↵ d");
    // At these a grid's cell breaks the line as at a line feed.
    QTest::newRow("line and paragraph separators")
        << R"({"A": "a\u2028b", "B": "c\u2029d"})" << QStringLiteral("A: a ↵ b; B: c ↵ d");
    QTest::newRow("line separator in values that are no JSON")
        << QStringLiteral("x\u2028y\u2029z") << QStringLiteral("x ↵ y ↵ z");
    // The rows built from x follow kOneLineMost by themselves. The 996 repeats in the megabyte row
    // are written out and have to be worked out again if the limit changes.
    const QString x(kOneLineMost, u'x');
    QTest::newRow("as long as a cell shows") << x << x;
    // The ellipsis comes on top of the limit: kOneLineMost characters are kept and "…" follows
    // them.
    QTest::newRow("longer than a cell shows") << x + u'y' << x + QStringLiteral("…");
    // The emoji takes two UTF-16 units, so the text is one unit over the limit and the cut would
    // fall between them. The whole character is dropped, one unit earlier, because half a pair is
    // no valid text.
    QTest::newRow("a character of two code units kept whole")
        << x.left(kOneLineMost - 1) + QStringLiteral("😀") << x.left(kOneLineMost - 1) + QStringLiteral("…");
    // A value of a megabyte: the first characters, their line breaks shown.
    QTest::newRow("a megabyte") << R"({"LEIRAS": ")" + QStringLiteral("a\\n").repeated(350000) + R"("})"
                                << QStringLiteral("LEIRAS: ") + QStringLiteral("a ↵ ").repeated(996) +
                                       QStringLiteral("…");
}

void JournalRulesTest::gridText() {
    QFETCH(QString, data);
    QFETCH(QString, shown);
    // This is the chain for a grid cell: the summary first, then the single line. kNew is used for
    // every row, so arrays here would read as lists.
    QCOMPARE(oneLine(changeSummary(kNew, data)), shown);
}

void JournalRulesTest::toolTipText_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("tip");
    // Parts are joined by a line feed, so a break inside a value looks the same as the start of a
    // new part.
    QTest::newRow("a part a line") << R"({"BRAR": [127, 254], "LEIRAS": [null, "a\nb"]})"
                                   << QStringLiteral("BRAR: 127 → 254\nLEIRAS: → a\nb");
    QTest::newRow("nothing") << "{}" << "";
    // What a tooltip would take for markup is shown as it is, its blanks and line breaks kept.
    QTest::newRow("markup in a value")
        << R"({"NEV": [null, "<b>Cement</b>  & <img src=x>"], "AR": [1, 2]})"
        << QStringLiteral(
               "<p style='white-space:pre'>NEV: → &lt;b&gt;Cement&lt;/b&gt;  &amp; &lt;img "
               "src=x&gt;\nAR: 1 → 2</p>");
    // A text that is no JSON becomes a single part, and it is escaped just like a value read from
    // JSON.
    QTest::newRow("markup in values that are no JSON")
        << "<font size=7>0</font>"
        << "<p style='white-space:pre'>&lt;font size=7&gt;0&lt;/font&gt;</p>";
    // With no tag in it the tip is shown as plain text, where escaping would be wrong: the reader
    // would see "&lt;" instead of "<".
    QTest::newRow("no markup") << R"({"A": "3 < 5 & 6 > 4"})" << "A: 3 < 5 & 6 > 4";
    // The quotes added below make this a JSON string and are dropped on reading, so the text is
    // exactly one character over the limit, not three.
    const QString x(kToolTipMost + 1, u'x');
    QTest::newRow("longer than a tooltip shows")
        << u'"' + x + u'"' << x.left(kToolTipMost) + QStringLiteral("…");
}

void JournalRulesTest::toolTipText() {
    QFETCH(QString, data);
    QFETCH(QString, tip);
    QCOMPARE(journal::toolTipText(changeParts(kChanged, data)), tip);
}

void JournalRulesTest::timeText_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    // The dashes of the date become points and the fraction of a second is left off.
    QTest::newRow("with microseconds") << "2024-03-05 14:07:09.123456" << "2024.03.05 14:07:09";
    QTest::newRow("whole seconds") << "1999-12-31 23:59:59" << "1999.12.31 23:59:59";
    QTest::newRow("empty") << "" << "";
    // Only a full date and time is rewritten. A date alone keeps its dashes, and so does any other
    // text, even one that ends in something like a time.
    QTest::newRow("no time") << "2024-03-05" << "2024-03-05";
    QTest::newRow("other text") << "tegnap 14:07:09.123456 x" << "tegnap 14:07:09.123456 x";
}

void JournalRulesTest::timeText() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(journal::timeText(stored), shown);
}

void JournalRulesTest::accountsFor_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("accounts");
    // Two users have two hosts each, and the two spellings of anna differ in case, so a match that
    // minds the case would find only one of them.
    const QStringList known{"anna@%", "Anna@localhost", "bela@%", "bela@localhost", "zormina@localhost"};
    QTest::addColumn<QStringList>("known");
    // An empty list stands for no restriction by account, which is why the empty text and "(mind)"
    // give the same result.
    QTest::newRow("empty") << "" << QStringList() << known;
    QTest::newRow("every account") << "(mind)" << QStringList() << known;
    QTest::newRow("exactly one") << "bela@%" << QStringList{"bela@%"} << known;
    QTest::newRow("blanks around") << "  bela@%  " << QStringList{"bela@%"} << known;
    // The account comes back in its known spelling, not as typed.
    QTest::newRow("letter case") << "ZORMINA@LOCALHOST" << QStringList{"zormina@localhost"} << known;
    QTest::newRow("user part") << "bela" << QStringList{"bela@%", "bela@localhost"} << known;
    QTest::newRow("user part in any case") << "ANNA" << QStringList{"anna@%", "Anna@localhost"} << known;
    // An unknown name is passed on as typed. Dropping it would leave an empty list, and the filter
    // would then show every account instead of none.
    QTest::newRow("unknown") << "csaba" << QStringList{"csaba"} << known;
    QTest::newRow("nothing known") << "anna" << QStringList{"anna"} << QStringList();
}

void JournalRulesTest::accountsFor() {
    QFETCH(QString, typed);
    QFETCH(QStringList, accounts);
    QFETCH(QStringList, known);
    QCOMPARE(journal::accountsFor(typed, known), accounts);
}

// Every typed value is chosen to break a statement that pastes it in. The test checks both halves
// of the rule: the value is missing from the SQL, and it arrives under its parameter name in the
// right form.
void JournalRulesTest::typedValuesReachTheStatementsOnlyAsParameters() {
    Filter f;
    f.table = QStringLiteral("PROJKTG'; DROP TABLE Naplo; --");
    f.accounts = {QStringLiteral("a`b@%"), QStringLiteral("x' OR '1'='1")};
    // One text covers each special case at once: a LIKE wildcard, quotes, a backslash, a decimal
    // comma and an apostrophe.
    f.text = QStringLiteral("10% \"idéző\" \\ 1200,5 ' OR 1=1 --");
    f.from = QDate(2024, 1, 31);
    // 2024 is a leap year, so the day after this one is 1 March. The end of the month is crossed
    // by date arithmetic, not by counting up the day number.
    f.to = QDate(2024, 2, 29);
    // A key's time is held as text, microseconds included, so it has to be bound like the typed
    // values. The stray apostrophe at its end proves that it is.
    const Key from{QStringLiteral("2024-02-01 10:00:00.000001'"), 77};
    const Key bound{QStringLiteral("2024-01-31 00:00:00.5"), 3};
    for (const Statement& st : {pageSql(f, Direction::Older, from, bound, 100), stretchEndSql(f, Direction::Newer, from, 50),
                                countSql(f)}) {
        for (const QString& typed : {f.table, f.accounts[0], f.accounts[1], f.text, from.time})
            QVERIFY2(!st.sql.contains(typed), qPrintable(st.sql));
        // Fragments are looked for as well, because a copy pasted in with its quotes escaped would
        // differ from the typed text and pass the check above.
        QVERIFY(!st.sql.contains(QStringLiteral("DROP")));
        QVERIFY(!st.sql.contains(QStringLiteral("idéző")));
        QCOMPARE(st.params.value("table").toString(), f.table);
        QCOMPARE(st.params.value("account0").toString(), f.accounts[0]);
        QCOMPARE(st.params.value("account1").toString(), f.accounts[1]);
        QCOMPARE(st.params.value("dayFrom").toString(), QStringLiteral("2024-01-31 00:00:00"));
        // The last day is whole: up to the first moment of the next one.
        QCOMPARE(st.params.value("dayAfter").toString(), QStringLiteral("2024-03-01 00:00:00"));
        // The text as typed in the texts; as JSON writes it in the values, the number also with a point;
        // its "%" stands for itself.
        QCOMPARE(st.params.value("text").toString(), QStringLiteral("%10!% \"idéző\" \\ 1200,5 ' OR 1=1 --%"));
        // Traced for the start of the text: JSON turns "idéző" into \"idéző\" and one backslash
        // into two, then LIKE's wildcard is marked, 10% becoming 10!%. The backslashes are not
        // doubled again for LIKE.
        QCOMPARE(st.params.value("data").toString(), QStringLiteral("%10!% \\\"idéző\\\" \\\\ 1200,5 ' OR 1=1 --%"));
        // Stored JSON numbers have a decimal point, so 1200,5 is searched as 1200.5 too. Only the
        // comma between digits changes.
        QCOMPARE(st.params.value("number").toString(), QStringLiteral("%10!% \\\"idéző\\\" \\\\ 1200.5 ' OR 1=1 --%"));
    }
    const Statement page = pageSql(f, Direction::Older, from, bound, 100);
    QCOMPARE(page.params.value("fromTime").toString(), from.time);
    // A key is a time and an AZ together. The AZ separates entries of the same time, so a page can
    // go on exactly after its last row.
    QCOMPARE(page.params.value("fromAz").toLongLong(), 77);
    QCOMPARE(page.params.value("boundTime").toString(), bound.time);
    QCOMPARE(page.params.value("boundAz").toLongLong(), 3);
    // Both columns run in the same direction. With a mixed order, entries of equal time could be
    // repeated or skipped between pages.
    QVERIFY(page.sql.endsWith(QStringLiteral("ORDER BY `IDO` DESC, `AZ` DESC LIMIT 100")));
    // The end of a stretch of 50 is its 50th row, so 49 are skipped and one is read. Newer turns
    // the order to ascending.
    QVERIFY(stretchEndSql(f, Direction::Newer, from, 50)
                .sql.endsWith(QStringLiteral("ORDER BY `IDO` ASC, `AZ` ASC LIMIT 1 OFFSET 49")));

    const Statement next = nextAccountSql(f.accounts[1]);
    QVERIFY(!next.sql.contains(f.accounts[1]));
    QCOMPARE(next.params.value("after").toString(), f.accounts[1]);
    // The first step has no account to start after, so there is nothing to bind.
    QVERIFY(nextAccountSql(std::nullopt).params.isEmpty());

    // A text with a character that latin2 has no place for is in no entry.
    Filter euro;
    euro.text = QStringLiteral("5 €");
    const Statement none = countSql(euro);
    QVERIFY(none.sql.contains(QStringLiteral("FALSE")));
    QVERIFY(!none.params.contains("text"));
    // Without a decimal comma between digits there is no number form.
    Filter plain;
    // Neither comma is a decimal one: the first is between letters, the second is followed by a
    // blank.
    plain.text = QStringLiteral("a,b 1, 2");
    QVERIFY(!countSql(plain).params.contains("number"));
    // Without quotes or backslashes JSON writes the text as it is.
    QVERIFY(!countSql(plain).params.contains("data"));
}

void JournalRulesTest::eachFilterReadsThroughItsIndex() {
    // stretches is true where the index named cannot answer the whole filter: for a text, for a
    // second account, or for an account beside a table.
    struct Case {
        const char* name;
        Filter filter;
        const char* index;
        bool stretches;
    };
    const QDate day(2024, 5, 1);
    // The members of Filter are given in order: table, accounts, first day, last day, text. A
    // table takes precedence over an account in choosing the index.
    const Case cases[] = {
        {"nothing", Filter{}, "IDO", false},
        {"days", Filter{{}, {}, day, day, {}}, "IDO", false},
        {"table", Filter{"PROJKTG", {}, {}, {}, {}}, "TABLAIDO", false},
        {"account", Filter{{}, {"anna@%"}, {}, {}, {}}, "FIOKIDO", false},
        {"account and days", Filter{{}, {"anna@%"}, day, {}, {}}, "FIOKIDO", false},
        {"table and account", Filter{"PROJKTG", {"anna@%"}, {}, {}, {}}, "TABLAIDO", true},
        {"two accounts", Filter{{}, {"anna@%", "anna@localhost"}, {}, {}, {}}, "IDO", true},
        {"text", Filter{{}, {}, {}, {}, "cement"}, "IDO", true},
        {"table and text", Filter{"Ktgkat", {}, {}, {}, "cement"}, "TABLAIDO", true},
    };
    for (const Case& c : cases) {
        const QString force = QStringLiteral("FORCE INDEX (`%1`)").arg(QLatin1String(c.index));
        // No key and no bound are given, so the index has to be forced for the very first page as
        // well.
        QVERIFY2(pageSql(c.filter, Direction::Older, std::nullopt, std::nullopt, 10).sql.contains(force), c.name);
        QVERIFY2(stretchEndSql(c.filter, Direction::Older, std::nullopt, 10).sql.contains(force), c.name);
        QVERIFY2(searchesInStretches(c.filter) == c.stretches, c.name);
        // The stretch ends are found on the index alone: no text, no account beside the table.
        const QString stretch = stretchEndSql(c.filter, Direction::Older, std::nullopt, 10).sql;
        QVERIFY2(!stretch.contains(QStringLiteral("LIKE")) && !stretch.contains(QStringLiteral(" IN (")), c.name);
    }
}

QTEST_MAIN(JournalRulesTest)
#include "journal_rules_test.moc"
