#include "platform/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace pondrel {
namespace {

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Copies the rest of `in` to `out`; a failure is described as `what` with the system's reason.
// The kernel copies without passing the bytes through this process where it can; otherwise they
// are read and written in large blocks.
bool copyBytes(int in, int out, const std::string& what, std::string& error)
{
    bool kernelCopy = true;
    std::vector<char> buffer;
    for (;;) {
        if (kernelCopy) {
            const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
            if (copied > 0)
                continue;
            if (copied == 0)
                return true;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EPERM) {
                error = systemError(what);
                return false;
            }
            kernelCopy = false;  // nothing was copied by the failed call: go on from here
            buffer.resize(std::size_t{1} << 20);
        }
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = systemError(what);
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                error = systemError(what);
                return false;
            }
            done += put;
        }
    }
}

}  // namespace

SafeSave::~SafeSave() { abandon(); }

bool SafeSave::open(const std::filesystem::path& target, Links links)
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
    if (fd < 0) {
        error_ = systemError("cannot create a file in " + (directory.empty() ? std::string(".") : directory.string()));
        return false;
    }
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

bool saveFileWhole(const std::filesystem::path& target, const void* data, std::size_t size, std::string* error,
                   Links links)
{
    SafeSave save;
    bool ok = save.open(target, links);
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

bool copyFileWhole(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error)
{
    const std::filesystem::path source = resolveCase(from);
    std::string problem;
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        if (error != nullptr)
            *error = systemError("cannot open " + source.string());
        return false;
    }
    SafeSave save;
    bool ok = save.open(to);
    if (!ok)
        problem = save.error();
    // The temporary file is still empty and unbuffered: its descriptor can take the bytes.
    if (ok && !copyBytes(in, ::fileno(save.file()), "cannot copy " + source.string() + " to " + to.string(), problem))
        ok = false;
    ::close(in);
    if (ok && !save.commit()) {
        problem = save.error();
        ok = false;
    }
    if (!ok) {
        save.abandon();
        if (error != nullptr)
            *error = problem;
    }
    return ok;
}

bool linkFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error)
{
    const std::filesystem::path source = resolveCase(from);
    const std::filesystem::path target = resolveCase(to);
    const std::filesystem::path directory = target.parent_path();
    auto fail = [&](const std::string& what) {
        if (error != nullptr)
            *error = systemError(what);
        return false;
    };
    // A name of this process beside the target; a file of another that happens to have it is
    // left alone.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path temporary =
            directory / ("." + target.filename().string() + ".pondrel-link-" + std::to_string(::getpid()) + "-" +
                         std::to_string(attempt));
        if (::link(source.c_str(), temporary.c_str()) != 0) {
            if (errno == EEXIST)
                continue;
            return fail("cannot link " + source.string() + " to " + target.string());
        }
        if (!systemSaveSteps().replace(temporary, target)) {
            const int cause = errno;
            ::unlink(temporary.c_str());
            errno = cause;
            return fail("cannot replace " + target.string());
        }
        // When the target already was a name of the same file, the rename leaves both names.
        ::unlink(temporary.c_str());
        systemSaveSteps().syncDirectory(directory);
        return true;
    }
    errno = EEXIST;
    return fail("cannot link " + source.string() + " to " + target.string());
}

}  // namespace pondrel
