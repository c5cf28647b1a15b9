#include "import/AssimpReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "import/LevelAxes.h"
#include "import/ModelFormats.h"
#include "platform/FileBytes.h"
#include "platform/FileSystem.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxNameLength = 255;
constexpr std::size_t kMaxErrorLength = 300;

// ---- files beside the model ----

// Opens files for Assimp only when they lie inside the model's folder (letter case resolved as
// every lookup of the platform does) and are regular files; nothing is ever written or deleted.
//
// Assimp chooses its reader by a file's extension before its content; a model whose content is
// of another format than its name says (a binary glTF saved as "truck.obj") is handed to Assimp
// under an alias with the right extension, which this system opens as the real file.
class FolderIOSystem : public Assimp::DefaultIOSystem {
public:
    explicit FolderIOSystem(fs::path folder) : folder_(canonicalOrEmpty(folder)) {}
    FolderIOSystem(fs::path folder, std::string alias, fs::path real)
        : folder_(canonicalOrEmpty(folder)), alias_(std::move(alias)), aliasOf_(std::move(real))
    {
    }

    bool Exists(const char* file) const override
    {
        const fs::path inside = confined(file);
        return !inside.empty() && DefaultIOSystem::Exists(inside.c_str());
    }
    Assimp::IOStream* Open(const char* file, const char* mode) override
    {
        if (mode == nullptr || std::string_view(mode).find_first_of("wa+") != std::string_view::npos)
            return nullptr;
        const fs::path inside = confined(file);
        return inside.empty() ? nullptr : DefaultIOSystem::Open(inside.c_str(), "rb");
    }
    bool DeleteFile(const std::string&) override { return false; }
    bool CreateDirectory(const std::string&) override { return false; }

private:
    static fs::path canonicalOrEmpty(const fs::path& path)
    {
        std::error_code ec;
        fs::path canonical = fs::canonical(path, ec);
        return ec ? fs::path() : canonical;
    }

    // The file as it is on disk, or empty when it is outside the folder or no regular file.
    fs::path confined(const char* file) const
    {
        if (file == nullptr || folder_.empty())
            return {};
        const fs::path real = canonicalOrEmpty(!alias_.empty() && alias_ == file ? aliasOf_ : resolveCase(file));
        if (real.empty())
            return {};
        const auto [folderEnd, unused] = std::mismatch(folder_.begin(), folder_.end(), real.begin(), real.end());
        (void)unused;
        std::error_code ec;
        if (folderEnd != folder_.end() || !fs::is_regular_file(real, ec))
            return {};
        return real;
    }

    fs::path folder_;
    std::string alias_;
    fs::path aliasOf_;
};

// The name to give Assimp for `path`: the path itself, or an alias ending in the extension of the
// format its first bytes show when that is not the extension it has. Assimp reads a glTF as
// binary or as JSON by its extension, so the two are told apart by the binary one's magic.
std::string nameForAssimp(const std::string& path)
{
    const auto head = readFileStart(path, kModelHeadBytes);
    if (!head)
        return path;
    const std::string_view bytes(reinterpret_cast<const char*>(head->data()), head->size());
    const ModelFormat* format = modelFormatByContent(bytes);
    if (format == nullptr)
        return path;
    std::string extension = format->patterns.front().substr(1);
    if (format->name == "glTF")
        extension = bytes.substr(0, 4) == "glTF" ? ".glb" : ".gltf";
    return toLowerAscii(fs::path(path).extension().string()) == extension ? path : path + extension;
}

// ---- names ----

std::string cleanName(std::string_view name)
{
    std::string clean;
    for (const char c : name.substr(0, kMaxNameLength))
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            clean += c;
    return clean;
}

std::string nameOf(const aiString& name) { return cleanName(std::string_view(name.data, std::min<std::size_t>(name.length, MAXLEN - 1))); }

// ---- axes ----

template <class T>
bool metadataValue(const aiScene& scene, const char* key, T& value)
{
    return scene.mMetaData != nullptr && scene.mMetaData->Get(key, value);
}

