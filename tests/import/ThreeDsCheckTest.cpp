// The check of a 3DS file's chunk tree before lib3ds reads it: tiny malformed files built byte by
// byte, each refused with its message and the offset of the fault, and the sound files it must let
// through.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "ThreeDsFixtures.h"
#include "import/ThreeDsCheck.h"
#include "import/ThreeDsConversion.h"

namespace pondrel {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace id {
constexpr std::uint16_t M3dMagic = 0x4D4D, MData = 0x3D3D, KfData = 0xB000, NamedObject = 0x4000,
                        TriObject = 0x4100, PointArray = 0x4110, FaceArray = 0x4120, MatGroup = 0x4130,
                        SmoothGroup = 0x4150, VGradient = 0x1300, ColorF = 0x0010, ObjectNode = 0xB002,
                        NodeId = 0xB030, NodeHeader = 0xB010, PosTrack = 0xB020, MorphTrack = 0xB026,
                        MasterScale = 0x0100;
}

// root 0, MDATA 6, named object "Box" 12 (its name at 18), triangle object 22.
ChunkWriter meshStart()
{
    ChunkWriter w;
    w.open(id::M3dMagic).open(id::MData).open(id::NamedObject).name("Box").open(id::TriObject);
    return w;
}

// ... then three points at 28 and one face (0, 1, `third`) at 72, whose face data starts at 80.
ChunkWriter triangle(Lib3dsWord third)
{
    ChunkWriter w = meshStart();
    w.open(id::PointArray).u16(3).zeros(36).close();
    w.open(id::FaceArray).u16(1).u16(0).u16(1).u16(third).u16(0);
    return w;
}

ChunkWriter& node(ChunkWriter& w, std::uint16_t nodeId, std::uint16_t parent)
{
    return w.open(id::ObjectNode)
        .open(id::NodeId)
        .u16(nodeId)
        .close()
        .open(id::NodeHeader)
        .name("A")
        .u16(0)
        .u16(0)
        .u16(parent)
        .close()
        .close();
}

// A keyframer at 6 whose first node is at 12, with a header naming no parent, and a position
// track at 32.
ChunkWriter positionTrack(std::int32_t keys)
{
    ChunkWriter w;
    w.open(id::M3dMagic).open(id::KfData).open(id::ObjectNode);
    w.open(id::NodeHeader).name("A").u16(0).u16(0).u16(0xFFFF).close();
    w.open(id::PosTrack).u16(0).zeros(8).u32(static_cast<std::uint32_t>(keys));
    return w;
}

struct MalformedCase {
    const char* label;
    std::function<Bytes()> make;
    const char* what;
    std::size_t offset;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.label; }

class MalformedFile : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedFile, IsRefusedWithItsFaultAndOffset)
{
    const std::optional<ThreeDsFault> fault = check3dsBytes(GetParam().make());
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->what, GetParam().what);
    EXPECT_EQ(fault->offset, GetParam().offset);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedFile,
    ::testing::Values(
        MalformedCase{"ShorterThanAHeader", [] { return Bytes{0x4D, 0x4D, 0x06}; },
                      "the header of chunk 0x4D4D runs past the end of the file", 0},
        MalformedCase{"NotA3dsFile", [] { return ChunkWriter().open(0x1234).bytes(); },
                      "the file does not start with a 3DS chunk (its first chunk is 0x1234)", 0},
        MalformedCase{"ChunkPastTheFile", [] { return ChunkWriter().header(id::M3dMagic, 100).zeros(4).bytes(); },
                      "chunk 0x4D4D of 100 bytes runs past the end of the file", 0},
        MalformedCase{"ChunkShorterThanItsHeader",
                      [] { return ChunkWriter().open(id::M3dMagic).header(id::MData, 4).bytes(); },
                      "chunk 0x3D3D is 4 bytes long, shorter than its 6-byte header", 6},
        MalformedCase{"ChunkPastItsParent",
                      [] {
                          return ChunkWriter().open(id::M3dMagic).open(id::MData).header(id::MasterScale, 20).zeros(4).bytes();
                      },
                      "chunk 0x0100 of 20 bytes runs past the end of its parent", 12},
        MalformedCase{"ZeroLengthSubChunk",
                      [] { return ChunkWriter().open(id::M3dMagic).open(id::MData).header(0x1234, 0).bytes(); },
                      "chunk 0x1234 is 0 bytes long, shorter than its 6-byte header", 12},
        MalformedCase{"HeaderCutOffByItsParent",
                      [] { return ChunkWriter().open(id::M3dMagic).open(id::MData).u16(id::MasterScale).u16(0).bytes(); },
                      "the header of chunk 0x0100 runs past the end of its parent", 12},
        MalformedCase{"ObjectNameWithoutEnd",
                      [] { return ChunkWriter().open(id::M3dMagic).open(id::MData).open(id::NamedObject).u8('B').bytes(); },
                      "the object name runs past the end of its chunk", 18},
        MalformedCase{"PointCountPastItsChunk", [] { return meshStart().open(id::PointArray).u16(100).zeros(12).bytes(); },
                      "100 points need 1200 bytes, their chunk holds 12", 28},
        MalformedCase{"FacePointOutOfRange", [] { return triangle(3).bytes(); },
                      "face 0 of mesh \"Box\" names point 3, the mesh has 3 points", 80},
        // The count one larger than the chunk holds: the face number it claims last is missing.
        MalformedCase{"MaterialFacesOneMoreThanTheirChunkHolds",
                      [] { return triangle(2).open(id::MatGroup).name("M").u16(2).u16(0).bytes(); },
                      "2 material faces need 4 bytes, their chunk holds 2", 94},
        MalformedCase{"FaceMaterialBeyondTheFaceCount",
                      [] { return triangle(2).open(id::MatGroup).name("M").u16(2).u16(0).u16(5).bytes(); },
                      "material \"M\" is given to face 5 of a face array of 1 faces", 100},
        MalformedCase{"SmoothingGroupsPastTheirChunk",
                      [] { return triangle(2).open(id::SmoothGroup).u16(1).bytes(); },
                      "the smoothing groups of 1 faces need 4 bytes, their chunk holds 2", 88},
        MalformedCase{"GradientOfFourColours",
                      [] {
                          ChunkWriter w;
                          w.open(id::M3dMagic).open(id::MData).open(id::VGradient).f32(0.5f);
                          for (int i = 0; i < 4; ++i)
                              w.open(id::ColorF).f32(1).f32(1).f32(1).close();
                          return w.bytes();
                      },
                      "a background gradient holds more than three colours of kind 0x0010", 76},
        MalformedCase{"TrackKeysPastItsChunk", [] { return positionTrack(1000).zeros(12).bytes(); },
                      "track chunk 0xB020 claims 1000 keys, more than its 12 bytes can hold", 32},
        MalformedCase{"TrackKeyCutShort", [] { return positionTrack(2).u32(0).u16(0).zeros(12).zeros(8).bytes(); },
                      "key 1 of track chunk 0xB020 runs past the end of its chunk", 70},
        MalformedCase{"RepeatingTrackAtOneFrame",
                      [] {
                          ChunkWriter w;
                          w.open(id::M3dMagic).open(id::KfData).open(id::ObjectNode);
                          w.open(id::NodeHeader).name("A").u16(0).u16(0).u16(0xFFFF).close();
                          w.open(id::PosTrack).u16(1).zeros(8).u32(2);
                          return w.u32(0).u16(0).zeros(12).u32(0).u16(0).zeros(12).bytes();
                      },
                      "track chunk 0xB020 repeats over keys that all stand at frame 0", 32},
        MalformedCase{"SecondMorphTrack",
                      [] {
                          ChunkWriter w = positionTrack(0);
                          w.close().open(id::MorphTrack).u16(0).zeros(8).u32(1).u32(0).u16(0).name("a").close();
                          return w.open(id::MorphTrack).u16(0).zeros(8).u32(1).u32(0).u16(0).name("b").bytes();
                      },
                      "a node holds a second morph track", 80},
        MalformedCase{"NodeParentCycle",
                      [] {
                          ChunkWriter w;
                          w.open(id::M3dMagic).open(id::KfData);
                          node(w, 1, 2);
                          node(w, 2, 1);
                          return w.bytes();
                      },
                      "node 1 is its own ancestor (its parent ids form a cycle)", 12},
        MalformedCase{"NodeWithoutHeaderIsItsOwnParent",
                      [] { return ChunkWriter().open(id::M3dMagic).open(id::KfData).open(id::ObjectNode).bytes(); },
                      "node 0 is its own ancestor (its parent ids form a cycle)", 12},
        MalformedCase{"DuplicateNodeIds",
                      [] {
                          ChunkWriter w;
                          w.open(id::M3dMagic).open(id::KfData);
                          node(w, 7, 0xFFFF);
                          node(w, 7, 0xFFFF);
                          return w.bytes();
                      },
                      "node id 7 is used by two nodes", 40},
        MalformedCase{"NodeTreeTooDeep",
                      [] {
                          ChunkWriter w;
                          w.open(id::M3dMagic).open(id::KfData);
                          for (std::uint16_t i = 0; i < 300; ++i)
                              node(w, i, i == 0 ? 0xFFFF : static_cast<std::uint16_t>(i - 1));
                          return w.bytes();
                      },
                      "node 257 lies more than 256 levels deep in the node tree", 12 + 28 * 257},
        MalformedCase{"SecondKeyframerSection",
                      [] { return ChunkWriter().open(id::M3dMagic).open(id::KfData).close().open(id::KfData).bytes(); },
                      "the file holds a second keyframer section", 12}),
    ByLabel{});

