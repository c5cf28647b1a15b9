#pragma once
// A file the program wrote, read back by Assimp as any other program would read it: its nodes
// (names, parents, extras), the triangles each node shows where it shows them (the file's own
// coordinates, texture coordinates as Assimp gives them: (0, 0) at the bottom left), its
// materials' textures and the pictures it carries.

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <map>
#include <string>
#include <vector>

#include "support/WorldTriangles.h"

namespace pondrel::test {

struct ReadNode {
    std::string name;
    std::string parent;
    std::string extrasMesh;  // the "mesh" of its extras, "" for none
    std::vector<WorldTriangle> triangles;
};

struct ReadBack {
    std::string error;  // Assimp's words when it could not read the file
    std::vector<ReadNode> nodes;
    std::size_t meshes = 0;
    std::size_t triangles = 0;  // shown by all the nodes together
    std::vector<std::string> textureOfMaterial;  // the base colour or diffuse texture's name, per material
    std::map<std::string, std::vector<std::uint8_t>> pictures;  // the pictures it carries, by name
};

inline void readNodes(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parentWorld, const std::string& parent,
                      ReadBack& out)
{
    const aiMatrix4x4 world = parentWorld * node.mTransformation;
    ReadNode read;
    read.name = node.mName.C_Str();
    read.parent = parent;
    aiString mesh;
    if (node.mMetaData != nullptr && node.mMetaData->Get("mesh", mesh))
        read.extrasMesh = mesh.C_Str();
    for (unsigned m = 0; m < node.mNumMeshes; ++m) {
        const aiMesh& shown = *scene.mMeshes[node.mMeshes[m]];
        for (unsigned f = 0; f < shown.mNumFaces; ++f) {
            const aiFace& face = shown.mFaces[f];
            if (face.mNumIndices != 3)
                continue;
            WorldTriangle triangle;
            for (int k = 0; k < 3; ++k) {
                const aiVector3D p = world * shown.mVertices[face.mIndices[k]];
                triangle[k].position = {p.x, p.y, p.z};
                if (shown.HasTextureCoords(0))
                    triangle[k].texCoord = {shown.mTextureCoords[0][face.mIndices[k]].x, shown.mTextureCoords[0][face.mIndices[k]].y};
            }
            read.triangles.push_back(triangle);
        }
    }
    out.triangles += read.triangles.size();
    out.nodes.push_back(read);
    for (unsigned c = 0; c < node.mNumChildren; ++c)
        readNodes(scene, *node.mChildren[c], world, read.name, out);
}

inline ReadBack readBack(const std::string& path)
{
    ReadBack out;
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
    if (scene == nullptr) {
        out.error = importer.GetErrorString();
        return out;
    }
    out.meshes = scene->mNumMeshes;
    readNodes(*scene, *scene->mRootNode, aiMatrix4x4(), "", out);
    for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
        aiString texture;
        if (scene->mMaterials[m]->GetTexture(aiTextureType_DIFFUSE, 0, &texture) != AI_SUCCESS)
            scene->mMaterials[m]->GetTexture(aiTextureType_BASE_COLOR, 0, &texture);
        std::string name = texture.C_Str();
        if (const aiTexture* embedded = scene->GetEmbeddedTexture(texture.C_Str()))
            name = embedded->mFilename.C_Str();
        out.textureOfMaterial.push_back(name);
    }
    for (unsigned t = 0; t < scene->mNumTextures; ++t) {
        const aiTexture& texture = *scene->mTextures[t];
        if (texture.mHeight == 0) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(texture.pcData);
            out.pictures[texture.mFilename.C_Str()] = std::vector<std::uint8_t>(bytes, bytes + texture.mWidth);
        }
    }
    return out;
}

inline const ReadNode* nodeNamed(const ReadBack& read, const std::string& name)
{
    for (const ReadNode& node : read.nodes)
        if (node.name == name)
            return &node;
    return nullptr;
}

}  // namespace pondrel::test
