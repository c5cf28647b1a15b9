#pragma once
// The one builder of test bytes: binary files (scene containers, texture indexes, bitmaps, 3DS
// chunks) written out field by field, little-endian, so that a reader is checked against the
// format itself and not against the program's own writer or byte reader.

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace pondrel::test {

class Bytes {
public:
    Bytes& u8(std::uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    Bytes& u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8)); }
    Bytes& u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            u8(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
    Bytes& vec3(float x, float y, float z) { return f32(x).f32(y).f32(z); }
    Bytes& zeros(std::size_t n)
    {
        data.insert(data.end(), n, 0);
        return *this;
    }
    Bytes& text(const std::string& s)
    {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& cstring(const std::string& s) { return text(s).u8(0); }
    Bytes& raw(const std::vector<std::uint8_t>& bytes)
    {
        data.insert(data.end(), bytes.begin(), bytes.end());
        return *this;
    }

    std::vector<std::uint8_t> data;
};

// Overwrites a word of bytes already built, to spoil or complete them.
inline void patchU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// The word at `at` of bytes already built.
inline std::uint32_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 4; i-- > 0;)
        v = (v << 8) | bytes.at(at + i);
    return v;
}

inline void patchU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value)
{
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace pondrel::test
