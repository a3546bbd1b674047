#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "row_cache.h"

namespace zormina {

enum class FieldType { Text, Real, Integer };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
};

// One stored row, packed into consecutive bytes: a layout byte, a bit per cell for NULL, the end
// offset of every cell (two bytes each; four in a row of 64 KiB or more), then the cells' bytes
// (text as UTF-8, numbers as 8 raw bytes). A PackedRow only points at the bytes, which belong to
// the row store of a dataset (or to a built row waiting to join one).
class PackedRow {
public:
    PackedRow() = default;
    explicit PackedRow(const char* bytes) : data_(bytes) {}
    // The bytes a row of these cells takes, and the row written there.
    static size_t sizeFor(int columns, const std::string_view* cells, const bool* nulls);
    static void write(char* at, int columns, const std::string_view* cells, const bool* nulls);
    // A row's bytes of its own.
    static std::string build(int columns, const std::string_view* cells, const bool* nulls);
    bool isNull(int columns, int col) const;
    std::string_view cell(int columns, int col) const;
    size_t byteSize(int columns) const;
    const char* bytes() const { return data_; }
    // The value of a number cell; 0 for a cell of another size.
    static double realOf(std::string_view cell) {
        double d = 0;
        if (cell.size() == sizeof d) std::memcpy(&d, cell.data(), sizeof d);
        return d;
    }
    static qint64 integerOf(std::string_view cell) {
        qint64 v = 0;
        if (cell.size() == sizeof v) std::memcpy(&v, cell.data(), sizeof v);
        return v;
    }
    explicit operator bool() const { return data_ != nullptr; }

private:
    const char* data_ = nullptr;
};

// The memory of a dataset's rows: blocks that rows are packed into one after another, given back
// all at once. The bytes of a changed or removed row stay unused until the rows are copied into a
// fresh store.
class RowStore {
public:
    PackedRow add(int columns, const std::string_view* cells, const bool* nulls);
    PackedRow add(std::string_view packed);
    // Takes over the blocks of another store; its rows stay where they are.
    void adopt(RowStore&& other);
    void clear();
    size_t heldBytes() const { return held_; }
    void dropped(size_t bytes) { unused_ += bytes; }
    size_t unusedBytes() const { return unused_; }

private:
    char* allocate(size_t n);
    std::vector<std::unique_ptr<char[]>> blocks_;  // filled one after another
    std::vector<std::unique_ptr<char[]>> large_;   // one large row each
    char* next_ = nullptr;
    size_t left_ = 0;
    size_t held_ = 0;
    size_t unused_ = 0;
};

class Dataset;
class ColumnDictionary;

// A column of the current record, as the windows read and write it.
class Field {
public:
    Field(Dataset* ds, int col) : ds_(ds), col_(col) {}
    QString name() const;
    FieldType type() const;
    bool isNull() const;
    QString asString() const;  // NULL reads as empty text; numbers in the amount display
    double asFloat() const;    // NULL reads as 0
    int asInteger() const;
    qint64 asLargeInt() const;
    QVariant value() const;  // invalid QVariant for NULL
    void setAsString(const QString& v);
    void setAsFloat(double v);
    void setAsInteger(qint64 v);
    void setNull();
    void setValue(const QVariant& v);  // an invalid or null QVariant sets NULL

private:
    Dataset* ds_;
    int col_;
};

struct LocateOptions {
    bool partialKey = true;
    bool caseInsensitive = false;
};

enum class ErrorAction { Retry, Abort, Fail };

