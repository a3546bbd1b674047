#include "data_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleOptionHeader>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <malloc.h>

#include <algorithm>
#include <cmath>

#include "connection.h"
#include "dialogs.h"
#include "number_format.h"
#include "schema.h"
#include "storable_inputs.h"

namespace zormina {

// Opens a cell's editor only once the record is in edit, and limits it to its column's length.
class DbGridDelegate : public QStyledItemDelegate {
public:
    explicit DbGridDelegate(DbGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (!grid_->beginCellEdit(index)) return nullptr;
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            if (const int length = grid_->datasetModel()->textLength(index.column()); length > 0)
                line->setMaxLength(length);
        }
        editor_ = editor;
        return editor;
    }

    mutable QPointer<QWidget> editor_;  // the last editor it made

private:
    DbGrid* grid_;
};

DatasetModel::DatasetModel(Dataset* dataset, std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), ds_(dataset), columns_(std::move(columns)) {
    resolve();
    connect(ds_, &Dataset::reset, this, [this] {
        // Read again: a row that cannot be read is told anew.
        unreadable_ = false;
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
    lengths_.clear();
    const auto* table = qobject_cast<const Table*>(ds_);
    for (const auto& c : columns_) {
        const int col = ds_->findField(c.field);
        cols_.push_back(col);
        int length = 0;
        if (table && col >= 0 && ds_->fields()[size_t(col)].type == FieldType::Text)
            if (const schema::Column* sc = schema::findColumn(table->tableName(), c.field)) length = sc->textLength();
        lengths_.push_back(length);
    }
}

int DatasetModel::textLength(int column) const {
    return column >= 0 && column < int(lengths_.size()) ? lengths_[size_t(column)] : 0;
}

bool DatasetModel::checkCurrentRecord() const {
    if (!ds_->editing()) return true;
    std::vector<ColumnText> texts;
    for (size_t i = 0; i < columns_.size(); ++i) {
        const int col = cols_[i];
        if (col < 0 || ds_->fields()[size_t(col)].type != FieldType::Text) continue;
        texts.push_back({columns_[i].caption, ds_->field(col).asString(), lengths_[i]});
    }
    return checkStorable(texts);
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !shown_ || !ds_->active() ? 0 : ds_->viewRowCount();
}

void DatasetModel::setRowsShown(bool shown) {
    if (shown == shown_) return;
    beginResetModel();
    shown_ = shown;
    endResetModel();
}

int DatasetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int col = cols_[size_t(index.column())];
    if (col < 0) return {};
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(columns_[size_t(index.column())].alignment);
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    QVariant v;
    try {
        v = ds_->viewValue(index.row(), col);
    } catch (const DbError& e) {
        // Nothing may leave a painting: the view would paint again at once, and fail again.
        if (!unreadable_) {
            unreadable_ = true;
            QTimer::singleShot(0, this, [message = e.message()] { dialogs().error(message); });
        }
        return QString();
    }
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
    // A text handed back unchanged changes nothing (opening the editor already began the edit).
    if (data(index, Qt::EditRole) == value) return false;
    return runGuarded([&] {
        ds_->moveTo(index.row());
        ds_->edit();
        ds_->field(col).setAsString(value.toString());
    });
}

// ---- DbGrid ---------------------------------------------------------------------------------------

DbGrid::DbGrid(QWidget* parent) : QTableView(parent) {
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { rememberTop(); });
    delegate_ = new DbGridDelegate(this);
    setItemDelegate(delegate_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setDefaultSectionSize(22);
    verticalHeader()->setMinimumWidth(14);
    horizontalHeader()->setHighlightSections(false);
    setAlternatingRowColors(false);
    // Tab leaves the grid for the window's next control, as in every other input; the arrow keys
    // move within it.
    setTabKeyNavigation(false);
    setWordWrap(false);
}

void DbGrid::useRegisterLook() {
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { color: navy; font-weight: bold; }"));
    setStyleSheet(QStringLiteral("QTableView { color: blue; }"));
    widenColumnsToTitles();
}

int DbGrid::titleWidth(int column) const {
    QHeaderView* header = horizontalHeader();
    const QString title = model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // Measured bold, as the registers show their titles, whatever the look of this grid.
    QFont bold = header->font();
    bold.setBold(true);
    const int text = int(std::ceil(QFontMetricsF(bold).horizontalAdvance(title)));
    // What the style keeps of a section around its title (margins, padding, border).
    QStyleOptionHeader option;
    option.initFrom(header);
    option.orientation = Qt::Horizontal;
    option.section = column;
    option.text = title;
    option.rect = QRect(0, 0, 1000, header->height() > 0 ? header->height() : 24);
    const int label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header).width();
    const int frame = label > 0 && label <= option.rect.width() ? option.rect.width() - label : 0;
    return text + frame + 2;
}

