// Writes the 3DS sample model of examples/models:   pondrel_make_models FOLDER
// barrel.3ds is written with lib3ds' own writer: one mesh "BARREL", a twelve-sided barrel of
// 2 x 2 x 3 units standing on its base, textured with "BARREL.BMP", and one object node that
// places it. Its companions barrel.names.txt and barrel.values.txt are kept beside it by hand.
// The textures the sample models name (crate.bmp, bark.bmp and, through the barrel's names file,
// "Barrel wood.bmp") are drawn as the demo level's are, so the samples import with their textures.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <fstream>
#include <numbers>
#include <string>

#include "DemoBitmaps.h"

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
    return writeTextures(argv[1]) ? 0 : 1;
}
