#pragma once
// The names inside a level's files that carry the level's name, changed for a new name: the
// terrain placement mesh's "File" value (the terrain file is that value + ".wtd"), the texture
// names of materials that show an animated texture ("Map\<level>\<file>"), and the identifiers of
// those textures in the texture index, which the game computes from that path. A rename changes
// them in the level's files and in those of the backups a move takes along.

#include <map>
#include <string>

#include "level/SceneFile.h"
#include "platform/MessageLog.h"
#include "textures/TextureDatabase.h"

namespace pondrel {

class LevelNameChange {
public:
    LevelNameChange(std::string oldName, std::string newName) : old_(std::move(oldName)), new_(std::move(newName)) {}

    // Changes the names in `scene` and the identifiers in `textures`, saying what it changes on
    // `log` (null: says nothing).
    void apply(SceneFile& scene, TextureDatabase& textures, MessageLog* log);

private:
    void renameTerrainAndFindAnimatedTextures(SceneFile& scene, MessageLog* log);
    void convertAnimatedMaterials(SceneFile& scene, MessageLog* log);
    void convertPidTextureIds(TextureDatabase& textures, MessageLog* log);

    std::string old_, new_;
    // Lower-case texture file name -> the Diffuse factor of the mesh that animates it.
    std::map<std::string, float> animated_;
};

}  // namespace pondrel