void DbGrid::widenColumnsToTitles() {
    if (!model()) return;
    for (int i = 0; i < model()->columnCount(); ++i) {
        const int needed = titleWidth(i);
        if (columnWidth(i) < needed) setColumnWidth(i, needed);
    }
}

int DbGrid::widthOfAllColumns() {
    ensurePolished();
    const int rowNumbers = std::max(verticalHeader()->sizeHint().width(), verticalHeader()->minimumWidth());
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return rowNumbers + horizontalHeader()->length() + 2 * frameWidth() + scrollBar;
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
    // No column narrower than its title.
    widenColumnsToTitles();
    connect(dataset, &Dataset::currentChanged, this, [this] { followDataset(); });
    followResets();

    disconnect(commitConn_);
    commitConn_ = connect(dataset, &Dataset::viewsCommitRequested, this, &DbGrid::onCommitRequested);
    watchWindow();
    // A grid shows its rows while its window is shown.
    if (!window()->isVisible()) releaseRows();
    followDataset();
}

void DbGrid::showModel(QAbstractItemModel* model) {
    delete model_;
    model_ = nullptr;
    disconnect(commitConn_);
    setModel(model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    widenColumnsToTitles();
}

bool DbGrid::beginCellEdit(const QModelIndex& index) {
    Dataset* ds = dataset();
    if (!ds || !index.isValid()) return false;
    // The record is in edit while its cell is typed in, so that the navigator can store or drop it.
    return runGuarded([&] {
        ds->moveTo(index.row());
        ds->edit();
    });
}

QWidget* DbGrid::openEditor() const {
    return state() == QAbstractItemView::EditingState ? delegate_->editor_.data() : nullptr;
}

bool DbGrid::commitAndCheck() {
    if (QWidget* editor = openEditor()) commitData(editor);
    return model_->checkCurrentRecord();
}

bool DbGrid::mayLeaveRecord(int row) {
    Dataset* ds = dataset();
    if (!ds || !ds->editing() || row == ds->viewCurrentRow()) return true;
    return commitAndCheck();
}

void DbGrid::onCommitRequested(bool keep, bool& refused) {
    if (QWidget* editor = openEditor()) {
        if (keep) commitData(editor);
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    if (keep && !model_->checkCurrentRecord()) refused = true;
}

void DbGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
    // Esc in an editor whose record holds nothing typed yet leaves the record as it was.
    Dataset* ds = dataset();
    if (hint == QAbstractItemDelegate::RevertModelCache && ds && ds->editing() && !ds->modified()) ds->cancel();
}

void DbGrid::mousePressEvent(QMouseEvent* e) {
    // A click on another row stores the record first: not when it holds a text that cannot be stored.
    const QModelIndex at = indexAt(e->position().toPoint());
    if (at.isValid() && !mayLeaveRecord(at.row())) {
        e->accept();
        return;
    }
    QTableView::mousePressEvent(e);
}

void DbGrid::watchWindow() {
    QWidget* w = window();
    if (watchedWindow_ == w) return;
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = w;
    w->installEventFilter(this);
}

bool DbGrid::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange) watchWindow();
    return QTableView::event(e);
}

void DbGrid::showEvent(QShowEvent* e) {
    QTableView::showEvent(e);
    watchWindow();
    showRowsAgain();
}

