/*
 * Shows the prompt's text over a field filled with its initial value, and hands the field's text
 * to the logic when OK is pressed. confirm() is the one path that ends the dialog.
 */
#include "platform/qt/TextPromptDialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/WindowSupport.h"

namespace pondrel {

namespace {
constexpr int kPromptTextId = 1031;
constexpr int kFieldId = 1006;
constexpr int kOkId = 1;
}  // namespace

TextPromptDialog::TextPromptDialog(TextPromptLogic& logic, QWidget* parent)
    : QDialog(parent), logic_(logic)
{
    setWindowTitle(QStringLiteral("Pondrel"));
    auto* column = new QVBoxLayout(this);

    auto* prompt = withId(new QLabel(toQString(logic_.promptText())), kPromptTextId);
    // By default a QLabel guesses the format, and a text that looks like markup would be rendered
    // as such.
    prompt->setTextFormat(Qt::PlainText);
    column->addWidget(prompt);
    field_ = withId(new QLineEdit(toQString(logic_.initialValue())), kFieldId);
    field_->setMinimumWidth(280);
    column->addWidget(field_);

    auto* ok = withId(new QPushButton(QStringLiteral("OK")), kOkId);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    column->addLayout(buttons);
}

void TextPromptDialog::confirm()
{
    // The logic gets the text, even an empty one, before QDialog's accept() ends the dialog.
    logic_.accept(toStdString(field_->text()));
    accept();
}

void TextPromptDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

// Left empty so that Escape cannot end the dialog before the logic has a text.
void TextPromptDialog::reject()
{
}

}  // namespace pondrel
