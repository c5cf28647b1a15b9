/*
 * Stores typed settings as text in a ProfileFile and reads them back. The type of the Setting
 * picks the overload and so the stored form; int and bool both come back through getInt.
 */
#include "platform/Settings.h"

namespace pondrel {

std::string readSetting(const ProfileFile& settings, const Setting<std::string>& setting)
{
    return settings.getString(std::string(setting.section), std::string(setting.key),
                              std::string(setting.defaultValue), setting.maxLength);
}

int readSetting(const ProfileFile& settings, const Setting<int>& setting)
{
    return settings.getInt(std::string(setting.section), std::string(setting.key), setting.defaultValue);
}

bool readSetting(const ProfileFile& settings, const Setting<bool>& setting)
{
    // The default travels as 1 or 0, and a stored 2 reads as true.
    return settings.getInt(std::string(setting.section), std::string(setting.key), setting.defaultValue ? 1 : 0) != 0;
}

// maxLength bounds only the read: a longer text is handed over whole here.
bool writeSetting(ProfileFile& settings, const Setting<std::string>& setting, const std::string& value)
{
    return settings.writeString(std::string(setting.section), std::string(setting.key), value);
}

bool writeSetting(ProfileFile& settings, const Setting<int>& setting, int value)
{
    return settings.writeString(std::string(setting.section), std::string(setting.key), std::to_string(value));
}

bool writeSetting(ProfileFile& settings, const Setting<bool>& setting, bool value)
{
    return settings.writeString(std::string(setting.section), std::string(setting.key), value ? "1" : "0");
}

}  // namespace pondrel
