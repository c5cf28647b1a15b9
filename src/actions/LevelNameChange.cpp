#include "actions/LevelNameChange.h"

#include "actions/TexturePhase.h"
#include "level/LevelPaths.h"
#include "platform/FileSystem.h"
#include "textures/TextureId.h"
#include "values/KnownValues.h"

namespace pondrel {

void LevelNameChange::apply(SceneFile& scene, TextureDatabase& textures, MessageLog* log)
{
    animated_.clear();
    renameTerrainAndFindAnimatedTextures(scene, log);
    convertAnimatedMaterials(scene, log);
    convertPidTextureIds(textures, log);
}

void LevelNameChange::renameTerrainAndFindAnimatedTextures(SceneFile& scene, MessageLog* log)
{
    for (const auto& mesh : scene.meshes) {
        if (getMeshClassName(*mesh) == "TerrainPlacement")
            setStringValue(*mesh->values, "File", new_);
        if (mesh->values == nullptr)
            continue;
        const float diffuse = getFloatValue(mesh->values.get(), "Diffuse", 1.0f);
        for (const auto& value : mesh->values->children) {
            if (value->kind != ValueType::String || !scansWithNumber(value->name, "Anim%d"))
                continue;
            const std::string key = toLowerAscii(value->text);
            animated_[key] = diffuse;  // a later mesh's factor wins
            if (log != nullptr)
                log->logMessage("Found animated texture \"%s\" in mesh %s\n", key.c_str(), mesh->name.c_str());
        }
    }
}

// A material that shows an animated texture names it in the form "Map\<level>\<file>"; a
// material with a bump map is a texture of another kind and keeps its names.
void LevelNameChange::convertAnimatedMaterials(SceneFile& scene, MessageLog* log)
{
    Level renamed;
    renamed.name = new_;
    for (const auto& mesh : scene.meshes) {
        for (Material& material : mesh->materials) {
            if (!material.bumpMap.empty() || !animated_.contains(toLowerAscii(fileNamePart(material.colourMap))))
                continue;
            if (log != nullptr)
                log->logMessage("Converting animated texture reference \"%s\" in mesh %s\n",
                                material.colourMap.c_str(), mesh->name.c_str());
            material.colourMap = normalizeTextureName(material.colourMap, renamed);
            material.opacityMap = normalizeTextureName(material.opacityMap, renamed);
            material.bumpMap = normalizeTextureName(material.bumpMap, renamed);
        }
    }
}

// The identifier of an animated texture is computed from its path under the level's own name,
// so its records in the PID take the identifier under the new name.
void LevelNameChange::convertPidTextureIds(TextureDatabase& textures, MessageLog* log)
{
    for (const auto& [key, diffuse] : animated_) {
        const std::string oldPath = "map\\" + old_ + "\\" + key;
        const std::uint32_t oldId = textureIdOf(diffuse, oldPath, "");
        const std::uint32_t newId = textureIdOf(diffuse, "map\\" + new_ + "\\" + key, "");
        bool logged = false;
        for (TextureEntry& entry : textures.entries) {
            if (entry.textureId != oldId)
                continue;
            if (!logged && log != nullptr)
                log->logMessage("Converting PID texture ID for \"%s\"\n", oldPath.c_str());
            logged = true;
            entry.textureId = newId;
        }
    }
}

}  // namespace pondrel
