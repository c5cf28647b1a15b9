#pragma once
// The OpenGL surface of a level view. It only forwards: it has the view's logic draw when Qt
// repaints, and turns the mouse and keys into camera moves and picks. Left drag turns, right or middle drag (or shift with the left button) pans, the wheel
// zooms, a click without a drag picks the model under the pointer, F or Home frames the level.

#include <QOpenGLWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/LevelViewLogic.h"

namespace pondrel::qt {

class LevelViewCanvas : public QOpenGLWidget {
public:
    // Owning the logic (a window that only shows a level), or drawing one that lives elsewhere
    // (the arranging window's session holds its view).
    LevelViewCanvas(std::unique_ptr<LevelViewLogic> logic, QWidget* parent = nullptr);
    LevelViewCanvas(LevelViewLogic& logic, QWidget* parent = nullptr);
    ~LevelViewCanvas() override;

    LevelViewLogic& logic() { return *logic_; }
    // Why the level cannot be drawn (no usable OpenGL), "" while it can.
    const std::string& failure() const { return failure_; }

    // Called after a click with the model under it, or none.
    std::function<void(const std::optional<PickedModel>&)> onPicked;

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    int devicePixels(double logical) const;
    // Whether the pointer has left `pressedAt_` by more than a click's slack since the press.
    bool movedSincePress(const QPointF& at) const;
    QPointF pressedAt_, lastAt_;

private:
    void releaseLevel();

    std::unique_ptr<LevelViewLogic> owned_;
    LevelViewLogic* logic_;
    bool initialised_ = false;
    std::string failure_;
    Qt::MouseButton dragging_ = Qt::NoButton;
    bool moved_ = false;
};

}  // namespace pondrel::qt
