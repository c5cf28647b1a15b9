/*
 * Reduces a material's normalised texture names and its diffuse value to one CRC-32, so that paths
 * differing in letter case or slash direction give the same identifier.
 */
#include "textures/TextureId.h"

#include <zlib.h>

#include <string>

#include "platform/ByteIO.h"

namespace pondrel {
namespace {

// The names are joined without a separator: "ab" with "c" and "a" with "bc" give the same text.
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

std::uint32_t textureIdOf(float diffuse, std::string_view name, std::string_view bumpName)
{
    const std::string text = identifierText(name, bumpName);
    ByteWriter factor;
    factor.f32(diffuse);
    uLong crc = crc32(0L, Z_NULL, 0);
    // Texture names are short; crc32_z takes a length of any size all the same.
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(text.data()), text.size());
    // Passing the running value on makes this one CRC over text and factor together; swapping the
    // two calls would change every identifier.
    crc = crc32_z(crc, factor.bytes().data(), factor.size());
    return static_cast<std::uint32_t>(crc);
}

std::uint32_t materialTextureId(const Mesh& mesh, const Material& material)
{
    const Value* diffuse = findValue(mesh.values.get(), "Diffuse");
    return textureIdOf(diffuse == nullptr ? 1.0f : diffuse->floatValue(), material.colourMap, material.bumpMap);
}

}  // namespace pondrel
