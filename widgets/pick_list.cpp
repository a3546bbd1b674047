#include "pick_list.h"

#include <QComboBox>
#include <QListView>

namespace zormina {

PickListModel::PickListModel(const Dataset& table, const QString& column, bool emptyEntryWhenNoRows,
                             QObject* parent)
    : QAbstractListModel(parent), table_(&table) {
    if (table.active()) {
        column_ = table.fieldIndex(column);
        tableRows_ = table.recordCount();
        for (int i = 0; i < tableRows_; ++i) lastKey_ = std::max(lastKey_, table.storedKey(i));
    }
    if (tableRows_ == 0 && emptyEntryWhenNoRows) appended_ << QString();
    connect(&table, &Dataset::reset, this, &PickListModel::follow);
}

int PickListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : tableRows_ + int(appended_.size());
}

int PickListModel::datasetRow(int row) const {
    for (int at : later_) {
        if (at > row) break;
        ++row;
    }
    return row;
}

QString PickListModel::text(int row) const {
    if (row < 0) return QString();
    if (row < tableRows_) return table_ ? table_->storedText(datasetRow(row), column_) : QString();
    row -= tableRows_;
    return row < appended_.size() ? appended_[row] : QString();
}

QVariant PickListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return text(index.row());
}

Qt::ItemFlags PickListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

bool PickListModel::insertRows(int row, int count, const QModelIndex& parent) {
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
        const int count = table_->recordCount();
        for (int i = 0; i < count; ++i)
            if (table_->storedKey(i) > lastKey_) later.push_back(i);
        rows = count - int(later.size());
    }
    if (rows == tableRows_) {
        // Rows stored since the fill only moved the others: the list itself is the same.
        later_ = std::move(later);
        return;
    }
    // Rows of the fill are gone (deleted, or the table read again): the list starts over, and the
    // combo box keeps the text it shows.
    auto* combo = qobject_cast<QComboBox*>(QObject::parent());
    const QString shown = combo ? combo->currentText() : QString();
    beginResetModel();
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
    if (!table.active() || (table.recordCount() == 0 && !emptyEntryWhenNoRows)) return;
    const QString shown = combo->currentText();
    // The combo box deletes the model it had when that was its own.
    combo->setModel(new PickListModel(table, column, emptyEntryWhenNoRows, combo));
    combo->setCurrentIndex(-1);
    combo->setEditText(shown);
}

void preparePickListCombo(QComboBox* combo, int visibleCharacters) {
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(visibleCharacters);
    if (auto* list = qobject_cast<QListView*>(combo->view())) list->setUniformItemSizes(true);
}

void fillPickList(QComboBox* combo, const Dataset& table, const QString& column, bool emptyEntryWhenNoRows) {
    preparePickListCombo(combo);
    fillPickListFrom(combo, table, column, emptyEntryWhenNoRows);
}

}  // namespace zormina
