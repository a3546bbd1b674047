/*
 * Generates table contents as pure functions of a row number, then loads them into a new database
 * and times the load. Each row seeds its own generator from a table id and its index, so a row can
 * be rebuilt alone and in any order. The name functions are shared: a catalogue or project row and
 * the bookings that refer to it call the same function with the same index, which is what makes
 * their names match. tableFills describes the tables as column lists with a row callback, and
 * fillDatabase walks those descriptions one table at a time.
 */
#pragma once
// A decade of a building firm's books for the scale benchmark: the eleven server tables filled with
// rows that look like what users type (Hungarian names with accents and digraphs, sites, materials,
// trades), dates over ten years, and bookings spread over the ~2,000 projects that were worked on.
// Every text is generated from its row number, so that the benchmark knows the names it may type
// (the first project, the first base cost) without reading them back.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <functional>

#include "bench_support.h"

namespace bench::scale {

// A small, fast, reproducible generator (SplitMix64): row i of a table always gets the same texts.
class Rng {
public:
    // The multiplication and the addition wrap modulo 2^64, which is defined for unsigned types,
    // so equal seeds give the same sequence on every platform.
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t next() {
        // Only the state advances here, by a fixed step; the mixing below works on a copy. The
        // n-th draw therefore depends on the seed and on n alone, and an extra draw shifts the
        // values of those after it.
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The remainder is taken on the unsigned 64-bit value before narrowing, so the result lies in
    // 0 .. n-1 and is never negative. n must be positive: zero would divide by zero.
    int bounded(int n) { return int(next() % uint64_t(n)); }
    template <size_t N>
    QString pick(const char* const (&words)[N]) {
        // N comes from the array itself, so a longer word list needs no other edit here, but it
        // changes which words the existing rows get. Each pick uses up one draw.
        return QString::fromUtf8(words[bounded(int(N))]);
    }

private:
    uint64_t s_;
};

// The projects the bookings are made on: about two thousand over ten years.
inline constexpr int kBookedProjects = 2000;

namespace words {
inline const char* const surnames[] = {
    "Nagy",     "Kovács",   "Tóth",     "Szabó",  "Horváth",  "Varga",     "Kiss",     "Molnár",  "Németh",
    "Farkas",   "Balogh",   "Papp",     "Takács", "Juhász",   "Mészáros",  "Szilágyi", "Török",   "Fehér",
    "Szűcs",    "Kocsis",   "Pintér",   "Szőke",  "Gyöngyösi", "Csizmadia", "Zsigmond", "Nyitrai", "Győri",
    "Dzsida",   "Hegedűs",  "Vörös",    "Szőllősi", "Lengyel", "Csonka",   "Bódi",     "Ördög",   "Lévai"};
inline const char* const givenNames[] = {
    "Gyöngyvér", "Zsófia", "Csilla", "Ágnes",  "Ildikó", "Erzsébet", "Katalin", "Éva",   "Júlia",
    "Boglárka",  "Tünde",  "Szilvia", "Lőrinc", "György", "Zsolt",    "Ödön",    "Csaba", "Gyula",
    "László",    "István", "Mátyás", "Ákos",   "Bence",  "Dzsenifer", "Nándor", "Ferenc", "Győző"};
inline const char* const towns[] = {
    "Budapest",      "Győr",       "Szeged",   "Pécs",      "Debrecen", "Miskolc",        "Nyíregyháza",
    "Kecskemét",     "Székesfehérvár", "Szombathely", "Szolnok", "Tatabánya", "Kaposvár", "Érd",
    "Veszprém",      "Békéscsaba", "Zalaegerszeg", "Sopron", "Eger",     "Dunaújváros",    "Hódmezővásárhely",
    "Szekszárd",     "Gyöngyös",   "Cegléd",   "Salgótarján", "Ózd",    "Vác",            "Gödöllő",
    "Szentendre",    "Törökszentmiklós", "Mosonmagyaróvár", "Tiszaújváros", "Nagykőrös", "Keszthely"};
inline const char* const streets[] = {
    "Petőfi Sándor utca", "Kossuth Lajos utca", "Széchenyi tér",  "Dózsa György út", "Rákóczi Ferenc utca",
    "Ady Endre utca",     "Jókai Mór utca",     "Bajcsy-Zsilinszky út", "Hunyadi János utca", "Szőlőhegy utca",
    "Gyöngyvirág utca",   "Nyárfa sor",         "Csillag köz",    "Tölgyfa utca",    "Zsálya utca",
    "Gárdonyi Géza utca", "Szélmalom dűlő",     "Ipari park",     "Kőrösi Csoma Sándor út", "Vasútsor"};
inline const char* const projectKinds[] = {
    "társasház felújítás",  "családi ház építés",   "tetőtér-beépítés",      "homlokzat hőszigetelés",
    "fürdőszoba felújítás", "csarnok bővítés",      "óvoda energetikai korszerűsítés", "útburkolat csere",
    "közműhálózat kiépítés", "tornaterem építés",   "nyílászáró csere",      "pince szigetelés",
    "irodaház belsőépítészet", "lapostető felújítás", "gyógyszertár átalakítás", "raktár építés"};
// The order matters in the lists that also go through listEntry (projectTypes, costCategories,
// costTypes, trades): the word at index i becomes row i of the reference table.
inline const char* const projectTypes[] = {"Lakóépület", "Középület", "Ipari létesítmény", "Útépítés",
                                           "Közműépítés", "Felújítás", "Energetikai korszerűsítés",
                                           "Belsőépítészet", "Mélyépítés", "Kertépítés"};
inline const char* const costCategories[] = {"Anyagköltség", "Munkadíj", "Gépköltség", "Szállítás",
                                             "Alvállalkozói díj", "Tervezés", "Hatósági díj", "Bérleti díj",
                                             "Hulladékkezelés", "Energia", "Egyéb költség"};
inline const char* const costTypes[] = {"Építőanyag",      "Szerelvény",     "Burkolóanyag",  "Festék",
                                        "Szigetelőanyag",  "Villamossági anyag", "Gépészeti anyag", "Faanyag",
                                        "Vasáru",          "Nyílászáró",     "Tetőfedő anyag", "Kötőanyag",
                                        "Zsaluzóanyag",    "Kerti anyag",    "Üveg",          "Ragasztó"};
inline const char* const trades[] = {"Kőműves",  "Ács",        "Burkoló",    "Villanyszerelő", "Vízszerelő",
                                     "Festő-mázoló", "Gépkezelő", "Segédmunkás", "Művezető", "Tervező mérnök",
                                     "Bádogos",  "Tetőfedő",   "Asztalos",   "Lakatos",        "Gyengeáramú szerelő"};
inline const char* const tradeWorks[] = {"falazás",    "vakolás",     "zsaluzás",   "betonozás",  "burkolás",
                                         "kábelezés",  "csőszerelés", "festés",     "gipszkartonozás",
                                         "szigetelés", "bontás",      "földmunka",  "tetőlécezés", "mázolás",
                                         "csempézés",  "szegélyezés", "tereprendezés"};
inline const char* const materials[] = {
    "Tégla",       "Cement",     "Homok",         "Kavics",      "Zsalukő",    "Gipszkarton", "Csempe",
    "Járólap",     "Ablak",      "Ajtó",          "Festék",      "Vakolat",    "Hőszigetelő lap", "Csavar",
    "Gerenda",     "Betonacél",  "Tetőcserép",    "Ereszcsatorna", "Villanykábel", "Vízcső", "Lécek",
    "Szögek",      "Csemperagasztó", "Fugázó",    "Parketta",    "Küszöb",     "Gyöngykavics", "Zsindely"};
inline const char* const qualities[] = {"kisméretű tömör", "fehér",   "szürke",    "műanyag",   "tölgy",
                                        "bükk",            "öntött",  "horganyzott", "kültéri", "beltéri",
                                        "fagyálló",        "I. osztályú", "ragasztós", "gyöngyházfényű",
                                        "szálerősített",   "hőszigetelt", "lángmentes", "csúszásmentes"};
inline const char* const sizes[] = {"25 kg", "30x60", "60x60", "NA 110", "3x2,5 mm2", "250x120x65", "10 cm",
                                    "5 cm",  "1 m3",  "2,5 m", "4x100 mm", "15 l",  "40 kg", "0,5 t"};
inline const char* const units[] = {"Darab", "Kg", "Dkg", "Gr", "Liter", "Csomag", "Folyóméter", "Köbméter",
                                    "Méter", "Deciméter", "Centiméter", "Miliméter", "Egyéb"};
inline const char* const workUnits[] = {"Óra", "Nap", "Négyzetméter", "Folyóméter", "Köbméter", "Darab"};
inline const char* const statistics[] = {"Projektek száma", "Átlagos költség", "Legnagyobb költség",
                                         "Legkisebb költség", "Összes munkaidő költség", "Költségek szórása"};
}  // namespace words

// Seeds per table, so that the tables do not repeat each other's choices.
enum Seed : uint64_t {
    // The name functions use Cost and Work, while the other columns of those catalogue rows use
    // CostRow and WorkRow, so a booking can rebuild a name without replaying the row. Inserting a
    // value in the middle renumbers those after it and changes their tables' data.
    Project = 1, Cost, Work, Category, Type, WorkType, ProjectType, Booking, WorkBooking, History, Tmp, CostRow, WorkRow
};

// The table id sits above bit 40 and a non-negative int row stays below bit 31, so no two pairs of
// table and row share a seed.
inline Rng rowRng(Seed table, int row) { return Rng((uint64_t(table) << 40) ^ uint64_t(row)); }

inline QString person(Rng& r) { return r.pick(words::surnames) + u' ' + r.pick(words::givenNames); }

// A day of the ten years 2016..2025, as the program stores dates.
inline QDate day(Rng& r) { return QDate(2016, 1, 1).addDays(r.bounded(3653)); }
// Month and day are zero-padded, as in 2016.01.05, so the texts sort in date order.
inline QString dateText(const QDate& d) { return d.toString(QStringLiteral("yyyy.MM.dd")); }

// Fixed notation with a point and no digit grouping, whatever the locale: 500000000 becomes
// 500000000.00 and not an exponent form.
inline QString amount(double v) { return QString::number(v, 'f', 2); }

// A reference list entry: the well-known words first, then the words with a site (each row one).
template <size_t N>
QString listEntry(const char* const (&list)[N], Seed seed, int row) {
    // The first N rows are the bare words, which the other tables pick from. Later rows cycle
    // through the list and end in their row number, which keeps them distinct: with the 11 cost
    // categories, row 11 gives 11 % 11 = 0, so "Anyagköltség - ", a town and 11.
    if (row < int(N)) return QString::fromUtf8(list[row]);
    Rng r = rowRng(seed, row);
    return QStringLiteral("%1 - %2 %3").arg(QString::fromUtf8(list[row % N]), r.pick(words::towns)).arg(row);
}

// The project of row i; the bookings use those of rows 0 .. kBookedProjects-1. (The project's row
// draws its site and work in the same order.)
inline QString projectName(int i) {
    Rng r = rowRng(Project, i);
    // The zero-padded number at the end keeps names distinct even when the drawn words repeat. Row
    // 1234 ends in (2020/001235): 2016 + 1234 % 10 is 2020, and the counter starts at one.
    return QStringLiteral("%1, %2 %3. - %4 (%5/%6)")
        .arg(r.pick(words::towns), r.pick(words::streets))
        .arg(1 + r.bounded(120))
        .arg(r.pick(words::projectKinds))
        .arg(2016 + i % 10)
        .arg(i + 1, 6, 10, QLatin1Char('0'));
}

// The base cost of row i (the catalogue's names; bookings use those of the first ten thousand rows).
inline QString costName(int i) {
    Rng r = rowRng(Cost, i);
    // The article number is the row plus one, padded to seven digits (row 41 gives 0000042), so
    // two rows with the same material, quality and size still differ.
    return QStringLiteral("%1 %2 %3 (cikkszám %4)")
        .arg(r.pick(words::materials), r.pick(words::qualities), r.pick(words::sizes))
        .arg(i + 1, 7, 10, QLatin1Char('0'));
}

inline QString workName(int i) {
    Rng r = rowRng(Work, i);
    return QStringLiteral("%1 munka - %2, %3 (tétel %4)")
        .arg(r.pick(words::trades), r.pick(words::tradeWorks), r.pick(words::qualities))
        .arg(i + 1, 7, 10, QLatin1Char('0'));
}

// This limit serves the work bookings as well as the cost bookings.
inline constexpr int kBookedCostNames = 10000;

// One table to load. The callback must return its cells in the order of columns, one for each;
// table names both the SQL table and, with .tsv added, its data file.
struct TableFill {
    QString table;
    QStringList columns;
    std::function<QStringList(int row)> row;
};

// A backslash followed by N, which LOAD DATA reads as NULL under its default escaping. An empty
// field would not be NULL.
inline QString nullCell() { return QStringLiteral("\\N"); }

// The eleven server tables, each with rows rows.
inline std::vector<TableFill> tableFills(int rows) {
    // Bookings may name only rows that exist, so a small fill lowers both limits: with 500 rows,
    // bookings draw from projects 0 .. 499. The callbacks below capture the limits by value
    // because they outlive this function.
    const int booked = std::min(kBookedProjects, rows);
    const int bookedCosts = std::min(kBookedCostNames, rows);
    std::vector<TableFill> f;
    // The types and categories in the other tables are picked from the bare words, so they all
    // occur in these four reference tables once rows is at least 16, the length of the longest
    // list.
    f.push_back({"Ktgkat", {"KAT"}, [](int i) { return QStringList{listEntry(words::costCategories, Category, i)}; }});
    f.push_back({"Ktgtip", {"TIP"}, [](int i) { return QStringList{listEntry(words::costTypes, Type, i)}; }});
    f.push_back({"Mitip", {"TIP"}, [](int i) { return QStringList{listEntry(words::trades, WorkType, i)}; }});
    f.push_back({"Ptip", {"TIP"}, [](int i) { return QStringList{listEntry(words::projectTypes, ProjectType, i)}; }});
    f.push_back({"Bazisktg",
                 {"NEV", "TIP", "KAT", "ME", "EGYSAR", "AFA", "BREGYSAR", "ARFRDAT", "FELVDAT"},
                 [](int i) {
                     Rng r = rowRng(CostRow, i);
                     // net runs from 0.50 to 20000.49, and vat is 27 percent of it, rounded to
                     // hundredths before the sum so that the printed columns add up: 12.34 gives
                     // 333.18, rounded to 333, so 3.33 and a gross of 15.67.
                     const double net = (50 + r.bounded(2000000)) / 100.0, vat = std::round(net * 27) / 100.0;
                     // Drawn first because ARFRDAT is counted from it, 0 to 399 days later; that
                     // date can therefore fall after 2025.
                     const QDate entered = day(r);
                     return QStringList{costName(i),   r.pick(words::costTypes), r.pick(words::costCategories),
                                        r.pick(words::units), amount(net), amount(vat), amount(net + vat),
                                        dateText(entered.addDays(r.bounded(400))), dateText(entered)};
                 }});
    f.push_back({"Bazismiktg",
                 {"NEV", "TIP", "MEGYSEG", "EGYSEGAR", "ARFRDAT", "FELVDAT"},
                 [](int i) {
                     Rng r = rowRng(WorkRow, i);
                     const QDate entered = day(r);
                     return QStringList{workName(i), r.pick(words::trades), r.pick(words::workUnits),
                                        amount((2000 + r.bounded(1500000)) / 100.0),
                                        dateText(entered.addDays(r.bounded(400))), dateText(entered)};
                 }});
    f.push_back({"Project",
                 {"NEV", "TARGY", "TIP", "HELYSZIN", "TSTARTDAT", "TENDDAT", "TERVKTG", "TERVMIKTG", "TERVOSSZKTG",
                  "AKTKTG", "AKTMIKTG", "AKTOSSZKTG", "LEIRAS"},
                 [](int i) {
                     // The site and the work as the project's name tells them.
                     Rng r = rowRng(Project, i);
                     const QString town = r.pick(words::towns), street = r.pick(words::streets);
                     const int number = 1 + r.bounded(120);
                     const QString kind = r.pick(words::projectKinds);
                     const QDate start = day(r);
                     const double cost = 1000000 + r.bounded(500000000), work = 500000 + r.bounded(200000000);
                     // The finished share, 0 to 1 in steps of 0.01 with both ends possible. It
                     // scales both parts and their sum alike, so the actual figures still add up:
                     // 1000000 and 500000 at 0.25 give 250000, 125000 and 375000.
                     const double done = r.bounded(101) / 100.0;
                     return QStringList{projectName(i),
                                        kind,
                                        r.pick(words::projectTypes),
                                        QStringLiteral("%1, %2 %3.").arg(town, street).arg(number),
                                        dateText(start),
                                        dateText(start.addDays(30 + r.bounded(700))),
                                        amount(cost),
                                        amount(work),
                                        amount(cost + work),
                                        amount(cost * done),
                                        amount(work * done),
                                        amount((cost + work) * done),
                                        QStringLiteral("Megrendelő: %1; műszaki ellenőr: %2; felelős műszaki vezető: %3")
                                            .arg(person(r), person(r), person(r))};
                 }});
    f.push_back({"PROJKTG",
                 {"PROJNEV", "NEV", "FAJTA", "TIP", "KAT", "ME", "MENNY", "EGYSAR", "AFA", "BRAR", "FELHDAT", "RDAT", "LEIRAS"},
                 [booked, bookedCosts](int i) {
                     // Draws happen in the order of the declarations and then of the braced list,
                     // which the language evaluates left to right. Moving a cell changes the
                     // values of the whole row after it.
                     Rng r = rowRng(Booking, i);
                     const double qty = 1 + r.bounded(500), net = (50 + r.bounded(2000000)) / 100.0;
                     const double vat = std::round(net * 27) / 100.0;
                     const QDate used = day(r);
                     // Choosing a name costs this generator one draw, since projectName and
                     // costName seed their own. The note is filled in about one row of four, and
                     // its extra draws come last, so they disturb no other cell.
                     return QStringList{projectName(r.bounded(booked)),
                                        costName(r.bounded(bookedCosts)),
                                        nullCell(),
                                        r.pick(words::costTypes),
                                        r.pick(words::costCategories),
                                        r.pick(words::units),
                                        amount(qty),
                                        amount(net),
                                        amount(vat),
                                        amount(qty * (net + vat)),
                                        dateText(used),
                                        dateText(used.addDays(r.bounded(15))),
                                        r.bounded(4) ? nullCell()
                                                     : QStringLiteral("Szállítólevél: %1, átvette: %2")
                                                           .arg(100000 + r.bounded(900000))
                                                           .arg(person(r))};
                 }});
    f.push_back({"Projmiktg",
                 {"PROJNEV", "NEV", "TIP", "MEGYSEG", "MENNY", "EGYSEGAR", "AR", "FELHDAT", "RDAT", "LEIRAS"},
                 [booked, bookedCosts](int i) {
                     Rng r = rowRng(WorkBooking, i);
                     // The price lies between 20.00 and 15019.99, and AR is simply quantity times
                     // price: this table has no tax column.
                     const double qty = 1 + r.bounded(160), price = (2000 + r.bounded(1500000)) / 100.0;
                     const QDate used = day(r);
                     return QStringList{projectName(r.bounded(booked)),
                                        workName(r.bounded(bookedCosts)),
                                        r.pick(words::trades),
                                        r.pick(words::workUnits),
                                        amount(qty),
                                        amount(price),
                                        amount(qty * price),
                                        dateText(used),
                                        dateText(used.addDays(r.bounded(15))),
                                        r.bounded(4) ? nullCell()
                                                     : QStringLiteral("Munkalap: %1, brigádvezető: %2")
                                                           .arg(10000 + r.bounded(90000))
                                                           .arg(person(r))};
                 }});
    f.push_back({"Projosszktg",
                 {"PROJNEV", "AKTKTG", "AKTMIKTG", "AKTOSSZKTG", "FELHDAT"},
                 [booked](int i) {
                     Rng r = rowRng(History, i);
                     const double cost = r.bounded(500000000), work = r.bounded(200000000);
                     // Each row fills just one of the two parts and leaves the other NULL, while
                     // the total counts both: cost 300 and work 200 on the cost side give 300.00,
                     // NULL and 500.00.
                     const bool costSide = r.bounded(2);
                     return QStringList{projectName(r.bounded(booked)), costSide ? amount(cost) : nullCell(),
                                        costSide ? nullCell() : amount(work), amount(cost + work), dateText(day(r))};
                 }});
    f.push_back({"Tmp", {"A", "B"}, [](int i) {
                     Rng r = rowRng(Tmp, i);
                     // The row number in brackets keeps the entries distinct, as there are only
                     // six statistics to pick from.
                     return QStringList{QStringLiteral("%1 (%2)").arg(r.pick(words::statistics)).arg(i + 1),
                                        amount(r.bounded(100000000) / 100.0)};
                 }});
    return f;
}

// A fresh database of the given name with every table of the program, the eleven server tables
// filled with rows rows each through LOAD DATA; returns the seconds the client took to load them.
inline double fillDatabase(const Server& server, const QTemporaryDir& dir, const QString& name, int rows) {
    freshDatabase(server, name);
    double seconds = 0;
    for (const TableFill& t : tableFills(rows)) {
        // Built before the client runs, so generating the rows does not count towards the returned
        // seconds.
        const QString load = loadStatement(dir, t.table, t.columns, t.row, rows);
        seconds += server.client(name, load);
        // The client has finished with the data file by now. Removing it before the next table
        // keeps the folder from holding all eleven at once.
        QFile::remove(dir.filePath(t.table + QStringLiteral(".tsv")));
    }
    return seconds;
}

}  // namespace bench::scale
