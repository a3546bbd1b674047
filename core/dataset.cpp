#include "dataset.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <numeric>

#include "number_format.h"
#include "row_sort.h"

namespace zormina {

namespace {

QString notEditing() { return QStringLiteral("Az adathalmaz nincs szerkesztés vagy felvétel módban."); }

}  // namespace

// ---- Dataset ------------------------------------------------------------------------------------

namespace {
std::vector<SortColumn> sortColumnsOf(const std::vector<int>& cols, const std::vector<FieldDef>& fields) {
    std::vector<SortColumn> by;
    for (int c : cols) by.push_back({c, fields[size_t(c)].type});
    return by;
}
}  // namespace

Dataset::Dataset(QObject* parent) : QObject(parent) {}
Dataset::~Dataset() = default;

void Dataset::setFieldDefs(std::vector<FieldDef> defs, int keyColumn) {
    fields_ = std::move(defs);
    keyCol_ = keyColumn;
    sortCols_.clear();
    for (const QString& s : sortNames_) {
        int c = findField(s);
        if (c < 0) throw DbError(QStringLiteral("Nincs ilyen mező: %1").arg(s));
        sortCols_.push_back(c);
    }
    // Rows about to be read are made ready for their sort as they come.
    sorter_.reset();
    if (reading_ && !sortCols_.empty())
        sorter_ = std::make_unique<RowSorter>(int(fields_.size()), sortColumnsOf(sortCols_, fields_));
}

void Dataset::addRow(const std::string_view* cells, const bool* nulls) {
    rows_.push_back(store_.add(int(fields_.size()), cells, nulls));
    if (sorter_) sorter_->add(rows_.back());
}

void Dataset::readAndSortRows() {
    ++rowsVersion_;
    rows_.clear();
    store_.clear();
    reading_ = true;
    struct Done {
        Dataset& d;
        ~Done() {
            d.reading_ = false;
            d.sorter_.reset();
        }
    } done{*this};
    readRows();
    if (sorter_) {
        sorter_->sort(rows_);
        sorter_.reset();
    } else {
        sortRows();
    }
    rows_.shrink_to_fit();
}

int Dataset::findField(const QString& name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

int Dataset::fieldIndex(const QString& name) const {
    int c = findField(name);
    if (c < 0) throw DbError(QStringLiteral("%1: nincs ilyen mező: %2").arg(objectName(), name));
    return c;
}

void Dataset::setSortFields(const QStringList& fields) {
    sortNames_ = fields;
    if (!active()) return;
    sortCols_.clear();
    for (const QString& s : sortNames_) sortCols_.push_back(fieldIndex(s));
    qint64 key = cur_ >= 0 && keyCol_ >= 0 ? keyOf(rowAt(cur_)) : -1;
    sortRows();
    rebuildVisible();
    emit reset();
    setCurrent(key >= 0 ? std::max(0, findVisibleByKey(key)) : (recordCount() ? 0 : -1));
}

void Dataset::open() {
    if (active()) return;
    readAndSortRows();
    state_ = State::Browse;
    rebuildVisible();
    cur_ = recordCount() ? 0 : -1;
    bof_ = true;
    eof_ = recordCount() == 0;
    emit reset();
    emit stateChanged();
    emit currentChanged(cur_);
    if (afterOpen) afterOpen(*this);
    fireScroll();
}

void Dataset::close() {
    if (!active()) return;
    closeSource();
    ++rowsVersion_;
    rows_.clear();
    rows_.shrink_to_fit();
    store_.clear();
    visible_.clear();
    buffer_.clear();
    state_ = State::Inactive;
    cur_ = -1;
    bof_ = eof_ = true;
    emit reset();
    emit stateChanged();
}

void Dataset::refresh() {
    if (!active()) throw DbError(QStringLiteral("%1: az adathalmaz nincs megnyitva").arg(objectName()));
    checkBrowseMode();
    // Inside a unit of work the rows are read once the unit's changes are committed.
    afterUnit([this] { reread(); }, true);
}

void Dataset::reread() {
    if (!active()) return;
    const qint64 key = currentKey();
    readAndSortRows();
    rebuildVisible();
    // The same record stays current while it exists; otherwise the first one.
    int pos = key >= 0 ? findVisibleByKey(key) : -1;
    if (pos < 0) pos = recordCount() ? 0 : -1;
    bof_ = pos <= 0;
    eof_ = recordCount() == 0;
    cur_ = -2;
    emit reset();
    setCurrent(pos);
    if (afterRefresh) afterRefresh(*this);
}

// ---- sorting --------------------------------------------------------------------------------------

int Dataset::compareRows(const PackedRow& a, const PackedRow& b) const {
    return zormina::compareRows(a, b, int(fields_.size()), sortColumnsOf(sortCols_, fields_));
}

void Dataset::sortRows() {
    if (sortCols_.empty() || rows_.size() < 2) return;
    ++rowsVersion_;
    zormina::sortRows(rows_, int(fields_.size()), sortColumnsOf(sortCols_, fields_));
}

size_t Dataset::insertSorted(PackedRow row) {
    const auto by = sortColumnsOf(sortCols_, fields_);
    const RowProbe probe(row, int(fields_.size()), by);
    auto it = std::upper_bound(rows_.begin(), rows_.end(), row,
                               [&](const PackedRow&, const PackedRow& b) { return probe.compare(b) < 0; });
    size_t at = size_t(it - rows_.begin());
    ++rowsVersion_;
    rows_.insert(it, row);
    return at;
}

void Dataset::eraseRow(size_t at) {
    ++rowsVersion_;
    store_.dropped(rows_[at].byteSize(int(fields_.size())));
    rows_.erase(rows_.begin() + ptrdiff_t(at));
}

void Dataset::compactRows() {
    // Changes and removals leave bytes behind; once they are most of the store, the rows move.
    const size_t unused = store_.unusedBytes();
    if (unused < (size_t(1) << 20) || unused * 2 < store_.heldBytes()) return;
    RowStore fresh;
    const int n = int(fields_.size());
    ++rowsVersion_;
    for (PackedRow& r : rows_) r = fresh.add(std::string_view(r.bytes(), r.byteSize(n)));
    store_ = std::move(fresh);
}

Dataset::NewRows::NewRows(const Dataset& dataset)
    : dataset_(dataset),
      version_(dataset.rowsVersion_),
      sorter_(std::make_unique<RowSorter>(int(dataset.fields_.size()),
                                          sortColumnsOf(dataset.sortCols_, dataset.fields_))) {}

Dataset::NewRows::~NewRows() = default;

void Dataset::NewRows::add(const PackedRow& row) {
    sorter_->add(row);
    const RowProbe probe(row, int(dataset_.fields_.size()), sorter_->columns());
    const auto& rows = dataset_.rows_;
    places_.push_back(size_t(std::upper_bound(rows.begin(), rows.end(), row,
                                              [&](const PackedRow&, const PackedRow& b) { return probe.compare(b) < 0; }) -
                             rows.begin()));
}

std::unique_ptr<Dataset::NewRows> Dataset::prepareNewRows() const {
    const bool byKey = std::find(sortCols_.begin(), sortCols_.end(), keyCol_) != sortCols_.end();
    if (sortCols_.empty() || byKey) return nullptr;
    return std::make_unique<NewRows>(*this);
}

size_t Dataset::placeOf(const PackedRow& row, const RowProbe& probe, size_t from) const {
    // A gallop (1, 2, 4, ... rows on) from where to start, then halving.
    const size_t count = rows_.size();
    size_t low = from, step = 1, high = from;
    while (high < count && probe.compare(rows_[high]) >= 0) {
        low = high + 1;
        high = std::min(count, high + step);
        step *= 2;
    }
    return size_t(std::upper_bound(rows_.begin() + ptrdiff_t(low), rows_.begin() + ptrdiff_t(high), row,
                                   [&](const PackedRow&, const PackedRow& b) { return probe.compare(b) < 0; }) -
                  rows_.begin());
}

void Dataset::mergeStoredRows(RowStore&& store, std::vector<PackedRow> fresh, std::unique_ptr<NewRows> prepared) {
    if (fresh.empty()) return;
    const bool keep = cur_ >= 0 && cur_ < recordCount() && keyCol_ >= 0 && !editing();
    const qint64 key = keep ? keyOf(rowAt(cur_)) : -1;
    const size_t currentAt = keep ? size_t(storeIndex(cur_)) : 0;
    store_.adopt(std::move(store));
    const int n = int(fields_.size());
    const auto by = sortColumnsOf(sortCols_, fields_);
    // Where each new row goes: after the rows equal to it. Places found as the rows were made
    // stand while the rows have not changed since.
    std::vector<size_t> at(fresh.size());
    const bool usable = prepared && prepared->sorter_->columns() == by && prepared->places_.size() == fresh.size();
    if (usable && prepared->version_ == rowsVersion_) {
        const std::vector<uint32_t> order = prepared->sorter_->order(fresh);
        std::vector<PackedRow> sorted;
        sorted.reserve(fresh.size());
        for (size_t k = 0; k < order.size(); ++k) {
            sorted.push_back(fresh[order[k]]);
            at[k] = prepared->places_[order[k]];
        }
        fresh.swap(sorted);
    } else {
        if (usable) {
            prepared->sorter_->sort(fresh);
        } else {
            zormina::sortRows(fresh, n, by);
        }
        // The places only grow, so each search starts where the one before ended.
        size_t from = 0;
        for (size_t i = 0; i < fresh.size(); ++i) {
            from = placeOf(fresh[i], RowProbe(fresh[i], n, by), from);
            at[i] = from;
        }
    }
    std::vector<PackedRow> merged;
    merged.reserve(rows_.size() + fresh.size());
    size_t next = 0;
    for (size_t i = 0; i <= rows_.size(); ++i) {
        while (next < fresh.size() && at[next] == i) merged.push_back(fresh[next++]);
        if (i < rows_.size()) merged.push_back(rows_[i]);
    }
    ++rowsVersion_;
    rows_ = std::move(merged);
    rebuildVisible();
    emit reset();
    // The current record stays current: without a filter its place moved by the new rows before it.
    int pos = -1;
    if (key >= 0 && !restricted_) {
        pos = int(currentAt + size_t(std::upper_bound(at.begin(), at.end(), currentAt) - at.begin()));
    } else if (key >= 0) {
        pos = findVisibleByKey(key);
    }
    bof_ = eof_ = recordCount() == 0;
    cur_ = -2;
    setCurrent(pos >= 0 ? pos : (recordCount() ? 0 : -1));
}

// ---- visibility -----------------------------------------------------------------------------------

bool Dataset::rowVisible(const PackedRow& r) const {
    const int n = int(fields_.size());
    if (filtered_ && filterCol_ >= 0) {
        auto v = r.isNull(n, filterCol_) ? std::string_view() : r.cell(n, filterCol_);
        if (v != std::string_view(filterValue_.constData(), size_t(filterValue_.size()))) return false;
    }
    if (master_) {
        if (!masterHasRow_ || detailCol_ < 0) return false;
        auto v = r.isNull(n, detailCol_) ? std::string_view() : r.cell(n, detailCol_);
        if (v != std::string_view(masterValue_.constData(), size_t(masterValue_.size()))) return false;
    }
    return true;
}

void Dataset::rebuildVisible() {
    filterCol_ = filterField_.isEmpty() ? -1 : findField(filterField_);
    if (master_) detailCol_ = findField(detailField_);
    restricted_ = (filtered_ && filterCol_ >= 0) || master_;
    visible_.clear();
    if (!restricted_) return;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rowVisible(rows_[i])) visible_.push_back(int(i));
}

int Dataset::recordCount() const {
    if (!active()) return 0;
    return restricted_ ? int(visible_.size()) : int(rows_.size());
}

int Dataset::storeIndex(int visibleRow) const { return restricted_ ? visible_[size_t(visibleRow)] : visibleRow; }

const PackedRow& Dataset::rowAt(int visibleRow) const { return rows_[size_t(storeIndex(visibleRow))]; }

qint64 Dataset::keyOf(const PackedRow& r) const {
    if (keyCol_ < 0) return -1;
    return PackedRow::integerOf(r.cell(int(fields_.size()), keyCol_));
}

int Dataset::findVisibleByKey(qint64 key) const {
    if (keyCol_ < 0) return -1;
    const int count = recordCount();
    for (int i = 0; i < count; ++i)
        if (keyOf(rowAt(i)) == key) return i;
    return -1;
}

void Dataset::setFilter(const QString& expression) {
    checkBrowseMode();
    filterText_ = expression;
    filterField_.clear();
    filterValue_.clear();
    if (!expression.trimmed().isEmpty()) {
        static const QRegularExpression re(QStringLiteral(R"(^\s*(\w+)\s*=\s*'((?:[^']|'')*)'\s*$)"));
        auto m = re.match(expression);
        if (!m.hasMatch()) throw DbError(QStringLiteral("Érvénytelen szűrőfeltétel: %1").arg(expression));
        filterField_ = m.captured(1);
        if (active()) fieldIndex(filterField_);
        filterValue_ = m.captured(2).replace(QStringLiteral("''"), QStringLiteral("'")).toUtf8();
    }
    if (active()) {
        rebuildVisible();
        emit reset();
        first();
    }
}

void Dataset::setFiltered(bool on) {
    if (filtered_ == on) return;
    checkBrowseMode();
    filtered_ = on;
    if (active()) {
        rebuildVisible();
        emit reset();
        first();
    }
}

void Dataset::setMasterLink(Dataset* master, const QString& masterField, const QString& detailField) {
    checkBrowseMode();
    for (auto& c : masterConn_) QObject::disconnect(c);
    master_ = master;
    masterField_ = masterField;
    detailField_ = detailField;
    detailCol_ = -1;
    if (master_) {
        masterConn_[0] = connect(master_, &Dataset::currentChanged, this, [this] { onMasterMoved(); });
        masterConn_[1] = connect(master_, &Dataset::reset, this, [this] { onMasterMoved(); });
        masterConn_[2] = connect(master_, &Dataset::rowChanged, this, [this] { onMasterMoved(); });
    }
    masterHasRow_ = false;
    masterValue_.clear();
    if (master_ && active()) {
        detailCol_ = fieldIndex(detailField_);
        onMasterMoved();
        return;
    }
    if (active()) {
        rebuildVisible();
        emit reset();
        first();
    }
}

void Dataset::onMasterMoved() {
    if (!master_ || !active()) return;
    if (detailCol_ < 0) detailCol_ = fieldIndex(detailField_);
    bool has = master_->active() && (master_->recordCount() > 0 || master_->state() == State::Insert) &&
               master_->cur_ >= 0;
    QByteArray value;
    if (has) {
        int mc = master_->fieldIndex(masterField_);
        QVariant v = master_->currentValue(mc);
        value = (v.isValid() && !v.isNull()) ? v.toString().toUtf8() : QByteArray();
    }
    if (has == masterHasRow_ && value == masterValue_) return;
    if (editing()) cancel();
    masterHasRow_ = has;
    masterValue_ = value;
    rebuildVisible();
    emit reset();
    first();
}

// ---- navigation -----------------------------------------------------------------------------------

void Dataset::setCurrent(int row, bool notify) {
    bool moved = row != cur_;
    cur_ = row;
    if (notify) {
        emit currentChanged(cur_);
        if (moved) fireScroll();
    }
}

void Dataset::fireScroll() {
    if (afterScroll) afterScroll(*this);
}

void Dataset::first() {
    checkBrowseMode();
    const int count = recordCount();
    bof_ = true;
    eof_ = count == 0;
    setCurrent(count ? 0 : -1);
}

void Dataset::last() {
    checkBrowseMode();
    const int count = recordCount();
    eof_ = true;
    bof_ = count == 0;
    setCurrent(count - 1);
}

void Dataset::next() {
    checkBrowseMode();
    const int count = recordCount();
    if (cur_ + 1 < count) {
        bof_ = false;
        eof_ = false;
        setCurrent(cur_ + 1);
    } else {
        eof_ = true;
    }
}

void Dataset::prior() {
    checkBrowseMode();
    if (cur_ > 0) {
        bof_ = false;
        eof_ = false;
        setCurrent(cur_ - 1);
    } else {
        bof_ = true;
    }
}

void Dataset::moveTo(int visibleRow) {
    if (state_ == State::Insert && visibleRow == insertAt_) return;
    qint64 key = -1;
    if (editing() && state_ == State::Insert && visibleRow > insertAt_) --visibleRow;
    if (editing() && visibleRow >= 0 && visibleRow < recordCount()) key = keyOf(rowAt(visibleRow));
    if (editing() && (state_ != State::Edit || visibleRow != cur_)) {
        checkBrowseMode();
        if (key >= 0) visibleRow = findVisibleByKey(key);
    }
    if (editing()) return;  // still editing the same row
    const int count = recordCount();
    if (count == 0) return;
    visibleRow = std::clamp(visibleRow, 0, count - 1);
    bof_ = eof_ = false;
    setCurrent(visibleRow);
}

bool Dataset::locate(const QString& fieldName, const QString& value, LocateOptions opts) {
    checkBrowseMode();
    const int c = fieldIndex(fieldName);
    const int n = int(fields_.size());
    const int count = recordCount();
    const QByteArray want = value.toUtf8();
    const std::string_view w(want.constData(), size_t(want.size()));
    for (int i = 0; i < count; ++i) {
        const PackedRow& r = rowAt(i);
        bool match;
        if (fields_[c].type != FieldType::Text) {
            QString s = r.isNull(n, c) ? QString() : cellText(r, c);
            match = opts.partialKey ? s.startsWith(value, opts.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive)
                                    : s.compare(value, opts.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
        } else if (!opts.caseInsensitive) {
            auto s = r.isNull(n, c) ? std::string_view() : r.cell(n, c);
            match = opts.partialKey ? s.substr(0, w.size()) == w : s == w;
        } else {
            QString s = cellText(r, c);
            match = opts.partialKey ? s.startsWith(value, Qt::CaseInsensitive)
                                    : s.compare(value, Qt::CaseInsensitive) == 0;
        }
        if (match) {
            bof_ = eof_ = false;
            setCurrent(i);
            return true;
        }
    }
    return false;
}

qint64 Dataset::currentKey() const {
    if (keyCol_ < 0 || state_ == State::Insert || cur_ < 0 || cur_ >= recordCount()) return -1;
    return keyOf(rowAt(cur_));
}

bool Dataset::locateKey(qint64 key) {
    checkBrowseMode();
    const int pos = findVisibleByKey(key);
    if (pos < 0) return false;
    bof_ = eof_ = false;
    setCurrent(pos);
    return true;
}

// ---- values ---------------------------------------------------------------------------------------

QVariant Dataset::cellValue(const PackedRow& r, int col) const {
    const int n = int(fields_.size());
    if (r.isNull(n, col)) return QVariant();
    auto b = r.cell(n, col);
    switch (fields_[col].type) {
        case FieldType::Real: return PackedRow::realOf(b);
        case FieldType::Integer: return PackedRow::integerOf(b);
        case FieldType::Text: break;
    }
    return QString::fromUtf8(b.data(), qsizetype(b.size()));
}

QString Dataset::cellText(const PackedRow& r, int col) const {
    const int n = int(fields_.size());
    if (r.isNull(n, col)) return QString();
    auto b = r.cell(n, col);
    switch (fields_[col].type) {
        case FieldType::Real: return formatAmount(PackedRow::realOf(b));
        case FieldType::Integer: return QString::number(PackedRow::integerOf(b));
        case FieldType::Text: break;
    }
    return QString::fromUtf8(b.data(), qsizetype(b.size()));
}

QVariant Dataset::currentValue(int col) const {
    if (col < 0 || col >= int(fields_.size())) return QVariant();
    if (editing()) return buffer_[size_t(col)];
    if (cur_ < 0 || cur_ >= recordCount()) return QVariant();
    return cellValue(rowAt(cur_), col);
}

void Dataset::setCurrentValue(int col, const QVariant& v) {
    if (!editing()) throw DbError(notEditing());
    buffer_[size_t(col)] = v;
    assigned_[size_t(col)] = true;
    modified_ = true;
    emit rowChanged(viewCurrentRow());
}

std::string Dataset::packValues(const std::vector<QVariant>& values) const {
    const int n = int(fields_.size());
    const size_t cols = static_cast<size_t>(n);
    std::vector<std::string_view> cells(cols);
    std::unique_ptr<bool[]> nulls(new bool[cols]);
    std::vector<QByteArray> keep(cols);
    std::vector<std::array<char, 8>> nums(cols);
    for (int i = 0; i < n; ++i) {
        const QVariant& v = values[size_t(i)];
        nulls[i] = !v.isValid() || v.isNull();
        if (nulls[i]) continue;
        switch (fields_[i].type) {
            case FieldType::Text:
                keep[size_t(i)] = v.toString().toUtf8();
                cells[size_t(i)] = std::string_view(keep[size_t(i)].constData(), size_t(keep[size_t(i)].size()));
                break;
            case FieldType::Real: {
                double d = v.toDouble();
                std::memcpy(nums[size_t(i)].data(), &d, 8);
                cells[size_t(i)] = std::string_view(nums[size_t(i)].data(), 8);
                break;
            }
            case FieldType::Integer: {
                qint64 x = v.toLongLong();
                std::memcpy(nums[size_t(i)].data(), &x, 8);
                cells[size_t(i)] = std::string_view(nums[size_t(i)].data(), 8);
                break;
            }
        }
    }
    return PackedRow::build(n, cells.data(), nulls.get());
}

// ---- changes --------------------------------------------------------------------------------------

template <typename Op>
void Dataset::withRetry(const std::function<ErrorAction(Dataset&, const DbError&)>& handler, Op op) {
    // Inside a unit of work a failure goes to the unit, which asks once for the whole of it.
    if (inUnit()) return op();
    for (;;) {
        try {
            op();
            return;
        } catch (const FinalError&) {
            throw;
        } catch (const DbError& e) {
            ErrorAction a = handler ? handler(*this, e) : ErrorAction::Fail;
            if (a == ErrorAction::Retry) continue;
            if (a == ErrorAction::Abort) throw AbortError();
            throw;
        }
    }
}

void Dataset::setState(State s) {
    if (s != State::Edit && s != State::Insert) modified_ = false;
    if (state_ == s) return;
    state_ = s;
    emit stateChanged();
}

void Dataset::checkBrowseMode() {
    if (editing()) modified_ ? post() : cancel();
}

void Dataset::insert() {
    if (!active()) throw DbError(QStringLiteral("%1: az adathalmaz nincs megnyitva").arg(objectName()));
    if (!canModify()) throw DbError(QStringLiteral("%1: az adathalmaz csak olvasható").arg(objectName()));
    checkBrowseMode();
    beginInsert(std::max(cur_, 0));
}

void Dataset::append() {
    if (!active()) throw DbError(QStringLiteral("%1: az adathalmaz nincs megnyitva").arg(objectName()));
    if (!canModify()) throw DbError(QStringLiteral("%1: az adathalmaz csak olvasható").arg(objectName()));
    checkBrowseMode();
    beginInsert(recordCount());
}

void Dataset::beginInsert(int at) {
    if (inUnit()) enlistInUnit();
    buffer_.assign(fields_.size(), QVariant());
    assigned_.assign(fields_.size(), false);
    if (master_ && detailCol_ >= 0 && masterHasRow_) {
        buffer_[size_t(detailCol_)] = QString::fromUtf8(masterValue_);
        assigned_[size_t(detailCol_)] = true;
    }
    insertAt_ = at;
    setState(State::Insert);
    emit reset();
    bof_ = eof_ = false;
    setCurrent(insertAt_);
}

void Dataset::edit() {
    if (editing()) return;
    if (!active()) throw DbError(QStringLiteral("%1: az adathalmaz nincs megnyitva").arg(objectName()));
    if (!canModify()) throw DbError(QStringLiteral("%1: az adathalmaz csak olvasható").arg(objectName()));
    if (recordCount() == 0) return insert();
    const qint64 key = keyOf(rowAt(cur_));
    withRetry(onEditError, [&] { checkEditable(key); });
    if (inUnit()) enlistInUnit();
    const PackedRow& r = rowAt(cur_);
    buffer_.resize(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i) buffer_[i] = cellValue(r, int(i));
    assigned_.assign(fields_.size(), false);
    setState(State::Edit);
}

void Dataset::post() {
    if (!editing()) return;
    const bool inserting = state_ == State::Insert;
    const qint64 oldKey = inserting ? -1 : keyOf(rowAt(cur_));
    try {
        withRetry(onPostError, [&] {
            runWrite([&] {
                if (inserting) {
                    qint64 key = writeInsert(buffer_, assigned_);
                    if (keyCol_ >= 0) buffer_[size_t(keyCol_)] = key;
                } else {
                    writeUpdate(oldKey, buffer_, assigned_);
                }
            });
        });
    } catch (const AbortError&) {
        cancel();
        throw;
    }
    auto row = std::make_shared<std::string>(packValues(buffer_));
    buffer_.clear();
    assigned_.clear();
    setState(State::Browse);
    if (inserting) {
        // The new record shows once it is in place (after the commit of a running unit).
        emit reset();
        setCurrent(std::min(insertAt_, recordCount() - 1));
    } else {
        emit rowChanged(cur_);
    }
    afterUnit([this, oldKey, row] { applyPost(oldKey, *row); }, false);
}

int Dataset::findStoredByKey(qint64 key) const {
    if (keyCol_ < 0 || key < 0) return -1;
    if (cur_ >= 0 && cur_ < recordCount() && keyOf(rowAt(cur_)) == key) return storeIndex(cur_);
    for (size_t i = 0; i < rows_.size(); ++i)
        if (keyOf(rows_[i]) == key) return int(i);
    return -1;
}

void Dataset::applyPost(qint64 oldKey, const std::string& bytes) {
    if (!active()) return;
    if (editing()) cancel();
    const size_t at = replaceRow(oldKey >= 0 ? findStoredByKey(oldKey) : -1, bytes);
    const qint64 key = keyOf(rows_[at]);
    int pos = -1;
    if (restricted_) {
        auto it = std::find(visible_.begin(), visible_.end(), int(at));
        if (it != visible_.end()) pos = int(it - visible_.begin());
    } else {
        pos = int(at);
    }
    if (pos < 0) pos = key >= 0 ? findVisibleByKey(key) : -1;
    if (pos < 0) pos = std::min(std::max(cur_, 0), recordCount() - 1);
    emit reset();
    bof_ = eof_ = recordCount() == 0;
    cur_ = -2;
    setCurrent(pos);
    if (afterPost) afterPost(*this);
}

size_t Dataset::replaceRow(int old, const std::string& bytes) {
    if (old >= 0) {
        eraseRow(size_t(old));
        compactRows();
    }
    const size_t at = insertSorted(store_.add(bytes));
    rebuildVisible();
    return at;
}

void Dataset::setStoredValues(qint64 key, const QVariantMap& values) {
    std::vector<std::pair<int, QVariant>> cells;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) cells.emplace_back(fieldIndex(it.key()), it.value());
    afterUnit(
        [this, key, cells] {
            if (!active()) return;
            const int at = findStoredByKey(key);
            if (at < 0) return;
            std::vector<QVariant> v(fields_.size());
            for (size_t i = 0; i < fields_.size(); ++i) v[i] = cellValue(rows_[size_t(at)], int(i));
            for (const auto& [col, value] : cells) v[size_t(col)] = value;
            const std::string bytes = packValues(v);
            const PackedRow fresh(bytes.data());
            if (compareRows(fresh, rows_[size_t(at)]) == 0) {
                // The sort order stands: change the record in place.
                store_.dropped(rows_[size_t(at)].byteSize(int(fields_.size())));
                ++rowsVersion_;
                rows_[size_t(at)] = store_.add(bytes);
                compactRows();
                const int pos = findVisibleByKey(key);
                if (pos >= 0) emit rowChanged(pos);
                if (pos >= 0 && pos == cur_) emit currentChanged(cur_);
                return;
            }
            const qint64 current = currentKey();
            replaceRow(at, bytes);
            emit reset();
            const int pos = current >= 0 ? findVisibleByKey(current) : -1;
            cur_ = -2;
            setCurrent(pos >= 0 ? pos : (recordCount() ? 0 : -1));
        },
        false);
}

void Dataset::cancel() {
    if (state_ == State::Insert) {
        buffer_.clear();
        assigned_.clear();
        setState(State::Browse);
        emit reset();
        setCurrent(std::min(insertAt_, recordCount() - 1));
    } else if (state_ == State::Edit) {
        buffer_.clear();
        assigned_.clear();
        setState(State::Browse);
        emit rowChanged(cur_);
    }
}

void Dataset::deleteRecord() {
    if (!active()) throw DbError(QStringLiteral("%1: az adathalmaz nincs megnyitva").arg(objectName()));
    if (state_ == State::Insert) return cancel();
    if (state_ == State::Edit) cancel();
    if (recordCount() == 0)
        throw DbError(QStringLiteral("Üres adathalmazon ez a művelet nem hajtható végre."));
    if (!canModify()) throw DbError(QStringLiteral("%1: az adathalmaz csak olvasható").arg(objectName()));
    if (beforeDelete && !beforeDelete(*this)) throw AbortError();
    const qint64 key = keyOf(rowAt(cur_));
    withRetry(onDeleteError, [&] { runWrite([&] { writeDelete(key); }); });
    afterUnit([this, key] { applyDelete(key); }, false);
}

void Dataset::applyDelete(qint64 key) {
    if (!active()) return;
    if (editing()) cancel();
    const int at = findStoredByKey(key);
    if (at < 0) return;
    // Where the record stood among the visible ones: the one after it becomes current.
    int pos = restricted_ ? int(std::find(visible_.begin(), visible_.end(), at) - visible_.begin()) : at;
    eraseRow(size_t(at));
    compactRows();
    rebuildVisible();
    emit reset();
    const int count = recordCount();
    eof_ = pos >= count;
    bof_ = count == 0;
    pos = std::min(pos, count - 1);
    cur_ = -2;  // force the notifications
    setCurrent(pos);
    if (afterDelete) afterDelete(*this);
}

QStringList Dataset::columnTexts(const QString& field) const {
    const int c = fieldIndex(field);
    const int count = recordCount();
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) out << cellText(rowAt(i), c);
    return out;
}

