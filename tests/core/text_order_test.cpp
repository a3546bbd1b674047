// The order of texts in memory against QCollator's Hungarian collation: the same order, pair by pair,
// for the characters latin2 holds and the Hungarian contractions, and for texts the tables do not cover.
#include "text_order.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QtTest>
#include <algorithm>
#include <set>

#include "column_dictionary.h"
#include "row_sort.h"

using namespace zormina;

namespace {

const QCollator& qtCollator() {
    static const QCollator c = [] {
        QCollator col(QLocale(QLocale::Hungarian, QLocale::Hungary));
        col.setCaseSensitivity(Qt::CaseSensitive);
        return col;
    }();
    return c;
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The reference: what the tables were sorted by before, QCollator's sort keys.
int reference(const QString& a, const QString& b) {
    return sign(qtCollator().sortKey(a).compare(qtCollator().sortKey(b)));
}

int ours(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    return TextOrder::instance().compare(std::string_view(x.constData(), size_t(x.size())),
                                         std::string_view(y.constData(), size_t(y.size())));
}

int oursWithKey(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    const std::string_view xv(x.constData(), size_t(x.size())), yv(y.constData(), size_t(y.size()));
    std::string key;
    if (!TextOrder::instance().appendPrimaryKey(xv, key)) return TextOrder::instance().compare(xv, yv);
    return TextOrder::instance().compare(xv, key, yv);
}

// Every character latin2 holds, as the converter of Qt's ICU reads the code table.
QString latin2Characters() {
    QByteArray codes;
    for (int c = 0x20; c < 0x7F; ++c) codes += char(c);
    for (int c = 0xA0; c <= 0xFF; ++c) codes += char(c);
    QStringDecoder latin2("ISO-8859-2");
    if (!latin2.isValid()) qFatal("No ISO-8859-2 converter");
    return latin2(codes);
}

// A random text of up to `longest` characters: each of letters, but one in `rare` of all.
QString randomText(QRandomGenerator& r, const QString& letters, const QString& all, int longest, int rare) {
    QString s;
    const int n = r.bounded(0, longest + 1);
    for (int i = 0; i < n; ++i) s += r.bounded(rare) ? letters[r.bounded(int(letters.size()))] : all[r.bounded(int(all.size()))];
    return s;
}

}  // namespace

class TextOrderTest : public QObject {
    Q_OBJECT
  private slots:
    void tablesAreInUse();
    void knownHungarianOrder();
    void everyPairOfLatin2CharactersAsQCollator();
    void randomTextsAsQCollator();
    void textsThatMatchHaveOneOfTheLookupKeys();
    void textsOutsideTheTablesAsQCollator();
    void sortKeysAsQCollator();
    void rowsSortAsAStableSortOnQCollatorsKeys_data();
    void rowsSortAsAStableSortOnQCollatorsKeys();
    void textsKeyedAsTheyComeOrderAsAllAtOnce_data();
    void textsKeyedAsTheyComeOrderAsAllAtOnce();
    void aLargeDictionaryFindsAndPlacesValuesWithoutItsHash();
};

void TextOrderTest::tablesAreInUse() {
    QVERIFY(TextOrder::instance().usesTables());
    std::string key;
    QVERIFY(TextOrder::instance().appendPrimaryKey("Árvíztűrő tükörfúrógép", key));
    key.clear();
    QVERIFY(!TextOrder::instance().appendPrimaryKey("euró €", key));
}

void TextOrderTest::knownHungarianOrder() {
    // The digraphs are letters of their own; a doubled one sorts as two; ö after o, ü after u.
    const QStringList sorted{"",
                             "ablak",
                             QStringLiteral("Ágyú"),
                             "alma",
                             "Cement",
                             "cukor",
                             "Csap",
                             "csiga",
                             "cseh",
                             "cscs",
                             "ccsa",
                             "dzsungel",
                             "gyár",
                             "hajó",
                             "ly",
                             "nyár",
                             "olló",
                             QStringLiteral("öböl"),
                             QStringLiteral("őz"),
                             "szoba",
                             "tyúk",
                             "utca",
                             QStringLiteral("ügy"),
                             "zsák"};
    for (qsizetype i = 0; i < sorted.size(); ++i)
        for (qsizetype j = 0; j < sorted.size(); ++j) {
            QCOMPARE(ours(sorted[i], sorted[j]), reference(sorted[i], sorted[j]));
            QCOMPARE(oursWithKey(sorted[i], sorted[j]), reference(sorted[i], sorted[j]));
        }
}

void TextOrderTest::everyPairOfLatin2CharactersAsQCollator() {
    // Every text of one or two latin2 characters, sorted as the tables order them, is in QCollator's
    // order, and texts we hold equal are equal to it too.
    const QString chars = latin2Characters();
    QStringList texts;
    for (QChar a : chars) {
        texts << QString(a);
        for (QChar b : chars) texts << QString(a) + b;
    }
    std::vector<QByteArray> utf8;
    for (const QString& t : texts) utf8.push_back(t.toUtf8());
    std::vector<int> order(texts.size());
    for (int i = 0; i < int(order.size()); ++i) order[i] = i;
    auto view = [&](int i) { return std::string_view(utf8[i].constData(), size_t(utf8[i].size())); };
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return TextOrder::instance().compare(view(a), view(b)) < 0; });
    for (size_t i = 1; i < order.size(); ++i) {
        const QString& a = texts[order[i - 1]];
        const QString& b = texts[order[i]];
        const int r = reference(a, b);
        if (r > 0 || r != ours(a, b))
            QFAIL(qPrintable(
                QStringLiteral("'%1' before '%2': ours %3, QCollator %4").arg(a, b).arg(ours(a, b)).arg(r)));
    }
}

