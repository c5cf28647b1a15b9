#include "textures/TextureId.h"

#include <zlib.h>

#include <bit>
#include <string>

namespace pondrel {
namespace {

std::string identifierText(std::string_view name, std::string_view bumpName)
{
    std::string text;
    text.reserve(name.size() + bumpName.size());
    text.append(name).append(bumpName);
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '\\')
            c = '/';
    }
    return text;
}

}  // namespace

std::uint32_t TextureId(float diffuse, std::string_view name, std::string_view bumpName)
{
    const std::string text = identifierText(name, bumpName);
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(diffuse);
    const Bytef factor[4] = {static_cast<Bytef>(bits), static_cast<Bytef>(bits >> 8), static_cast<Bytef>(bits >> 16),
                             static_cast<Bytef>(bits >> 24)};
    uLong crc = crc32(0L, Z_NULL, 0);
    // Texture names are short; crc32_z takes a length of any size all the same.
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(text.data()), text.size());
    crc = crc32_z(crc, factor, sizeof factor);
    return static_cast<std::uint32_t>(crc);
}

}  // namespace pondrel
