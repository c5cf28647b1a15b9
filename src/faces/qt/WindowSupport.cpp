#include "faces/qt/WindowSupport.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace pondrel::qt {

namespace {

// A window moved before it is shown is placed by Qt with its frame's corner at the point only when
// it already knows how wide the frame is; until a window manager has framed the window it does
// not, and puts the contents' corner there instead. Under a window manager that draws a title bar
// the window then opened a bar's height (and a border's width) away from where it was left, and
// the next save stored that, so it crept across the screen run after run. This watches the window
// until it is framed, then moves it once more, now that the frame is known, so that the frame's
// corner is where it was asked to be. Without a window manager there is no frame and nothing to
// do.
class FramePlacer final : public QObject {
public:
    FramePlacer(QWidget& window, QPoint corner) : QObject(&window), window_(window), corner_(corner)
    {
        window.installEventFilter(this);
        // Qt sends no event when only the frame appears around a window that stays where it is: the
        // window is looked at every 20 ms once shown, for two seconds at most.
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (++looks_ > 100)
                finish();
            else
                placeOnceFramed();
        });
    }

    // Where the window is on its way to, while it waits for its frame.
    std::optional<QPoint> pendingCorner() const { return finished_ ? std::nullopt : std::optional<QPoint>(corner_); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            timer_.start();
        if (event->type() == QEvent::Show || event->type() == QEvent::Move)
            placeOnceFramed();
        return false;
    }

private:
    void placeOnceFramed()
    {
        if (!window_.isVisible() || window_.pos() == window_.geometry().topLeft())
            return;
        // The move takes effect when the window system confirms it; until then the window still
        // counts as on its way.
        if (window_.pos() == corner_) {
            finish();
        } else if (!moved_) {
            moved_ = true;
            window_.move(corner_);
        }
    }

    void finish()
    {
        finished_ = true;
        timer_.stop();
        window_.removeEventFilter(this);
        deleteLater();
    }

    QWidget& window_;
    QPoint corner_;
    QTimer timer_;
    int looks_ = 0;
    bool moved_ = false;
    bool finished_ = false;
};

}  // namespace

QString toQString(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string toStdString(const QString& text)
{
    return text.toStdString();
}

void moveToSavedPosition(QWidget& window, const std::optional<WindowPosition>& position)
{
    if (!position)
        return;
    window.move(position->left, position->top);
    if (!window.isVisible())
        new FramePlacer(window, QPoint(position->left, position->top));
}

WindowPosition windowPosition(const QWidget& window)
{
    // For a top-level window pos() is the frame's corner, the same point move() places.
    // A window still waiting for its frame is stored where it is going, not where it stands.
    for (const QObject* child : window.children()) {
        const auto* placer = dynamic_cast<const FramePlacer*>(child);
        if (const auto corner = placer ? placer->pendingCorner() : std::nullopt)
            return WindowPosition{corner->x(), corner->y()};
    }
    const QPoint corner = window.pos();
    return WindowPosition{corner.x(), corner.y()};
}

}  // namespace pondrel::qt
