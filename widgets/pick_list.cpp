#include "pick_list.h"

#include <QComboBox>
#include <algorithm>

namespace zormina {

PickListModel::PickListModel(const Dataset& table, const QString& column, bool emptyEntryWhenNoRows,
                             QObject* parent)
    : QAbstractListModel(parent), table_(&table) {
    if (table.active()) {
        column_ = table.fieldIndex(column);
        tableRows_ = table.recordCount();
        lastKey_ = table.highestVisibleKey();
    }
    // An inactive table leaves tableRows_ at 0, so it gets the empty entry too.
    if (tableRows_ == 0 && emptyEntryWhenNoRows) appended_ << QString();
    connect(&table, &Dataset::reset, this, &PickListModel::follow);
}

int PickListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : tableRows_ + int(appended_.size());
}

// Needs later_ in ascending order, since the loop stops at the first position beyond the row. With
// later_ {1, 3}, list row 2 becomes 3 at the first position and 4 at the second.
int PickListModel::datasetRow(int row) const {
    for (int at : later_) {
        if (at > row) break;
        ++row;
    }
    return row;
}

QString PickListModel::text(int row) const {
    if (row < 0) return QString();
    // When the table is destroyed table_ turns null; its rows stay counted but read as empty
    // texts.
    if (row < tableRows_) return table_ ? table_->storedText(datasetRow(row), column_) : QString();
    row -= tableRows_;
    return row < appended_.size() ? appended_[row] : QString();
}

QVariant PickListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return text(index.row());
}

QModelIndexList PickListModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                     Qt::MatchFlags flags) const {
    const Qt::MatchFlags type = flags & Qt::MatchTypeMask;
    // The shortcut covers whole-text searches for one hit. An exact search compares variants, not
    // just their texts, so it qualifies only when the value is a string.
    const bool plain = (role == Qt::DisplayRole || role == Qt::EditRole) && hits == 1 && start.isValid() &&
                       !(flags & (Qt::MatchWrap | Qt::MatchRecursive)) &&
                       (type == Qt::MatchFixedString || (type == Qt::MatchExactly && value.typeId() == QMetaType::QString));
    if (!plain || !table_) return QAbstractListModel::match(start, role, value, hits, flags);
    const QString text = value.toString();
    const Qt::CaseSensitivity cs =
        type == Qt::MatchExactly || (flags & Qt::MatchCaseSensitive) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const int from = start.row();
    if (from < tableRows_) {
        // The rows of the table in the list: every row of the table but those stored after the fill.
        const int tableFrom = datasetRow(from);
        const std::optional<int> found = table_->findStoredText(column_, text, cs, tableFrom, later_);
        // No value sends the search to the base class, entry by entry. A negative row means no
        // table row matched, and the search goes on in appended_.
        if (!found) return QAbstractListModel::match(start, role, value, hits, flags);
        if (*found >= 0) {
            // The reverse of datasetRow(): with later_ {1, 3}, table row 4 has two skipped rows
            // before it and is list row 2.
            int row = *found;
            for (int at : later_)
                if (at < *found) --row;
            if (row < tableRows_) return {index(row)};
        }
    }
    for (int row = std::max(from, tableRows_); row < rowCount(); ++row)
        if (appended_[row - tableRows_].compare(text, cs) == 0) return {index(row)};
    return {};
}

Qt::ItemFlags PickListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

bool PickListModel::insertRows(int row, int count, const QModelIndex& parent) {
    // QComboBox::addItem inserts an empty row at the end and then writes its text through
    // setData(), so both have to accept that row.
    if (parent.isValid() || count <= 0 || row != rowCount()) return false;
    beginInsertRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i) appended_ << QString();
    endInsertRows();
    return true;
}

bool PickListModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || count <= 0 || row < 0 || row + count > rowCount()) return false;
    if (row == 0 && count == rowCount()) {
        // Emptied (QComboBox::clear): the list no longer follows the table.
        beginRemoveRows(parent, row, row + count - 1);
        if (table_) disconnect(table_, nullptr, this, nullptr);
        table_ = nullptr;
        // With no table rows left, texts added from now on start at list row 0.
        tableRows_ = 0;
        later_.clear();
        appended_.clear();
        endRemoveRows();
        return true;
    }
    if (row < tableRows_) return false;  // the table's rows go only all together
    beginRemoveRows(parent, row, row + count - 1);
    appended_.remove(row - tableRows_, count);
    endRemoveRows();
    return true;
}

