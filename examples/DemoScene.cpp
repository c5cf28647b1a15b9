#include "DemoScene.h"

#include <array>
#include <memory>
#include <utility>

namespace pondrel::demo {
namespace {

// Adds vertices (position, texture coordinate and normal under one index) and triangles to a
// mesh. Triangles wind counter-clockwise seen from the side their normal faces.
class ShapeBuilder {
public:
    explicit ShapeBuilder(Mesh& mesh) : mesh_(mesh) {}

    std::int32_t vertex(Vec3 position, Vec2 uv, Vec3 normal)
    {
        mesh_.positions.push_back(position);
        mesh_.texCoords.push_back(uv);
        mesh_.normals.push_back(normal);
        return static_cast<std::int32_t>(mesh_.positions.size() - 1);
    }

    void triangle(std::int32_t a, std::int32_t b, std::int32_t c)
    {
        Face face;
        face.position = face.texCoord = face.normal = {a, b, c};
        mesh_.faces.push_back(face);
    }

    // One flat side: corners origin, origin + u, origin + u + v, origin + v; its normal is
    // u x v scaled to length 1 (u and v are axis-aligned). `repeat` is the length one copy of
    // the texture covers.
    void side(Vec3 origin, Vec3 u, Vec3 v, Vec3 normal, float repeat)
    {
        const float uLength = length(u) / repeat, vLength = length(v) / repeat;
        const std::int32_t a = vertex(origin, {0, 0}, normal);
        const std::int32_t b = vertex(add(origin, u), {uLength, 0}, normal);
        const std::int32_t c = vertex(add(add(origin, u), v), {uLength, vLength}, normal);
        const std::int32_t d = vertex(add(origin, v), {0, vLength}, normal);
        triangle(a, b, c);
        triangle(a, c, d);
    }

private:
    static Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    // Edges are axis-aligned, so their length is the one non-zero component.
    static float length(Vec3 a) { return (a.x < 0 ? -a.x : a.x) + (a.y < 0 ? -a.y : a.y) + (a.z < 0 ? -a.z : a.z); }

