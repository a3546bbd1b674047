/*
 * Gives a test a database of its own on a server described by a settings file, and drives widgets
 * with keys as a user would. TestDb creates its database through an administrator connection
 * shared by port and drops it in its destructor. In between, run, scalar and column use one
 * connection that other() opens on first use. A failed connection, or a failed statement in run,
 * ends the process through qFatal.
 */
#include "testdb.h"

#include <QApplication>
#include <QAtomicInt>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <stdexcept>

#include "connection.h"
#include "schema.h"

namespace zormina::test {

namespace {

// Reads KEY=value lines from the file that the variable names; a line without an equals sign is
// skipped, and only the first one splits, so a value may contain more.
TestServer readServer(const char* variable) {
    TestServer t;
    const QString path = qEnvironmentVariable(variable);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) qFatal("test database settings not readable (%s): %s", variable, qPrintable(path));
    t.folder = QFileInfo(path).absolutePath();
    for (const QByteArray& line : f.readAll().split('\n')) {
        int eq = line.indexOf('=');
        if (eq < 0) continue;
        QByteArray k = line.left(eq), v = line.mid(eq + 1).trimmed();
        if (k == "ZORMINA_DB_HOST") t.host = QString::fromUtf8(v);
        if (k == "ZORMINA_DB_PORT") t.port = v.toInt();
        if (k == "ZORMINA_DB_USER") t.user = QString::fromUtf8(v);
        if (k == "ZORMINA_DB_PASSWORD") t.password = QString::fromUtf8(v);
        if (k == "ZORMINA_DB_SOCKET") t.socket = QString::fromUtf8(v);
        if (k == "ZORMINA_DB_PORTS")
            for (const QByteArray& p : v.split(',')) t.ports << p.toInt();
    }
    // Without a list of ports the single port becomes node 0.
    if (t.ports.isEmpty()) t.ports << t.port;
    return t;
}

}  // namespace

// Read at the first call and kept for the whole run; cluster() has its own variable, which is read
// only once it is called.
const TestServer& TestServer::get() {
    static const TestServer s = readServer("ZORMINA_TEST_DB_ENV");
    return s;
}

const TestServer& TestServer::cluster() {
    static const TestServer s = readServer("ZORMINA_TEST_GALERA_ENV");
    return s;
}

namespace {
QAtomicInt counter;

// A connection already open comes back as it is, so database and lockWait count only for the call
// that opens it.
QSqlDatabase open(const TestServer& s, const QString& connName, const QString& database, int lockWait) {
    QSqlDatabase db = QSqlDatabase::contains(connName) ? QSqlDatabase::database(connName, false)
                                                       : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connName);
    if (db.isOpen()) return db;
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setUserName(s.user);
    db.setPassword(s.password);
    db.setDatabaseName(database);
    if (!db.open()) qFatal("test connection failed: %s", qPrintable(db.lastError().text()));
    QSqlQuery q(db);
    q.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1, lock_wait_timeout = %1").arg(lockWait));
    // What the test reads includes every write the cluster committed before, on any node.
    if (s.isCluster()) q.exec(QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
    return db;
}

QString adminName(const TestServer& s) { return QStringLiteral("testdb_admin_%1").arg(s.port); }
}  // namespace

TestDb::TestDb(const QString& prefix, const TestServer& server) : server_(server) {
    // The process number keeps test programs running side by side apart, and the counter the
    // databases of one program: prefix t in process 4242 gives t_4242_0, then t_4242_1.
    name_ = QStringLiteral("%1_%2_%3").arg(prefix).arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddRelaxed(1));
    connName_ = QStringLiteral("testdb_") + name_;
    QSqlDatabase admin = open(server_, adminName(server_), QString(), 5);
    QSqlQuery q(admin);
    if (!q.exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET latin2 COLLATE latin2_hungarian_ci").arg(quoteIdentifier(name_))))
        qFatal("create database failed: %s", qPrintable(q.lastError().text()));
}

TestDb::~TestDb() {
    // The handle must be gone before removeDatabase, which warns about connections still in use;
    // the inner braces end its life in time.
    if (QSqlDatabase::contains(connName_)) {
        { QSqlDatabase::database(connName_, false).close(); }
        QSqlDatabase::removeDatabase(connName_);
    }
    QSqlDatabase admin = open(server_, adminName(server_), QString(), 5);
    QSqlQuery q(admin);
    q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(quoteIdentifier(name_)));
}

