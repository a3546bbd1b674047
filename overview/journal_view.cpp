/*
 * Keeps one unbroken stretch of the journal in pages_ and moves it along as the grid scrolls or
 * the navigator steps. A fetch goes through read(), enters pages_ between the model's begin and
 * end signals, and ends in dropOutOfSight(), which gives up rows at the opposite end. The grid
 * answers those row signals by holding its top row in place, and its rowsInSight tells the model
 * what must stay. start() comes first, as the other reads do nothing while active_ is false, and
 * busy_ keeps one read from starting inside another.
 */
#include "journal_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>

#include "errors.h"
#include "journal.h"
#include "long_task.h"
#include "wait_cursor.h"

namespace zormina {

using journal::Batch;
using journal::Direction;

// ---- JournalModel -------------------------------------------------------------------------------

JournalModel::JournalModel(Connection& connection, journal::Pages::Sizes sizes, QObject* parent)
    : QAbstractTableModel(parent), pages_(connection, sizes) {}

// In the order of the Column enum, since headerData() picks a caption by its section number.
QStringList JournalModel::captions() {
    return {QStringLiteral("Időpont"), QStringLiteral("Felhasználó"), QStringLiteral("Munkaállomás"),
            QStringLiteral("Tábla"),   QStringLiteral("Művelet"),     QStringLiteral("Kulcs"),
            QStringLiteral("Változás")};
}

// The batch is only returned, not shown: the caller puts it into pages_ between its begin and end
// signals, so that a read that throws leaves the model's rows consistent.
Batch JournalModel::read(const std::function<Batch(const journal::SearchProgress&)>& reading) {
    busy_ = true;
    // A read that fails leaves the search where it stood: it goes on when the user asks.
    stopped_ = true;
    // Released on a throw too; with busy_ left set, every later fetch would return without
    // reading.
    const auto done = qScopeGuard([this] { busy_ = false; });
    Batch b;
    if (journal::searchesInStretches(pages_.filter())) {
        LongTask task(progressParent_, QStringLiteral("Keresés a változásnaplóban..."));
        b = reading([&task](qint64 examined) { return task.step(examined, 0); });
    } else {
        WaitCursor wait;
        b = reading({});
    }
    // Reached only when the reading returned, so this replaces the "stopped" assumed above with
    // what really happened.
    stopped_ = b.stopped;
    return b;
}

// Resets twice: the first empties the grid, so that rows of the former filter are not shown during
// the read or after a failed one; the second shows the batch.
void JournalModel::start(const journal::Filter& filter) {
    beginResetModel();
    pages_.clear();
    pages_.setFilter(filter);
    active_ = true;
    stopped_ = false;
    since_.reset();
    endResetModel();
    // Taken before the read: an entry stored while the read runs is then later than this time, and
    // takeNewer() still looks for it.
    const QString before = pages_.serverTime();
    Batch b = read([this](const journal::SearchProgress& p) { return pages_.readNewest(p); });
    beginResetModel();
    pages_.replace(std::move(b), true);
    since_ = before;
    endResetModel();
}

void JournalModel::clear() {
    beginResetModel();
    pages_.clear();
    active_ = false;
    stopped_ = false;
    since_.reset();
    endResetModel();
}

// Unlike start(), reads before it touches pages_, so a failed read leaves the rows held as they
// were.
bool JournalModel::toNewest() {
    if (!active_ || busy_ || pages_.atNewest()) return false;
    const QString before = pages_.serverTime();
    Batch b = read([this](const journal::SearchProgress& p) { return pages_.readNewest(p); });
    beginResetModel();
    pages_.replace(std::move(b), true);
    since_ = before;
    endResetModel();
    return true;
}

// since_ may stay from an earlier read: takeNewer() asks atNewest() before it uses it.
bool JournalModel::toOldest() {
    if (!active_ || busy_ || pages_.atOldest()) return false;
    Batch b = read([this](const journal::SearchProgress& p) { return pages_.readOldest(p); });
    beginResetModel();
    pages_.replace(std::move(b), false);
    endResetModel();
    return true;
}

// The result counts the rows read, even if some are given up at the other end afterwards. With 300
// rows held and 100 read, rows 300 to 399 are announced; with none read, no signal is sent, as a
// range ending before it starts is not valid.
int JournalModel::fetchOlder(bool asked) {
    if (!active_ || busy_ || pages_.atOldest() || (stopped_ && !asked)) return 0;
    Batch b = read([this](const journal::SearchProgress& p) { return pages_.readOlder(p); });
    const int n = int(b.rows.size());
    if (n > 0) beginInsertRows({}, pages_.size(), pages_.size() + n - 1);
    pages_.append(std::move(b));
    if (n > 0) endInsertRows();
    dropOutOfSight(Direction::Older);
    return n;
}

int JournalModel::fetchNewer(bool asked) {
    if (!active_ || busy_ || pages_.atNewest() || (stopped_ && !asked)) return 0;
    const QString before = pages_.serverTime();
    Batch b = read([this](const journal::SearchProgress& p) { return pages_.readNewer(p); });
    const int n = int(b.rows.size());
    if (n > 0) beginInsertRows({}, 0, n - 1);
    pages_.prepend(std::move(b));
    // Until a batch reaches the newest entry there is a gap above the rows held, which takeNewer()
    // could not fill.
    if (pages_.atNewest()) since_ = before;
    if (n > 0) endInsertRows();
    dropOutOfSight(Direction::Newer);
    return n;
}

// Gives up the excess at the end opposite to the one that grew. If the rows in sight are not
// known, the whole excess goes.
void JournalModel::dropOutOfSight(Direction grown) {
    int n = pages_.excess();
    if (n == 0) return;
    const auto [first, last] = rowsInSight ? rowsInSight() : std::pair{-1, -1};
    // A page beyond what is in sight stays, so that a small scroll back reads nothing.
    const int margin = pages_.sizes().page;
    if (grown == Direction::Older) {
        // With an excess of 200, a page of 100 and row 250 the first in sight, min(200, 150)
        // leaves 150: rows 0 to 149 go.
        if (first >= 0) n = std::min(n, std::max(0, first - margin));
        if (n == 0) return;
        beginRemoveRows({}, 0, n - 1);
        pages_.dropNewest(n);
        endRemoveRows();
    } else {
        // With 1000 rows held, row 849 the last in sight and a page of 100, at most 50 go: rows
        // 950 to 999.
        if (last >= 0) n = std::min(n, std::max(0, pages_.size() - 1 - last - margin));
        if (n == 0) return;
        beginRemoveRows({}, pages_.size() - n, pages_.size() - 1);
        pages_.dropOldest(n);
        endRemoveRows();
    }
}

// 0 means that there is nothing to do now, none that the caller has to read anew; a busy model
// therefore answers 0.
std::optional<int> JournalModel::takeNewer() {
    if (!active_ || busy_) return 0;
    if (stopped_) return std::nullopt;
    if (!pages_.atNewest() || !since_) return 0;  // the newer rows come as the view scrolls up to them
    // From a while before the last read (a unit's entries may come a little older than those read).
    const std::optional<QString> fromTime = journal::secondsBefore(*since_, journal::kLookBackSeconds);
    if (!fromTime) return std::nullopt;
    const journal::Key from{*fromTime, 0};
    const QString before = pages_.serverTime();
    std::optional<std::vector<journal::Entry>> got = pages_.readSince(from, pages_.sizes().page);
    if (!got) return std::nullopt;
    // Moved on only after a complete read; after a failure or an overfull one the next call covers
    // the same time again.
    since_ = before;
    int added = 0;
    // Oldest first, so that each goes above the rows it is newer than.
    for (auto it = got->rbegin(); it != got->rend(); ++it) {
        // Asked afresh for each entry, as every insertion shifts the rows below it. The look-back
        // may bring entries that are held already; a negative row leaves an entry out.
        const int row = pages_.rowFor(*it);
        if (row < 0) continue;
        beginInsertRows({}, row, row);
        pages_.insertAt(row, std::move(*it));
        endInsertRows();
        ++added;
    }
    dropOutOfSight(Direction::Newer);
    return added;
}

// The same conditions under which fetchNewer(false) would read, so that the grid does not schedule
// checks in vain.
bool JournalModel::canFetchNewer() const { return active_ && !busy_ && !stopped_ && !pages_.atNewest(); }

int JournalModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : pages_.size(); }

int JournalModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant JournalModel::data(const QModelIndex& index, int role) const {
    // A view may still ask for a row beyond those held; it gets an empty value instead of an
    // access past the end.
    if (!index.isValid() || index.row() >= pages_.size()) return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(index.column() == RowKey ? Qt::AlignRight | Qt::AlignVCenter
                                                            : Qt::AlignLeft | Qt::AlignVCenter);
    const journal::Entry& e = entry(index.row());
    if (role == Qt::ToolTipRole && index.column() == Change)
        return e.parts.isEmpty() ? QVariant() : QVariant(journal::toolTipText(e.parts));
    if (role != Qt::DisplayRole) return {};
    // The entry's texts come from outside the program too (any account that may add entries writes
    // them as it likes): each on one line as well.
    switch (index.column()) {
        case Time: return journal::timeText(e.key.time);
        case Account: return journal::oneLine(e.account);
        case Host: return journal::oneLine(e.host);
        case Table: return journal::oneLine(e.table);
        case Operation: return journal::oneLine(e.operation);
        case RowKey: return e.rowKey ? QString::number(*e.rowKey) : QString();
        case Change: return journal::oneLine(e.summary());
        default: return {};
    }
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= 0 && section < ColumnCount) {
        if (role == Qt::DisplayRole) return captions()[section];
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(section == RowKey ? Qt::AlignRight | Qt::AlignVCenter
                                                         : Qt::AlignLeft | Qt::AlignVCenter);
    }
    // The rows held are a stretch of the journal, whose place in it is not known: no row numbers.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole) return QString();
    return QAbstractTableModel::headerData(section, orientation, role);
}