void TextOrderTest::randomTextsAsQCollator() {
    // Texts rich in the letters of the contractions, in both cases, with accents and blanks.
    const QString letters = QStringLiteral("cCsSzZdDgGyYlLnNtTaáeéoóöőuúüűiíšśşžźżýCSZ -.,'0129");
    // Beside latin2, the rest of Latin-1 and Latin Extended-A (controls included), which the
    // tables cover too, and a few characters they leave to ICU.
    QString all = latin2Characters();
    for (char16_t c = 0; c < 0x180; ++c) all += QChar(c);
    all += QStringLiteral("\u00B7\u0308\u030C\u20AC");
    QRandomGenerator r(20240614);
    auto text = [&] { return randomText(r, letters, all, 8, 5); };
    for (int i = 0; i < 300000; ++i) {
        const QString a = text();
        QString b = r.bounded(3) ? text() : a.left(r.bounded(int(a.size()) + 1)) + text();
        const int want = reference(a, b);
        if (ours(a, b) != want || oursWithKey(a, b) != want)
            QFAIL(qPrintable(QStringLiteral("'%1' against '%2': ours %3 (with key %4), QCollator %5")
                                 .arg(a, b)
                                 .arg(ours(a, b))
                                 .arg(oursWithKey(a, b))
                                 .arg(want)));
    }
}

void TextOrderTest::textsThatMatchHaveOneOfTheLookupKeys() {
    // A text that begins with (or is) another, in its bytes or in another letter case, has a
    // primary key that begins with (or is) one of the other's lookup keys: the lookups find every
    // row that matches among the rows of those keys.
    const QString letters = QStringLiteral("cCsSzZdDgGyYlLnNtTaáeéoóöőuúüűiíkKšSZ -.'0");
    QString all = latin2Characters();
    for (char16_t c = 0; c < 0x180; ++c) all += QChar(c);
    QRandomGenerator r(20270103);
    auto text = [&] { return randomText(r, letters, all, 9, 6); };
    const TextOrder& order = TextOrder::instance();
    std::vector<std::string> keys;
    int looked = 0;
    for (int i = 0; i < 200000; ++i) {
        const QString v = text();
        const bool prefix = r.bounded(2), ignoreCase = r.bounded(2);
        QString t = prefix ? v.left(r.bounded(int(v.size()) + 1)) : v;
        if (ignoreCase)
            for (QChar& c : t) c = r.bounded(2) ? c.toUpper() : c.toLower();
        const bool matches = prefix ? v.startsWith(t, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive)
                                    : v.compare(t, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
        if (!matches) continue;  // a letter whose upper case folds elsewhere
        const QByteArray tv = t.toUtf8(), vv = v.toUtf8();
        std::string key;
        if (!order.appendPrimaryKey(std::string_view(vv.constData(), size_t(vv.size())), key)) continue;
        if (!order.matchKeys(std::string_view(tv.constData(), size_t(tv.size())), prefix, ignoreCase, keys)) continue;
        ++looked;
        const bool held = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) {
            return prefix ? key.compare(0, k.size(), k) == 0 : key == k;
        });
        if (!held)
            QFAIL(qPrintable(QStringLiteral("'%1' %2 '%3' %4: its key is none of the %5 lookup keys")
                                 .arg(v, prefix ? "begins with" : "is", t, ignoreCase ? "ignoring case" : "in its bytes")
                                 .arg(keys.size())));
    }
    // Most texts have their keys (none only for too many letters of two cases in a row).
    QVERIFY2(looked > 150000, qPrintable(QString::number(looked)));
}

