#pragma once

#include <QString>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace zormina {

class Dataset;
class Table;
class TDM;

// The six amount columns of a project: planned cost, work-time and total, then the actual ones.
extern const std::array<const char*, 6> kProjectAmounts;

// Sums, smallest and largest values of the six amounts over the rows a projects dataset shows, an
// empty value counting as 0; all 0 without rows. One pass over the rows held in memory; the current
// row does not move.
struct ProjectFigures {
    int count = 0;
    std::array<double, 6> sum{}, smallest{}, largest{};
};
ProjectFigures projectFigures(const Dataset& projects);
// The rows of a table opened but not used yet (no filter, no master), as the server counts them
// without the table reading its order; none once it is read.
std::optional<int> unreadTableCount(const Table& table);

// The 26 figures of the statistics (caption, value), in their order: the counts of the data module's
// tables, the earliest and latest planned dates, the number of project types and sites, the smallest
// and largest of the six amounts (the true smallest, an empty value as 0), and the counts of the
// booked costs. The dates and the numbers of types and sites come from the server through qry_Stat.
std::vector<std::pair<QString, QString>> statisticsFigures(TDM& dm);

}  // namespace zormina
