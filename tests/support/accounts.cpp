/*
 * Creates three database accounts for a test by running the README's own SQL block, after swapping
 * in the test's database name, account names and password. A test of the accounts therefore
 * exercises the grants as they are documented. The TestDb passed in runs both the setup and the
 * final DROP USER statements, so it must outlive this object.
 */
#include "accounts.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <atomic>

namespace zormina::test {

namespace {

// The README's SQL block of the roles, as the administrator would run it.
QString readmeGrants() {
    QFile f(qEnvironmentVariable("ZORMINA_SOURCE_DIR") + QStringLiteral("/README.md"));
    if (!f.open(QIODevice::ReadOnly)) qFatal("README.md not found");
    const QString text = QString::fromUtf8(f.readAll());
    const qsizetype at = text.indexOf(QStringLiteral("CREATE USER 'rendszergazda'"));
    if (at < 0) qFatal("README.md: no section of the roles");
    // The opening fence is searched backwards from the CREATE USER text and the closing one
    // forwards; the 6 below skips the characters of the opening fence itself.
    const qsizetype start = text.lastIndexOf(QStringLiteral("```sql"), at);
    const qsizetype end = text.indexOf(QStringLiteral("```"), at);
    return text.mid(start + 6, end - start - 6);
}

std::atomic<int> counter{0};

}  // namespace

Accounts::Accounts(TestDb& db) : db_(db) {
    // The process id keeps parallel test processes apart, the counter objects within one process:
    // olvaso_4711_0, then olvaso_4711_1.
    const QString suffix = QStringLiteral("_%1_%2").arg(QCoreApplication::applicationPid()).arg(counter.fetch_add(1));
    // The order must match enum Role, whose values user() uses as indexes.
    users_ = {QStringLiteral("rendszergazda") + suffix, QStringLiteral("ugyintezo") + suffix, QStringLiteral("olvaso") + suffix};
    QString sql = readmeGrants();
    sql.replace(QStringLiteral("`zormina`"), QStringLiteral("`%1`").arg(db.name()));
    sql.replace(QStringLiteral("'rendszergazda'"), QStringLiteral("'%1'").arg(users_[0]));
    sql.replace(QStringLiteral("'ugyintezo'"), QStringLiteral("'%1'").arg(users_[1]));
    sql.replace(QStringLiteral("'olvaso'"), QStringLiteral("'%1'").arg(users_[2]));
    sql.replace(QStringLiteral("'change-me'"), QStringLiteral("'%1'").arg(password()));
    // Comments go before the split, because a semicolon inside one would cut a statement in two.
    sql.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    for (const QString& statement : sql.split(u';')) {
        if (statement.trimmed().isEmpty()) continue;
        db.run(statement.trimmed());
    }
}

Accounts::~Accounts() {
    for (const QString& u : users_) db_.run(QStringLiteral("DROP USER IF EXISTS '%1'@'%'").arg(u));
}

}  // namespace zormina::test
