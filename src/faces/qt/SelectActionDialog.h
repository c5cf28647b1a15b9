#pragma once
// The Select Action dialog: seven action buttons, each with its description beside it, the verbose
// check box and Exit. It ends with the id of the button pressed; closing it from the frame ends
// it with Exit. What a press means (the verbose setting, the saved position) is the logic's, and
// so are the model files the import actions' descriptions name.

#include <QDialog>
#include <string>

#include "platform/UserInterface.h"

class QCheckBox;
class QCloseEvent;

namespace pondrel::qt {

class SelectActionDialog final : public QDialog {
public:
    explicit SelectActionDialog(SelectActionLogic& logic, QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape is the dialog's cancel command, which is the Exit button (id 2).
    void reject() override;

private:
    void addAction(int id, const char* label, const std::string& description);
    void press(int id);

    SelectActionLogic& logic_;
    QCheckBox* verbose_ = nullptr;
    int nextRow_ = 0;
};

}  // namespace pondrel::qt
