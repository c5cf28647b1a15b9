#pragma once
// The one-line text prompt: a line of explanation, an edit field and OK. It has no way out but
// OK: Escape and the frame's close do nothing.

#include <QDialog>

#include "platform/UserInterface.h"

class QCloseEvent;
class QLineEdit;

namespace pondrel {

class TextPromptDialog final : public QDialog {
public:
    explicit TextPromptDialog(TextPromptLogic& logic, QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void confirm();

    TextPromptLogic& logic_;
    QLineEdit* field_ = nullptr;
};

}  // namespace pondrel
