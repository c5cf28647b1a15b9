/*
 * Builds the JSON views of scene files, level SCNs and texture databases. Small helpers turn
 * floats, vectors and index triples into JSON; the mesh, instance and value views are made from
 * them, and the whole-file views join a container part to a model part. Text taken from the files
 * passes through jsonText before it is stored. With `summary`, counts take the place of the long
 * arrays, under the same keys where both views have them.
 */
#include "cli/FileJson.h"

#include <charconv>
#include <cmath>
#include <unordered_map>

#include "values/JsonText.h"
#include "platform/ByteIO.h"

namespace pondrel {
namespace {

using nlohmann::json;

// A float printed through double would show its binary tail (0.1f as 0.10000000149011612);
// the shortest decimal that reads back as the same float is what a user wrote. Negative zero
// (a rotation of -0, a mirrored normal) is a zero like any other to the reader, and printed as one.
json number(float f)
{
    // JSON has no way to write NaN or an infinity, so such a float becomes null and the rest of
    // the file can still be shown.
    if (!std::isfinite(f))
        return nullptr;
    if (f == 0)
        return 0.0;
    // The shortest form of a float takes at most 15 characters, as in -1.17549435e-38, so 32 are
    // enough and the error code can be ignored.
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, f);
    (void)error;
    double d = 0;
    // The library stores numbers as double and prints the shortest decimal for that double.
    // Reading the text back as a double makes the two agree: 0.1f is written as "0.1", read as the
    // double nearest 0.1, and printed as 0.1.
    std::from_chars(buffer, end, d);
    return d;
}

json vec(const Vec3& v) { return json::array({number(v.x), number(v.y), number(v.z)}); }
json vec(const Vec2& v) { return json::array({number(v.u), number(v.v)}); }

template <typename T>
json array3(const std::array<T, 3>& a)
{
    return json::array({a[0], a[1], a[2]});
}

// Gives the name shown under "kind". A kind without a case here is "none", and valueToJson then
// writes neither "value" nor "children" for it.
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

}  // namespace

// Turns a value and everything below it into JSON by calling itself for each child of a group, so
// the nesting of the output is that of the tree. A group has "children" and no "value"; an empty
// group still gets an empty array. Child pointers are followed without a test and must not be
// null.
json valueToJson(const Value& value)
{
    json out = {{"kind", kindName(value.kind)}, {"name", jsonText(value.name)}};
    switch (value.kind) {
    case ValueType::Bool: out["value"] = value.boolValue(); break;
    case ValueType::Int: out["value"] = value.intValue(); break;
    case ValueType::Float: out["value"] = number(value.floatValue()); break;
    case ValueType::String: out["value"] = jsonText(value.text); break;
    case ValueType::Group: {
        json children = json::array();
        for (const auto& child : value.children)
            children.push_back(valueToJson(*child));
        out["children"] = std::move(children);
        break;
    }
    default: break;
    }
    return out;
}

// Lists a mesh in full, with the arrays in their stored order, so that an index in a face can be
// looked up by counting. Face indices are copied as they are, without a check against the array
// lengths. A mesh without a value table shows null under "values", which keeps the key present for
// every mesh.
json meshToJson(const Mesh& mesh)
{
    json positions = json::array(), texCoords = json::array(), normals = json::array();
    for (const Vec3& p : mesh.positions)
        positions.push_back(vec(p));
    for (const Vec2& t : mesh.texCoords)
        texCoords.push_back(vec(t));
    for (const Vec3& n : mesh.normals)
        normals.push_back(vec(n));
    json faces = json::array();
    for (const Face& f : mesh.faces) {
        faces.push_back({{"position", array3(f.position)},
                         {"texCoord", array3(f.texCoord)},
                         {"normal", array3(f.normal)},
                         {"material", f.material},
                         {"flags", f.flags}});
    }
    json materials = json::array();
    for (const Material& m : mesh.materials) {
        materials.push_back({{"colourMap", jsonText(m.colourMap)},
                             {"opacityMap", jsonText(m.opacityMap)},
                             {"bumpMap", jsonText(m.bumpMap)}});
    }
    return {{"name", jsonText(mesh.name)},
            {"geometryKind", mesh.geometryKind},
            {"colour", json::array({mesh.colour.red, mesh.colour.green, mesh.colour.blue})},
            {"geometryPrefix", vec(mesh.geometryPrefix)},
            {"positions", std::move(positions)},
            {"texCoords", std::move(texCoords)},
            {"normals", std::move(normals)},
            {"faces", std::move(faces)},
            {"materials", std::move(materials)},
            {"values", mesh.values ? valueToJson(*mesh.values) : json(nullptr)}};
}

