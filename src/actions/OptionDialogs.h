#pragma once
// The Import Options dialog, which edits the import options before every import, and the
// one-line text prompt of the Rename Level and Extract Model actions. Their logic is here; the
// platform only draws them.

#include "actions/AppContext.h"

namespace pondrel {

// Reads the options from the settings file, shows the dialog and, on OK, stores them. False when
// the user cancelled.
bool editImportOptions(AppContext& ctx);

// Stores a path the user chose (section "Paths") so that the next dialog starts there. A path
// that the settings file cannot hold (one with a line break) is not stored: the old one stays,
// and a line says so.
void rememberPath(AppContext& ctx, const std::string& key, const std::string& path);

// Shows the prompt with `ctx.promptText` and `ctx.promptValue`; afterwards `ctx.promptValue`
// holds the answer (an empty entry keeps the preset).
void promptForText(AppContext& ctx);

// The dialog's logic, for the platforms and the tests.
class ImportOptionsDialog final : public ImportOptionsLogic {
public:
    ImportOptionsDialog(AppContext& ctx, OptionSet& options) : ctx_(ctx), options_(options) {}
    ImportOptionsFields initialFields() override;
    bool accept(const ImportOptionsFields& fields) override;

private:
    AppContext& ctx_;
    OptionSet& options_;
};

class TextPromptDialog final : public TextPromptLogic {
public:
    explicit TextPromptDialog(AppContext& ctx) : ctx_(ctx) {}
    std::string promptText() override { return ctx_.promptText; }
    std::string initialValue() override { return ctx_.promptValue; }
    void accept(const std::string& text) override;

private:
    AppContext& ctx_;
};

}  // namespace pondrel
