#include "platform/FileBytes.h"

#include <cstdio>
#include <memory>
#include <system_error>

#include "platform/FileSystem.h"

namespace pondrel {

template <class Bytes>
std::optional<Bytes> readFileBytes(const std::filesystem::path& path, std::uint64_t maxBytes, bool* tooLarge)
{
    const auto refuseAsTooLarge = [tooLarge] {
        if (tooLarge != nullptr)
            *tooLarge = true;
        return std::nullopt;
    };
    if (tooLarge != nullptr)
        *tooLarge = false;
    const std::filesystem::path resolved = resolveCase(path);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(resolved, error);
    if (!error && size > maxBytes)
        return refuseAsTooLarge();
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(resolved.c_str(), "rb"), &std::fclose);
    if (file == nullptr)
        return std::nullopt;
    // Straight into the buffer at the size the file has, then whatever it grew by meanwhile.
    Bytes bytes;
    if (!error && size > 0) {
        bytes.resize(size);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    }
    typename Bytes::value_type block[65536];
    while (!std::ferror(file.get()) && !std::feof(file.get())) {
        const std::size_t got = std::fread(block, 1, sizeof block, file.get());
        if (got > maxBytes - bytes.size())
            return refuseAsTooLarge();
        bytes.insert(bytes.end(), block, block + got);
    }
    if (std::ferror(file.get()))
        return std::nullopt;
    return bytes;
}

template std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path&, std::uint64_t, bool*);
template std::optional<std::string> readFileBytes(const std::filesystem::path&, std::uint64_t, bool*);

}  // namespace pondrel
