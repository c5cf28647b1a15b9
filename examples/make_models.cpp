// Writes the 3DS and glTF sample models of examples/models:   pondrel_make_models FOLDER
// barrel.3ds is written with lib3ds' own writer: one mesh "BARREL", a twelve-sided barrel of
// 2 x 2 x 3 units standing on its base, textured with "BARREL.BMP", and one object node that
// places it. Its companions barrel.names.txt and barrel.values.txt are kept beside it by hand.
// lantern.gltf (with lantern.bin) is a glTF 2.0 model, y up in metres as glTF is: one node
// "Lantern" showing a lantern 0.24 x 0.24 x 0.42 m (a box with a pyramid roof) textured with
// lantern.png, a 64 x 64 picture with transparent corners; lantern.values.txt is kept by hand.
// The textures the sample models name (crate.bmp, bark.bmp and, through the barrel's names file,
// "Barrel wood.bmp") are drawn as the demo level's are, so the samples import with their textures.

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <fstream>
#include <numbers>
#include <string>

#include "DemoBitmaps.h"
#include "GltfWriter.h"

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

namespace {

constexpr int kSides = 12;

struct FileFree {
    void operator()(Lib3dsFile* file) const { lib3ds_file_free(file); }
};

void addBarrelMesh(Lib3dsFile& file)
{
    Lib3dsMesh* mesh = lib3ds_mesh_new("BARREL");
    // A ring of points at the base, one at the top, then the two centres.
    lib3ds_mesh_new_point_list(mesh, 2 * kSides + 2);
    lib3ds_mesh_new_texel_list(mesh, 2 * kSides + 2);
    for (int i = 0; i < kSides; ++i) {
        const double angle = 2 * std::numbers::pi * i / kSides;
        const auto x = static_cast<float>(std::cos(angle)), y = static_cast<float>(std::sin(angle));
        for (int level = 0; level < 2; ++level) {
            Lib3dsPoint& point = mesh->pointL[level * kSides + i];
            point.pos[0] = x, point.pos[1] = y, point.pos[2] = 3.0f * static_cast<float>(level);
            mesh->texelL[level * kSides + i][0] = static_cast<float>(i) / kSides;
            mesh->texelL[level * kSides + i][1] = static_cast<float>(level);
        }
    }
    const int bottom = 2 * kSides, top = 2 * kSides + 1;
    mesh->pointL[bottom].pos[2] = 0.0f;
    mesh->pointL[top].pos[2] = 3.0f;
    lib3ds_mesh_new_face_list(mesh, 4 * kSides);
    int face = 0;
    auto addFace = [&](int a, int b, int c) {
        Lib3dsFace& f = mesh->faceL[face++];
        f.points[0] = static_cast<Lib3dsWord>(a), f.points[1] = static_cast<Lib3dsWord>(b),
        f.points[2] = static_cast<Lib3dsWord>(c);
        std::snprintf(f.material, sizeof f.material, "%s", "Wood");
        f.smoothing = 1;
    };
    for (int i = 0; i < kSides; ++i) {
        const int next = (i + 1) % kSides;
        addFace(i, next, kSides + next);
        addFace(i, kSides + next, kSides + i);
        addFace(bottom, next, i);
        addFace(top, kSides + i, kSides + next);
    }
    lib3ds_file_insert_mesh(&file, mesh);
}

// The sample models' textures: the demo's wood for the crate and the barrel, its stone for the
// stump's bark.
bool writeTextures(const std::filesystem::path& folder)
{
    const std::vector<pondrel::demo::DemoBitmap> bitmaps = pondrel::demo::drawDemoBitmaps();
    auto bytesOf = [&](const std::string& name) {
        for (const auto& bitmap : bitmaps)
            if (bitmap.fileName == name)
                return bitmap.bytes;
        return std::vector<std::uint8_t>();
    };
    const std::pair<const char*, const char*> textures[] = {
        {"crate.bmp", "wood.bmp"}, {"Barrel wood.bmp", "wood.bmp"}, {"bark.bmp", "stone.bmp"}};
    for (const auto& [name, drawing] : textures) {
        const std::vector<std::uint8_t> bytes = bytesOf(drawing);
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (bytes.empty() || !out) {
            std::fprintf(stderr, "pondrel_make_models: cannot write '%s'\n", (folder / name).c_str());
            return false;
        }
    }
    return true;
}

// ---- the lantern ----

// The lantern's picture: the left half its four panes (iron frame, warm glass), the right half
// its roof (dark metal, rivets), the corners of the right half outside the roof's triangles
// transparent.
std::vector<std::uint8_t> lanternPicture()
{
    constexpr std::uint32_t size = 64;
    std::vector<std::uint8_t> rgba(size * size * 4);
    for (std::uint32_t y = 0; y < size; ++y) {
        for (std::uint32_t x = 0; x < size; ++x) {
            std::uint8_t* p = &rgba[(y * size + x) * 4];
            std::array<std::uint8_t, 4> colour{};
            if (x < 32) {
                const bool frame = x < 3 || x > 28 || y < 3 || y > 60 || (x >= 15 && x <= 16) || (y >= 31 && y <= 32);
                const auto glow = static_cast<std::uint8_t>(200 + (y * 50) / size);
                colour = frame ? std::array<std::uint8_t, 4>{52, 46, 40, 255} : std::array<std::uint8_t, 4>{glow, 170, 70, 255};
            } else {
                // The roof's triangle: apex at the top middle of the right half, base the bottom row.
                const int dx = static_cast<int>(x) - 48;
                const bool inside = 2 * std::abs(dx) <= static_cast<int>(y) / 2 + 1;
                const bool rivet = (x % 6 == 0) && (y % 8 == 4);
                colour = !inside ? std::array<std::uint8_t, 4>{0, 0, 0, 0}
                         : rivet ? std::array<std::uint8_t, 4>{150, 140, 120, 255}
                                 : std::array<std::uint8_t, 4>{70, 62, 58, 255};
            }
            std::copy(colour.begin(), colour.end(), p);
        }
    }
    return rgba;
}

pondrel::demo::GltfMesh lanternMesh()
{
    pondrel::demo::GltfMesh mesh;
    mesh.nodeName = "Lantern";
    mesh.texture = "lantern.png";
    const float h = 0.12f, top = 0.30f, apex = 0.42f;
    auto addVertex = [&](std::array<float, 3> p, std::array<float, 3> n, std::array<float, 2> uv) {
        mesh.positions.push_back(p);
        mesh.normals.push_back(n);
        mesh.texCoords.push_back(uv);
        return static_cast<std::uint16_t>(mesh.positions.size() - 1);
    };
    // The four sides, each a quad of its own with the panes' half of the picture; glTF's front is +z.
    const std::array<std::array<float, 3>, 4> normals = {{{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}}};
    for (const auto& n : normals) {
        const std::array<float, 3> right = {n[2], 0, -n[0]};  // to the right, seen from outside
        const std::array<std::uint16_t, 4> corner = {
            addVertex({h * n[0] - h * right[0], 0, h * n[2] - h * right[2]}, n, {0.0f, 1.0f}),
            addVertex({h * n[0] + h * right[0], 0, h * n[2] + h * right[2]}, n, {0.5f, 1.0f}),
            addVertex({h * n[0] + h * right[0], top, h * n[2] + h * right[2]}, n, {0.5f, 0.0f}),
            addVertex({h * n[0] - h * right[0], top, h * n[2] - h * right[2]}, n, {0.0f, 0.0f})};
        mesh.indices.insert(mesh.indices.end(), {corner[0], corner[1], corner[2], corner[0], corner[2], corner[3]});
        // Its face of the roof: from the side's top edge up to the apex.
        const float slope = 1.0f / std::sqrt(1.0f + (apex - top) * (apex - top) / (h * h));
        const std::array<float, 3> up = {n[0] * slope, std::sqrt(1 - slope * slope), n[2] * slope};
        const std::uint16_t a = addVertex({h * n[0] - h * right[0], top, h * n[2] - h * right[2]}, up, {0.5f, 1.0f});
        const std::uint16_t b = addVertex({h * n[0] + h * right[0], top, h * n[2] + h * right[2]}, up, {1.0f, 1.0f});
        const std::uint16_t c = addVertex({0, apex, 0}, up, {0.75f, 0.0f});
        mesh.indices.insert(mesh.indices.end(), {a, b, c});
    }
    // The bottom, with the roof's metal.
    const std::array<std::uint16_t, 4> bottom = {addVertex({-h, 0, -h}, {0, -1, 0}, {0.6f, 0.9f}),
                                                 addVertex({h, 0, -h}, {0, -1, 0}, {0.9f, 0.9f}),
                                                 addVertex({h, 0, h}, {0, -1, 0}, {0.9f, 0.6f}),
                                                 addVertex({-h, 0, h}, {0, -1, 0}, {0.6f, 0.6f})};
    mesh.indices.insert(mesh.indices.end(), {bottom[0], bottom[1], bottom[2], bottom[0], bottom[2], bottom[3]});
    return mesh;
}

bool writeLantern(const std::filesystem::path& folder)
{
    const std::vector<std::uint8_t> png = pondrel::demo::pngFile(64, 64, lanternPicture());
    std::ofstream out(folder / "lantern.png", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out || !pondrel::demo::writeGltf(folder, "lantern", lanternMesh())) {
        std::fprintf(stderr, "pondrel_make_models: cannot write the lantern into '%s'\n", folder.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pondrel_make_models FOLDER\n");
        return 2;
    }
    const std::unique_ptr<Lib3dsFile, FileFree> file(lib3ds_file_new());
    Lib3dsMaterial* wood = lib3ds_material_new();
    std::snprintf(wood->name, sizeof wood->name, "%s", "Wood");
    std::snprintf(wood->texture1_map.name, sizeof wood->texture1_map.name, "%s", "BARREL.BMP");
    lib3ds_file_insert_material(file.get(), wood);
    addBarrelMesh(*file);
    Lib3dsNode* node = lib3ds_node_new_object();
    std::snprintf(node->name, sizeof node->name, "%s", "BARREL");
    node->node_id = 0;
    node->parent_id = LIB3DS_NO_PARENT;
    lib3ds_file_insert_node(file.get(), node);

    const std::filesystem::path path = std::filesystem::path(argv[1]) / "barrel.3ds";
    if (lib3ds_file_save(file.get(), path.c_str()) != LIB3DS_TRUE) {
        std::fprintf(stderr, "pondrel_make_models: cannot write '%s'\n", path.c_str());
        return 1;
    }
    return writeTextures(argv[1]) && writeLantern(argv[1]) ? 0 : 1;
}
