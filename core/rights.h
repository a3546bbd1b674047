#pragma once

#include <QString>

namespace zormina {

// What the server says when the account may not do something. The program works under accounts
// that may do less than everything (a reader, a clerk): such a refusal is told in Hungarian, and is
// never offered for another try, since only the administrator can change it.

// Whether a server error code refuses a statement for the account's rights, or because the server
// takes no writes at all.
bool isRightsRefusal(int code);

// The message of such a refusal: what the account (username) may not do, from the server's own
// message, and the advice to ask the database's administrator.
QString rightsMessage(int code, const QString& serverMessage, const QString& username);

}  // namespace zormina
