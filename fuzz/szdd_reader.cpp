// Fuzzes the expansion of SZDD-compressed scene files (libmspack behind our own memory-bound
// system) and the scene reader on what it expands to. Any input may be refused; none may crash,
// leak, hang or expand past what its header may claim.

#include <vector>

#include "level/SceneReader.h"
#include "platform/ExpandedFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> compressed(data, data + size);
    const pondrel::Result<std::vector<std::uint8_t>> expanded = pondrel::expandSzdd(compressed, 1u << 24);
    if (!expanded)
        return 0;
    pondrel::SceneFile scene;
    (void)pondrel::readSceneBytes(scene, expanded->data(), expanded->size());
    return 0;
}
