#include "platform/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileSystem.h"

namespace pondrel {
namespace {

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// The file a chain of symbolic links ends at (a link to a missing file: the path it names).
std::filesystem::path followLinks(std::filesystem::path path)
{
    std::error_code ec;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(path, ec); ++hops) {
        std::filesystem::path next = std::filesystem::read_symlink(path, ec);
        if (ec)
            break;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

}  // namespace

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

SafeSave::~SafeSave() { abandon(); }

bool SafeSave::open(const std::filesystem::path& target)
{
    abandon();
    // A level file named in another letter case is the one that is replaced; a symbolic link is
    // saved through, so that the link stays and its target gets the new contents.
    target_ = followLinks(resolveCase(target));
    const std::filesystem::path directory = target_.parent_path();
    std::string pattern = (directory / ("." + target_.filename().string() + ".pondrel-XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error_ = systemError("cannot create a file in " + (directory.empty() ? std::string(".") : directory.string()));
        return false;
    }
    // Keep the permissions of the file being replaced; a new file gets the usual ones.
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        error_ = systemError("cannot open " + pattern);
        ::close(fd);
        ::unlink(pattern.c_str());
        return false;
    }
    temporary_ = pattern;
    return true;
}

bool SafeSave::commit()
{
    if (file_ == nullptr) {
        error_ = "nothing to save";
        return false;
    }
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    if (!ok)
        error_ = systemError("cannot write " + target_.string());
    if (ok && !steps_.syncFile(::fileno(file_))) {
        error_ = systemError("cannot flush " + target_.string() + " to disk");
        ok = false;
    }
    if (std::fclose(file_) != 0 && ok) {
        error_ = systemError("cannot close " + target_.string());
        ok = false;
    }
    file_ = nullptr;
    if (ok && !steps_.replace(temporary_, target_)) {
        error_ = systemError("cannot replace " + target_.string());
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    // The new contents are in place whatever this gives: the save has succeeded.
    steps_.syncDirectory(target_.parent_path());
    return true;
}

void SafeSave::abandon()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

bool flushToDisk(std::FILE* file)
{
    return file != nullptr && std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
}

bool saveFileWhole(const std::filesystem::path& target, const void* data, std::size_t size, std::string* error)
{
    SafeSave save;
    bool ok = save.open(target);
    if (ok && size > 0 && std::fwrite(data, 1, size, save.file()) != size)
        ok = false;
    if (ok)
        ok = save.commit();
    else
        save.abandon();
    if (!ok && error != nullptr)
        *error = save.error().empty() ? "cannot write " + target.string() : save.error();
    return ok;
}

}  // namespace pondrel