QString Dataset::storedText(int visibleRow, int col) const {
    if (visibleRow < 0 || visibleRow >= recordCount() || col < 0 || col >= int(fields_.size())) return QString();
    return cellText(rowAt(visibleRow), col);
}

qint64 Dataset::storedKey(int visibleRow) const {
    if (visibleRow < 0 || visibleRow >= recordCount()) return -1;
    return keyOf(rowAt(visibleRow));
}

// ---- view access ----------------------------------------------------------------------------------

int Dataset::viewRowCount() const { return recordCount() + (state_ == State::Insert ? 1 : 0); }

int Dataset::viewCurrentRow() const { return cur_; }

QVariant Dataset::viewValue(int row, int col) const {
    if (state_ == State::Insert) {
        if (row == insertAt_) return buffer_[size_t(col)];
        if (row > insertAt_) --row;
    } else if (state_ == State::Edit && row == cur_) {
        return buffer_[size_t(col)];
    }
    if (row < 0 || row >= recordCount()) return QVariant();
    return cellValue(rowAt(row), col);
}

bool Dataset::viewIsNull(int row, int col) const {
    QVariant v = viewValue(row, col);
    return !v.isValid() || v.isNull();
}

size_t Dataset::memoryBytes() const {
    // Everything the rows hold: the list in order, the visible list, and the store's blocks whole.
    return rows_.capacity() * sizeof(PackedRow) + visible_.capacity() * sizeof(int) + store_.heldBytes();
}

void postFilled(Dataset& table, const std::function<void()>& fill) {
    try {
        fill();
        table.post();
    } catch (...) {
        table.cancel();
        throw;
    }
}

}  // namespace zormina
