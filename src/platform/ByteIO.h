#pragma once
// Little-endian reading and writing of binary files (levels, texture files, 3DS files, compressed
// file headers, settings records): the one place where bytes become numbers. Every read is checked against the
// bytes that are left: a read past the end yields zero, moves nothing and marks the reader as
// overrun, so a short record can never reach into the bytes after it.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pondrel {

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const std::uint8_t> bytes, std::size_t baseOffset = 0)
        : bytes_(bytes), base_(baseOffset) {}

    std::size_t size() const { return bytes_.size(); }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }
    // Offset of the current position in the file the bytes came from, for messages.
    std::size_t fileOffset() const { return base_ + pos_; }
    bool overrun() const { return overrun_; }

    bool seek(std::size_t p)
    {
        if (p > bytes_.size()) {
            overrun_ = true;
            return false;
        }
        pos_ = p;
        return true;
    }
    bool skip(std::size_t n)
    {
        if (n > remaining()) {
            overrun_ = true;
            return false;
        }
        pos_ += n;
        return true;
    }
    // True when `count` records of `recordSize` bytes fit in what is left; used before any loop
    // or allocation whose length comes from the file.
    bool fits(std::uint64_t count, std::uint64_t recordSize) const
    {
        return recordSize == 0 || count <= remaining() / recordSize;
    }

    std::uint8_t u8()
    {
        if (remaining() < 1) {
            overrun_ = true;
            return 0;
        }
        return bytes_[pos_++];
    }
    std::uint16_t u16()
    {
        if (remaining() < 2) {
            overrun_ = true;
            return 0;
        }
        const std::uint16_t v = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    std::uint32_t u32()
    {
        if (remaining() < 4) {
            overrun_ = true;
            return 0;
        }
        const std::uint8_t* p = bytes_.data() + pos_;
        pos_ += 4;
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }

    // Bytes up to the next zero byte, which is consumed. Without a zero byte the rest is taken
    // and the reader is marked overrun.
    std::string cstring()
    {
        const std::uint8_t* start = bytes_.data() + pos_;
        const void* zero = std::memchr(start, 0, remaining());
        if (zero == nullptr) {
            std::string text(reinterpret_cast<const char*>(start), remaining());
            pos_ = bytes_.size();
            overrun_ = true;
            return text;
        }
        const std::size_t length = static_cast<const std::uint8_t*>(zero) - start;
        std::string text(reinterpret_cast<const char*>(start), length);
        pos_ += length + 1;
        return text;
    }

    std::span<const std::uint8_t> take(std::size_t n)
    {
        if (n > remaining()) {
            overrun_ = true;
            return {};
        }
        auto part = bytes_.subspan(pos_, n);
        pos_ += n;
        return part;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t base_ = 0;
    std::size_t pos_ = 0;
    bool overrun_ = false;
};

class ByteWriter {
public:
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    void clear() { bytes_.clear(); }
    void reserve(std::size_t n) { bytes_.reserve(n); }

    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v)
    {
        bytes_.push_back(static_cast<std::uint8_t>(v));
        bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v)
    {
        const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
        bytes_.insert(bytes_.end(), b, b + 4);
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void cstring(std::string_view text)
    {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        bytes_.push_back(0);
    }
    void raw(std::span<const std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    void patchU32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace pondrel
