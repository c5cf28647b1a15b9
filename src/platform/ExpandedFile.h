#pragma once
// Expanded-file reading: a file in the Microsoft compress format (SZDD) is presented as its
// expanded contents, any other file as it is. Open, read, seek and close, as the level readers
// need them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace pondrel {

enum class SeekOrigin { Start, Current };

class ExpandedFile {
public:
    // The open file, or why it cannot be opened or its compressed contents cannot be expanded.
    static Result<std::unique_ptr<ExpandedFile>> open(const std::filesystem::path& path);

    ~ExpandedFile();
    ExpandedFile(const ExpandedFile&) = delete;
    ExpandedFile& operator=(const ExpandedFile&) = delete;

    // Bytes read (fewer than asked at the end), or -1 on an error.
    std::int64_t read(void* buffer, std::size_t count);
    // The new position, or -1 when it would be negative or the seek failed.
    std::int64_t seek(std::int64_t offset, SeekOrigin origin);
    std::int64_t position() const { return position_; }
    // Length of the contents as presented (expanded for SZDD files).
    std::int64_t length() const { return length_; }
    bool isCompressed() const { return file_ == nullptr; }

private:
    ExpandedFile() = default;

    std::FILE* file_ = nullptr;            // a plain file, read through the C library
    std::vector<std::uint8_t> expanded_;   // an SZDD file, expanded into memory at open
    std::int64_t length_ = 0;
    std::int64_t position_ = 0;
};

// Expands SZDD data held in memory. Refuses data that is not SZDD, that claims a length larger
// than its body could possibly expand to or than `maxLength`, and data whose body expands to a
// length other than the one in its header (a truncated file).
Result<std::vector<std::uint8_t>> expandSzdd(const std::vector<std::uint8_t>& compressed, std::uint64_t maxLength);

bool isSzdd(const std::uint8_t* data, std::size_t size);

}  // namespace pondrel
