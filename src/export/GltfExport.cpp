/*
 * Writes an ExportScene as glTF 2.0, either as a binary .glb or as one .gltf text with its buffer
 * inside. BufferLayout walks meshes and then pictures, recording views and accessors as it places
 * their bytes, and the JSON writers refer to those tables by index. A .glb needs its JSON ahead of
 * the buffer, so writeGlb lays the scene out twice: once for the tables alone, then again to send
 * the bytes. Both passes must give the same offsets, so the scene must not change between them.
 */
#include "export/GltfExport.h"

#include <algorithm>
#include <functional>
#include <bit>
#include <span>

#include "export/JsonWriter.h"
#include "platform/ByteIO.h"

namespace pondrel {
namespace {

// glTF's numbers for component types and buffer targets.
constexpr int kFloat = 5126;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
// A 16-bit index of 65535 restarts a strip on some renderers; glTF leaves it out of its index range.
constexpr std::size_t kMaxShortIndexed = 65535;

// The length leaves out the padding that follows the view in the buffer.
struct BufferView {
    std::size_t offset = 0, length = 0;
    int target = 0;  // 0: none (a picture)
};

// Describes a run of typed elements inside a view. byteOffset counts from the start of the view,
// not of the buffer.
struct Accessor {
    std::size_t view = 0;
    std::size_t byteOffset = 0;
    int componentType = kFloat;
    std::size_t count = 0;
    const char* type = "SCALAR";
    bool bounds = false;  // positions carry their box, as glTF requires
    Vec3 low, high;
};

// Accessor numbers of one mesh. The three vertex accessors serve all its primitives: a first mesh
// with two primitives takes 0, 1 and 2 for its vertices and 3 and 4 for its indices, and the next
// mesh starts at 5.
struct MeshAccessors {
    std::size_t position = 0, normal = 0, texCoord = 0;
    std::vector<std::size_t> indices;  // one per primitive
};

// Where the bytes of the buffer go as they are laid out: nowhere (the tables alone are wanted, to
// write the JSON before the buffer), into one block kept whole, or out mesh by mesh to a sink, so
// that a level's buffer of hundreds of megabytes never stands in memory at once.
using BufferSink = std::function<bool(std::span<const std::uint8_t>)>;
enum class BufferBytes { None, Kept, Sent };

// The binary buffer and the tables that point into it.
class BufferLayout {
public:
    // The whole layout happens in the constructor, including the calls to the sink. In Sent mode
    // the sink must not be null.
    BufferLayout(const ExportScene& scene, BufferBytes bytes, const BufferSink* sink = nullptr)
        : mode_(bytes), sink_(sink)
    {
        if (mode_ == BufferBytes::Kept) {
            std::size_t size = 0;
            // A vertex takes 12 + 12 + 8 = 32 bytes. Four bytes an index is the most it can take,
            // and 16 covers the padding of the mesh's four views, at most 3 bytes each.
            for (const ExportMesh& mesh : scene.meshes)
                size += mesh.positions.size() * 32 + mesh.indices.size() * 4 + 16;
            for (const ExportImage& image : scene.images)
                size += image.png.size() + 4;
            out_.reserve(size);
        }
        // Meshes first, pictures after them, in every mode: this order fixes the offsets and the
        // view numbers.
        for (const ExportMesh& mesh : scene.meshes) {
            addMesh(mesh);
            send();
        }
        for (const ExportImage& image : scene.images) {
            imageViews.push_back(addView(image.png.size(), 0, [&] { out_.raw(image.png); }));
            send();
        }
    }

    std::vector<std::uint8_t>& bytes() { return out_.bytes(); }
    // The position in the finished buffer, whatever the mode: bytes already sent, bytes held now
    // and bytes only counted. addView takes its offsets from here, which is why the modes agree.
    std::size_t length() const { return sent_ + out_.size() + skipped_; }
    bool sent() const { return sendFailed_ == false; }
    std::vector<BufferView> views;
    std::vector<Accessor> accessors;
    std::vector<MeshAccessors> meshes;
    std::vector<std::size_t> imageViews;

private:
    // Empties the held bytes into the sink after each mesh or picture, so in Sent mode no more
    // than one of them is held at a time. It does nothing in the other modes.
    void send()
    {
        if (mode_ != BufferBytes::Sent || out_.size() == 0)
            return;
        // After one failure the sink is not called again, but the layout runs on and sent_ still
        // counts, so the destructor and the tables see a consistent state.
        if (!sendFailed_ && !(*sink_)(out_.bytes()))
            sendFailed_ = true;
        sent_ += out_.size();
        out_.clear();
    }

