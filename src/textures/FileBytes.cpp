#include "textures/FileBytes.h"

#include <cstdio>
#include <memory>

#include "platform/FileSystem.h"

namespace pondrel {

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(resolveCase(path).c_str(), "rb"),
                                                                 &std::fclose);
    if (file == nullptr)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < sizeof chunk)
            break;
    }
    // A directory opens but cannot be read: it counts as a file that cannot be opened.
    if (std::ferror(file.get()))
        return std::nullopt;
    return bytes;
}

}  // namespace pondrel
