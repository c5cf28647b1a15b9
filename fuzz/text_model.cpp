// Fuzzes the text model reader, both versions (a first line holding "[" chooses the older,
// sectioned one). The model's value file is looked for in a folder that does not exist. Nothing
// may crash, leak or hang, and the scene must hold together: every instance refers to a mesh of
// the scene, and every face index lies within its list (0 for an empty list).

#include <cstdint>
#include <set>
#include <string>

#include "FuzzUserInterface.h"
#include "import/TextModel.h"
#include "platform/MessageLog.h"

namespace {

bool within(std::int32_t index, std::size_t count) { return index >= 0 && static_cast<std::size_t>(index) < (count > 0 ? count : 1); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    pondrel::fuzz::FuzzUserInterface ui;
    pondrel::MessageLog log(ui);
    log.verbose = (size % 2) == 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    const auto scene = pondrel::readTextModelText(std::move(text), "/nonexistent-pondrel-fuzz/model.tpm", log);
    if (!scene)
        __builtin_trap();

    std::set<const pondrel::Mesh*> meshes;
    for (const auto& mesh : scene->meshes) {
        meshes.insert(mesh.get());
        for (const pondrel::Face& face : mesh->faces) {
            for (int i = 0; i < 3; ++i) {
                if (!within(face.position[i], mesh->positions.size()) || !within(face.texCoord[i], mesh->texCoords.size()) ||
                    !within(face.normal[i], mesh->normals.size()))
                    __builtin_trap();
            }
            if (!within(face.material, mesh->materials.size()))
                __builtin_trap();
        }
    }
    for (const auto& instance : scene->instances) {
        if (meshes.count(instance->mesh) != 1)
            __builtin_trap();
    }
    return 0;
}