void TestDb::configure(Connection& c, bool withDatabase, int node) const {
    const auto& s = server_;
    c.server = s.host;
    // With ports 3307 and 3308, node 1 gives 3308; a node outside the list falls back to the
    // server's own port.
    c.port = s.ports.value(node, s.port);
    c.username = s.user;
    c.password = s.password;
    c.database = withDatabase ? name_ : QString();
    c.lockWaitTimeout = 1;
}

void TestDb::createSchema() {
    for (const auto& t : schema::tables()) run(schema::createTableSql(t));
}

QSqlDatabase TestDb::other(int lockWaitSeconds) { return open(server_, connName_, name_, lockWaitSeconds); }

QSqlQuery TestDb::run(const QString& sql, const QVariantList& binds) {
    QSqlQuery q(other());
    if (binds.isEmpty()) {
        if (!q.exec(sql)) qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    } else {
        q.prepare(sql);
        for (const auto& b : binds) q.addBindValue(b);
        if (!q.exec()) qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    return q;
}

QVariant TestDb::scalar(const QString& sql, const QVariantList& binds) {
    QSqlQuery q = run(sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

// NULL comes out as a marker text, so that a test can tell it from an empty string.
QStringList TestDb::column(const QString& sql, const QVariantList& binds) {
    QSqlQuery q = run(sql, binds);
    QStringList l;
    while (q.next()) l << (q.value(0).isNull() ? QStringLiteral("<NULL>") : q.value(0).toString());
    return l;
}

ScriptedDialogsScope::ScriptedDialogsScope() : ScriptedDialogsScope(std::make_unique<ScriptedDialogs>()) {}

ScriptedDialogsScope::ScriptedDialogsScope(std::unique_ptr<ScriptedDialogs> dialogs) {
    // Taken before the move, which leaves dialogs empty; from then on the scope holds d_ without
    // owning the object.
    d_ = dialogs.get();
    previous_ = setDialogs(std::move(dialogs));
}

// Puts back what setDialogs returned at the start, so nested scopes have to end in reverse order.
ScriptedDialogsScope::~ScriptedDialogsScope() { setDialogs(std::move(previous_)); }

// Characters outside ASCII (ő, é, €, an emoji) arrive as key events that carry their text, as an
// input method delivers them.
void typeKeys(QWidget* w, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch.unicode() < 0x80) {
            QTest::keyClick(w, ch.toLatin1());
            continue;
        }
        // A character outside the basic plane comes whole, both halves in one event.
        const qsizetype n = ch.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString typed = text.mid(i, n);
        // An emoji fills two QChars: in a text of size 3 with the emoji at 1, n is 2, i becomes 2
        // and the loop ends at 3.
        i += n - 1;
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, typed, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, typed, Qt::NoModifier);
    }
}

// Replaces what the field holds; an empty text only clears it. The closing Tab moves the focus on,
// so that work done on leaving a field takes place. A combo box that is not editable selects the
// matching entry instead, and any other widget gets only the focus and the Tab.
void typeInto(QWidget* w, const QString& text) {
    w->setFocus(Qt::TabFocusReason);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->selectAll();
        e->del();
        typeKeys(e, text);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->isEditable()) {
            c->lineEdit()->selectAll();
            c->lineEdit()->del();
            typeKeys(c->lineEdit(), text);
        } else {
            c->setCurrentText(text);
        }
    }
    QTest::keyClick(w, Qt::Key_Tab);
}

void pasteInto(QWidget* w, const QString& text) {
    w->setFocus(Qt::TabFocusReason);
    auto* e = qobject_cast<QLineEdit*>(w);
    // lineEdit() is null for a combo box that is not editable, so such a box ends in qFatal like a
    // widget without a line of text.
    if (auto* c = qobject_cast<QComboBox*>(w)) e = c->lineEdit();
    if (!e) qFatal("pasteInto: %s holds no line of text", qPrintable(w->objectName()));
    QApplication::clipboard()->setText(text);
    e->selectAll();
    QTest::keySequence(e, QKeySequence::Paste);
    QTest::keyClick(w, Qt::Key_Tab);
}

}  // namespace zormina::test