struct SoundCase {
    const char* label;
    std::function<Bytes()> make;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.label; }

class SoundFile : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundFile, Passes)
{
    const std::optional<ThreeDsFault> fault = check3dsBytes(GetParam().make());
    EXPECT_FALSE(fault.has_value()) << fault->what << " at " << fault->offset;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SoundFile,
    ::testing::Values(
        // lib3ds stops walking a chunk at a sub-chunk of id 0, whatever follows it.
        SoundCase{"ChunkOfIdZeroEndsTheWalk",
                  [] { return ChunkWriter().open(id::M3dMagic).open(id::MData).u16(0).u16(0x1234).u8(7).bytes(); }},
        SoundCase{"BytesAfterTheFirstChunk",
                  [] {
                      Bytes bytes = ChunkWriter().open(id::M3dMagic).bytes();
                      bytes.insert(bytes.end(), {1, 2, 3});
                      return bytes;
                  }},
        // The point count that counts is the mesh's, whichever comes first.
        SoundCase{"FacesBeforePoints",
                  [] {
                      ChunkWriter w = meshStart();
                      w.open(id::FaceArray).u16(1).u16(0).u16(1).u16(2).u16(0).close();
                      return w.open(id::PointArray).u16(3).zeros(36).bytes();
                  }},
        SoundCase{"MaterialGroupAndSmoothing",
                  [] {
                      ChunkWriter w = triangle(2);
                      w.open(id::MatGroup).name("M").u16(1).u16(0).close();
                      return w.open(id::SmoothGroup).u32(1).bytes();
                  }},
        SoundCase{"NegativeKeyCount", [] { return positionTrack(-5).bytes(); }},
        SoundCase{"KeysWithSplineValues", [] { return positionTrack(1).u32(0).u16(0x1F).zeros(20).zeros(12).bytes(); }},
        SoundCase{"ParentThatIsNotThere",
                  [] {
                      ChunkWriter w;
                      w.open(id::M3dMagic).open(id::KfData);
                      node(w, 1, 0);
                      return node(w, 2, 1).bytes();
                  }},
        SoundCase{"DataChunkAsTheWholeFile", [] { return ChunkWriter().open(id::MData).open(id::MasterScale).f32(1).bytes(); }}),
    ByLabel{});

