#pragma once
// `pondrel-cli update-swp`: Update SWP without a window. The answer to the save question comes
// from the command line; the lines the messages window would show go to `out`.

#include <cstdio>
#include <filesystem>
#include <string>

namespace pondrel {

// Exit status as for import: 0 textures added (or none to add) cleanly, 1 problems were reported
// (nothing saved unless `force`), 2 the level or the folder could not be opened, or a save failed,
// 3 the texture pages ran out of space.
int runUpdateSwpCommand(const std::string& level, const std::string& textureDirectory, bool force, double waitSeconds,
                        const std::filesystem::path& baseDirectory, const std::filesystem::path& winePrefix,
                        std::FILE* out, std::FILE* boxes);

}  // namespace pondrel
