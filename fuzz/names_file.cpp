// Fuzzes the names file reader: every pair it keeps has a key without blanks or line breaks and
// a new name without line breaks, and the two maps agree.

#include <cstdint>
#include <string_view>

#include "platform/FileSystem.h"
#include "values/NamesFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    pondrel::NameMaps maps;
    maps.addPairs(text);
    for (const auto& [key, newName] : maps.nameMap) {
        if (key.empty() || newName.empty() || key.find_first_of(" \t\n") != std::string::npos ||
            newName.find('\n') != std::string::npos)
            __builtin_trap();
        if (maps.findNewName(key) != newName)
            __builtin_trap();
        if (maps.textureNameMap.count(pondrel::toLowerAscii(key)) != 1)
            __builtin_trap();
    }
    if (maps.textureNameMap.size() > maps.nameMap.size())
        __builtin_trap();
    return 0;
}
