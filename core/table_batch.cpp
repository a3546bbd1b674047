#include "connection.h"

#include <mysql.h>

#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstring>
#include <memory>

#include "schema.h"
#include "storable_text.h"

namespace zormina {

namespace {

// The text of a value, without a copy when it holds one.
const QString& textOf(const QVariant& v, QString& converted) {
    if (v.typeId() == QMetaType::QString) return *static_cast<const QString*>(v.constData());
    converted = v.toString();
    return converted;
}

bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: return true;
        default: return false;
    }
}

// UTF-16 as UTF-8, appended (a lone surrogate as U+FFFD, as QString::toUtf8 has it).
void appendUtf8(std::string& out, QStringView s) {
    QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const size_t at = out.size();
    out.resize(at + size_t(utf8.requiredSpace(s.size())));
    char* end = utf8.appendToBuffer(out.data() + at, s);
    out.resize(size_t(end - out.data()));
}

// A number as text that reads back as the same double.
template <typename T>
void appendNumber(T& out, double d) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
    out.append(buffer, int(r.ptr - buffer));
}

template <typename T>
void appendNumber(T& out, qint64 v) {
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, int(r.ptr - buffer));
}

// A stored number cell as text.
template <typename T>
void appendNumberCell(T& out, FieldType type, std::string_view cell) {
    if (type == FieldType::Real)
        appendNumber(out, PackedRow::realOf(cell));
    else
        appendNumber(out, PackedRow::integerOf(cell));
}

// A field of LOAD DATA's default format (tab-separated lines): backslash, tab, line breaks and NUL
// escaped with a backslash.
void appendLoadField(std::string& out, std::string_view v) {
    size_t from = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        char e;
        switch (v[i]) {
            case '\\': e = '\\'; break;
            case '\t': e = 't'; break;
            case '\n': e = 'n'; break;
            case '\r': e = 'r'; break;
            case '\0': e = '0'; break;
            default: continue;
        }
        out.append(v.data() + from, i - from);
        out.push_back('\\');
        out.push_back(e);
        from = i + 1;
    }
    out.append(v.data() + from, v.size() - from);
}

}  // namespace

class Table::Batch {
  public:
    // Checks every value: a text that its column cannot hold refuses the batch (FinalError) before
    // anything reaches the server.
    Batch(Table& table, const QStringList& columns, const std::vector<std::vector<QVariant>>& rows);
    // LOAD DATA, when the keys it gives can be told; false when the rows are to go as INSERT
    // statements instead.
    bool load();
    void insertStatements();
    // The stored rows, with their keys, join the table after the unit's commit.
    void merge();
    // The journal entry of the stored rows: about, then how many and their first and last keys.
    QByteArray summary(const QByteArray& about) const;

  private:
    // Starts the rows over (a unit run again, or INSERT after a LOAD DATA that did not run).
    void restart();
    // Packs row r as the table will hold it, each value converted once; the key is filled in when
    // the server has given it.
    void pack(size_t r);
    // A stored row as a line of LOAD DATA's default format.
    void appendLine(std::string& out, const PackedRow& row) const;
    // Whether LOAD DATA gives this table's rows consecutive keys; their distance in step.
    bool keysConsecutive(qint64& step) const;
    // A value as a literal of the INSERT statements.
    QByteArray literal(size_t r, size_t i) const;
    FieldType typeOf(int col) const { return table_.fields()[size_t(col)].type; }

    Table& table_;
    Connection& conn_;
    const std::vector<std::vector<QVariant>>& rows_;
    const int n_;            // fields of the table
    std::vector<int> cols_;  // the field of each value of a row
    QStringList names_;      // quoted
    // The values go to the server from the rows as the table will hold them, unless one has a type
    // other than its column's (then as the values themselves, as literals).
    bool plain_ = true;

    RowStore store_;
    std::vector<PackedRow> stored_;
    std::vector<qint64> keys_;