// The mesh is given by its name alone, so meshes shared by several instances are not repeated; an
// instance without a mesh shows null.
json instanceToJson(const Instance& instance)
{
    return {{"name", jsonText(instance.name)},
            {"mesh", instance.mesh ? json(jsonText(instance.mesh->name)) : json(nullptr)},
            {"position", vec(instance.position)},
            {"rotation", vec(instance.rotation)},
            {"scale", number(instance.scale)}};
}

// Gives either counts or full lists. In the summary "meshes" and "instances" are numbers instead
// of arrays, and "faces" and "valueTables" are totals: two meshes of 10 and 5 faces, one of them
// with a value table, give 15 and 1.
json modelToJson(const SceneFile& scene, bool summary)
{
    json out;
    if (summary) {
        std::size_t faces = 0, tables = 0;
        for (const auto& mesh : scene.meshes) {
            faces += mesh->faces.size();
            tables += mesh->values ? 1 : 0;
        }
        out["meshes"] = scene.meshes.size();
        out["instances"] = scene.instances.size();
        out["faces"] = faces;
        out["valueTables"] = tables;
        return out;
    }
    json meshes = json::array();
    for (const auto& mesh : scene.meshes)
        meshes.push_back(meshToJson(*mesh));
    out["meshes"] = std::move(meshes);
    json instances = json::array();
    for (const auto& instance : scene.instances)
        instances.push_back(instanceToJson(*instance));
    out["instances"] = std::move(instances);
    return out;
}

namespace {

// The container as the file holds it: header, directory and name table; with `summary`, the
// directory and the names counted.
json containerToJson(const SceneFileLayout& layout, bool summary)
{
    const FileHeader& h = layout.header;
    json out;
    out["header"] = {{"magic", h.magic},
                     {"fileSize", h.fileSize},
                     {"sectionCount", h.sectionCount},
                     {"nameCount", h.nameCount},
                     {"nameTableSize", h.nameTableSize},
                     {"nameTableOffset", h.nameTableOffset}};
    if (summary) {
        out["sections"] = layout.sections.size();
        out["names"] = layout.names.size();
        return out;
    }

    // The map points at the strings inside `layout.names` instead of copying them, which holds as
    // long as the layout is not changed while the sections are listed.
    std::unordered_map<std::uint32_t, const std::string*> names;
    for (const NameEntry& n : layout.names)
        names[n.handle] = &n.text;  // a later entry with the same handle wins, as in reading
    json sections = json::array();
    for (std::size_t i = 0; i < layout.sections.size(); ++i) {
        const DirectoryEntry& e = layout.sections[i];
        const auto name = names.find(e.nameHandle);
        // A handle with no entry in the name table gives null, which keeps it apart from a name
        // that is present but empty.
        sections.push_back({{"index", i},
                            {"name", name != names.end() ? json(jsonText(*name->second)) : json(nullptr)},
                            {"type", e.type},
                            {"id", e.id},
                            {"offset", e.offset},
                            {"size", e.size}});
    }
    out["sections"] = std::move(sections);
    json nameList = json::array();
    for (const NameEntry& n : layout.names)
        nameList.push_back({{"handle", n.handle}, {"text", jsonText(n.text)}, {"useCount", n.useCount}});
    out["names"] = std::move(nameList);
    return out;
}

}  // namespace

