#pragma once
// The level drawn in the arranging window. Beside the camera of every level view (left drag
// turns, right drag pans, the wheel zooms), a click selects the instance under the pointer (Ctrl
// adds it or takes it out), and a left drag that starts on a selected instance moves, turns or
// scales the selection as the window's mode says; with Shift a move goes up and down, and Ctrl
// holds snapping off while dragging. Escape ends a drag where it began.

#include <functional>

#include "actions/ArrangeSession.h"
#include "faces/qt/LevelViewCanvas.h"

namespace pondrel::qt {

class ArrangeCanvas final : public LevelViewCanvas {
public:
    ArrangeCanvas(ArrangeSession& session, QWidget* parent = nullptr);

    // What a drag of the selection does (Move, Turn or Scale; Shift turns a move into a lift).
    DragKind mode = DragKind::Move;
    // Called when a click or a drag changed the selection or the level.
    std::function<void()> onChanged;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void changed();

    ArrangeSession& session_;
    bool clicking_ = false;  // a left press not (yet) taken for a drag of the selection
};

}  // namespace pondrel::qt
