#pragma once
// The level an action works on: its name and the paths of its files, derived from the scene file
// the user chose. It lives for one action.

#include <string>

namespace pondrel {

struct Level {
    std::string name;  // lower case
    std::string scnPath;
    std::string grfPath;
    std::string pidPath;
    std::string swpPath;  // "" when none was found
    std::string spzPath;  // "" when the level has none
    std::string wtdPath;  // set by the rename only
};

}  // namespace pondrel
