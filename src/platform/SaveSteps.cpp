#include "platform/SaveSteps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace pondrel {

bool SaveSteps::syncFile(int fd) { return ::fsync(fd) == 0; }

bool SaveSteps::replace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// The rename is only durable once the directory entry has reached the disk.
bool SaveSteps::syncDirectory(const std::filesystem::path& directory)
{
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

SaveSteps& systemSaveSteps()
{
    static SaveSteps steps;
    return steps;
}

}  // namespace pondrel
