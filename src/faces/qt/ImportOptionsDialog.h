#pragma once
// The Import Options dialog: the position offsets, the scale factor and the five import check
// boxes. OK hands the fields to the logic, which decides whether the dialog may close (it tells
// the user what is wrong itself); Cancel, Escape and the frame's close end it unconfirmed.

#include <QDialog>

#include "platform/UserInterface.h"

class QCheckBox;
class QLineEdit;

namespace pondrel::qt {

class ImportOptionsDialog final : public QDialog {
public:
    explicit ImportOptionsDialog(ImportOptionsLogic& logic, QWidget* parent = nullptr);

private:
    QLineEdit* addField(int id, const std::string& text);
    QCheckBox* addCheckBox(int id, const char* label, bool checked);
    ImportOptionsFields fields() const;
    void confirm();

    ImportOptionsLogic& logic_;
    QLineEdit* xOffset_ = nullptr;
    QLineEdit* yOffset_ = nullptr;
    QLineEdit* zOffset_ = nullptr;
    QLineEdit* scale_ = nullptr;
    QCheckBox* replaceInstances_ = nullptr;
    QCheckBox* replaceMeshes_ = nullptr;
    QCheckBox* addExtImportScale_ = nullptr;
    QCheckBox* useExtImportScale_ = nullptr;
    QCheckBox* normalizeTextureNames_ = nullptr;
    QCheckBox* simplifyOverLimits_ = nullptr;
};

}  // namespace pondrel::qt
