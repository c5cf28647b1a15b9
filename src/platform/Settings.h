#pragma once
// The keys of the settings file (Pondrel.ini), each declared once with its section, its type and
// its default, and read and written only through that declaration:
//   inline constexpr Setting<int> kBackupGenerations{"Backups", "Generations", 5};
//   const int keep = readSetting(settings, kBackupGenerations);
// A key belongs to the layer that uses it and is declared in that layer's one settings header
// (this one for the platform, actions/ActionSettings.h, shell/ShellSettings.h), which also lists
// its names, so that a test can refuse two declarations of one key.
//
// How each type is stored (a layer that adds a type says so beside its readSetting/writeSetting):
//   std::string  the text as written; read with surrounding blanks and one pair of quotes
//                removed, cut to the declaration's `maxLength` characters
//   int          decimal; a value that does not start with a number reads as 0
//   bool         "1" or "0"; any number but 0 reads as true
// An absent key reads as the declaration's default.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/ProfileFile.h"

namespace pondrel {

template <typename T>
struct Setting {
    std::string_view section;
    std::string_view key;
    T defaultValue;
};

template <>
struct Setting<std::string> {
    std::string_view section;
    std::string_view key;
    std::string_view defaultValue;
    std::size_t maxLength = 260;  // the longest text read: a path of the game's system
};

// Where a declaration lives in the file; names match without regard to letter case.
struct SettingName {
    std::string_view section;
    std::string_view key;
};

template <typename T>
constexpr SettingName nameOf(const Setting<T>& setting)
{
    return {setting.section, setting.key};
}

std::string readSetting(const ProfileFile& settings, const Setting<std::string>& setting);
int readSetting(const ProfileFile& settings, const Setting<int>& setting);
bool readSetting(const ProfileFile& settings, const Setting<bool>& setting);

// False, and the file unchanged, when it cannot be written (or a text holds a line break).
bool writeSetting(ProfileFile& settings, const Setting<std::string>& setting, const std::string& value);
bool writeSetting(ProfileFile& settings, const Setting<int>& setting, int value);
bool writeSetting(ProfileFile& settings, const Setting<bool>& setting, bool value);

// The game's installation where there is no Wine registry (see Registry.h): the registry's value
// names under the section "Registry".
inline constexpr Setting<std::string> kRegistryDataDrive{"Registry", "Data Drive", ""};
inline constexpr Setting<std::string> kRegistryInstalledDirectory{"Registry", "Installed Directory", ""};
inline constexpr Setting<std::string> kRegistryPatchDir{"Registry", "Patch Dir", ""};

inline constexpr SettingName kPlatformSettingNames[] = {
    nameOf(kRegistryDataDrive),
    nameOf(kRegistryInstalledDirectory),
    nameOf(kRegistryPatchDir),
};

}  // namespace pondrel
