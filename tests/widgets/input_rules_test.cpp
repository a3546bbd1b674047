// The input rules every entry window shares, and the name prefix lookup.
#include <QComboBox>
#include <QtTest>

#include "connection.h"
#include "input_rules.h"
#include "pick_list.h"
#include "table_lookup.h"
#include "testdb.h"

using namespace zormina;
using zormina::test::ScriptedDialogsScope;
using zormina::test::TestDb;

// Pins down how typed amounts, prices, dates and name prefixes are read, by comparing the shared
// functions with fixed results. Qt Test runs the private slots in order, and a slot ending in
// _data supplies the rows for the slot it is named after. Only the last slot needs a database: it
// builds its own schema, connection and tables as locals, so nothing is carried over between
// slots.
class InputRulesTest : public QObject {
    Q_OBJECT
private slots:
    void amountTexts_data();
    void amountTexts();
    void amountDisplayOfStoredValues();
    void roundingToCents_data();
    void roundingToCents();
    void grossUnitPrice();
    void dateTexts();
    void prefixLookupAndReferenceUpkeep();
};

void InputRulesTest::amountTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("value");  // "none", "error" or the number
    QTest::newRow("point") << "12.5" << false << "";
    QTest::newRow("minus") << "-5" << false << "";
    QTest::newRow("inner blank") << "1 000" << false << "";
    QTest::newRow("unit") << "12,5 Ft" << false << "";
    QTest::newRow("blanks around") << " 12,5 " << true << "12.5";
    QTest::newRow("tab around") << "\t7\n" << true << "7";
    QTest::newRow("leading comma") << ",5" << true << "0.5";
    QTest::newRow("trailing comma") << "12," << true << "12";
    // A comma alone counts as zero, while an empty or blank text is accepted but gives no value at
    // all.
    QTest::newRow("lone comma") << "," << true << "0";
    // Passing isAmountText does not mean the text converts: this one is accepted there, and
    // amountValue then throws DbError.
    QTest::newRow("two commas") << "1,2,3" << true << "error";
    QTest::newRow("empty") << "" << true << "none";
    QTest::newRow("blanks") << "   " << true << "none";
    QTest::newRow("many decimals") << "0,123456789" << true << "0.123456789";
}

void InputRulesTest::amountTexts() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, value);
    QCOMPARE(isAmountText(text), valid);
    if (!valid) return;
    if (value == "error") {
        QVERIFY_THROWS_EXCEPTION(DbError, amountValue(text));
    } else if (value == "none") {
        QVERIFY(!amountValue(text).has_value());
    } else {
        QCOMPARE(*amountValue(text), value.toDouble());
    }
}

void InputRulesTest::amountDisplayOfStoredValues() {
    QCOMPARE(amountDisplay(100.0), QString("100"));
    QCOMPARE(amountDisplay(12.5), QString("12,5"));
    // The display changes to exponent form at 1e15 and, at the small end, between 0.00001 and
    // 1e-6.
    QCOMPARE(amountDisplay(1e15), QString("1E15"));
    QCOMPARE(amountDisplay(0.00001), QString("0,00001"));
    QCOMPARE(amountDisplay(1e-6), QString("1E-6"));
    QCOMPARE(amountDisplay(QVariant()), QString(""));
}

void InputRulesTest::roundingToCents_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("cents");
    QTest::newRow("127") << 127.0 << 127.0;
    // The sum is exactly 15.875, a true half in binary, so it goes to the even cent: 1587.5
    // becomes 1588.
    QTest::newRow("15,875") << 12.5 + 3.375 << 15.88;
    QTest::newRow("0,125 to even") << 0.125 << 0.12;
    QTest::newRow("0,375 to even") << 0.375 << 0.38;
    QTest::newRow("99,999") << 99.999 << 100.0;
    QTest::newRow("2,675") << 2.675 << 2.67;  // 2.675 is stored a little below the half
}

void InputRulesTest::roundingToCents() {
    QFETCH(double, value);
    QFETCH(double, cents);
    QCOMPARE(roundToCents(value), cents);
}