void TextOrderTest::textsOutsideTheTablesAsQCollator() {
    const QStringList texts{QStringLiteral("euró €"),     QStringLiteral("eur"),  QStringLiteral("o\u0308z"),
                            QStringLiteral("öz"),         QStringLiteral("oz"),   QStringLiteral("c\u030Cs"),
                            QStringLiteral("čs"),         QStringLiteral("cs"),   QStringLiteral("日本"),
                            QStringLiteral("Ølfestival"), QStringLiteral("olaj"), QStringLiteral("😀"),
                            QStringLiteral("l·l"),        QStringLiteral("L·"),   QStringLiteral("ll"),
                            QStringLiteral("l·a"),        QStringLiteral("la")};
    for (const QString& a : texts)
        for (const QString& b : texts) {
            QCOMPARE(ours(a, b), reference(a, b));
            QCOMPARE(oursWithKey(a, b), reference(a, b));
        }
}

void TextOrderTest::sortKeysAsQCollator() {
    // ICU's whole keys, for the texts the tables do not cover, order as QCollator's keys.
    const QStringList texts{QStringLiteral("euró €"),
                            QStringLiteral("o\u0308z"),
                            QStringLiteral("öz"),
                            QStringLiteral("Csap"),
                            QStringLiteral("csiga"),
                            QStringLiteral("cukor"),
                            QString()};
    for (const QString& a : texts)
        for (const QString& b : texts) {
            std::string ka, kb;
            const QByteArray x = a.toUtf8(), y = b.toUtf8();
            TextOrder::instance().appendSortKey(std::string_view(x.constData(), size_t(x.size())), ka);
            TextOrder::instance().appendSortKey(std::string_view(y.constData(), size_t(y.size())), kb);
            QCOMPARE(sign(ka.compare(kb)), reference(a, b));
        }
}

void TextOrderTest::rowsSortAsAStableSortOnQCollatorsKeys_data() {
    QTest::addColumn<bool>("outsideTheTables");
    QTest::addColumn<int>("count");
    // Many rows are ordered by keys made from the tables; a few (a small table) by ICU alone.
    QTest::newRow("many, latin2") << false << 30000;
    QTest::newRow("many, with a text for ICU alone") << true << 30000;
    QTest::newRow("a few, latin2") << false << 40;
    QTest::newRow("a few, with a text for ICU alone") << true << 40;
}

