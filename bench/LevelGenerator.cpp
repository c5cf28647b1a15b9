#include "LevelGenerator.h"

#include <set>

#include "textures/TextureId.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace pondrel {
namespace {

// SplitMix64: tiny, fast and fully determined by its seed, which is all a generator of test
// data needs.
class SequenceRandom {
public:
    explicit SequenceRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. count-1 (count > 0), by multiplying rather than by a biased modulo.
    std::size_t below(std::size_t count)
    {
        return static_cast<std::size_t>(((next() >> 32) * static_cast<std::uint64_t>(count)) >> 32);
    }
    float between(float low, float high)
    {
        const float unit = static_cast<float>(next() >> 40) / 16777216.0f;  // 24 bits: exact in a float
        return low + (high - low) * unit;
    }
    bool chance(std::size_t outOf) { return below(outOf) == 0; }

private:
    std::uint64_t state_;
};

// What a mesh represents: its name stem, the class its values give it, and its texture stem.
struct Theme {
    const char* stem;
    const char* className;
    const char* texture;
};

constexpr Theme kThemes[] = {
    {"wall", "Wall", "wall"},       {"floor", "Floor", "floor"},   {"rock", "Rock", "rock"},
    {"crate", "Crate", "wood"},     {"pillar", "Pillar", "stone"}, {"tree", "Tree", "bark"},
    {"lamp", "Lamp", "metal"},      {"door", "Door", "door"},      {"barrel", "Barrel", "wood"},
    {"fence", "Fence", "fence"},
};
constexpr std::size_t kThemeCount = sizeof kThemes / sizeof kThemes[0];
constexpr int kTextureVariants = 8;

std::string numbered(const char* stem, std::size_t number, int digits)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%0*zu", stem, digits, number);
    return buffer;
}

// Texture names as the game stores them: a path below the level's map folder, with backslashes.
std::string textureName(const Theme& theme, SequenceRandom& random)
{
    const std::size_t variant = 1 + random.below(kTextureVariants);
    return numbered((std::string("map\\level\\") + theme.texture).c_str(), variant, 2) + ".bmp";
}

// A grid of cells, two triangles each, just large enough for the triangles asked for.
struct Grid {
    std::size_t columns = 1;
    std::size_t rows = 1;
    std::int32_t vertex(std::size_t column, std::size_t row) const
    {
        return static_cast<std::int32_t>(row * (columns + 1) + column);
    }
};

Grid gridFor(std::size_t triangles)
{
    const std::size_t cells = std::max<std::size_t>(1, (triangles + 1) / 2);
    Grid grid;
    grid.columns = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(cells))));
    grid.rows = (cells + grid.columns - 1) / grid.columns;
    return grid;
}

// A gently uneven surface of the mesh's size, with a texture coordinate and a normal at every
// grid point.
void addSurfacePoints(Mesh& mesh, const Grid& grid, SequenceRandom& random)
{
    const float width = random.between(16.0f, 256.0f);
    const float depth = random.between(16.0f, 256.0f);
    for (std::size_t row = 0; row <= grid.rows; ++row) {
        for (std::size_t column = 0; column <= grid.columns; ++column) {
            const float u = static_cast<float>(column) / static_cast<float>(grid.columns);
            const float v = static_cast<float>(row) / static_cast<float>(grid.rows);
            mesh.positions.push_back({u * width, v * depth, random.between(-4.0f, 4.0f)});
            mesh.texCoords.push_back({u, v});
            const Vec3 tilt{random.between(-0.2f, 0.2f), random.between(-0.2f, 0.2f), 1.0f};
            const float length = std::sqrt(tilt.x * tilt.x + tilt.y * tilt.y + 1.0f);
            mesh.normals.push_back({tilt.x / length, tilt.y / length, 1.0f / length});
        }
    }
}

