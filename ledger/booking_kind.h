#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "data_grid.h"
#include "ledger_store.h"

namespace zormina {

struct CatalogueKind;
class TDM;
class Table;

// What differs between the cost ledger (PROJKTG) and the work-time ledger (Projmiktg): their tables,
// columns, pick lists, captions, hints and messages. The entry, modification and register windows of
// both are one implementation configured by this.
struct BookingKind {
    LedgerKind ledger = LedgerKind::Cost;

    // The booking's own columns (PROJNEV, NEV, TIP, MENNY, FELHDAT, RDAT and LEIRAS are common).
    QString bookingTable;  // PROJKTG or Projmiktg
    QString unitColumn;    // ME or MEGYSEG
    QString priceColumn;   // EGYSAR or EGYSEGAR
    QString amountColumn;  // BRAR or AR
    // A cost has a category (KAT) and a VAT amount (AFA) and its amount is the gross price; a
    // work-time cost has neither, and its amount is quantity × unit price.
    bool hasCategoryAndVat = true;

    // The catalogue the cost name is pulled from and added to: the same unit and price column names.
    const CatalogueKind* catalogue = nullptr;
    Table* TDM::*catalogueTable = nullptr;  // tbl_Bazisktg or tbl_Bazismiktg
    Table* TDM::*typeTable = nullptr;       // tbl_Ktgtip or tbl_Mitip

    // Entry and modification windows
    QString entryObjectName, entryCaption;
    QString modificationObjectName, modificationCaption;
    QString amountCaption;          // "Bruttó ár" or "Ár"
    QString amountRequiredMessage;  // "Bruttó ár megadása kötelező !" or "Ár megadása kötelező !"
    QString amountFormatMessage;

    // Register window
    QString registerObjectName, registerCaption;
    QString addHint, modifyHint, deleteHint;
    QString emptyMessage;
    std::vector<GridColumn> columns;

    Table& bookings(TDM& dm) const;
    Table& catalogueOf(TDM& dm) const { return *(dm.*catalogueTable); }
    Table& types(TDM& dm) const { return *(dm.*typeTable); }
    QStringList units() const;
};

// Costs: register TForm15, entry TForm16, modification TForm17.
const BookingKind& costBookingKind();
// Work-time costs: register TForm18, entry TForm19, modification TForm20.
const BookingKind& workTimeBookingKind();

}  // namespace zormina
