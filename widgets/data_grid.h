#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>
#include <vector>

#include "data_source.h"
#include "dataset.h"

namespace zormina {

struct GridColumn {
    QString field;
    QString caption;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    int width = 0;  // pixels; 0: default
    bool readOnly = false;
};

// A dataset as a table model: the visible rows (with a row being inserted) and the given columns.
// Amounts show in the amount display; NULL shows empty.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DatasetModel(Dataset* dataset, std::vector<GridColumn> columns, QObject* parent = nullptr);
    Dataset* dataset() const { return ds_; }
    const std::vector<GridColumn>& columns() const { return columns_; }
    bool editable = false;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    Dataset* ds_;
    std::vector<GridColumn> columns_;
    std::vector<int> cols_;
    void resolve();
};

// The data grid: shows a dataset, keeps the selected row and the dataset's current record in step,
// posts when the user moves to another row, Insert adds a record, Esc cancels, and Ctrl+Delete
// deletes the current record after the grid's own question.
class DbGrid : public QTableView {
    Q_OBJECT
public:
    explicit DbGrid(QWidget* parent = nullptr);
    void bind(Dataset* dataset, std::vector<GridColumn> columns, bool editable = false);
    Dataset* dataset() const { return model_ ? model_->dataset() : nullptr; }
    DatasetModel* datasetModel() const { return model_; }
    // The look of a register's read-only grid: titles bold navy and not clickable, cell text blue.
    void useRegisterLook();
    // The grid's own question before Ctrl+Delete.
    static QString deleteQuestion();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void followDataset();
    DatasetModel* model_ = nullptr;
    bool syncing_ = false;
};

}  // namespace zormina
