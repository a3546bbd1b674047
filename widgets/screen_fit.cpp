#include "screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace zormina {

QRect frameInside(const QRect& frame, const QRect& available) {
    if (!available.isValid()) return frame;
    QRect r(frame.topLeft(), frame.size().boundedTo(available.size()));
    r.moveLeft(std::clamp(r.left(), available.left(), available.left() + available.width() - r.width()));
    r.moveTop(std::clamp(r.top(), available.top(), available.top() + available.height() - r.height()));
    return r;
}

QRect frameCentred(const QSize& frame, const QRect& available) {
    QRect r(QPoint(), frame.boundedTo(available.size()));
    r.moveTo(available.left() + (available.width() - r.width()) / 2,
             available.top() + (available.height() - r.height()) / 2);
    return frameInside(r, available);
}

QScreen* screenForWindow(const QWidget* window) {
    if (const QWidget* parent = window->parentWidget())
        if (QScreen* s = parent->window()->screen()) return s;
    if (const QWidget* active = QApplication::activeWindow();
        active && active != window && active->isVisible())
        if (QScreen* s = active->screen()) return s;
    if (QScreen* s = window->screen()) return s;
    return QGuiApplication::primaryScreen();
}

namespace {
// The frame the window system put around the last window it framed.
QMargins& lastFrame() {
    static QMargins m;
    return m;
}
}  // namespace

QMargins windowFrameMargins(const QWidget* window) {
    if (window->windowFlags() & Qt::FramelessWindowHint) return {};
    if (const QWindow* handle = window->windowHandle()) {
        const QMargins m = handle->frameMargins();
        if (!m.isNull()) return lastFrame() = m;
    }
    return lastFrame();
}

namespace {

// The content of a window too large for its screen. It has no stop of its own for Tab, and shows
// whatever takes the focus.
class WindowScrollArea : public QScrollArea {
public:
    explicit WindowScrollArea(QWidget* parent) : QScrollArea(parent) {
        setObjectName(QStringLiteral("WindowScrollArea"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setFocusPolicy(Qt::NoFocus);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now && widget() && widget()->isAncestorOf(now)) ensureWidgetVisible(now);
        });
    }
};

// The least size a window's content can take: its layout's (the size it fixes, for a layout that
// fixes the window's size), whatever least or fixed size the window was given besides.
QSize leastSize(const QWidget* w) {
    if (const QLayout* l = w->layout())
        return l->sizeConstraint() == QLayout::SetFixedSize ? l->totalSizeHint() : l->totalMinimumSize();
    return w->minimumSizeHint().expandedTo(QSize(0, 0));
}

bool hasScrollArea(const QWidget* w) {
    return w->findChild<WindowScrollArea*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

// Puts the window's content into a scroll area, where it keeps its least size.
void scrollContent(QWidget* w) {
    if (hasScrollArea(w)) return;
    QWidget* focus = w->focusWidget();
    if (auto* main = qobject_cast<QMainWindow*>(w)) {
        QWidget* central = main->centralWidget();
        if (!central) return;
        auto* area = new WindowScrollArea(main);
        main->takeCentralWidget();
        area->setWidget(central);
        main->setCentralWidget(area);
        central->show();
    } else {
        QLayout* layout = w->layout();
        if (!layout) return;
        auto* content = new QWidget(w);
        content->setObjectName(QStringLiteral("WindowContent"));
        content->setLayout(layout);  // takes the layout and its controls from the window
        auto* area = new WindowScrollArea(w);
        area->setWidget(content);
        auto* outer = new QVBoxLayout(w);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(area);
        area->show();
    }
    if (QLayout* l = w->layout()) l->activate();
    if (focus) focus->setFocus(Qt::OtherFocusReason);
}

bool isFitted(const QWidget* w) {
    switch (w->windowType()) {
        case Qt::Window:
        case Qt::Dialog:
        case Qt::Sheet:
        case Qt::Tool:
            return true;
        default:
            return false;
    }
}

}  // namespace

void fitWindowToScreen(QWidget* w, QScreen* screen) {
    if (!w->isWindow() ||
        (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    if (!screen) screen = screenForWindow(w);
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = windowFrameMargins(w);
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    if (room.isEmpty()) return;

    const bool fixed = w->minimumSize() == w->maximumSize();
    const QSize least = leastSize(w);
    QSize size = w->size();
    if (least.width() > room.width() || least.height() > room.height()) {
        scrollContent(w);
        // The scroll bar of one direction takes room from the other.
        const int bar = w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
        if (least.height() > room.height()) size.rwidth() += bar;
        if (least.width() > room.width()) size.rheight() += bar;
    }
    size = size.boundedTo(room);
    if (size != w->size()) {
        // A fixed-size window keeps a fixed size, the one that fits.
        if (fixed) {
            w->setMinimumSize(size);
            w->setMaximumSize(size);
        } else if (w->minimumWidth() > size.width() || w->minimumHeight() > size.height()) {
            w->setMinimumSize(w->minimumSize().boundedTo(size));
        }
        w->resize(size);
    }

    // A window not placed yet comes over its parent window, or to the middle of the screen. A window
    // placed already stays where it is when that is on this screen, moved inside as little as it
    // takes, else it comes to the middle.
    const QSize frameSize = size.grownBy(frame);
    const QRect now(w->pos(), frameSize);
    QRect target;
    if (w->testAttribute(Qt::WA_Moved) && screen->geometry().contains(now.center())) {
        target = frameInside(now, available);
    } else if (const QWidget* parent = w->parentWidget()) {
        QRect over(QPoint(), frameSize);
        over.moveCenter(parent->window()->frameGeometry().center());
        target = frameInside(over, available);
    } else {
        target = frameCentred(frameSize, available);
    }
    // Placed here once, a window is not placed again by the toolkit (a dialog would be, over its
    // parent, on the screen under the mouse).
    if (target.topLeft() != w->pos() || !w->testAttribute(Qt::WA_Moved)) w->move(target.topLeft());
}

WindowScreenFit::WindowScreenFit(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("WindowScreenFit"));
}

bool WindowScreenFit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && isFitted(w)) {
            fitWindowToScreen(w);
            unframed_.erase(std::remove(unframed_.begin(), unframed_.end(), w), unframed_.end());
            unframed_.emplace_back(w);
        }
    } else if (event->type() == QEvent::Expose && !unframed_.empty()) {
        // Exposed, the window has its frame: fitted again with it, on the screen it is on.
        if (auto* window = qobject_cast<QWindow*>(watched); window && window->isExposed()) {
            for (auto it = unframed_.begin(); it != unframed_.end();) {
                if (!*it) {
                    it = unframed_.erase(it);
                } else if ((*it)->windowHandle() == window) {
                    QPointer<QWidget> w = *it;
                    unframed_.erase(it);
                    if (w->isVisible()) fitWindowToScreen(w, w->screen());
                    break;
                } else {
                    ++it;
                }
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zormina
