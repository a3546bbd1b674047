#include "errors.h"

#include "prompts.h"

namespace zormina {

DbError::DbError(const QString& message, int code)
    : std::runtime_error(message.toStdString()), message_(message), code_(code) {}

bool runGuarded(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const AbortError&) {
    } catch (const DbError& e) {
        prompts().error(e.message());
    } catch (const std::exception& e) {
        prompts().error(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

}  // namespace zormina
