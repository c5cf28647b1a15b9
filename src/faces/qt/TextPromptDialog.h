#pragma once
// The one-line text prompt: a line of explanation, an edit field that offers the logic's
// completions as the user types, OK and Cancel (Escape and the frame's close cancel too).

#include <QDialog>

#include "platform/UserInterface.h"

class QLineEdit;

namespace pondrel::qt {

class TextPromptDialog final : public QDialog {
public:
    explicit TextPromptDialog(TextPromptLogic& logic, QWidget* parent = nullptr);

private:
    void confirm();

    TextPromptLogic& logic_;
    QLineEdit* field_ = nullptr;
};

}  // namespace pondrel::qt
