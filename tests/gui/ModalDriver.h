#pragma once
// Drives the modal windows of a test: `whenModalOpens(f)` runs `f` on the next modal window that
// the code under test opens (a dialog, a message box, the file chooser) from inside its event loop.
// If the window is still open after `f`, the test fails and the window is ended, so a broken
// dialog fails the test instead of hanging it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QString>
#include <QTimer>
#include <functional>

namespace pondrel::testing {

inline void whenModalOpens(std::function<void(QDialog&)> drive)
{
    QTimer::singleShot(0, [drive = std::move(drive)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal window is open";
            return;
        }
        drive(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "\"" << dialog->windowTitle().toStdString() << "\" stayed open";
            dialog->done(-1);
        }
    });
}

// The child of `window` with control id `id`, of type T; fails the test when there is none.
template <class T>
T* control(const QWidget& window, int id)
{
    auto* found = window.findChild<T*>(QString::number(id));
    if (!found)
        ADD_FAILURE() << "no control " << id << " of the expected type";
    return found;
}

inline void click(const QWidget& window, int id)
{
    if (auto* button = control<QAbstractButton>(window, id))
        button->click();
}

}  // namespace pondrel::testing
