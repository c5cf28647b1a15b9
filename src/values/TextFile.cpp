#include "values/TextFile.h"

#include <cstdio>

#include "platform/FileSystem.h"

namespace pondrel {

void foldLineEnds(std::string& text)
{
    std::size_t cr = text.find('\r');
    if (cr == std::string::npos)
        return;
    std::size_t out = cr;
    for (std::size_t in = cr; in < text.size(); ++in) {
        if (text[in] == '\r' && in + 1 < text.size() && text[in + 1] == '\n')
            continue;
        text[out++] = text[in];
    }
    text.resize(out);
}

std::optional<std::string> readFileAsText(const std::filesystem::path& path)
{
    const std::filesystem::path resolved = resolveCase(path);
    std::FILE* file = std::fopen(resolved.c_str(), "rb");
    if (file == nullptr)
        return std::nullopt;
    // Straight into the string at the size the file has, then whatever it grew by meanwhile.
    std::string text;
    std::error_code error;
    const auto size = std::filesystem::file_size(resolved, error);
    if (!error && size > 0) {
        text.resize(size);
        text.resize(std::fread(text.data(), 1, text.size(), file));
    }
    char buffer[1 << 16];
    bool failed = std::ferror(file) != 0;
    while (!failed && !std::feof(file)) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        text.append(buffer, got);
        failed = std::ferror(file) != 0;
    }
    std::fclose(file);
    if (failed)
        return std::nullopt;
    return text;
}

std::optional<std::string> readTextFile(const std::filesystem::path& path)
{
    std::optional<std::string> text = readFileAsText(path);
    if (text)
        foldLineEnds(*text);
    return text;
}

}  // namespace pondrel
