#pragma once
// The keys of the settings file that the start-up and the action loop read and write (see
// platform/Settings.h).
//
// A window's position is stored as an 8-byte record (left, then top, each a little-endian 32-bit
// integer) in hex with its checksum byte (ProfileFile.h); absent or damaged, it reads as none and
// the face places the window itself.

#include <optional>

#include "platform/Settings.h"
#include "platform/UserInterface.h"

namespace pondrel {

// The level chosen last (LevelSelection.h).
inline constexpr Setting<std::string> kLevelLoadPath{"Paths", "LevelLoadPath", ""};

// The Select Action dialog's "verbose messages" check box.
inline constexpr Setting<bool> kVerboseMessages{"StartupWindow", "VerboseMessages", true};

using WindowPositionSetting = Setting<std::optional<WindowPosition>>;

// Where the user left the Select Action dialog and the messages window.
inline constexpr WindowPositionSetting kSelectActionPosition{"WindowPosition", "StartupWindow", std::nullopt};
inline constexpr WindowPositionSetting kMessagesWindowPosition{"WindowPosition", "MainWindow", std::nullopt};

std::optional<WindowPosition> readSetting(const ProfileFile& settings, const WindowPositionSetting& setting);
bool writeSetting(ProfileFile& settings, const WindowPositionSetting& setting, WindowPosition position);

inline constexpr SettingName kShellSettingNames[] = {
    nameOf(kLevelLoadPath),
    nameOf(kVerboseMessages),
    nameOf(kSelectActionPosition),
    nameOf(kMessagesWindowPosition),
};

}  // namespace pondrel
