#pragma once
// The options of an import, and the boolean ones as the check boxes of the Import Options dialog
// with their settings (actions/ActionSettings.h).

#include <string>
#include <vector>

#include "platform/Settings.h"

namespace pondrel {

struct ImportOptions {
    float XOffset = 0;
    float YOffset = 0;
    float ZOffset = 0;
    float Scale = 1.0f;
    bool UseExtImportScale = false;
    bool AddExtImportScale = false;
    bool ReplaceMeshes = false;
    bool ReplaceInstances = false;
    bool NormalizeTextureNames = true;
    // Meshes over the game's limits simplified into one mesh rather than split (MeshParts.h).
    bool SimplifyOverLimits = false;
};

// "%g", without regard to the locale.
std::string formatG(float value);
// A field or setting read as " %f": true and the number when the text starts with one.
bool parseFloatText(const std::string& text, float& value);

// Boolean options, each stored as a setting and shown by one check box.
class OptionSet {
public:
    struct Option {
        bool* variable;  // the option it drives
        bool value;      // the stored or shown value, taken over by the variable on OK
        const Setting<bool>* setting;
        int checkBoxId;
    };

    void add(bool& variable, const Setting<bool>& setting, int checkBoxId);
    // Each option's value := its stored setting.
    void load(const ProfileFile& settings);
    void store(ProfileFile& settings) const;
    std::vector<Option>& options() { return options_; }
    Option* find(int checkBoxId);

private:
    std::vector<Option> options_;
};

}  // namespace pondrel
