/*
 * Formats and reads the numbers of an import's options, and carries its boolean options between
 * the stored settings and the values the dialog shows.
 */
#include "actions/ImportOptions.h"

#include <charconv>

#include "values/ValueText.h"

namespace pondrel {

std::string formatG(float value)
{
    char buffer[64];
    // Six significant digits hide the widening to double: 0.1f becomes about 0.100000001 and still
    // prints as "0.1".
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::general, 6);
    (void)error;
    // to_chars writes no terminating zero, so the length comes from the end pointer.
    return std::string(buffer, end);
}

bool parseFloatText(const std::string& text, float& value) { return readLeadingFloat(text, value); }

void OptionSet::add(bool& variable, const Setting<bool>& setting, int checkBoxId)
{
    // Only the addresses of the variable and the setting are kept, so both must outlive the set.
    options_.push_back({&variable, setting.defaultValue, &setting, checkBoxId});
}

void OptionSet::load(const ProfileFile& settings)
{
    for (Option& option : options_)
        option.value = readSetting(settings, *option.setting);
}

void OptionSet::store(ProfileFile& settings) const
{
    for (const Option& option : options_)
        writeSetting(settings, *option.setting, option.value);
}

OptionSet::Option* OptionSet::find(int checkBoxId)
{
    // The pointer returned goes into the vector, so a later add may invalidate it.
    for (Option& option : options_) {
        if (option.checkBoxId == checkBoxId)
            return &option;
    }
    return nullptr;
}

}  // namespace pondrel
