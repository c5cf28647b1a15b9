/*
 * Sorts each mouse press into a drag of the selection, a possible click or a camera movement. The
 * press is offered to the session first; if it starts no drag, it goes to the base class, and
 * clicking_ remembers that it may still become a click. Moves and the release then follow that
 * choice, with session_.dragging() checked before clicking_. Changes end in changed(), which
 * repaints and tells the owner through onChanged.
 */
#include "faces/qt/ArrangeCanvas.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace pondrel::qt {

ArrangeCanvas::ArrangeCanvas(ArrangeSession& session, QWidget* parent)
    : LevelViewCanvas(session.view(), parent), session_(session)
{
}

void ArrangeCanvas::changed()
{
    update();
    if (onChanged)
        onChanged();
}

void ArrangeCanvas::mousePressEvent(QMouseEvent* event)
{
    clicking_ = false;
    const bool plainLeft = event->button() == Qt::LeftButton;
    if (plainLeft) {
        const QPointF at = event->position();
        const DragKind kind = mode == DragKind::Move && (event->modifiers() & Qt::ShiftModifier) ? DragKind::Lift : mode;
        if (session_.beginDrag(kind, devicePixels(at.x()), devicePixels(at.y()), devicePixels(width()),
                               devicePixels(height()))) {
            // The base class does not see this press, so its position is recorded here.
            pressedAt_ = lastAt_ = at;
            changed();
            return;
        }
        // Shift with the left button pans, as in every view; without it the press may be a click.
        clicking_ = !(event->modifiers() & Qt::ShiftModifier);
    }
    LevelViewCanvas::mousePressEvent(event);
}

void ArrangeCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (session_.dragging()) {
        const QPointF at = event->position();
        session_.dragTo(devicePixels(at.x()), devicePixels(at.y()), devicePixels(width()), devicePixels(height()),
                        !(event->modifiers() & Qt::ControlModifier));
        // Only a repaint: onChanged waits for the release, so the owner is not called at each
        // pointer step.
        update();
        return;
    }
    // Once the pointer has moved too far, the press stays a camera drag, even if it comes back
    // before the release.
    if (clicking_ && movedSincePress(event->position()))
        clicking_ = false;
    LevelViewCanvas::mouseMoveEvent(event);
}

void ArrangeCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (session_.dragging() && event->button() == Qt::LeftButton) {
        session_.endDrag();
        changed();
        return;
    }
    if (!clicking_ || event->button() != Qt::LeftButton) {
        LevelViewCanvas::mouseReleaseEvent(event);
        return;
    }
    clicking_ = false;
    const QPointF at = event->position();
    const std::optional<std::size_t> hit =
        session_.instanceAt(devicePixels(at.x()), devicePixels(at.y()), devicePixels(width()), devicePixels(height()));
    const bool adding = event->modifiers() & Qt::ControlModifier;
    // Ctrl on an empty spot leaves the selection alone; a plain click there clears it.
    if (hit && adding)
        session_.toggleSelected(*hit);
    else if (hit)
        session_.select(*hit);
    else if (!adding)
        session_.clearSelection();
    // The camera's own bookkeeping of the press ends too, without a pick.
    QMouseEvent ended(QEvent::MouseButtonRelease, at, event->globalPosition(), Qt::RightButton, Qt::NoButton,
                      event->modifiers());
    LevelViewCanvas::mouseReleaseEvent(&ended);
    changed();
}

void ArrangeCanvas::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && session_.dragging()) {
        session_.cancelDrag();
        changed();
        return;
    }
    if (event->key() == Qt::Key_F) {
        session_.frameSelection();
        update();
        return;
    }
    LevelViewCanvas::keyPressEvent(event);
}

}  // namespace pondrel::qt
