/*
 * Writes a complete glTF document into one string, so a test can describe a model by its points,
 * indices and nodes. gltfText packs the points and then the indices into one byte buffer,
 * remembers where the indices start, and puts the buffer into the JSON through base64. The nodes
 * all refer to the same mesh and differ just in name and placement.
 */
#pragma once
// Small glTF 2.0 models written out in a test: one mesh of positions and triangles (no normals or
// texture coordinates: the reader makes the normals), its buffer inside the file as a data URI,
// and nodes that show the mesh at a translation, rotation and scale.

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace pondrel::test {

// The defaults leave the mesh where it is, so {"Lamp"} is a plain placement. The name goes into
// the JSON unescaped and must not contain quotes or backslashes.
struct GltfNode {
    std::string name;
    std::array<float, 3> translation{0, 0, 0};
    std::array<float, 4> rotation{0, 0, 0, 1};  // x, y, z, w
    std::array<float, 3> scale{1, 1, 1};
};

inline std::string base64(const std::vector<std::uint8_t>& bytes)
{
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Three bytes become four digits of 6 bits. Bytes missing from the last group count as zero
    // and their digits become '=': the single byte 1 gives "AQ==".
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

inline std::string gltfText(const std::vector<std::array<float, 3>>& positions, const std::vector<std::uint16_t>& indices,
                            const std::vector<GltfNode>& nodes)
{
    std::vector<std::uint8_t> buffer;
    // glTF requires the smallest and largest values of a position accessor, so they are gathered
    // while the points are packed.
    std::array<float, 3> low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
    for (const auto& p : positions)
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
            const auto* b = reinterpret_cast<const std::uint8_t*>(&p[k]);
            buffer.insert(buffer.end(), b, b + 4);
        }
    // A point takes 12 bytes, so four points put the indices at 48, a multiple of the 2 bytes an
    // index needs.
    const std::size_t indicesAt = buffer.size();
    for (std::uint16_t i : indices) {
        // Low byte first, as glTF stores numbers: 258 is written as 2, 1.
        buffer.push_back(static_cast<std::uint8_t>(i));
        buffer.push_back(static_cast<std::uint8_t>(i >> 8));
    }
    std::ostringstream json;
    const auto vec = [](const auto& v) {
        std::ostringstream s;
        s << "[";
        for (std::size_t i = 0; i < v.size(); ++i)
            s << (i ? "," : "") << v[i];
        return s.str() + "]";
    };
    json << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[)";
    // Lists every node as a root of the scene, so none depends on another's placement.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        json << (i ? "," : "") << i;
    json << "]}],\"nodes\":[";
    for (std::size_t i = 0; i < nodes.size(); ++i)
        json << (i ? "," : "") << R"({"name":")" << nodes[i].name << R"(","mesh":0,"translation":)"
             << vec(nodes[i].translation) << ",\"rotation\":" << vec(nodes[i].rotation)
             << ",\"scale\":" << vec(nodes[i].scale) << "}";
    // Accessor 0 holds the points as 32-bit floats (5126), accessor 1 the indices as unsigned
    // 16-bit numbers (5123).
    json << R"(],"meshes":[{"name":"shape","primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
         << R"("buffers":[{"byteLength":)" << buffer.size()
         << R"(,"uri":"data:application/octet-stream;base64,)" << base64(buffer) << R"("}],)"
         << R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" << indicesAt
         << R"(},{"buffer":0,"byteOffset":)" << indicesAt << R"(,"byteLength":)" << indices.size() * 2 << "}],"
         << R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" << positions.size()
         << R"(,"type":"VEC3","min":)" << vec(low) << ",\"max\":" << vec(high) << "},"
         << R"({"bufferView":1,"componentType":5123,"count":)" << indices.size() << R"(,"type":"SCALAR"}]})";
    return json.str();
}

}  // namespace pondrel::test