    Mesh& mesh_;
};

std::unique_ptr<Mesh> newMesh(const char* name, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                              const char* texture)
{
    auto mesh = std::make_unique<Mesh>();
    mesh->name = name;
    mesh->geometryKind = 2;
    mesh->setColour(red, green, blue);
    if (texture != nullptr)
        mesh->materials.push_back({demoTextureName(texture), "", ""});
    return mesh;
}

// An axis-aligned box from `low` to `high`, its six sides facing out.
void addBox(Mesh& mesh, Vec3 low, Vec3 high, float repeat)
{
    ShapeBuilder shape(mesh);
    const float dx = high.x - low.x, dy = high.y - low.y, dz = high.z - low.z;
    shape.side({high.x, low.y, low.z}, {0, dy, 0}, {0, 0, dz}, {1, 0, 0}, repeat);
    shape.side({low.x, high.y, low.z}, {0, -dy, 0}, {0, 0, dz}, {-1, 0, 0}, repeat);
    shape.side({high.x, high.y, low.z}, {-dx, 0, 0}, {0, 0, dz}, {0, 1, 0}, repeat);
    shape.side({low.x, low.y, low.z}, {dx, 0, 0}, {0, 0, dz}, {0, -1, 0}, repeat);
    shape.side({low.x, low.y, high.z}, {dx, 0, 0}, {0, dy, 0}, {0, 0, 1}, repeat);
    shape.side({low.x, high.y, low.z}, {dx, 0, 0}, {0, -dy, 0}, {0, 0, -1}, repeat);
}

// A flat square grid of cells x cells, facing up, the texture repeated once per cell.
void addGround(Mesh& mesh, float halfSize, int cells)
{
    ShapeBuilder shape(mesh);
    const float step = 2 * halfSize / static_cast<float>(cells);
    const int points = cells + 1;
    for (int row = 0; row < points; ++row)
        for (int column = 0; column < points; ++column)
            shape.vertex({-halfSize + step * static_cast<float>(column), -halfSize + step * static_cast<float>(row), 0},
                         {static_cast<float>(column), static_cast<float>(row)}, {0, 0, 1});
    for (int row = 0; row < cells; ++row) {
        for (int column = 0; column < cells; ++column) {
            const std::int32_t a = row * points + column, b = a + 1, c = a + points, d = c + 1;
            shape.triangle(a, b, d);
            shape.triangle(a, d, c);
        }
    }
}

// A dome of eight segments seen from inside: rings at 0, 30 and 60 degrees above the horizon and
// a point at the top. The sines and cosines are written out, so that every machine computes the
// same coordinates.
void addSkyDome(Mesh& mesh, float radius)
{
    constexpr int kSegments = 8, kRings = 3;
    constexpr float h = 0.70710678f;
    constexpr std::array<float, kSegments + 1> cosAround{1, h, 0, -h, -1, -h, 0, h, 1};
    constexpr std::array<float, kSegments + 1> sinAround{0, h, 1, h, 0, -h, -1, -h, 0};
    constexpr std::array<float, kRings> cosUp{1, 0.8660254f, 0.5f};
    constexpr std::array<float, kRings> sinUp{0, 0.5f, 0.8660254f};

    ShapeBuilder shape(mesh);
    auto ringVertex = [&](int ring, int segment) {
        const Vec3 direction{cosUp[ring] * cosAround[segment], cosUp[ring] * sinAround[segment], sinUp[ring]};
        return shape.vertex({radius * direction.x, radius * direction.y, radius * direction.z},
                            {static_cast<float>(segment) / kSegments, static_cast<float>(ring) / kRings},
                            {-direction.x, -direction.y, -direction.z});
    };
    std::array<std::array<std::int32_t, kSegments + 1>, kRings> ring{};
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s <= kSegments; ++s)
            ring[r][s] = ringVertex(r, s);
    for (int r = 0; r + 1 < kRings; ++r) {
        for (int s = 0; s < kSegments; ++s) {
            const std::int32_t a = ring[r][s], b = ring[r][s + 1], c = ring[r + 1][s], d = ring[r + 1][s + 1];
            shape.triangle(a, d, b);  // wound to face the centre
            shape.triangle(a, c, d);
        }
    }
    for (int s = 0; s < kSegments; ++s) {
        const std::int32_t top =
            shape.vertex({0, 0, radius}, {(static_cast<float>(s) + 0.5f) / kSegments, 1}, {0, 0, -1});
        shape.triangle(ring[kRings - 1][s], top, ring[kRings - 1][s + 1]);
    }
}

// ---- values ----

Value& addString(ValueTable& table, const char* name, const std::string& text)
{
    auto value = std::make_unique<Value>(ValueType::String, name);
    value->text = text;
    table.children.push_back(std::move(value));
    return *table.children.back();
}

void addBool(ValueTable& table, const char* name, bool flag)
{
    auto value = std::make_unique<Value>(ValueType::Bool, name);
    value->setBool(flag);
    table.children.push_back(std::move(value));
}

void addFloat(ValueTable& table, const char* name, float number)
{
    auto value = std::make_unique<Value>(ValueType::Float, name);
    value->setFloat(number);
    table.children.push_back(std::move(value));
}

// The mesh's value table, named after it.
ValueTable& valueTable(Mesh& mesh)
{
    mesh.values = std::make_unique<ValueTable>(ValueType::Group, mesh.name);
    return *mesh.values;
}

// The value table with the mesh's class first.
ValueTable& classTable(Mesh& mesh, const char* className)
{
    ValueTable& table = valueTable(mesh);
    addString(table, "Class", className);
    return table;
}

// Textures larger than 16 x 16 store their mip levels above the 6 MB of primary texture space,
// so the texture pages would grow past 6 MB; "bool MipMap = false" keeps the demo's pages small.
ValueTable& withoutMipmaps(ValueTable& table)
{
    addBool(table, "MipMap", false);
    return table;
}

// The player: an invisible marker where the player starts. Its values name the meshes of its
// body parts (Body, Hand, Foot), the thirteen action meshes A00..A12 and one animated texture.
void addPlayerValues(Mesh& mesh)
{
    static constexpr std::array<const char*, 4> kParts{"PlayerBody", "PlayerHead", "PlayerHand", "PlayerFoot"};
    ValueTable& table = classTable(mesh, "Player");
    addBool(table, "Visible", false);
    addString(table, "Body", "PlayerBody");
    addString(table, "Hand", "PlayerHand");
    addString(table, "Foot", "PlayerFoot");
    for (int i = 0; i < 13; ++i) {
        const std::string name = (i < 10 ? "A0" : "A") + std::to_string(i);
        addString(table, name.c_str(), kParts[static_cast<std::size_t>(i) % kParts.size()]);
    }
    addString(table, "Anim00", "face.bmp");
}

struct Placement {
    const char* name;
    Vec3 position;
    float turn = 0;  // about the vertical axis, in radians
};

void place(SceneFile& scene, Mesh& mesh, const Placement& at)
{
    auto instance = std::make_unique<Instance>();
    instance->name = at.name;
    instance->mesh = &mesh;
    instance->position = at.position;
    instance->rotation = {0, 0, at.turn};
    scene.instances.push_back(std::move(instance));
}

Mesh& addMesh(SceneFile& scene, std::unique_ptr<Mesh> mesh)
{
    scene.meshes.push_back(std::move(mesh));
    return *scene.meshes.back();
}

void addScenery(SceneFile& scene)
{
    Mesh& sky = addMesh(scene, newMesh("Sky", 120, 160, 220, "sky.bmp"));
    addSkyDome(sky, 6000);
    withoutMipmaps(classTable(sky, "CSky"));
    place(scene, sky, {"Sky", {0, 0, 0}});

    // The terrain itself comes from the terrain data file; this mesh only places it. "File" is
    // the file's name without its extension: the game reads "demo.wtd" beside the GRF.
    Mesh& terrain = addMesh(scene, newMesh("Terrain", 128, 128, 128, nullptr));
    addBox(terrain, {-8, -8, 0}, {8, 8, 8}, 16);
    ValueTable& terrainValues = classTable(terrain, "TerrainPlacement");
    addString(terrainValues, "File", kLevelName);
    addBool(terrainValues, "Visible", false);
    place(scene, terrain, {"Terrain", {0, 0, 0}});

    Mesh& ground = addMesh(scene, newMesh("Ground", 80, 140, 50, "grass.bmp"));
    addGround(ground, 2048, 8);
    withoutMipmaps(classTable(ground, "CInstance"));
    place(scene, ground, {"Ground", {0, 0, 0}});

    Mesh& crate = addMesh(scene, newMesh("Crate", 150, 100, 60, "wood.bmp"));
    addBox(crate, {-32, -32, 0}, {32, 32, 64}, 64);
    addFloat(withoutMipmaps(classTable(crate, "CInstance")), "Diffuse", 0.8f);
    place(scene, crate, {"Crate-1", {256, 128, 0}});
    place(scene, crate, {"Crate-2", {336, 128, 0}, 0.3f});
    place(scene, crate, {"Crate-3", {296, 128, 64}, 0.8f});

    Mesh& pillar = addMesh(scene, newMesh("Pillar", 140, 136, 128, "stone.bmp"));
    addBox(pillar, {-24, -24, 0}, {24, 24, 256}, 64);
    withoutMipmaps(classTable(pillar, "CInstance"));
    place(scene, pillar, {"Pillar-1", {768, 768, 0}});
    place(scene, pillar, {"Pillar-2", {-768, 768, 0}});
    place(scene, pillar, {"Pillar-3", {-768, -768, 0}});
    place(scene, pillar, {"Pillar-4", {768, -768, 0}});

    // Placed by an instance named after its mesh (its base instance), so that Extract Model can
    // take it out of the level as it stands.
    Mesh& signpost = addMesh(scene, newMesh("Signpost", 150, 100, 60, "wood.bmp"));
    addBox(signpost, {-6, -6, 0}, {6, 6, 160}, 32);
    addBox(signpost, {-6, -48, 112}, {6, 48, 148}, 32);
    // The crate's diffuse value too: a texture is stored once for each diffuse value it is shown
    // with, and the two share the wood.
    addFloat(withoutMipmaps(classTable(signpost, "CInstance")), "Diffuse", 0.8f);
    place(scene, signpost, {"Signpost", {-256, -384, 0}});
}

void addPlayer(SceneFile& scene)
{
    const Vec3 start{0, -512, 0};
    Mesh& player = addMesh(scene, newMesh("Player", 255, 255, 0, nullptr));
    addBox(player, {-8, -8, 0}, {8, 8, 16}, 16);
    addPlayerValues(player);
    place(scene, player, {"Player", start});

    Mesh& body = addMesh(scene, newMesh("PlayerBody", 60, 90, 170, "cloth.bmp"));
    addBox(body, {-16, -8, 24}, {16, 8, 72}, 32);
    withoutMipmaps(valueTable(body));
    place(scene, body, {"PlayerBody", start});

    Mesh& head = addMesh(scene, newMesh("PlayerHead", 230, 190, 150, "face.bmp"));
    addBox(head, {-10, -10, 72}, {10, 10, 92}, 20);
    place(scene, head, {"PlayerHead", start});

    Mesh& hand = addMesh(scene, newMesh("PlayerHand", 60, 90, 170, "cloth.bmp"));
    addBox(hand, {-4, -4, -4}, {4, 4, 4}, 8);
    withoutMipmaps(valueTable(hand));
    place(scene, hand, {"PlayerHand", {start.x + 22, start.y, start.z + 40}});

    Mesh& foot = addMesh(scene, newMesh("PlayerFoot", 60, 90, 170, "cloth.bmp"));
    addBox(foot, {-6, -10, 0}, {6, 10, 8}, 16);
    withoutMipmaps(valueTable(foot));
    place(scene, foot, {"PlayerFoot", start});
}

}  // namespace

std::string demoTextureName(const std::string& fileName) { return std::string("Map\\") + kLevelName + "\\" + fileName; }

void buildDemoScene(SceneFile& scene)
{
    scene.clear();
    addScenery(scene);
    addPlayer(scene);
}

}  // namespace pondrel::demo
