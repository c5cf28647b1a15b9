/*
 * Runs the import options dialog and the text prompts, and moves their values between the
 * settings, the options and the dialog's fields. editImportOptions works on a local object: it
 * loads the settings into it, lets ImportOptionsBehaviour fill the dialog and take the answers
 * back, and stores them only after an OK. The check boxes travel through an OptionSet, which ties
 * a flag to its setting and its check box; the offsets and the scale are handled one by one.
 */
#include "actions/OptionDialogs.h"

#include <cmath>

#include "actions/ActionSettings.h"

namespace pondrel {
namespace {

// The entries refer to the flags inside `options`, and accept writes through them, so `options`
// must outlive the set.
void buildOptionSet(OptionSet& set, ImportOptions& options)
{
    set.add(options.UseExtImportScale, kUseExtImportScale, ImportOptionsId::UseExtImportScale);
    set.add(options.AddExtImportScale, kAddExtImportScale, ImportOptionsId::AddExtImportScale);
    set.add(options.ReplaceMeshes, kReplaceMeshes, ImportOptionsId::ReplaceMeshes);
    set.add(options.ReplaceInstances, kReplaceInstances, ImportOptionsId::ReplaceInstances);
    set.add(options.NormalizeTextureNames, kNormalizeTextureNames, ImportOptionsId::NormalizeTextureNames);
    set.add(options.SimplifyOverLimits, kSimplifyOverLimits, ImportOptionsId::SimplifyOverLimits);
}

// Maps a check box identifier to its field, both for filling the dialog and for reading it back.
// An identifier without a case of its own lands on normalizeTextureNames, so a new option needs a
// case here or it would share that box.
bool* checkOf(ImportOptionsFields& fields, int id)
{
    switch (id) {
    case ImportOptionsId::UseExtImportScale: return &fields.useExtImportScale;
    case ImportOptionsId::AddExtImportScale: return &fields.addExtImportScale;
    case ImportOptionsId::ReplaceMeshes: return &fields.replaceMeshes;
    case ImportOptionsId::ReplaceInstances: return &fields.replaceInstances;
    case ImportOptionsId::SimplifyOverLimits: return &fields.simplifyOverLimits;
    default: return &fields.normalizeTextureNames;
    }
}

}  // namespace

ImportOptionsFields ImportOptionsBehaviour::initialFields()
{
    const ImportOptions& o = options_;
    ImportOptionsFields fields;
    fields.xOffset = formatG(o.XOffset);
    fields.yOffset = formatG(o.YOffset);
    fields.zOffset = formatG(o.ZOffset);
    fields.scale = formatG(o.Scale);
    for (const OptionSet::Option& option : checks_.options())
        *checkOf(fields, option.checkBoxId) = option.value;
    return fields;
}

bool ImportOptionsBehaviour::accept(const ImportOptionsFields& fields)
{
    ImportOptions& o = options_;
    // Fields are taken over in order; the first that is no number stops the dialog from closing.
    for (auto [text, target] : {std::pair{&fields.xOffset, &o.XOffset}, std::pair{&fields.yOffset, &o.YOffset},
                                std::pair{&fields.zOffset, &o.ZOffset}, std::pair{&fields.scale, &o.Scale}}) {
        // Parses at most the first 256 characters of a field. Targets already written stay written
        // when a later field is refused: with a bad Y offset, the new X offset is in `o`, while Z
        // and the scale are not.
        if (!parseFloatText(text->substr(0, 256), *target)) {
            ctx_.ui.showMessageBox(questionBox(QuestionId::OptionsNotNumeric));
            return false;
        }
    }
    // checkOf hands out a pointer that can be written through, so it needs a copy of the const
    // `fields`.
    ImportOptionsFields checks = fields;
    for (OptionSet::Option& option : checks_.options()) {
        option.value = *checkOf(checks, option.checkBoxId);
        *option.variable = option.value;
    }
    // A negative scale means its size; a scale of (nearly) nothing would make objects vanish.
    o.Scale = std::fabs(o.Scale);
    // After fabs a typed -2 is 2 and passes; -1e-9 is 1e-9, which is under the limit and ends as
    // 1.
    if (o.Scale < 1e-8f)
        o.Scale = 1.0f;
    return true;
}

std::optional<ImportOptions> editImportOptions(AppContext& ctx)
{
    ImportOptions o;
    OptionSet set;
    buildOptionSet(set, o);
    const ProfileFile& settings = *ctx.settings;
    o.XOffset = readSetting(settings, kImportXOffset);
    o.YOffset = readSetting(settings, kImportYOffset);
    o.ZOffset = readSetting(settings, kImportZOffset);
    o.Scale = readSetting(settings, kImportScale);
    set.load(settings);

    // A refused OK may have taken over some fields into `o`; a cancel drops them with it.
    ImportOptionsBehaviour dialog(ctx, o, set);
    if (!ctx.ui.runImportOptions(dialog))
        return std::nullopt;
    // What is stored is what accept left in `o`, so a scale typed as -2 is saved as 2.
    writeSetting(*ctx.settings, kImportXOffset, o.XOffset);
    writeSetting(*ctx.settings, kImportYOffset, o.YOffset);
    writeSetting(*ctx.settings, kImportZOffset, o.ZOffset);
    writeSetting(*ctx.settings, kImportScale, o.Scale);
    set.store(*ctx.settings);
    return o;
}

void TextPromptBehaviour::accept(const std::string& text)
{
    const std::string entry = text.substr(0, 256);
    if (!entry.empty())
        value_ = entry;
}

std::optional<std::string> promptForText(AppContext& ctx, const std::string& text, const std::string& preset,
                                         std::vector<std::string> completions)
{
    TextPromptBehaviour prompt(text, preset, std::move(completions));
    if (!ctx.ui.runTextPrompt(prompt))
        return std::nullopt;
    return prompt.value();
}

std::optional<TextAndChoice> promptForTextAndChoice(AppContext& ctx, const std::string& text,
                                                    std::vector<std::string> completions, std::string label,
                                                    std::vector<std::string> choices)
{
    // With no preset to fall back on, an OK on an empty field returns an empty text, which the
    // caller has to expect.
    TextPromptBehaviour prompt(text, "", std::move(completions), std::move(label), std::move(choices));
    if (!ctx.ui.runTextPrompt(prompt))
        return std::nullopt;
    return TextAndChoice{prompt.value(), prompt.chosen()};
}

void rememberPath(AppContext& ctx, const Setting<std::string>& setting, const std::string& path)
{
    if (path.find_first_of("\r\n") != std::string::npos) {
        ctx.log.logMessage("NOTE: the chosen path holds a line break; it is not remembered for the next time.\n");
        return;
    }
    writeSetting(*ctx.settings, setting, path);
}

}  // namespace pondrel
