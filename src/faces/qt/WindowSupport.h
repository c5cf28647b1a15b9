#pragma once
// Small helpers shared by the Qt windows: the control id of a widget (kept as its object name, so
// that a control is found by its id), text conversion and the remembered window positions.

#include <QString>
#include <optional>
#include <string>

#include "platform/UserInterface.h"

class QWidget;

namespace pondrel::qt {

// The program's texts are UTF-8 (names read from Windows files are converted where they are read).
QString toQString(const std::string& text);
std::string toStdString(const QString& text);

// Gives `widget` the control id `id` (its object name is the id's decimal text).
template <class Widget>
Widget* withId(Widget* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

// Moves a top-level window so that its frame's top-left corner is at `position`, keeping its
// size; without a position the window keeps the place the window system gives it.
void moveToSavedPosition(QWidget& window, const std::optional<WindowPosition>& position);
// The top-left corner of the window's frame, as moveToSavedPosition takes it.
WindowPosition windowPosition(const QWidget& window);

}  // namespace pondrel::qt