    template <class Fill>
    std::size_t addView(std::size_t length, int target, Fill fill)
    {
        // Taken before anything is added, as length() moves with the bytes.
        const std::size_t offset = this->length();
        // Every view starts on a four-byte boundary, so every accessor inside it is aligned.
        const std::size_t padding = (4 - length % 4) % 4;
        if (mode_ == BufferBytes::None) {
            skipped_ += length + padding;
        } else {
            // A view holds exactly its length, whatever the lists gave: the offsets of the tables,
            // laid out without the bytes, stay true.
            const std::size_t before = out_.size();
            // fill may only append. The resize after it cuts off what is too much and fills what
            // is missing with zeros, so a mesh with fewer normals than positions still gets a view
            // of the right length.
            fill();
            out_.bytes().resize(before + length);
            out_.zeros(padding);
        }
        views.push_back({offset, length, target});
        return views.size() - 1;
    }

    std::size_t addAccessor(Accessor accessor)
    {
        accessors.push_back(accessor);
        return accessors.size() - 1;
    }

    static Accessor accessorOf(std::size_t view, std::size_t count, int componentType, const char* type,
                               std::size_t byteOffset = 0)
    {
        Accessor accessor;
        accessor.view = view;
        accessor.byteOffset = byteOffset;
        accessor.componentType = componentType;
        accessor.count = count;
        accessor.type = type;
        return accessor;
    }

    // Room for `count` floats at the end of the buffer, filled by `put` one float after another,
    // each little-endian: a level has millions of them.
    template <class Put>
    void addFloats(std::size_t count, Put put)
    {
        // The buffer grows once and is then written by position, which spares a growth check for
        // each byte. put must store no more than count floats, or the writes would run past the
        // room made here.
        std::vector<std::uint8_t>& bytes = out_.bytes();
        std::size_t at = bytes.size();
        bytes.resize(at + count * 4);
        // Taken after the resize, which may move the storage.
        const std::span<std::uint8_t> room(bytes);
        put([&room, &at](float f) {
            const auto bits = std::bit_cast<std::uint32_t>(f);
            // Shifts give the byte order on any machine: 1.0f, 0x3F800000, is stored as 00 00 80
            // 3F.
            room[at] = static_cast<std::uint8_t>(bits);
            room[at + 1] = static_cast<std::uint8_t>(bits >> 8);
            room[at + 2] = static_cast<std::uint8_t>(bits >> 16);
            room[at + 3] = static_cast<std::uint8_t>(bits >> 24);
            at += 4;
        });
    }

    void addVectors(const std::vector<Vec3>& vectors)
    {
        addFloats(vectors.size() * 3, [&vectors](auto store) {
            for (const Vec3& v : vectors) {
                store(v.x);
                store(v.y);
                store(v.z);
            }
        });
    }

    // Adds four views, for positions, normals, texture coordinates and indices, and the accessors
    // over them. The vertex counts all come from the positions, since glTF wants a primitive's
    // attributes to have equal counts.
    void addMesh(const ExportMesh& mesh)
    {
        MeshAccessors made;
        const std::size_t count = mesh.positions.size();
        Accessor positions = accessorOf(addView(count * 12, kArrayBuffer, [&] { addVectors(mesh.positions); }), count,
                                        kFloat, "VEC3");
        positions.bounds = true;
        if (count > 0) {
            // Starts from the first position, not from zero, so that the box does not take in the
            // origin: x values of 5 and 8 give 5 to 8.
            positions.low = positions.high = mesh.positions.front();
            for (const Vec3& p : mesh.positions) {
                positions.low = {std::min(positions.low.x, p.x), std::min(positions.low.y, p.y), std::min(positions.low.z, p.z)};
                positions.high = {std::max(positions.high.x, p.x), std::max(positions.high.y, p.y), std::max(positions.high.z, p.z)};
            }
        }
        made.position = addAccessor(positions);
        made.normal = addAccessor(
            accessorOf(addView(count * 12, kArrayBuffer, [&] { addVectors(mesh.normals); }), count, kFloat, "VEC3"));
        const std::size_t texCoords = addView(count * 8, kArrayBuffer, [&] {
            addFloats(mesh.texCoords.size() * 2, [&mesh](auto store) {
                for (const Vec2& t : mesh.texCoords) {
                    store(t.u);
                    // The level counts v up from the bottom of the picture and glTF down from the
                    // top, so 0.25 becomes 0.75.
                    store(1.0f - t.v);
                }
            });
        });
        made.texCoord = addAccessor(accessorOf(texCoords, count, kFloat, "VEC2"));
        // 65534 vertices still fit two-byte indices, the highest being 65533; from 65535 on they
        // take four. This holds as long as the indices stay below the vertex count.
        const bool shortIndices = count < kMaxShortIndexed;
        const std::size_t width = shortIndices ? 2 : 4;
        const std::size_t indexView = addView(mesh.indices.size() * width, kElementArrayBuffer, [&] {
            for (const std::uint32_t index : mesh.indices) {
                if (shortIndices)
                    out_.u16(static_cast<std::uint16_t>(index));
                else
                    out_.u32(index);
            }
        });
        // The primitives share one index view and differ in where they start: firstIndex 6 gives
        // byte offset 12 with two-byte indices and 24 with four-byte ones.
        for (const ExportPrimitive& primitive : mesh.primitives)
            made.indices.push_back(addAccessor(accessorOf(indexView, primitive.indexCount,
                                                          shortIndices ? kUnsignedShort : kUnsignedInt, "SCALAR",
                                                          std::size_t{primitive.firstIndex} * width)));
        // One entry for each scene mesh, in the same order, so writeMeshes can look both up with
        // one index.
        meshes.push_back(std::move(made));
    }

