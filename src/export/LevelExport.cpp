/*
 * Turns the requested instances of a level into a scene for the file writers: a root node with the
 * placed instances as its children, and the meshes, materials and pictures they share. The builder
 * takes the instances in order; an instance asks for its mesh, a new mesh for its materials, and a
 * material for its picture. Maps remember what was made, so a later request gets the same index
 * into the scene's lists. One axis change, fixed at construction, serves positions, turns and
 * geometry alike.
 */
#include "export/LevelExport.h"

#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "export/JsonWriter.h"
#include "export/MeshExport.h"
#include "export/PngFile.h"
#include "import/LevelAxes.h"
#include "level/LevelPaths.h"
#include "textures/TextureDecoding.h"
#include "textures/TextureId.h"

namespace pondrel {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// The one place where the level's axes and unit are turned into those of the files written: the
// files are glTF's (y up, in metres), and OBJ is read with the same axes.
AxisChange outwardChange() { return fileFromLevel(FileAxes{}); }

// ---- placement ----

// The game's rotation of an instance: three angles about x, y and z, applied in that order
// (Rz × Ry × Rx), as the level view places instances.
Matrix instanceRotation(const Vec3& angles)
{
    // The angles are in radians. A quarter turn about z alone gives the rows (0, -1, 0), (1, 0,
    // 0), (0, 0, 1), which take the x axis onto y.
    const double ca = std::cos(angles.x), sa = std::sin(angles.x);
    const double cb = std::cos(angles.y), sb = std::sin(angles.y);
    const double cc = std::cos(angles.z), sc = std::sin(angles.z);
    return {{{cc * cb, cc * sb * sa - sc * ca, cc * sb * ca + sc * sa},
             {sc * cb, sc * sb * sa + cc * ca, sc * sb * ca - cc * sa},
             {-sb, cb * sa, cb * ca}}};
}

// The same turn seen in the file's axes: C × R × Cᵀ.
Matrix inFileAxes(const Matrix& r, const AxisChange& change)
{
    // C × R × Cᵀ keeps a turn a turn as long as C is orthogonal, its transpose then being its
    // inverse. The change's scale is left out because a turn has no unit.
    Matrix out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    sum += change.rotation[i][k] * r[k][l] * change.rotation[j][l];
            out[i][j] = sum;
        }
    return out;
}

// A rotation matrix as a unit quaternion (x, y, z, w), from its largest diagonal term for precision.
ExportRotation quaternionOf(const Matrix& m)
{
    // In each branch s is four times the component chosen, and the others are divided by it, so
    // the choice keeps s well away from zero. The identity has trace 3, hence s = 4 and w = 1. A
    // half turn about x has the diagonal (1, -1, -1) and trace -1; the second branch then gives s
    // = 4, x = 1 and w = 0.
    double x, y, z, w;
    const double trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0) {
        const double s = 2 * std::sqrt(trace + 1);
        w = s / 4;
        x = (m[2][1] - m[1][2]) / s;
        y = (m[0][2] - m[2][0]) / s;
        z = (m[1][0] - m[0][1]) / s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const double s = 2 * std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]);
        w = (m[2][1] - m[1][2]) / s;
        x = s / 4;
        y = (m[0][1] + m[1][0]) / s;
        z = (m[0][2] + m[2][0]) / s;
    } else if (m[1][1] > m[2][2]) {
        const double s = 2 * std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]);
        w = (m[0][2] - m[2][0]) / s;
        x = (m[0][1] + m[1][0]) / s;
        y = s / 4;
        z = (m[1][2] + m[2][1]) / s;
    } else {
        const double s = 2 * std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]);
        w = (m[1][0] - m[0][1]) / s;
        x = (m[0][2] + m[2][0]) / s;
        y = (m[1][2] + m[2][1]) / s;
        z = s / 4;
    }
    // Dividing by the length takes out the rounding left by the sines, cosines and products
    // before.
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    if (w < 0)  // one of the two quaternions of a turn, always the same one
        x = -x, y = -y, z = -z, w = -w;
    return {static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length),
            static_cast<float>(w / length)};
}

