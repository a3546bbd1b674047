#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <string_view>
#include <vector>

#include "dataset.h"

struct st_mysql;

namespace zormina {

// The connection to the MySQL/MariaDB server. The client talks UTF-8; the server stores latin2.
class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(const QString& name, QObject* parent = nullptr);
    ~Connection() override;

    QString server;
    int port = 3306;
    QString username;
    QString password;
    QString database;  // empty: no default database
    // Seconds a statement waits for a lock held by another workstation before it fails.
    int lockWaitTimeout = 10;
    int connectTimeout = 10;

    void connect();  // throws DbError
    void disconnect();
    bool connected() const;
    void setConnected(bool on) { on ? connect() : disconnect(); }

    QSqlDatabase db() const;
    st_mysql* handle() const;

    // Runs one statement that returns no rows.
    void exec(const QString& sql);
    // A string literal escaped by the server's rules, with its quotes.
    QByteArray quoteString(const QString& value) const;
    // A value as SQL text: NULL, a number, or an escaped string literal.
    QByteArray literal(const QVariant& value) const;
    // Replaces the :name parameters of sql (outside literals, identifiers and comments) by literals.
    QByteArray expand(const QString& sql, const QVariantMap& params) const;

    // Runs sql and streams its result: header(fields) once, then row(cells, nulls) per row.
    // Returns false when the statement has no result set.
    bool select(const QByteArray& sql, const std::function<void(const std::vector<FieldDef>&)>& header,
                const std::function<void(const std::string_view*, const bool*)>& row);

signals:
    void afterConnect();
    void afterDisconnect();

private:
    [[noreturn]] void fail(const QString& context) const;
    QString name_;
};

// A table read whole into memory; changes are written back by its key field AZ.
class Table : public Dataset {
    Q_OBJECT
public:
    Table(Connection* connection, const QString& tableName, const QStringList& sortFields,
          QObject* parent = nullptr);
    QString tableName() const { return tableName_; }
    Connection* connection() const { return conn_; }

    // Stores many new rows at once: multi-row INSERTs inside one transaction, so that either every
    // row is stored or (on a refusal, thrown as DbError) none. columns name the values of each row;
    // the other fields stay NULL. The stored rows join the open table in one pass.
    void insertBatch(const QStringList& columns, const std::vector<std::vector<QVariant>>& rows);

protected:
    void readRows() override;
    qint64 writeInsert(const std::vector<QVariant>& values, const std::vector<bool>& changed) override;
    void writeUpdate(qint64 key, const std::vector<QVariant>& values, const std::vector<bool>& changed) override;
    void writeDelete(qint64 key) override;
    void checkEditable(qint64 key) override;

private:
    QString quotedTable() const;
    Connection* conn_;
    QString tableName_;
};

// A read-only result of a statement with :name parameters; the statement is set before opening.
class Query : public Dataset {
    Q_OBJECT
public:
    explicit Query(Connection* connection, QObject* parent = nullptr);
    void clearSql() { sql_.clear(); params_.clear(); }
    void addSql(const QString& line) { sql_ << line; }
    void setSql(const QString& text) { sql_ = QStringList{text}; params_.clear(); }
    QString sql() const { return sql_.join(u'\n'); }
    void bindValue(const QString& name, const QVariant& value) { params_[name] = value; }
    // Runs the statement; opens the result when there is one.
    void execute();
    Connection* connection() const { return conn_; }

protected:
    void readRows() override;
    qint64 writeInsert(const std::vector<QVariant>&, const std::vector<bool>&) override;
    void writeUpdate(qint64, const std::vector<QVariant>&, const std::vector<bool>&) override;
    void writeDelete(qint64) override;
    bool canModify() const override { return false; }

private:
    Connection* conn_;
    QStringList sql_;
    QVariantMap params_;
    bool executing_ = false;
    bool noResult_ = false;
};

// A statement without result (DDL, INSERT, UPDATE) with :name parameters.
class SqlCommand : public QObject {
    Q_OBJECT
public:
    explicit SqlCommand(Connection* connection, QObject* parent = nullptr);
    void clearSql() { sql_.clear(); params_.clear(); }
    void addSql(const QString& line) { sql_ << line; }
    void setSql(const QString& text) { sql_ = QStringList{text}; params_.clear(); }
    QString sql() const { return sql_.join(u'\n'); }
    void bindValue(const QString& name, const QVariant& value) { params_[name] = value; }
    void execute();  // throws DbError

private:
    Connection* conn_;
    QStringList sql_;
    QVariantMap params_;
};

// `name` with inner back-quotes doubled.
QString quoteIdentifier(const QString& name);

}  // namespace zormina
