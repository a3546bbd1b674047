/*
 * Holds the program's database tables as data and turns them into SQL. The list is built once, at
 * the first call of tables(), and the lookups return pointers into it that stay good for the rest
 * of the run. The statements for creating tables come from the same descriptions, so a column or
 * index added to the list appears in them too. The key column AZ is not in the list:
 * createTableSql adds it to every table, and findColumn does not find it.
 */
#include "schema.h"

#include "connection.h"

namespace zormina::schema {

namespace {
std::vector<Table> build() {
    auto c = [](const char* n, const char* t) { return Column{QString::fromLatin1(n), QString::fromLatin1(t)}; };
    // An entry gives the table's name, its columns, the name of its index, the columns of that
    // index and, for the journal, further indexes. The journal must stay the last entry, because
    // journalTable takes the back of the list; new tables go before it.
    return {
        {"Ktgkat", {c("KAT", "CHAR(150)")}, "KAT", {"KAT"}},
        {"Ktgtip", {c("TIP", "CHAR(150)")}, "TIP", {"TIP"}},
        {"Mitip", {c("TIP", "CHAR(150)")}, "TIP", {"TIP"}},
        {"Ptip", {c("TIP", "CHAR(150)")}, "TIP", {"TIP"}},
        {"Bazisktg",
         {c("NEV", "CHAR(250)"), c("TIP", "CHAR(150)"), c("KAT", "CHAR(150)"), c("ME", "CHAR(25)"),
          c("EGYSAR", "REAL"), c("AFA", "REAL"), c("BREGYSAR", "REAL"), c("ARFRDAT", "CHAR(10)"),
          c("FELVDAT", "CHAR(10)")},
         "NEV",
         {"NEV"}},
        {"Bazismiktg",
         {c("NEV", "CHAR(250)"), c("TIP", "CHAR(150)"), c("MEGYSEG", "CHAR(25)"), c("EGYSEGAR", "REAL"),
          c("ARFRDAT", "CHAR(10)"), c("FELVDAT", "CHAR(10)")},
         "NEV",
         {"NEV"}},
        {"Project",
         {c("NEV", "VARCHAR(350)"), c("TARGY", "VARCHAR(350)"), c("TIP", "CHAR(150)"), c("HELYSZIN", "VARCHAR(300)"),
          c("TSTARTDAT", "CHAR(10)"), c("TENDDAT", "CHAR(10)"), c("TERVKTG", "REAL"), c("TERVMIKTG", "REAL"),
          c("TERVOSSZKTG", "REAL"), c("AKTKTG", "REAL"), c("AKTMIKTG", "REAL"), c("AKTOSSZKTG", "REAL"),
          c("LEIRAS", "TEXT")},
         "NEV",
         {"NEV"}},
        {"PROJKTG",
         {c("PROJNEV", "VARCHAR(350)"), c("NEV", "VARCHAR(350)"), c("FAJTA", "CHAR(50)"), c("TIP", "CHAR(150)"),
          c("KAT", "CHAR(150)"), c("ME", "CHAR(25)"), c("MENNY", "REAL"), c("EGYSAR", "REAL"), c("AFA", "REAL"),
          c("BRAR", "REAL"), c("FELHDAT", "CHAR(10)"), c("RDAT", "CHAR(10)"), c("LEIRAS", "TEXT")},
         "FELHDATNEV",
         {"FELHDAT", "NEV"}},
        {"Projmiktg",
         {c("PROJNEV", "VARCHAR(350)"), c("NEV", "VARCHAR(350)"), c("TIP", "CHAR(150)"), c("MEGYSEG", "CHAR(25)"),
          c("MENNY", "REAL"), c("EGYSEGAR", "REAL"), c("AR", "REAL"), c("FELHDAT", "CHAR(10)"),
          c("RDAT", "CHAR(10)"), c("LEIRAS", "TEXT")},
         "FELHDATNEV",
         {"FELHDAT", "NEV"}},
        {"Projosszktg",
         {c("PROJNEV", "VARCHAR(350)"), c("AKTKTG", "REAL"), c("AKTMIKTG", "REAL"), c("AKTOSSZKTG", "REAL"),
          c("FELHDAT", "CHAR(10)")},
         "FELHDAT",
         {"FELHDAT"}},
        {"Tmp", {c("A", "CHAR(150)"), c("B", "CHAR(150)")}, "A", {"A"}},
        {"Config_zormina", {c("A", "CHAR(100)"), c("B", "VARCHAR(300)"), c("C", "FLOAT")}, "A", {"A"}},
        {kJournalTable,
         {c("IDO", "DATETIME(6)"), c("FIOK", "VARCHAR(400)"), c("GEP", "VARCHAR(255)"), c("EGYSEG", "CHAR(32)"),
          c("TABLA", "VARCHAR(64)"), c("KULCS", "INT"), c("MUVELET", "VARCHAR(20)"), c("ADATOK", "MEDIUMTEXT")},
         "IDO",
         {"IDO"},
         {{"EGYSEG", {"EGYSEG"}}, {"TABLAIDO", {"TABLA", "IDO"}}, {"FIOKIDO", {"FIOK", "IDO"}}}},
    };
}
}  // namespace

const std::vector<Table>& tables() {
    static const std::vector<Table> t = build();
    return t;
}

const Table& journalTable() { return tables().back(); }

// Letter case is ignored, so "projktg" finds PROJKTG, and two entries must not differ by case
// alone, as the first would hide the second. An unknown name gives nullptr.
const Table* findTable(const QString& name) {
    for (const auto& t : tables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

const Column* findColumn(const QString& table, const QString& column) {
    const Table* t = findTable(table);
    if (!t) return nullptr;
    for (const auto& c : t->columns)
        if (c.name.compare(column, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// How much text the column takes, or 0 when it is not a text column. The two fixed sizes are
// MySQL's limits in bytes, while the number in CHAR(n) and VARCHAR(n) counts characters.
int Column::textLength() const {
    if (type.compare(QLatin1String("TEXT"), Qt::CaseInsensitive) == 0) return 65535;
    if (type.compare(QLatin1String("MEDIUMTEXT"), Qt::CaseInsensitive) == 0) return 16777215;
    const qsizetype open = type.indexOf(u'(');
    // The type's name is checked as well as the bracket, since DATETIME(6) has one too and must
    // give 0.
    if (open < 0 || !(type.startsWith(QLatin1String("CHAR"), Qt::CaseInsensitive) ||
                      type.startsWith(QLatin1String("VARCHAR"), Qt::CaseInsensitive)))
        return 0;
    // For "CHAR(150)" the brackets are at 4 and 8, so 8 - 4 - 1 = 3 characters are taken from
    // place 5, giving 150.
    return type.mid(open + 1, type.indexOf(u')') - open - 1).toInt();
}

QString createDatabaseSql(const QString& databaseName) {
    // The three values go in with one arg call, which fills the places in a single pass; chained
    // calls would also replace a "%2" that stood in the database's name.
    return QStringLiteral("CREATE DATABASE %1 CHARACTER SET %2 COLLATE %3")
        .arg(quoteIdentifier(databaseName), QLatin1String(kCharset), QLatin1String(kCollation));
}

QString createTableSql(const Table& table, const QString& databaseName) {
    QStringList parts;
    for (const auto& c : table.columns) parts << QStringLiteral("  %1 %2 NULL").arg(quoteIdentifier(c.name), c.type);
    // MySQL accepts an AUTO_INCREMENT column only if it is a key, so this line and the PRIMARY KEY
    // below belong together.
    parts << QStringLiteral("  `AZ` INT NOT NULL AUTO_INCREMENT");
    QStringList idx;
    // The order of the columns matters: an index on FELHDAT, NEV serves a search by FELHDAT alone,
    // but not one by NEV alone.
    for (const auto& c : table.indexColumns) idx << quoteIdentifier(c);
    parts << QStringLiteral("  INDEX %1 (%2)").arg(quoteIdentifier(table.indexName), idx.join(QStringLiteral(", ")));
    for (const auto& more : table.moreIndexes) {
        QStringList cols;
        for (const auto& c : more.columns) cols << quoteIdentifier(c);
        parts << QStringLiteral("  INDEX %1 (%2)").arg(quoteIdentifier(more.name), cols.join(QStringLiteral(", ")));
    }
    parts << QStringLiteral("  PRIMARY KEY (`AZ`)");
    QString name = quoteIdentifier(table.name);
    // With no database name the table is made in the connection's current database.
    if (!databaseName.isEmpty()) name = quoteIdentifier(databaseName) + u'.' + name;
    // The character set and collation of the table itself, so that it is the same in a database
    // whose default is another (a backup loaded anywhere, a database made by another tool).
    return QStringLiteral("CREATE TABLE %1 (\n%2\n) ENGINE=InnoDB DEFAULT CHARSET=%3 COLLATE=%4")
        .arg(name, parts.join(QStringLiteral(",\n")), QLatin1String(kCharset), QLatin1String(kCollation));
}

QString createTemporaryTableSql(const Table& table) {
    // The 12 characters replaced are "CREATE TABLE", so the statement built above has to begin
    // with exactly those words. In MySQL a temporary table hides a permanent one of the same name
    // for the session that made it.
    return createTableSql(table).replace(0, 12, QStringLiteral("CREATE TEMPORARY TABLE"));
}

}  // namespace zormina::schema
