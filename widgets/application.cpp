#include "application.h"

#include <QDialog>
#include <QTimer>

#include "dialogs.h"
#include "errors.h"
#include "screen_fit.h"

namespace zormina {

namespace {

// A closed window gives back what the window system holds for it (its native window and the image
// it is painted into, a few megabytes each); it gets them anew when it is shown again. The program
// keeps its windows, with their state, from their first opening on.
class ClosedWindowRelease : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && !event->spontaneous() && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && qobject_cast<QDialog*>(w))
                // Once the close is over; not when it was shown again meanwhile, nor while a window
                // of its own holds its native window (its place over this one).
                QTimer::singleShot(0, w, [w] {
                    if (w->isVisible() || !w->windowHandle()) return;
                    for (const QWidget* child : w->findChildren<QWidget*>())
                        if (child->isWindow() && child->windowHandle()) return;
                    Native::release(w);
                });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    struct Native : QWidget {
        static void release(QWidget* w) { (w->*(&Native::destroy))(true, false); }
    };
};

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    installEventFilter(new WindowScreenFit(this));
    installEventFilter(new ClosedWindowRelease(this));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const OutcomeUnknownError&) {
        dialogs().error(OutcomeUnknownError::message());
    } catch (const AbortError&) {
    } catch (const DbError& e) {
        dialogs().error(e.message());
    } catch (const std::exception& e) {
        dialogs().error(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

}  // namespace zormina
