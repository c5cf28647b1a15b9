#include "import/ModelFormats.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>

#include "import/AssimpModel.h"
#include "import/ImportRegistry.h"
#include "level/SceneFormat.h"
#include "platform/ByteIO.h"
#include "platform/FileBytes.h"
#include "platform/FileSystem.h"

namespace pondrel {
namespace {

ByteReader readerOf(std::string_view head) { return ByteReader({reinterpret_cast<const std::uint8_t*>(head.data()), head.size()}); }

// A level file (GRF, SCN): its first word.
bool isSceneFile(std::string_view head)
{
    ByteReader in = readerOf(head);
    const std::uint32_t magic = in.u32();
    return !in.overrun() && magic == kSceneMagic;
}

// A 3DS file is one chunk of id 0x4D4D whose length, in its next four bytes, holds at least the
// chunk's own six-byte header.
bool isThreeDs(std::string_view head)
{
    ByteReader in = readerOf(head);
    const std::uint16_t id = in.u16();
    const std::uint32_t length = in.u32();
    return !in.overrun() && id == 0x4D4D && length >= 6;
}

std::string_view withoutLeadingSpace(std::string_view text)
{
    // A UTF-8 byte order mark may stand before the text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    const auto first = std::find_if(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) == 0; });
    return text.substr(static_cast<std::size_t>(first - text.begin()));
}

// A binary glTF starts with its magic "glTF"; a glTF's JSON is an object with an "asset" member,
// which writers put first.
bool isGltf(std::string_view head)
{
    if (head.substr(0, 4) == "glTF")
        return true;
    const std::string_view text = withoutLeadingSpace(head);
    return !text.empty() && text.front() == '{' && text.find("\"asset\"") != std::string_view::npos;
}

// Binary FBX files start with their magic; text FBX files with a comment naming the format.
bool isFbx(std::string_view head)
{
    return head.substr(0, 18) == "Kaydara FBX Binary" || withoutLeadingSpace(head).substr(0, 5) == "; FBX";
}

// Collada is XML whose root element is COLLADA.
bool isCollada(std::string_view head)
{
    const std::string_view text = withoutLeadingSpace(head);
    return text.substr(0, 1) == "<" && text.find("<COLLADA") != std::string_view::npos;
}

std::vector<ModelFormat> makeFormats()
{
    using View = ModelFormat::View;
    const auto assimp = [](ImportRegistry& registry, const std::string& path) { return loadAssimpModel(registry, path); };
    return {
        {"GRF", {"*.grf"}, [](ImportRegistry& r, const std::string& path) { return r.loadGrfModel(path); }, View::LevelFile,
         isSceneFile},
        {"3DS", {"*.3ds"}, [](ImportRegistry& r, const std::string& path) { return r.load3dsModel(path); }, View::Model,
         isThreeDs},
        {"text model", {"*.tpm"}, [](ImportRegistry& r, const std::string& path) { return r.loadTextModel(path); },
         View::Model, {}},
        {"glTF", {"*.gltf", "*.glb"}, assimp, View::Model, isGltf},
        {"OBJ", {"*.obj"}, assimp, View::Model, {}},
        {"FBX", {"*.fbx"}, assimp, View::Model, isFbx},
        {"Collada", {"*.dae"}, assimp, View::Model, isCollada},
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

const ModelFormat* modelFormatByContent(std::string_view head)
{
    for (const ModelFormat& format : modelFormats())
        if (format.isContent && format.isContent(head))
            return &format;
    return nullptr;
}

const ModelFormat* modelFormatOf(const std::string& path)
{
    if (const auto head = readFileStart(path, kModelHeadBytes)) {
        const std::string_view bytes(reinterpret_cast<const char*>(head->data()), head->size());
        if (const ModelFormat* format = modelFormatByContent(bytes))
            return format;
    }
    return findModelFormat(path);
}

std::string modelFileExtensions() { return joinPatterns(false); }

std::string modelFilePatterns() { return joinPatterns(true); }

}  // namespace pondrel