    BufferBytes mode_;
    const BufferSink* sink_;
    ByteWriter out_;
    std::size_t sent_ = 0, skipped_ = 0;
    bool sendFailed_ = false;
};

void writeVec3(JsonWriter& json, const Vec3& v)
{
    json.beginArray();
    json.number(v.x);
    json.number(v.y);
    json.number(v.z);
    json.endArray();
}

void writeExtras(JsonWriter& json, const std::string& extras)
{
    // An empty string is not JSON, so the key is left out with it.
    if (extras.empty())
        return;
    json.key("extras");
    json.raw(extras);
}

// Nodes keep their order in the scene, because children and the scene's roots refer to them by
// index. Values equal to glTF's defaults are left out.
void writeNodes(JsonWriter& json, const ExportScene& scene)
{
    json.key("nodes");
    json.beginArray();
    for (const ExportNode& node : scene.nodes) {
        json.beginObject();
        json.member("name", node.name);
        if (node.mesh >= 0)
            json.member("mesh", node.mesh);
        if (!(node.translation == Vec3{})) {
            json.key("translation");
            writeVec3(json, node.translation);
        }
        const ExportRotation& r = node.rotation;
        // The identity rotation is glTF's default; the order x, y, z, w is the same in both.
        if (r[0] != 0 || r[1] != 0 || r[2] != 0 || r[3] != 1) {
            json.key("rotation");
            json.beginArray();
            for (const float f : r)
                json.number(f);
            json.endArray();
        }
        if (node.scale != 1.0f) {
            json.key("scale");
            // glTF takes a scale for each axis, so the single one is repeated.
            writeVec3(json, {node.scale, node.scale, node.scale});
        }
        if (!node.children.empty()) {
            json.key("children");
            json.beginArray();
            for (const std::uint32_t child : node.children)
                json.integer(child);
            json.endArray();
        }
        writeExtras(json, node.extras);
        json.endObject();
    }
    json.endArray();
}

void writeMeshes(JsonWriter& json, const ExportScene& scene, const BufferLayout& layout)
{
    json.key("meshes");
    json.beginArray();
    for (std::size_t m = 0; m < scene.meshes.size(); ++m) {
        const ExportMesh& mesh = scene.meshes[m];
        const MeshAccessors& accessors = layout.meshes[m];
        json.beginObject();
        json.member("name", mesh.name);
        json.key("primitives");
        json.beginArray();
        for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
            json.beginObject();
            json.key("attributes");
            json.beginObject();
            json.member("POSITION", accessors.position);
            json.member("NORMAL", accessors.normal);
            json.member("TEXCOORD_0", accessors.texCoord);
            json.endObject();
            // indices[p] belongs to primitive p because addMesh adds them in that order.
            json.member("indices", accessors.indices[p]);
            if (mesh.primitives[p].material >= 0)
                json.member("material", mesh.primitives[p].material);
            json.endObject();
        }
        json.endArray();
        writeExtras(json, mesh.extras);
        json.endObject();
    }
    json.endArray();
}

void writeMaterials(JsonWriter& json, const ExportScene& scene)
{
    json.key("materials");
    json.beginArray();
    for (const ExportMaterial& material : scene.materials) {
        json.beginObject();
        json.member("name", material.name);
        json.key("pbrMetallicRoughness");
        json.beginObject();
        json.key("baseColorFactor");
        json.beginArray();
        for (const float f : material.colour)
            json.number(f);
        json.endArray();
        if (material.image >= 0) {
            json.key("baseColorTexture");
            json.beginObject();
            // One texture per picture, in the pictures' order.
            json.member("index", material.image);
            json.endObject();
        }
        // glTF's default is 1, fully metallic, so zero has to be written out for the surfaces to
        // look matt.
        json.member("metallicFactor", 0.0f);
        json.member("roughnessFactor", 1.0f);
        json.endObject();
        if (material.cutout) {
            // Without an alpha mode glTF draws the material opaque and ignores the picture's
            // alpha, so the holes would be filled.
            json.member("alphaMode", "MASK");
            json.member("alphaCutoff", 0.5f);
        }
        writeExtras(json, material.extras);
        json.endObject();
    }
    json.endArray();
}

void writeTextures(JsonWriter& json, const ExportScene& scene, const BufferLayout& layout)
{
    if (scene.images.empty())
        return;
    // The game's textures repeat, and are drawn smoothly with mip levels.
    json.key("samplers");
    json.beginArray();
    json.beginObject();
    // No wrap mode is written, because repeating is glTF's default.
    json.member("magFilter", 9729);  // LINEAR
    json.member("minFilter", 9987);  // LINEAR_MIPMAP_LINEAR
    json.endObject();
    json.endArray();
    json.key("textures");
    json.beginArray();
    for (std::size_t i = 0; i < scene.images.size(); ++i) {
        json.beginObject();
        json.member("sampler", 0);
        // Texture i shows picture i, which is what lets a material use its image index as a
        // texture index.
        json.member("source", i);
        json.endObject();
    }
    json.endArray();
    json.key("images");
    json.beginArray();
    for (std::size_t i = 0; i < scene.images.size(); ++i) {
        json.beginObject();
        json.member("name", scene.images[i].name);
        json.member("mimeType", "image/png");
        json.member("bufferView", layout.imageViews[i]);
        json.endObject();
    }
    json.endArray();
}

void writeBufferTables(JsonWriter& json, const BufferLayout& layout)
{
    json.key("bufferViews");
    json.beginArray();
    for (const BufferView& view : layout.views) {
        json.beginObject();
        json.member("buffer", 0);
        json.member("byteOffset", view.offset);
        json.member("byteLength", view.length);
        // Picture views have no target, since that key is for vertex and index data.
        if (view.target != 0)
            json.member("target", view.target);
        json.endObject();
    }
    json.endArray();
    json.key("accessors");
    json.beginArray();
    for (const Accessor& accessor : layout.accessors) {
        json.beginObject();
        json.member("bufferView", accessor.view);
        if (accessor.byteOffset != 0)
            json.member("byteOffset", accessor.byteOffset);
        json.member("componentType", accessor.componentType);
        json.member("count", accessor.count);
        json.member("type", accessor.type);
        // An accessor with no elements has no box to give.
        if (accessor.bounds && accessor.count > 0) {
            json.key("min");
            writeVec3(json, accessor.low);
            json.key("max");
            writeVec3(json, accessor.high);
        }
        json.endObject();
    }
    json.endArray();
}

// The JSON of the file; `bufferUri` is empty for a .glb, whose buffer is its binary chunk.
std::string documentOf(const ExportScene& scene, const BufferLayout& layout, std::size_t bufferLength,
                       const std::string& bufferUri)
{
    JsonWriter json;
    json.beginObject();
    json.key("asset");
    json.beginObject();
    json.member("version", "2.0");
    json.member("generator", "Pondrel");
    json.endObject();
    json.member("scene", 0);
    json.key("scenes");
    json.beginArray();
    json.beginObject();
    json.key("nodes");
    json.beginArray();
    for (const std::uint32_t root : scene.roots)
        json.integer(root);
    json.endArray();
    json.endObject();
    json.endArray();
    writeNodes(json, scene);
    // An empty list leaves its key out, as glTF arrays need at least one entry; writeTextures
    // makes the same check itself.
    if (!scene.meshes.empty())
        writeMeshes(json, scene, layout);
    if (!scene.materials.empty())
        writeMaterials(json, scene);
    writeTextures(json, scene, layout);
    // With no bytes there is neither a buffer nor views, so the key and both tables are left out
    // together.
    if (bufferLength > 0) {
        json.key("buffers");
        json.beginArray();
        json.beginObject();
        json.member("byteLength", bufferLength);
        if (!bufferUri.empty())
            json.member("uri", bufferUri);
        json.endObject();
        json.endArray();
        writeBufferTables(json, layout);
    }
    json.endObject();
    return json.take();
}

}  // namespace