    // Room for packing one row.
    std::vector<std::string_view> cells_;
    std::unique_ptr<bool[]> nulls_;
    std::vector<std::array<char, 8>> numbers_;
    std::vector<std::pair<size_t, size_t>> spans_;
    std::string text_;
    QString converted_;
};

Table::Batch::Batch(Table& table, const QStringList& columns, const std::vector<std::vector<QVariant>>& rows)
    : table_(table),
      conn_(*table.conn_),
      rows_(rows),
      n_(table.fieldCount()),
      cells_(size_t(n_)),
      nulls_(new bool[size_t(n_)]),
      numbers_(size_t(n_)),
      spans_(size_t(n_)) {
    std::vector<int> lengths;
    for (const QString& c : columns) {
        cols_.push_back(table.fieldIndex(c));
        const QString& name = table.fields()[size_t(cols_.back())].name;
        names_ << quoteIdentifier(name);
        const schema::Column* def = schema::findColumn(table.tableName_, name);
        lengths.push_back(def ? def->textLength() : 0);
    }
    plain_ = std::find(cols_.begin(), cols_.end(), table.keyColumn()) == cols_.end();
    for (const auto& row : rows)
        for (size_t i = 0; i < cols_.size() && i < row.size(); ++i) {
            const QVariant& v = row[i];
            if (!v.isValid() || v.isNull()) continue;
            if (typeOf(cols_[i]) != FieldType::Text) {
                plain_ = plain_ && isNumber(v);
                continue;
            }
            plain_ = plain_ && v.typeId() == QMetaType::QString;
            const QString& name = table.fields()[size_t(cols_[i])].name;
            if (auto message = unstorableTextMessage(name, textOf(v, converted_), lengths[i]))
                throw FinalError(*message);
        }
}

void Table::Batch::restart() {
    store_.clear();
    stored_.clear();
    stored_.reserve(rows_.size());
    keys_.clear();
    keys_.reserve(rows_.size());
}

void Table::Batch::pack(size_t r) {
    const auto& row = rows_[r];
    text_.clear();
    for (int c = 0; c < n_; ++c) nulls_[c] = true;
    for (size_t i = 0; i < cols_.size() && i < row.size(); ++i) {
        const QVariant& v = row[i];
        if (!v.isValid() || v.isNull()) continue;
        const size_t c = size_t(cols_[i]);
        nulls_[c] = false;
        switch (typeOf(int(c))) {
            case FieldType::Text: {
                const size_t at = text_.size();
                appendUtf8(text_, textOf(v, converted_));
                spans_[c] = {at, text_.size() - at};
                break;
            }
            case FieldType::Real: {
                const double d = v.toDouble();
                std::memcpy(numbers_[c].data(), &d, 8);
                cells_[c] = std::string_view(numbers_[c].data(), 8);
                break;
            }
            case FieldType::Integer: {
                const qint64 x = v.toLongLong();
                std::memcpy(numbers_[c].data(), &x, 8);
                cells_[c] = std::string_view(numbers_[c].data(), 8);
                break;
            }
        }
    }
    for (int c = 0; c < n_; ++c)
        if (!nulls_[c] && typeOf(c) == FieldType::Text)
            cells_[size_t(c)] =
                std::string_view(text_.data() + spans_[size_t(c)].first, spans_[size_t(c)].second);
    if (const int key = table_.keyColumn(); key >= 0) {
        nulls_[key] = false;
        numbers_[size_t(key)] = {};
        cells_[size_t(key)] = std::string_view(numbers_[size_t(key)].data(), 8);
    }
    stored_.push_back(store_.add(n_, cells_.data(), nulls_.get()));
}

void Table::Batch::appendLine(std::string& out, const PackedRow& row) const {
    for (size_t i = 0; i < cols_.size(); ++i) {
        if (i) out.push_back('\t');
        const int c = cols_[i];
        if (row.isNull(n_, c)) {
            out += "\\N";
            continue;
        }
        const std::string_view v = row.cell(n_, c);
        if (typeOf(c) == FieldType::Text)
            appendLoadField(out, v);
        else
            appendNumberCell(out, typeOf(c), v);
    }
    out.push_back('\n');
}