json sceneToJson(const SceneFile& scene, const SceneFileLayout& layout, bool summary)
{
    json out = containerToJson(layout, summary);
    // update would overwrite keys that both parts use. The container part has "header", "sections"
    // and "names", the model part "meshes", "instances", "faces" and "valueTables", so nothing is
    // lost; a key added to one must stay absent from the other.
    out.update(modelToJson(scene, summary));
    return out;
}

json levelScnToJson(const LevelScn& scn, bool summary)
{
    json out = containerToJson(scn.layout, summary);
    out["headerBlock"] = {{"size", scn.headerBlockSize}, {"firstByte", scn.headerByte}};
    out["grfPath"] = jsonText(scn.grfPath);
    return out;
}

// Combines two sources: the header words are read again from the file's bytes, while the palettes
// and entries come from the parsed database. Both must belong to the same file. The header's own
// counts thus appear beside what was read.
json pidToJson(const TextureDatabase& db, std::span<const std::uint8_t> fileBytes, bool summary)
{
    // The reader moves forward with each call, so the order of these lines fixes the offsets:
    // format at 0, table offset at 8, texture count at 12 and palette count at 20. The words at 4
    // and 16 are passed over.
    ByteReader header(fileBytes);
    const std::uint32_t format = header.u32();
    header.skip(4);
    const std::uint32_t tableOffset = header.u32();
    const std::uint32_t textureCount = header.u32();
    header.skip(4);
    const std::uint32_t paletteCount = header.u32();
    json out;
    out["header"] = {{"format", format},
                     {"textureTableOffset", tableOffset},
                     {"textureCount", textureCount},
                     {"paletteCount", paletteCount},
                     {"availablePrimary", db.availablePrimary},
                     {"usedPrimary", db.usedPrimary}};
    // The packer's marker record is no texture: it keeps where the packer's first page starts and
    // how many page halves it holds, for the next update.
    const TextureEntry* marker = db.packerMarker();
    // The marker is the last record, so leaving one off the count is enough to keep it out of the
    // loop below: five records with a marker list four entries. The header's "textureCount" is not
    // adjusted in the same way.
    const std::size_t textures = db.entries.size() - (marker != nullptr ? 1 : 0);
    out["packerMarker"] = marker != nullptr ? json{{"firstPageBase", marker->swpOffset}, {"regionCount", marker->height}}
                                            : json(nullptr);
    if (summary) {
        out["palettes"] = db.palettes.size();
        out["entries"] = textures;
        return out;
    }
    json palettes = json::array();
    for (const TexturePalette& p : db.palettes) {
        json colours = json::array();
        // Splits the packed colour into its four bytes, lowest first: 0x80FF4020 becomes [32, 64,
        // 255, 128]. The value is unsigned, so the last shift brings in zeros and needs no mask.
        for (std::uint32_t c : p.colours)
            colours.push_back(json::array({c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24}));
        palettes.push_back({{"count", p.colours.size()}, {"slotWord", p.slotWord}, {"colours", std::move(colours)}});
    }
    out["palettes"] = std::move(palettes);
    json entries = json::array();
    for (std::size_t i = 0; i < textures; ++i) {
        const TextureEntry& e = db.entries[i];
        entries.push_back({{"size", e.size},
                           {"swpOffset", e.swpOffset},
                           {"width", e.width},
                           {"height", e.height},
                           {"pitch", e.pitch},
                           {"bitsPerPixel", e.bitsPerPixel},
                           {"averageColour", e.averageColour},
                           {"transparency", e.transparency},
                           {"paletted16", e.paletted16},
                           {"occlusion", e.occlusion},
                           {"paletteIndex", e.paletteIndex},
                           {"reserved", e.reserved},
                           {"textureId", e.textureId},
                           {"mipWord", e.mipWord}});
    }
    out["entries"] = std::move(entries);
    return out;
}

}  // namespace pondrel
