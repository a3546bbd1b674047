#include "application.h"

#include "dialogs.h"
#include "errors.h"
#include "screen_fit.h"

namespace zormina {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    installEventFilter(new WindowScreenFit(this));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const AbortError&) {
    } catch (const DbError& e) {
        dialogs().error(e.message());
    } catch (const std::exception& e) {
        dialogs().error(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

}  // namespace zormina
