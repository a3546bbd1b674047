#pragma once

// What the change journal's list prints: the filter's entries read whole (up to a bound), as the
// printed lines and as the rows of the table form (see TQuickReport50).

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dataset.h"
#include "journal_pages.h"

namespace zormina {

class Connection;

namespace journal {

// Rows made in memory, given before the dataset is opened; read-only.
class MemoryRows : public Dataset {
    Q_OBJECT
public:
    explicit MemoryRows(std::vector<FieldDef> fields, QObject* parent = nullptr);
    // A row of values, one per field (an invalid QVariant: NULL); shown from the next open.
    void addValues(const std::vector<QVariant>& values);
    // Closes the dataset and forgets its rows.
    void clearRows();

protected:
    void readRows() override;
    qint64 writeInsert(const std::vector<QVariant>&, const std::vector<bool>&) override { return -1; }
    void writeUpdate(qint64, const std::vector<QVariant>&, const std::vector<bool>&) override {}
    void writeDelete(qint64) override {}
    bool canModify() const override { return false; }

private:
    std::vector<FieldDef> defs_;
    std::vector<std::vector<std::string>> cells_;
    std::vector<std::vector<unsigned char>> nulls_;
};

// The printed lines: IDO, FIOK, GEP, TABLA, MUVELET, KULCS on an entry's line, SOR on the lines of
// its values; a value's text of several lines has its further lines in FOLYTATAS.
std::vector<FieldDef> printLineFields();
// The table form's rows: IDO, FIOK, GEP, TABLA, MUVELET, KULCS (a number), VALTOZAS.
std::vector<FieldDef> printEntryFields();
// The printed lines of one line of a value (further: not the value's first line); none: the line
// as it is.
using LineWrap = std::function<QStringList(const QString& line, bool further)>;
void fillPrintRows(const std::vector<Entry>& entries, MemoryRows& lines, MemoryRows& table,
                   const LineWrap& wrap = {});

// The filter in words, under the list's title: "Tábla: PROJKTG; Felhasználó: anna@%; Időszak:
// 2024.01.01 – 2024.01.31; Szöveg: cement", or "Minden bejegyzés".
QString filterText(const Filter& filter);

// The filter's entries, newest first: at most `most` and one more when there are more. The progress
// is told after each page and stretch; false stops the reading (nothing is given then).
std::optional<std::vector<Entry>> readForPrint(Connection& connection, const Filter& filter, int most,
                                               const std::function<bool(qint64 done)>& progress);

}  // namespace journal
}  // namespace zormina
