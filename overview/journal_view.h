#pragma once

// The change journal in a grid: a model over the pages the window holds (journal_pages.h) that
// reads more as the view scrolls towards either end, and the grid that shows it, keeps its place
// while rows come and go above it, and is moved by the navigator.

#include <QAbstractTableModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <functional>
#include <utility>

#include "data_grid.h"
#include "db_navigator.h"
#include "journal_pages.h"

namespace zormina {

class JournalModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit JournalModel(Connection& connection, journal::Pages::Sizes sizes = {}, QObject* parent = nullptr);

    static QStringList captions();
    enum Column { Time, Account, Host, Table, Operation, RowKey, Change, ColumnCount };

    const journal::Pages& pages() const { return pages_; }
    const journal::Entry& entry(int row) const { return pages_.rows()[size_t(row)]; }
    bool active() const { return active_; }
    // The window over which a long search shows its progress (with "Mégse").
    void setProgressParent(QWidget* window) { progressParent_ = window; }
    // The first and last row in sight (-1: not known): rows are given up only out of sight.
    std::function<std::pair<int, int>()> rowsInSight;

    // The newest entries of a filter, in place of what was shown.
    void start(const journal::Filter& filter);
    // Nothing shown, nothing held.
    void clear();
    // The newest, or the oldest, entries in place of what is held, unless they are held already;
    // true when the rows were read anew.
    bool toNewest();
    bool toOldest();
    // A page more beyond the oldest, or the newest, row held; the number of rows added. A search
    // given up with "Mégse" (or failed) goes on only when the user asks (asked).
    int fetchOlder(bool asked);
    int fetchNewer(bool asked);
    bool canFetchNewer() const;
    // The entries stored since the newest rows were read, in their places, when the newest are held
    // (a refresh); the number added. None when more came than a page holds, or the search was given
    // up: the newest are read anew then, as by start().
    std::optional<int> takeNewer();
    // A search was given up before its page was full.
    bool searchStopped() const { return stopped_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    journal::Batch read(const std::function<journal::Batch(const journal::SearchProgress&)>& reading);
    void dropOutOfSight(journal::Direction grown);

    journal::Pages pages_;
    // The server's time before the newest rows held were read (none: they are not held).
    std::optional<QString> since_;
    QPointer<QWidget> progressParent_;
    bool active_ = false;
    bool busy_ = false;
    bool stopped_ = false;
};

class JournalGrid : public DbGrid, public NavigatorTarget {
    Q_OBJECT
public:
    explicit JournalGrid(JournalModel* model, QWidget* parent = nullptr);
    JournalModel* journalModel() const { return model_; }

    int currentRow() const;
    void setCurrentRow(int row);
    void goFirst();
    void goLast();
    void goPrior();
    void goNext();
    // What "Frissítés" does: the window searches again.
    std::function<void()> onRefresh;

    bool navigable() const override;
    bool atFirstRow() const override;
    bool atLastRow() const override;
    void navigate(int button) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;

private:
    // Rows coming or going above the top row in sight: that row stays at the top.
    void holdTopRow(int first);
    void restoreTopRow();
    void scheduleTopCheck();
    void fetchNewerIfTopShows();

    JournalModel* model_;
    QPersistentModelIndex topRow_;
    bool checkPending_ = false;
};

}  // namespace zormina