// Faces use the grid point's index for position, texture coordinate and normal alike; with
// two materials, the second covers the far half of the faces.
void addSurfaceFaces(Mesh& mesh, const Grid& grid, std::size_t triangles)
{
    auto addFace = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
        Face face;
        face.position = face.texCoord = face.normal = {a, b, c};
        face.material = mesh.materials.size() > 1 && mesh.faces.size() >= triangles / 2 ? 1 : 0;
        mesh.faces.push_back(face);
    };
    for (std::size_t row = 0; row < grid.rows; ++row) {
        for (std::size_t column = 0; column < grid.columns; ++column) {
            const std::int32_t a = grid.vertex(column, row);
            const std::int32_t b = grid.vertex(column + 1, row);
            const std::int32_t c = grid.vertex(column, row + 1);
            const std::int32_t d = grid.vertex(column + 1, row + 1);
            if (mesh.faces.size() < triangles)
                addFace(a, b, d);
            if (mesh.faces.size() < triangles)
                addFace(a, d, c);
        }
    }
}

void addMaterials(Mesh& mesh, const Theme& theme, std::size_t count, SequenceRandom& random)
{
    for (std::size_t i = 0; i < count; ++i)
        mesh.materials.push_back({textureName(theme, random), "", ""});
}

std::unique_ptr<Value> leaf(ValueType kind, const char* name)
{
    return std::make_unique<Value>(kind, name);
}

// The filler values after the class and the nested group, in the order they are added; later
// ones repeat the four kinds under numbered names.
// A level with references between instances calls its sound "Sample": verification takes the
// text of any other string value for instance names, and "Sound" would name a missing one.
std::unique_ptr<Value> fillerValue(std::size_t index, const LevelShape& shape, SequenceRandom& random)
{
    const char* const names[] = {"Health", "Mass", "Solid", shape.referencesPerMesh > 0 ? "Sample" : "Sound"};
    const std::size_t kind = index % 4;
    const std::string name = index < 4 ? names[kind] : numbered("Extra", index, 2);
    auto value = std::make_unique<Value>(ValueType::None, name);
    switch (kind) {
    case 0:
        value->kind = ValueType::Int;
        value->setInt(static_cast<std::int32_t>(random.below(1000)));
        break;
    case 1:
        value->kind = ValueType::Float;
        value->setFloat(random.between(0.5f, 500.0f));
        break;
    case 2:
        value->kind = ValueType::Bool;
        value->setBool(random.chance(2));
        break;
    default:
        value->kind = ValueType::String;
        value->text = numbered("sound\\hit", random.below(20), 2) + ".wav";
        break;
    }
    return value;
}

// A value table as level designers make them: the class first, a "Light" group of two values,
// then plain values of every kind.
std::unique_ptr<ValueTable> makeValues(const std::string& meshName, const Theme& theme, const LevelShape& shape,
                                       SequenceRandom& random)
{
    const std::size_t count = shape.valuesPerMesh;
    auto table = std::make_unique<ValueTable>(ValueType::Group, meshName);
    std::size_t added = 0;
    if (count > added) {
        auto className = leaf(ValueType::String, "Class");
        className->text = theme.className;
        table->children.push_back(std::move(className));
        ++added;
    }
    if (count >= added + 3) {
        auto light = leaf(ValueType::Group, "Light");
        auto radius = leaf(ValueType::Float, "Radius");
        radius->setFloat(random.between(32.0f, 512.0f));
        auto flicker = leaf(ValueType::Bool, "Flicker");
        flicker->setBool(random.chance(4));
        light->children.push_back(std::move(radius));
        light->children.push_back(std::move(flicker));
        table->children.push_back(std::move(light));
        added += 3;
    }
    for (std::size_t filler = 0; added < count; ++filler, ++added)
        table->children.push_back(fillerValue(filler, shape, random));
    return table;
}

// Even meshes use the first encoding with one or two textured materials; odd ones the second,
// every other one of those textured and the rest only coloured.
std::unique_ptr<Mesh> makeMesh(std::size_t index, const LevelShape& shape, SequenceRandom& random)
{
    const Theme& theme = kThemes[random.below(kThemeCount)];
    auto mesh = std::make_unique<Mesh>();
    mesh->name = numbered((std::string(theme.stem) + "_").c_str(), index, 5);
    mesh->geometryKind = index % 2 == 0 ? 1 : 2;
    mesh->setColour(static_cast<int>(random.below(256)), static_cast<int>(random.below(256)),
                    static_cast<int>(random.below(256)));
    if (mesh->geometryKind == 1)
        addMaterials(*mesh, theme, 1 + random.below(2), random);
    else if (index % 4 == 1)
        addMaterials(*mesh, theme, 1, random);

    const Grid grid = gridFor(shape.trianglesPerMesh);
    addSurfacePoints(*mesh, grid, random);
    addSurfaceFaces(*mesh, grid, shape.trianglesPerMesh);
    if (shape.valuesPerMesh > 0)
        mesh->values = makeValues(mesh->name, theme, shape, random);
    return mesh;
}

