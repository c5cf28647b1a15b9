#pragma once
// The in-memory image of one scene container file (a level's GRF, rarely its SCN): meshes with
// their faces, vertex data, materials and value tables, and the instances that place them.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "values/Value.h"

namespace pondrel {

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

struct Vec2 {
    float u = 0, v = 0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Face {
    std::array<std::int32_t, 3> position{};
    std::array<std::int32_t, 3> texCoord{};
    std::array<std::int32_t, 3> normal{};
    // Index into the mesh's materials. Not necessarily in range: a mesh without materials has
    // faces with material 0, so users check it against `materials` themselves.
    std::int32_t material = 0;
    std::int32_t flags = 4;  // 4 for faces made in memory; carried from and to polygon records
    friend bool operator==(const Face&, const Face&) = default;
};

struct Material {
    std::string colourMap;
    std::string opacityMap;
    std::string bumpMap;
    friend bool operator==(const Material&, const Material&) = default;
};

struct Colour {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
};

class Mesh {
public:
    std::string name;
    std::unique_ptr<ValueTable> values;  // shared by every instance of the mesh; null = none
    std::vector<Face> faces;
    std::vector<Vec3> positions;
    std::vector<Vec2> texCoords;
    std::vector<Vec3> normals;
    std::vector<Material> materials;
    Vec3 geometryPrefix;  // the three words heading the geometry data, kept as they are
    Colour colour;
    float defaultInstanceScale = 1.0f;
    Vec3 importCentre;  // set by the 3DS converter only; never read from or written to files
    std::vector<std::uint32_t> rawGeometry;  // the geometry section as read; empty when made in memory
    std::vector<std::uint32_t> rawMapping;   // the mapping section as read, if any
    std::array<std::uint32_t, 5> materialTail{};  // last 20 bytes of the material section
    std::int32_t sectionId = -1;  // assigned while writing
    int geometryKind = 2;         // 1 or 2: the geometry encoding read from and written in
    // Read from a scene file: it keeps its encoding. (Its rawGeometry is empty when the writer
    // makes the same words again from the parsed data, as for every mesh Pondrel saved.)
    bool readFromFile = false;

    // Back to the state of a new mesh (importCentre excepted); the value tree is destroyed.
    void reset();
    // Each component is clamped to 0..255.
    void setColour(int red, int green, int blue);
};

class Instance {
public:
    std::string name;
    Mesh* mesh = nullptr;  // not owned; never null inside a SceneFile
    Vec3 position;
    Vec3 rotation;
    float scale = 1.0f;

    // Gives the mesh `table` when it has none; `owner` is what holds `table` until then (empty
    // once some other mesh took it, in which case this mesh gets a copy, since every mesh owns
    // its own tree). The result tells whether the mesh's values are now `table`: a second,
    // different table is not taken. A null table only tells whether the mesh has no values.
    bool attachValues(ValueTable* table, std::unique_ptr<ValueTable>& owner);
};

class SceneFile {
public:
    std::vector<std::unique_ptr<Instance>> instances;  // in file order
    std::vector<std::unique_ptr<Mesh>> meshes;         // in file order

    SceneFile() = default;
    virtual ~SceneFile();
    SceneFile(const SceneFile&) = delete;
    SceneFile& operator=(const SceneFile&) = delete;

    // Deletes all instances, then all meshes with their value trees.
    void clear();
};

std::string getMeshClassName(const Mesh& mesh);
// Gives the mesh a table named after it first if it has none.
void setMeshFloatValue(Mesh& mesh, std::string_view name, float number);

}  // namespace pondrel
