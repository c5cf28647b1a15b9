#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/SaveSteps.h"

namespace pondrel {

namespace fs = std::filesystem;

std::string toLowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

fs::path resolveCase(const fs::path& path)
{
    std::error_code ec;
    if (path.empty() || fs::exists(path, ec))
        return path;
    fs::path resolved = path.root_path();
    bool lost = false;  // once a component matches nothing, the rest is kept as written
    for (const fs::path& part : path.relative_path()) {
        if (lost) {
            resolved /= part;
            continue;
        }
        const fs::path exact = resolved.empty() ? part : resolved / part;
        if (fs::exists(exact, ec) || part == "." || part == "..") {
            resolved = exact;
            continue;
        }
        const std::string wanted = toLowerAscii(part.string());
        const fs::path directory = resolved.empty() ? fs::path(".") : resolved;
        std::optional<fs::path> match;
        for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
            if (toLowerAscii(it->path().filename().string()) == wanted) {
                // Several names that differ only in case: the first in name order is taken.
                if (!match || it->path().filename() < *match)
                    match = it->path().filename();
            }
        }
        if (match) {
            resolved = resolved.empty() ? *match : resolved / *match;
        } else {
            resolved = exact;
            lost = true;
        }
    }
    return resolved;
}

int openRegularFile(const fs::path& path, int flags, std::string* why, Links links)
{
    auto refuse = [why](const std::string& reason) {
        if (why != nullptr)
            *why = reason;
        return -1;
    };
    if (path.empty())
        return refuse(systemReason(ENOENT));
    // Without waiting: a named pipe opened for reading would wait for a writer.
    const int extra = O_NONBLOCK | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(resolveCase(path).c_str(), flags | extra);
    if (fd < 0) {
        const int error = errno;
        return refuse(error == ELOOP && links == Links::Refuse ? "it is a symbolic link" : systemReason(error));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const bool folder = S_ISDIR(status.st_mode);
        ::close(fd);
        return refuse(folder ? "it is a folder, not a file" : "it is not a regular file");
    }
    // Reads and writes of a regular file wait for the disk as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool fileExists(const fs::path& path)
{
    // A folder named like a level file is not that file, nor is a pipe or a device.
    const int fd = openRegularFile(path, O_RDONLY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool canOpenForWriting(const fs::path& path)
{
    const int fd = openRegularFile(path, O_RDWR);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

EntryKind entryKind(const fs::path& path)
{
    struct stat status {};
    if (path.empty() || ::lstat(path.c_str(), &status) != 0)
        return EntryKind::Missing;
    if (S_ISLNK(status.st_mode))
        return EntryKind::Link;
    if (S_ISREG(status.st_mode))
        return EntryKind::File;
    if (S_ISDIR(status.st_mode))
        return EntryKind::Folder;
    return EntryKind::Other;
}

fs::path followLinks(fs::path path)
{
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(path, ec); ++hops) {
        fs::path next = fs::read_symlink(path, ec);
        if (ec)
            break;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

std::optional<std::uint64_t> regularFileSize(const fs::path& path)
{
    struct stat status {};
    if (path.empty() || ::stat(resolveCase(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<FileIdentity> fileIdentity(const fs::path& path)
{
    struct stat status {};
    if (path.empty() || ::stat(resolveCase(path).c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                        static_cast<std::uint64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
                        static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

bool canCreateFilesIn(const fs::path& directory)
{
    const fs::path resolved = resolveCase(directory.empty() ? fs::path(".") : directory);
    return ::access(resolved.c_str(), W_OK | X_OK) == 0;
}

bool copyFile(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    return fs::copy_file(resolveCase(from), resolveCase(to), fs::copy_options::overwrite_existing, ec) && !ec;
}

bool moveFile(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    const fs::path source = resolveCase(from);
    const fs::path target = resolveCase(to);
    fs::rename(source, target, ec);
    if (!ec)
        return true;
    // Across file systems a move is a copy and a delete.
    if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec) || ec)
        return false;
    return fs::remove(source, ec);
}

bool deleteFile(const fs::path& path, std::string* error)
{
    std::error_code ec;
    const bool removed = fs::remove(resolveCase(path), ec) && !ec;
    if (!removed && error != nullptr)
        *error = ec ? ec.message() : "no such file";
    return removed;
}

bool pathExists(const fs::path& path)
{
    std::error_code ec;
    return !path.empty() && fs::exists(resolveCase(path), ec) && !ec;
}

bool isSameFile(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    const bool same = fs::equivalent(resolveCase(a), resolveCase(b), ec);
    return same && !ec;
}

// The flushes and the rename are the steps of a safe save (SaveSteps.h), taken from the one place
// that performs them.
Status linkOrCopyFile(const fs::path& from, const fs::path& to)
{
    SaveSteps& steps = systemSaveSteps();
    const fs::path source = resolveCase(from);
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return steps.syncDirectory(to.parent_path()) ? Status() : Status::systemFailure(errno);
    const int linkError = errno;
    // Only where the file system cannot give a second name is the file copied.
    if (linkError != EXDEV && linkError != EPERM && linkError != EMLINK && linkError != EOPNOTSUPP)
        return Status::systemFailure(linkError);
    std::error_code ec;
    if (!fs::copy_file(source, to, ec) || ec)
        return Status::failure(ec ? ec.message() : "it could not be copied");
    const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Status::systemFailure(errno);
    const bool synced = steps.syncFile(fd);
    const int syncError = errno;
    ::close(fd);
    if (!synced || !steps.syncDirectory(to.parent_path()))
        return Status::systemFailure(synced ? errno : syncError);
    return {};
}

Status renameDurably(const fs::path& from, const fs::path& to)
{
    SaveSteps& steps = systemSaveSteps();
    if (!steps.replace(from, to))
        return Status::systemFailure(errno);
    steps.syncDirectory(to.parent_path());
    return {};
}

Status makeFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (entryKind(folder) == EntryKind::Folder)
        return {};
    if (ec)
        return Status::failure(ec.message());
    return Status::failure(entryKind(folder) == EntryKind::Link ? "it is a symbolic link, not a folder"
                                                                : "something else than a folder is there");
}

Status removeFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::remove_all(folder, ec);
    return ec ? Status::failure(ec.message()) : Status();
}

std::vector<std::string> listFolders(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(resolveCase(folder), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->symlink_status(ec).type() == fs::file_type::directory)
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<fs::file_time_type> lastWriteTime(const fs::path& path)
{
    std::error_code ec;
    const auto time = fs::last_write_time(resolveCase(path), ec);
    if (ec)
        return std::nullopt;
    return time;
}

bool setLastWriteTime(const fs::path& path, fs::file_time_type time)
{
    std::error_code ec;
    fs::last_write_time(resolveCase(path), time, ec);
    return !ec;
}

bool wildcardMatch(const std::string& pattern, const std::string& name)
{
    const std::string p = toLowerAscii(pattern);
    const std::string n = toLowerAscii(name);
    std::size_t pi = 0, ni = 0, star = std::string::npos, resume = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            resume = ni;
        } else if (star != std::string::npos) {
            pi = star + 1;
            ni = ++resume;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

std::vector<std::string> listFiles(const fs::path& directory, const std::string& pattern)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(resolveCase(directory), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (it->is_regular_file(ec) && wildcardMatch(pattern, name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string fileReadProblem(const fs::path& path)
{
    if (path.empty())
        return std::strerror(ENOENT);
    std::string why;
    const int fd = openRegularFile(path, O_RDONLY, &why);
    if (fd < 0)
        return why;
    ::close(fd);
    return "";
}

std::string folderProblem(const fs::path& path)
{
    if (path.empty())
        return std::strerror(ENOENT);
    const fs::path real = resolveCase(path);
    std::error_code ec;
    const fs::file_status status = fs::status(real, ec);
    if (ec)
        return ec.message();
    if (!fs::is_directory(status))
        return "it is a file, not a folder";
    const fs::directory_iterator listing(real, ec);
    return ec ? ec.message() : "";
}

}  // namespace pondrel
