#pragma once
// Whole text files as the program reads its model companions and text models. The files come
// from a Windows tool chain and were read there in text mode, so a "\r\n" line end is one line
// break here too.

#include <filesystem>
#include <optional>
#include <string>

namespace pondrel {

// The file's bytes with every "\r\n" turned into "\n". Nothing when the file cannot be opened or
// read (a directory, say). The path is looked up without regard to letter case where it does not
// exist as written.
std::optional<std::string> readTextFile(const std::filesystem::path& path);

// Turns every "\r\n" of `text` into "\n" in place; a lone "\r" stays.
void foldLineEnds(std::string& text);

}  // namespace pondrel
