#pragma once
// The View Level window: the level drawn in 3D (LevelViewCanvas), a line that tells what a click
// found (instance, mesh, class, position), the toggle of the meshes the game does not draw, and
// the size of the ground grid's squares. Closing it changes nothing in the level.

#include <QWidget>

#include <memory>
#include <optional>

#include "platform/LevelViewLogic.h"

class QCheckBox;
class QLabel;

namespace pondrel::qt {

class LevelViewCanvas;

class LevelViewWindow final : public QWidget {
public:
    explicit LevelViewWindow(std::unique_ptr<LevelViewLogic> logic, QWidget* parent = nullptr);
    ~LevelViewWindow() override;

    LevelViewCanvas& canvas() { return *canvas_; }
    // The line under the picture (for the tests).
    QString pickedText() const;
    QCheckBox& hiddenToggle() { return *showHidden_; }

    // The text of the line for a click's result.
    static QString describe(const std::optional<PickedModel>& model);

private:
    LevelViewCanvas* canvas_;
    QLabel* picked_;
    QCheckBox* showHidden_;
};

}  // namespace pondrel::qt