// InnoDB holds its auto-increment lock to the end of a LOAD DATA statement (unless its lock mode is
// 2, "interleaved"), so the rows get consecutive keys, auto_increment_increment apart, in the order
// of the lines, whatever other sessions insert meanwhile.
bool Table::Batch::keysConsecutive(qint64& step) const {
    step = 0;
    QByteArray engine, lockMode;
    conn_.select(
        "SELECT @@SESSION.auto_increment_increment, (SELECT ENGINE FROM information_schema.TABLES "
        "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = " +
            conn_.quoteString(table_.tableName_) + ")",
        [](const std::vector<FieldDef>&) {},
        [&](const std::string_view* cells, const bool* nulls) {
            if (!nulls[0]) step = PackedRow::integerOf(cells[0]);
            if (!nulls[1]) engine = QByteArray(cells[1].data(), qsizetype(cells[1].size()));
        });
    conn_.select(
        "SHOW GLOBAL VARIABLES LIKE 'innodb_autoinc_lock_mode'", [](const std::vector<FieldDef>&) {},
        [&](const std::string_view* cells, const bool* nulls) {
            if (!nulls[1]) lockMode = QByteArray(cells[1].data(), qsizetype(cells[1].size()));
        });
    const bool consecutive = lockMode == "0" || lockMode == "1";
    return step >= 1 && engine.compare("InnoDB", Qt::CaseInsensitive) == 0 && consecutive;
}

bool Table::Batch::load() {
    restart();
    if (!plain_ || conn_.localDataRefused()) return false;
    qint64 step = 0;
    if (!keysConsecutive(step)) return false;
    static std::atomic<quint64> serial{0};
    const QByteArray name = "zormina-rows-" + QByteArray::number(++serial) + ".txt";
    const QByteArray sql = "LOAD DATA LOCAL INFILE '" + name + "' INTO TABLE " +
                           table_.quotedTable().toUtf8() + " CHARACTER SET utf8mb4 (" +
                           names_.join(u',').toUtf8() + ")";
    // The rows are made, and their sort and places prepared, while the server stores the ones
    // before.
    size_t next = 0;
    const Connection::LocalDataSource source = [&](std::string& out) {
        if (next == rows_.size()) return false;
        pack(next++);
        appendLine(out, stored_.back());
        return next < rows_.size();
    };
    Connection::ExecResult r;
    try {
        r = conn_.loadLocalData(sql, name, source);
    } catch (const DbError& e) {
        if (!Connection::refusesLocalData(e.code())) throw;
        conn_.setLocalDataRefused();
        return false;
    }
    // Every line stored as it stands, or none (the unit is rolled back).
    if (stored_.size() != rows_.size() || r.affectedRows != qint64(rows_.size()) || r.warnings != 0)
        throw DbError(QStringLiteral("A kiszolgáló nem minden sort tárolt el változatlanul."));
    // The first key the statement gave (its OK packet does not carry it).
    qint64 first = 0;
    conn_.select(
        "SELECT LAST_INSERT_ID()", [](const std::vector<FieldDef>&) {},
        [&](const std::string_view* cells, const bool* nulls) {
            if (!nulls[0]) first = PackedRow::integerOf(cells[0]);
        });
    if (first <= 0) throw DbError(QStringLiteral("A tárolt rekordok azonosítói nem olvashatók vissza."));
    for (size_t i = 0; i < rows_.size(); ++i) keys_.push_back(first + qint64(i) * step);
    return true;
}

QByteArray Table::Batch::summary(const QByteArray& about) const {
    QByteArray out = "{" + about;
    if (!about.isEmpty()) out += ',';
    out += "\"tárolt sorok\":" + QByteArray::number(qint64(keys_.size()));
    if (!keys_.empty()) {
        const auto [low, high] = std::minmax_element(keys_.begin(), keys_.end());
        out += ",\"első kulcs\":" + QByteArray::number(*low) + ",\"utolsó kulcs\":" + QByteArray::number(*high);
    }
    return out + '}';
}

