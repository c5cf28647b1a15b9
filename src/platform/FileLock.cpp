#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/LocalTime.h"

namespace pondrel {
namespace {

// The holder's three lines: program, process id, time. Whatever else the file holds (it is only
// ever written by a holder, but it lies in a folder anyone may have passed around) is ignored;
// a line is taken only up to a bounded length.
LockHolder readHolder(int fd)
{
    char buffer[512];
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
    LockHolder holder;
    if (got <= 0)
        return holder;
    std::string_view text(buffer, static_cast<std::size_t>(got));
    std::string_view lines[3];
    for (std::string_view& line : lines) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos)
            return LockHolder{};  // not all three lines are there yet
        line = text.substr(0, std::min<std::size_t>(end, 100));
        text.remove_prefix(end + 1);
    }
    long id = 0;
    const auto [end, error] = std::from_chars(lines[1].data(), lines[1].data() + lines[1].size(), id);
    if (error != std::errc() || end != lines[1].data() + lines[1].size() || id <= 0)
        return LockHolder{};
    for (const char c : lines[0])
        if (static_cast<unsigned char>(c) < 32)
            return LockHolder{};
    return {std::string(lines[0]), id, std::string(lines[2])};
}

}  // namespace

Result<FileLock::Attempt> FileLock::tryTake(const std::filesystem::path& path, const std::string& program)
{
    release();
    holder_ = {};
    // A holder removes the file before it gives the lock up, so a lock taken on a file that has
    // lost its name since it was opened holds nothing: it is tried again on the file of that name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == ELOOP)
                return Error("it is a symbolic link", 0, path);
            return Error::system(errno, path);
        }
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(fd);
            return Error("it is not a regular file", 0, path);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int cause = errno;
            if (cause == EWOULDBLOCK)
                holder_ = readHolder(fd);
            ::close(fd);
            if (cause != EWOULDBLOCK)
                return Error::system(cause, path);
            return Attempt::Busy;
        }
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0 || named.st_dev != status.st_dev || named.st_ino != status.st_ino) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        path_ = path;
        const std::string about = program + "\n" + std::to_string(::getpid()) + "\n" + localTimeNow() + "\n";
        // Who holds it is only told to others; a lock whose note cannot be written is still held.
        const bool noted = ::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, about.data(), about.size(), 0) > 0;
        holder_ = noted ? readHolder(fd_) : LockHolder{};
        return Attempt::Taken;
    }
    return Error("its file keeps being replaced", 0, path);
}

void FileLock::release()
{
    if (fd_ < 0)
        return;
    // The name goes first, while the lock is still held: a program that locks this file after
    // it finds the name gone and tries again (see tryTake). A lock file that cannot be removed
    // is emptied, so that it names nobody.
    if (::unlink(path_.c_str()) != 0) {
        [[maybe_unused]] const bool emptied = ::ftruncate(fd_, 0) == 0;
    }
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

std::string describeHolder(const LockHolder& holder)
{
    if (holder.program.empty())
        return "another program";
    std::string text = holder.program + " (process " + std::to_string(holder.processId) + ")";
    if (!holder.since.empty())
        text += " since " + holder.since;
    return text;
}

}  // namespace pondrel
