#pragma once

#include <QPointer>
#include <QWidget>
#include <array>

#include "dataset.h"

class QToolButton;

namespace zormina {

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
    void setVisibleButtons(std::initializer_list<Button> buttons);
    QToolButton* button(Button b) const { return buttons_[size_t(b)]; }
    void click(Button b);
    static QString hint(Button b);
    static QString objectNameOf(Button b);

private:
    void updateButtons();
    QPointer<Dataset> ds_;
    std::array<QToolButton*, ButtonCount> buttons_{};
    QMetaObject::Connection conns_[3];
};

// The navigator of a window that browses: first, prior, next, last and refresh, named DBNavigator1,
// on dataset.
DbNavigator* makeBrowseNavigator(QWidget* parent, Dataset* dataset);

}  // namespace zormina