void InputRulesTest::grossUnitPrice() {
    // The namespace is spelled out because inside this class the plain name finds the slot, which
    // hides the free function.
    QCOMPARE(*zormina::grossUnitPrice("100", "27"), QString("127"));
    // The second text is an amount to add, not a percentage: 12.5 + 3.375 = 15.875, shown as
    // 15,88. The 100 and 27 case alone could not tell the two apart.
    QCOMPARE(*zormina::grossUnitPrice("12,5", "3,375"), QString("15,88"));
    QCOMPARE(*zormina::grossUnitPrice("0,125", "0"), QString("0,12"));
    QCOMPARE(*zormina::grossUnitPrice("0,375", "0"), QString("0,38"));
    // A missing or refused text on either side gives no price, but two commas throw, as in
    // amountValue.
    QVERIFY(!zormina::grossUnitPrice("100", "").has_value());
    QVERIFY(!zormina::grossUnitPrice("", "27").has_value());
    QVERIFY(!zormina::grossUnitPrice("100", "27%").has_value());
    QVERIFY(!zormina::grossUnitPrice("1.5", "1").has_value());
    QVERIFY_THROWS_EXCEPTION(DbError, zormina::grossUnitPrice("1,2,3", "1"));
}

void InputRulesTest::dateTexts() {
    QCOMPARE(todayText(), QDate::currentDate().toString("yyyy.MM.dd"));
    QVERIFY(isDateText(todayText()));
    for (const char* ok : {"2019.08.05", "2024.02.29", "2019.8.5", " 2019.08.05"}) QVERIFY2(isDateText(ok), ok);
    // Each text doubles as the failure message, so a failing pass names its input.
    for (const char* bad : {"2019.13.45", "2023.02.29", "2019-08-05", "05.08.2019", "", "2019.08", "abcd.ef.gh"})
        QVERIFY2(!isDateText(bad), bad);
}

void InputRulesTest::prefixLookupAndReferenceUpkeep() {
    TestDb db;
    db.createSchema();
    // The longer name is stored first, so finding "Cement" for "Cem" cannot come from insertion
    // order.
    db.run("INSERT INTO Bazisktg (NEV) VALUES ('Cement 25 kg'), ('Cement'), ('Homok')");
    db.run("INSERT INTO Ktgtip (TIP) VALUES ('Anyagköltség')");
    Connection conn("input_rules_test");
    db.configure(conn);
    conn.connect();
    Table base(&conn, "Bazisktg", {"NEV"});
    Table types(&conn, "Ktgtip", {"TIP"});
    base.open();
    types.open();
    ScriptedDialogsScope dlg;

    QVERIFY(namePrefixLookup(base, "NEV", "Cem", "Költség keresés:"));
    QCOMPARE(base.fieldByName("NEV").asString(), QString("Cement"));
    // Starting from the last row makes the record number 0 below prove that the lookup itself
    // moved the table.
    base.last();
    QVERIFY(!namePrefixLookup(base, "NEV", "cement", "Költség keresés:"));
    QCOMPARE(base.recNo(), 0);  // the first row stays current
    base.last();
    QVERIFY(namePrefixLookup(base, "NEV", "", "Költség keresés:"));
    QCOMPARE(base.recNo(), 0);
    QVERIFY(!namePrefixLookup(base, "NEV ", "x", "Költség keresés:"));  // a database error
    // One dialog in total also shows that the failed search for "cement" was silent; only the
    // database error is reported.
    QCOMPARE(dlg->shown.size(), 1);
    QCOMPARE(dlg->shown[0].caption, QString("Költség keresés:"));
    QCOMPARE(dlg->shown[0].text, QString("Hiba történt !!!"));

    QComboBox combo;
    combo.setEditable(true);
    fillPickList(&combo, types, "TIP");
    QCOMPARE(combo.count(), 1);
    // Only "Munkadíj" gets stored, and once: "Anyag" begins an existing entry, blanks are ignored,
    // and the repeat finds the row added just before.
    for (const QString& text : {QString("Anyag"), QString("   "), QString("Munkadíj"), QString("Munkadíj")}) {
        combo.setEditText(text);
        referenceListUpkeep(types, "TIP", &combo);
        QCOMPARE(combo.currentText(), text);
    }
    QCOMPARE(db.column("SELECT TIP FROM Ktgtip ORDER BY AZ"), (QStringList{QStringLiteral("Anyagköltség"), QStringLiteral("Munkadíj")}));
    QCOMPARE(combo.count(), 2);
    QCOMPARE(combo.itemText(1), QStringLiteral("Munkadíj"));
}

QTEST_MAIN(InputRulesTest)
#include "input_rules_test.moc"