// FBX keeps its own axes and unit and says them in its global settings; every other format comes
// from Assimp y up in metres (LevelAxes.h).
FileAxes axesOf(const aiScene& scene)
{
    FileAxes axes;
    aiString format;
    if (!metadataValue(scene, "SourceAsset_Format", format) || std::string_view(format.C_Str()).find("FBX") == std::string_view::npos)
        return axes;
    const std::pair<const char*, int*> settings[] = {{"UpAxis", &axes.up},          {"UpAxisSign", &axes.upSign},
                                                     {"FrontAxis", &axes.front},    {"FrontAxisSign", &axes.frontSign},
                                                     {"CoordAxis", &axes.right},    {"CoordAxisSign", &axes.rightSign}};
    for (const auto& [key, setting] : settings)
        if (std::int32_t value = 0; metadataValue(scene, key, value))
            *setting = value;
    double centimetres = 0;
    float centimetresFloat = 0;
    if (metadataValue(scene, "UnitScaleFactor", centimetres))
        axes.metresPerUnit = centimetres / 100.0;
    else if (metadataValue(scene, "UnitScaleFactor", centimetresFloat))
        axes.metresPerUnit = centimetresFloat / 100.0;
    return axes;
}

struct Conversion {
    aiMatrix4x4 toLevel;    // scale × rotation
    aiMatrix4x4 fromLevel;  // its inverse
    aiMatrix3x3 turn;       // the rotation alone, for normals
    bool mirrors = false;
};

Conversion conversionOf(const aiScene& scene)
{
    const AxisChange change = levelFromFile(axesOf(scene));
    Conversion c;
    const auto& r = change.rotation;
    c.turn = aiMatrix3x3(r[0][0], r[0][1], r[0][2], r[1][0], r[1][1], r[1][2], r[2][0], r[2][1], r[2][2]);
    aiMatrix4x4 scaling, unscaling;
    aiMatrix4x4::Scaling(aiVector3D(change.scale), scaling);
    aiMatrix4x4::Scaling(aiVector3D(1.0f / change.scale), unscaling);
    c.toLevel = aiMatrix4x4(c.turn) * scaling;
    // The rotation's inverse is its transpose; the scale's its reciprocal.
    aiMatrix3x3 back = c.turn;
    back.Transpose();
    c.fromLevel = unscaling * aiMatrix4x4(back);
    c.mirrors = change.mirrors;
    return c;
}

// ---- content ----