// A set of rows held in memory, sorted on its sort fields, with a current record, a client-side
// filter and a master-detail link. Subclasses read the rows and write the changes.
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit Dataset(QObject* parent = nullptr);
    ~Dataset() override;

    // Opening and closing
    void open();
    // Opens the dataset, but reads its rows (their order) only when it is first used, so that a table
    // opened at the login costs nothing until a window shows it. A dataset whose rows are read whole
    // opens at once.
    void openWhenUsed();
    // Rows that changed on the server (another workstation's store, change or removal), by key: each
    // is read again and put in, moved or taken out; the current record stays current. While a record
    // is being edited here, the changes wait until it is stored or given up.
    void takeChangedRows(const std::vector<qint64>& keys);
    // A row that a write or a read found gone from the server (another workstation removed it)
    // leaves the rows held, so that the grids stop showing it and the next write says it is not
    // found. Inside a unit the row may be gone only to the unit itself, and back once it is given
    // up: it is read again by its key once the unit has ended, however it ends, and leaves only when
    // gone.
    void forgetGoneRow(qint64 key);
    // Columns whose values are held for every row besides the sort columns (master-detail and filter
    // columns), by name: rows are picked by them without being read. Set before opening.
    void setHeldColumns(const QStringList& names) { heldNames_ = names; }
    void close();
    bool active() const { return state_ != State::Inactive; }
    // Whether the rows are every row of the server's table, read a page at a time (no filter, no
    // master): figures over all of them may then be asked of the server instead of reading each row.
    bool holdsWholeServerTable() const {
        if (!active()) return false;
        settle();
        return paged_ && !restricted_;
    }
    // Whether the rows' order is read (a table opened to be read at its first use has not read it
    // before then).
    bool rowsRead() const { return !active() || settled_; }
    void setActive(bool on) { on ? open() : close(); }
    State state() const { return state_; }
    bool editing() const { return state_ == State::Edit || state_ == State::Insert; }
    bool modified() const { return editing() && modified_; }
    void refresh();

    // Sorting (text with Hungarian collation, numbers numerically, NULL first)
    void setSortFields(const QStringList& fields);
    QStringList sortFields() const { return sortNames_; }

    // Fields
    const std::vector<FieldDef>& fields() const {
        settle();
        return fields_;
    }
    int fieldCount() const { return int(fields().size()); }
    int findField(const QString& name) const;  // -1 when missing
    int fieldIndex(const QString& name) const;  // throws when missing
    Field fieldByName(const QString& name) { return Field(this, fieldIndex(name)); }
    Field field(int col) { return Field(this, col); }

    // Navigation over the visible rows
    int recordCount() const;
    int recNo() const {  // 0-based position of the current record, -1 if none
        settle();
        return cur_;
    }
    bool isEmpty() const { return recordCount() == 0; }
    bool bof() const {
        settle();
        return bof_;
    }
    bool eof() const {
        settle();
        return eof_;
    }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int visibleRow);
    bool locate(const QString& fieldName, const QString& value, LocateOptions opts = {});
    // The visible row of the record with the key; -1 when it is not visible.
    int visibleRowOfKey(qint64 key) const {
        settle();
        return findVisibleByKey(key);
    }
    // The key (AZ) of the current record; -1 when there is none.
    qint64 currentKey() const;
    // Makes the visible record with the key current; false (nothing moves) when there is none.
    bool locateKey(qint64 key);

    // Changes
    void insert();
    void append();  // a new record after the last one
    void edit();
    void post();
    // Ends the pending insert with the row that the caller has stored itself under key, with the
    // values of the record, in a statement of its own inside the running unit: the record takes
    // its place as after post(), and the journal gets its entry; nothing is written.
    void postStored(qint64 key);
    void cancel();
    void deleteRecord();
    // Posts a pending change, cancels an untouched insert; then the dataset browses.
    void checkBrowseMode();
    // Puts values that the server holds now (read back after a change made by the server itself)
    // into the in-memory record with the key, without writing anything. Inside a unit of work it
    // happens after the commit.
    void setStoredValues(qint64 key, const QVariantMap& values);

    // Client-side filter: FIELD = 'text' (inner quotes doubled). Empty: no filter.
    void setFilter(const QString& expression);
    QString filter() const { return filterText_; }
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }

    // Master-detail: show only rows whose detailField equals master's masterField. nullptr clears.
    void setMasterLink(Dataset* master, const QString& masterField, const QString& detailField);
    Dataset* master() const { return master_; }

    // The texts of one column over the visible rows, in order, without moving the current record.
    QStringList columnTexts(const QString& field) const;
    // A visible row as stored, without a pending insert or edit: one column's text (NULL as empty
    // text, numbers in the amount display) and the row's key (-1 without a key field).
    QString storedText(int visibleRow, int col) const;
    qint64 storedKey(int visibleRow) const;
    // Whether nothing changed in the rows' source since mark: the journal tells of no change, and
    // the server's highest key is highest (exact) or, for rows of a part of the table, not above it.
    // Then mark becomes the moment of this look. False also when the source cannot tell.
    bool unchangedSince(QByteArray& mark, qint64 highest, bool exact) const;
    // The highest key of the visible rows (-1 when there is none), and the visible rows, ascending,
    // whose key is higher than key: what a list filled from the rows needs, in one pass.
    qint64 highestVisibleKey() const;
    std::vector<int> visibleRowsWithKeyAbove(qint64 key) const;
    // The first visible row from `from` on whose stored text of col (as storedText gives it) is
    // text, but for the rows in skip (visible rows, ascending): -1 when there is none; nothing when
    // col is not held (the caller then looks row by row).
    std::optional<int> findStoredText(int col, const QString& text, Qt::CaseSensitivity cs, int from,
                                      const std::vector<int>& skip = {}) const;

    // Cell access for views: row is a visible row; the row being inserted counts as visible.
    int viewRowCount() const;
    int viewCurrentRow() const;
    QVariant viewValue(int row, int col) const;
    bool viewIsNull(int row, int col) const;

    // Events
    std::function<void(Dataset&)> afterPost, afterDelete, afterRefresh, afterScroll, afterOpen;
    std::function<bool(Dataset&)> beforeDelete;  // false cancels the delete silently
    std::function<ErrorAction(Dataset&, const DbError&)> onEditError, onPostError, onDeleteError;

    QString name() const { return objectName(); }
    size_t memoryBytes() const;

