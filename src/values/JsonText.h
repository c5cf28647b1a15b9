#pragma once
// Names in level files are byte strings. For JSON, a name that is valid UTF-8 stays as it is;
// any other is read as Windows-1252, the game's own code page, so that printing never fails.

#include <string>
#include <string_view>

namespace pondrel {

bool isValidUtf8(std::string_view bytes);
std::string windows1252ToUtf8(std::string_view bytes);
std::string jsonText(std::string_view bytes);

}  // namespace pondrel