// False after a search was given up, or else the view would resume it at the next scroll.
bool JournalModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && active_ && !busy_ && !stopped_ && !pages_.atOldest();
}

void JournalModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid()) return;
    // The view asks here, not the user, hence asked is false.
    runGuarded([this] { fetchOlder(false); });
}

// ---- JournalGrid --------------------------------------------------------------------------------

JournalGrid::JournalGrid(JournalModel* model, QWidget* parent) : DbGrid(parent), model_(model) {
    showModel(model_);
    useRegisterLook();
    const int widths[] = {140, 150, 110, 90, 90, 60};
    // The widths are minimums: a column already at 180 keeps it where 140 is listed. The last
    // column has none, since it takes the space left over.
    for (int c = 0; c < int(std::size(widths)); ++c) setColumnWidth(c, std::max(columnWidth(c), widths[c]));
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Scrolling by whole rows lets restoreTopRow() put the held row back exactly at the upper
    // edge.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    model_->rowsInSight = [this]() -> std::pair<int, int> {
        if (!isVisible()) return {-1, -1};
        const int first = rowAt(0);
        if (first < 0) return {-1, -1};
        const int last = rowAt(viewport()->height() - 1);
        // No row at the bottom edge means that the rows end above it, so the last one held is in
        // sight.
        return {first, last < 0 ? model_->rowCount() - 1 : last};
    };
    // Before the change rowAt(0) still gives the old top row; the persistent index then follows it
    // to its new number.
    connect(model_, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int) { holdTopRow(first); });
    connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int) { holdTopRow(first); });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model_, signal, this, [this] {
            restoreTopRow();
            moved();
        });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { moved(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scheduleTopCheck(); });
}

// If 50 rows come in at 0 while row 0 is on top, the index becomes row 50. For a change below the
// top row nothing is held, and restoreTopRow() does nothing.
void JournalGrid::holdTopRow(int first) {
    topRow_ = QPersistentModelIndex();
    if (model_->rowCount() == 0) return;
    // Rows that come or go at or above the top row in sight leave it at the top.
    const int top = rowAt(0);
    if (top >= 0 && first <= top) topRow_ = model_->index(top, 0);
}

void JournalGrid::restoreTopRow() {
    if (!topRow_.isValid()) return;
    const QModelIndex top = topRow_;
    // Cleared before the layout and the scroll, so that a call arriving during them does not
    // restore again.
    topRow_ = QPersistentModelIndex();
    // The layout has to know the new rows before scrollTo() can work out where the held one lies.
    doItemsLayout();
    scrollTo(top, QAbstractItemView::PositionAtTop);
}

void JournalGrid::updateGeometries() {
    DbGrid::updateGeometries();
    scheduleTopCheck();
}

void JournalGrid::scheduleTopCheck() {
    // When the first row held comes into sight, the page before it is read (as the view reads the
    // page after the last row by itself); after the events of this move.
    if (checkPending_ || !model_->canFetchNewer()) return;
    checkPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the fetch, so that moves caused by it can schedule a further check.
        checkPending_ = false;
        fetchNewerIfTopShows();
    });
}

