/*
 * Connects a LevelViewLogic to Qt's OpenGL widget: paint calls become draw(), and pointer, wheel
 * and key events become camera moves or a pick, followed by update() so that the next paint shows
 * the result. A press records where it began and which button counts, moves are measured against
 * that, and the release decides between drag and click. initialised_ tells paintGL() whether to
 * draw or show the failure, and releaseLevel() whether there is anything to release.
 */
#include "faces/qt/LevelViewCanvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace pondrel::qt {
namespace {

// A press and release closer than this (in pixels) is a click, not a drag.
constexpr double kClickSlack = 3.0;

}  // namespace

// The other constructor runs first, while the pointer still holds the logic. Moving the ownership
// afterwards does not move the object, so logic_ stays valid.
LevelViewCanvas::LevelViewCanvas(std::unique_ptr<LevelViewLogic> logic, QWidget* parent)
    : LevelViewCanvas(*logic, parent)
{
    owned_ = std::move(logic);
}

LevelViewCanvas::LevelViewCanvas(LevelViewLogic& logic, QWidget* parent) : QOpenGLWidget(parent), logic_(&logic)
{
    // The view draws with OpenGL 3.3 core or OpenGL ES 3.0 (see view/SceneRenderer).
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setDepthBufferSize(24);
    format.setSamples(4);
    // The desktop version and profile are requested only when Qt runs on desktop OpenGL; with
    // OpenGL ES the default format's version stands.
    if (QOpenGLContext::openGLModuleType() == QOpenGLContext::LibGL) {
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
    }
    setFormat(format);
    // Without a focus policy the widget would not receive the keys that keyPressEvent() handles.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 240);
}

LevelViewCanvas::~LevelViewCanvas() { releaseLevel(); }

// The logic's release() runs with the widget's context current. Both the destructor and the end of
// the context lead here, and clearing initialised_ makes a second call do nothing.
void LevelViewCanvas::releaseLevel()
{
    if (!initialised_)
        return;
    makeCurrent();
    logic_->release();
    doneCurrent();
    initialised_ = false;
}

void LevelViewCanvas::initializeGL()
{
    // A context that Qt makes again (the window moved to another screen) gets the level again.
    if (initialised_)
        logic_->release();
    const Result<> initialised = logic_->initialise();
    initialised_ = initialised.ok();
    failure_ = initialised.message();
    // Releases the level while its context still exists. The unique connection prevents a second
    // one if this runs again for the same context.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &LevelViewCanvas::releaseLevel, Qt::UniqueConnection);
}

void LevelViewCanvas::paintGL()
{
    if (!initialised_) {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                         QString::fromStdString("The level cannot be drawn: " + failure_));
        return;
    }
    logic_->draw(devicePixels(width()), devicePixels(height()));
}

// Qt gives positions and sizes in logical pixels, but the framebuffer is measured in device
// pixels: a width of 320 at a ratio of 1.5 becomes 480.
int LevelViewCanvas::devicePixels(double logical) const
{
    return static_cast<int>(std::lround(logical * devicePixelRatioF()));
}

void LevelViewCanvas::mousePressEvent(QMouseEvent* event)
{
    pressedAt_ = lastAt_ = event->position();
    moved_ = false;
    dragging_ = event->button();
    // Recorded as the middle button, a shifted left drag pans, and its release cannot count as a
    // click.
    if (dragging_ == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier))
        dragging_ = Qt::MiddleButton;
}

// Adds the horizontal and vertical distances: 1 and 1 make 2, still a click; 1 and 2 make 3,
// already a drag.
bool LevelViewCanvas::movedSincePress(const QPointF& at) const
{
    return (at - pressedAt_).manhattanLength() >= kClickSlack;
}

void LevelViewCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_ == Qt::NoButton)
        return;
    const QPointF at = event->position();
    const QPointF step = at - lastAt_;
    // Updated even within the slack, so that a drag starts without a jump: after a press at x 100
    // and moves to 102 and 104, turn() gets 2, not 4.
    lastAt_ = at;
    if (!moved_ && !movedSincePress(at))
        return;
    // Stays set until the next press, so a drag that returns to its start does not end as a click.
    moved_ = true;
    if (dragging_ == Qt::LeftButton)
        logic_->turn(step.x(), step.y());
    else
        logic_->pan(devicePixels(step.x()), devicePixels(step.y()), devicePixels(width()), devicePixels(height()));
    update();
}

void LevelViewCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    // Worked out before dragging_ is cleared, because it depends on it.
    const bool click = dragging_ == Qt::LeftButton && !moved_ && event->button() == Qt::LeftButton;
    dragging_ = Qt::NoButton;
    if (!click)
        return;
    const QPointF at = event->position();
    const std::optional<PickedModel> model =
        logic_->pick(devicePixels(at.x()), devicePixels(at.y()), devicePixels(width()), devicePixels(height()));
    if (onPicked)
        onPicked(model);
    update();
}

void LevelViewCanvas::wheelEvent(QWheelEvent* event)
{
    // One notch of a wheel is 120 eighths of a degree.
    logic_->zoom(event->angleDelta().y() / 120.0);
    update();
}

void LevelViewCanvas::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F || event->key() == Qt::Key_Home) {
        logic_->frameAll();
        update();
        return;
    }
    QOpenGLWidget::keyPressEvent(event);
}

}  // namespace pondrel::qt
