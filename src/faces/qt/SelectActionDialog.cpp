/*
 * Builds a grid of action buttons and turns each way of leaving it into one call on the logic,
 * followed by done() with an id. The buttons and Escape go through press(), which hands over the
 * verbose state and the window position; the frame's close reports the position alone. What exec()
 * returns is therefore to be read as a SelectActionId, not as Qt's Accepted or Rejected.
 */
#include "faces/qt/SelectActionDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "faces/qt/WindowSupport.h"

namespace pondrel::qt {

SelectActionDialog::SelectActionDialog(SelectActionLogic& logic, QWidget* parent)
    : QDialog(parent), logic_(logic)
{
    setWindowTitle(QStringLiteral("Pondrel - Select Action"));
    auto* grid = new QGridLayout(this);
    grid->setColumnMinimumWidth(1, 380);
    grid->setColumnStretch(1, 1);

    namespace Id = SelectActionId;
    // The seven calls fill rows 0 to 6 in this order, so the check box lands in row 7 and Exit in
    // row 8. The letter after an & is the button's Alt shortcut and has to stay unique in the
    // dialog.
    addAction(Id::ImportFile, "Import &File",
              "Import a single model file (" + logic_.modelFileExtensions() + ")");
    addAction(Id::ImportDirectory, "Import &Directory",
              "Import all model files in a directory (" + logic_.modelFilePatterns() + ")");
    addAction(Id::UpdateSwp, "Update &SWP",
              "Given scene files (SCN/GRF), add new textures to existing PID/SWP.");
    addAction(Id::RenameLevel, "&Rename Level", "Rename a level");
    addAction(Id::VerifyLevel, "&Verify Level",
              "Perform basic level verification, warning of things known to cause problems in "
              "Harrowmoor.");
    addAction(Id::ExtractModel, "Extract Model",
              "[Experimental] Extract model and sub-objects as a .GRF file which Pondrel can load");
    addAction(Id::ViewLevel, "View &Level",
              "See the level in 3D: drag to turn, right-drag to pan, wheel to zoom; click a model to see its "
              "instance, mesh, class and position.");

    verbose_ = new QCheckBox(QStringLiteral("Verbose mode (prints detailed information about what's happening)"));
    withId(verbose_, Id::VerboseCheckBox);
    verbose_->setChecked(logic_.initialVerbose());
    grid->addWidget(verbose_, nextRow_++, 0, 1, 2);

    auto* exit = withId(new QPushButton(QStringLiteral("E&xit")), Id::Exit);
    connect(exit, &QPushButton::clicked, this, [this] { press(SelectActionId::Exit); });
    auto* exitRow = new QHBoxLayout;
    exitRow->addStretch(1);
    exitRow->addWidget(exit);
    grid->addLayout(exitRow, nextRow_++, 0, 1, 2);

    // The dialog is still hidden here, so a saved position is applied again once the window has
    // its frame.
    moveToSavedPosition(*this, logic_.savedPosition());
}

void SelectActionDialog::addAction(int id, const char* label, const std::string& description)
{
    auto* button = withId(new QPushButton(QString::fromUtf8(label)), id);
    connect(button, &QPushButton::clicked, this, [this, id] { press(id); });
    auto* text = new QLabel(QString::fromStdString(description));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    // The unchecked cast relies on the constructor installing the grid before its first addAction
    // call.
    auto* grid = static_cast<QGridLayout*>(layout());
    grid->addWidget(button, nextRow_, 0);
    grid->addWidget(text, nextRow_, 1);
    ++nextRow_;
}

void SelectActionDialog::press(int id)
{
    logic_.buttonPressed(id, verbose_->isChecked(), windowPosition(*this));
    done(id);
}

void SelectActionDialog::closeEvent(QCloseEvent* event)
{
    // QDialog's own closeEvent would call reject() and through it press(); leaving it out keeps
    // one close from reaching the logic twice.
    logic_.closedFromFrame(windowPosition(*this));
    done(SelectActionId::Exit);
    event->accept();
}

void SelectActionDialog::reject()
{
    // The base reject() would end the dialog with 0 and tell the logic nothing.
    press(SelectActionId::Exit);
}

}  // namespace pondrel::qt
