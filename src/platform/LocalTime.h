#pragma once
// The local time as Pondrel writes it into the small notes it keeps beside a level (when a backup
// was made, since when a program holds a level): "YYYY-MM-DD HH:MM:SS".

#include <ctime>
#include <string>

namespace pondrel {

inline std::string localTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace pondrel
