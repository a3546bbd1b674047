#include "errors.h"

#include "dialogs.h"

namespace zormina {

DbError::DbError(const QString& message, int code)
    : std::runtime_error(message.toStdString()), message_(message), code_(code) {}

bool runGuarded(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const AbortError&) {
    } catch (const DbError& e) {
        dialogs().error(e.message());
    } catch (const std::exception& e) {
        dialogs().error(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

}  // namespace zormina