Result<> writeGlb(const ExportScene& scene, const BufferSink& put)
{
    // The tables first, for the JSON, which comes before the buffer; then the buffer, sent as it is
    // laid out a second time.
    const BufferLayout tables(scene, BufferBytes::None);
    const std::size_t bufferLength = tables.length();
    std::string json = documentOf(scene, tables, bufferLength, "");
    // The JSON chunk is padded with spaces, the binary chunk with zeros, each to four bytes.
    json.append((4 - json.size() % 4) % 4, ' ');
    // Header, JSON chunk, then the binary chunk if there is one. JSON of 998 bytes is padded to
    // 1000, and with 36 bytes of buffer the total is 12 + 8 + 1000 + 8 + 36 = 1064. The buffer
    // needs no padding here because addView already ends each view on four bytes.
    const std::uint64_t total = 12 + 8 + std::uint64_t{json.size()} + (bufferLength == 0 ? 0 : 8 + bufferLength);
    // The lengths in the file are 32-bit. The test comes before the first put, so a model that is
    // too large writes nothing, and the casts below lose nothing.
    if (total > 0xFFFFFFFFu)
        return Error("the model is larger than the 4 GB a .glb can hold; write it as .gltf");
    ByteWriter start;
    start.u32(0x46546C67);  // "glTF"
    start.u32(2);
    start.u32(static_cast<std::uint32_t>(total));
    start.u32(static_cast<std::uint32_t>(json.size()));
    start.u32(0x4E4F534A);  // "JSON"
    const Error failed("the file could not be written");
    if (!put(start.bytes()) || !put(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size())))
        return failed;
    // The total above counted no binary chunk for this case, so none may follow.
    if (bufferLength == 0)
        return {};
    ByteWriter binary;
    binary.u32(static_cast<std::uint32_t>(bufferLength));
    binary.u32(0x004E4942);  // "BIN\0"
    if (!put(binary.bytes()))
        return failed;
    // Constructing the layout sends the buffer; its tables are the same as before and go unused.
    const BufferLayout sent(scene, BufferBytes::Sent, &put);
    return sent.sent() ? Result<>() : Result<>(failed);
}

