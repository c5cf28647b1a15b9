#pragma once
// The geometry and values of the demo level "demo": a sky dome (CSky), the terrain placement
// (TerrainPlacement, File = "demo": the terrain data file demo.wtd), the player (Player) with its
// body parts, a grass ground, crates and stone pillars (CInstance). Every mesh is placed by at
// least one instance named after it, and every value name is one the shipped known-values list
// holds.

#include <string>

#include "level/SceneFile.h"

namespace pondrel::demo {

inline constexpr const char* kLevelName = "demo";

// Clears `scene` and fills it with the demo level. Texture names have the game's form
// "Map\\demo\\grass.bmp"; their file name parts are the bitmaps of drawDemoBitmaps().
void buildDemoScene(SceneFile& scene);

// "Map\\demo\\" + fileName.
std::string demoTextureName(const std::string& fileName);

}  // namespace pondrel::demo
