#pragma once
// The texture phase of an import and of Update SWP: the textures that a set of meshes names are
// brought into the level's texture index (PID) and texture pages (SWP).
//
// A material names its texture by a path-like name ("Map\level\wall.bmp"); the game finds the
// texture through its identifier, a CRC of the lower-cased names and the mesh's "Diffuse" value.
// Only the file name part of a texture name is ever used to find its BMP, in the texture
// directory of the run, so a name read from a model never reaches outside that directory.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "actions/AppContext.h"
#include "import/ImportRegistry.h"
#include "level/Level.h"
#include "level/SceneFile.h"
#include "textures/TextureDatabase.h"

namespace pondrel {

struct TextureRequest {
    // Texture directory + file name part of the texture name (the file found for it, which may
    // have another extension, see findTextureFile); for a texture a model carries, its name.
    std::string bmpPath;
    std::string opacityPath;  // likewise for the opacity map, or empty
    std::string name;         // the texture name as the material holds it
    bool replace = false;     // the identifier was already in the PID
    bool mipmapped = true;
    bool occluding = false;   // the file name part is "SOccludet2.bmp" (any letter case)
    // The bytes of a texture (and opacity map) that a model carries; null for files.
    std::shared_ptr<const std::vector<std::uint8_t>> embedded, embeddedOpacity;
};

// By texture identifier, in ascending order: the order in which they are stored.
using TextureRequests = std::map<std::uint32_t, TextureRequest>;

// What to do with a texture that the PID already holds.
enum class ReplacePolicy { Skip, Replace, AskOnce };

// What becomes of the materials' texture names: "Map\<level name>\<file name part>" (the import
// option NormalizeTextureNames), or the names as they are (Update SWP, and an import without it).
enum class TextureNames { Normalize, Keep };

// "Map\<level name>\<file name part>"; empty for an empty name.
std::string normalizeTextureName(const std::string& name, const Level& level);
// The same for the import, where a texture read from a picture that is no BMP is named as the
// game's own textures are: "wall.png" becomes "Map\<level name>\wall.bmp".
std::string normalizeImportedTextureName(const std::string& name, const Level& level);

// Walks the materials of `meshes` (in the order given), normalising their texture names when
// `names` says so, and gathers the textures that are new or to be replaced, checking their
// sources: a texture the models carry (`embedded`, by lower-cased file name) before a file of
// `textureDirectory` (which ends with a separator). Materials whose texture is missing or refused
// are emptied when the PID does not hold the texture yet. Every line goes to the messages window.
TextureRequests collectTextures(AppContext& ctx, const Level& level, const std::vector<Mesh*>& meshes,
                                const std::string& textureDirectory, ReplacePolicy policy, TextureNames names,
                                const EmbeddedTextures& embedded = {});

// Before the save question: the ERROR lines the verification after the save will print, for the
// level's scene `scene` with the textures `requests` stored, are logged under a line that says
// so, and count as problems (set the problems-reported flag). A level that is saved then fails
// its verification only when the user chose to save it anyway. True when there were any.
bool reportVerificationErrorsOnceSaved(AppContext& ctx, const Level& level, const SceneFile& scene,
                                       const TextureRequests& requests);

enum class TexturesSaved {
    Saved,       // every request is in the PID and SWP (or there was nothing to store)
    Failed,      // the database could not be opened or written, or a texture could not be stored
    OutOfSpace,  // the texture pages ran out of space: the program ends with exit status 3
};

// Stores the requests in the level's PID and SWP, keeping clear of the texture levels in
// `keepClear` (those of the level's backups). Unless Saved, the lines say why, the PID has not
// been replaced and the SWP is as long as it was: the old PID is still the level's, and the caller
// must not save a scene that names the new textures. A texture that cannot be stored stops the
// save there.
TexturesSaved saveTextures(AppContext& ctx, const Level& level, const TextureRequests& requests,
                           std::span<const TextureEntry> keepClear);

}  // namespace pondrel
