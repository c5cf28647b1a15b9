#include "platform/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace pondrel {
namespace {

// The failure of the call that just failed: `what` with the system's reason.
Error systemError(const std::string& what, const std::filesystem::path& place) { return Error(what, errno, place); }

// Copies the rest of `in` to `out`; a failure is described as `what` with the system's reason.
// The kernel copies without passing the bytes through this process where it can; otherwise they
// are read and written in large blocks.
Result<> copyBytes(int in, int out, const std::string& what, const std::filesystem::path& place)
{
    bool kernelCopy = true;
    std::vector<char> buffer;
    for (;;) {
        if (kernelCopy) {
            const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
            if (copied > 0)
                continue;
            if (copied == 0)
                return {};
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EPERM)
                return systemError(what, place);
            kernelCopy = false;  // nothing was copied by the failed call: go on from here
            buffer.resize(std::size_t{1} << 20);
        }
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0)
            return {};
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return systemError(what, place);
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return systemError(what, place);
            }
            done += put;
        }
    }
}

}  // namespace

SafeSave::~SafeSave() { abandon(); }

Result<> SafeSave::open(const std::filesystem::path& target, Links links)
{
    abandon();
    // A level file named in another letter case is the one that is replaced; a symbolic link is
    // saved through, so that the link stays and its target gets the new contents. Where links are
    // refused, the link itself is replaced by the new file.
    target_ = resolveCase(target);
    if (links == Links::Follow)
        target_ = followLinks(target_);
    const std::filesystem::path directory = target_.parent_path();
    std::string pattern = (directory / ("." + target_.filename().string() + ".pondrel-XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return systemError("cannot create a file in " + (directory.empty() ? std::string(".") : directory.string()),
                           target_);
    // Keep the permissions of the file being replaced; a new file gets the usual ones.
    struct stat old {};
    if (::lstat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        const Error failed = systemError("cannot open " + pattern, target_);
        ::close(fd);
        ::unlink(pattern.c_str());
        return failed;
    }
    temporary_ = pattern;
    return {};
}

Result<> SafeSave::commit()
{
    if (file_ == nullptr)
        return Error("nothing to save", 0, target_);
    std::optional<Error> failed;
    if (std::fflush(file_) != 0 || std::ferror(file_))
        failed = systemError("cannot write " + target_.string(), target_);
    if (!failed && !steps_.syncFile(::fileno(file_)))
        failed = systemError("cannot flush " + target_.string() + " to disk", target_);
    if (std::fclose(file_) != 0 && !failed)
        failed = systemError("cannot close " + target_.string(), target_);
    file_ = nullptr;
    if (!failed && !steps_.replace(temporary_, target_))
        failed = systemError("cannot replace " + target_.string(), target_);
    if (failed) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return *failed;
    }
    temporary_.clear();
    // The new contents are in place whatever this gives: the save has succeeded.
    steps_.syncDirectory(target_.parent_path());
    return {};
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

Result<> flushToDisk(std::FILE* file)
{
    if (file == nullptr)
        return Error("nothing to flush");
    if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0)
        return Error::system(errno);
    return {};
}

Result<> saveFileWhole(const std::filesystem::path& target, const void* data, std::size_t size, Links links)
{
    SafeSave save;
    if (Result<> opened = save.open(target, links); !opened)
        return opened;
    if (size > 0 && std::fwrite(data, 1, size, save.file()) != size) {
        const Error failed = systemError("cannot write " + target.string(), target);
        save.abandon();
        return failed;
    }
    return save.commit();
}

Result<> copyFileWhole(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const std::filesystem::path source = resolveCase(from);
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return systemError("cannot open " + source.string(), source);
    SafeSave save;
    Result<> done = save.open(to);
    // The temporary file is still empty and unbuffered: its descriptor can take the bytes.
    if (done)
        done = copyBytes(in, ::fileno(save.file()), "cannot copy " + source.string() + " to " + to.string(), to);
    ::close(in);
    if (done)
        done = save.commit();
    if (!done)
        save.abandon();
    return done;
}

Result<> linkFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const std::filesystem::path source = resolveCase(from);
    const std::filesystem::path target = resolveCase(to);
    const std::filesystem::path directory = target.parent_path();
    // A name of this process beside the target; a file of another that happens to have it is
    // left alone.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path temporary =
            directory / ("." + target.filename().string() + ".pondrel-link-" + std::to_string(::getpid()) + "-" +
                         std::to_string(attempt));
        if (::link(source.c_str(), temporary.c_str()) != 0) {
            if (errno == EEXIST)
                continue;
            return systemError("cannot link " + source.string() + " to " + target.string(), target);
        }
        if (!systemSaveSteps().replace(temporary, target)) {
            const int cause = errno;
            ::unlink(temporary.c_str());
            return Error("cannot replace " + target.string(), cause, target);
        }
        // When the target already was a name of the same file, the rename leaves both names.
        ::unlink(temporary.c_str());
        systemSaveSteps().syncDirectory(directory);
        return {};
    }
    return Error("cannot link " + source.string() + " to " + target.string(), EEXIST, target);
}

}  // namespace pondrel
