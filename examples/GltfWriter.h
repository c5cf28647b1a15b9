#pragma once
// A small writer of glTF 2.0 models, for the sample model of examples/models and the models of the
// benchmarks: one mesh of triangles with positions, normals and texture coordinates, one material
// whose base colour is a texture file beside the model, and one node that places the mesh. The
// geometry goes to NAME.bin beside NAME.gltf. The output is the same bytes on every machine.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pondrel::demo {

struct GltfMesh {
    std::string nodeName;  // the node that shows the mesh (and the mesh's own name)
    std::array<float, 3> translation{0, 0, 0};
    std::vector<std::array<float, 3>> positions, normals;  // glTF's axes: y up, in metres
    std::vector<std::array<float, 2>> texCoords;           // glTF's: (0, 0) the top left of the image
    std::vector<std::uint16_t> indices;                    // three per triangle
    std::string texture;                                   // the image file's name, beside the model
};

// Writes `folder`/`name`.gltf and `folder`/`name`.bin; false when a file cannot be written.
bool writeGltf(const std::filesystem::path& folder, const std::string& name, const GltfMesh& mesh);

// A PNG file of `width` x `height` pixels, rows top first, each pixel red, green, blue, alpha.
std::vector<std::uint8_t> pngFile(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba);

}  // namespace pondrel::demo