void TextOrderTest::rowsSortAsAStableSortOnQCollatorsKeys() {
    // Distinct texts (for many rows, enough for several runs), repeated texts, texts ICU holds equal
    // though their bytes differ, NULLs and numbers: the rows come out as a stable sort on
    // QCollator's keys would put them (text, then number, NULL first), and a row sorted in one by
    // one lands where that sort puts it.
    QFETCH(bool, outsideTheTables);
    QFETCH(int, count);
    const bool few = count < 1000;
    QRandomGenerator r(99);
    const QString letters = QStringLiteral("cCsSzZdDgGyYaáeéoóöőuúüű -");
    std::vector<std::pair<QVariant, QVariant>> values;  // text, number
    for (int i = 0; i < count; ++i) {
        QVariant text;
        if (r.bounded(few ? 10 : 30)) {
            QString s;
            for (int k = r.bounded(1, few ? 3 : 9); k > 0; --k) s += letters[r.bounded(int(letters.size()))];
            // Texts ICU holds equal though their bytes differ: a soft hyphen is ignored; a
            // combining diaeresis after "o" is "ö" (outside the tables).
            if (r.bounded(few ? 5 : 50) == 0) s.insert(r.bounded(int(s.size()) + 1), QChar(0x00AD));
            if (outsideTheTables && r.bounded(few ? 5 : 50) == 0) s += QStringLiteral("o\u0308");
            text = s;
        }
        if (outsideTheTables && i == count / 2) text = QStringLiteral("€uró");
        values.emplace_back(text, r.bounded(8) ? QVariant(double(r.bounded(-20, 20)) / 2) : QVariant());
    }
    RowStore store;
    std::vector<PackedRow> rows;
    std::vector<QByteArray> utf8;
    for (const auto& [text, number] : values) {
        const QByteArray t = text.toString().toUtf8();
        const double d = number.toDouble();
        std::string_view cells[3] = {std::string_view(t.constData(), size_t(t.size())),
                                     std::string_view(reinterpret_cast<const char*>(&d), 8),
                                     std::string_view(reinterpret_cast<const char*>(&d), 8)};
        bool nulls[3] = {!text.isValid(), !number.isValid(), false};
        rows.push_back(store.add(3, cells, nulls));
    }
    const std::vector<SortColumn> by{{0, FieldType::Text}, {1, FieldType::Real}};
    std::vector<PackedRow> sorted = rows;
    sortRows(sorted, 3, by);

    auto reference = [&](size_t a, size_t b) {
        const QVariant &ta = values[a].first, &tb = values[b].first;
        if (ta.isValid() != tb.isValid()) return ta.isValid() ? 1 : -1;
        if (ta.isValid()) {
            const int c = ::reference(ta.toString(), tb.toString());
            if (c) return c;
        }
        const QVariant &na = values[a].second, &nb = values[b].second;
        if (na.isValid() != nb.isValid()) return na.isValid() ? 1 : -1;
        if (!na.isValid()) return 0;
        return na.toDouble() < nb.toDouble() ? -1 : (na.toDouble() > nb.toDouble() ? 1 : 0);
    };
    std::vector<size_t> want(values.size());
    for (size_t i = 0; i < want.size(); ++i) want[i] = i;
    std::stable_sort(want.begin(), want.end(), [&](size_t a, size_t b) { return reference(a, b) < 0; });
    for (size_t i = 0; i < want.size(); ++i)
        if (sorted[i].bytes() != rows[want[i]].bytes())
            QFAIL(qPrintable(QStringLiteral("place %1: '%2' where '%3' belongs")
                                 .arg(i)
                                 .arg(QString::fromUtf8(sorted[i].cell(3, 0).data(),
                                                        qsizetype(sorted[i].cell(3, 0).size())),
                                      values[want[i]].first.toString())));
    // One more row goes after the rows equal to it.
    for (size_t probe : {size_t(0), size_t(count / 3), size_t(count / 2), size_t(count - 1)}) {
        const RowProbe p(rows[probe], 3, by);
        const size_t at =
            size_t(std::upper_bound(sorted.begin(), sorted.end(), rows[probe],
                                    [&](const PackedRow&, const PackedRow& b) { return p.compare(b) < 0; }) -
                   sorted.begin());
        size_t expected = 0;
        while (expected < want.size() && reference(want[expected], probe) <= 0) ++expected;
        QCOMPARE(at, expected);
        QCOMPARE(compareRows(rows[probe], sorted[at - 1], 3, by), 0);
    }
}

void TextOrderTest::textsKeyedAsTheyComeOrderAsAllAtOnce_data() {
    rowsSortAsAStableSortOnQCollatorsKeys_data();
}