bool DbGrid::eventFilter(QObject* watched, QEvent* e) {
    // The window closed or was hidden by the program (not only minimized), or shows again: every
    // grid of it, also one on a page not shown.
    if (watched == watchedWindow_ && !e->spontaneous()) {
        // Once the hiding is over (a window hidden as it is destroyed takes its grid with it).
        if (e->type() == QEvent::Hide)
            QTimer::singleShot(0, this, [this] {
                if (!window()->isVisible()) releaseRows();
            });
        else if (e->type() == QEvent::Show) showRowsAgain();
    }
    return QTableView::eventFilter(watched, e);
}

void DbGrid::releaseRows() {
    // A cell being typed in keeps its rows: letting them go would close its editor.
    if (!model_ || !model_->rowsShown() || openEditor()) return;
    model_->setRowsShown(false);
    // The row header keeps its memory for every row it had: a new one takes its place.
    QHeaderView* old = verticalHeader();
    auto* fresh = new QHeaderView(Qt::Vertical, this);
    fresh->setSectionsClickable(old->sectionsClickable());
    fresh->setHighlightSections(old->highlightSections());
    fresh->setDefaultSectionSize(old->defaultSectionSize());
    fresh->setMinimumSectionSize(old->minimumSectionSize());
    fresh->setMinimumWidth(old->minimumWidth());
    fresh->setVisible(!old->isHidden());
    setVerticalHeader(fresh);
    // The header clears the current index as the rows are reset: the grid sets it after the header.
    followResets();
    // What the rows took goes back to the system, once for every grid let go of meanwhile.
    static bool trimQueued = false;
    if (!trimQueued) {
        trimQueued = true;
        QTimer::singleShot(0, qApp, [] {
            trimQueued = false;
            malloc_trim(0);
        });
    }
}

void DbGrid::followResets() {
    disconnect(resetConn_);
    resetConn_ = connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        restoreTop();
        followDataset();
    });
}

void DbGrid::showRowsAgain() {
    if (!model_ || model_->rowsShown()) return;
    // The row that was at the top goes back there, and the current record in view, once the view
    // knows the rows' extent again (the reset alone lays them out later).
    const qint64 top = topKey_;
    model_->setRowsShown(true);
    executeDelayedItemsLayout();
    topKey_ = top;
    restoreTop();
    followDataset();
}

void DbGrid::rememberTop() {
    Dataset* ds = dataset();
    if (model_ && !model_->rowsShown()) return;
    const int row = rowAt(0);
    topKey_ = ds && row >= 0 && row < ds->recordCount() ? ds->storedKey(row) : -1;
}

void DbGrid::restoreTop() {
    Dataset* ds = dataset();
    if (!ds || topKey_ < 0) return;
    const int row = ds->visibleRowOfKey(topKey_);
    if (row >= 0 && row != rowAt(0))
        keepingColumns([&] { scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtTop); });
}

void DbGrid::keepingColumns(const std::function<void()>& move) {
    // Only up or down: the columns shown stay as the user scrolled them.
    const int across = horizontalScrollBar()->value();
    move();
    horizontalScrollBar()->setValue(across);
}

void DbGrid::followDataset() {
    Dataset* ds = dataset();
    if (!ds || syncing_) return;
    int row = ds->viewCurrentRow();
    if (row < 0 || row >= model_->rowCount()) return;
    int col = currentIndex().isValid() ? currentIndex().column() : 0;
    syncing_ = true;
    // The dataset moved to another row: the view's own scrolling to its new current cell included.
    keepingColumns([&] {
        QModelIndex idx = model_->index(row, col);
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(idx);
    });
    syncing_ = false;
}

void DbGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    Dataset* ds = dataset();
    if (syncing_ || !ds || !current.isValid()) return;
    if (previous.isValid() && current.row() == previous.row()) return;
    if (!mayLeaveRecord(current.row())) {
        // The record keeps its text and stays the current row.
        followDataset();
        return;
    }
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
            if (model_->checkCurrentRecord()) runGuarded([&] { ds->insert(); });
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
            if (model_->checkCurrentRecord()) runGuarded([&] { ds->append(); });
            return;
        }
    }
    QTableView::keyPressEvent(e);
}

}  // namespace zormina
