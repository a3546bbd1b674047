#pragma once

#include <functional>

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

    // The characters the text column of a grid column holds (from the schema of the dataset's
    // table); 0 for a number column or when not known.
    int textLength(int column) const;
    // Whether the current record's texts can be written: while the dataset edits or inserts, the
    // first text that its column cannot hold is reported with the column's caption (false).
    bool checkCurrentRecord() const;
    // Whether the views see the rows: a grid whose window is closed shows none, so that its view
    // holds nothing for each of them (the dataset keeps its rows and its current record).
    void setRowsShown(bool shown);
    bool rowsShown() const { return shown_; }

private:
    Dataset* ds_;
    bool shown_ = true;
    // A row that could not be read (the server gone) shows empty; the error is told once, after the
    // painting, until the dataset's rows are read again.
    mutable bool unreadable_ = false;
    std::vector<GridColumn> columns_;
    std::vector<int> cols_;
    std::vector<int> lengths_;
    void resolve();
};

class DbGridDelegate;

// The data grid: shows a dataset, keeps the selected row and the dataset's current record in step,
// posts when the user moves to another row, Insert adds a record, Esc cancels, and Ctrl+Delete
// deletes the current record after the grid's own question.
//
// Opening a cell's editor puts the record into edit. A cell editor holds no more characters than
// its column. Before the record is stored (moving to another row, Insert, Down below the last row,
// or a navigator button) its texts are checked: a text the column cannot hold is reported, stays in
// its cell, and nothing is written. A navigator button first writes an open editor's text into the
// record ("Elvetés" and deletion drop it).
class DbGrid : public QTableView {
    Q_OBJECT
public:
    explicit DbGrid(QWidget* parent = nullptr);
    void bind(Dataset* dataset, std::vector<GridColumn> columns, bool editable = false);
    // Shows a read-only model of its own instead of a dataset (rows read page by page, such as the
    // change journal's), with the same look; the columns are as wide as their titles at least.
    void showModel(QAbstractItemModel* model);
    Dataset* dataset() const { return model_ ? model_->dataset() : nullptr; }
    DatasetModel* datasetModel() const { return model_; }
    // The look of a register's read-only grid: titles bold navy and not clickable, cell text blue.
    void useRegisterLook();
    // The grid's own question before Ctrl+Delete.
    static QString deleteQuestion();
    // The width the grid takes to show every column side by side: the row numbers, the columns as
    // wide as they are now, the frame in the program's style and room for a vertical scroll bar.
    int widthOfAllColumns();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class DbGridDelegate;
    void followDataset();
    // The width a column needs to show its whole title in bold.
    int titleWidth(int column) const;
    // Widens every column narrower than its title (a grid's given widths stay where they suffice).
    void widenColumnsToTitles();
    // The editor of a cell is about to open: the record goes into edit (false when it cannot).
    bool beginCellEdit(const QModelIndex& index);
    QWidget* openEditor() const;
    // Writes an open editor's text into the record (the editor stays), then checks the record.
    bool commitAndCheck();
    // Before leaving the record for another row: true when it may be stored.
    bool mayLeaveRecord(int row);
    void onCommitRequested(bool keep, bool& refused);
    DatasetModel* model_ = nullptr;
    DbGridDelegate* delegate_ = nullptr;
    QMetaObject::Connection commitConn_;
    // After every reset of the rows: the row at the top and the current record shown again. Made
    // after the view's and its headers' own (which clear the current index).
    QMetaObject::Connection resetConn_;
    void followResets();
    bool syncing_ = false;
    // The key of the row at the top of the view: the rows read again (another workstation's rows
    // put in above it) leave it at the top.
    qint64 topKey_ = -1;
    void rememberTop();
    // Runs move (a scroll to another row), keeping the columns shown.
    void keepingColumns(const std::function<void()>& move);
    void restoreTop();
    // A view keeps a few bytes for every row it shows, as long as it lives, even after the rows are
    // gone: when its window closes, the grid lets go of its rows and takes a new row header, and
    // shows the rows again when it is shown (see DatasetModel::setRowsShown).
    QPointer<QWidget> watchedWindow_;
    void watchWindow();
    void releaseRows();
    void showRowsAgain();
};

}  // namespace zormina
