#pragma once
// The game's installation record: three string values under the key
// "Software\Quillbrook\Harrowmoor" of the local machine. On Linux they come from the registry of
// the Wine prefix the game is installed in ($WINEPREFIX, else ~/.wine; file system.reg), with
// drive-letter paths mapped to the prefix's drive folders; where there is no such registry, from
// the settings file's "Registry" section under the same value names. Absent values read as "".

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/ProfileFile.h"

namespace pondrel {

struct GameRegistry {
    std::string dataDrive;           // "Data Drive"
    std::string installedDirectory;  // "Installed Directory"
    std::string patchDir;            // "Patch Dir"
};

// The Wine prefix in use: $WINEPREFIX, else ~/.wine.
std::filesystem::path winePrefix();

// The values of the game's key in a Wine system.reg, or nothing when the file or the key is
// missing. Strings are unescaped; paths are left as Windows stores them.
std::optional<std::map<std::string, std::string>> readWineKey(const std::filesystem::path& systemReg,
                                                              const std::string& key);

// "C:\Games\Harrowmoor\" as the Linux path of that drive in `prefix` (through its dosdevices
// links, else drive_c for C:). Other text is returned unchanged.
std::string windowsToLinuxPath(const std::string& windowsPath, const std::filesystem::path& prefix);
// A Linux path as the game sees it: under one of the prefix's drives as that drive's path,
// anything else as Wine's Z: path.
std::string linuxToWindowsPath(const std::filesystem::path& path, const std::filesystem::path& prefix);

GameRegistry readGameRegistry(const std::filesystem::path& prefix, const ProfileFile& settings);

}  // namespace pondrel