bool PickListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || index.row() < tableRows_) return false;
    appended_[index.row() - tableRows_] = value.toString();
    emit dataChanged(index, index);
    return true;
}

void PickListModel::follow() {
    std::vector<int> later;
    int rows = 0;
    if (table_ && table_->active()) {
        later = table_->visibleRowsWithKeyAbove(lastKey_);
        rows = table_->recordCount() - int(later.size());
    }
    if (rows == tableRows_) {
        // Rows stored since the fill only moved the others: the list itself is the same.
        later_ = std::move(later);
        return;
    }
    // Rows of the fill are gone (deleted, or the table read again): the list starts over, and the
    // combo box keeps the text it shows.
    auto* combo = qobject_cast<QComboBox*>(QObject::parent());
    // Read before the reset, because the combo box clears its edit text when its model is reset.
    const QString shown = combo ? combo->currentText() : QString();
    beginResetModel();
    // Both change inside the reset, as datasetRow() and rowCount() must agree on which rows are
    // listed. The appended texts survive it.
    later_ = std::move(later);
    tableRows_ = rows;
    endResetModel();
    if (combo && combo->isEditable()) {
        combo->setCurrentIndex(-1);
        combo->setEditText(shown);
    }
}

void fillPickListFrom(QComboBox* combo, const Dataset& table, const QString& column,
                      bool emptyEntryWhenNoRows) {
    // An inactive table leaves the list alone even with emptyEntryWhenNoRows.
    if (!table.active() || (table.recordCount() == 0 && !emptyEntryWhenNoRows)) return;
    // setModel() selects an entry of the new list and so overwrites the edit text; it is read
    // first and put back last.
    const QString shown = combo->currentText();
    // The combo box deletes the model it had when that was its own.
    combo->setModel(new PickListModel(table, column, emptyEntryWhenNoRows, combo));
    combo->setCurrentIndex(-1);
    combo->setEditText(shown);
}

PickListView::PickListView(QWidget* parent) : QListView(parent) {
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(kRowsAtOnce);
}

void PickListView::doItemsLayout() {
    // A layout from the top: its first batch takes the rows up to the current one and a screenful
    // after it; the batches after it are of the usual size.
    const QModelIndex current = currentIndex();
    const int firstBatch = current.isValid() ? std::max(kRowsAtOnce, current.row() + kRowsAtOnce) : kRowsAtOnce;
    setBatchSize(firstBatch);
    QListView::doItemsLayout();
    setBatchSize(kRowsAtOnce);
    // A layout begun while the one before was still under way leaves its first batch to that one's
    // next turn: then every row is laid out now.
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    const int wanted = std::min(rows - 1, (current.isValid() ? current.row() : 0) + kRowsAtOnce / 2);
    if (rows > 0 && !rowLaidOut(wanted)) layOutEveryRow();
}

void PickListView::layOutEveryRow() {
    // (The batch under way then finds nothing left to do.)
    setLayoutMode(QListView::SinglePass);
    QListView::doItemsLayout();
    setLayoutMode(QListView::Batched);
}

void PickListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (index.isValid() && !laidOut(index)) layOutEveryRow();
    QListView::scrollTo(index, hint);
}

QModelIndex PickListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (model()) {
        // The farthest row the move can reach.
        const int rows = model()->rowCount(rootIndex());
        const QModelIndex current = currentIndex();
        int reach = -1;
        // A page up or down meets the size of the rows laid out so far (Qt's list goes round in
        // circles over it): every row is laid out first.
        if (action == MoveEnd || action == MovePageDown || action == MovePageUp) reach = rows - 1;
        else if (current.isValid() && (action == MoveDown || action == MoveNext)) reach = current.row() + 1;
        reach = std::min(reach, rows - 1);
        if (reach >= 0 && !rowLaidOut(reach)) layOutEveryRow();
    }
    return QListView::moveCursor(action, modifiers);
}

void preparePickListCombo(QComboBox* combo, int visibleCharacters) {
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(visibleCharacters);
    if (!qobject_cast<PickListView*>(combo->view())) combo->setView(new PickListView);
}

void fillPickList(QComboBox* combo, const Dataset& table, const QString& column, bool emptyEntryWhenNoRows) {
    preparePickListCombo(combo);
    fillPickListFrom(combo, table, column, emptyEntryWhenNoRows);
}

}  // namespace zormina
