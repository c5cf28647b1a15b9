#pragma once
// What the View Level window asks of the picture it shows. The window owns an OpenGL surface and
// turns mouse and keys into these calls; the drawing, the camera and what a click finds live
// above this layer (view/LevelView), so that the window only forwards and the picture can be
// drawn and tested without a screen.

#include <optional>
#include <string>

#include "platform/Result.h"

namespace pondrel {

// The model under a click: the instance, its mesh and class, and where the instance stands.
struct PickedModel {
    std::string instance;
    std::string mesh;
    std::string className;  // "" when the mesh has no Class value
    double x = 0, y = 0, z = 0;
};

class LevelViewLogic {
public:
    virtual ~LevelViewLogic() = default;

    // The window's title, naming the level.
    virtual std::string title() const = 0;

    // Called with the window's OpenGL context current. `initialise` uploads the meshes and
    // textures once, or says why the context cannot draw the level. `release` frees them before
    // the context goes.
    virtual Result<> initialise() = 0;
    virtual void release() = 0;
    // Draws the level into the framebuffer that is bound, `width` x `height` device pixels.
    virtual void draw(int width, int height) = 0;

    // The orbit camera, moved by the mouse: turning and panning by the pixels dragged, zooming
    // by wheel steps (positive: closer). `frameAll` shows the whole level.
    virtual void turn(double dx, double dy) = 0;
    virtual void pan(double dx, double dy, int width, int height) = 0;
    virtual void zoom(double steps) = 0;
    virtual void frameAll() = 0;

    // The model drawn at pixel (x, y) of a `width` x `height` picture (y down), if any. The
    // picked instance is highlighted until the next pick.
    virtual std::optional<PickedModel> pick(int x, int y, int width, int height) = 0;

    // Meshes the game does not draw (collision geometry, invisible and empty meshes) are hidden
    // unless this is on.
    virtual void setShowHidden(bool show) = 0;
    virtual bool showHidden() const = 0;

    // A line for the window's status: the size of the ground grid's squares.
    virtual std::string scaleText() const = 0;
};

}  // namespace pondrel
