#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QStringList>
#include <vector>

#include "dataset.h"

class QComboBox;

namespace zormina {

// The entries of a pick list read straight from a table's rows, one column, in the table's order:
// nothing is copied when the list is filled, however many rows the table holds.
//
// The list is the table as it was when it was filled: rows stored later (their key AZ is higher than
// every key there was then) stay out of it, so that a cost name or project stored while a window
// shows does not slip into its list. Texts appended to the list (QComboBox::addItem, as the
// reference list upkeep does) come after the table's rows.
class PickListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // emptyEntryWhenNoRows: a table without rows gives a list with one empty entry.
    PickListModel(const Dataset& table, const QString& column, bool emptyEntryWhenNoRows,
                  QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Rows can be added at the end only; removing rows empties the list of its table rows too.
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    QString text(int row) const;
    // A text looked for as a combo box looks for its entry (one hit, the whole text, with or without
    // case) is found through the table's held column, not entry by entry.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override;

private:
    // The table changed: find again the rows stored since the fill.
    void follow();
    int datasetRow(int row) const;

    QPointer<const Dataset> table_;
    int column_ = -1;
    qint64 lastKey_ = -1;     // the highest key at the fill
    std::vector<int> later_;  // positions, in the table, of rows stored after the fill
    int tableRows_ = 0;       // rows of the table in the list
    QStringList appended_;
};

// The drop-down list of a pick list combo box. Its entries are all of one height, and they are laid
// out a batch at a time while the program waits for input, so that a list of a few hundred thousand
// entries opens as quickly as one of a few hundred. The first batch reaches past the current entry,
// so that the list opens with it in view.
class PickListView : public QListView {
    Q_OBJECT
public:
    static constexpr int kRowsAtOnce = 2000;
    explicit PickListView(QWidget* parent = nullptr);
    void doItemsLayout() override;
    // An entry not laid out yet, a move down the list past the entries laid out so far, or a page
    // up or down before every entry is laid out, first lays out every entry, so that the keys and
    // the view never stop at the end of a batch.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    bool laidOut(const QModelIndex& index) const { return rectForIndex(index).isValid(); }
    bool rowLaidOut(int row) const { return laidOut(model()->index(row, modelColumn(), rootIndex())); }
    void layOutEveryRow();
};

// Fills a combo box's pick list from the column of every row of table, in table order, as one
// PickListModel (fast for any number of rows). The text shown in the combo box stays. A table
// without rows leaves the list as it was, or, with emptyEntryWhenNoRows, makes it one empty entry.
void fillPickListFrom(QComboBox* combo, const Dataset& table, const QString& column,
                      bool emptyEntryWhenNoRows);

// What a pick list combo box needs to stay quick with a long list: its width does not follow its
// longest entry, and its drop-down list does not measure every entry.
void preparePickListCombo(QComboBox* combo, int visibleCharacters = 24);

// Fills a pick list with the column of every row, in table order, in one go, without copying the
// rows (see PickListModel): rows stored later do not join it, texts the reference list upkeep adds
// come at its end. A table without rows leaves the list as it was, or, with emptyEntryWhenNoRows,
// gives it one empty entry. The text shown in the combo box stays.
void fillPickList(QComboBox* combo, const Dataset& table, const QString& column, bool emptyEntryWhenNoRows = false);

}  // namespace zormina
