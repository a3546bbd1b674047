#pragma once

#include <QPointer>
#include <QWidget>
#include <array>

#include "dataset.h"

class QToolButton;

namespace zormina {

class DbNavigator;

// What a navigator moves when it is no dataset: rows that are not held all at once (the pages of the
// change journal). The target tells where it stands; moved() brings the buttons up to date.
class NavigatorTarget {
public:
    virtual ~NavigatorTarget();
    // Whether there are rows to move over at all.
    virtual bool navigable() const = 0;
    // Whether the current row is the first, or the last, of all the rows (not only of those held).
    virtual bool atFirstRow() const = 0;
    virtual bool atLastRow() const = 0;
    // first, prior, next, last or refresh.
    virtual void navigate(int button) = 0;

protected:
    void moved();

private:
    friend class DbNavigator;
    QPointer<DbNavigator> navigator_;
};

// The navigator: first, prior, next, last, insert, delete, edit, post, cancel and refresh, each with
// its hint; any subset can be shown. It asks nothing before deleting. Before each action the views
// of the dataset hand over what is typed in an open cell editor (Dataset::viewsCommitRequested).
class DbNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, ButtonCount };

    explicit DbNavigator(QWidget* parent = nullptr);
    void setDataset(Dataset* dataset);
    Dataset* dataset() const { return ds_; }
    // Moves target instead of a dataset (first, prior, next, last and refresh only).
    void setTarget(NavigatorTarget* target);
    void setVisibleButtons(std::initializer_list<Button> buttons);
    QToolButton* button(Button b) const { return buttons_[size_t(b)]; }
    void click(Button b);
    static QString hint(Button b);
    static QString objectNameOf(Button b);

signals:
    // The refresh button read the rows again (a refresh that failed, and was told, sends nothing):
    // what a window worked out of them can be worked out again.
    void refreshed();

private:
    friend class NavigatorTarget;
    void updateButtons();
    // After a button's action (done: it ran to its end).
    void finishClick(Button b, bool done);
    QPointer<Dataset> ds_;
    NavigatorTarget* target_ = nullptr;
    std::array<QToolButton*, ButtonCount> buttons_{};
    QMetaObject::Connection conns_[3];
};

// The navigator of a window that browses: first, prior, next, last and refresh, named DBNavigator1,
// on dataset.
DbNavigator* makeBrowseNavigator(QWidget* parent, Dataset* dataset);

}  // namespace zormina
