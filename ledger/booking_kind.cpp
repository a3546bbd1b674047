/*
 * Holds the two constant configurations that let one set of booking windows serve both ledgers,
 * plus the accessors that answer questions about them. Each configuration names a ledger and a
 * catalogue; texts and grid columns are stored directly, while tables, column names and units are
 * looked up through those two on every call. The configurations are built on first use and then
 * shared by reference, so callers neither copy nor free them.
 */
#include "booking_kind.h"

#include "catalogue_kind.h"
#include "data_module.h"

namespace zormina {

namespace {
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignCenter;

// The caller passes the Hungarian article with the noun, since it varies with the word: "az ár"
// gives "Hibás formátumú az ár adat (...)". The text is decoded as UTF-8 because it holds accented
// letters.
QString formatMessage(const char* what) {
    return QStringLiteral("Hibás formátumú %1 adat (helyes formátum: 999999999,99) !")
        .arg(QString::fromUtf8(what));
}
}  // namespace

// This and amountColumn() depend on the ledger field; the other accessors go through the catalogue
// pointer, which is null in a default-made BookingKind and must be set before they are called.
Table& BookingKind::bookings(TDM& dm) const { return *ledgerTables(dm, ledger).bookings; }
const QString& BookingKind::unitColumn() const { return catalogue->unitColumn; }
const QString& BookingKind::priceColumn() const { return catalogue->priceColumn; }
QString BookingKind::amountColumn() const { return ledgerAmountColumn(ledger); }
// One catalogue flag answers for both category and VAT, so a ledger cannot have one without the
// other here.
bool BookingKind::hasCategoryAndVat() const { return catalogue->hasVatAndGross; }
Table& BookingKind::catalogueOf(TDM& dm) const { return catalogue->tableOf(dm); }
// typeTable is a pointer to a member of TDM that is itself a table pointer: the catalogue picks
// the member, dm supplies its value, and the outer star dereferences it. That member must be set
// in dm by then.
Table& BookingKind::types(TDM& dm) const { return *(dm.*catalogue->typeTable); }
const QStringList& BookingKind::units() const { return catalogue->units; }

const BookingKind& costBookingKind() {
    // The lambda fills a local copy once, on the first call; later calls return the same object,
    // so its address stays valid until the program ends.
    static const BookingKind k = [] {
        BookingKind b;
        // Ledger and catalogue must be chosen as a pair: the table and amount column follow the
        // first, the unit and price columns the second, and a mismatch would look for columns of
        // one ledger in the other's table.
        b.ledger = LedgerKind::Cost;
        b.catalogue = &baseCostKind();

        b.entryObjectName = QStringLiteral("TForm16");
        b.entryCaption = QStringLiteral("Projekt költségek felvétele:");
        b.modificationObjectName = QStringLiteral("TForm17");
        b.modificationCaption = QStringLiteral("Projekt költségek módosítása:");
        b.amountCaption = QStringLiteral("Bruttó ár");
        b.amountRequiredMessage = QStringLiteral("Bruttó ár megadása kötelező !");
        b.amountFormatMessage = formatMessage("a bruttó ár");

        b.registerObjectName = QStringLiteral("TForm15");
        b.registerCaption = QStringLiteral("Projekt költségek:");
        b.addHint = QStringLiteral("Projekt költség adatok felvétele !");
        b.modifyHint = QStringLiteral("Projekt költség adatok módosítása !");
        b.deleteHint = QStringLiteral("Projekt költség adatok törlése !");
        b.emptyMessage = QStringLiteral("Üres a projekt költség adattábla !");
        // Column names are written out here, not taken from unitColumn(), priceColumn() or
        // amountColumn(), so renaming ME, EGYSAR or BRAR in the catalogue or ledger means changing
        // this list too.
        b.columns = {{QStringLiteral("FELHDAT"), QStringLiteral("Felh. dátuma"), kCentre, 90},
                     {QStringLiteral("PROJNEV"), QStringLiteral("Projekt neve"), kLeft, 200},
                     {QStringLiteral("NEV"), QStringLiteral("Költség név"), kLeft, 200},
                     {QStringLiteral("TIP"), QStringLiteral("Típus"), kLeft, 120},
                     {QStringLiteral("KAT"), QStringLiteral("Kategória"), kLeft, 120},
                     {QStringLiteral("ME"), QStringLiteral("Menny. egység"), kCentre, 95},
                     {QStringLiteral("MENNY"), QStringLiteral("Mennyiség"), kCentre, 80},
                     {QStringLiteral("EGYSAR"), QStringLiteral("Egységár"), kCentre, 85},
                     {QStringLiteral("AFA"), QStringLiteral("ÁFA"), kCentre, 75},
                     {QStringLiteral("BRAR"), QStringLiteral("Bruttó ár"), kCentre, 90},
                     {QStringLiteral("RDAT"), QStringLiteral("Rögz. dátuma"), kCentre, 90}};
        return b;
    }();
    return k;
}

// Built the same way as the cost configuration, but its grid has ten columns instead of eleven
// because there is no AFA column.
const BookingKind& workTimeBookingKind() {
    static const BookingKind k = [] {
        BookingKind b;
        b.ledger = LedgerKind::WorkTime;
        // Only the address is kept, so the catalogue description has to outlive this object.
        b.catalogue = &workTimeCostKind();

        b.entryObjectName = QStringLiteral("TForm19");
        b.entryCaption = QStringLiteral("Projekt munkaidő költségek felvétele:");
        b.modificationObjectName = QStringLiteral("TForm20");
        b.modificationCaption = QStringLiteral("Projekt munkaidő költségek módosítása:");
        b.amountCaption = QStringLiteral("Ár");
        b.amountRequiredMessage = QStringLiteral("Ár megadása kötelező !");
        b.amountFormatMessage = formatMessage("az ár");

        b.registerObjectName = QStringLiteral("TForm18");
        b.registerCaption = QStringLiteral("Projekt munkaidő költségek:");
        b.addHint = QStringLiteral("Projekt munkaidő költség adatok felvétele !");
        b.modifyHint = QStringLiteral("Projekt munkaidő költség adatok módosítása módosítása !");
        b.deleteHint = QStringLiteral("Projekt munkaidő költség adatok törlése !");
        b.emptyMessage = QStringLiteral("Üres a projekt munkaidő költség adattábla !");
        // The work-time ledger has no category: its "Kategória" column stays empty.
        b.columns = {{QStringLiteral("FELHDAT"), QStringLiteral("Felh. dátuma"), kCentre, 90},
                     {QStringLiteral("PROJNEV"), QStringLiteral("Projekt neve"), kLeft, 200},
                     {QStringLiteral("NEV"), QStringLiteral("Költség név"), kLeft, 200},
                     {QStringLiteral("TIP"), QStringLiteral("Típus"), kLeft, 120},
                     {QStringLiteral("KAT"), QStringLiteral("Kategória"), kLeft, 120},
                     {QStringLiteral("MEGYSEG"), QStringLiteral("Mérték egység"), kCentre, 95},
                     {QStringLiteral("MENNY"), QStringLiteral("Mennyiség"), kCentre, 80},
                     {QStringLiteral("EGYSEGAR"), QStringLiteral("Egységár"), kCentre, 85},
                     {QStringLiteral("AR"), QStringLiteral("Ár"), kCentre, 90},
                     {QStringLiteral("RDAT"), QStringLiteral("Rögz. dátuma"), kCentre, 90}};
        return b;
    }();
    return k;
}

}  // namespace zormina
