#pragma once
// What the streams of the reading child processes share (ThreeDsStream.h for 3DS files,
// ModelStream.h for the files Assimp reads): records of a kind byte, a 32-bit length and that many
// bytes; names of a 16-bit length and their bytes; vectors of three floats. Little-endian, read
// with every length checked against the bytes left.

#include <algorithm>
#include <cstdint>
#include <string>

#include "level/SceneFile.h"
#include "platform/ByteIO.h"

namespace pondrel::records {

inline constexpr std::size_t kHeaderBytes = 5;

// Writes the kind and a length to be filled in by `end`; returns where the length is.
inline std::size_t begin(ByteWriter& out, std::uint8_t kind)
{
    out.u8(kind);
    const std::size_t at = out.size();
    out.u32(0);
    return at;
}

inline void end(ByteWriter& out, std::size_t lengthAt)
{
    out.patchU32(lengthAt, static_cast<std::uint32_t>(out.size() - lengthAt - 4));
}

// A name cut to `maxLength` bytes.
inline void putName(ByteWriter& out, const std::string& name, std::size_t maxLength)
{
    const std::size_t length = std::min(name.size(), maxLength);
    out.u16(static_cast<std::uint16_t>(length));
    out.raw({reinterpret_cast<const std::uint8_t*>(name.data()), length});
}

// False when the name is longer than `maxLength` or runs past the bytes left.
inline bool getName(ByteReader& in, std::string& name, std::size_t maxLength)
{
    const std::uint16_t length = in.u16();
    if (in.overrun() || length > maxLength || in.remaining() < length)
        return false;
    const auto bytes = in.take(length);
    name.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
}

inline void putVec3(ByteWriter& out, const Vec3& v)
{
    out.f32(v.x);
    out.f32(v.y);
    out.f32(v.z);
}

inline Vec3 getVec3(ByteReader& in)
{
    Vec3 v;
    v.x = in.f32();
    v.y = in.f32();
    v.z = in.f32();
    return v;
}

}  // namespace pondrel::records