// Checks everything again, as the view may have changed since the timer was set. After the fetch
// the former row 0 is held at the top with the new rows above it, so one check does not read on to
// the newest end.
void JournalGrid::fetchNewerIfTopShows() {
    if (!isVisible() || model_->rowCount() == 0 || !model_->canFetchNewer()) return;
    if (rowAt(0) != 0) return;
    runGuarded([this] { model_->fetchNewer(false); });
}

int JournalGrid::currentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

// Keeps the current column. A row out of range, such as 0 in an empty model, changes nothing but
// still reports through moved().
void JournalGrid::setCurrentRow(int row) {
    if (row < 0 || row >= model_->rowCount()) {
        moved();
        return;
    }
    const QModelIndex at = model_->index(row, std::max(currentIndex().column(), 0));
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(at);
    moved();
}

void JournalGrid::goFirst() {
    model_->toNewest();
    setCurrentRow(0);
}

void JournalGrid::goLast() {
    model_->toOldest();
    setCurrentRow(model_->rowCount() - 1);
}

void JournalGrid::goPrior() {
    const int row = currentRow();
    if (row > 0) {
        setCurrentRow(row - 1);
        return;
    }
    if (row < 0) {
        setCurrentRow(0);
        return;
    }
    // The rows read come above the current one, which moves down with them.
    if (model_->fetchNewer(true) > 0) setCurrentRow(currentRow() - 1);
    moved();
}

void JournalGrid::goNext() {
    const int row = currentRow();
    if (row < 0) {
        setCurrentRow(0);
        return;
    }
    if (row + 1 < model_->rowCount()) {
        setCurrentRow(row + 1);
        return;
    }
    // Rows given up above in the meantime move the current one up.
    if (model_->fetchOlder(true) > 0) setCurrentRow(currentRow() + 1);
    // Also when no row came: the read may have found the end of the journal, which changes
    // atLastRow().
    moved();
}

bool JournalGrid::navigable() const { return model_->active() && model_->rowCount() > 0; }

// Row 0 counts as the first only when no newer entries are left to read; otherwise goPrior() can
// still go on from it.
bool JournalGrid::atFirstRow() const {
    return model_->pages().atNewest() && currentRow() <= 0;
}

bool JournalGrid::atLastRow() const {
    return model_->pages().atOldest() && currentRow() >= model_->rowCount() - 1;
}

void JournalGrid::navigate(int button) {
    switch (button) {
        case DbNavigator::First: goFirst(); break;
        case DbNavigator::Prior: goPrior(); break;
        case DbNavigator::Next: goNext(); break;
        case DbNavigator::Last: goLast(); break;
        case DbNavigator::Refresh:
            if (onRefresh) onRefresh();
            break;
        default: break;
    }
}

void JournalGrid::keyPressEvent(QKeyEvent* e) {
    // Keys of the numeric pad carry this modifier and are to act like the others.
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    const int row = currentRow();
    const int last = model_->rowCount() - 1;
    // Stays true if a read fails inside, so the key is not passed on to the base class as well.
    bool handled = true;
    runGuarded([&] {
        if (mods == Qt::ControlModifier && e->key() == Qt::Key_Home)
            goFirst();
        else if (mods == Qt::ControlModifier && e->key() == Qt::Key_End)
            goLast();
        else if (mods == Qt::NoModifier && e->key() == Qt::Key_Up && row == 0 && !model_->pages().atNewest())
            goPrior();
        else if (mods == Qt::NoModifier && e->key() == Qt::Key_Down && row == last && !model_->pages().atOldest())
            goNext();
        else
            handled = false;
    });
    if (handled) {
        e->accept();
        return;
    }
    DbGrid::keyPressEvent(e);
    if (mods != Qt::NoModifier) return;
    // A page key that reaches an end of what is held reads on, as a person paging expects.
    runGuarded([&] {
        // Asks the current row anew, as the base class has just moved it. One step into the rows
        // read is taken, not a whole page.
        if (e->key() == Qt::Key_PageDown && currentRow() == model_->rowCount() - 1) {
            if (model_->fetchOlder(true) > 0) setCurrentRow(currentRow() + 1);
        } else if (e->key() == Qt::Key_PageUp && currentRow() == 0) {
            if (model_->fetchNewer(true) > 0) setCurrentRow(currentRow() - 1);
        }
    });
}

void JournalGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    DbGrid::currentChanged(current, previous);
    moved();
}

}  // namespace zormina