// Turns and scales a position or an offset, working in double and narrowing to float only at the
// end.
Vec3 toFile(const AxisChange& change, const Vec3& v)
{
    const auto& r = change.rotation;
    const double x = v.x, y = v.y, z = v.z;
    return {static_cast<float>(change.scale * (r[0][0] * x + r[0][1] * y + r[0][2] * z)),
            static_cast<float>(change.scale * (r[1][0] * x + r[1][1] * y + r[1][2] * z)),
            static_cast<float>(change.scale * (r[2][0] * x + r[2][1] * y + r[2][2] * z))};
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// ---- extras ----

const char* kindName(ValueType kind)
{
    switch (kind) {
    case ValueType::Bool: return "bool";
    case ValueType::Int: return "int";
    case ValueType::Float: return "float";
    case ValueType::String: return "string";
    case ValueType::Group: return "group";
    default: return "none";
    }
}

// A value as `pondrel-cli inspect` prints it: kind, name and value, or a group's children.
void writeValue(JsonWriter& json, const Value& value)
{
    json.beginObject();
    json.member("kind", kindName(value.kind));
    json.member("name", value.name);
    switch (value.kind) {
    case ValueType::Bool: json.member("value", value.boolValue()); break;
    case ValueType::Int: json.member("value", value.intValue()); break;
    case ValueType::Float: json.member("value", value.floatValue()); break;
    case ValueType::String: json.member("value", value.text); break;
    case ValueType::Group:
        // Groups nest by recursion, each child becoming an object of the array; a group without
        // children gives an empty array.
        json.key("children");
        json.beginArray();
        for (const auto& child : value.children)
            writeValue(json, *child);
        json.endArray();
        break;
    // Other kinds end up with kind and name only.
    default: break;
    }
    json.endObject();
}

// The node itself is named after the instance, so the mesh's name is kept here. Values are written
// here or in meshExtras, as the two are called with opposite flags.
std::string nodeExtras(const Mesh& mesh, bool withValues)
{
    JsonWriter json;
    json.beginObject();
    json.member("mesh", mesh.name);
    if (withValues && mesh.values != nullptr) {
        json.key("values");
        writeValue(json, *mesh.values);
    }
    json.endObject();
    return json.take();
}

// The colour is written as the level's own bytes, 0 to 255, whereas the material's colour factor
// is converted by linearOf.
std::string meshExtras(const Mesh& mesh, bool withValues)
{
    JsonWriter json;
    json.beginObject();
    if (withValues && mesh.values != nullptr) {
        json.key("values");
        writeValue(json, *mesh.values);
    }
    json.key("colour");
    json.beginArray();
    json.integer(mesh.colour.red);
    json.integer(mesh.colour.green);
    json.integer(mesh.colour.blue);
    json.endArray();
    json.member("geometryKind", mesh.geometryKind);
    json.endObject();
    return json.take();
}

std::string materialExtras(const Material& material, std::uint32_t textureId)
{
    JsonWriter json;
    json.beginObject();
    // The colour map's name is written even when empty; the other two maps appear only when they
    // have one.
    json.member("colourMap", material.colourMap);
    if (!material.opacityMap.empty())
        json.member("opacityMap", material.opacityMap);
    if (!material.bumpMap.empty())
        json.member("bumpMap", material.bumpMap);
    json.member("textureId", textureId);
    json.endObject();
    return json.take();
}

// ---- textures ----

// The level's colour bytes are what a screen shows; glTF's factors are linear light.
float linearOf(std::uint8_t c)
{
    // This is the sRGB curve, with a straight piece near black. A byte of 128 is 0.502 of full and
    // comes out as about 0.216; 0 and 255 stay 0 and 1.
    const double s = c / 255.0;
    return static_cast<float>(s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
}

std::array<float, 4> colourOf(const Mesh& mesh)
{
    return {linearOf(mesh.colour.red), linearOf(mesh.colour.green), linearOf(mesh.colour.blue), 1.0f};
}

// The file name part of a texture name (`Map\level\wood.bmp` gives `wood`), made a plain file
// name on every system: the pictures of an OBJ are files beside it.
std::string stemOf(const std::string& textureName)
{
    // Without a separator the search gives npos, and adding 1 wraps it to 0, so the whole name is
    // taken.
    std::string file = textureName.substr(textureName.find_last_of("\\/") + 1);
    // A dot in first place is no extension: `.bmp` stays whole and does not become empty.
    if (const auto dot = file.rfind('.'); dot != std::string::npos && dot > 0)
        file.resize(dot);
    // Cut short to leave room for the number and extension that uniqueName adds.
    file.resize(std::min<std::size_t>(file.size(), 200));
    for (char& c : file)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || std::string_view("<>:\"|?*").find(c) != std::string_view::npos)
            c = '_';
    // Windows does not keep spaces or dots at the end of a name. `wood .bmp` has become `wood ` by
    // now and ends as `wood`.
    while (!file.empty() && (file.back() == ' ' || file.back() == '.'))
        file.pop_back();
    return isPlainFileName(file + ".png") ? file : std::string("texture");
}

class TexturePictures {
public:
    // Keeps references only, so the textures, scene and log must outlive it. Pictures are appended
    // to the scene's images, and the indices handed out point there.
    TexturePictures(const LevelTextures& textures, ExportScene& scene, MessageLog& log)
        : textures_(textures), scene_(scene), log_(log)
    {
    }

    // The picture of the material's colour map, or -1 (with a WARNING the first time).
    int pictureOf(const Mesh& mesh, const Material& material, std::uint32_t id, bool& cutout)
    {
        // Failures are remembered too, as image -1. The first material to ask for an id gives the
        // picture its name, whatever later ones call it.
        if (const auto known = byId_.find(id); known != byId_.end()) {
            cutout = known->second.cutout;
            return known->second.image;
        }
        Picture picture = make(mesh, material, id);
        byId_.emplace(id, picture);
        cutout = picture.cutout;
        return picture.image;
    }

private:
    struct Picture {
        int image = -1;
        bool cutout = false;
    };

    Picture make(const Mesh& mesh, const Material& material, std::uint32_t id)
    {
        // Without a database the entry stays null, which also keeps the decoding below from
        // touching the database.
        const TextureEntry* entry = textures_.database != nullptr ? topTextureLevel(*textures_.database, id) : nullptr;
        std::optional<DecodedTexture> decoded;
        if (entry != nullptr)
            decoded = decodeTextureLevel(*textures_.database, *entry, textures_.pages);
        if (!decoded) {
            // The database is tested first because the entry is null in that case too, and the
            // index would be blamed wrongly.
            const std::string why = textures_.database == nullptr ? textures_.problem
                                    : entry == nullptr           ? "it is not in the level's texture index"
                                                                 : "its pixels cannot be decoded";
            log_.problemsReported = true;
            log_.logMessage("  WARNING: texture \"%s\" of mesh %s cannot be exported (%s): its material has the mesh's "
                            "colour.\n",
                            material.colourMap.c_str(), mesh.name.c_str(), why.c_str());
            return {};
        }
        // The level's rows run from the bottom of the picture up; a PNG's from the top down.
        const std::size_t rowBytes = std::size_t{decoded->width} * 4;
        std::vector<std::uint8_t> topFirst(decoded->rgba.size());
        // In a picture of 4 rows, row 0 goes to row 3 and row 1 to row 2.
        for (std::uint32_t row = 0; row < decoded->height; ++row)
            std::copy_n(decoded->rgba.begin() + static_cast<std::ptrdiff_t>(row * rowBytes), rowBytes,
                        topFirst.begin() + static_cast<std::ptrdiff_t>((decoded->height - 1 - row) * rowBytes));
        ExportImage image;
        // Different ids can share a stem, as with files of one name in two folders, so the name is
        // made unique within the scene.
        image.name = uniqueName(stemOf(material.colourMap));
        image.png = pngFile(decoded->width, decoded->height, topFirst, decoded->hasTransparency);
        scene_.images.push_back(std::move(image));
        return {static_cast<int>(scene_.images.size() - 1), decoded->hasTransparency};
    }

    std::string uniqueName(const std::string& stem)
    {
        std::string name = stem + ".png";
        // The insert fails while a name is taken, so three pictures with the stem wood become
        // wood.png, wood-2.png and wood-3.png.
        for (int k = 2; !names_.insert(name).second; ++k)
            name = stem + "-" + std::to_string(k) + ".png";
        return name;
    }

    const LevelTextures& textures_;
    ExportScene& scene_;
    MessageLog& log_;
    std::unordered_map<std::uint32_t, Picture> byId_;
    std::unordered_set<std::string> names_;
};

// ---- the scene ----

class SceneBuilder {
public:
    // Members are built in the order they are declared, not the order listed here: change_ has to
    // stand before geometryMaker_, which is made from it, and scene_ before pictures_, which
    // refers to it.
    SceneBuilder(const ExportRequest& request, const LevelTextures& textures, MessageLog& log)
        : request_(request), log_(log), change_(outwardChange()), geometryMaker_(change_), pictures_(textures, scene_, log)
    {
    }

    // The root goes in first because addInstance hangs its nodes on the front one. The scene is
    // moved out at the end, so a builder serves for one call.
    ExportScene build()
    {
        ExportNode root;
        root.name = request_.rootName;
        root.translation = toFile(change_, request_.rootPosition);
        JsonWriter extras;
        extras.beginObject();
        extras.member("level", request_.levelName);
        extras.endObject();
        root.extras = extras.take();
        scene_.nodes.push_back(std::move(root));
        scene_.roots.push_back(0);
        for (const Instance* instance : request_.instances)
            addInstance(*instance);
        return std::move(scene_);
    }

private:
    void addInstance(const Instance& instance)
    {
        const Vec3& at = instance.position;
        // The root carries its own position, so a child holds just the difference: with the root
        // at x = 100 and the instance at 103, the node gets 3 level units, converted below.
        const Vec3 relative{at.x - request_.rootPosition.x, at.y - request_.rootPosition.y, at.z - request_.rootPosition.z};
        // Testing the difference also catches a root position that is not finite and a subtraction
        // that overflows. It comes before meshOf, so an instance left out does not bring its mesh
        // into the file.
        if (!finite(relative) || !finite(instance.rotation) || !std::isfinite(instance.scale)) {
            log_.problemsReported = true;
            log_.logMessage("  WARNING: instance %s is placed by numbers that are no numbers: it is left out.\n",
                            instance.name.c_str());
            return;
        }
        // A mesh without faces gives no node either.
        const int mesh = meshOf(*instance.mesh);
        if (mesh < 0)
            return;
        ExportNode node;
        node.name = instance.name;
        node.mesh = mesh;
        node.translation = toFile(change_, relative);
        node.rotation = quaternionOf(inFileAxes(instanceRotation(instance.rotation), change_));
        // The scale is a plain ratio, so the change of unit, already in the translation and the
        // geometry, must not be applied to it again.
        node.scale = instance.scale;
        // meshOf has stored the extras for this mesh by now, so at() finds them.
        node.extras = nodeExtrasOf_.at(instance.mesh);
        // The child's index is the node count before the push, so this line must come first: with
        // only the root present, the first instance becomes node 1.
        scene_.nodes.front().children.push_back(static_cast<std::uint32_t>(scene_.nodes.size()));
        scene_.nodes.push_back(std::move(node));
    }

    // The file's mesh for a level mesh, made the first time; -1 when it has no face to show.
    int meshOf(const Mesh& mesh)
    {
        // Meshes are known by address, so they must stay in place during the build, and two equal
        // meshes at different addresses are written twice.
        if (const auto known = meshes_.find(&mesh); known != meshes_.end())
            return known->second;
        MeshGeometry geometry = geometryMaker_.make(mesh);
        if (geometry.facesLeftOut > 0) {
            log_.problemsReported = true;
            log_.logMessage("  WARNING: mesh %s has faces that name no position (%zu): they are left out.\n",
                            mesh.name.c_str(), geometry.facesLeftOut);
        }
        int index = -1;
        if (!geometry.mesh.primitives.empty()) {
            // The geometry maker leaves a slot number in each primitive's material; here it is
            // replaced by an index into the scene's materials.
            for (ExportPrimitive& primitive : geometry.mesh.primitives)
                primitive.material = materialOf(mesh, static_cast<std::size_t>(primitive.material));
            geometry.mesh.extras = meshExtras(mesh, !request_.valuesOnNodes);
            scene_.meshes.push_back(std::move(geometry.mesh));
            index = static_cast<int>(scene_.meshes.size() - 1);
        }
        // Stored for a mesh without faces as well, so it is not made again and its warning is not
        // repeated for each instance.
        meshes_.emplace(&mesh, index);
        // Every instance of the mesh carries the same extras: its mesh's name and values.
        nodeExtrasOf_.emplace(&mesh, nodeExtras(mesh, request_.valuesOnNodes));
        return index;
    }

    // The file's material for a slot of the mesh's faces (MeshGeometry), one for all that look
    // alike: the same texture names and picture, or the same colour.
    int materialOf(const Mesh& mesh, std::size_t slot)
    {
        MaterialKey key;
        key.colour = mesh.colour;
        // A slot past the mesh's materials stands for faces with no material: the key stays
        // unnamed and only the colour counts.
        if (slot < mesh.materials.size()) {
            key.level = mesh.materials[slot];
            key.textureId = materialTextureId(mesh, key.level);
            key.named = true;
            if (!key.level.colourMap.empty())
                key.image = pictures_.pictureOf(mesh, key.level, key.textureId, key.cutout);
        }
        // A textured material does not show the mesh's colour.
        if (key.image >= 0)
            key.colour = {};
        // The count is the index the new material will have once pushed: with three present it
        // gets 3. If the key is known, the number is dropped and the stored index returned. The
        // key is copied into the map, so it can still be read below.
        const auto [known, added] = materials_.try_emplace(key, static_cast<int>(scene_.materials.size()));
        if (added) {
            ExportMaterial material;
            // The base colour factor multiplies the picture, so white leaves it as it is.
            material.colour = key.image >= 0 ? std::array<float, 4>{1, 1, 1, 1} : colourOf(mesh);
            material.image = key.image;
            material.cutout = key.cutout;
            if (key.named) {
                // A material shared by several meshes is named after the first that asked: its
                // texture's stem, or that mesh's name when it has no colour map.
                material.name = key.level.colourMap.empty() ? mesh.name : stemOf(key.level.colourMap);
                material.extras = materialExtras(key.level, key.textureId);
            } else {
                material.name = mesh.name;
            }
            scene_.materials.push_back(std::move(material));
        }
        return known->second;
    }

    // What makes two materials one. With the colour cleared for pictures, a red and a blue mesh
    // with the same maps and texture share a material; without a picture they get one each.
    struct MaterialKey {
        Material level;
        std::uint32_t textureId = 0;
        bool named = false;  // a material of the mesh, not its colour alone
        int image = -1;
        bool cutout = false;
        Colour colour;
        // The tuple refers to the key's own fields and is meant for comparing on the spot. A field
        // that changes the written material has to be listed here, or materials that differ in it
        // would be merged.
        auto tied() const
        {
            return std::tie(level.colourMap, level.opacityMap, level.bumpMap, textureId, named, image, cutout,
                            colour.red, colour.green, colour.blue);
        }
        bool operator<(const MaterialKey& other) const { return tied() < other.tied(); }
    };

    const ExportRequest& request_;
    MessageLog& log_;
    AxisChange change_;
    MeshGeometryMaker geometryMaker_;
    ExportScene scene_;
    TexturePictures pictures_;
    // Index into the scene's meshes, or -1 for a mesh with nothing to show.
    std::unordered_map<const Mesh*, int> meshes_;
    std::unordered_map<const Mesh*, std::string> nodeExtrasOf_;
    std::map<MaterialKey, int> materials_;
};

}  // namespace

// The builder and its maps last for this one call, so indices are not shared between scenes. The
// instances and their meshes are used by pointer and must be set and stay valid until it returns.
ExportScene buildExportScene(const ExportRequest& request, const LevelTextures& textures, MessageLog& log)
{
    return SceneBuilder(request, textures, log).build();
}

}  // namespace pondrel
