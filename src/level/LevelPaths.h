#pragma once
// Paths of a level's files. The game keeps a level as files named after it in one folder; the
// program lower-cases directories and level names as the game does.

#include <string>

#include "platform/Result.h"
#include <utility>

namespace pondrel {

// Splits after the last "\" or "/"; the directory keeps the separator.
std::pair<std::string, std::string> splitPath(const std::string& path);
// The directory part with its final separator, in lower case.
std::string directoryOf(const std::string& path);
// Whether a level name taken from a file name is lower-cased (as the program names levels) or
// kept as written (to compare the names of a level's files with the name it was chosen by).
enum class LetterCase { Lower, AsWritten };
// The file name cut at its last "-" (or, without one, its last "."), in lower case unless asked:
// "Beach-Test.SCN" gives "beach", "Jungle1.scn" gives "jungle1"; kept as written, "Beach".
std::string levelNameOf(const std::string& path, LetterCase letterCase = LetterCase::Lower);
// The file name part of a name: what follows its last "\" or "/"; a name with neither is its
// own file name part.
std::string fileNamePart(const std::string& name);
// `path` with its file name (without the extension) replaced by `stem`; directory and extension
// stay. An empty path stays empty.
std::string replaceFileName(const std::string& path, const std::string& stem);

// Whether `name` can stand as a file name of its own in a level's folder on every system the
// game's files travel to: not empty, not "." or "..", no path separator of either kind, none of
// the characters Windows forbids (< > : " | ? * and control characters), no trailing space or
// dot, not a name Windows keeps for a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any
// extension), and at most 255 bytes. When it cannot, the error says what is wrong with it.
Result<> checkPlainFileName(const std::string& name);
inline bool isPlainFileName(const std::string& name) { return checkPlainFileName(name).ok(); }

}  // namespace pondrel
