/*
 * Puts a canvas, a result line and a check box in one window and links them. The logic moves into
 * the canvas, so later access goes through canvas_->logic(). A click travels from the canvas
 * through onPicked to describe() and into the label, while the check box changes the logic and
 * asks the canvas to repaint.
 */
#include "faces/qt/LevelViewWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "faces/qt/LevelViewCanvas.h"

namespace pondrel::qt {

LevelViewWindow::LevelViewWindow(std::unique_ptr<LevelViewLogic> logic, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    // These are read before the logic is moved into the canvas, since the pointer is null
    // afterwards.
    const QString title = QString::fromStdString(logic->title());
    const QString scale = QString::fromStdString(logic->scaleText());
    const bool hidden = logic->showHidden();
    setWindowTitle(QStringLiteral("View Level - %1").arg(title));
    canvas_ = new LevelViewCanvas(std::move(logic), this);
    picked_ = new QLabel(describe(std::nullopt), this);
    picked_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A narrow window (beside the messages window and a question) wraps the line rather than
    // growing past the room it was given.
    picked_->setWordWrap(true);
    showHidden_ = new QCheckBox(QStringLiteral("Show meshes the game does not draw"), this);
    // Set before the toggled signal is connected, so showing the starting state does not call back
    // into the logic.
    showHidden_->setChecked(hidden);
    auto* help = new QLabel(QStringLiteral("Drag: turn   Right drag: pan   Wheel: zoom   F: whole level   %1").arg(scale), this);
    help->setEnabled(false);
    help->setWordWrap(true);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(picked_, 1);
    bottom->addWidget(showHidden_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    // The stretch gives spare height to the canvas rather than to the lines below it.
    layout->addWidget(canvas_, 1);
    layout->addLayout(bottom);
    layout->addWidget(help);
    resize(1024, 768);

    canvas_->onPicked = [this](const std::optional<PickedModel>& model) { picked_->setText(describe(model)); };
    connect(showHidden_, &QCheckBox::toggled, this, [this](bool show) {
        canvas_->logic().setShowHidden(show);
        canvas_->update();
    });
}

LevelViewWindow::~LevelViewWindow() = default;

QString LevelViewWindow::pickedText() const { return picked_->text(); }

// Also supplies the starting text, since no model gives the hint to click one. An empty class name
// appears as "(none)". Coordinates have six significant digits: 1234.5678 reads 1234.57, and
// 1234567 reads 1.23457e+06.
QString LevelViewWindow::describe(const std::optional<PickedModel>& model)
{
    if (!model)
        return QStringLiteral("Click a model to see its instance, mesh, class and position.");
    return QStringLiteral("Instance %1   mesh %2   class %3   at (%4, %5, %6)")
        .arg(QString::fromStdString(model->instance), QString::fromStdString(model->mesh),
             model->className.empty() ? QStringLiteral("(none)") : QString::fromStdString(model->className))
        .arg(model->x, 0, 'g', 6)
        .arg(model->y, 0, 'g', 6)
        .arg(model->z, 0, 'g', 6);
}

}  // namespace pondrel::qt
