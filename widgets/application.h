#pragma once

#include <QApplication>

namespace zormina {

// The application object: an error that escapes an event handler ends that action with the default
// error box (an abort ends it silently), and the program goes on. Every window fits the screen it
// opens on (see WindowScreenFit).
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace zormina
