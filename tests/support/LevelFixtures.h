#pragma once
// Small scene files written out byte by byte: the cases every reader test starts from.

#include <vector>

#include "support/SceneBytes.h"

namespace pondrel::test {

// Name handles of the fixtures.
enum : std::uint32_t {
    kMeshName = 0xA00001,
    kInstanceName = 0xA00002,
    kWallTexture = 0xA00003,
    kEmptyName = 0xA00004,
    kSecondInstanceName = 0xA00005,
    kQuadName = 0xA00006,
    kUnknownHandle = 0xBADBAD,
};

// Directory indices of the kind-1 level.
enum : std::uint32_t { kHeaderIndex, kRegionIndex, kMeshIndex, kGeometryIndex, kMappingIndex, kMaterialIndex, kValuesIndex };

// The value table of the fixtures: group "Crate" { int Height = 3; group Sub { int Height = 3 }? }
// Records (id = position): 0 int Height 3; 1 float Diffuse 0.5; 2 bool Visible true;
// 3 string Class "CInstance"; 4 (no payload) Marker; 5 group Sub {0}; 6 group Crate {5,1,2,3,4}.
inline std::vector<std::uint8_t> valueSection()
{
    Bytes b = valueSectionHeader({{"Height", 0}, {"Diffuse", 1}, {"Visible", 2}, {"Class", 3}, {"Marker", 4},
                                  {"Sub", 5}, {"Crate", 6}},
                                 7);
    valueRecordHead(b, 259, 0, 0);
    b.u32(3);
    valueRecordTail(b, 0);
    valueRecordHead(b, 260, 1, 1);
    b.f32(0.5f);
    valueRecordTail(b, 1);
    valueRecordHead(b, 257, 2, 2);
    b.u8(1);
    valueRecordTail(b, 2);
    valueRecordHead(b, 261, 3, 3);
    b.cstring("CInstance");
    valueRecordTail(b, 3);
    valueRecordHead(b, 258, 4, 4);
    valueRecordTail(b, 4);
    valueRecordHead(b, 262, 5, 5);
    b.u32(1).u32(0).u32(1);
    valueRecordTail(b, 5);
    valueRecordHead(b, 262, 6, 6);
    b.u32(5);
    for (std::uint32_t child : {5u, 1u, 2u, 3u, 4u})
        b.u32(child).u32(1);
    valueRecordTail(b, 6);
    return b.data;
}

inline std::vector<std::uint8_t> instanceRecord(std::uint32_t meshIndex, std::uint32_t nameHandle, float x,
                                                std::uint32_t valueId, std::uint32_t hasValues)
{
    Bytes b;
    b.u32(sectionId(meshIndex)).u32(nameHandle).vec3(x, 2, 3).vec3(0.1f, 0.2f, 0.3f).f32(1.5f);
    b.u32(valueId).u32(hasValues);
    return b.data;
}

inline std::vector<std::uint8_t> regionSection(const std::vector<std::vector<std::uint8_t>>& records,
                                               std::uint32_t valueSection)
{
    Bytes b;
    b.u32(static_cast<std::uint32_t>(records.size()));
    for (const auto& r : records)
        b.data.insert(b.data.end(), r.begin(), r.end());
    b.u32(sectionId(valueSection));
    return b.data;
}

// A kind-1 mesh "Crate": one triangle over three shared positions, with a texture mapping (or
// with a texture-coordinate count of 0) and one material; one instance "crate01" with values.
inline SceneBytes kind1Level(bool withTexCoords = true)
{
    SceneBytes s;
    s.name(kMeshName, "Crate");
    s.name(kInstanceName, "crate01");
    s.name(kWallTexture, "map\\level\\wall.bmp");
    s.name(kEmptyName, "");
    s.section(0xA00010, 1, Bytes().u32(0x0ACEBABE).u32(0x8000000F).data);
    s.section(0xA00011, 2, regionSection({instanceRecord(kMeshIndex, kInstanceName, 1, 6, 1)}, kValuesIndex));
    s.section(kMeshName, 4,
              Bytes().u32(kMeshName).u32(sectionId(kGeometryIndex)).u32(sectionId(kMappingIndex)).zeros(16).data);

    Bytes g;
    g.vec3(7, 8, 9).u32(3).u32(1).u32(3).u32(8).u32(0x10A).u32(20).u32(30);  // blue's low byte is 10
    g.vec3(0, 0, 0).vec3(1, 0, 0).vec3(0, 1, 0);
    g.u32(0).u32(1).u32(2);
    g.vec3(0, 0, 1);                                              // face plane
    g.vec3(0, 0, 1).vec3(0, 0.5f, 1).vec3(0, 1, 1);               // corner normals
    for (int i = 0; i < 8; ++i)
        g.vec3(0, 0, 0);
    s.section(0xA00012, 8, g.data);

    Bytes m;
    m.u32(sectionId(kMaterialIndex));
    if (withTexCoords) {
        m.u32(3).u32(1);
        m.f32(0).f32(0).f32(1).f32(0).f32(0).f32(1);
        m.u32(2).u32(1).u32(0);
        m.u32(0);
    } else {
        m.u32(0).u32(1).zeros(12).u32(0);
    }
    s.section(0xA00013, 0x10, m.data);

    Bytes mat;
    mat.u32(1).u32(kWallTexture).u32(kEmptyName).u32(kUnknownHandle);
    mat.u32(128).u32(128).u32(128);
    mat.u32(1).u32(2).u32(3).u32(4).u32(5);
    s.section(0xA00014, 0x20, mat.data);
    s.section(0xA00015, 0x2000, valueSection());
    return s;
}

// A kind-2 mesh "Quad" without mapping: four vertices, one polygon of four corners.
inline std::vector<std::uint8_t> kind2QuadGeometry(std::uint32_t secondWord = 1)
{
    Bytes g;
    g.u32(0).u32(secondWord).u32(0x00112233).vec3(4, 5, 6);
    g.u32(4).u32(4).u32(4).u32(8).u32(1);
    g.vec3(0, 0, 0).vec3(1, 0, 0).vec3(1, 1, 0).vec3(0, 1, 0);
    for (std::uint32_t i = 0; i < 4; ++i)
        g.u32(3 - i).vec3(0, 0, 1).f32(static_cast<float>(i)).f32(0.5f).u32(1).u32(0);
    g.u32(0).u32(1).u32(2).u32(3);
    g.u32(4).u32(0).vec3(0, 0, 1).f32(0).u32(0).u32(7).u32(0).u32(0);
    for (int i = 0; i < 8; ++i)
        g.vec3(0, 0, 0);
    return g.data;
}

inline SceneBytes quadLevel(std::uint32_t secondWord = 1)
{
    SceneBytes s;
    s.name(kQuadName, "Quad");
    s.name(kInstanceName, "quad01");
    s.section(0xA00010, 1, Bytes().u32(0x0ACEBABE).u32(0x8000000F).data);
    s.section(0xA00011, 2, regionSection({instanceRecord(2, kInstanceName, 1, 0, 0)}, 4));
    s.section(kQuadName, 4, Bytes().u32(kQuadName).u32(sectionId(3)).u32(0).zeros(16).data);
    s.section(0xA00012, 8, kind2QuadGeometry(secondWord));
    s.section(0xA00015, 0x2000, valueSectionHeader({}, 0).data);
    return s;
}

// Offset of a section's data in built bytes: the third word of its directory entry.
inline std::uint32_t sectionOffset(const std::vector<std::uint8_t>& bytes, std::uint32_t index)
{
    return wordAt(bytes, 48 + 32 * std::size_t{index} + 8);
}

}  // namespace pondrel::test
