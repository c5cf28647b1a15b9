#include "level/SceneCheck.h"

#include <vector>

#include "level/SceneFormat.h"

namespace pondrel {
namespace {

bool holdsZero(const std::string& text) { return text.find('\0') != std::string::npos; }

// A name-table entry holds at most 255 bytes and its terminating zero.
bool tooLong(const std::string& name) { return name.size() + 1 > kMaxNameLength; }
std::string tooLongProblem(const std::string& name)
{
    return "the name '" + name.substr(0, 40) + "...' is longer than 255 bytes";
}

// A printable form of a name that holds a zero byte: the part before it.
std::string shown(const std::string& name) { return name.substr(0, name.find('\0')); }

Result<> checkValues(const Mesh& mesh)
{
    std::vector<const Value*> pending{mesh.values.get()};
    while (!pending.empty()) {
        const Value* value = pending.back();
        pending.pop_back();
        if (value == nullptr)
            continue;
        if (holdsZero(value->name) || holdsZero(value->text))
            return Error("mesh '" + mesh.name + "': the value '" + shown(value->name) + "' holds a zero byte");
        for (const auto& child : value->children)
            pending.push_back(child.get());
    }
    return {};
}

bool inside(std::int32_t index, std::size_t count) { return index >= 0 && static_cast<std::size_t>(index) < count; }

Result<> checkGeometry(const Mesh& mesh)
{
    // A mesh read from a file is written from the words it was read from, which were checked then
    // (or, when those are what the writer makes, from its parsed data, which the reader checked).
    if (!mesh.rawGeometry.empty())
        return {};
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const Face& face = mesh.faces[f];
        for (int k = 0; k < 3; ++k) {
            const auto corner = static_cast<std::size_t>(k);
            if (!inside(face.position[corner], mesh.positions.size()) ||
                (!mesh.texCoords.empty() && !inside(face.texCoord[corner], mesh.texCoords.size())) ||
                (!mesh.normals.empty() && !inside(face.normal[corner], mesh.normals.size())))
                return Error("mesh '" + mesh.name + "': face " + std::to_string(f) + " uses an index outside the mesh");
        }
    }
    return {};
}

}  // namespace

Result<> checkWritable(const SceneFile& scene)
{
    for (const auto& mesh : scene.meshes) {
        if (holdsZero(mesh->name))
            return Error("the mesh name '" + shown(mesh->name) + "' holds a zero byte");
        if (tooLong(mesh->name))
            return Error(tooLongProblem(mesh->name));
        for (const Material& material : mesh->materials) {
            if (holdsZero(material.colourMap) || holdsZero(material.opacityMap) || holdsZero(material.bumpMap))
                return Error("mesh '" + mesh->name + "': a texture name holds a zero byte");
            for (const std::string* name : {&material.colourMap, &material.opacityMap, &material.bumpMap})
                if (tooLong(*name))
                    return Error(tooLongProblem(*name));
        }
        if (Result<> checked = checkValues(*mesh); !checked)
            return checked;
        if (Result<> checked = checkGeometry(*mesh); !checked)
            return checked;
    }
    for (const auto& instance : scene.instances) {
        if (holdsZero(instance->name))
            return Error("the instance name '" + shown(instance->name) + "' holds a zero byte");
        if (tooLong(instance->name))
            return Error(tooLongProblem(instance->name));
    }
    return {};
}

}  // namespace pondrel
