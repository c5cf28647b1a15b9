#pragma once
// The whole of a small binary file in memory, so that its format can be parsed with a ByteReader
// whose every read is checked against the bytes that are really there.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace pondrel {

// The file's bytes, or nothing when it cannot be opened or read. The path is resolved without
// regard to letter case. Memory grows with what the file holds, never with a size it claims.
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path);

}  // namespace pondrel
