// Fuzzes the expansion of SZDD-compressed scene files (libmspack behind our own memory-bound
// system) and the scene reader on what it expands to. Any input may be refused; none may crash,
// leak, hang or expand past what its header may claim.

#include <vector>

#include "level/SceneReader.h"
#include "platform/ExpandedFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> compressed(data, data + size);
    std::vector<std::uint8_t> expanded;
    if (!pondrel::expandSzdd(compressed, expanded, nullptr, 1u << 24))
        return 0;
    pondrel::SceneFile scene;
    pondrel::readSceneBytes(scene, expanded.data(), expanded.size(), nullptr);
    return 0;
}
