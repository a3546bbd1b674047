/*
 * Supplies the two catalogue descriptions from which the shared register, entry and modification
 * windows are built. Each description is filled on the first call of its function, and later calls
 * return the same object, so windows can keep a reference to it. Tables are named by pointers to
 * members of TDM, so a description can be built without a data module; tableOf() joins the two
 * when a window needs its table.
 */
#include "catalogue_kind.h"

#include "data_module.h"

namespace zormina {

// Picks the Table pointer out of the given data module and dereferences it, so that member must
// already point to a table when this is called.
Table& CatalogueKind::tableOf(TDM& dm) const { return *(dm.*table); }

namespace {
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignCenter;
}  // namespace

const CatalogueKind& baseCostKind() {
    // The lambda runs once, during the initialisation of the static. Afterwards the object is
    // const, so every window of this kind sees the same settings.
    static const CatalogueKind k = [] {
        CatalogueKind c;
        c.table = &TDM::tbl_Bazisktg;
        c.typeTable = &TDM::tbl_Ktgtip;
        // A set category table makes the edit window create ComboBox2 and read the KAT column, so
        // the main table must have that column.
        c.categoryTable = &TDM::tbl_Ktgkat;
        c.unitColumn = QStringLiteral("ME");
        c.priceColumn = QStringLiteral("EGYSAR");
        // Makes the edit window create the VAT and gross inputs, which are loaded from AFA and
        // BREGYSAR, and compute the gross price.
        c.hasVatAndGross = true;

        c.unitLabel = QStringLiteral("Mennyiség egység");
        // These are suggestions in the order shown. The unit combo is editable, so other texts can
        // be typed as well.
        c.units = {QStringLiteral("Darab"),      QStringLiteral("Kg"),         QStringLiteral("Dkg"),
                   QStringLiteral("Gr"),         QStringLiteral("Liter"),      QStringLiteral("Csomag"),
                   QStringLiteral("Folyóméter"), QStringLiteral("Köbméter"),   QStringLiteral("Méter"),
                   QStringLiteral("Deciméter"),  QStringLiteral("Centiméter"), QStringLiteral("Miliméter"),
                   QStringLiteral("Egyéb")};
        c.entryObjectName = QStringLiteral("TForm7");
        c.entryCaption = QStringLiteral("Bázis költségek felvétele:");
        c.modificationObjectName = QStringLiteral("TForm8");
        c.modificationCaption = QStringLiteral("Bázis költségek módosítása:");
        c.modificationCounterCaption = QStringLiteral("Tárolt rekordok száma");
        c.duplicateMessage = QStringLiteral("Már szerepel ilyen nevű bázis költség az adatállományban !");

        c.registerObjectName = QStringLiteral("TForm6");
        c.registerCaption = QStringLiteral("Bázis költségek:");
        c.addHint = QStringLiteral("Bázis költség felvétele !");
        c.modifyHint = QStringLiteral("Bázis költség módosítása !");
        c.deleteHint = QStringLiteral("Bázis költség törlése !");
        // The unit and price entries repeat the names in unitColumn and priceColumn; a change to
        // one must be made in the other too, or the grid and the edit window would use different
        // columns.
        c.columns = {{QStringLiteral("NEV"), QStringLiteral("Név"), kLeft, 260},
                     {QStringLiteral("TIP"), QStringLiteral("Típus"), kLeft, 130},
                     {QStringLiteral("KAT"), QStringLiteral("Kategória"), kLeft, 130},
                     {QStringLiteral("ME"), QStringLiteral("Menny. egys."), kCentre, 85},
                     {QStringLiteral("EGYSAR"), QStringLiteral("Egységár"), kCentre, 85},
                     {QStringLiteral("AFA"), QStringLiteral("ÁFA"), kCentre, 75},
                     {QStringLiteral("BREGYSAR"), QStringLiteral("Br. egységár"), kCentre, 90},
                     {QStringLiteral("ARFRDAT"), QStringLiteral("Friss. dátuma"), kCentre, 90},
                     {QStringLiteral("FELVDAT"), QStringLiteral("Felv. dátuma"), kCentre, 90}};
        c.emptyMessage = QStringLiteral("Üres a bázis költség adattábla !");
        // With false, "Törlés" on an empty register does nothing visible. "Módosítás" shows
        // emptyMessage regardless of this setting.
        c.emptyDeleteShowsMessage = false;
        c.searchPrompt = QStringLiteral("Keresendő költség név:");
        return c;
    }();
    return k;
}

const CatalogueKind& workTimeCostKind() {
    static const CatalogueKind k = [] {
        CatalogueKind c;
        c.table = &TDM::tbl_Bazismiktg;
        c.typeTable = &TDM::tbl_Mitip;
        // With no category table the edit window leaves ComboBox2 null, skips each use of it and
        // moves the unit input into its column.
        c.categoryTable = nullptr;
        // The unit and price columns are named differently here than in the base cost table (ME
        // and EGYSAR), which is why the shared code takes both names from the kind.
        c.unitColumn = QStringLiteral("MEGYSEG");
        c.priceColumn = QStringLiteral("EGYSEGAR");
        // Edit3 and Edit4 are then never created, and updateGross() would return at once.
        c.hasVatAndGross = false;

        c.unitLabel = QStringLiteral("Mérték egység");
        c.units = {QStringLiteral("Óra"),    QStringLiteral("Nap"),    QStringLiteral("Hét"),
                   QStringLiteral("Hónap"),  QStringLiteral("8 óra"),  QStringLiteral("10 óra"),
                   QStringLiteral("12 óra"), QStringLiteral("16 óra"), QStringLiteral("Egyéb")};
        c.entryObjectName = QStringLiteral("TForm10");
        c.entryCaption = QStringLiteral("Bázis munkaidő költségek felvétele:");
        c.modificationObjectName = QStringLiteral("TForm11");
        c.modificationCaption = QStringLiteral("Bázis munkaidő költségek módosítása:");
        c.modificationCounterCaption = QStringLiteral("Tárolt r. száma");
        c.duplicateMessage = QStringLiteral("Már szerepel ilyen nevű bázis munkaidő költség az adatállományban !");

        c.registerObjectName = QStringLiteral("TForm9");
        c.registerCaption = QStringLiteral("Bázis munkaidő költségek:");
        c.addHint = QStringLiteral("Bázis munkaidő költség felvétele !");
        c.modifyHint = QStringLiteral("Bázis munkaidő költség módosítása !");
        c.deleteHint = QStringLiteral("Bázis munkaidő költség törlése !");
        // KAT, AFA and BREGYSAR are absent, in line with the null category table and
        // hasVatAndGross being false.
        c.columns = {{QStringLiteral("NEV"), QStringLiteral("Név"), kLeft, 300},
                     {QStringLiteral("TIP"), QStringLiteral("Típus"), kLeft, 160},
                     {QStringLiteral("MEGYSEG"), QStringLiteral("Mérték egys."), kCentre, 95},
                     {QStringLiteral("EGYSEGAR"), QStringLiteral("Egységár"), kCentre, 95},
                     {QStringLiteral("ARFRDAT"), QStringLiteral("Friss. dátuma"), kCentre, 95},
                     {QStringLiteral("FELVDAT"), QStringLiteral("Felv. dátuma"), kCentre, 95}};
        c.emptyMessage = QStringLiteral("Üres a bázis munkaidő költség adattábla !");
        // Unlike the base cost register, this one answers "Törlés" on an empty table with
        // emptyMessage.
        c.emptyDeleteShowsMessage = true;
        c.searchPrompt = QStringLiteral("Keresendő név:");
        return c;
    }();
    return k;
}

}  // namespace zormina
