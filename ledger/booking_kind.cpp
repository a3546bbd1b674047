#include "booking_kind.h"

#include "catalogue_kind.h"
#include "data_module.h"

namespace zormina {

namespace {
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignCenter;

QString formatMessage(const char* what) {
    return QStringLiteral("Hibás formátumú %1 adat (helyes formátum: 999999999,99) !")
        .arg(QString::fromUtf8(what));
}
}  // namespace

Table& BookingKind::bookings(TDM& dm) const {
    return ledger == LedgerKind::Cost ? *dm.tbl_Projktg : *dm.tbl_Projmiktg;
}

QStringList BookingKind::units() const { return catalogue->units; }

const BookingKind& costBookingKind() {
    static const BookingKind k = [] {
        BookingKind b;
        b.ledger = LedgerKind::Cost;
        b.bookingTable = QStringLiteral("PROJKTG");
        b.unitColumn = QStringLiteral("ME");
        b.priceColumn = QStringLiteral("EGYSAR");
        b.amountColumn = QStringLiteral("BRAR");
        b.hasCategoryAndVat = true;
        b.catalogue = &baseCostKind();
        b.catalogueTable = &TDM::tbl_Bazisktg;
        b.typeTable = &TDM::tbl_Ktgtip;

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

const BookingKind& workTimeBookingKind() {
    static const BookingKind k = [] {
        BookingKind b;
        b.ledger = LedgerKind::WorkTime;
        b.bookingTable = QStringLiteral("Projmiktg");
        b.unitColumn = QStringLiteral("MEGYSEG");
        b.priceColumn = QStringLiteral("EGYSEGAR");
        b.amountColumn = QStringLiteral("AR");
        b.hasCategoryAndVat = false;
        b.catalogue = &workTimeCostKind();
        b.catalogueTable = &TDM::tbl_Bazismiktg;
        b.typeTable = &TDM::tbl_Mitip;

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
