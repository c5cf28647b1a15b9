/*
 * Builds a form from a set of starting values and hands what the user leaves in it back to the
 * logic when OK is pressed. The constructor creates the line edits and check boxes from the
 * logic's initial fields and keeps pointers to them; fields() later reads those same widgets.
 * Offsets and scale travel as text in both directions and are not parsed here, so judging them
 * falls to the logic's accept(). The logic is held by reference and must outlive the dialog.
 */
#include "faces/qt/ImportOptionsDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "faces/qt/WindowSupport.h"

namespace pondrel::qt {

namespace {

// The label starts without a parent; the layout it is added to supplies one. The format is set
// because QLabel otherwise guesses it and could take text that looks like markup as rich text.
QLabel* plainLabel(const char* text)
{
    auto* label = new QLabel(QString::fromUtf8(text));
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

ImportOptionsDialog::ImportOptionsDialog(ImportOptionsLogic& logic, QWidget* parent)
    : QDialog(parent), logic_(logic)
{
    setWindowTitle(QStringLiteral("Import Options"));
    const ImportOptionsFields initial = logic_.initialFields();
    auto* column = new QVBoxLayout(this);
    namespace Id = ImportOptionsId;

    column->addWidget(plainLabel("Amount to offset imported object positions by:"));
    auto* offsets = new QHBoxLayout;
    offsets->addWidget(plainLabel("X:"));
    offsets->addWidget(xOffset_ = addField(Id::XOffset, initial.xOffset));
    offsets->addWidget(plainLabel("Y:"));
    offsets->addWidget(yOffset_ = addField(Id::YOffset, initial.yOffset));
    offsets->addWidget(plainLabel("Z:"));
    offsets->addWidget(zOffset_ = addField(Id::ZOffset, initial.zOffset));
    // Joining the row to the dialog's own layout is what makes the dialog the parent of the labels
    // and fields in it.
    column->addLayout(offsets);

    auto* scaleRow = new QHBoxLayout;
    scaleRow->addWidget(plainLabel("Scale factor:"));
    scaleRow->addWidget(scale_ = addField(Id::Scale, initial.scale));
    scaleRow->addStretch(1);
    column->addLayout(scaleRow);

    replaceInstances_ = addCheckBox(Id::ReplaceInstances, "Replace existing instances", initial.replaceInstances);
    replaceMeshes_ = addCheckBox(Id::ReplaceMeshes, "Replace existing meshes", initial.replaceMeshes);
    addExtImportScale_ = addCheckBox(Id::AddExtImportScale,
                                     "Save scale factor to new object HScript (ext_ImportScale)",
                                     initial.addExtImportScale);
    useExtImportScale_ = addCheckBox(Id::UseExtImportScale,
                                     "When replacing objects, use the stored scale factor if it exists",
                                     initial.useExtImportScale);
    normalizeTextureNames_ = addCheckBox(Id::NormalizeTextureNames,
                                         "Convert texture names to form \"Map\\<LevelName>\\<FileName.bmp>\"",
                                         initial.normalizeTextureNames);
    simplifyOverLimits_ = addCheckBox(Id::SimplifyOverLimits,
                                      "Simplify meshes over the game's limits into one mesh (else split them)",
                                      initial.simplifyOverLimits);
    // addCheckBox() creates a box but does not place it; this loop does, and its order is the
    // order on screen. A new box needs an entry here too, or it stays without a parent and outside
    // the dialog.
    for (QCheckBox* box : {replaceInstances_, replaceMeshes_, addExtImportScale_, useExtImportScale_,
                           normalizeTextureNames_, simplifyOverLimits_})
        column->addWidget(box);

    auto* ok = withId(new QPushButton(QStringLiteral("OK")), 1);
    ok->setDefault(true);
    // Goes through confirm() rather than straight to accept(), so that the logic can refuse.
    // Cancel rejects without asking it.
    connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
    auto* cancel = withId(new QPushButton(QStringLiteral("Cancel")), 2);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
}

QLineEdit* ImportOptionsDialog::addField(int id, const std::string& text)
{
    return withId(new QLineEdit(toQString(text)), id);
}

QCheckBox* ImportOptionsDialog::addCheckBox(int id, const char* label, bool checked)
{
    auto* box = withId(new QCheckBox(QString::fromUtf8(label)), id);
    box->setChecked(checked);
    return box;
}

// Takes the text exactly as typed, so an empty or non-numeric entry reaches the logic unchanged.
ImportOptionsFields ImportOptionsDialog::fields() const
{
    ImportOptionsFields result;
    result.xOffset = toStdString(xOffset_->text());
    result.yOffset = toStdString(yOffset_->text());
    result.zOffset = toStdString(zOffset_->text());
    result.scale = toStdString(scale_->text());
    result.useExtImportScale = useExtImportScale_->isChecked();
    result.addExtImportScale = addExtImportScale_->isChecked();
    result.replaceMeshes = replaceMeshes_->isChecked();
    result.replaceInstances = replaceInstances_->isChecked();
    result.normalizeTextureNames = normalizeTextureNames_->isChecked();
    result.simplifyOverLimits = simplifyOverLimits_->isChecked();
    return result;
}

// A refusal leaves the dialog open with the entries intact; the next OK reads the widgets afresh.
// The inner accept() is QDialog's and ends the dialog as accepted.
void ImportOptionsDialog::confirm()
{
    if (logic_.accept(fields()))
        accept();
}

}  // namespace pondrel::qt
