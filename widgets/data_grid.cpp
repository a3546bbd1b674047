#include "data_grid.h"

#include <QHeaderView>
#include <QKeyEvent>

#include "dialogs.h"
#include "number_format.h"

namespace zormina {

DatasetModel::DatasetModel(Dataset* dataset, std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), ds_(dataset), columns_(std::move(columns)) {
    resolve();
    connect(ds_, &Dataset::reset, this, [this] {
        beginResetModel();
        resolve();
        endResetModel();
    });
    connect(ds_, &Dataset::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount()) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

void DatasetModel::resolve() {
    cols_.clear();
    for (const auto& c : columns_) cols_.push_back(ds_->findField(c.field));
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !ds_->active() ? 0 : ds_->viewRowCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int col = cols_[size_t(index.column())];
    if (col < 0) return {};
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(columns_[size_t(index.column())].alignment);
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    QVariant v = ds_->viewValue(index.row(), col);
    if (!v.isValid() || v.isNull()) return QString();
    switch (ds_->fields()[size_t(col)].type) {
        case FieldType::Real: return formatAmount(v.toDouble());
        case FieldType::Integer: return QString::number(v.toLongLong());
        case FieldType::Text: break;
    }
    return v.toString();
}

QVariant DatasetModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && section >= 0 && section < int(columns_.size())) {
        if (role == Qt::DisplayRole) return columns_[size_t(section)].caption;
        // A column's title is aligned as its cells are.
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue((columns_[size_t(section)].alignment & Qt::AlignHorizontal_Mask) |
                                       Qt::AlignVCenter);
    }
    return QAbstractTableModel::headerData(section, o, role);
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (editable && index.isValid() && !columns_[size_t(index.column())].readOnly) f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    const int col = cols_[size_t(index.column())];
    if (col < 0) return false;
    if (data(index, Qt::EditRole) == value && !ds_->editing()) return false;
    return runGuarded([&] {
        ds_->moveTo(index.row());
        ds_->edit();
        ds_->field(col).setAsString(value.toString());
    });
}

// ---- DbGrid ---------------------------------------------------------------------------------------

DbGrid::DbGrid(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setDefaultSectionSize(22);
    verticalHeader()->setMinimumWidth(14);
    horizontalHeader()->setHighlightSections(false);
    setAlternatingRowColors(false);
    setWordWrap(false);
}

void DbGrid::useRegisterLook() {
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { color: navy; font-weight: bold; }"));
    setStyleSheet(QStringLiteral("QTableView { color: blue; }"));
}

QString DbGrid::deleteQuestion() { return QStringLiteral("Törli a rekordot?"); }

void DbGrid::bind(Dataset* dataset, std::vector<GridColumn> columns, bool editable) {
    delete model_;
    model_ = new DatasetModel(dataset, std::move(columns), this);
    model_->editable = editable;
    setModel(model_);
    setEditTriggers(editable ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked)
                             : QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < int(model_->columns().size()); ++i)
        if (model_->columns()[size_t(i)].width > 0) setColumnWidth(i, model_->columns()[size_t(i)].width);
    connect(dataset, &Dataset::currentChanged, this, [this] { followDataset(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { followDataset(); });
    followDataset();
}

void DbGrid::followDataset() {
    Dataset* ds = dataset();
    if (!ds || syncing_) return;
    int row = ds->viewCurrentRow();
    if (row < 0 || row >= model_->rowCount()) return;
    int col = currentIndex().isValid() ? currentIndex().column() : 0;
    syncing_ = true;
    QModelIndex idx = model_->index(row, col);
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(idx);
    syncing_ = false;
}

void DbGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    Dataset* ds = dataset();
    if (syncing_ || !ds || !current.isValid()) return;
    if (previous.isValid() && current.row() == previous.row()) return;
    syncing_ = true;
    runGuarded([&] { ds->moveTo(current.row()); });
    syncing_ = false;
    // The post may have re-sorted the rows: show where the dataset stands now.
    followDataset();
}

void DbGrid::keyPressEvent(QKeyEvent* e) {
    Dataset* ds = dataset();
    if (ds && model_->editable && state() != QAbstractItemView::EditingState) {
        if (e->key() == Qt::Key_Insert && e->modifiers() == Qt::NoModifier) {
            runGuarded([&] { ds->insert(); });
            return;
        }
        if (e->key() == Qt::Key_Delete && (e->modifiers() & Qt::ControlModifier)) {
            runGuarded([&] {
                if (ds->recordCount() == 0 && !ds->editing()) return;
                if (dialogs().question(QStringLiteral("Figyelem:"), deleteQuestion())) ds->deleteRecord();
            });
            return;
        }
        if (e->key() == Qt::Key_Escape && ds->editing()) {
            ds->cancel();
            return;
        }
        if (e->key() == Qt::Key_Down && ds->viewCurrentRow() == model_->rowCount() - 1 &&
            ds->state() != Dataset::State::Insert) {
            runGuarded([&] {
                ds->append();
            });
            return;
        }
    }
    QTableView::keyPressEvent(e);
}

}  // namespace zormina
