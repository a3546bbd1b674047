/*
 * Gathers journal entries for printing and lays them out as the rows of two datasets. readForPrint
 * pages through a filter's entries with a Pages of its own and returns them as a vector;
 * fillPrintRows turns such a vector into printed lines and table rows. Both targets are
 * MemoryRows, which keeps the cells given to addValues as bytes until readRows passes them to the
 * Dataset base. Values are given by position, so they must follow the order of printLineFields and
 * printEntryFields.
 */
#include "journal_print.h"

#include <climits>
#include <cstring>
#include <memory>

#include "connection.h"
#include "input_rules.h"

namespace zormina::journal {

MemoryRows::MemoryRows(std::vector<FieldDef> fields, QObject* parent) : Dataset(parent), defs_(std::move(fields)) {}

// Values go to the fields by position. A field without a value keeps the NULL flag it starts with,
// and values beyond the fields are ignored, so cells_ and nulls_ stay equally long.
void MemoryRows::addValues(const std::vector<QVariant>& values) {
    std::vector<std::string> cells(defs_.size());
    std::vector<unsigned char> nulls(defs_.size(), 1);
    for (size_t i = 0; i < defs_.size() && i < values.size(); ++i) {
        const QVariant& v = values[i];
        if (!v.isValid() || v.isNull()) continue;
        nulls[i] = 0;
        switch (defs_[i].type) {
            case FieldType::Text: cells[i] = v.toString().toStdString(); break;
            case FieldType::Real: {
                // Numbers are kept as their bytes in memory, not as digits, so a cell must be read
                // back with its field's type.
                const double d = v.toDouble();
                cells[i].assign(reinterpret_cast<const char*>(&d), sizeof d);
                break;
            }
            case FieldType::Integer: {
                const qint64 n = v.toLongLong();
                cells[i].assign(reinterpret_cast<const char*>(&n), sizeof n);
                break;
            }
        }
    }
    cells_.push_back(std::move(cells));
    nulls_.push_back(std::move(nulls));
}

void MemoryRows::clearRows() {
    close();
    cells_.clear();
    nulls_.clear();
}

void MemoryRows::readRows() {
    setFieldDefs(defs_, -1);
    reserveRows(cells_.size());
    const size_t n = defs_.size();
    std::vector<std::string_view> views(n);
    // A std::vector<bool> has no bool array to hand over, so the flags are copied into a real one.
    std::unique_ptr<bool[]> nulls(new bool[n]);
    for (size_t r = 0; r < cells_.size(); ++r) {
        for (size_t i = 0; i < n; ++i) {
            views[i] = cells_[r][i];
            nulls[i] = nulls_[r][i] != 0;
        }
        addRow(views.data(), nulls.get());
    }
}

namespace {

FieldDef text(const char* name) { return {QString::fromLatin1(name), FieldType::Text}; }

QStringList linesOf(const QString& text) {
    QString t = text;
    // Must come before the lone \r, or one \r\n would become two breaks with an empty line
    // between.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t.split(u'\n');
}

}  // namespace

std::vector<FieldDef> printLineFields() {
    return {text("IDO"),     text("FIOK"),  text("GEP"), text("TABLA"),
            text("MUVELET"), text("KULCS"), text("SOR"), text("FOLYTATAS")};
}

std::vector<FieldDef> printEntryFields() {
    return {text("IDO"),     text("FIOK"), text("GEP"), text("TABLA"), text("MUVELET"), {QStringLiteral("KULCS"), FieldType::Integer},
            text("VALTOZAS")};
}

void fillPrintRows(const std::vector<Entry>& entries, MemoryRows& lines, MemoryRows& table,
                   const LineWrap& wrap) {
    lines.clearRows();
    table.clearRows();
    for (const Entry& e : entries) {
        const QString time = timeText(e.key.time);
        // KULCS is a text field in the lines and an integer one in the table, hence digits here
        // and a number below.
        const QVariant key = e.rowKey ? QVariant(QString::number(*e.rowKey)) : QVariant();
        lines.addValues({time, e.account, e.host, e.table, e.operation, key, QVariant(), QVariant()});
        const QVariant none;
        for (const QString& part : e.parts) {
            const QStringList partLines = linesOf(part);
            for (qsizetype i = 0; i < partLines.size(); ++i) {
                // The further lines of a text stand under its first one, a little to the right, and
                // so do the lines a line too wide for the page is wrapped onto.
                const QStringList printed = wrap ? wrap(partLines[i], i > 0) : QStringList{partLines[i]};
                for (qsizetype j = 0; j < printed.size(); ++j) {
                    // A part "a\nb" gives a in SOR and b in FOLYTATAS; a single line wrapped in
                    // two is split the same way.
                    const bool first = i == 0 && j == 0;
                    const QVariant line = printed[j];
                    lines.addValues(
                        {none, none, none, none, none, none, first ? line : none, first ? none : line});
                }
            }
        }
        table.addValues({time, e.account, e.host, e.table, e.operation,
                         e.rowKey ? QVariant(*e.rowKey) : QVariant(), e.summary()});
    }
    lines.open();
    table.open();
}

QString filterText(const Filter& f) {
    QStringList parts;
    if (!f.table.isEmpty()) parts << QStringLiteral("Tábla: ") + f.table;
    if (!f.accounts.isEmpty()) parts << QStringLiteral("Felhasználó: ") + f.accounts.join(QStringLiteral(", "));
    if (f.from) parts << QStringLiteral("Ettől: ") + dateText(*f.from);
    if (f.to) parts << QStringLiteral("Eddig: ") + dateText(*f.to);
    if (!f.text.isEmpty()) parts << QStringLiteral("Szöveg: ") + f.text;
    return parts.isEmpty() ? QStringLiteral("Minden bejegyzés") : parts.join(QStringLiteral("; "));
}

std::optional<std::vector<Entry>> readForPrint(Connection& connection, const Filter& filter, int most,
                                               const std::function<bool(qint64 done)>& progress) {
    Pages pages(connection, {500, INT_MAX, 10000});
    pages.setFilter(filter);
    // The count of examined entries is dropped: the caller is told how many are held, which stands
    // still while a search finds nothing.
    const SearchProgress stretches = [&](qint64) { return !progress || progress(pages.size()); };
    Batch b = pages.readNewest(stretches);
    if (b.stopped) return std::nullopt;
    pages.replace(std::move(b), true);
    // Goes on at exactly `most` too, to learn whether there is one more: with most 1000 and full
    // pages of 500 the sizes run 500, 1000, 1500, and 1001 entries are returned.
    while (!pages.atOldest() && pages.size() <= most) {
        if (progress && !progress(pages.size())) return std::nullopt;
        Batch more = pages.readOlder(stretches);
        if (more.stopped) return std::nullopt;
        pages.append(std::move(more));
    }
    const size_t keep = std::min(pages.rows().size(), size_t(most) + 1);
    return std::vector<Entry>(pages.rows().begin(), pages.rows().begin() + qsizetype(keep));
}

}  // namespace zormina::journal