// Every mesh is placed once, in order; the remaining instances pick meshes at random.
std::unique_ptr<Instance> makeInstance(std::size_t index, SceneFile& scene, const LevelShape& shape,
                                       SequenceRandom& random)
{
    const std::size_t meshCount = scene.meshes.size();
    Mesh& mesh = *scene.meshes[index < meshCount ? index : random.below(meshCount)];
    auto instance = std::make_unique<Instance>();
    instance->name = numbered((mesh.name + (shape.referencesPerMesh > 0 ? "-" : "#")).c_str(), index, 6);
    instance->mesh = &mesh;
    instance->position = {random.between(-8192.0f, 8192.0f), random.between(-8192.0f, 8192.0f),
                          random.between(0.0f, 1024.0f)};
    instance->rotation = {0.0f, 0.0f, random.between(0.0f, 6.2831853f)};
    instance->scale = random.between(0.5f, 2.0f);
    return instance;
}

// Values that name instances picked at random, as scripted levels link switches to doors.
void addReferences(SceneFile& scene, std::size_t perMesh, SequenceRandom& random)
{
    const std::size_t instanceCount = scene.instances.size();
    auto anyInstance = [&]() -> const std::string& { return scene.instances[random.below(instanceCount)]->name; };
    for (const auto& mesh : scene.meshes) {
        if (mesh->values == nullptr)
            mesh->values = std::make_unique<ValueTable>(ValueType::Group, mesh->name);
        for (std::size_t i = 0; i < perMesh; ++i) {
            auto value = leaf(ValueType::String, i % 2 == 0 ? "Target" : "TriggerActivate");
            value->text = anyInstance();
            if (i % 2 == 1)
                value->text += "+" + anyInstance();
            mesh->values->children.push_back(std::move(value));
        }
    }
}

}  // namespace

void generateLevel(SceneFile& scene, const LevelShape& shape)
{
    scene.clear();
    SequenceRandom random(shape.seed);
    scene.meshes.reserve(shape.meshCount);
    for (std::size_t i = 0; i < shape.meshCount; ++i)
        scene.meshes.push_back(makeMesh(i, shape, random));
    if (scene.meshes.empty())
        return;  // instances need a mesh to place
    scene.instances.reserve(shape.instanceCount);
    for (std::size_t i = 0; i < shape.instanceCount; ++i)
        scene.instances.push_back(makeInstance(i, scene, shape, random));
    if (shape.referencesPerMesh > 0)
        addReferences(scene, shape.referencesPerMesh, random);
}

TemporaryDirectory::TemporaryDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pondrel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "cannot create a directory like " + pattern);
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<TextureEntry> smallTextureRecords(const SceneFile& scene)
{
    std::set<std::uint32_t> ids;
    for (const auto& mesh : scene.meshes) {
        const Value* diffuse = findValue(mesh->values.get(), "Diffuse");
        const float factor = diffuse != nullptr ? diffuse->floatValue() : 1.0f;
        for (const Material& material : mesh->materials)
            ids.insert(textureIdOf(factor, material.colourMap, material.bumpMap));
    }
    std::vector<TextureEntry> records;
    std::uint32_t slot = 0;
    for (std::uint32_t id : ids) {
        TextureEntry entry;
        entry.swpOffset = (slot % 64) * 8 + (slot / 64) * 8 * kSwpPitch;
        entry.width = entry.height = 8;
        entry.pitch = kSwpPitch;
        entry.bitsPerPixel = 8;
        entry.paletteIndex = kNoPalette;
        entry.textureId = id;
        records.push_back(entry);
        ++slot;
    }
    return records;
}

}  // namespace pondrel
