#include "DemoLevel.h"

#include <fstream>
#include <map>

#include "DemoBitmaps.h"
#include "DemoScene.h"
#include "level/SceneWriter.h"
#include "textures/TextureDatabase.h"
#include "textures/TextureEncoding.h"
#include "textures/TextureId.h"
#include "values/KnownValues.h"

namespace pondrel::demo {
namespace {

namespace fs = std::filesystem;

bool writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        error = "cannot write " + path.string();
    return static_cast<bool>(out);
}

// The factor a texture identifier takes from a table: its first Diffuse, else 1.0.
float diffuseOf(const ValueTable* table)
{
    const Value* diffuse = findValue(table, "Diffuse");
    return diffuse != nullptr ? diffuse->floatValue() : 1.0f;
}

std::string fileNamePart(const std::string& textureName)
{
    const auto slash = textureName.find_last_of("\\/");
    return slash == std::string::npos ? textureName : textureName.substr(slash + 1);
}

struct TextureSource {
    fs::path bitmap;
    bool mipmapped = true;
};

// As Update SWP decides: mip levels unless the table says "bool MipMap = false", and always for
// the textures of a table that animates some (it has an Anim00).
bool storesMipmaps(const ValueTable* table)
{
    return !isBoolValue(table, "MipMap", false) || isStringValue(table, "Anim00");
}

// Every texture the level needs, by identifier (the order Update SWP stores them in), with its
// BMP source: the colour maps of the materials and the animated textures the value tables name
// (which live in the level's own texture folder).
std::map<std::uint32_t, TextureSource> textureSources(const SceneFile& scene, const fs::path& bitmapDir)
{
    std::map<std::uint32_t, TextureSource> sources;
    for (const auto& mesh : scene.meshes) {
        const ValueTable* table = mesh->values.get();
        const float diffuse = diffuseOf(table);
        for (const Material& material : mesh->materials) {
            if (!material.colourMap.empty())
                sources[textureIdOf(diffuse, material.colourMap, material.bumpMap)] = {
                    bitmapDir / fileNamePart(material.colourMap), storesMipmaps(table)};
        }
        if (table == nullptr)
            continue;
        for (const auto& value : table->children) {
            if (value->kind == ValueType::String && scansWithNumber(value->name, "Anim%d"))
                sources[textureIdOf(diffuse, demoTextureName(value->text), "")] = {bitmapDir / value->text, true};
        }
    }
    return sources;
}

// Not const: the writer numbers the meshes' sections and the values as it writes them.
bool writeScene(SceneFile& scene, const DemoLevelPaths& paths, std::string& error)
{
    SceneWriter writer(nullptr);
    const std::string name = kLevelName;
    Result<> written = writer.write(scene, paths.levelDir / (name + ".grf"));
    if (written)
        written = writer.writeLevelScn(paths.levelDir / (name + ".scn"), paths.scnGrfPath);
    if (!written) {
        error = written.message();
        return false;
    }
    return true;
}

bool writeTextures(const SceneFile& scene, const DemoLevelPaths& paths, UserInterface& ui, std::string& error)
{
    const std::string stem = std::string(kLevelName) + "-130";
    const fs::path pid = paths.levelDir / (stem + ".pid"), swp = paths.levelDir / (stem + ".swp");
    TextureDatabase empty;
    if (!empty.writePid(pid) || !writeFile(swp, {}, error)) {
        error = "cannot start an empty texture index and texture pages in " + paths.levelDir.string();
        return false;
    }
    TextureDatabase database;
    if (const Result<> done = database.BeginPidUpdate(pid, swp); !done) {
        error = done.message();
        return false;
    }
    for (const auto& [id, source] : textureSources(scene, paths.bitmapDir)) {
        if (!addTexture(database, ui, source.bitmap, id, {}, source.mipmapped, false)) {
            error = "cannot store the texture " + source.bitmap.string();
            return false;
        }
    }
    if (const Result<> done = database.EndPidUpdate({}); !done) {
        error = done.message();
        return false;
    }
    return true;
}

// The terrain data file that the terrain placement's "File" value names. Its format is the
// game's own and nothing in Pondrel reads it; the demo carries a few bytes in its place so that a
// rename of the demo has a terrain file to take along.
bool writeTerrainFile(const DemoLevelPaths& paths, std::string& error)
{
    const std::string text = "Pondrel demo level: a stand-in for the terrain data file (not a real terrain).\n";
    return writeFile(paths.levelDir / (std::string(kLevelName) + ".wtd"), {text.begin(), text.end()}, error);
}

}  // namespace

bool writeDemoLevel(const DemoLevelPaths& paths, UserInterface& ui, std::string& error)
{
    std::error_code failed;
    fs::create_directories(paths.levelDir, failed);
    fs::create_directories(paths.bitmapDir, failed);
    for (const DemoBitmap& bitmap : drawDemoBitmaps()) {
        if (!writeFile(paths.bitmapDir / bitmap.fileName, bitmap.bytes, error))
            return false;
    }
    SceneFile scene;
    buildDemoScene(scene);
    return writeScene(scene, paths, error) && writeTextures(scene, paths, ui, error) && writeTerrainFile(paths, error);
}

}  // namespace pondrel::demo
