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
    // The catalogue the cost name is pulled from and added to. A booking's unit and price columns
    // are named as the catalogue's, its type list is the catalogue's, and it has a category (KAT)
    // and a VAT amount (AFA) exactly when the catalogue has them. (PROJNEV, NEV, TIP, MENNY, FELHDAT,
    // RDAT and LEIRAS are common.)
    const CatalogueKind* catalogue = nullptr;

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

    // PROJKTG or Projmiktg
    Table& bookings(TDM& dm) const;
    // ME or MEGYSEG, EGYSAR or EGYSEGAR
    const QString& unitColumn() const;
    const QString& priceColumn() const;
    // BRAR or AR. A cost's amount is the gross price; a work-time cost's is quantity × unit price.
    QString amountColumn() const;
    bool hasCategoryAndVat() const;
    // tbl_Bazisktg or tbl_Bazismiktg, tbl_Ktgtip or tbl_Mitip
    Table& catalogueOf(TDM& dm) const;
    Table& types(TDM& dm) const;
    const QStringList& units() const;
};

// Costs: register TForm15, entry TForm16, modification TForm17.
const BookingKind& costBookingKind();
// Work-time costs: register TForm18, entry TForm19, modification TForm20.
const BookingKind& workTimeBookingKind();

}  // namespace zormina
