#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <vector>

class QScreen;
class QWidget;

namespace zormina {

// Where a window's frame lies on a screen: no larger than the available area (the screen less its
// panels), and wholly inside it, moved as little as it takes.
QRect frameInside(const QRect& frame, const QRect& available);

// A frame of the given size in the middle of the available area, and inside it.
QRect frameCentred(const QSize& frame, const QRect& available);

// The screen a window opens on: its parent window's, else the active window's (where the user works),
// else its own.
QScreen* screenForWindow(const QWidget* window);

// The window frame of a top-level window: its own once the window system has framed it, else the one
// the last framed window had (none before that).
QMargins windowFrameMargins(const QWidget* window);

// Fits a top-level window to the available area of a screen (by default the one where the user
// works, see screenForWindow) as it is shown: a window larger than the area is made smaller, one
// whose content cannot shrink that far gets its content into a scroll area (the "WindowScrollArea",
// which follows the focus), and the window is moved inside the area. Fixed-size windows too: they
// keep their size where it fits.
void fitWindowToScreen(QWidget* window, QScreen* screen = nullptr);

// Fits every top-level window of the application as it is shown, and once more when the window
// system has put its frame around it. Installed by the application object.
class WindowScreenFit : public QObject {
    Q_OBJECT
public:
    explicit WindowScreenFit(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Windows shown but not yet seen framed.
    std::vector<QPointer<QWidget>> unframed_;
};

}  // namespace zormina