bool finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class ContentBuilder {
public:
    ContentBuilder(const aiScene& scene, std::string modelName)
        : scene_(scene), modelName_(std::move(modelName)), conversion_(conversionOf(scene))
    {
    }

    ModelContent build()
    {
        for (unsigned i = 0; i < scene_.mNumMaterials; ++i)
            content_.materials.push_back(materialOf(scene_.mMaterials[i]));
        if (content_.materials.empty())
            content_.materials.emplace_back();
        std::vector<int> meshIndex(scene_.mNumMeshes, -1);
        for (unsigned i = 0; i < scene_.mNumMeshes; ++i) {
            if (const aiMesh* mesh = scene_.mMeshes[i]; mesh != nullptr && hasTriangles(*mesh)) {
                meshIndex[i] = static_cast<int>(content_.meshes.size());
                content_.meshes.push_back(meshOf(*mesh));
            }
        }
        placeMeshes(meshIndex);
        return std::move(content_);
    }

private:
    static bool hasTriangles(const aiMesh& mesh)
    {
        return mesh.mNumVertices > 0 && mesh.mVertices != nullptr && mesh.mFaces != nullptr &&
               (mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) != 0;
    }

    // The name a material gives a texture: its path as the file writes it, or for a texture the
    // file carries, the name it is kept under.
    std::string textureName(const aiMaterial& material, std::initializer_list<aiTextureType> types)
    {
        for (const aiTextureType type : types) {
            aiString path;
            if (material.GetTextureCount(type) == 0 || material.GetTexture(type, 0, &path) != AI_SUCCESS ||
                path.length == 0)
                continue;
            const auto [texture, index] = scene_.GetEmbeddedTextureAndIndex(path.C_Str());
            if (texture != nullptr && index >= 0)
                return embeddedName(*texture, static_cast<unsigned>(index), path);
            return nameOf(path);
        }
        return {};
    }

    Material materialOf(const aiMaterial* material)
    {
        if (material == nullptr)
            return {};
        return {textureName(*material, {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE}),
                textureName(*material, {aiTextureType_OPACITY}),
                textureName(*material, {aiTextureType_NORMALS, aiTextureType_HEIGHT})};
    }

    // An embedded texture is kept once, under the file name it had (an FBX embeds files) or, for
    // one without a name (a .glb's images), under the model's name and its number.
    std::string embeddedName(const aiTexture& texture, unsigned index, const aiString& path)
    {
        if (const auto known = textureNames_.find(index); known != textureNames_.end())
            return known->second;
        std::string name = path.C_Str()[0] == '*' ? nameOf(texture.mFilename) : nameOf(path);
        EmbeddedTexture kept;
        if (texture.mHeight == 0) {
            if (texture.pcData == nullptr)
                return {};
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(texture.pcData);
            kept.bytes.assign(bytes, bytes + texture.mWidth);
        } else {
            kept.bytes = targaOf(texture);
        }
        if (name.empty()) {
            std::string hint = texture.mHeight == 0 ? cleanName(std::string_view(texture.achFormatHint, strnlen(texture.achFormatHint, HINTMAXTEXTURELEN))) : "tga";
            hint.erase(std::remove_if(hint.begin(), hint.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }), hint.end());
            name = modelName_ + "_" + std::to_string(index) + "." + (hint.empty() ? "png" : hint);
        }
        kept.name = name;
        textureNames_.emplace(index, name);
        content_.textures.push_back(std::move(kept));
        return name;
    }

    // Texels that Assimp holds uncompressed become a 32-bit TGA file, rows top down.
    static std::vector<std::uint8_t> targaOf(const aiTexture& texture)
    {
        const std::uint64_t pixels = std::uint64_t{texture.mWidth} * texture.mHeight;
        if (texture.pcData == nullptr || texture.mWidth > 0xFFFF || texture.mHeight > 0xFFFF)
            return {};
        std::vector<std::uint8_t> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          static_cast<std::uint8_t>(texture.mWidth), static_cast<std::uint8_t>(texture.mWidth >> 8),
                                          static_cast<std::uint8_t>(texture.mHeight), static_cast<std::uint8_t>(texture.mHeight >> 8),
                                          32, 0x28};
        file.reserve(file.size() + 4 * pixels);
        for (std::uint64_t i = 0; i < pixels; ++i) {
            const aiTexel& t = texture.pcData[i];
            file.insert(file.end(), {t.b, t.g, t.r, t.a});
        }
        return file;
    }

    RawMesh meshOf(const aiMesh& mesh)
    {
        RawMesh raw;
        raw.name = nameOf(mesh.mName);
        raw.material = mesh.mMaterialIndex < scene_.mNumMaterials ? mesh.mMaterialIndex : 0;
        raw.positions.reserve(mesh.mNumVertices);
        for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
            const aiVector3D p = conversion_.toLevel * mesh.mVertices[i];
            raw.positions.push_back({p.x, p.y, p.z});
        }
        raw.normals.reserve(mesh.mNumVertices);
        for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
            aiVector3D n = mesh.mNormals != nullptr ? conversion_.turn * mesh.mNormals[i] : aiVector3D(0, 0, 1);
            if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z) || n.SquareLength() == 0)
                n = aiVector3D(0, 0, 1);
            n.Normalize();
            raw.normals.push_back({n.x, n.y, n.z});
        }
        if (mesh.HasTextureCoords(0)) {
            raw.texCoords.reserve(mesh.mNumVertices);
            for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
                const aiVector3D& t = mesh.mTextureCoords[0][i];
                // A coordinate that is no number is no place on the texture: its corner takes the origin.
                raw.texCoords.push_back(std::isfinite(t.x) && std::isfinite(t.y) ? Vec2{t.x, t.y} : Vec2{});
            }
        }
        raw.triangles.reserve(mesh.mNumFaces);
        for (unsigned i = 0; i < mesh.mNumFaces; ++i) {
            const aiFace& face = mesh.mFaces[i];
            if (face.mNumIndices != 3 || face.mIndices == nullptr)
                continue;
            // A mirroring change of axes turns the triangles inside out; their order turns back.
            if (conversion_.mirrors)
                raw.triangles.push_back({face.mIndices[0], face.mIndices[2], face.mIndices[1]});
            else
                raw.triangles.push_back({face.mIndices[0], face.mIndices[1], face.mIndices[2]});
        }
        return raw;
    }

    // A file Pondrel wrote names, in a node's extras, the level mesh the node shows (Assimp reads
    // a glTF node's extras into its metadata).
    static std::string levelMeshOf(const aiNode& node)
    {
        aiString name;
        if (node.mMetaData == nullptr || !node.mMetaData->Get("mesh", name))
            return {};
        return nameOf(name);
    }

    // Every node that shows a mesh, depth first, at its world transform in the level's axes:
    // C × world × C⁻¹, so that a node without rotation in the file has none in the level.
    void placeMeshes(const std::vector<int>& meshIndex)
    {
        if (scene_.mRootNode == nullptr)
            return;
        std::vector<std::pair<const aiNode*, aiMatrix4x4>> stack{{scene_.mRootNode, scene_.mRootNode->mTransformation}};
        while (!stack.empty()) {
            const auto [node, world] = stack.back();
            stack.pop_back();
            const aiMatrix4x4 inLevel = conversion_.toLevel * world * conversion_.fromLevel;
            for (unsigned i = 0; i < node->mNumMeshes; ++i) {
                const unsigned mesh = node->mMeshes[i];
                if (mesh >= meshIndex.size() || meshIndex[mesh] < 0)
                    continue;
                aiVector3D scale, position;
                aiQuaternion rotation;
                inLevel.Decompose(scale, rotation, position);
                // A transform that is no number places nothing.
                if (!finite(scale) || !finite(position) || !std::isfinite(rotation.x) || !std::isfinite(rotation.y) ||
                    !std::isfinite(rotation.z) || !std::isfinite(rotation.w))
                    continue;
                content_.placements.push_back({nameOf(node->mName), static_cast<std::uint32_t>(meshIndex[mesh]),
                                               {position.x, position.y, position.z},
                                               {rotation.x, rotation.y, rotation.z, rotation.w},
                                               {scale.x, scale.y, scale.z}, levelMeshOf(*node)});
            }
            // Pushed in reverse, so that the children are visited in the file's order.
            for (unsigned i = node->mNumChildren; i-- > 0;)
                if (node->mChildren[i] != nullptr)
                    stack.emplace_back(node->mChildren[i], world * node->mChildren[i]->mTransformation);
        }
    }

    const aiScene& scene_;
    std::string modelName_;
    Conversion conversion_;
    ModelContent content_;
    std::map<unsigned, std::string> textureNames_;
};

