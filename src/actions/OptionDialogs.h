#pragma once
// The Import Options dialog, which edits the import options before every import, and the
// one-line text prompt of the Rename Level and Extract Model actions. Their logic is here; the
// platform only draws them.

#include <optional>
#include <string>
#include <vector>

#include "actions/AppContext.h"
#include "actions/ImportOptions.h"
#include "platform/Settings.h"

namespace pondrel {

// Reads the options from the settings file and shows the dialog. On OK, stores the options and
// returns them, for the import that asked; nothing when the user cancelled (the settings file is
// then as it was).
std::optional<ImportOptions> editImportOptions(AppContext& ctx);

// Stores a path the user chose as `setting` so that the next dialog starts there. A path
// that the settings file cannot hold (one with a line break) is not stored: the old one stays,
// and a line says so.
void rememberPath(AppContext& ctx, const Setting<std::string>& setting, const std::string& path);

// Shows the text prompt with `text` above a field preset to `preset`, offering `completions` as
// the user types. The answer (an empty entry keeps the preset), or nothing when the user
// cancelled.
std::optional<std::string> promptForText(AppContext& ctx, const std::string& text, const std::string& preset,
                                         std::vector<std::string> completions = {});

// The same with a choice under the field (`label`, then `choices`, the first chosen at first):
// the answer and the index of the entry chosen, or nothing when the user cancelled.
struct TextAndChoice {
    std::string text;
    std::size_t choice = 0;
};
std::optional<TextAndChoice> promptForTextAndChoice(AppContext& ctx, const std::string& text,
                                                    std::vector<std::string> completions, std::string label,
                                                    std::vector<std::string> choices);

// The dialog's logic, for the platforms and the tests: it shows `options` (whose check boxes are
// `checks`, each driving one of their flags) and takes the fields over into them on OK.
class ImportOptionsBehaviour final : public ImportOptionsLogic {
public:
    ImportOptionsBehaviour(AppContext& ctx, ImportOptions& options, OptionSet& checks)
        : ctx_(ctx), options_(options), checks_(checks)
    {
    }
    ImportOptionsFields initialFields() override;
    bool accept(const ImportOptionsFields& fields) override;

private:
    AppContext& ctx_;
    ImportOptions& options_;
    OptionSet& checks_;
};

class TextPromptBehaviour final : public TextPromptLogic {
public:
    TextPromptBehaviour(std::string text, std::string preset, std::vector<std::string> completions,
                        std::string choiceLabel = {}, std::vector<std::string> choices = {})
        : text_(std::move(text)), value_(std::move(preset)), completions_(std::move(completions)),
          choiceLabel_(std::move(choiceLabel)), choices_(std::move(choices))
    {
    }
    std::string promptText() override { return text_; }
    std::string initialValue() override { return value_; }
    std::vector<std::string> completions() override { return completions_; }
    std::string choiceLabel() override { return choiceLabel_; }
    std::vector<std::string> choices() override { return choices_; }
    // An index beyond the choices keeps the first.
    void choose(std::size_t index) override { chosen_ = index < choices_.size() ? index : 0; }
    // The field's text, at most 256 characters of it, unless it is empty.
    void accept(const std::string& text) override;
    const std::string& value() const { return value_; }
    std::size_t chosen() const { return chosen_; }

private:
    std::string text_;
    std::string value_;
    std::vector<std::string> completions_;
    std::string choiceLabel_;
    std::vector<std::string> choices_;
    std::size_t chosen_ = 0;
};

}  // namespace pondrel