void TextOrderTest::textsKeyedAsTheyComeOrderAsAllAtOnce() {
    // Distinct texts keyed one by one as a read brings them, each from a buffer used again at once
    // (as a dictionary's storage moves while it grows), get the ordinals of all of them at once;
    // and a dictionary filled in bulk labels them in the same order.
    QFETCH(bool, outsideTheTables);
    QFETCH(int, count);
    QRandomGenerator r(7);
    const QString letters = QStringLiteral("cCsSzZdDgGyYaáeéoóöőuúüű -");
    std::vector<std::string> texts;
    QSet<QByteArray> seen;
    while (int(texts.size()) < count) {
        QString s;
        for (int k = r.bounded(1, 9); k > 0; --k) s += letters[r.bounded(int(letters.size()))];
        if (r.bounded(40) == 0) s.insert(r.bounded(int(s.size()) + 1), QChar(0x00AD));
        if (outsideTheTables && r.bounded(40) == 0) s += QStringLiteral("o\u0308");
        if (outsideTheTables && int(texts.size()) == count / 2) s = QStringLiteral("€uró");
        const QByteArray b = s.toUtf8();
        if (seen.contains(b)) continue;
        seen.insert(b);
        texts.emplace_back(b.constData(), size_t(b.size()));
    }
    std::vector<std::string_view> views(texts.begin(), texts.end());
    const std::vector<uint32_t> want = valueOrdinals(views, FieldType::Text);

    TextOrdinals keyed;
    std::string buffer;
    for (const std::string& t : texts) {
        buffer = t;
        keyed.add(buffer);
        buffer.assign(buffer.size(), '#');
    }
    const std::vector<std::string> moved = texts;
    QVERIFY(keyed.ordinals(std::vector<std::string_view>(moved.begin(), moved.end())) == want);

    ColumnDictionary dictionary(FieldType::Text);
    dictionary.beginBulk();
    std::vector<uint32_t> ids;
    for (const std::string& t : texts) ids.push_back(dictionary.intern(t));
    dictionary.endBulk();
    for (size_t a = 0; a < texts.size(); a += 7)
        for (size_t b = 0; b < texts.size(); b += 13) {
            const uint64_t la = dictionary.label(ids[a]), lb = dictionary.label(ids[b]);
            QCOMPARE(sign(la < lb ? -1 : (la > lb ? 1 : 0)), sign(int(want[a]) - int(want[b])));
        }
}

