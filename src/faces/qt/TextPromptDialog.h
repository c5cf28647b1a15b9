#pragma once
// The one-line text prompt: a line of explanation, an edit field that offers the logic's
// completions as the user types, the logic's choice under it when it has one (a drop-down list
// after its label), OK and Cancel (Escape and the frame's close cancel too).

#include <QDialog>

#include "platform/UserInterface.h"

class QComboBox;
class QLineEdit;

namespace pondrel::qt {

class TextPromptDialog final : public QDialog {
public:
    explicit TextPromptDialog(TextPromptLogic& logic, QWidget* parent = nullptr);

private:
    void confirm();

    TextPromptLogic& logic_;
    QLineEdit* field_ = nullptr;
    QComboBox* choice_ = nullptr;
};

}  // namespace pondrel::qt
