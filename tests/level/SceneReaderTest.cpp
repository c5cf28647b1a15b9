/*
 * Checks the level reader against files built in memory: valid ones must give the expected meshes,
 * instances and value tables, and broken ones must be refused. The tests take a fixture level,
 * change its sections before `build` or patch bytes after it, and hand the result to `readBytes`.
 * A patched count or reference then contradicts the rest of the file, which is what the reader has
 * to notice. The last tests let meshes share sections or value tables, which the reader copies for
 * each mesh within a limit set by the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "level/SceneReader.h"
#include "level/SceneWriter.h"
#include "support/Files.h"
#include "support/LevelFixtures.h"

namespace pondrel {
namespace {

using test::Bytes;
using test::SceneBytes;

// Runs the reader on bytes in memory and reduces its result to a bool. `error` is overwritten on
// success too, with an empty message, so one string can serve several reads in a test.
bool readBytes(SceneFile& scene, const std::vector<std::uint8_t>& bytes, std::string* error = nullptr,
               SceneFileLayout* layout = nullptr)
{
    const Result<> read = readSceneBytes(scene, bytes.data(), bytes.size(), layout);
    if (error != nullptr)
        *error = read.message();
    return read.ok();
}

TEST(SceneReader, ReadsKind1MeshWithMappingMaterialsAndValues)
{
    SceneFile scene;
    std::string error;
    ASSERT_TRUE(readBytes(scene, test::kind1Level().build(), &error)) << error;
    ASSERT_EQ(scene.meshes.size(), 1u);
    const Mesh& mesh = *scene.meshes[0];
    EXPECT_EQ(mesh.name, "Crate");
    EXPECT_EQ(mesh.geometryKind, 1);
    EXPECT_EQ(mesh.geometryPrefix, (Vec3{7, 8, 9}));
    EXPECT_EQ(mesh.colour, (Colour{30, 20, 10}));
    EXPECT_EQ(mesh.positions, (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    EXPECT_EQ(mesh.normals, (std::vector<Vec3>{{0, 0, 1}, {0, 0.5f, 1}, {0, 1, 1}}));
    EXPECT_EQ(mesh.texCoords, (std::vector<Vec2>{{0, 0}, {1, 0}, {0, 1}}));
    ASSERT_EQ(mesh.faces.size(), 1u);
    const Face& face = mesh.faces[0];
    EXPECT_EQ(face.position, (std::array<std::int32_t, 3>{0, 1, 2}));
    EXPECT_EQ(face.texCoord, (std::array<std::int32_t, 3>{2, 1, 0}));
    EXPECT_EQ(face.normal, (std::array<std::int32_t, 3>{0, 1, 2}));
    EXPECT_EQ(face.material, 0);
    EXPECT_EQ(face.flags, 0);
    // An unknown handle gives an empty name.
    EXPECT_EQ(mesh.materials, (std::vector<Material>{{"map\\level\\wall.bmp", "", ""}}));
    EXPECT_EQ(mesh.materialTail, (std::array<std::uint32_t, 5>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(mesh.rawGeometry.empty());
    // Thirteen 32-bit words: three of header (material reference and two counts), six for the
    // three texture coordinates, and four for the one face.
    EXPECT_EQ(mesh.rawMapping.size(), 13u);

    ASSERT_EQ(scene.instances.size(), 1u);
    const Instance& instance = *scene.instances[0];
    EXPECT_EQ(instance.name, "crate01");
    // The instance points at the very mesh the scene owns, not at a copy.
    EXPECT_EQ(instance.mesh, &mesh);
    EXPECT_EQ(instance.position, (Vec3{1, 2, 3}));
    EXPECT_EQ(instance.rotation, (Vec3{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(instance.scale, 1.5f);

    const Value* table = mesh.values.get();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->kind, ValueType::Group);
    EXPECT_EQ(table->name, "Crate");
    // Five children, although the section holds seven values: "Height" lies below "Sub", and the
    // seventh is the table itself.
    ASSERT_EQ(table->children.size(), 5u);
    EXPECT_EQ(table->children[0]->name, "Sub");
    ASSERT_EQ(table->children[0]->children.size(), 1u);
    EXPECT_TRUE(isIntValue(table->children[0].get(), "Height", 3));
    EXPECT_EQ(getFloatValue(table, "Diffuse", 0), 0.5f);
    EXPECT_TRUE(isBoolValue(table, "Visible", true));
    EXPECT_EQ(getClassName(table), "CInstance");
    EXPECT_TRUE(hasValue(table, "Marker", ValueType::NoPayload));
    // The table is the last of seven records counted from 0; the fixtures' instance records name
    // it by this 6.
    EXPECT_EQ(table->serialIndex, 6);
}

TEST(SceneReader, Kind1MappingWithoutTexCoordsLeavesIndicesAndMaterialZero)
{
    SceneFile scene;
    ASSERT_TRUE(readBytes(scene, test::kind1Level(false).build()));
    const Mesh& mesh = *scene.meshes[0];
    EXPECT_TRUE(mesh.texCoords.empty());
    // Index 0 here does not mean that a texture coordinate 0 exists: the list is empty, so code
    // that follows these indices must check the list first. The mapping section still leads to the
    // materials.
    EXPECT_EQ(mesh.faces[0].texCoord, (std::array<std::int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(mesh.faces[0].material, 0);
    EXPECT_EQ(mesh.materials.size(), 1u);
}

// A material takes 24 bytes (three name handles, three words), in columns: every colour map, then
// every opacity map, then every bump map. The section below holds two materials and no tail.
TEST(SceneReader, MaterialCountThatFillsItsSectionExactlyIsReadAndOneMoreIsRefused)
{
    // Only the count word follows `count`; the data stays that of two materials, 4 + 2 * 24 = 52
    // bytes. A count of 3 would need 76.
    auto withMaterials = [](std::uint32_t count) {
        SceneBytes level = test::kind1Level();
        Bytes mat;
        // Read down the columns, material 0 has the wall texture as colour and bump map, and
        // material 1 has it as opacity map only. A reader that took the names material by material
        // would mix them up.
        mat.u32(count).u32(test::kWallTexture).u32(test::kEmptyName);
        mat.u32(test::kEmptyName).u32(test::kWallTexture);
        mat.u32(test::kWallTexture).u32(test::kEmptyName);
        for (int i = 0; i < 6; ++i)
            mat.u32(128);
        level.sections[test::kMaterialIndex].data = mat.data;
        return level.build();
    };
    SceneFile scene;
    std::string error;
    ASSERT_TRUE(readBytes(scene, withMaterials(2), &error)) << error;
    const Mesh& mesh = *scene.meshes[0];
    EXPECT_EQ(mesh.materials, (std::vector<Material>{{"map\\level\\wall.bmp", "", "map\\level\\wall.bmp"},
                                                     {"", "map\\level\\wall.bmp", ""}}));
    EXPECT_EQ(mesh.materialTail, (std::array<std::uint32_t, 5>{}));  // a section without a tail leaves it zero

    const std::vector<std::uint8_t> tooMany = withMaterials(3);
    EXPECT_FALSE(readBytes(scene, tooMany, &error));
    // The reported offset is the start of the material section, so it is looked up in the very
    // bytes that were refused.
    EXPECT_EQ(error, "mesh 'Crate': 3 materials do not fit in its material section (at byte offset " +
                         std::to_string(test::sectionOffset(tooMany, test::kMaterialIndex)) + ")");
}

TEST(SceneReader, Kind2QuadBecomesAFanOfTwoTriangles)
{
    SceneFile scene;
    std::string error;
    ASSERT_TRUE(readBytes(scene, test::quadLevel().build(), &error)) << error;
    const Mesh& mesh = *scene.meshes[0];
    EXPECT_EQ(mesh.geometryKind, 2);
    EXPECT_EQ(mesh.colour, (Colour{0x11, 0x22, 0x33}));
    EXPECT_EQ(mesh.geometryPrefix, (Vec3{4, 5, 6}));
    // Vertex i takes the position its record names (here 3 - i).
    EXPECT_EQ(mesh.positions, (std::vector<Vec3>{{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(mesh.texCoords[3], (Vec2{3, 0.5f}));
    // A polygon of n corners gives n - 2 triangles that all start at its first corner: the quad 0
    // 1 2 3 becomes 0 1 2 and 0 2 3.
    ASSERT_EQ(mesh.faces.size(), 2u);
    EXPECT_EQ(mesh.faces[0].position, (std::array<std::int32_t, 3>{0, 1, 2}));
    EXPECT_EQ(mesh.faces[1].position, (std::array<std::int32_t, 3>{0, 2, 3}));
    // A kind 2 vertex record carries position, texture coordinate and normal together, so one
    // index serves for all three. Both triangles also keep the flags of their polygon.
    EXPECT_EQ(mesh.faces[1].texCoord, mesh.faces[1].position);
    EXPECT_EQ(mesh.faces[1].normal, mesh.faces[1].position);
    EXPECT_EQ(mesh.faces[1].flags, 7);
    EXPECT_TRUE(mesh.materials.empty());
    EXPECT_EQ(mesh.values, nullptr);
}

// Without a mapping section the geometry's second word decides the encoding: 1 means kind 2.
TEST(SceneReader, WithoutMappingTheSecondGeometryWordDecidesTheKind)
{
    std::vector<std::uint8_t> bytes = test::kind1Level().build();
    // The third word of a mesh section refers to its mapping section, and 0 stands for none.
    test::patchU32(bytes, test::sectionOffset(bytes, test::kMeshIndex) + 8, 0);  // no mapping
    SceneFile scene;
    std::string error;
    ASSERT_TRUE(readBytes(scene, bytes, &error)) << error;
    EXPECT_EQ(scene.meshes[0]->geometryKind, 1);  // its second word is the float 8
    EXPECT_TRUE(scene.meshes[0]->materials.empty());
    EXPECT_TRUE(scene.meshes[0]->texCoords.empty());

    // The same quad words read as kind 1 hold a vertex count no section can hold.
    EXPECT_FALSE(readBytes(scene, test::quadLevel(0).build(), &error));
    EXPECT_NE(error.find("vertices do not fit"), std::string::npos) << error;
}

TEST(SceneReader, NameTableLaterDuplicateWinsAndUnknownHandlesDropInstances)
{
    SceneBytes level = test::kind1Level();
    // Adding the name again leaves the first entry in place, so the table really holds the handle
    // twice.
    level.name(test::kMeshName, "Barrel");  // same handle, later entry
    // A second instance whose name handle is unknown, then a third that is fine.
    level.sections[test::kRegionIndex].data = test::regionSection(
        {test::instanceRecord(test::kMeshIndex, test::kInstanceName, 1, 6, 1),
         test::instanceRecord(test::kMeshIndex, test::kUnknownHandle, 2, 6, 1),
         test::instanceRecord(test::kMeshIndex, test::kWallTexture, 3, 6, 1),
         test::instanceRecord(99, test::kInstanceName, 4, 6, 1)},  // no such mesh
        test::kValuesIndex);
    SceneFile scene;
    SceneFileLayout layout;
    ASSERT_TRUE(readBytes(scene, level.build(), nullptr, &layout));
    EXPECT_EQ(scene.meshes[0]->name, "Barrel");
    // The third argument of each record becomes its x position and so tells which ones survived: 1
    // and 3. An instance with an unknown name or mesh is dropped without failing the read.
    ASSERT_EQ(scene.instances.size(), 2u);
    EXPECT_EQ(scene.instances[0]->position.x, 1);
    EXPECT_EQ(scene.instances[1]->position.x, 3);
    EXPECT_EQ(layout.names.size(), 5u);
    EXPECT_EQ(layout.sections.size(), 7u);
    EXPECT_EQ(layout.sections[test::kMeshIndex].type, 4u);
}

TEST(SceneReader, MeshKeepsTheValuesOfTheFirstInstanceRead)
{
    SceneBytes level = test::kind1Level();
    // Record 5 ("Sub") becomes a second root once no group lists it.
    Bytes values = test::valueSectionHeader({{"Height", 0}, {"Other", 1}, {"Crate", 2}}, 3);
    // Kind 262 is a group. This one has id 10, name 2 ("Crate") and no children; the next has id
    // 11 and name 1 ("Other"). The ids differ from the record positions 0 and 1, so a lookup by
    // position would not find them.
    test::valueRecordHead(values, 262, 10, 2);
    values.u32(0);
    test::valueRecordTail(values, 10);
    test::valueRecordHead(values, 262, 11, 1);
    values.u32(0);
    test::valueRecordTail(values, 11);
    test::valueRecordHead(values, 259, 12, 0);
    values.u32(5);
    test::valueRecordTail(values, 12);
    level.sections[test::kValuesIndex].data = values.data;
    // The instances ask for tables 11, 10 and 77. The first gives the mesh "Other", the second
    // comes too late to replace it, and 77 matches no record. None of this is an error, so all
    // three instances remain.
    level.sections[test::kRegionIndex].data =
        test::regionSection({test::instanceRecord(test::kMeshIndex, test::kInstanceName, 1, 11, 1),
                             test::instanceRecord(test::kMeshIndex, test::kInstanceName, 2, 10, 1),
                             test::instanceRecord(test::kMeshIndex, test::kInstanceName, 3, 77, 1)},
                            test::kValuesIndex);
    SceneFile scene;
    ASSERT_TRUE(readBytes(scene, level.build()));
    ASSERT_NE(scene.meshes[0]->values, nullptr);
    EXPECT_EQ(scene.meshes[0]->values->name, "Other");
    EXPECT_EQ(scene.instances.size(), 3u);
}

TEST(SceneReader, MissingRegionFailsAfterTheMeshesWereAdded)
{
    SceneBytes level = test::kind1Level();
    // With another type the section is no longer found as the region. Its data and place in the
    // directory stay as they were.
    level.sections[test::kRegionIndex].type = 0x4000;
    SceneFile scene;
    std::string error;
    EXPECT_FALSE(readBytes(scene, level.build(), &error));
    // A failed read is not rolled back: the meshes read so far stay in the scene, so a caller must
    // go by the result and not by what the scene holds.
    EXPECT_EQ(scene.meshes.size(), 1u);
    EXPECT_NE(error.find(".region"), std::string::npos);
}

TEST(SceneReader, WrongMagicIsRejectedBeforeAnythingIsRead)
{
    std::vector<std::uint8_t> bytes = test::kind1Level().build();
    // The file stores its words low byte first, so changing byte 0 turns 0xACEBABE into 0xACEBABF.
    bytes[0] = 0xBF;
    SceneFile scene;
    // A mesh left from earlier use must be gone after the refusal, which shows that the reader
    // clears the scene even when the first word is wrong.
    scene.meshes.push_back(std::make_unique<Mesh>());
    std::string error;
    EXPECT_FALSE(readBytes(scene, bytes, &error));
    EXPECT_TRUE(scene.meshes.empty());
    EXPECT_EQ(error, "not a scene file: the first word is 0xACEBABF, not 0xACEBABE (at byte offset 0)");
}

TEST(SceneReader, PrintsProgressLinesAndReadsFromAFile)
{
    const test::TemporaryFolder folder;
    const auto path = folder.path() / "reader-test.grf";
    test::writeFile(path, test::kind1Level().build());
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* progress = open_memstream(&text, &length);
    SceneFile scene;
    SceneReader reader(progress);
    EXPECT_EQ(reader.read(scene, path).message(), "");
    // The text and length of a memory stream are settled by closing it, so this must come before
    // the comparison. The reader leaves the stream open for its caller to close.
    std::fclose(progress);
    EXPECT_EQ(std::string(text, length), "Loading: '" + path.string() +
                                             "'\nReading name table\nReading data dir\nReading meshes\n"
                                             "Reading values\nReading instances\n");
    // open_memstream allocates the buffer with malloc, and closing the stream does not release it.
    std::free(text);
    EXPECT_EQ(scene.instances.size(), 1u);
}

TEST(SceneReader, MissingFileFails)
{
    SceneFile scene;
    SceneReader reader(nullptr);
    const Result<> read = reader.read(scene, "/nonexistent/level.grf");
    ASSERT_FALSE(read);
    // The message leaves out the path, which the error keeps apart as its place.
    EXPECT_EQ(read.message(), "cannot open: No such file or directory");
    EXPECT_EQ(read.error().place(), "/nonexistent/level.grf");
}

// ---- hostile files: every one is refused, none crashes or over-allocates ----

struct Mutation {
    // Becomes part of the test's name through `mutationName`, so it must be unique within its
    // suite and hold only letters, digits and underscores.
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> apply;
};

void PrintTo(const Mutation& m, std::ostream* os) { *os << m.name; }

// Turns an offset within a section into one within the file. The section's start is looked up in
// the bytes given, so it has to be called before a mutation damages the directory entry it relies
// on.
std::uint32_t at(const std::vector<std::uint8_t>& b, std::uint32_t section, std::uint32_t field)
{
    return test::sectionOffset(b, section) + field;
}

// The header keeps this offset in the word at byte 20. Copying it out avoids a misaligned read.
std::uint32_t nameTableOffset(const std::vector<std::uint8_t>& b)
{
    std::uint32_t offset = 0;
    std::memcpy(&offset, b.data() + 20, 4);
    return offset;
}

// Offset of the first value record in the fixtures' value section: the two block headers and
// the name list (each name, its zero byte and two words) come first.
std::uint32_t firstValueRecord()
{
    // The names have 39 characters, and 9 more bytes for each of the seven make 102; with the 38
    // bytes of headers the first record starts at 140. The list below must match the fixture's
    // names, or the mutation that uses this offset would hit another byte.
    std::uint32_t offset = 20 + 18;
    for (const char* name : {"Height", "Diffuse", "Visible", "Class", "Marker", "Sub", "Crate"})
        offset += static_cast<std::uint32_t>(std::strlen(name)) + 1 + 8;
    return offset;
}

std::string mutationName(const ::testing::TestParamInfo<Mutation>& param) { return param.param.name; }

class MalformedKind1 : public ::testing::TestWithParam<Mutation> {};

// Each case changes one spot of a level that otherwise reads, so the refusal is due to that
// change. The message must also say where in the file the problem lies.
TEST_P(MalformedKind1, IsRefused)
{
    std::vector<std::uint8_t> bytes = test::kind1Level().build();
    GetParam().apply(bytes);
    SceneFile scene;
    std::string error;
    EXPECT_FALSE(readBytes(scene, bytes, &error));
    EXPECT_NE(error.find("at byte offset"), std::string::npos) << error;
}

using B = std::vector<std::uint8_t>;
// Many of these numbers are chosen to wrap in 32 bits: 0x10000000 sections of 32 bytes, or
// 0x40000000 vertices of 12 bytes, multiply to 0 and would pass a size check done in 32-bit
// arithmetic. The section size 0xFFFFFF00 does the same when an offset of 256 or more is added.
// The last case writes 300 as the length of the first name.
INSTANTIATE_TEST_SUITE_P(
    Counts, MalformedKind1,
    ::testing::Values(
        Mutation{"sectionCount", [](B& b) { test::patchU32(b, 8, 0x10000000); }},
        Mutation{"nameCount", [](B& b) { test::patchU32(b, 12, 0xFFFFFFFF); }},
        Mutation{"nameTableOffset", [](B& b) { test::patchU32(b, 20, 0x7FFFFFF0); }},
        Mutation{"sectionSize", [](B& b) { test::patchU32(b, 48 + 32 * test::kGeometryIndex + 12, 0xFFFFFF00); }},
        Mutation{"vertexCount", [](B& b) { test::patchU32(b, at(b, test::kGeometryIndex, 12), 0x40000000); }},
        Mutation{"faceCount", [](B& b) { test::patchU32(b, at(b, test::kGeometryIndex, 16), 0x40000000); }},
        Mutation{"texCoordCount", [](B& b) { test::patchU32(b, at(b, test::kMappingIndex, 4), 0x7FFFFFFF); }},
        Mutation{"mappedFaces", [](B& b) { test::patchU32(b, at(b, test::kMappingIndex, 8), 0x40000000); }},
        Mutation{"materialCount", [](B& b) { test::patchU32(b, at(b, test::kMaterialIndex, 0), 0x40000000); }},
        Mutation{"instanceCount", [](B& b) { test::patchU32(b, at(b, test::kRegionIndex, 0), 0x40000000); }},
        Mutation{"valueNameCount", [](B& b) { test::patchU32(b, at(b, test::kValuesIndex, 6), 0x40000000); }},
        Mutation{"nameLongerThan256", [](B& b) { test::patchU32(b, nameTableOffset(b) + 4, 300); }}),
    mutationName);

// Index 3 is the first one outside three vertices or three texture coordinates. The corner's
// offset skips 40 bytes of header, 36 of positions and two corners of 4 bytes. A reference of 0 is
// refused for geometry, though a mesh may do without a mapping. The last case changes the kind of
// the first value record.
INSTANTIATE_TEST_SUITE_P(
    Indices, MalformedKind1,
    ::testing::Values(
        Mutation{"faceCorner", [](B& b) { test::patchU32(b, at(b, test::kGeometryIndex, 40 + 36 + 8), 3); }},
        Mutation{"texCoordIndex", [](B& b) { test::patchU32(b, at(b, test::kMappingIndex, 12 + 24), 3); }},
        Mutation{"geometryRef", [](B& b) { test::patchU32(b, at(b, test::kMeshIndex, 4), test::sectionId(99)); }},
        Mutation{"noGeometry", [](B& b) { test::patchU32(b, at(b, test::kMeshIndex, 4), 0); }},
        Mutation{"materialRef", [](B& b) { test::patchU32(b, at(b, test::kMappingIndex, 0), test::sectionId(50)); }},
        Mutation{"unknownValueKind", [](B& b) { b[at(b, test::kValuesIndex, firstValueRecord())] = 0x99; }}),
    mutationName);

// A table whose groups do not form a tree.
std::vector<std::uint8_t> levelWithValues(const std::vector<std::vector<std::uint32_t>>& groups)
{
    // Builds one group record for each inner list: its position is its id, and the list holds the
    // ids of its children. All records share the name "G", so only the shape of the groups differs
    // between cases.
    SceneBytes level = test::kind1Level();
    Bytes v = test::valueSectionHeader({{"G", 0}}, static_cast<std::uint32_t>(groups.size()));
    for (std::uint32_t r = 0; r < groups.size(); ++r) {
        test::valueRecordHead(v, 262, r, 0);
        v.u32(static_cast<std::uint32_t>(groups[r].size()));
        for (std::uint32_t child : groups[r])
            v.u32(child).u32(1);
        test::valueRecordTail(v, r);
    }
    level.sections[test::kValuesIndex].data = v.data;
    return level.build();
}

TEST(SceneReaderValues, GroupsThatAreNoTreeAreRefused)
{
    // Two groups that contain each other leave no root at all, so a walk that starts from roots
    // would never meet them. In the last case record 1 is listed by both 0 and 2, which closes the
    // loop 1, 2, 1.
    const std::vector<std::vector<std::vector<std::uint32_t>>> cases = {
        {{0}},               // a group that contains itself
        {{1}, {0}},          // two groups that contain each other
        {{2}, {2}, {}},      // one value in two groups
        {{5}},               // a child id past the records
        {{1}, {2}, {1}},     // a loop below a root
    };
    for (const auto& groups : cases) {
        SceneFile scene;
        std::string error;
        EXPECT_FALSE(readBytes(scene, levelWithValues(groups), &error));
        EXPECT_FALSE(error.empty());
    }
    SceneFile scene;
    // A proper tree (0 holds 1 and 2, and 2 holds 3) from the same builder must read, so the
    // refusals above come from the shape of the groups.
    EXPECT_TRUE(readBytes(scene, levelWithValues({{1, 2}, {}, {3}, {}})));
}

TEST(SceneReaderValues, NestingDeeperThanTheLimitIsRefused)
{
    std::vector<std::vector<std::uint32_t>> chain;
    // Each record holds the next one, and a last one without children ends the chain, which makes
    // it kMaxValueDepth + 1 levels deep.
    for (std::uint32_t r = 0; r < kMaxValueDepth; ++r)
        chain.push_back({r + 1});
    chain.push_back({});
    SceneFile scene;
    EXPECT_FALSE(readBytes(scene, levelWithValues(chain)));
    // Dropping the first record leaves exactly kMaxValueDepth levels. Ids are positions, so every
    // child id moves down by one: with a limit of 3, the lists {1} {2} {3} {} become {1} {2} {}.
    chain.erase(chain.begin());
    for (auto& g : chain)
        for (auto& c : g)
            --c;
    EXPECT_TRUE(readBytes(scene, levelWithValues(chain)));
}

TEST(SceneReaderHostile, TruncatedAtEverySectionBoundaryIsRefused)
{
    const std::vector<std::uint8_t> whole = test::kind1Level().build();
    // An empty file, the first word alone, one byte less than the 48-byte header, the header
    // without its directory, and a cut inside the second directory entry (bytes 80 to 111).
    std::vector<std::size_t> cuts = {0, 4, 47, 48, 100};
    for (std::uint32_t i = 0; i < 7; ++i)
        cuts.push_back(test::sectionOffset(whole, i));
    // Losing only the last byte must be noticed too.
    cuts.push_back(whole.size() - 1);
    for (std::size_t cut : cuts) {
        const std::vector<std::uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        SceneFile scene;
        EXPECT_FALSE(readBytes(scene, bytes)) << "cut at " << cut;
    }
}

TEST(SceneReaderHostile, Kind2IndicesOutOfRangeAreRefused)
{
    struct Case {
        const char* name;
        std::size_t field;  // offset in the geometry section
        std::uint32_t value;
    };
    // The geometry starts with 44 bytes of header and four positions of 12 bytes, so the vertex
    // records begin at 92, the four index words at 220 and the polygon at 236.
    const std::size_t vertices = 44 + 48, indices = vertices + 4 * 32, polygons = indices + 16;
    // With four positions and four index words, 4 is the first bad index. A polygon of four
    // corners that starts at index 1 would end at 5, one past the list.
    for (const Case& c : {Case{"positionIndex", vertices, 4}, Case{"indexWord", indices + 8, 4},
                          Case{"polygonFirst", polygons + 4, 1}, Case{"polygonCorners", polygons, 0x7FFFFFFF},
                          Case{"polygonCount", 40, 0x10000000}}) {
        std::vector<std::uint8_t> bytes = test::quadLevel().build();
        test::patchU32(bytes, test::sectionOffset(bytes, 3) + c.field, c.value);
        SceneFile scene;
        EXPECT_FALSE(readBytes(scene, bytes)) << c.name;
    }
}

// Polygons that each claim the whole index list would turn a few bytes into a huge mesh.
TEST(SceneReaderHostile, PolygonsSharingTheIndexListAreRefused)
{
    SceneBytes level = test::quadLevel();
    std::vector<std::uint8_t>& g = level.sections[3].data;
    test::patchU32(g, 40, 2);  // two polygons
    Bytes second;
    // Four corners from index 0, in a record of 40 bytes. Each polygon alone fits the index list;
    // together they claim 8 corners from 4 indices, so only a check on the sum can refuse them.
    second.u32(4).u32(0).vec3(0, 0, 1).f32(0).u32(0).u32(7).u32(0).u32(0);
    // The place is 276, right behind the first polygon. Inserting before `build` keeps the
    // section's size in the directory in step with its data.
    g.insert(g.begin() + 44 + 48 + 128 + 16 + 40, second.data.begin(), second.data.end());
    SceneFile scene;
    std::string error;
    EXPECT_FALSE(readBytes(scene, level.build(), &error));
    EXPECT_NE(error.find("more corners"), std::string::npos) << error;
}

}  // namespace
}  // namespace pondrel

namespace pondrel {
namespace {

// Meshes "Quad" beside the kind-1 level's "Crate", each with a geometry section of its own; their
// instances name Crate's value table.
test::SceneBytes withMoreMeshes(int extraMeshes)
{
    test::SceneBytes level = test::kind1Level();
    level.name(test::kQuadName, "Quad");
    std::vector<std::vector<std::uint8_t>> records = {
        test::instanceRecord(test::kMeshIndex, test::kInstanceName, 1, 6, 1)};
    for (int i = 0; i < extraMeshes; ++i) {
        const auto meshIndex = static_cast<std::uint32_t>(level.sections.size());
        // The geometry is named as section meshIndex + 1, so it must be added directly after this
        // one.
        level.section(test::kQuadName, 4,
                      test::Bytes().u32(test::kQuadName).u32(test::sectionId(meshIndex + 1)).u32(0).zeros(16).data);
        level.section(0xA00012, 8, test::kind2QuadGeometry());
        records.push_back(test::instanceRecord(meshIndex, test::kInstanceName, 2, 6, 1));
    }
    // The region section is replaced in its old place once all records are known; sections were
    // only appended, so the fixed indices still hold.
    level.sections[test::kRegionIndex].data = test::regionSection(records, test::kValuesIndex);
    return level;
}

// The kind-1 level's "Crate" and `count` meshes "Quad" whose mesh sections name Crate's geometry
// section and, when `sharingMapping`, its mapping section (and through it its material section);
// each placed by an instance without values.
test::SceneBytes sharingCratesSections(int count, bool sharingMapping)
{
    test::SceneBytes level = test::kind1Level();
    level.name(test::kQuadName, "Quad");
    std::vector<std::vector<std::uint8_t>> records = {
        test::instanceRecord(test::kMeshIndex, test::kInstanceName, 1, 6, 1)};
    for (int i = 0; i < count; ++i) {
        const auto meshIndex = static_cast<std::uint32_t>(level.sections.size());
        const std::uint32_t mapping = sharingMapping ? test::sectionId(test::kMappingIndex) : 0;
        level.section(test::kQuadName, 4,
                      test::Bytes().u32(test::kQuadName).u32(test::sectionId(test::kGeometryIndex)).u32(mapping).zeros(16).data);
        // The two zeros mean that no value table is named, which keeps the limit on copied values
        // out of these tests.
        records.push_back(test::instanceRecord(meshIndex, test::kInstanceName, 2, 0, 0));
    }
    level.sections[test::kRegionIndex].data = test::regionSection(records, test::kValuesIndex);
    return level;
}

// The format lets meshes share sections; every mesh owns its data, so each gets a copy.
TEST(SceneReaderShared, GeometryAndMappingSharedByMeshesAreCopiedForEachMesh)
{
    for (const bool sharingMapping : {false, true}) {
        SceneFile scene;
        std::string error;
        ASSERT_TRUE(readBytes(scene, sharingCratesSections(2, sharingMapping).build(), &error)) << error;
        ASSERT_EQ(scene.meshes.size(), 3u);
        ASSERT_EQ(scene.instances.size(), 3u);
        const Mesh& crate = *scene.meshes[0];
        for (std::size_t m = 1; m < 3; ++m) {
            const Mesh& quad = *scene.meshes[m];
            EXPECT_EQ(quad.name, "Quad");
            EXPECT_EQ(scene.instances[m]->mesh, &quad);
            // Even without a mapping the kind stays 1, because the second word of Crate's geometry
            // is the float 8 and not 1.
            EXPECT_EQ(quad.geometryKind, 1);
            EXPECT_EQ(quad.rawGeometry, crate.rawGeometry);
            EXPECT_EQ(quad.positions, crate.positions);
            EXPECT_EQ(quad.normals, crate.normals);
            ASSERT_EQ(quad.faces.size(), 1u);
            EXPECT_EQ(quad.faces[0].position, crate.faces[0].position);
            // Texture coordinate indices and materials of a face come from the mapping, so whole
            // faces can be compared only when it is shared.
            if (sharingMapping) {
                EXPECT_EQ(quad.faces, crate.faces);
                EXPECT_EQ(quad.rawMapping, crate.rawMapping);
                EXPECT_EQ(quad.texCoords, crate.texCoords);
                EXPECT_EQ(quad.materials, crate.materials);
                EXPECT_EQ(quad.materialTail, crate.materialTail);
            } else {
                EXPECT_TRUE(quad.rawMapping.empty());
                EXPECT_TRUE(quad.materials.empty());
            }
        }
    }
}

// Written back, each copy gets sections of its own and reads back as it was.
TEST(SceneReaderShared, CopiesAreWrittenBackAsMeshesOfTheirOwn)
{
    SceneFile scene;
    std::string error;
    ASSERT_TRUE(readBytes(scene, sharingCratesSections(2, true).build(), &error)) << error;
    const test::TemporaryFolder folder;
    const auto path = folder.path() / "copies.grf";
    SceneWriter writer(nullptr);
    ASSERT_EQ(writer.write(scene, path).message(), "");
    SceneFile back;
    SceneFileLayout layout;
    SceneReader reader(nullptr);
    ASSERT_EQ(reader.read(back, path, &layout).message(), "");
    ASSERT_EQ(back.meshes.size(), 3u);
    const auto geometries = std::count_if(layout.sections.begin(), layout.sections.end(),
                                          [](const DirectoryEntry& e) { return e.type == SectionType::Geometry; });
    // The source had one geometry section for three meshes; the writer gives each mesh its own.
    EXPECT_EQ(geometries, 3);
    for (std::size_t m = 0; m < 3; ++m) {
        EXPECT_EQ(back.meshes[m]->faces, scene.meshes[m]->faces);
        EXPECT_EQ(back.meshes[m]->materials, scene.meshes[m]->materials);
    }
}

// Copies that together hold more bytes than the file are refused: a small file cannot ask for
// endless copies of one large section.
TEST(SceneReaderShared, CopiesBeyondTheBytesOfTheFileAreRefused)
{
    SceneFile scene;
    std::string error;
    // Each added mesh makes the file grow by less than the sections it has copied. Two copies
    // still fit within the file's size, while forty exceed it.
    EXPECT_FALSE(readBytes(scene, sharingCratesSections(40, true).build(), &error));
    EXPECT_NE(error.find("sections are shared by more meshes than the file can hold"), std::string::npos) << error;
}

// A value table named by instances of two meshes is copied for the second; copies beyond the
// number of values in the file are refused.
TEST(SceneReaderHostile, ValueTablesSharedByMeshesAreCopiedWithinABudget)
{
    SceneFile scene;
    std::string error;
    // Crate's table holds seven values, as many as the file has, so a single copy just fits. These
    // meshes have geometry of their own, which leaves the limit on shared sections untouched.
    ASSERT_TRUE(readBytes(scene, withMoreMeshes(1).build(), &error)) << error;
    ASSERT_EQ(scene.meshes.size(), 2u);
    ASSERT_NE(scene.meshes[1]->values, nullptr);
    EXPECT_NE(scene.meshes[1]->values.get(), scene.meshes[0]->values.get());
    EXPECT_EQ(getClassName(scene.meshes[1]->values.get()), "CInstance");

    // A second copy would bring the copied values to 14, against the 7 in the file.
    EXPECT_FALSE(readBytes(scene, withMoreMeshes(2).build(), &error));
    EXPECT_NE(error.find("shared by more meshes"), std::string::npos) << error;
}

}  // namespace
}  // namespace pondrel