ModelContent contentOrError(const aiScene* scene, const Assimp::Importer& importer, const std::string& modelName)
{
    if (scene == nullptr) {
        ModelContent failed;
        failed.error = cleanName(std::string_view(importer.GetErrorString()).substr(0, kMaxErrorLength));
        if (failed.error.empty())
            failed.error = "Assimp could not read it";
        return failed;
    }
    return ContentBuilder(*scene, modelName).build();
}

}  // namespace

unsigned assimpReadFlags()
{
    return aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals |
           aiProcess_SortByPType | aiProcess_FindDegenerates | aiProcess_ValidateDataStructure |
           aiProcess_RemoveComponent;
}

void configureAssimpImporter(Assimp::Importer& importer)
{
    // Points and lines are no part of a level's meshes, nor are triangles without area.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    importer.SetPropertyBool(AI_CONFIG_PP_FD_REMOVE, true);
    // What the level cannot hold is dropped as early as it can be.
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_COLORS | aiComponent_TANGENTS_AND_BITANGENTS |
                                                            aiComponent_BONEWEIGHTS | aiComponent_ANIMATIONS |
                                                            aiComponent_LIGHTS | aiComponent_CAMERAS);
    // FBX pivots become plain node transforms; the file's unit is applied once, in LevelAxes.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    importer.SetPropertyBool(AI_CONFIG_FBX_CONVERT_TO_M, false);
}

ModelContent readAssimpFile(const std::string& path)
{
    Assimp::Importer importer;
    configureAssimpImporter(importer);
    const fs::path folder = fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path();
    const std::string name = nameForAssimp(path);
    importer.SetIOHandler(name == path ? new FolderIOSystem(folder) : new FolderIOSystem(folder, name, path));
    const aiScene* scene = importer.ReadFile(name, assimpReadFlags());
    return contentOrError(scene, importer, fs::path(path).stem().string());
}

ModelContent readAssimpBytes(std::span<const std::uint8_t> bytes, const std::string& modelName)
{
    Assimp::Importer importer;
    configureAssimpImporter(importer);
    const aiScene* scene =
        bytes.empty() ? nullptr : importer.ReadFileFromMemory(bytes.data(), bytes.size(), assimpReadFlags());
    return contentOrError(scene, importer, modelName);
}

}  // namespace pondrel
