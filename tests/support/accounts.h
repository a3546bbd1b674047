#pragma once

#include <QString>
#include <QStringList>

#include "testdb.h"

namespace zormina::test {

// The three accounts of the README's section for the database administrator, made on the test
// server for one test's database by the README's own GRANT statements (the database's name, the
// account names and the password put in), and removed again.
class Accounts {
public:
    enum Role { Administrator, Clerk, Reader };
    explicit Accounts(TestDb& db);
    ~Accounts();
    Accounts(const Accounts&) = delete;
    Accounts& operator=(const Accounts&) = delete;

    QString user(Role role) const { return users_.value(role); }
    QString password() const { return QStringLiteral("Jelszo-123"); }

private:
    TestDb& db_;
    QStringList users_;
};

}  // namespace zormina::test
