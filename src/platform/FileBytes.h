#pragma once
// The whole of a file in memory: the bytes of a binary file, to be parsed with a ByteReader whose
// every read is checked against the bytes that are really there, or the text of a text file.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace pondrel {

inline constexpr std::uint64_t kAnyFileSize = std::numeric_limits<std::uint64_t>::max();

// The file's bytes as they are, or nothing when it cannot be opened or read, is no regular file
// (a folder, a named pipe or a device: refused at once, never waited on), is a symbolic link
// while `links` refuses them, or holds more than `maxBytes`; in that last case `*tooLarge` (when
// given) is set, also when the file grows past `maxBytes` while it is read. The path is resolved
// without regard to letter case. Memory grows with what the file holds, never with a size it
// claims. `Bytes` is std::vector<std::uint8_t> (binary files) or std::string (text files).
template <class Bytes = std::vector<std::uint8_t>>
std::optional<Bytes> readFileBytes(const std::filesystem::path& path, std::uint64_t maxBytes = kAnyFileSize,
                                   bool* tooLarge = nullptr, Links links = Links::Follow);

// The first `count` bytes of a regular file (fewer when it is shorter), or nothing when it is no
// regular file that can be read.
std::optional<std::vector<std::uint8_t>> readFileStart(const std::filesystem::path& path, std::size_t count);

extern template std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path&, std::uint64_t,
                                                                       bool*, Links);
extern template std::optional<std::string> readFileBytes(const std::filesystem::path&, std::uint64_t, bool*, Links);

}  // namespace pondrel
