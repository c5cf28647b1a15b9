#include "actions/ImportOptions.h"

#include <charconv>

#include "values/ValueText.h"

namespace pondrel {

std::string formatG(float value)
{
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::general, 6);
    (void)error;
    return std::string(buffer, end);
}

bool parseFloatText(const std::string& text, float& value) { return readLeadingFloat(text, value); }

float readFloatSetting(const ProfileFile& settings, const std::string& section, const std::string& key,
                       float defaultValue)
{
    // An absent key reads as text that is no number, so it falls back like an unreadable one.
    const std::string text = settings.getString(section, key, "not a number", 256);
    float value = 0;
    return parseFloatText(text, value) ? value : defaultValue;
}

bool writeFloatSetting(ProfileFile& settings, const std::string& section, const std::string& key, float value)
{
    return settings.writeString(section, key, formatG(value));
}

void OptionSet::add(bool& variable, bool defaultValue, const std::string& key, int checkBoxId)
{
    options_.push_back({&variable, defaultValue, key, checkBoxId});
}

void OptionSet::load(const ProfileFile& settings)
{
    for (Option& option : options_)
        option.value = settings.getInt(section_, option.key, option.value ? 1 : 0) != 0;
}

void OptionSet::store(ProfileFile& settings) const
{
    for (const Option& option : options_)
        settings.writeString(section_, option.key, option.value ? "1" : "0");
}

OptionSet::Option* OptionSet::find(int checkBoxId)
{
    for (Option& option : options_) {
        if (option.checkBoxId == checkBoxId)
            return &option;
    }
    return nullptr;
}

}  // namespace pondrel
