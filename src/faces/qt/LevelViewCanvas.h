#pragma once
// The OpenGL surface of the View Level window. It owns the level view's logic and only forwards:
// it has the logic draw when Qt repaints, and turns the mouse and keys into camera moves and
// picks. Left drag turns, right or middle drag (or shift with the left button) pans, the wheel
// zooms, a click without a drag picks the model under the pointer, F or Home frames the level.

#include <QOpenGLWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/LevelViewLogic.h"

namespace pondrel::qt {

class LevelViewCanvas final : public QOpenGLWidget {
public:
    LevelViewCanvas(std::unique_ptr<LevelViewLogic> logic, QWidget* parent = nullptr);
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

private:
    void releaseLevel();
    int devicePixels(double logical) const;

    std::unique_ptr<LevelViewLogic> logic_;
    bool initialised_ = false;
    std::string failure_;
    QPointF pressedAt_, lastAt_;
    Qt::MouseButton dragging_ = Qt::NoButton;
    bool moved_ = false;
};

}  // namespace pondrel::qt
