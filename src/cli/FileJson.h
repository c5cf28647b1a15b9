#pragma once
// The JSON views of `pondrel-cli inspect`: what a level file really holds.

#include <nlohmann/json.hpp>

#include "level/SceneFile.h"
#include "level/SceneFormat.h"
#include "level/SceneReader.h"
#include "textures/TextureDatabase.h"

namespace pondrel {

nlohmann::json valueToJson(const Value& value);
nlohmann::json meshToJson(const Mesh& mesh);
nlohmann::json instanceToJson(const Instance& instance);
// The whole file: header, sections, names, meshes and instances; with `summary`, counts in place
// of the arrays.
nlohmann::json sceneToJson(const SceneFile& scene, const SceneFileLayout& layout, bool summary);

// A level's SCN: header, sections and names as above, the size and first byte of its Header
// block, and the GRF path it names.
nlohmann::json levelScnToJson(const LevelScn& scn, bool summary);

// A model loaded for import: its meshes and instances, as in a scene file's view (a model has no
// header, sections or name table of its own).
nlohmann::json modelToJson(const SceneFile& scene, bool summary);

// A PID: its header words as the file holds them, the palettes and every texture record's 14
// fields; the packer's marker record (the last record, see TextureDatabase::packerMarker) is shown
// apart as "packerMarker", with the two words it keeps, and is not listed among the entries.
nlohmann::json pidToJson(const TextureDatabase& db, std::span<const std::uint8_t> fileBytes, bool summary);

}  // namespace pondrel