void TextOrderTest::aLargeDictionaryFindsAndPlacesValuesWithoutItsHash() {
    // A dictionary read in bulk past the size where it drops its hash: the values it holds keep their
    // ids (also ones equal in the order to others, with other bytes), new values one by one and in a
    // second bulk (repeats among them) get ids of their own and labels in the order, as a dictionary
    // that keeps its hash gives them.
    auto name = [](int i) {
        QString s = QStringLiteral("Csősz %1 gyár").arg(i * 7919 % 100003);
        if (i % 50 == 0) s.insert(2, QChar(0x00AD));  // equal in the order to the one without it
        return s.toStdString();
    };
    const int n = int(ColumnDictionary::kHashedValues) + 1000;
    ColumnDictionary large(FieldType::Text), small(FieldType::Text);
    std::vector<std::string> values;
    for (int i = 0; i < n; ++i) values.push_back(name(i));
    for (int i = 0; i < n; i += 50) values.push_back(QString::fromStdString(name(i)).remove(QChar(0x00AD)).toStdString());
    large.beginBulk();
    std::vector<uint32_t> ids;
    for (const std::string& v : values) ids.push_back(large.intern(v));
    large.endBulk();
    large.compact();
    // Without its hash and its list of the values in order (made again when a value is looked up)
    // it holds the values' bytes and a few bytes for each value, nothing more.
    size_t bytes = 0;
    for (const std::string& v : values) bytes += v.size();
    QVERIFY2(large.memoryBytes() < bytes + 12 * values.size(), qPrintable(QString::number(large.memoryBytes())));
    for (size_t i = 0; i < values.size(); i += 3) {
        QCOMPARE(large.intern(values[i]), ids[i]);
        QCOMPARE(large.find(values[i]).value_or(0), ids[i]);
    }
    QVERIFY(!large.find("Csősz nincs"));
    // New values: one by one, then in a bulk with repeats; the same into a small dictionary (hashed).
    std::vector<std::string> later{"Cukor", "csiga", "Csősz 5 gyár", "Ábel", "zsák"};
    for (const std::string& v : later) large.intern(v);
    large.beginBulk();
    std::vector<std::string> bulk{"Dzsungel", "cukor", "Dzsungel", "Csősz 99999 gyár", "Ábel", "ly"};
    std::vector<uint32_t> bulkIds;
    for (const std::string& v : bulk) bulkIds.push_back(large.intern(v));
    large.endBulk();
    QCOMPARE(bulkIds[0], bulkIds[2]);
    QCOMPARE(bulkIds[4], large.intern("Ábel"));
    // A bulk of many new values (the hash is made again on the way), old ones among them.
    std::vector<std::string> many;
    for (int i = 0; i < 600; ++i) many.push_back(i % 4 ? name(n + i) : values[size_t(i)]);
    large.beginBulk();
    std::vector<uint32_t> manyIds;
    for (const std::string& v : many) manyIds.push_back(large.intern(v));
    large.endBulk();
    for (size_t i = 0; i < many.size(); i += 4) QCOMPARE(manyIds[i], ids[i]);
    QCOMPARE(large.intern(many[599]), manyIds[599]);
    std::vector<std::string> all = values;
    all.insert(all.end(), later.begin(), later.end());
    all.insert(all.end(), bulk.begin(), bulk.end());
    all.insert(all.end(), many.begin(), many.end());
    QCOMPARE(large.size(), uint32_t(std::set<std::string>(all.begin(), all.end()).size() + 1));
    for (size_t a = 0; a < all.size(); a += 97)
        for (const std::string& b : std::vector<std::string>{"Cukor", "csiga", "Dzsungel", "ly", "Ábel", all[a / 2]}) {
            const uint64_t la = large.label(*large.find(all[a])), lb = large.label(*large.find(b));
            const int want = TextOrder::instance().compare(all[a], b);
            QCOMPARE(sign(la < lb ? -1 : (la > lb ? 1 : 0)), sign(want));
        }
    // Values stored one by one where the labels leave no room: dozens into one gap, each time between
    // the one placed last and the next value, then thousands after the last one. The labels follow
    // the order still.
    std::vector<std::string> crowded;
    for (int i = 1; i <= 60; ++i) crowded.push_back("Cukor" + std::string(size_t(i), 'x'));  // before "Cukra"
    for (int i = 0; i < 12000; ++i) crowded.push_back(QStringLiteral("zsúp %1").arg(i, 5, 10, QChar(u'0')).toStdString());
    for (const std::string& v : crowded) large.intern(v);
    all.insert(all.end(), crowded.begin(), crowded.end());
    std::sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
        return TextOrder::instance().compare(a, b) < 0;
    });
    for (size_t i = 1; i < all.size(); ++i) {
        const uint64_t la = large.label(*large.find(all[i - 1])), lb = large.label(*large.find(all[i]));
        QVERIFY2(TextOrder::instance().compare(all[i - 1], all[i]) == 0 ? la == lb : la < lb,
                 (all[i - 1] + " / " + all[i]).c_str());
    }
    // So many values that their labels use both halves of their 32 bits: read, compacted, then
    // looked up and added to, in the order made again from the labels.
    ColumnDictionary many70(FieldType::Text);
    std::vector<uint32_t> ids70;
    many70.beginBulk();
    for (int i = 0; i < 70000; ++i) ids70.push_back(many70.intern(name(i * 3)));
    many70.endBulk();
    many70.compact();
    for (int i = 0; i < 70000; i += 7) QCOMPARE(many70.find(name(i * 3)).value_or(0), ids70[size_t(i)]);
    for (int i = 1; i < 300; i += 3) {
        const uint32_t id = many70.intern(name(i));
        QVERIFY(many70.label(id) > 0);
        QCOMPARE(many70.intern(name(i)), id);
    }
    std::vector<std::string> texts;
    for (int i = 0; i < 70000; i += 11) texts.push_back(name(i * 3));
    for (int i = 1; i < 300; i += 3) texts.push_back(name(i));
    std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
        return TextOrder::instance().compare(a, b) < 0;
    });
    for (size_t i = 1; i < texts.size(); ++i)
        QVERIFY2(many70.label(*many70.find(texts[i - 1])) <= many70.label(*many70.find(texts[i])),
                 (texts[i - 1] + " / " + texts[i]).c_str());
}

QTEST_GUILESS_MAIN(TextOrderTest)
#include "text_order_test.moc"
