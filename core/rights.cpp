/*
 * Recognises the server errors that mean a missing right or a read-only server, and words them in
 * Hungarian for the user. rightsMessage chooses the sentence by error code; for a refused table or
 * column it picks the command and table out of the server's English text, cleans the name with
 * tableOf and lets deniedCommand phrase the action. Text that does not fit the expected pattern
 * gets a general sentence, so a server answering in another language still yields a usable
 * message.
 */
#include "rights.h"

#include <QRegularExpression>

namespace zormina {

namespace {

constexpr int kDatabaseAccessDenied = 1044;  // ER_DBACCESS_DENIED_ERROR
constexpr int kTableAccessDenied = 1142;     // ER_TABLEACCESS_DENIED_ERROR
constexpr int kColumnAccessDenied = 1143;    // ER_COLUMNACCESS_DENIED_ERROR
constexpr int kSpecificAccessDenied = 1227;  // ER_SPECIFIC_ACCESS_DENIED_ERROR
constexpr int kRoutineAccessDenied = 1370;   // ER_PROCACCESS_DENIED_ERROR
constexpr int kReadOnlyServer = 1290;        // ER_OPTION_PREVENTS_STATEMENT (--read-only)
constexpr int kReadOnlyTransaction = 1792;   // ER_CANT_EXECUTE_IN_READ_ONLY_TRANSACTION

// The table a refusal names: `db`.`table`, 'table' or table; the last part.
QString tableOf(const QString& text) {
    // `db`.`t` is cut after the last "`.`", leaving "t`", and the quote removal makes it t. A name
    // without backquotes around the dot, such as db.t, stays whole.
    QString t = text.trimmed();
    const qsizetype dot = t.lastIndexOf(QLatin1String("`.`"));
    if (dot >= 0) t = t.mid(dot + 2);
    t.remove(u'`');
    t.remove(u'\'');
    return t;
}

// What a command that was refused would have done, as "nem ..." continues it.
QString deniedCommand(const QString& command, const QString& table) {
    // Each fragment must read on after "nem", and the verb form changes with whether a table is
    // named. The whole command is compared, so CREATE VIEW does not count as CREATE and reaches
    // the last line.
    const QString c = command.trimmed().toUpper();
    const QString of = table.isEmpty() ? QString() : QStringLiteral("a(z) %1 ").arg(table);
    if (c == QLatin1String("SELECT")) return QStringLiteral("olvashatja %1adatait").arg(table.isEmpty() ? QString() : QStringLiteral("a(z) %1 tábla ").arg(table));
    if (c == QLatin1String("INSERT"))
        return table.isEmpty() ? QStringLiteral("vehet fel új adatot") : QStringLiteral("vehet fel új adatot a(z) %1 táblába").arg(table);
    if (c == QLatin1String("UPDATE"))
        return table.isEmpty() ? QStringLiteral("módosíthat adatot") : QStringLiteral("módosíthatja a(z) %1 tábla adatait").arg(table);
    if (c == QLatin1String("DELETE"))
        return table.isEmpty() ? QStringLiteral("törölhet adatot") : QStringLiteral("törölhet a(z) %1 táblából").arg(table);
    if (c == QLatin1String("CREATE"))
        return table.isEmpty() ? QStringLiteral("hozhat létre táblát") : QStringLiteral("hozhatja létre a(z) %1 táblát").arg(table);
    if (c == QLatin1String("DROP") || c == QLatin1String("ALTER") || c == QLatin1String("INDEX"))
        return QStringLiteral("változtathatja meg %1tábla szerkezetét").arg(of);
    // trimmed removes the space left at the end when no table is known.
    return QStringLiteral("hajthat végre %1 utasítást %2").arg(c, table.isEmpty() ? QString() : QStringLiteral("a(z) %1 táblán").arg(table)).trimmed();
}

}  // namespace

// A code added here also needs a look at rightsMessage, where one without a case of its own gets
// the general sentence.
bool isRightsRefusal(int code) {
    switch (code) {
        case kDatabaseAccessDenied:
        case kTableAccessDenied:
        case kColumnAccessDenied:
        case kSpecificAccessDenied:
        case kRoutineAccessDenied:
        case kReadOnlyServer:
        case kReadOnlyTransaction:
            return true;
        default:
            return false;
    }
}

QString rightsMessage(int code, const QString& serverMessage, const QString& username) {
    const QString account = QStringLiteral("A(z) „%1” felhasználó").arg(username);
    const QString ask = QStringLiteral(
        "Ehhez a művelethez a felhasználónak nincs joga; kérje meg az adatbázis rendszergazdáját, hogy adja "
        "meg a szükséges jogot, vagy dolgozzon olyan felhasználóval, amelynek megvan !");
    QString what;
    switch (code) {
        case kTableAccessDenied:
        case kColumnAccessDenied: {
            // "INSERT command denied to user 'u'@'h' for table `db`.`t`" (for a column: "... for column
            // 'c' in table 't'").
            static const QRegularExpression re(
                QStringLiteral("^\\s*([A-Z][A-Z ]*?) command denied to user .*? (?:for table|in table) (.+)$"),
                QRegularExpression::CaseInsensitiveOption);
            // For "SELECT command denied to user 'u'@'h' for column 'c' in table 't'" the captures
            // are SELECT and 't' with its quotes, which tableOf removes.
            const auto m = re.match(serverMessage);
            // Both values go in with one arg call, so a "%2" inside the user name is not taken for
            // a placeholder.
            what = m.hasMatch() ? QStringLiteral("%1 nem %2 !").arg(account, deniedCommand(m.captured(1), tableOf(m.captured(2))))
                                : QStringLiteral("%1 nem végezheti el ezt a műveletet !").arg(account);
            break;
        }
        case kDatabaseAccessDenied: {
            static const QRegularExpression re(QStringLiteral("to database '(.*)'\\s*$"));
            // The capture runs to the last quote at the end of the text, so a quote inside the
            // database name is kept.
            const auto m = re.match(serverMessage);
            what = m.hasMatch() ? QStringLiteral("%1 nem férhet hozzá a(z) „%2” adatbázishoz ehhez a művelethez !").arg(account, m.captured(1))
                                : QStringLiteral("%1 nem férhet hozzá az adatbázishoz ehhez a művelethez !").arg(account);
            break;
        }
        case kReadOnlyServer:
        case kReadOnlyTransaction:
            what = QStringLiteral("Az adatbázis-kiszolgáló most csak olvasásra használható, adatot nem tárol !");
            // Returns early, so that neither the advice to ask for a right nor the server's text
            // is added.
            return what + u'\n' + QStringLiteral("Kérje meg az adatbázis rendszergazdáját, hogy tegye újra írhatóvá !");
        // Reached by the specific and routine refusals, whose server text is not parsed.
        default:
            what = QStringLiteral("%1 nem végezheti el ezt a műveletet !").arg(account);
            break;
    }
    // The server's own text follows in parentheses, keeping details that the Hungarian sentence
    // leaves out, such as the column.
    return what + u'\n' + ask + QStringLiteral("\n(%1)").arg(serverMessage);
}

}  // namespace zormina
