#include "platform/qt/WindowSupport.h"

#include <QWidget>

namespace pondrel::qt {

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
    if (position)
        window.move(position->left, position->top);
}

WindowPosition windowPosition(const QWidget& window)
{
    // For a top-level window pos() is the frame's corner, the same point move() places.
    const QPoint corner = window.pos();
    return WindowPosition{corner.x(), corner.y()};
}

}  // namespace pondrel::qt
