/*
 * Serialises one mesh as a glTF 2.0 pair, JSON text plus a binary buffer, and packs RGBA pixels
 * into a PNG held in memory. The model writer lays out the whole buffer first, noting where each
 * run begins, because the JSON quotes those offsets and the final length. The PNG side builds each
 * chunk from plain bytes and appends it with its length and checksum. Multi-byte values are split
 * by shifts, low byte first for glTF and high byte first for PNG, so the host's byte order doesn't
 * matter.
 */
#include "GltfWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

namespace pondrel::demo {
namespace {

using nlohmann::json;

void putFloat(std::vector<std::uint8_t>& out, float f)
{
    std::uint32_t bits = 0;
    // Copies the bit pattern rather than converting the value: 1.0f is 0x3F800000 and goes out as
    // 00 00 80 3F.
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void putBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// One accessor of floats over a run of the buffer, with the bounds glTF asks of positions.
json floatAccessor(std::size_t view, std::size_t count, const char* type, const std::vector<float>* low = nullptr,
                   const std::vector<float>* high = nullptr)
{
    json accessor = {{"bufferView", view}, {"componentType", 5126}, {"count", count}, {"type", type}};
    if (low != nullptr && high != nullptr) {
        accessor["min"] = *low;
        accessor["max"] = *high;
    }
    return accessor;
}

void addChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data)
{
    // The length counts the data alone, so IEND, which has none, gets 0. The checksum below covers
    // the type and the data but not this length, which is why those two are joined in one vector
    // first.
    putBigEndian32(png, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    putBigEndian32(png, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

}  // namespace

bool writeGltf(const std::filesystem::path& folder, const std::string& name, const GltfMesh& mesh)
{
    std::vector<std::uint8_t> buffer;
    // Starting from reversed extremes lets the first position set both bounds. They are gathered
    // in the loop that writes the positions.
    std::vector<float> low(3, 1e30f), high(3, -1e30f);
    for (const auto& p : mesh.positions) {
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
            putFloat(buffer, p[k]);
        }
    }
    // Each offset is the buffer size before its run. With 32 vertices, normals start at 384,
    // texture coordinates at 768 and indices at 1024. Floats precede the two-byte indices, so
    // every run starts on a multiple of 4.
    const std::size_t normalsAt = buffer.size();
    for (const auto& n : mesh.normals)
        for (float f : n)
            putFloat(buffer, f);
    const std::size_t texCoordsAt = buffer.size();
    for (const auto& t : mesh.texCoords)
        for (float f : t)
            putFloat(buffer, f);
    const std::size_t indicesAt = buffer.size();
    for (std::uint16_t i : mesh.indices) {
        buffer.push_back(static_cast<std::uint8_t>(i));
        buffer.push_back(static_cast<std::uint8_t>(i >> 8));
    }
    // An odd number of indices ends two bytes short of a multiple of 4: 3 indices take 6 bytes and
    // gain 2 zeros. The padding counts in the buffer's byteLength but not in the index view's.
    while (buffer.size() % 4 != 0)
        buffer.push_back(0);

    const std::string binName = name + ".bin";
    // Entries refer to each other by array position: attributes 0 to 2 and indices 3 name
    // accessors, which name the views of the same number. Reordering either list means renumbering
    // its users.
    const json gltf = {
        {"asset", {{"version", "2.0"}, {"generator", "Pondrel's sample generator"}}},
        {"scene", 0},
        {"scenes", json::array({{{"nodes", json::array({0})}}})},
        {"nodes", json::array({{{"name", mesh.nodeName}, {"mesh", 0}, {"translation", mesh.translation}}})},
        {"meshes", json::array({{{"name", mesh.nodeName},
                                 {"primitives", json::array({{{"attributes", {{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", 2}}},
                                                              {"indices", 3},
                                                              {"material", 0}}})}}})},
        {"materials", json::array({{{"name", mesh.nodeName},
                                    {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}, {"metallicFactor", 0}}},
                                    {"alphaMode", "MASK"}}})},
        {"textures", json::array({{{"source", 0}}})},
        {"images", json::array({{{"uri", mesh.texture}}})},
        {"buffers", json::array({{{"uri", binName}, {"byteLength", buffer.size()}}})},
        {"bufferViews", json::array({{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", normalsAt}, {"target", 34962}},
                                     {{"buffer", 0}, {"byteOffset", normalsAt}, {"byteLength", texCoordsAt - normalsAt}, {"target", 34962}},
                                     {{"buffer", 0}, {"byteOffset", texCoordsAt}, {"byteLength", indicesAt - texCoordsAt}, {"target", 34962}},
                                     {{"buffer", 0}, {"byteOffset", indicesAt}, {"byteLength", mesh.indices.size() * 2}, {"target", 34963}}})},
        {"accessors", json::array({floatAccessor(0, mesh.positions.size(), "VEC3", &low, &high),
                                   floatAccessor(1, mesh.normals.size(), "VEC3"),
                                   floatAccessor(2, mesh.texCoords.size(), "VEC2"),
                                   {{"bufferView", 3}, {"componentType", 5123}, {"count", mesh.indices.size()}, {"type", "SCALAR"}}})},
    };
    // Binary mode keeps the newlines from being translated on platforms that would do so.
    std::ofstream text(folder / (name + ".gltf"), std::ios::binary | std::ios::trunc);
    text << gltf.dump(1) << '\n';
    std::ofstream bin(folder / binName, std::ios::binary | std::ios::trunc);
    bin.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    return text.good() && bin.good();
}

std::vector<std::uint8_t> pngFile(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba)
{
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBigEndian32(header, width);
    putBigEndian32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter method, no interlace
    addChunk(png, "IHDR", header);
    // Every row starts with filter 0 (none).
    std::vector<std::uint8_t> raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        // The pixels must hold at least width * height * 4 bytes. Widening y before multiplying
        // keeps large offsets from wrapping at 32 bits where ptrdiff_t is wider.
        raw.insert(raw.end(), rgba.begin() + std::ptrdiff_t{y} * width * 4, rgba.begin() + std::ptrdiff_t{y + 1} * width * 4);
    }
    // Reserves the worst case; compress2 then replaces size with the length used, and the resize
    // drops the unused tail so that it stays out of the chunk.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(size);
    compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
    packed.resize(size);
    addChunk(png, "IDAT", packed);
    addChunk(png, "IEND", {});
    return png;
}

}  // namespace pondrel::demo