class ThreeDsCheckFileTest : public ThreeDsTestBase {
protected:
    // Converts the file with a hook that leaves a mark beside it if lib3ds is about to be called.
    bool convert(const fs::path& path, int& callbacks)
    {
        ThreeDsReadOptions options;
        options.inChild = [](const std::string& read) {
            std::ofstream(fs::path(read).parent_path() / "lib3ds-was-called") << "called";
        };
        const bool converted = convert3dsFile(
            path.string(), [&callbacks](std::unique_ptr<Mesh>, const std::string&) { ++callbacks; },
            [&callbacks](std::unique_ptr<Instance>, const std::string&, const std::string&) -> Mesh* {
                ++callbacks;
                return nullptr;
            },
            log, options);
        calledLib3ds = fs::exists(path.parent_path() / "lib3ds-was-called");
        return converted;
    }
    bool calledLib3ds = false;
};

// A file the check refuses, or cannot read, is reported and never handed to lib3ds.
struct UnreadFileCase {
    const char* label;
    const char* name;
    std::function<void(const fs::path&)> make;  // leaves nothing there when empty
    std::function<std::string(const std::string&)> report;  // the line logged for the file's path
};

void PrintTo(const UnreadFileCase& c, std::ostream* os) { *os << c.label; }

class UnreadFile : public ThreeDsCheckFileTest, public ::testing::WithParamInterface<UnreadFileCase> {};

