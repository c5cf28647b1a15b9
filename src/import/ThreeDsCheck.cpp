#include "import/ThreeDsCheck.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <unordered_map>

#include "platform/ByteIO.h"
#include "platform/FileBytes.h"

namespace pondrel {
namespace {

// Chunk ids (lib3ds/chunk.h names them). Only the chunks that lib3ds walks into, or whose data
// holds counts and indices, matter here; every other chunk is skipped whole, as lib3ds skips it.
namespace id {
constexpr std::uint16_t M3dMagic = 0x4D4D, MLibMagic = 0x3DAA, CMagic = 0xC23D;
constexpr std::uint16_t MData = 0x3D3D, KfData = 0xB000;
constexpr std::uint16_t ColorF = 0x0010, LinColorF = 0x0013;
constexpr std::uint16_t SolidBackground = 0x1200, VGradient = 0x1300, AmbientLight = 0x2100;
constexpr std::uint16_t Fog = 0x2200, DistanceCue = 0x2300, LayerFog = 0x2302;
constexpr std::uint16_t DefaultView = 0x3000, ViewportLayout = 0x7001;
constexpr std::uint16_t MatEntry = 0xAFFF;
constexpr std::uint16_t NamedObject = 0x4000, TriObject = 0x4100, DirectLight = 0x4600, Spotlight = 0x4610,
                        Camera = 0x4700;
constexpr std::uint16_t PointArray = 0x4110, PointFlagArray = 0x4111, FaceArray = 0x4120, MeshMatGroup = 0x4130,
                        TexVerts = 0x4140, SmoothGroup = 0x4150, MeshMatrix = 0x4160, MeshBoxMap = 0x4190;
constexpr std::uint16_t FirstNodeTag = 0xB001, LastNodeTag = 0xB007;
constexpr std::uint16_t NodeHeader = 0xB010, Pivot = 0xB013, NodeId = 0xB030;
constexpr std::uint16_t PosTrack = 0xB020, RotTrack = 0xB021, SclTrack = 0xB022, FovTrack = 0xB023,
                        RollTrack = 0xB024, ColTrack = 0xB025, MorphTrack = 0xB026, HotTrack = 0xB027,
                        FallTrack = 0xB028, HideTrack = 0xB029;
}  // namespace id

constexpr std::size_t kHeaderBytes = 6;
constexpr std::uint16_t kNoParent = 0xFFFF;  // a node's parent id when it has none
constexpr std::size_t kNameBuffer = 64;      // lib3ds' buffer for every name read here
constexpr std::size_t kMorphNameBuffer = 11;
constexpr std::size_t kTrackHeaderBytes = 14;  // flags (16 bits), two unused words, key count (32 bits)
constexpr std::uint16_t kRepeatTrack = 0x0001;  // track flag: the keys repeat over time
constexpr std::size_t kMeshMatrixBytes = 48;   // 4 rows of 3 floats
constexpr std::size_t kGradientColours = 3;    // lib3ds keeps at most three of each kind

std::string text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string text(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

bool isMaterialSubBlock(std::uint16_t chunk)
{
    switch (chunk) {
    case 0xA010: case 0xA020: case 0xA030:                                  // colours
    case 0xA040: case 0xA041: case 0xA050: case 0xA052: case 0xA053: case 0xA084:  // percentages
    case 0xA200: case 0xA204: case 0xA210: case 0xA220: case 0xA230: case 0xA33A: case 0xA33C:
    case 0xA33D: case 0xA33E: case 0xA340: case 0xA342: case 0xA344: case 0xA346: case 0xA348:
    case 0xA34A: case 0xA34C:                                               // texture maps and masks
        return true;
    default:
        return false;
    }
}

// One keyframer node: the id lib3ds gives it and the parent id it names.
struct NodeRecord {
    std::uint16_t nodeId = 0;
    std::uint16_t parentId = 0;  // lib3ds' value for a node without a header
    std::size_t offset = 0;
};

// One face array of the current mesh, kept until the mesh's point count is known: lib3ds checks
// nothing, and takes the count of the last point array of the mesh.
struct FaceList {
    ByteReader faces;
    std::uint16_t count = 0;
};

class TreeCheck {
public:
    explicit TreeCheck(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::optional<ThreeDsFault> run();

private:
    // What is done with one sub-chunk: its id, the offset of its header and a reader of its data.
    using Visit = bool (TreeCheck::*)(std::uint16_t chunk, std::size_t at, ByteReader& data);

    bool fail(std::size_t at, std::string what);
    bool chunkHeader(ByteReader& parent, bool parentIsFile, std::uint16_t& chunk, ByteReader& data);
    bool walk(ByteReader& parent, Visit visit);
    bool ownData(std::uint16_t chunk, std::size_t at, ByteReader& data, std::size_t bytes);
    bool name(ByteReader& data, std::size_t capacity, const char* what, std::string& out);
    bool counted(ByteReader& data, std::size_t at, const char* what, std::size_t recordBytes, std::uint16_t& count);

    bool leaf(std::uint16_t, std::size_t, ByteReader&) { return true; }
    bool rootChild(std::uint16_t chunk, std::size_t at, ByteReader& data);
    bool mdataChild(std::uint16_t chunk, std::size_t at, ByteReader& data);
    bool materialChild(std::uint16_t chunk, std::size_t at, ByteReader& data);
    bool gradientChild(std::uint16_t chunk, std::size_t at, ByteReader& data);
    bool namedObjectChild(std::uint16_t chunk, std::size_t at, ByteReader& data);
    bool lightChild(std::uint16_t chunk, std::size_t at, ByteReader& data);
    bool triObjectChild(std::uint16_t chunk, std::size_t at, ByteReader& data);
    bool faceArrayChild(std::uint16_t chunk, std::size_t at, ByteReader& data);
    bool keyframerChild(std::uint16_t chunk, std::size_t at, ByteReader& data);
    bool nodeChild(std::uint16_t chunk, std::size_t at, ByteReader& data);

    bool gradient(std::uint16_t chunk, std::size_t at, ByteReader& data);
    bool namedObject(ByteReader& data);
    bool triObject(ByteReader& data);
    bool faceArray(std::size_t at, ByteReader& data);
    bool facePoints(const FaceList& list);
    bool materialGroup(ByteReader& data);
    bool keyframer(std::size_t at, ByteReader& data);
    bool track(std::uint16_t chunk, std::size_t at, ByteReader& data, std::size_t valueBytes);
    bool nodeTree();

    std::span<const std::uint8_t> bytes_;
    std::optional<ThreeDsFault> fault_;
    std::string objectName_;           // the named object being walked
    std::uint16_t pointCount_ = 0;     // of the current mesh
    std::vector<FaceList> faceLists_;  // of the current mesh
    std::uint16_t faceCount_ = 0;      // of the face array being walked
    std::size_t gradientColours_[2] = {0, 0};
    int keyframers_ = 0;
    std::uint16_t nextNodeId_ = 0;  // lib3ds numbers the nodes of a keyframer section from 0
    std::vector<NodeRecord> nodes_;
    int morphTracks_ = 0;  // of the node being walked
};

bool TreeCheck::fail(std::size_t at, std::string what)
{
    if (!fault_)
        fault_ = ThreeDsFault{std::move(what), at};
    return false;
}

// Reads the header of the chunk at the reader's position and fences off its data.
bool TreeCheck::chunkHeader(ByteReader& parent, bool parentIsFile, std::uint16_t& chunk, ByteReader& data)
{
    const std::size_t at = parent.fileOffset();
    const char* where = parentIsFile ? "the file" : "its parent";
    if (parent.remaining() < kHeaderBytes) {
        ByteReader peek = parent;
        return fail(at, parent.remaining() < 2 ? text("a chunk header is cut off by the end of %s", where)
                                               : text("the header of chunk 0x%04X runs past the end of %s",
                                                      peek.u16(), where));
    }
    chunk = parent.u16();
    const std::uint32_t length = parent.u32();
    if (length < kHeaderBytes)
        return fail(at, text("chunk 0x%04X is %u bytes long, shorter than its 6-byte header", chunk, length));
    if (length - kHeaderBytes > parent.remaining())
        return fail(at, text("chunk 0x%04X of %u bytes runs past the end of %s", chunk, length, where));
    data = ByteReader(parent.take(length - kHeaderBytes), at + kHeaderBytes);
    return true;
}

// Visits each sub-chunk from the reader's position to its end, the way lib3ds walks them.
bool TreeCheck::walk(ByteReader& parent, Visit visit)
{
    while (parent.remaining() > 0) {
        ByteReader peek = parent;
        // lib3ds stops at a sub-chunk of id 0 and reads nothing after it in the parent.
        if (peek.remaining() >= 2 && peek.u16() == 0)
            return true;
        const std::size_t at = parent.fileOffset();
        std::uint16_t chunk = 0;
        ByteReader data;
        if (!chunkHeader(parent, false, chunk, data) || !(this->*visit)(chunk, at, data))
            return false;
    }
    return true;
}

// The fixed data that a chunk holds before its sub-chunks, or that a leaf is read with.
bool TreeCheck::ownData(std::uint16_t chunk, std::size_t at, ByteReader& data, std::size_t bytes)
{
    if (data.remaining() < bytes)
        return fail(at, text("chunk 0x%04X holds %zu bytes of data, fewer than the %zu it is read with", chunk,
                             data.remaining(), bytes));
    data.skip(bytes);
    return true;
}

// A zero-ended name that lib3ds reads into a buffer of `capacity` bytes.
bool TreeCheck::name(ByteReader& data, std::size_t capacity, const char* what, std::string& out)
{
    const std::size_t at = data.fileOffset();
    out = data.cstring();
    if (data.overrun())
        return fail(at, text("the %s runs past the end of its chunk", what));
    if (out.size() >= capacity)
        return fail(at, text("the %s is %zu bytes long, longer than %zu", what, out.size(), capacity - 1));
    return true;
}

// A 16-bit count followed by that many records, all inside the chunk.
bool TreeCheck::counted(ByteReader& data, std::size_t at, const char* what, std::size_t recordBytes,
                        std::uint16_t& count)
{
    if (data.remaining() < 2)
        return fail(at, text("the %s count is cut off by the end of its chunk", what));
    count = data.u16();
    if (!data.fits(count, recordBytes))
        return fail(at, text("%u %ss need %zu bytes, their chunk holds %zu", count, what,
                             std::size_t{count} * recordBytes, data.remaining()));
    return true;
}

std::optional<ThreeDsFault> TreeCheck::run()
{
    ByteReader file(bytes_, 0);
    std::uint16_t chunk = 0;
    ByteReader data;
    if (!chunkHeader(file, true, chunk, data))
        return fault_;
    // Bytes after the first chunk are not read by lib3ds.
    switch (chunk) {
    case id::MData:
        walk(data, &TreeCheck::mdataChild);
        break;
    case id::M3dMagic:
    case id::MLibMagic:
    case id::CMagic:
        walk(data, &TreeCheck::rootChild);
        break;
    default:
        fail(0, text("the file does not start with a 3DS chunk (its first chunk is 0x%04X)", chunk));
    }
    if (!fault_)
        nodeTree();
    return fault_;
}

bool TreeCheck::rootChild(std::uint16_t chunk, std::size_t at, ByteReader& data)
{
    switch (chunk) {
    case id::MData: return walk(data, &TreeCheck::mdataChild);
    case id::KfData: return keyframer(at, data);
    default: return true;
    }
}

bool TreeCheck::mdataChild(std::uint16_t chunk, std::size_t at, ByteReader& data)
{
    switch (chunk) {
    case id::MatEntry: return walk(data, &TreeCheck::materialChild);
    case id::NamedObject: return namedObject(data);
    case id::VGradient: return gradient(chunk, at, data);
    case id::SolidBackground:
    case id::AmbientLight:
    case id::DefaultView: return walk(data, &TreeCheck::leaf);
    case id::Fog:
    case id::DistanceCue:
    case id::LayerFog: return ownData(chunk, at, data, 16) && walk(data, &TreeCheck::leaf);
    case id::ViewportLayout: return ownData(chunk, at, data, 14) && walk(data, &TreeCheck::leaf);
    default: return true;
    }
}

bool TreeCheck::materialChild(std::uint16_t chunk, std::size_t, ByteReader& data)
{
    return !isMaterialSubBlock(chunk) || walk(data, &TreeCheck::leaf);
}

// A vertical gradient: a float, then colour chunks that lib3ds keeps in arrays of three.
bool TreeCheck::gradient(std::uint16_t chunk, std::size_t at, ByteReader& data)
{
    gradientColours_[0] = gradientColours_[1] = 0;
    return ownData(chunk, at, data, 4) && walk(data, &TreeCheck::gradientChild);
}

bool TreeCheck::gradientChild(std::uint16_t chunk, std::size_t at, ByteReader&)
{
    if (chunk != id::ColorF && chunk != id::LinColorF)
        return true;
    if (++gradientColours_[chunk == id::ColorF ? 0 : 1] > kGradientColours)
        return fail(at, text("a background gradient holds more than three colours of kind 0x%04X", chunk));
    return true;
}

bool TreeCheck::namedObject(ByteReader& data)
{
    return name(data, kNameBuffer, "object name", objectName_) && walk(data, &TreeCheck::namedObjectChild);
}

bool TreeCheck::namedObjectChild(std::uint16_t chunk, std::size_t at, ByteReader& data)
{
    switch (chunk) {
    case id::TriObject: return triObject(data);
    case id::DirectLight: return ownData(chunk, at, data, 12) && walk(data, &TreeCheck::lightChild);
    case id::Camera: return ownData(chunk, at, data, 32) && walk(data, &TreeCheck::leaf);
    default: return true;
    }
}

bool TreeCheck::lightChild(std::uint16_t chunk, std::size_t at, ByteReader& data)
{
    return chunk != id::Spotlight || (ownData(chunk, at, data, 20) && walk(data, &TreeCheck::leaf));
}

bool TreeCheck::triObject(ByteReader& data)
{
    pointCount_ = 0;
    faceLists_.clear();
    if (!walk(data, &TreeCheck::triObjectChild))
        return false;
    for (const FaceList& list : faceLists_)
        if (!facePoints(list))
            return false;
    return true;
}

bool TreeCheck::triObjectChild(std::uint16_t chunk, std::size_t at, ByteReader& data)
{
    std::uint16_t count = 0;
    switch (chunk) {
    case id::PointArray:
        if (!counted(data, at, "point", 12, count))
            return false;
        pointCount_ = count;
        return true;
    case id::PointFlagArray: return counted(data, at, "point flag", 2, count);
    case id::TexVerts: return counted(data, at, "texel", 8, count);
    case id::MeshMatrix: return ownData(chunk, at, data, kMeshMatrixBytes);
    case id::FaceArray: return faceArray(at, data);
    default: return true;
    }
}

// Four 16-bit words per face (three point indices and the flags), then, when there are faces,
// sub-chunks: face-material groups, smoothing groups and a box map.
bool TreeCheck::faceArray(std::size_t at, ByteReader& data)
{
    std::uint16_t count = 0;
    if (!counted(data, at, "face", 8, count))
        return false;
    const std::size_t facesAt = data.fileOffset();
    faceLists_.push_back({ByteReader(data.take(std::size_t{count} * 8), facesAt), count});
    if (count == 0)
        return true;  // lib3ds reads no sub-chunks after an empty face list
    faceCount_ = count;
    return walk(data, &TreeCheck::faceArrayChild);
}

bool TreeCheck::facePoints(const FaceList& list)
{
    ByteReader faces = list.faces;
    for (std::uint16_t face = 0; face < list.count; ++face) {
        const std::size_t at = faces.fileOffset();
        for (int corner = 0; corner < 3; ++corner) {
            const std::uint16_t point = faces.u16();
            if (point >= pointCount_)
                return fail(at, text("face %u of mesh \"%s\" names point %u, the mesh has %u points", face,
                                     objectName_.c_str(), point, pointCount_));
        }
        faces.u16();  // flags
    }
    return true;
}

bool TreeCheck::faceArrayChild(std::uint16_t chunk, std::size_t at, ByteReader& data)
{
    std::string boxSide;
    switch (chunk) {
    case id::MeshMatGroup: return materialGroup(data);
    case id::SmoothGroup:
        // One 32-bit group mask per face of the face array.
        if (!data.fits(faceCount_, 4))
            return fail(at, text("the smoothing groups of %u faces need %zu bytes, their chunk holds %zu", faceCount_,
                                 std::size_t{faceCount_} * 4, data.remaining()));
        return true;
    case id::MeshBoxMap:
        for (int side = 0; side < 6; ++side)
            if (!name(data, kNameBuffer, "box map name", boxSide))
                return false;
        return true;
    default: return true;
    }
}

// A material name, a 16-bit count and that many 16-bit face indices.
bool TreeCheck::materialGroup(ByteReader& data)
{
    std::string material;
    const std::size_t at = data.fileOffset();
    std::uint16_t count = 0;
    if (!name(data, kNameBuffer, "material name", material) || !counted(data, at, "material face", 2, count))
        return false;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::size_t indexAt = data.fileOffset();
        const std::uint16_t face = data.u16();
        if (face >= faceCount_)
            return fail(indexAt, text("material \"%s\" is given to face %u of a face array of %u faces",
                                      material.c_str(), face, faceCount_));
    }
    return true;
}

bool TreeCheck::keyframer(std::size_t at, ByteReader& data)
{
    // Node ids restart in every keyframer section and parents are found across all of them; a
    // file has one section, and a second is refused rather than guessed at.
    if (++keyframers_ > 1)
        return fail(at, "the file holds a second keyframer section");
    nextNodeId_ = 0;
    return walk(data, &TreeCheck::keyframerChild);
}

bool TreeCheck::keyframerChild(std::uint16_t chunk, std::size_t at, ByteReader& data)
{
    if (chunk == id::DefaultView)
        return walk(data, &TreeCheck::leaf);
    if (chunk == id::ViewportLayout)
        return ownData(chunk, at, data, 14) && walk(data, &TreeCheck::leaf);
    if (chunk < id::FirstNodeTag || chunk > id::LastNodeTag)
        return true;
    // A node's id is its place among the section's nodes unless a node-id chunk gives one; its
    // parent id is 0 unless a node header gives one.
    nodes_.push_back({nextNodeId_++, 0, at});
    morphTracks_ = 0;
    return walk(data, &TreeCheck::nodeChild);
}

bool TreeCheck::nodeChild(std::uint16_t chunk, std::size_t at, ByteReader& data)
{
    switch (chunk) {
    case id::NodeId:
        if (data.remaining() < 2)
            return fail(at, "the node id is cut off by the end of its chunk");
        nodes_.back().nodeId = data.u16();
        return true;
    case id::NodeHeader: {
        std::string nodeName;
        if (!name(data, kNameBuffer, "node name", nodeName))
            return false;
        if (data.remaining() < 6)
            return fail(at, "the node header is cut off by the end of its chunk");
        data.skip(4);  // two flag words
        nodes_.back().parentId = data.u16();
        return true;
    }
    case id::Pivot: return ownData(chunk, at, data, 12);
    case id::PosTrack:
    case id::SclTrack:
    case id::ColTrack: return track(chunk, at, data, 12);
    case id::RotTrack: return track(chunk, at, data, 16);  // angle and axis
    case id::FovTrack:
    case id::RollTrack:
    case id::HotTrack:
    case id::FallTrack: return track(chunk, at, data, 4);
    case id::HideTrack: return track(chunk, at, data, 0);
    case id::MorphTrack:
        // lib3ds links the keys of a morph track by hand, starting from a register it never set
        // when the track already holds keys: a second morph track in a node makes it write
        // through a stray pointer.
        if (++morphTracks_ > 1)
            return fail(at, "a node holds a second morph track");
        return track(chunk, at, data, kMorphNameBuffer);
    default: return true;
    }
}

// A track header, then its keys: a frame number, flags, one float per flag of the five lowest
// (tension, continuity, bias, ease to, ease from), then the key's value. A morph track's value
// is a name (`valueBytes` is then its buffer). lib3ds allocates each key before reading it, so
// the count is checked against the chunk first.
bool TreeCheck::track(std::uint16_t chunk, std::size_t at, ByteReader& data, std::size_t valueBytes)
{
    if (data.remaining() < kTrackHeaderBytes)
        return fail(at, text("track chunk 0x%04X holds %zu bytes, fewer than its 14-byte header", chunk,
                             data.remaining()));
    const std::uint16_t trackFlags = data.u16();
    data.skip(kTrackHeaderBytes - 6);
    const std::int32_t keys = data.i32();
    if (keys <= 0)
        return true;  // lib3ds reads no key for a count below 1
    if (!data.fits(static_cast<std::uint32_t>(keys), 6))
        return fail(at, text("track chunk 0x%04X claims %d keys, more than its %zu bytes can hold", chunk, keys,
                             data.remaining()));
    std::string morphName;
    std::int32_t firstFrame = 0;
    bool oneFrame = true;
    for (std::int32_t key = 0; key < keys; ++key) {
        const std::size_t keyAt = data.fileOffset();
        const std::int32_t frame = data.i32();
        if (key == 0)
            firstFrame = frame;
        oneFrame = oneFrame && frame == firstFrame;
        const unsigned extra = std::popcount(static_cast<unsigned>(data.u16() & 0x1F));
        data.skip(4 * extra);
        if (chunk == id::MorphTrack) {
            if (!data.overrun() && !name(data, valueBytes, "morph target name", morphName))
                return false;
        } else {
            data.skip(valueBytes);
        }
        if (data.overrun())
            return fail(keyAt, text("key %d of track chunk 0x%04X runs past the end of its chunk", key, chunk));
    }
    // A repeating track spans from its first key's frame to its last; lib3ds divides by that span
    // and, when it is 0, walks off the end of the key list.
    if ((trackFlags & kRepeatTrack) != 0 && keys > 1 && oneFrame)
        return fail(at, text("track chunk 0x%04X repeats over keys that all stand at frame %d", chunk, firstFrame));
    return true;
}

// lib3ds hangs every node under the node whose id its parent id names, whenever that node comes:
// a cycle of parent ids makes it recurse until the stack runs out.
bool TreeCheck::nodeTree()
{
    std::unordered_map<std::uint16_t, std::size_t> byId;
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (!byId.emplace(nodes_[i].nodeId, i).second)
            return fail(nodes_[i].offset, text("node id %u is used by two nodes", nodes_[i].nodeId));
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        std::size_t current = i;
        for (int depth = 1;; ++depth) {
            const std::uint16_t parent = nodes_[current].parentId;
            const auto found = parent == kNoParent ? byId.end() : byId.find(parent);
            if (found == byId.end())
                break;
            current = found->second;
            if (current == i)
                return fail(nodes_[i].offset, text("node %u is its own ancestor (its parent ids form a cycle)",
                                                   nodes_[i].nodeId));
            if (depth > kMax3dsNodeDepth)
                return fail(nodes_[i].offset, text("node %u lies more than %d levels deep in the node tree",
                                                   nodes_[i].nodeId, kMax3dsNodeDepth));
        }
    }
    return true;
}

}  // namespace

std::optional<ThreeDsFault> check3dsBytes(std::span<const std::uint8_t> bytes)
{
    return TreeCheck(bytes).run();
}

std::optional<std::vector<std::uint8_t>> readChecked3dsFile(const std::filesystem::path& path,
                                                            std::optional<ThreeDsFault>& fault)
{
    fault.reset();
    bool tooLarge = false;
    std::optional<std::vector<std::uint8_t>> bytes = readFileBytes(path, kMax3dsFileBytes, &tooLarge);
    if (tooLarge)
        fault = ThreeDsFault{text("the file is larger than the %zu bytes that are read", kMax3dsFileBytes),
                             kMax3dsFileBytes};
    if (!bytes)
        return std::nullopt;
    if ((fault = check3dsBytes(*bytes)))
        return std::nullopt;
    return bytes;
}

}  // namespace pondrel
