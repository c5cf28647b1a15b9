#pragma once
// Instances of a level, with their meshes, materials and textures, made a scene for the model
// files Pondrel writes (ExportScene.h): the road out to the modelling tools.
//
// One node above all others, the root, stands where the level has `rootPosition` and carries the
// level's name in its extras; under it each instance is a node named as the instance, at its
// position (relative to the root), rotation and scale. Each level mesh that the instances show is
// one mesh of the file, shared by its instances. A node's extras are {"mesh": the level mesh's
// name, "values": its value table, as `pondrel-cli inspect` prints one}; a mesh's are its colour
// and geometry encoding; a material's its texture names and texture identifier. So nothing the
// level knows is lost on the way out, though the files' readers keep only what they know. A whole
// level, whose meshes have many instances each, carries the values once, in its meshes' extras
// (`valuesOnNodes` false): the level keeps one table for a mesh and all its instances.
//
// Axes and unit are turned from the level's into the file's (glTF's: y up, in metres) by
// `fileFromLevel` (import/LevelAxes.h), the inverse of what the import applies, so that a model
// written here and imported again lands where it was.
//
// Textures: each material's colour map is looked up by its texture identifier in the level's
// texture index, its top level decoded (textures/TextureDecoding.h) and written as a PNG picture
// with exactly the level's pixels: the palette's colours, and alpha 0 where the texture is
// transparent. A texture that is not there or cannot be decoded leaves the material in the mesh's
// colour, with a WARNING naming it.

#include <span>
#include <string>
#include <vector>

#include "export/ExportScene.h"
#include "platform/MessageLog.h"
#include "textures/TextureDatabase.h"

namespace pondrel {

// The level's texture index and pages as read; `problem` says why there are none when the index
// or the pages could not be read (every texture is then exported as its mesh's colour).
struct LevelTextures {
    const TextureDatabase* database = nullptr;
    std::span<const std::uint8_t> pages;
    std::string problem;
};

struct ExportRequest {
    std::string levelName;
    std::string rootName;
    Vec3 rootPosition;                        // in the level
    std::vector<const Instance*> instances;  // in the order of their nodes; each has a mesh
    bool valuesOnNodes = true;  // the values in the extras of each node, else of each mesh
};

// Logs a WARNING for each texture that cannot be exported, each instance whose placement is no
// number (left out) and each mesh with faces that name no position (those faces left out).
ExportScene buildExportScene(const ExportRequest& request, const LevelTextures& textures, MessageLog& log);

}  // namespace pondrel
