#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "data_grid.h"

namespace zormina {

class Query;
class TDM;
class Table;

// A read-only box of a detail view: its caption and the column of the current row it shows.
struct DetailBox {
    QString caption;
    QString column;
    bool multiLine = false;
};

// What differs between the overview pairs (an overview window and its detail view over one query of
// the data module): base costs, base work-time costs, project costs, project work-time costs and
// projects. The windows of every pair are one implementation configured by this.
struct OverviewKind {
    // The query of the pair and its texts.
    Query* TDM::*query;
    QString openSql;        // the whole table, as the overview window opens it
    QString table;          // the table the search runs over
    QStringList searchColumns;
    QStringList searchOrder;

    // Overview window
    QString objectName, caption;
    std::vector<GridColumn> columns;
    QString searchHint, printHint, listHint;
    bool closesQueryOnClose = true;

    // Detail view
    QString detailObjectName, detailCaption;
    std::vector<DetailBox> boxes;
    enum class DetailCount { None, QueryRows, TableRows };
    DetailCount detailCount = DetailCount::QueryRows;
    Table* TDM::*countedTable = nullptr;  // DetailCount::TableRows
    // Which counters a search in the detail view writes.
    bool detailSearchWritesDetail = true;
    bool detailSearchWritesOverview = false;

    Query& queryOf(TDM& dm) const;
};

const OverviewKind& baseCostOverview();          // TForm21, TForm22
const OverviewKind& baseWorkTimeCostOverview();  // TForm23, TForm24
const OverviewKind& projectCostOverview();       // TForm27, TForm28
const OverviewKind& projectWorkTimeCostOverview();  // TForm31, TForm34
const OverviewKind& projectOverview();           // TForm35 (its detail view is TForm40)

// The grid columns of the project costs and project work-time costs overviews, which the projects'
// detail view shows too.
const std::vector<GridColumn>& projectCostColumns();
const std::vector<GridColumn>& projectWorkTimeCostColumns();

}  // namespace zormina
