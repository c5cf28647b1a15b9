// The records in which the reading child hands back a model read through Assimp: a round trip of
// every kind, and the malformed streams the parent refuses whole.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "import/ModelStream.h"

namespace pondrel {
namespace {

// The indices sit at the upper edge of what is allowed: material 1 of two, vertex 2 of three, mesh
// 0 of one. Raising any of them by one therefore gives a malformed stream, which is how several
// cases below are made.
ModelContent sample()
{
    ModelContent content;
    content.materials = {{"wood.png", "", ""}, {"glass.png", "glass_a.png", "glass_n.png"}};
    content.textures = {{"model_0.png", {0x89, 'P', 'N', 'G'}}};
    RawMesh mesh;
    mesh.name = "Lamp";
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh.texCoords = {{0, 0}, {1, 0}, {0, 1}};
    mesh.triangles = {{0, 1, 2}};
    mesh.material = 1;
    content.meshes = {mesh};
    // The squares of the four rotation numbers sum to 0.8125, not 1, so the exact comparison in
    // the round trip would also notice a reader that normalises them.
    content.placements = {{"Lamp", 0, {1, 2, 3}, {0, 0, 0.5f, 0.75f}, {2, 2, 2}, "LampMesh"}};
    return content;
}

std::vector<std::uint8_t> streamOf(const ModelContent& content)
{
    ByteWriter out;
    writeModelContent(out, content);
    return out.bytes();
}

TEST(ModelStream, RoundTripsEveryRecord)
{
    const std::optional<ModelContent> back = readModelContent(streamOf(sample()));
    ASSERT_TRUE(back);
    const ModelContent expected = sample();
    EXPECT_EQ(back->materials, expected.materials);
    ASSERT_EQ(back->textures.size(), 1u);
    EXPECT_EQ(back->textures[0].bytes, expected.textures[0].bytes);
    ASSERT_EQ(back->meshes.size(), 1u);
    EXPECT_EQ(back->meshes[0].positions, expected.meshes[0].positions);
    EXPECT_EQ(back->meshes[0].texCoords, expected.meshes[0].texCoords);
    EXPECT_EQ(back->meshes[0].triangles, expected.meshes[0].triangles);
    EXPECT_EQ(back->meshes[0].material, 1u);
    ASSERT_EQ(back->placements.size(), 1u);
    EXPECT_EQ(back->placements[0].rotation, expected.placements[0].rotation);
    EXPECT_EQ(back->placements[0].levelMesh, "LampMesh");

    // An error is a valid message of its own: the stream is accepted and carries the text, whereas
    // a malformed stream gives no content at all.
    ModelContent failed;
    failed.error = "Unable to open file";
    const std::optional<ModelContent> error = readModelContent(streamOf(failed));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error, "Unable to open file");
}

struct Malformed {
    const char* label;
    // A function and not the bytes themselves, so each stream is built when its test runs.
    std::function<std::vector<std::uint8_t>()> bytes;
};

void PrintTo(const Malformed& c, std::ostream* os) { *os << c.label; }

class MalformedStreams : public ::testing::TestWithParam<Malformed> {};

// The empty optional is the whole result, so nothing read before the bad record can reach the
// caller.
TEST_P(MalformedStreams, AreRefusedWhole) { EXPECT_FALSE(readModelContent(GetParam().bytes())); }

// The change is made before writing, so record lengths and the end record still fit the content.
// What remains wrong is the changed value, which the reader has to notice by itself.
std::vector<std::uint8_t> with(const std::function<void(ModelContent&)>& change)
{
    ModelContent content = sample();
    change(content);
    return streamOf(content);
}

constexpr float kNotANumber = std::numeric_limits<float>::quiet_NaN();

// Cutting 5 bytes takes away the end record, which is one kind byte and a four-byte length of
// zero. Cutting 20 also takes 15 bytes from the record before it, so that record's length reaches
// past the end of the stream.
INSTANTIATE_TEST_SUITE_P(
    Streams, MalformedStreams,
    ::testing::Values(
        Malformed{"withoutItsEnd", [] { auto b = streamOf(sample()); b.resize(b.size() - 5); return b; }},
        Malformed{"cutInARecord", [] { auto b = streamOf(sample()); b.resize(b.size() - 20); return b; }},
        Malformed{"somethingAfterTheEnd", [] { auto b = streamOf(sample()); b.push_back(0); return b; }},
        Malformed{"triangleIndexPastTheVertices", [] { return with([](ModelContent& c) { c.meshes[0].triangles[0][2] = 3; }); }},
        Malformed{"materialPastTheMaterials", [] { return with([](ModelContent& c) { c.meshes[0].material = 2; }); }},
        Malformed{"placementOfAMeshNotThere", [] { return with([](ModelContent& c) { c.placements[0].mesh = 1; }); }},
        Malformed{"meshWithoutVertices", [] { return with([](ModelContent& c) {
                      // All four lists are emptied together. A triangle left behind would point
                      // past the vertices, and the stream could be refused for that and not for
                      // the empty mesh.
                      c.meshes[0].positions.clear();
                      c.meshes[0].normals.clear();
                      c.meshes[0].texCoords.clear();
                      c.meshes[0].triangles.clear();
                  }); }},
        Malformed{"normalThatIsNoNumber", [] { return with([](ModelContent& c) { c.meshes[0].normals[1].y = kNotANumber; }); }},
        Malformed{"placementThatIsNoNumber", [] { return with([](ModelContent& c) { c.placements[0].scale.z = kNotANumber; }); }},
        Malformed{"vertexCountPastTheRecord", [] {
                      auto b = streamOf(sample());
                      // The mesh record's vertex count, after its kind, length, name and material.
                      std::size_t at = 0;
                      for (;;) {
                          // The length is stored lowest byte first. The top byte is widened to
                          // unsigned before the shift, as a value of 0x80 or more would not fit a
                          // signed int.
                          const std::uint32_t length = b[at + 1] | b[at + 2] << 8 | b[at + 3] << 16 | std::uint32_t{b[at + 4]} << 24;
                          if (b[at] == 3)
                              break;
                          // Steps over the five header bytes and the body. The loop has no other
                          // way out than finding a mesh record, which sample() provides.
                          at += 5 + length;
                      }
                      // From the record's start: 5 header bytes, a 2-byte name length, 4 letters
                      // of "Lamp" and 4 bytes of material, then 3 more to the highest byte of the
                      // count. Another name in sample() moves this offset. The count is so large
                      // that multiplying it by a vertex's size in 32 bits would wrap.
                      b[at + 5 + 2 + 4 + 4 + 3] = 0x7F;  // 0x7F000003 vertices
                      return b;
                  }},
        Malformed{"recordsOutOfOrder", [] {
                      // A material after the meshes.
                      auto b = streamOf(sample());
                      ModelContent materialOnly;
                      materialOnly.materials = {{"late.png", "", ""}};
                      auto late = streamOf(materialOnly);
                      // Drops the end record of the small stream, leaving its material record to
                      // be inserted.
                      late.resize(late.size() - 5);
                      // Inserted in front of the end record, so the stream is still closed
                      // properly and the order is what is wrong with it.
                      b.insert(b.end() - 5, late.begin(), late.end());
                      return b;
                  }}),
    [](const auto& p) { return std::string(p.param.label); });

}  // namespace
}  // namespace pondrel
