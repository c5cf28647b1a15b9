#include "import/ModelFormats.h"

#include <filesystem>

#include "import/AssimpModel.h"
#include "import/ImportRegistry.h"
#include "platform/FileSystem.h"

namespace pondrel {
namespace {

std::vector<ModelFormat> makeFormats()
{
    using View = ModelFormat::View;
    const auto assimp = [](ImportRegistry& registry, const std::string& path) { return loadAssimpModel(registry, path); };
    return {
        {"GRF", {"*.grf"}, [](ImportRegistry& r, const std::string& path) { return r.loadGrfModel(path); }, View::LevelFile},
        {"3DS", {"*.3ds"}, [](ImportRegistry& r, const std::string& path) { return r.load3dsModel(path); }, View::Model},
        {"text model", {"*.tpm"}, [](ImportRegistry& r, const std::string& path) { return r.loadTextModel(path); },
         View::Model},
        {"glTF", {"*.gltf", "*.glb"}, assimp, View::Model},
        {"OBJ", {"*.obj"}, assimp, View::Model},
        {"FBX", {"*.fbx"}, assimp, View::Model},
        {"Collada", {"*.dae"}, assimp, View::Model},
    };
}

std::string joinPatterns(bool withStar)
{
    std::string list;
    for (const ModelFormat& format : modelFormats()) {
        for (const std::string& pattern : format.patterns) {
            if (!list.empty())
                list += ';';
            list += withStar ? pattern : pattern.substr(1);
        }
    }
    return list;
}

}  // namespace

const std::vector<ModelFormat>& modelFormats()
{
    static const std::vector<ModelFormat> formats = makeFormats();
    return formats;
}

const ModelFormat* findModelFormat(const std::string& path)
{
    // The name as the chooser gives it: a folder part with either separator is not looked at.
    const auto cut = path.find_last_of("\\/");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    for (const ModelFormat& format : modelFormats())
        for (const std::string& pattern : format.patterns)
            if (wildcardMatch(pattern, name))
                return &format;
    return nullptr;
}

const ModelFormat& importFormatOf(const std::string& path)
{
    if (const ModelFormat* format = findModelFormat(path))
        return *format;
    for (const ModelFormat& format : modelFormats())
        if (format.name == "text model")
            return format;
    return modelFormats().front();
}

std::string modelFileExtensions() { return joinPatterns(false); }

std::string modelFilePatterns() { return joinPatterns(true); }

}  // namespace pondrel
