#include "actions/ActionSettings.h"

#include "actions/ImportOptions.h"

namespace pondrel {

float readSetting(const ProfileFile& settings, const Setting<float>& setting)
{
    // An absent key reads as text that is no number, so it falls back like an unreadable one.
    const std::string text =
        settings.getString(std::string(setting.section), std::string(setting.key), "not a number", 256);
    float value = 0;
    return parseFloatText(text, value) ? value : setting.defaultValue;
}

bool writeSetting(ProfileFile& settings, const Setting<float>& setting, float value)
{
    return settings.writeString(std::string(setting.section), std::string(setting.key), formatG(value));
}

}  // namespace pondrel