signals:
    // Rows were read, re-sorted, filtered, added or removed: views start over.
    void reset();
    // The values of one visible row changed in place.
    void rowChanged(int row);
    // The current record moved.
    void currentChanged(int row);
    void stateChanged();
    // Sent before an action on the record that comes from outside the views (a navigator button):
    // a view closes its open cell editor, with keep writing the editor's text into the record
    // first, and sets refused when the record holds a text that it will not let be written (the
    // action then does not run).
    void viewsCommitRequested(bool keep, bool& refused);

protected:
    // Reads every row. A subclass fills fields_ and calls addRow for each row. (A dataset whose rows
    // are read on demand reads its order instead: see pagedRows.)
    virtual void readRows() = 0;
    // Writes the pending record; for an insert returns the new key value. changed: assigned columns.
    virtual qint64 writeInsert(const std::vector<QVariant>& values, const std::vector<bool>& changed) = 0;
    virtual void writeUpdate(qint64 key, const std::vector<QVariant>& values, const std::vector<bool>& changed) = 0;
    virtual void writeDelete(qint64 key) = 0;
    // Checks that the current record can be changed (throws DbError when it cannot).
    virtual void checkEditable(qint64 /*key*/) {}
    virtual void closeSource() {}
    virtual bool canModify() const { return true; }
    // Runs the server write of a post or delete; a failure goes to onError as withRetry tells. A table
    // makes it a unit of work of its own when none is running, and the unit asks onError: a Retry
    // after a lost COMMIT answer then first looks up whether the write was stored.
    virtual void runWrite(const std::function<void()>& write,
                          const std::function<ErrorAction(const DbError&)>& onError);
    // Whether a unit of work is running on the dataset's connection.
    virtual bool inUnit() const { return false; }
    // Runs apply now, or after the commit of the running unit; a re-read stands in for the other
    // changes queued for the dataset.
    virtual void afterUnit(std::function<void()> apply, bool isRefresh) {
        (void)isRefresh;
        apply();
    }
    // Runs apply now, or once the running unit has ended, however it ends.
    virtual void afterUnitEnds(std::function<void()> apply) { apply(); }
    // The dataset's pending insert or edit is to be cancelled when the running unit fails.
    virtual void enlistInUnit() {}
    // An insert that the caller stored itself (postStored): what writeInsert does past the write.
    virtual void noteStoredInsert(qint64 key, const std::vector<QVariant>& values, const std::vector<bool>& changed) {
        (void)key, (void)values, (void)changed;
    }
    // Ends a post whose write is done (the buffer holds the record as stored, its key included):
    // the dataset browses, and the record takes its place (after the commit of a running unit).
    void finishPost(bool inserting, qint64 oldKey);

    // ---- rows read on demand ----
    // A dataset whose rows have a key (AZ) may hold only its order: the keys in order and, for its
    // sort and link columns, the ids of their values (a dictionary of each column's values). The
    // rest of a row (its body) is read when it is wanted, a page of rows around it at a time, and
    // kept while it is among the rows used last.
    // Whether this dataset's rows are read so (decided at each opening).
    virtual bool pagedRows() { return false; }
    // Sets the fields (setFieldDefs, with the key column) without reading rows.
    virtual void readFieldDefs() {}
    // Every row: its key and the cells of cols, in the order the server gives them.
    using OrderSink = std::function<void(qint64 key, const std::string_view* cells, const bool* nulls)>;
    virtual void readOrder(const std::vector<int>& cols, const OrderSink& sink) { (void)cols, (void)sink; }
    // The bodies of the rows with keys (every field, packed as addRow packs them); a row that is gone
    // is left out.
    using BodySink = std::function<void(qint64 key, const std::string_view* cells, const bool* nulls)>;
    virtual void readBodies(const std::vector<qint64>& keys, const BodySink& sink) { (void)keys, (void)sink; }
    // What changed since the order was read, from the change journal: the mark of a moment (taken
    // before the order is read), and the keys of the rows changed since a mark with the mark of now.
    // False (or an empty mark) when the rows are to be read whole again: no journal, or an entry that
    // stands for many rows (an import, a restore).
    virtual QByteArray changeMark() { return QByteArray(); }
    virtual bool changedKeys(const QByteArray& since, std::vector<qint64>& keys, QByteArray& now) {
        (void)since, (void)keys, (void)now;
        return false;
    }
    // The highest key the server holds and, when rows is given, how many rows (false: unknown). A
    // row that another program stored or removed without a journal entry makes the rows read whole
    // again. (Counting is a pass over the table on the server: it is asked for smaller tables only.)
    virtual bool rowsAndHighestKey(qint64* rows, qint64& highest) {
        (void)rows, (void)highest;
        return false;
    }
    // What a dataset reading its rows a page at a time reads (its statement with its values), when
    // the order it read may be kept over a close for the next opening; empty when it may not.
    virtual QByteArray orderSignature() const { return QByteArray(); }
    // The keys of rows whose column col may match value (a locate on a column that is not held): a
    // superset of the matches, which the dataset then checks; nothing when the source cannot tell.
    virtual std::optional<std::vector<qint64>> candidateKeys(int col, const QString& value, LocateOptions opts) {
        (void)col, (void)value, (void)opts;
        return std::nullopt;
    }

    void setFieldDefs(std::vector<FieldDef> defs, int keyColumn);
    void reserveRows(size_t n);
    void addRow(const std::string_view* cells, const bool* nulls);
    // Puts rows that are already stored (every field, key included, packed) at their sorted places
    // in one pass, and tells the views once.
    void mergeStoredRows(const std::vector<std::string_view>& packedRows);
    // Puts rows (packed, with their keys) in their places among the rows held, all in one pass; the
    // views are not told.
    void mergeRows(const std::vector<std::string_view>& packedRows);
    int keyColumn() const { return keyCol_; }

