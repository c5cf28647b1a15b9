// Fuzzes the reading of models through Assimp (glTF, OBJ, FBX, Collada and whatever else Assimp
// tells from the bytes) and what the import makes of them. Any file may be refused; what the
// reader takes out must come back whole through the records its child process sends, and the
// meshes made of it must stay within the game's limits with every index in its list.
//
// Assimp runs in this process here, not in the child process of the program: a crash in a child
// would be reported as an unreadable file and hide the fault from the fuzzer. Assimp itself is not
// built with the sanitizers, but every array it hands over is read by the conversion.

#include <cstdint>
#include <cstdio>
#include <span>

#include "FuzzUserInterface.h"
#include "import/AssimpModel.h"
#include "import/AssimpReader.h"
#include "import/MeshParts.h"
#include "import/ModelStream.h"
#include "platform/MessageLog.h"

namespace {

[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    __builtin_trap();
}

bool inRange(const pondrel::Mesh& mesh)
{
    for (const pondrel::Face& face : mesh.faces)
        for (int k = 0; k < 3; ++k)
            if (face.position[k] < 0 || static_cast<std::size_t>(face.position[k]) >= mesh.positions.size() ||
                face.normal[k] < 0 || static_cast<std::size_t>(face.normal[k]) >= mesh.normals.size() ||
                face.texCoord[k] < 0 || static_cast<std::size_t>(face.texCoord[k]) >= mesh.texCoords.size())
                return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const pondrel::ModelContent content = pondrel::readAssimpBytes(std::span(data, size), "fuzz");
    pondrel::ByteWriter out;
    pondrel::writeModelContent(out, content);
    std::optional<pondrel::ModelContent> back = pondrel::readModelContent(out.bytes());
    if (!back || back->meshes.size() != content.meshes.size() || back->placements.size() != content.placements.size())
        fault("the reader made content that its own stream refuses");
    pondrel::fuzz::FuzzUserInterface ui;
    pondrel::MessageLog log(ui);
    std::size_t meshes = 0;
    pondrel::deliverModelContent(
        *back, "fuzz.model",
        [&](std::unique_ptr<pondrel::Mesh> mesh, const std::string&) {
            ++meshes;
            if (mesh->positions.size() > pondrel::kMaxMeshVertices || mesh->faces.size() > pondrel::kMaxMeshTriangles ||
                mesh->faces.empty() || !inRange(*mesh))
                fault("a mesh was made beyond the game's limits or with an index outside its lists");
        },
        [](std::unique_ptr<pondrel::Instance>, const std::string&, const std::string&) -> pondrel::Mesh* {
            return nullptr;
        },
        [](const std::string&, std::vector<std::uint8_t>) {}, log);
    (void)meshes;
    return 0;
}
