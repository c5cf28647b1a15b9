// Writes the seed corpus of fuzz_threeds_file with lib3ds' own writer: small files that reach the
// meshes (points, texels, faces, material groups, smoothing groups, a matrix), the materials, the
// keyframer nodes with their tracks, parents and instance names, cameras and lights. Each stays
// under 4 KB so that the fuzzer mutates it quickly.
//
//   fuzz_make_3ds_seeds DIRECTORY

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

namespace {

struct FileFree {
    void operator()(Lib3dsFile* file) const { lib3ds_file_free(file); }
};
using File = std::unique_ptr<Lib3dsFile, FileFree>;

void name(char* field, std::size_t size, const char* text) { std::snprintf(field, size, "%s", text); }

// A square of two triangles, its corners given texels, the faces in two materials and groups.
Lib3dsMesh* square(Lib3dsFile& file, const char* meshName, float offset)
{
    Lib3dsMesh* mesh = lib3ds_mesh_new(meshName);
    lib3ds_mesh_new_point_list(mesh, 4);
    lib3ds_mesh_new_texel_list(mesh, 4);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        mesh->pointL[i].pos[0] = corners[i][0] * 2 + offset;
        mesh->pointL[i].pos[1] = corners[i][1] * 2;
        mesh->pointL[i].pos[2] = static_cast<float>(i);
        mesh->texelL[i][0] = corners[i][0];
        mesh->texelL[i][1] = corners[i][1];
    }
    lib3ds_mesh_new_face_list(mesh, 2);
    const Lib3dsWord faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int f = 0; f < 2; ++f) {
        std::memcpy(mesh->faceL[f].points, faces[f], sizeof faces[f]);
        name(mesh->faceL[f].material, sizeof mesh->faceL[f].material, f == 0 ? "Wood" : "Default");
        mesh->faceL[f].smoothing = f == 0 ? 1u : 3u;
    }
    mesh->matrix[3][0] = offset;
    lib3ds_file_insert_mesh(&file, mesh);
    return mesh;
}

void material(Lib3dsFile& file, const char* materialName, const char* texture, const char* bump)
{
    Lib3dsMaterial* m = lib3ds_material_new();
    name(m->name, sizeof m->name, materialName);
    name(m->texture1_map.name, sizeof m->texture1_map.name, texture);
    name(m->bump_map.name, sizeof m->bump_map.name, bump);
    lib3ds_file_insert_material(&file, m);
}

Lib3dsNode* objectNode(Lib3dsFile& file, const char* nodeName, Lib3dsWord id, Lib3dsWord parent)
{
    Lib3dsNode* node = lib3ds_node_new_object();
    name(node->name, sizeof node->name, nodeName);
    node->node_id = id;
    node->parent_id = parent;
    Lib3dsLin3Key* pos = lib3ds_lin3_key_new();
    pos->value[0] = 1, pos->value[1] = 2, pos->value[2] = 3;
    lib3ds_lin3_track_insert(&node->data.object.pos_track, pos);
    Lib3dsLin3Key* later = lib3ds_lin3_key_new();
    later->tcb.frame = 10;
    later->tcb.flags = 0x1F;
    later->value[0] = 4;
    lib3ds_lin3_track_insert(&node->data.object.pos_track, later);
    Lib3dsQuatKey* rot = lib3ds_quat_key_new();
    rot->angle = 0.5f;
    rot->axis[2] = 1;
    lib3ds_quat_track_insert(&node->data.object.rot_track, rot);
    Lib3dsLin3Key* scl = lib3ds_lin3_key_new();
    scl->value[0] = scl->value[1] = scl->value[2] = 2;
    lib3ds_lin3_track_insert(&node->data.object.scl_track, scl);
    node->data.object.pivot[1] = 1;
    lib3ds_file_insert_node(&file, node);
    return node;
}

bool save(Lib3dsFile& file, const std::filesystem::path& path)
{
    if (lib3ds_file_save(&file, path.c_str()) == LIB3DS_TRUE)
        return true;
    std::fprintf(stderr, "fuzz_make_3ds_seeds: could not write %s\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_3ds_seeds DIRECTORY\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    bool ok = true;
    {  // One mesh, one material, no keyframer.
        File file(lib3ds_file_new());
        material(*file, "Wood", "wood.bmp", "");
        square(*file, "Board", 0);
        ok = save(*file, dir / "mesh.3ds") && ok;
    }
    {  // Two meshes and their nodes: a parent, a child, a second placement and a dummy.
        File file(lib3ds_file_new());
        material(*file, "Wood", "wood.bmp", "wood_bump.bmp");
        square(*file, "Crate", 0);
        square(*file, "Lid", 5);
        objectNode(*file, "Crate", 0, LIB3DS_NO_PARENT);
        objectNode(*file, "Lid", 1, 0);
        Lib3dsNode* again = objectNode(*file, "Crate", 2, LIB3DS_NO_PARENT);
        name(again->data.object.instance, sizeof again->data.object.instance, "Crate2");
        objectNode(*file, "$$$DUMMY", 3, LIB3DS_NO_PARENT);
        ok = save(*file, dir / "nodes.3ds") && ok;
    }
    {  // A camera and a spotlight beside a mesh.
        File file(lib3ds_file_new());
        square(*file, "Floor", 0);
        Lib3dsCamera* camera = lib3ds_camera_new("Camera01");
        camera->target[2] = 1;
        camera->fov = 45;
        lib3ds_file_insert_camera(file.get(), camera);
        Lib3dsLight* light = lib3ds_light_new("Light01");
        light->spot_light = LIB3DS_TRUE;
        light->hot_spot = 20;
        light->fall_off = 30;
        lib3ds_file_insert_light(file.get(), light);
        ok = save(*file, dir / "camera_light.3ds") && ok;
    }
    return ok ? 0 : 1;
}
