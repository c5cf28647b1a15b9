/*
 * Loads a file's bytes and folds its line ends in place; an absent result is passed on untouched.
 */
#include "values/TextFile.h"

#include "platform/FileBytes.h"

namespace pondrel {

void foldLineEnds(std::string& text)
{
    std::size_t cr = text.find('\r');
    if (cr == std::string::npos)
        return;
    std::size_t out = cr;
    for (std::size_t in = cr; in < text.size(); ++in) {
        // Only the "\r" directly before a "\n" is dropped, so "\r\r\n" becomes "\r\n".
        if (text[in] == '\r' && in + 1 < text.size() && text[in + 1] == '\n')
            continue;
        text[out++] = text[in];
    }
    text.resize(out);
}

std::optional<std::string> readTextFile(const std::filesystem::path& path)
{
    std::optional<std::string> text = readFileBytes<std::string>(path);
    if (text)
        foldLineEnds(*text);
    return text;
}

}  // namespace pondrel
