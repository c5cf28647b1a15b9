#pragma once
// 3DS files made in the test itself: whole files written by lib3ds' own writer (lib3ds_file_save)
// from objects built here, and tiny malformed files built chunk by chunk with the test byte
// builder. Tests that include this link lib3ds.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include "support/Bytes.h"

namespace pondrel::test {

// ---- files written by lib3ds ----

struct Lib3dsFileFree {
    void operator()(Lib3dsFile* file) const { lib3ds_file_free(file); }
};
using OwnedLib3dsFile = std::unique_ptr<Lib3dsFile, Lib3dsFileFree>;

inline OwnedLib3dsFile newLib3dsFile() { return OwnedLib3dsFile(lib3ds_file_new()); }

struct FaceSpec {
    std::array<Lib3dsWord, 3> points{};
    std::string material;
    Lib3dsDword smoothing = 0;
};

// A mesh with the given points (as the file stores them: world coordinates) and faces.
inline Lib3dsMesh* addMesh(Lib3dsFile& file, const char* name, const std::vector<std::array<float, 3>>& points,
                           const std::vector<FaceSpec>& faces)
{
    Lib3dsMesh* mesh = lib3ds_mesh_new(name);
    lib3ds_mesh_new_point_list(mesh, static_cast<Lib3dsDword>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        std::memcpy(mesh->pointL[i].pos, points[i].data(), sizeof(float) * 3);
    if (!faces.empty()) {
        lib3ds_mesh_new_face_list(mesh, static_cast<Lib3dsDword>(faces.size()));
        for (std::size_t i = 0; i < faces.size(); ++i) {
            std::memcpy(mesh->faceL[i].points, faces[i].points.data(), sizeof(Lib3dsWord) * 3);
            std::snprintf(mesh->faceL[i].material, sizeof mesh->faceL[i].material, "%s", faces[i].material.c_str());
            mesh->faceL[i].smoothing = faces[i].smoothing;
        }
    }
    lib3ds_file_insert_mesh(&file, mesh);
    return mesh;
}

inline void setTexels(Lib3dsMesh& mesh, const std::vector<std::array<float, 2>>& texels)
{
    lib3ds_mesh_new_texel_list(&mesh, static_cast<Lib3dsDword>(texels.size()));
    for (std::size_t i = 0; i < texels.size(); ++i) {
        mesh.texelL[i][0] = texels[i][0];
        mesh.texelL[i][1] = texels[i][1];
    }
}

inline void addMaterial(Lib3dsFile& file, const char* name, const char* texture, const char* opacity = "",
                        const char* bump = "")
{
    Lib3dsMaterial* material = lib3ds_material_new();
    std::snprintf(material->name, sizeof material->name, "%s", name);
    std::snprintf(material->texture1_map.name, sizeof material->texture1_map.name, "%s", texture);
    std::snprintf(material->opacity_map.name, sizeof material->opacity_map.name, "%s", opacity);
    std::snprintf(material->bump_map.name, sizeof material->bump_map.name, "%s", bump);
    lib3ds_file_insert_material(&file, material);
}

// An object node; `parent` is the id of its parent node or LIB3DS_NO_PARENT.
inline Lib3dsNode* addObjectNode(Lib3dsFile& file, const char* name, Lib3dsWord id,
                                 Lib3dsWord parent = LIB3DS_NO_PARENT)
{
    Lib3dsNode* node = lib3ds_node_new_object();
    std::snprintf(node->name, sizeof node->name, "%s", name);
    node->node_id = id;
    node->parent_id = parent;
    lib3ds_file_insert_node(&file, node);
    return node;
}

// Keys at frame 0.
inline void setPosition(Lib3dsNode& node, float x, float y, float z)
{
    Lib3dsLin3Key* key = lib3ds_lin3_key_new();
    key->value[0] = x, key->value[1] = y, key->value[2] = z;
    lib3ds_lin3_track_insert(&node.data.object.pos_track, key);
}

inline void setScale(Lib3dsNode& node, float x, float y, float z)
{
    Lib3dsLin3Key* key = lib3ds_lin3_key_new();
    key->value[0] = x, key->value[1] = y, key->value[2] = z;
    lib3ds_lin3_track_insert(&node.data.object.scl_track, key);
}

inline void setRotation(Lib3dsNode& node, float angle, float x, float y, float z)
{
    Lib3dsQuatKey* key = lib3ds_quat_key_new();
    key->angle = angle;
    key->axis[0] = x, key->axis[1] = y, key->axis[2] = z;
    lib3ds_quat_track_insert(&node.data.object.rot_track, key);
}

inline bool save(Lib3dsFile& file, const std::filesystem::path& path)
{
    return lib3ds_file_save(&file, path.c_str()) == LIB3DS_TRUE;
}

// ---- files built byte by byte ----

// Chunks written in order; `open` starts a chunk whose length is filled in by `close`.
class ChunkWriter {
public:
    ChunkWriter& open(std::uint16_t id)
    {
        open_.push_back(out_.data.size());
        out_.u16(id).u32(0);
        return *this;
    }
    ChunkWriter& close()
    {
        const std::size_t at = open_.back();
        open_.pop_back();
        patchU32(out_.data, at + 2, static_cast<std::uint32_t>(out_.data.size() - at));
        return *this;
    }
    // A chunk with the given length word, whatever it holds.
    ChunkWriter& header(std::uint16_t id, std::uint32_t length)
    {
        out_.u16(id).u32(length);
        return *this;
    }
    ChunkWriter& u8(std::uint8_t v) { return out_.u8(v), *this; }
    ChunkWriter& u16(std::uint16_t v) { return out_.u16(v), *this; }
    ChunkWriter& u32(std::uint32_t v) { return out_.u32(v), *this; }
    ChunkWriter& f32(float v) { return out_.f32(v), *this; }
    ChunkWriter& zeros(std::size_t n) { return out_.zeros(n), *this; }
    ChunkWriter& name(const std::string& text) { return out_.cstring(text), *this; }
    std::size_t size() const { return out_.data.size(); }
    // Closes what is still open.
    std::vector<std::uint8_t> bytes()
    {
        while (!open_.empty())
            close();
        return out_.data;
    }

private:
    Bytes out_;
    std::vector<std::size_t> open_;
};

}  // namespace pondrel::test
