/*
 * Saves scenes through the level writer and checks the result from two sides: by reading the file
 * back and comparing what was parsed, and by looking at raw bytes and words that reading back
 * would not show. The tests share a fixture that owns a temporary folder; its save step leaves the
 * writer's message in a member which the tests print when a save fails, so a save has to come
 * before that message means anything. A hand-made scene of three meshes serves the round-trip,
 * naming and failure tests, while a mesh with easily computed planes serves the word-level ones.
 * Further tests cover refused names, a write that breaks off, and stored fuzz inputs.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <bit>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "level/SceneReader.h"
#include "level/SceneWriter.h"
#include "support/Files.h"
#include "support/LevelFixtures.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

using test::fileBytes;

// GoogleTest builds a new fixture object for each test, so each one gets its own folder and the
// same file names can be used again without clashing.
class SceneWriterTest : public ::testing::Test {
protected:
    bool save(SceneFile& scene, const fs::path& path)
    {
        // The null stream stands for no progress output; ProgressLines builds its own writer with
        // a real stream to check those lines.
        SceneWriter writer(nullptr);
        const Result<> ok = writer.write(scene, path);
        // Overwritten by each call, so it describes the latest save and must be looked at before
        // the next one.
        error = ok.message();
        return ok.ok();
    }
    void readBack(const fs::path& path, SceneFile& scene, SceneFileLayout* layout = nullptr)
    {
        SceneReader reader(nullptr);
        // A fatal assertion returns from this helper alone. The calling test goes on, with
        // whatever the reader left in the scene, which is why tests check sizes before they index
        // into it.
        ASSERT_EQ(reader.read(scene, path, layout).message(), "");
    }

    // The words of the geometry section of the file's mesh `n`, as the file holds them (a mesh
    // read back keeps them only when the writer would not make them again).
    static std::vector<std::uint32_t> geometryWords(const fs::path& path, std::size_t n)
    {
        SceneFile scene;
        SceneFileLayout layout;
        EXPECT_EQ(SceneReader(nullptr).read(scene, path, &layout).message(), "");
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto wordAt = [&](std::size_t offset) {
            std::uint32_t word = 0;
            // Copied rather than read through a cast pointer, since the offset comes from the file
            // and need not be aligned for a 32-bit word.
            std::memcpy(&word, bytes.data() + offset, 4);
            return word;
        };
        for (const DirectoryEntry& entry : layout.sections) {
            // The order of the two conditions matters: n is counted down at mesh sections only,
            // because the first test short-circuits for other types. With n = 1 the first mesh
            // lowers it to 0 and is skipped, and the second finds 0 and is taken.
            if (entry.type != SectionType::Mesh || n-- != 0)
                continue;
            // The second word of a mesh section refers to its geometry section. Section ids have
            // the form 0x80000003, and the mask leaves the index into the directory.
            const DirectoryEntry& geometry = layout.sections[wordAt(entry.offset + 4) & kSectionIndexMask];
            std::vector<std::uint32_t> words;
            // Stops before a trailing piece shorter than a word, so no word is put together from
            // bytes of the next section.
            for (std::size_t at = geometry.offset; at + 4 <= geometry.offset + geometry.size; at += 4)
                words.push_back(wordAt(at));
            return words;
        }
        ADD_FAILURE() << "no mesh " << n;
        return {};
    }

    test::TemporaryFolder folder;
    // Initialised from folder, so it has to stay declared after it: members are initialised in the
    // order of their declaration.
    const fs::path dir = folder.path();
    std::string error;
};

TEST_F(SceneWriterTest, EmptySceneIsWrittenByteForByte)
{
    SceneFile scene;
    ASSERT_TRUE(save(scene, dir / "empty.grf")) << error;

    Bytes expected;
    // The numbers follow from the layout. The header takes 48 bytes and three directory entries 32
    // each, so the first section starts at 144. Sections of 8, 8 and 38 bytes then end at 198,
    // where the name table begins. Its 64 bytes are three records of 12 plus texts of 8, 8 and 12.
    // 262 is 198 + 64, the length of the whole file.
    expected.u32(0x0ACEBABE).u32(262).u32(3).u32(3).u32(64).u32(198).u32(0).u32(12).u32(10).zeros(12);
    // Each entry gives the name's handle, then the offset and size of the section as its third and
    // fourth words, and ends with the section's type and id. The offsets chain: 144 + 8 = 152, 152
    // + 8 = 160.
    expected.u32(0xA00000).u32(0).u32(144).u32(8).u32(0).u32(0).u32(1).u32(0x80000000);
    expected.u32(0xA00001).u32(0).u32(152).u32(8).u32(0).u32(0).u32(2).u32(0x80000001);
    expected.u32(0xA00002).u32(0).u32(160).u32(38).u32(0).u32(0).u32(0x2000).u32(0x80000002);
    expected.u32(0x0ACEBABE).u32(0x8000000F);
    expected.u32(0).u32(0x80000002);  // no instances, then the value section's id
    // The value section with no values: 6 + 4 + 6 + 4 + 5 + 4 + 5 + 4 = 38 bytes, as its directory
    // entry says. The odd runs of zeros mean that its later words are not aligned.
    expected.zeros(6).u32(0).zeros(6).u32(0).zeros(5).u32(0).zeros(5).u32(0);
    // A name record is the handle, the length with the terminating zero (7 + 1 for this one), the
    // use count and the text.
    expected.u32(0xA00000).u32(8).u32(1).cstring(".header");
    expected.u32(0xA00001).u32(8).u32(1).cstring(".region");
    expected.u32(0xA00002).u32(12).u32(1).cstring(".valuetable");
    EXPECT_EQ(fileBytes(dir / "empty.grf"), expected.data);
}

// A level made in memory: a kind-1 mesh with texture coordinates and two materials, a kind-2 mesh,
// a kind-1 mesh without texture coordinates, values with nested groups and namesakes.
void buildScene(SceneFile& scene)
{
    auto a = std::make_unique<Mesh>();
    a->name = "Alpha";
    a->geometryKind = 1;
    a->geometryPrefix = {1, 2, 3};
    a->setColour(10, 20, 30);
    a->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    a->normals = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    a->texCoords = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    Face f1;
    f1.position = {0, 1, 2};
    f1.texCoord = {0, 1, 2};
    f1.normal = {0, 1, 2};
    f1.material = 0;
    Face f2 = f1;
    // The second face shares positions 1 and 2 with the first but names normal 2 at all three
    // corners, so the round trip covers shared vertices and repeated normals at once.
    f2.position = {1, 3, 2};
    f2.texCoord = {1, 3, 2};
    f2.normal = {2, 2, 2};
    f2.material = 1;
    a->faces = {f1, f2};
    a->materials = {{"map\\lvl\\a.bmp", "map\\lvl\\a_o.bmp", ""}, {"map\\lvl\\b.bmp", "", "map\\lvl\\bump.bmp"}};
    a->materialTail = {9, 8, 7, 6, 5};
    a->values = std::make_unique<ValueTable>(ValueType::Group, "Alpha");
    setStringValue(*a->values, "Class", "CThing");
    setFloatValue(*a->values, "Diffuse", 0.75f);
    auto& sub = findOrAddValue(*a->values, "Sub");
    sub.kind = ValueType::Group;
    setIntValue(sub, "Height", -3);
    sub.children.push_back(std::make_unique<Value>(ValueType::Bool, "On"));
    sub.children.back()->setBool(true);
    // Added straight to the children so that the group holds two entries called Diffuse, a float
    // and an int. A writer or reader that looked values up by name would merge or lose one of
    // them.
    a->values->children.push_back(std::make_unique<Value>(ValueType::Int, "Diffuse"));  // a namesake
    a->values->children.push_back(std::make_unique<Value>(ValueType::NoPayload, "Marker"));

    auto b = std::make_unique<Mesh>();
    b->name = "Beta";  // in the encoding of a mesh made in memory, kind 2
    b->setColour(255, 128, 1);
    b->positions = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    b->normals = {{0, 0, 1}};
    b->texCoords = {{0.5f, 0.5f}, {1, 0}, {0, 1}};
    Face g;
    g.position = {0, 1, 2};
    // The corners take the coordinates in reverse, so a writer that copied the list as it stands
    // instead of following the indices would be caught by the read-back test.
    g.texCoord = {2, 1, 0};
    g.normal = {0, 0, 0};
    g.material = 0;
    g.flags = 4;
    b->faces = {g};
    b->materials = {{"map\\lvl\\c.bmp", "", ""}};

    auto c = std::make_unique<Mesh>();
    c->name = "Gamma";
    c->geometryKind = 1;
    c->positions = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    c->normals = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    Face h;
    h.position = {0, 1, 2};
    h.normal = {0, 1, 2};
    h.material = 0;
    c->faces = {h};
    c->materials = {{"map\\lvl\\d.bmp", "", ""}};

    for (auto* mesh : {a.get(), b.get(), c.get()}) {
        auto instance = std::make_unique<Instance>();
        instance->name = mesh->name + "01";
        // A plain pointer to a mesh that the scene comes to own below. Moving the unique_ptr into
        // the vector does not move the mesh itself, so the pointer stays good as long as the scene
        // keeps that mesh.
        instance->mesh = mesh;
        instance->position = {1, 2, 3};
        instance->rotation = {0, 1.5f, 0};
        instance->scale = 2;
        scene.instances.push_back(std::move(instance));
    }
    // A second instance of the first mesh, with its placement left at the defaults, so the file
    // has more instances than meshes and one mesh is referred to twice.
    auto second = std::make_unique<Instance>();
    second->name = "Alpha02";
    second->mesh = a.get();
    scene.instances.push_back(std::move(second));
    scene.meshes.push_back(std::move(a));
    scene.meshes.push_back(std::move(b));
    scene.meshes.push_back(std::move(c));
}

// Compares two value trees depth first, children by position and not by name, since namesakes are
// allowed. The serial index is left out of the comparison; the test of post-order ids looks at it.
void expectSameValues(const Value& x, const Value& y)
{
    EXPECT_EQ(x.kind, y.kind);
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.text, y.text);
    EXPECT_EQ(x.scalar, y.scalar);
    // Has to be fatal, because the loop indexes both lists by the size of the first. It ends this
    // level of the recursion, and the levels above go on with their next child.
    ASSERT_EQ(x.children.size(), y.children.size()) << x.name;
    for (std::size_t i = 0; i < x.children.size(); ++i)
        expectSameValues(*x.children[i], *y.children[i]);
}

TEST_F(SceneWriterTest, WrittenSceneReadsBackTheSame)
{
    SceneFile original;
    buildScene(original);
    ASSERT_TRUE(save(original, dir / "level.grf")) << error;
    SceneFile read;
    readBack(dir / "level.grf", read);
    ASSERT_EQ(read.meshes.size(), 3u);

    const Mesh& a = *read.meshes[0];
    const Mesh& oa = *original.meshes[0];
    EXPECT_EQ(a.name, "Alpha");
    EXPECT_EQ(a.geometryKind, 1);
    EXPECT_EQ(a.geometryPrefix, oa.geometryPrefix);
    EXPECT_EQ(a.colour, oa.colour);
    EXPECT_EQ(a.positions, oa.positions);
    EXPECT_EQ(a.texCoords, oa.texCoords);
    EXPECT_EQ(a.materials, oa.materials);
    EXPECT_EQ(a.materialTail, oa.materialTail);
    ASSERT_EQ(a.faces.size(), 2u);
    // Position, texture and material indices must come back as they were, but normals are compared
    // by the vectors the indices lead to. The file holds a normal for each corner, so the second
    // face's single normal 2 comes back as three entries with other indices.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(a.faces[i].position, oa.faces[i].position);
        EXPECT_EQ(a.faces[i].texCoord, oa.faces[i].texCoord);
        EXPECT_EQ(a.faces[i].material, oa.faces[i].material);
        for (int k = 0; k < 3; ++k)  // one normal per corner, in corner order
            EXPECT_EQ(a.normals[a.faces[i].normal[k]], oa.normals[oa.faces[i].normal[k]]);
    }
    ASSERT_NE(a.values, nullptr);
    expectSameValues(*a.values, *oa.values);

    // Kind 2 made in memory: three unshared vertices per face.
    const Mesh& b = *read.meshes[1];
    EXPECT_EQ(b.geometryKind, 2);
    EXPECT_EQ(b.colour, (Colour{255, 128, 1}));
    EXPECT_EQ(b.positions, original.meshes[1]->positions);
    // The mesh's indices 2, 1, 0 have been resolved into one coordinate per corner, which turns
    // the list round.
    EXPECT_EQ(b.texCoords, (std::vector<Vec2>{{0, 1}, {1, 0}, {0.5f, 0.5f}}));
    // The one normal of the mesh, named by three corners, is now stored three times.
    EXPECT_EQ(b.normals, (std::vector<Vec3>{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}));
    ASSERT_EQ(b.faces.size(), 1u);
    EXPECT_EQ(b.faces[0].position, (std::array<std::int32_t, 3>{0, 1, 2}));
    EXPECT_EQ(b.faces[0].flags, 4);
    EXPECT_EQ(b.materials, original.meshes[1]->materials);
    EXPECT_EQ(b.values, nullptr);

    // Kind 1 without texture coordinates: material 0 and texture indices 0.
    const Mesh& c = *read.meshes[2];
    EXPECT_TRUE(c.texCoords.empty());
    EXPECT_EQ(c.faces[0].texCoord, (std::array<std::int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(c.faces[0].material, 0);

    ASSERT_EQ(read.instances.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(read.instances[i]->name, original.instances[i]->name);
        // The two scenes own different mesh objects, so the pointers can't be compared and the
        // name tells whether the link was restored.
        EXPECT_EQ(read.instances[i]->mesh->name, original.instances[i]->mesh->name);
        EXPECT_EQ(read.instances[i]->position, original.instances[i]->position);
        EXPECT_EQ(read.instances[i]->rotation, original.instances[i]->rotation);
        EXPECT_EQ(read.instances[i]->scale, original.instances[i]->scale);
    }
}

// ---- the words that the reader skips, read from the written bytes ----

// One section of written bytes, read word by word in the order the format lays it out.
class SectionWords {
public:
    // The members are initialised in the order of their declaration, and this relies on it:
    // entryWord reads through bytes_, and end_ is counted from at_.
    SectionWords(const std::vector<std::uint8_t>& bytes, std::uint32_t index)
        : bytes_(bytes), at_(test::sectionOffset(bytes, index)), end_(at_ + entryWord(index, 12))
    {
    }
    std::uint32_t u32()
    {
        std::uint32_t v = 0;
        // A read past the end gives 0 but still moves on, so nothing outside the section is
        // touched and left() turns negative. A test that ends with left() equal to 0 therefore
        // notices both too few and too many words.
        if (at_ + 4 <= end_)
            std::memcpy(&v, bytes_.data() + at_, 4);
        at_ += 4;
        return v;
    }
    std::vector<std::uint32_t> u32s(std::size_t n)
    {
        std::vector<std::uint32_t> words;
        for (std::size_t i = 0; i < n; ++i)
            words.push_back(u32());
        return words;
    }
    float f32() { return std::bit_cast<float>(u32()); }
    Vec2 vec2()
    {
        // Each read moves the position, so the components have to be taken in the order of the
        // file.
        const float u = f32();
        return {u, f32()};
    }
    Vec3 vec3()
    {
        const float x = f32();
        const float y = f32();
        return {x, y, f32()};
    }
    std::vector<Vec3> vec3s(std::size_t n)
    {
        std::vector<Vec3> list;
        for (std::size_t i = 0; i < n; ++i)
            list.push_back(vec3());
        return list;
    }
    // Bytes of the section not read yet (negative when more was read than it holds).
    std::ptrdiff_t left() const { return static_cast<std::ptrdiff_t>(end_) - static_cast<std::ptrdiff_t>(at_); }

private:
    std::uint32_t entryWord(std::uint32_t index, std::size_t field) const
    {
        std::uint32_t v = 0;
        // The directory follows the 48-byte header in entries of 32 bytes, and field is a byte
        // offset within an entry. The size of section 3 is at 48 + 96 + 12 = 156.
        std::memcpy(&v, bytes_.data() + 48 + 32 * index + field, 4);
        return v;
    }
    // A reference, so the bytes must outlive this object; the tests keep them in the fixture.
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_;
    std::size_t end_;
};

// One slanted face, p0 (7, 0, 0), p1 (10, 0, -1), p2 (7, 2, 1), in a mesh of two materials.
// (p1 - p0) x (p2 - p0) = (3, 0, -1) x (0, 2, 1) = (0 * 1 - (-1) * 2, (-1) * 0 - 3 * 1, 3 * 2 - 0 * 0)
// = (2, -3, 6), of length 7; the plane's distance is -(n . p0) = -(2 / 7 * 7) = -2.
std::unique_ptr<Mesh> slopeMesh(const std::string& name)
{
    auto mesh = std::make_unique<Mesh>();
    mesh->name = name;
    mesh->positions = {{7, 0, 0}, {10, 0, -1}, {7, 2, 1}};
    mesh->normals = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Face face;
    face.position = {0, 1, 2};
    // Out of order on purpose: the corner normals must come out as (0, 0, 1), (1, 0, 0), (0, 1,
    // 0), which a plain copy of the list would not give.
    face.normal = {2, 0, 1};
    // The second material, so that the word written for the face is 1 and can't be mistaken for a
    // zero filler.
    face.material = 1;
    mesh->faces = {face};
    mesh->materials = {{"a.bmp", "", ""}, {"b.bmp", "", ""}};
    return mesh;
}

void expectSlopePlane(const Vec3& n)
{
    // The tolerance leaves room for the rounding of the float square root and division behind a
    // unit normal.
    EXPECT_NEAR(n.x, 2.0 / 7, 1e-6);
    EXPECT_NEAR(n.y, -3.0 / 7, 1e-6);
    EXPECT_NEAR(n.z, 6.0 / 7, 1e-6);
}

// Min and max are x 7..10, y 0..2, z -1..1; the corners in the order of the format.
const std::vector<Vec3> kSlopeBox = {{7, 0, -1},  {7, 2, -1},  {7, 0, 1},  {7, 2, 1},
                                     {10, 0, -1}, {10, 2, -1}, {10, 0, 1}, {10, 2, 1}};

// Sections: 0 .header, 1 .region, 2-5 the kind-1 mesh (mesh, geometry, mapping, material), 6-9
// the kind-2 mesh, 10 .valuetable.
class SkippedWords : public SceneWriterTest {
protected:
    // Saves the same slope once in each encoding and keeps the bytes of the file. The section
    // indices used by the tests depend on this order of meshes. GoogleTest does not run the test
    // body when the fatal assertion here fails, so no test works on missing bytes.
    void SetUp() override
    {
        SceneWriterTest::SetUp();
        SceneFile scene;
        auto one = slopeMesh("SlopeOne");
        one->geometryKind = 1;
        one->geometryPrefix = {0.5f, -1, 2};
        one->setColour(10, 20, 30);
        auto two = slopeMesh("SlopeTwo");
        two->geometryPrefix = {3, 4, 5};
        two->setColour(255, 128, 1);
        two->texCoords = {{0.25f, 0.5f}, {1, 0}, {0, 1}};
        // Resolves to (1, 0), (0, 1), (0.25, 0.5) for corners 0, 1, 2, which the geometry test
        // expects next to each corner.
        two->faces[0].texCoord = {1, 2, 0};
        two->faces[0].flags = 6;
        scene.meshes.push_back(std::move(one));
        scene.meshes.push_back(std::move(two));
        ASSERT_TRUE(save(scene, dir / "slopes.grf")) << error;
        bytes = fileBytes(dir / "slopes.grf");
    }
    std::vector<std::uint8_t> bytes;
};

TEST_F(SkippedWords, Kind1GeometryHoldsItsFacePlanesAndBoundingBox)
{
    SectionWords g(bytes, 3);
    EXPECT_EQ(g.vec3(), (Vec3{0.5f, -1, 2}));
    EXPECT_EQ(g.u32s(7), (std::vector<std::uint32_t>{3, 1, 3, 8, 30, 20, 10}));  // V, F, 3F, 8, blue, green, red
    EXPECT_EQ(g.vec3s(3), (std::vector<Vec3>{{7, 0, 0}, {10, 0, -1}, {7, 2, 1}}));
    EXPECT_EQ(g.u32s(3), (std::vector<std::uint32_t>{0, 1, 2}));
    expectSlopePlane(g.vec3());
    EXPECT_EQ(g.vec3s(3), (std::vector<Vec3>{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}));  // corner normals 2, 0, 1
    EXPECT_EQ(g.vec3s(8), kSlopeBox);
    // The reads above add up to 3 + 7 + 9 + 3 + 3 + 9 + 24 = 58 words, so the section must be
    // exactly 232 bytes long.
    EXPECT_EQ(g.left(), 0);
}

// Without texture coordinates the mapping holds zero words in their place; the reader reads
// neither them nor the face's material word after them.
TEST_F(SkippedWords, Kind1MappingWithoutTextureCoordinatesHoldsZerosAndTheMaterials)
{
    SectionWords m(bytes, 4);
    // The first word refers to section 5, the material section of this mesh. The last four are a
    // zero for each corner of the face and then its material, 1.
    EXPECT_EQ(m.u32s(7), (std::vector<std::uint32_t>{0x80000005, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(m.left(), 0);
}

TEST_F(SkippedWords, Kind2GeometryHoldsItsVertexWordsPolygonPlanesAndBoundingBox)
{
    SectionWords g(bytes, 7);
    // The material section's reference, the noMaterial flag (0: the mesh has textured materials)
    // and the packed colour 255 * 65536 + 128 * 256 + 1.
    EXPECT_EQ(g.u32s(3), (std::vector<std::uint32_t>{0x80000009, 0, 0xFF8001}));
    EXPECT_EQ(g.vec3(), (Vec3{3, 4, 5}));
    EXPECT_EQ(g.u32s(5), (std::vector<std::uint32_t>{3, 3, 3, 8, 1}));  // P, V, I, 8, G
    EXPECT_EQ(g.vec3s(3), (std::vector<Vec3>{{7, 0, 0}, {10, 0, -1}, {7, 2, 1}}));
    // Per corner: position index, normal, texture coordinate, then the words 1 and 0.
    const Vec3 normals[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    const Vec2 texCoords[] = {{1, 0}, {0, 1}, {0.25f, 0.5f}};
    for (std::uint32_t k = 0; k < 3; ++k) {
        // Names the corner in a failure message, since the same four checks run for each of them.
        SCOPED_TRACE(k);
        // Vertices are not shared in this encoding and the face's positions are 0, 1, 2, so the
        // position index equals the corner's number.
        EXPECT_EQ(g.u32(), k);
        EXPECT_EQ(g.vec3(), normals[k]);
        EXPECT_EQ(g.vec2(), texCoords[k]);
        EXPECT_EQ(g.u32s(2), (std::vector<std::uint32_t>{1, 0}));
    }
    EXPECT_EQ(g.u32s(3), (std::vector<std::uint32_t>{0, 1, 2}));  // the index list
    EXPECT_EQ(g.u32s(2), (std::vector<std::uint32_t>{3, 0}));     // corner count, first index
    expectSlopePlane(g.vec3());
    EXPECT_NEAR(g.f32(), -2, 1e-5);
    EXPECT_EQ(g.u32s(4), (std::vector<std::uint32_t>{1, 6, 0, 0}));  // material, flags, 0, 0
    EXPECT_EQ(g.vec3s(8), kSlopeBox);
    // The section must end after 81 words, 324 bytes: 20 up to the positions, 3 * 8 for the
    // corners, 3 + 2 for the indices, 8 for the polygon and 24 for the box.
    EXPECT_EQ(g.left(), 0);
}

TEST_F(SkippedWords, MaterialSectionHoldsThreeWordsOf128PerMaterial)
{
    SectionWords m(bytes, 9);
    EXPECT_EQ(m.u32(), 2u);
    // Read to move past them; the result is dropped. Two materials with three maps each make six
    // handles.
    m.u32s(6);  // the handles of the colour, opacity and bump maps, which the reader checks
    EXPECT_EQ(m.u32s(6), (std::vector<std::uint32_t>(6, 128)));
    EXPECT_EQ(m.u32s(5), (std::vector<std::uint32_t>(5, 0)));  // the tail of a mesh made in memory
    EXPECT_EQ(m.left(), 0);
}

TEST_F(SceneWriterTest, NamesAreSortedOnceWithTheirUseCountsAndValueIdsAreInPostOrder)
{
    SceneFile scene;
    buildScene(scene);
    ASSERT_TRUE(save(scene, dir / "level.grf")) << error;
    SceneFile read;
    SceneFileLayout layout;
    readBack(dir / "level.grf", read, &layout);

    std::map<std::string, std::uint32_t> uses;
    for (std::size_t i = 0; i < layout.names.size(); ++i) {
        EXPECT_EQ(layout.names[i].handle, 0xA00000 + i);
        if (i > 0) {
            // Strictly less, which covers both the order and that no text appears twice.
            EXPECT_LT(layout.names[i - 1].text, layout.names[i].text);
        }
        uses[layout.names[i].text] = layout.names[i].useCount;
    }
    EXPECT_EQ(uses[".geometry"], 3u);
    EXPECT_EQ(uses[".mapping"], 3u);
    EXPECT_EQ(uses["Alpha"], 1u);
    // Each of Alpha's two materials leaves one map empty, and the single materials of Beta and
    // Gamma leave two each: 1 + 1 + 2 + 2 = 6.
    EXPECT_EQ(uses[""], 6u);  // the empty opacity and bump maps
    // The three fixed sections .header, .region and .valuetable, and four for each mesh: mesh,
    // geometry, mapping and material.
    EXPECT_EQ(layout.header.sectionCount, 3u + 3 * 4);

    // Ids in record order are 0..R-1 and every group comes after its children.
    const Value& table = *read.meshes[0]->values;
    // Counted through the group: Class 0, Diffuse 1, Height 2, On 3, Sub 4, the second Diffuse 5,
    // Marker 6, and the group itself last with 7.
    EXPECT_EQ(table.serialIndex, 7);
    const Value& sub = *findValue(&table, "Sub");
    EXPECT_EQ(sub.children[0]->serialIndex, 2);
    EXPECT_EQ(sub.children[1]->serialIndex, 3);
    EXPECT_EQ(sub.serialIndex, 4);
}

TEST_F(SceneWriterTest, Kind2MeshWithOneUntexturedMaterialIsWrittenAsNoMaterial)
{
    SceneFile scene;
    buildScene(scene);
    Mesh& b = *scene.meshes[1];
    b.materials = {{"", "", ""}};
    // An index outside the list of one material; it must read back as 0.
    b.faces[0].material = 5;
    ASSERT_TRUE(save(scene, dir / "level.grf")) << error;
    SceneFile read;
    SceneFileLayout layout;
    readBack(dir / "level.grf", read, &layout);
    const Mesh& rb = *read.meshes[1];
    const std::vector<std::uint32_t> words = geometryWords(dir / "level.grf", 1);
    ASSERT_GE(words.size(), 2u);
    // The first word is the reference to the material section, here 0 for none, and the second is
    // the flag that the mesh has no material.
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 1u);
    EXPECT_EQ(rb.faces[0].material, 0);
    EXPECT_EQ(rb.materials.size(), 1u);  // mapping and material sections are still there
    // Two fixed sections and Alpha's four come first, so this is the third section of Beta, its
    // mapping.
    EXPECT_EQ(layout.sections[2 + 4 + 2].type, 0x10u);
}

// A mesh Pondrel saved holds exactly the words the writer makes from its parsed data: read back,
// it keeps no second copy of them, and saved again it is written byte for byte as before.
TEST_F(SceneWriterTest, AMeshPondrelSavedIsReadWithoutACopyOfItsWordsAndSavedTheSame)
{
    SceneFile scene;
    buildScene(scene);
    ASSERT_TRUE(save(scene, dir / "first.grf")) << error;
    SceneFile read;
    readBack(dir / "first.grf", read);
    ASSERT_EQ(read.meshes.size(), scene.meshes.size());
    for (const auto& mesh : read.meshes) {
        EXPECT_TRUE(mesh->readFromFile) << mesh->name;
        EXPECT_TRUE(mesh->rawGeometry.empty()) << mesh->name;
        // A kind-2 mesh may keep its mapping words, so the check holds kind 1 alone to an empty
        // copy.
        EXPECT_TRUE(mesh->geometryKind == 2 || mesh->rawMapping.empty()) << mesh->name;
    }
    ASSERT_TRUE(save(read, dir / "second.grf")) << error;
    std::ifstream first(dir / "first.grf", std::ios::binary), second(dir / "second.grf", std::ios::binary);
    // With both ends given, std::equal also fails when one file is longer than the other.
    EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(),
                           std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>()));
}

TEST_F(SceneWriterTest, MeshFromAFileKeepsItsGeometryWordsButItsReferences)
{
    const auto original = test::kind1Level().build();
    SceneFile scene;
    ASSERT_TRUE(readSceneBytes(scene, original.data(), original.size(), nullptr));
    // Copied before the save, which takes the scene by non-const reference, so that the comparison
    // is with the words as first read.
    const std::vector<std::uint32_t> geometry = scene.meshes[0]->rawGeometry;
    const std::vector<std::uint32_t> mapping = scene.meshes[0]->rawMapping;
    ASSERT_TRUE(save(scene, dir / "again.grf")) << error;

    SceneFile read;
    readBack(dir / "again.grf", read);
    const Mesh& mesh = *read.meshes[0];
    EXPECT_EQ(mesh.rawGeometry, geometry);
    EXPECT_EQ(mesh.rawMapping.size(), mapping.size());
    // The first mapping word refers to the material section, which comes three sections after that
    // of the mesh. It follows the new numbering, and the words after it must be unchanged.
    EXPECT_EQ(mesh.rawMapping[0], static_cast<std::uint32_t>(scene.meshes[0]->sectionId) + 3);
    EXPECT_TRUE(std::equal(mapping.begin() + 1, mapping.end(), mesh.rawMapping.begin() + 1));
    ASSERT_NE(mesh.values, nullptr);
    expectSameValues(*mesh.values, *scene.meshes[0]->values);

    // The quad: kind 2 without materials keeps its words, patched to "no material".
    const auto quad = test::quadLevel().build();
    // The two scene objects are filled a second time, so the checks rely on a read replacing what
    // a scene held before.
    ASSERT_TRUE(readSceneBytes(scene, quad.data(), quad.size(), nullptr));
    ASSERT_TRUE(save(scene, dir / "quad.grf")) << error;
    readBack(dir / "quad.grf", read);
    // Compared with the scene as it is after the save, not with a copy taken before it.
    EXPECT_EQ(read.meshes[0]->rawGeometry, scene.meshes[0]->rawGeometry);
    EXPECT_EQ(read.meshes[0]->faces.size(), 2u);
}

TEST_F(SceneWriterTest, ProgressLines)
{
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* progress = open_memstream(&text, &length);
    SceneFile scene;
    SceneWriter writer(progress);
    ASSERT_EQ(writer.write(scene, dir / "p.grf").message(), "");
    ASSERT_EQ(writer.writeLevelScn(dir / "p.scn", "p.grf").message(), "");
    // A stream from open_memstream sets text and length when it is flushed or closed, so they
    // can't be used earlier. The buffer then belongs to the caller, who frees it.
    std::fclose(progress);
    EXPECT_EQ(std::string(text, length), "Saving: '" + (dir / "p.grf").string() +
                                             "'\nWriting name table\nWriting meshes\nWriting values\n"
                                             "Writing instances\nSaving: '" + (dir / "p.scn").string() +
                                             "'\nWriting name table\n");
    std::free(text);
}

TEST_F(SceneWriterTest, ScnNamesTheGrfInItsBlock)
{
    SceneWriter writer(nullptr);
    const std::string longest(kMaxScnGrfPath, 'x');
    ASSERT_EQ(writer.writeLevelScn(dir / "level.scn", longest).message(), "");
    const auto bytes = fileBytes(dir / "level.scn");
    // Header, one directory entry, the section, one name record and the text Header with its zero.
    // The section is a word, the longest path of 1343 characters and its terminating zero: 4 +
    // 1343 + 1 = 1348.
    ASSERT_EQ(bytes.size(), 48u + 32 + 1348 + 12 + 7);
    const std::uint32_t offset = test::sectionOffset(bytes, 0);
    EXPECT_EQ(offset, 80u);
    EXPECT_EQ(bytes[offset], 22);
    EXPECT_EQ(std::string(bytes.begin() + offset + 4, bytes.begin() + offset + 4 + 1343), longest);
    EXPECT_EQ(bytes[offset + 1347], 0);
    EXPECT_EQ(std::string(bytes.end() - 7, bytes.end() - 1), "Header");

    // One character over the limit is refused, and no file may appear for it.
    EXPECT_FALSE(writer.writeLevelScn(dir / "other.scn", longest + "x"));
    EXPECT_FALSE(fs::exists(dir / "other.scn"));
}

TEST_F(SceneWriterTest, NameLongerThanTheGameHoldsRefusesTheSave)
{
    SceneFile scene;
    buildScene(scene);
    scene.meshes[0]->materials[0].colourMap = std::string(256, 'a');
    EXPECT_FALSE(save(scene, dir / "level.grf"));
    EXPECT_FALSE(fs::exists(dir / "level.grf"));
    // The longest name accepted is 255 characters. Saving the same scene again also shows that a
    // refused save leaves it fit for another try.
    scene.meshes[0]->materials[0].colourMap = std::string(255, 'a');
    EXPECT_TRUE(save(scene, dir / "level.grf")) << error;
}

TEST_F(SceneWriterTest, FailedSaveLeavesTheOldFileWhole)
{
    SceneFile scene;
    buildScene(scene);
    EXPECT_FALSE(save(scene, dir / "missing" / "level.grf"));
    EXPECT_FALSE(error.empty());

    const fs::path target = dir / "level.grf";
    // The temporary stream is closed at the end of this statement, so the old text is on disk
    // before the save starts.
    std::ofstream(target) << "the old level";
    // A file-size limit makes the writes fail part way, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // The header and the 15 directory entries of this scene alone take 48 + 15 * 32 = 528 bytes,
    // so the limit is sure to be hit; an empty scene of 262 bytes would fit. The soft limit alone
    // is lowered, as a process without privileges could not raise the hard one again.
    small.rlim_cur = 300;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = save(scene, target);
    // Put back before the checks, so that the limit can't cut short what the test program itself
    // writes.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_EQ(test::fileText(target), "the old level");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporary file left
}

}  // namespace
}  // namespace pondrel

namespace pondrel {
namespace {

// Inputs found by fuzzing: each is refused, or it is saved and reads back with the same meshes
// in the same encodings and the same instances.
TEST_F(SceneWriterTest, FuzzFindingsAreRefusedOrSurviveASave)
{
    const fs::path findings = fs::path(PONDREL_FIXTURES) / "fuzz";
    int read = 0;
    for (const auto& entry : fs::directory_iterator(findings)) {
        // Searching backwards from position 0 can match at the start only, so this tests for a
        // prefix.
        if (entry.path().filename().string().rfind("scene-", 0) != 0)
            continue;
        const std::vector<std::uint8_t> bytes = fileBytes(entry.path());
        SceneFile scene;
        // A refusal is a good outcome for these inputs; what matters then is that the reader
        // returned.
        if (!readSceneBytes(scene, bytes.data(), bytes.size(), nullptr))
            continue;
        ++read;
        ASSERT_TRUE(save(scene, dir / "again.grf")) << entry.path() << ": " << error;
        SceneFile again;
        readBack(dir / "again.grf", again);
        // Fatal, because the loop below indexes both lists by the size of the first.
        ASSERT_EQ(again.meshes.size(), scene.meshes.size()) << entry.path();
        EXPECT_EQ(again.instances.size(), scene.instances.size()) << entry.path();
        for (std::size_t i = 0; i < scene.meshes.size(); ++i) {
            EXPECT_EQ(again.meshes[i]->geometryKind, scene.meshes[i]->geometryKind) << entry.path();
            EXPECT_EQ(again.meshes[i]->faces, scene.meshes[i]->faces) << entry.path();
        }
    }
    // Without this the test would pass with nothing checked if the reader came to refuse every
    // input.
    EXPECT_GT(read, 0);
}

// A kind-1 mesh made in memory whose prefix's y is the float with bits 1 would be taken for
// kind 2 without a mapping section.
TEST_F(SceneWriterTest, Kind1MeshKeepsItsEncodingWithoutMaterials)
{
    SceneFile scene;
    buildScene(scene);
    Mesh& c = *scene.meshes[2];
    c.materials.clear();
    // The prefix opens a kind-1 section, so its y is the second word, just where kind 2 holds its
    // flag for no material. The bits 1 give the same word as that flag when set.
    c.geometryPrefix.y = std::bit_cast<float>(1u);
    ASSERT_TRUE(save(scene, dir / "level.grf")) << error;
    SceneFile read;
    readBack(dir / "level.grf", read);
    EXPECT_EQ(read.meshes[2]->geometryKind, 1);
    EXPECT_TRUE(read.meshes[2]->materials.empty());
    EXPECT_EQ(read.meshes[2]->positions, c.positions);
}

}  // namespace
}  // namespace pondrel