private:
    friend class Field;

    // One column whose value ids every row holds.
    struct HeldColumn {
        int col = -1;
        std::unique_ptr<ColumnDictionary> dict;
        std::vector<uint32_t> ids;  // per row, in the rows' order
    };
    // The order of rows read a page at a time, kept when the dataset closes, for the next opening of
    // the same statement (see orderSignature).
    struct KeptOrder {
        QByteArray signature;
        QByteArray mark;
        std::vector<int32_t> refs;
        std::vector<HeldColumn> held;
        std::vector<int> heldCols;
    };
    std::unique_ptr<KeptOrder> kept_;
    // Takes the kept order when it is the one the server would give now: the same statement, and no
    // journal entry and no new key since it was read. (Kept only for results too large to count
    // cheaply: a row that another program removed or changed shows so until the next whole read.)
    bool takeKeptOrder();

    // Reads the rows (or their order), then puts them in order.
    void readAndSortRows();
    // A dataset opened lazily reads its rows' order now, silently (the views were told at the
    // opening that the rows are new).
    void settle() const;
    // The held columns for the sort columns and heldNames_, made anew (empty).
    void setUpHeldColumns();
    HeldColumn* heldColumn(int col);
    const HeldColumn* heldColumn(int col) const;
    // The first visible row that can hold one of the values ok marks (ok: by value id of held, the
    // held column of col): the row count when none is marked, the first row of the least marked
    // value when the rows go in col's order, else 0.
    int firstRowThatMayMatch(int col, const HeldColumn& held, const std::vector<char>& ok) const;
    // The first visible row at or after from, and not in skip (ascending), whose text in col (a
    // held column) is text or begins with it, in its bytes or ignoring case: found through the
    // rows' order, as far as they go in col's order, among the rows whose primary keys can match.
    // -1 when no row matches; nothing when the order cannot tell (the rows go in another order, or
    // the text's keys cannot be made).
    std::optional<int> findTextInOrder(int col, const HeldColumn& held, const QString& text, bool prefix,
                                       Qt::CaseSensitivity cs, int from, const std::vector<int>& skip) const;
    // Makes col a held column of the rows there are.
    HeldColumn& holdColumn(int col);
    // Puts the rows in order by their held sort columns' labels, then their references.
    void sortRows();
    // A row of values for every field, packed.
    std::string packValues(const std::vector<QVariant>& values) const;

    // The body of the row at a store position (read, with its page, when not held).
    PackedRow body(size_t at) const;
    PackedRow rowAt(int visibleRow) const;
    int storeIndex(int visibleRow) const;
    qint64 keyAt(size_t at) const;
    qint64 keyOf(const PackedRow& r) const;
    QVariant cellValue(const PackedRow& r, int col) const;
    QString cellText(const PackedRow& r, int col) const;
    // -1, 0, 1: the row at a against the row at b, in the rows' order.
    int compareAt(size_t a, size_t b) const;
    // Where a row (its sort ids and reference) goes: after the rows before or equal to it.
    size_t placeFor(const std::vector<uint32_t>& sortIds, int32_t ref) const;
    // The ids of a packed row's values of the held columns.
    std::vector<uint32_t> heldIdsOf(const PackedRow& r);
    // Puts a row (its reference, held ids) at a store position; removes the row at one.
    void insertAt(size_t at, int32_t ref, const std::vector<uint32_t>& ids);
    void eraseRow(size_t at);
    // Holds a packed row's bytes and returns its reference.
    int32_t holdBody(const std::string& bytes);
    void rebuildVisible();
    bool rowVisible(size_t at) const;
    void setCurrent(int row, bool notify = true);
    void fireScroll();
    void setState(State s);
    // The current record's value of col, from the edit buffer while editing.
    QVariant currentValue(int col) const;
    void setCurrentValue(int col, const QVariant& v);
    int findVisibleByKey(qint64 key) const;
    int findStoredByKey(qint64 key) const;
    // The in-memory side of a stored change: the record with oldKey (none for a new record) is
    // replaced by row, which becomes the current record.
    void applyPost(qint64 oldKey, const std::string& row);
    // Puts a row's bytes at their sorted place, in place of the row at store index old (-1: none);
    // returns the new row's store index.
    size_t replaceRow(int old, const std::string& bytes);
    void applyDelete(qint64 key);
    void reread();
    // The changed rows read again and put in place, without telling the views; false when the rows
    // cannot be placed here (a query in the server's order): then they are read whole again.
    bool placeChangedRows(const std::vector<qint64>& keys);
    // After rows were changed: the views start over, the record with key (or the first) current.
    void showChangedRows(qint64 key);
    void onMasterMoved();
    template <typename Op>
    void withRetry(const std::function<ErrorAction(Dataset&, const DbError&)>& handler, Op op);
    // A handler of the dataset's as runWrite takes it.
    std::function<ErrorAction(const DbError&)> askedBy(
        const std::function<ErrorAction(Dataset&, const DbError&)>& handler);

    std::vector<FieldDef> fields_;
    int keyCol_ = -1;
    QStringList sortNames_;
    std::vector<int> sortCols_;
    QStringList heldNames_;
    // The rows in order: references (a row read on demand: its key; a row held whole: its place in
    // the cache), and the held columns' ids (the sort columns first).
    std::vector<int32_t> refs_;
    // The highest key of refs_ (read as the pick lists fill, at every showing of their window), known
    // until the keys held change: keysChanged() forgets it.
    mutable qint64 highestKey_ = -1;
    mutable bool highestKnown_ = false;
    void keysChanged() { highestKnown_ = false; }
    // The highest key of refs_ (of a dataset whose refs_ are its keys), counted once until they change.
    qint64 highestHeldKey() const;
    std::vector<HeldColumn> held_;
    bool paged_ = false;
    bool settled_ = true;            // the rows' order is read (false: opened lazily, not used yet)
    QByteArray mark_;                // the journal's mark of the rows' order (empty: none)
    std::vector<qint64> waiting_;    // changed rows waiting for an edit to end
    int32_t nextRef_ = 0;            // the reference of the next row held whole
    mutable RowCache cache_;         // the rows' bodies
    std::vector<int> visible_;       // store indices of visible rows while a filter/link is on
    bool restricted_ = false;        // visible_ is in use
    int cur_ = -1;                   // current visible row (-1: none)
    bool bof_ = true, eof_ = true;
    State state_ = State::Inactive;
    // Edit buffer
    std::vector<QVariant> buffer_;
    std::vector<bool> assigned_;
    bool modified_ = false;  // the user set a value since edit or insert began
    void beginInsert(int at);
    int insertAt_ = -1;  // visible row where the new record shows while inserting
    // Filter
    QString filterText_;
    bool filtered_ = false;
    QString filterField_;
    int filterCol_ = -1;
    QByteArray filterValue_;
    // Master-detail
    Dataset* master_ = nullptr;
    QString masterField_, detailField_;
    int detailCol_ = -1;
    QByteArray masterValue_;
    bool masterHasRow_ = false;
    QMetaObject::Connection masterConn_[3];
};

// Fills the table's pending row (appended or in edit) and posts it. Whatever stops it cancels the
// pending change, so that nothing of a half-filled row is stored, now or by a later write.
void postFilled(Dataset& table, const std::function<void()>& fill);

}  // namespace zormina
