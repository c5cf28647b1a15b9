#pragma once
// Where a file chooser opens. One rule for every chooser of the program (the level, the models of
// an import, the textures of Update SWP): the folder of the path the user chose last time, when it
// is still there; else the game's data folder, when the registry names one that is there; else the
// folder of the level the action works on (the choosers that come after the level's); else the
// user's home folder. Never the root of the file system, which means nothing to a user who has not
// chosen anything yet.

#include <filesystem>
#include <string>

#include "actions/AppContext.h"
#include "platform/Registry.h"
#include "platform/Settings.h"

namespace pondrel {

struct ChooserStart {
    std::string directory;  // an existing folder, ending with its separator
    std::string fileName;   // the file chosen last time, when its folder is the start
};

// The game's data folder as the registry names it: "Data Drive" followed by "data/"; "" when the
// registry names no data drive.
std::string gameDataFolder(const GameRegistry& registry);

// The start for a chooser whose last choice was `rememberedPath` ("" or "\" for none). A folder
// is taken as written, else with the game's backslashes as "/" and its components matched without
// regard to letter case. `home` empty: the base directory stands in for it.
ChooserStart chooserStart(const std::string& rememberedPath, const std::string& dataFolder,
                          const std::filesystem::path& home, const std::filesystem::path& baseDirectory,
                          const std::string& levelFolder = "");

// The same for an action's chooser, whose last choice is remembered as `lastChoice`.
ChooserStart chooserStart(const AppContext& ctx, const Setting<std::string>& lastChoice,
                          const std::string& levelFolder = "");

}  // namespace pondrel
