#pragma once
// The settings file in the private-profile text format:
//   ; a comment
//   [Section]
//   Key=value
// Section and key names match without regard to letter case. Writing a key changes only its own
// line (or adds one) and keeps every other line, comments included; the file is replaced whole,
// so an interrupted write never leaves half a settings file. Structured records are stored as
// their bytes in hex followed by a one-byte checksum (the sum of the bytes), so that a damaged
// record reads as absent.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pondrel {

class ProfileFile {
public:
    explicit ProfileFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    // The key's text, with surrounding blanks (and one pair of surrounding double quotes)
    // removed, cut to `maxLength` characters; `defaultValue` when the key is absent.
    std::string getString(const std::string& section, const std::string& key, const std::string& defaultValue,
                          std::size_t maxLength = 260) const;
    // The key's leading decimal integer (0 when it does not start with one); `defaultValue` when
    // the key is absent.
    int getInt(const std::string& section, const std::string& key, int defaultValue) const;
    // False, and the file unchanged, when it cannot be written or the value holds a line break
    // (which would end its line and start keys or sections of its own).
    bool writeString(const std::string& section, const std::string& key, const std::string& value);

    std::optional<std::vector<std::uint8_t>> getStruct(const std::string& section, const std::string& key,
                                                       std::size_t size) const;
    bool writeStruct(const std::string& section, const std::string& key, const std::vector<std::uint8_t>& bytes);

private:
    std::optional<std::string> rawValue(const std::string& section, const std::string& key) const;
    std::vector<std::string> lines() const;

    std::filesystem::path path_;
};

}  // namespace pondrel
