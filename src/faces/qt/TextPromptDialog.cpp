/*
 * Asks for one line of text, and for an entry of a list where the logic has choices, and passes
 * the answers on only when OK is pressed. The constructor reads what it shows from the logic once;
 * confirm() writes the answers back before it ends the dialog with Accepted. Cancel goes straight
 * to QDialog::reject, so the logic hears nothing of it.
 */
#include "faces/qt/TextPromptDialog.h"

#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "faces/qt/WindowSupport.h"

namespace pondrel::qt {

namespace {
constexpr int kPromptTextId = 1031;
constexpr int kFieldId = 1006;
constexpr int kChoiceId = 1007;
constexpr int kOkId = 1;
constexpr int kCancelId = 2;
}  // namespace

TextPromptDialog::TextPromptDialog(TextPromptLogic& logic, QWidget* parent)
    : QDialog(parent), logic_(logic)
{
    setWindowTitle(QStringLiteral("Pondrel"));
    auto* column = new QVBoxLayout(this);

    auto* prompt = withId(new QLabel(toQString(logic_.promptText())), kPromptTextId);
    prompt->setTextFormat(Qt::PlainText);
    column->addWidget(prompt);
    field_ = withId(new QLineEdit(toQString(logic_.initialValue())), kFieldId);
    field_->setMinimumWidth(280);
    QStringList completions;
    for (const std::string& completion : logic_.completions())
        completions.append(toQString(completion));
    if (!completions.isEmpty()) {
        auto* completer = new QCompleter(completions, field_);
        completer->setCaseSensitivity(Qt::CaseSensitive);  // names are matched exactly
        // A match may start anywhere in a name: typing "ock" offers "Rock" but, as case counts,
        // not "Ockham".
        completer->setFilterMode(Qt::MatchContains);
        field_->setCompleter(completer);
    }
    column->addWidget(field_);

    const std::vector<std::string> choices = logic_.choices();
    // Without choices choice_ stays null, which confirm() tests for. Entries are added in the
    // logic's order, so a list index is also an index into choices(); the first one added becomes
    // current, so an untouched list answers 0.
    if (!choices.empty()) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(toQString(logic_.choiceLabel()));
        label->setTextFormat(Qt::PlainText);
        choice_ = withId(new QComboBox, kChoiceId);
        for (const std::string& entry : choices)
            choice_->addItem(toQString(entry));
        label->setBuddy(choice_);
        row->addWidget(label);
        row->addWidget(choice_, 1);
        column->addLayout(row);
    }

    auto* ok = withId(new QPushButton(QStringLiteral("OK")), kOkId);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
    auto* cancel = withId(new QPushButton(QStringLiteral("Cancel")), kCancelId);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
}

void TextPromptDialog::confirm()
{
    // currentIndex() is -1 when no entry is selected, which the cast would turn into a huge index.
    if (choice_ != nullptr && choice_->currentIndex() >= 0)
        logic_.choose(static_cast<std::size_t>(choice_->currentIndex()));
    // The text goes over as typed, even when it is empty.
    logic_.accept(toStdString(field_->text()));
    accept();
}

}  // namespace pondrel::qt