TEST_P(UnreadFile, IsReportedAndNeverReachesLib3ds)
{
    const fs::path path = dir / GetParam().name;
    if (GetParam().make)
        GetParam().make(path);
    int callbacks = 0;
    EXPECT_FALSE(convert(path, callbacks));
    EXPECT_EQ(logText(), GetParam().report(path.string()));
    EXPECT_TRUE(log.problemsReported);
    EXPECT_EQ(callbacks, 0);
    EXPECT_FALSE(calledLib3ds);
}

void writeBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnreadFile,
    ::testing::Values(
        UnreadFileCase{"Refused", "bad.3ds", [](const fs::path& path) { writeBytes(path, triangle(3).bytes()); },
                       [](const std::string& path) {
                           return "      ERROR: 3DS file \"" + path +
                                  "\" refused at byte 80: face 0 of mesh \"Box\" names point 3, the mesh has 3 "
                                  "points. (skipping)\n";
                       }},
        UnreadFileCase{"TooLarge", "huge.3ds",
                       [](const fs::path& path) {
                           writeBytes(path, triangle(2).bytes());
                           fs::resize_file(path, kMax3dsFileBytes + 1);  // sparse: takes no room on the disk
                       },
                       [](const std::string& path) {
                           return "      ERROR: 3DS file \"" + path +
                                  "\" refused at byte 67108864: the file is larger than the 67108864 bytes that "
                                  "are read. (skipping)\n";
                       }},
        UnreadFileCase{"Missing", "missing.3ds", {},
                       [](const std::string& path) {
                           return "      ERROR: could not read 3DS file \"" + path + "\". (skipping)\n";
                       }}),
    ByLabel{});

// Letter case of the path does not matter, as for every file the program opens.
TEST_F(ThreeDsCheckFileTest, SoundFileIsReadWhateverTheLetterCaseOfItsName)
{
    writeBytes(dir / "Good.3DS", triangle(2).bytes());
    std::optional<ThreeDsFault> fault;
    const auto bytes = readChecked3dsFile(dir / "good.3ds", fault);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_FALSE(fault.has_value());
    EXPECT_EQ(*bytes, triangle(2).bytes());
}

// Inputs found by fuzzing (tests/fixtures/fuzz/threeds-*): each is refused by the check, or read
// by lib3ds in the child without a crash, a hang or a limit reached.
TEST_F(ThreeDsCheckFileTest, FuzzFindingsAreRefusedOrReadWithoutFault)
{
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(PONDREL_FIXTURES) / "fuzz")) {
        if (entry.path().filename().string().rfind("threeds-", 0) != 0)
            continue;
        ++seen;
        std::optional<ThreeDsFault> fault;
        if (!readChecked3dsFile(entry.path(), fault)) {
            EXPECT_TRUE(fault.has_value()) << entry.path();
            continue;
        }
        load3dsScene(entry.path().string(), log);
        EXPECT_EQ(logText().find("its reader"), std::string::npos) << entry.path() << "\n" << logText();
    }
    EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace pondrel