// Collects the whole .glb in memory. The sink here reports no failure, so an empty result means
// the model was over the size limit.
std::vector<std::uint8_t> glbFile(const ExportScene& scene)
{
    std::vector<std::uint8_t> file;
    const Result<> made = writeGlb(scene, [&file](std::span<const std::uint8_t> piece) {
        file.insert(file.end(), piece.begin(), piece.end());
        return true;
    });
    return made ? file : std::vector<std::uint8_t>{};
}

std::string gltfFile(const ExportScene& scene)
{
    BufferLayout layout(scene, BufferBytes::Kept);
    const std::vector<std::uint8_t>& buffer = layout.bytes();
    // The buffer travels inside the JSON as base64, a third larger than its bytes, and is held in
    // memory along with the text. For an empty buffer documentOf drops the URI.
    return documentOf(scene, layout, buffer.size(), "data:application/octet-stream;base64," + base64Of(buffer)) + "\n";
}

std::string base64Of(const std::vector<std::uint8_t>& bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Four characters for every three bytes begun: 4 bytes need 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 3 so that inputs shorter than three bytes do not wrap below zero. The bytes
    // 77, 97, 110 split into 19, 22, 5, 46 and give "TWFu".
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t word = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        // The word has 24 bits, so its top six need no mask.
        text += alphabet[word >> 18];
        text += alphabet[(word >> 12) & 63];
        text += alphabet[(word >> 6) & 63];
        text += alphabet[word & 63];
    }
    if (const std::size_t left = bytes.size() - i; left > 0) {
        // The second byte is read only when it exists. Missing bits count as zero and missing
        // characters become "=": 77, 97 gives "TWE=" and 77 alone "TQ==".
        const std::uint32_t word = std::uint32_t{bytes[i]} << 16 | (left == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
        text += alphabet[word >> 18];
        text += alphabet[(word >> 12) & 63];
        text += left == 2 ? alphabet[(word >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

}  // namespace pondrel
