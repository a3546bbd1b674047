/*
 * Turns the standard exceptions a handler throws into an error box, or into silence for a plain
 * abort, and reports either as false.
 */
#include "errors.h"

#include "prompts.h"

namespace zormina {

DbError::DbError(const QString& message, int code)
    : std::runtime_error(message.toStdString()), message_(message), code_(code) {}

QString OutcomeUnknownError::message() {
    return QStringLiteral(
        "Nem állapítható meg, hogy az adatok tárolódtak-e, mert az adatbázis-kiszolgáló nem érhető el. "
        "Amikor újra elérhető, nézze meg, megvannak-e, mielőtt újra tárolná őket !");
}

bool runGuarded(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const OutcomeUnknownError&) {
        // Caught ahead of its base class AbortError, whose empty handler would otherwise swallow
        // the warning that the data may be stored.
        prompts().error(OutcomeUnknownError::message());
    } catch (const AbortError&) {
    } catch (const DbError& e) {
        prompts().error(e.message());
    } catch (const std::exception& e) {
        prompts().error(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

}  // namespace zormina