QByteArray Table::Batch::literal(size_t r, size_t i) const {
    if (!plain_) return conn_.literal(i < rows_[r].size() ? rows_[r][i] : QVariant());
    const int c = cols_[i];
    if (stored_[r].isNull(n_, c)) return QByteArrayLiteral("NULL");
    const std::string_view v = stored_[r].cell(n_, c);
    if (typeOf(c) == FieldType::Text) return conn_.quoteUtf8(v);
    QByteArray out;
    appendNumberCell(out, typeOf(c), v);
    return out;
}

void Table::Batch::insertStatements() {
    restart();
    for (size_t r = 0; r < rows_.size(); ++r) pack(r);
    const QByteArray head =
        QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table_.quotedTable(), names_.join(u',')).toUtf8();
    // The keys are read back from the server: with an auto_increment_increment other than 1, or
    // rows of other sessions in between, they need not follow each other.
    const bool returning = conn_.supportsInsertReturning();
    // Statements stay well below the server's packet limit.
    constexpr qsizetype kStatementBytes = 1 << 20;
    QByteArray sql = head;
    size_t inStatement = 0;
    auto flush = [&] {
        if (!inStatement) return;
        if (returning) {
            sql += " RETURNING `AZ`";
            conn_.select(
                sql, [](const std::vector<FieldDef>&) {},
                [&](const std::string_view* cells, const bool* nulls) {
                    keys_.push_back(nulls[0] ? 0 : PackedRow::integerOf(cells[0]));
                });
        } else {
            keys_.push_back(conn_.execute(sql).insertId);
        }
        sql = head;
        inStatement = 0;
    };
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (inStatement) sql += ',';
        sql += '(';
        for (size_t i = 0; i < cols_.size(); ++i) {
            if (i) sql += ',';
            sql += literal(r, i);
        }
        sql += ')';
        ++inStatement;
        // Without RETURNING each row goes alone, so that each key is known.
        if (!returning || sql.size() > kStatementBytes) flush();
    }
    flush();
    if (keys_.size() != rows_.size())
        throw DbError(QStringLiteral("A tárolt rekordok azonosítói nem olvashatók vissza."));
}

void Table::Batch::merge() {
    // The keys into the rows (their bytes are this batch's own until the table takes them).
    if (const int key = table_.keyColumn(); key >= 0)
        for (size_t r = 0; r < stored_.size(); ++r)
            std::memcpy(const_cast<char*>(stored_[r].cell(n_, key).data()), &keys_[r], sizeof(qint64));
    struct Pending {
        RowStore store;
        std::vector<PackedRow> rows;
    };
    auto pending = std::make_shared<Pending>(Pending{std::move(store_), std::move(stored_)});
    Table* table = &table_;
    const int n = n_;
    table_.afterUnit(
        [table, pending, n] {
            std::vector<std::string_view> rows;
            rows.reserve(pending->rows.size());
            for (const PackedRow& r : pending->rows) rows.emplace_back(r.bytes(), r.byteSize(n));
            table->mergeStoredRows(rows);
        },
        false);
}

void Table::insertBatch(const QStringList& columns, const std::vector<std::vector<QVariant>>& rows,
                        const QString& kind, const QByteArray& about,
                        const std::function<ErrorAction(const DbError&)>& onError) {
    if (rows.empty()) return;
    if (!active()) throw DbError(QStringLiteral("%1: az adathalmaz nincs megnyitva").arg(objectName()));
    Batch batch(*this, columns, rows);
    conn_->runUnit(
        [&] {
            if (!batch.load()) batch.insertStatements();
            if (journaled()) conn_->journal({tableName_, -1, kind, batch.summary(about)});
        },
        onError);
    batch.merge();
}

}  // namespace zormina
