#pragma once
// The options of an import and their place in the settings file (section "Import3ds"), with the
// typed helpers through which settings are read and stored: floats as "%g" text, booleans as
// "1" or "0".

#include <string>
#include <vector>

#include "platform/ProfileFile.h"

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
};

// "%g", without regard to the locale.
std::string formatG(float value);
// A field or setting read as " %f": true and the number when the text starts with one.
bool parseFloatText(const std::string& text, float& value);

// The key's text read as a float; `defaultValue` when it is absent or does not start with a number.
float readFloatSetting(const ProfileFile& settings, const std::string& section, const std::string& key,
                       float defaultValue);
bool writeFloatSetting(ProfileFile& settings, const std::string& section, const std::string& key, float value);

// Boolean options stored under one section, each shown by one check box.
class OptionSet {
public:
    struct Option {
        bool* variable;  // the option it drives
        bool value;      // the stored or shown value, taken over by the variable on OK
        std::string key;
        int checkBoxId;
    };

    explicit OptionSet(std::string section) : section_(std::move(section)) {}
    void add(bool& variable, bool defaultValue, const std::string& key, int checkBoxId);
    // Each option's value := the stored integer (default: its current value) is non-zero.
    void load(const ProfileFile& settings);
    void store(ProfileFile& settings) const;
    std::vector<Option>& options() { return options_; }
    Option* find(int checkBoxId);

private:
    std::string section_;
    std::vector<Option> options_;
};

}  // namespace pondrel
