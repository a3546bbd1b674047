#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "data_grid.h"

namespace zormina {

class TDM;
class Table;

// What differs between the base cost catalogue (Bazisktg) and the base work-time cost catalogue
// (Bazismiktg): their tables, columns, pick lists, window captions, hints and messages. The register,
// entry and modification windows of both are one implementation configured by this.
struct CatalogueKind {
    // Tables
    Table* TDM::*table;
    Table* TDM::*typeTable;      // the type pick list's reference table (Ktgtip or Mitip)
    Table* TDM::*categoryTable;  // the category pick list's table (Ktgkat); nullptr: no category
    QString unitColumn;          // ME or MEGYSEG
    QString priceColumn;         // EGYSAR or EGYSEGAR
    bool hasVatAndGross = false;  // AFA and BREGYSAR, with the gross unit price computation

    // Entry and modification windows
    QString unitLabel;
    QStringList units;
    QString entryObjectName, entryCaption;
    QString modificationObjectName, modificationCaption;
    QString modificationCounterCaption;
    QString duplicateMessage;

    // Register window
    QString registerObjectName, registerCaption;
    QString addHint, modifyHint, deleteHint;
    std::vector<GridColumn> columns;
    QString emptyMessage;
    bool emptyDeleteShowsMessage = false;  // "Törlés" on an empty register: message, or nothing
    QString searchPrompt;

    Table& tableOf(TDM& dm) const;
};

// Base costs: register TForm6, entry TForm7, modification TForm8.
const CatalogueKind& baseCostKind();
// Base work-time costs: register TForm9, entry TForm10, modification TForm11.
const CatalogueKind& workTimeCostKind();

}  // namespace zormina
