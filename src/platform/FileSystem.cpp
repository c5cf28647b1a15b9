/*
 * Finds, opens, checks, copies, moves and lists files for callers whose paths may differ from the
 * disk in letter case. Most of that rests on resolveCase, which maps a path to the spelling on
 * disk, and on openRegularFile, which opens nothing but regular files. entryKind, followLinks,
 * makeFolder, removeFolder and renameDurably take paths exactly as written. Failures come back as
 * a Result, an empty optional or false, and the filesystem calls use error codes rather than
 * exceptions.
 */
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

// Changes only A to Z, whatever the locale; the bytes of other letters stay as they are, so those
// still have to match exactly.
std::string toLowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Works down the path one component at a time. If the disk holds data/level1.dat, then
// Data/LEVEL1.DAT first finds `data` in the current folder and then `level1.dat` inside it. A path
// that exists as written is returned untouched, so an exact name wins over one that differs in
// case.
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
        // A directory listing contains neither "." nor "..", so searching for them would fail.
        if (fs::exists(exact, ec) || part == "." || part == "..") {
            resolved = exact;
            continue;
        }
        const std::string wanted = toLowerAscii(part.string());
        const fs::path directory = resolved.empty() ? fs::path(".") : resolved;
        std::optional<fs::path> match;
        // A folder that cannot be listed sets `ec`, which ends the loop without a match.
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
            // Keeping the written name lets a caller create a new file under it, inside a folder
            // that was matched.
            resolved = exact;
            lost = true;
        }
    }
    return resolved;
}

// The type is checked on the open descriptor rather than on the path, so it holds for the very
// file that is returned. The caller must close the descriptor. No mode is passed to open, so
// `flags` must not contain O_CREAT.
Result<int> openRegularFile(const fs::path& path, int flags, Links links)
{
    if (path.empty())
        return Error::system(ENOENT, path);
    // Without waiting: a named pipe opened for reading would wait for a writer.
    const int extra = O_NONBLOCK | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(resolveCase(path).c_str(), flags | extra);
    if (fd < 0) {
        const int error = errno;
        // ELOOP can also come from a chain of links that is too long, so it is read as a refused
        // link only when links are refused.
        if (error == ELOOP && links == Links::Refuse)
            return Error("it is a symbolic link", 0, path);
        return Error::system(error, path);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        // If fstat failed, `status` is still zeroed and counts as no folder.
        const bool folder = S_ISDIR(status.st_mode);
        ::close(fd);
        return Error(folder ? "it is a folder, not a file" : "it is not a regular file", 0, path);
    }
    // Reads and writes of a regular file wait for the disk as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

namespace {

// Whether the file opens with `flags`; closed again at once.
Result<> opens(const fs::path& path, int flags)
{
    const Result<int> fd = openRegularFile(path, flags);
    if (!fd)
        return fd.error();
    ::close(*fd);
    return {};
}

}  // namespace

// Tells whether the file can be opened for reading, so one without read permission counts as
// missing too.
bool fileExists(const fs::path& path)
{
    // A folder named like a level file is not that file, nor is a pipe or a device.
    return opens(path, O_RDONLY).ok();
}

// Opened for reading and writing without truncation, so the contents are left alone.
Result<> canOpenForWriting(const fs::path& path) { return opens(path, O_RDWR); }

// lstat looks at the name itself: a link is reported as Link even if it leads to a file or to
// nothing.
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

// A relative target counts from the folder of the link: /a/save pointing to ../b/save becomes
// /a/../b/save. A dangling link gives the missing path it names. The limit of 40 steps ends a
// circle of links, and the path reached by then is returned.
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

// Device and inode tell which file it is, size and modification time whether it has changed.
// Folders get an identity as well, since the type is not checked.
std::optional<FileIdentity> fileIdentity(const fs::path& path)
{
    struct stat status {};
    if (path.empty() || ::stat(resolveCase(path).c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                        static_cast<std::uint64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
                        static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

// Making an entry takes both write and search permission on the folder. An empty path stands for
// the current one.
Result<> canCreateFilesIn(const fs::path& directory)
{
    const fs::path resolved = resolveCase(directory.empty() ? fs::path(".") : directory);
    if (::access(resolved.c_str(), W_OK | X_OK) != 0)
        return Error::system(errno, resolved);
    return {};
}

namespace {

// `otherwise` is the message for calls that return false without setting an error code, as
// fs::remove does for a missing file.
Result<> fromErrorCode(const std::error_code& ec, const fs::path& place, const char* otherwise)
{
    if (ec)
        return Error(ec.message(), 0, place);
    return Error(otherwise, 0, place);
}

}  // namespace

Result<> copyFile(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    if (fs::copy_file(resolveCase(from), resolveCase(to), fs::copy_options::overwrite_existing, ec) && !ec)
        return {};
    return fromErrorCode(ec, to, "it could not be copied");
}

// Any failed rename leads to the copy, not just one across file systems. The source is removed
// only after the copy succeeded; if that removal fails, an error is returned while both files
// exist.
Result<> moveFile(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    const fs::path source = resolveCase(from);
    const fs::path target = resolveCase(to);
    fs::rename(source, target, ec);
    if (!ec)
        return {};
    // Across file systems a move is a copy and a delete.
    if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec) || ec)
        return fromErrorCode(ec, to, "it could not be copied");
    if (!fs::remove(source, ec))
        return fromErrorCode(ec, from, "no such file");
    return {};
}

Result<> deleteFile(const fs::path& path)
{
    std::error_code ec;
    if (fs::remove(resolveCase(path), ec) && !ec)
        return {};
    return fromErrorCode(ec, path, "no such file");
}

bool pathExists(const fs::path& path)
{
    std::error_code ec;
    return !path.empty() && fs::exists(resolveCase(path), ec) && !ec;
}

// Compares the files behind the paths, so two hard links to one file are the same. Paths that
// cannot be compared give false.
bool isSameFile(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    const bool same = fs::equivalent(resolveCase(a), resolveCase(b), ec);
    return same && !ec;
}

// The flushes and the rename are the steps of a safe save (SaveSteps.h), taken from the one place
// that performs them.
Result<> linkOrCopyFile(const fs::path& from, const fs::path& to)
{
    SaveSteps& steps = systemSaveSteps();
    const fs::path source = resolveCase(from);
    // Links the file a symbolic link leads to, not the link itself. Both names then share one
    // content, so writing in place through either changes both. An existing `to` makes this fail
    // with EEXIST, which is returned as an error.
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return steps.syncDirectory(to.parent_path()) ? Result<>() : Result<>(Error::system(errno, to.parent_path()));
    const int linkError = errno;
    // Only where the file system cannot give a second name is the file copied.
    if (linkError != EXDEV && linkError != EPERM && linkError != EMLINK && linkError != EOPNOTSUPP)
        return Error::system(linkError, to);
    std::error_code ec;
    // No overwrite option, so the copy refuses an existing `to` just as linkat does.
    if (!fs::copy_file(source, to, ec) || ec)
        return fromErrorCode(ec, to, "it could not be copied");
    const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error::system(errno, to);
    // The contents are flushed before the directory that names them, so that after a crash the
    // name does not lead to data that never reached the disk.
    const bool synced = steps.syncFile(fd);
    const int syncError = errno;
    ::close(fd);
    // When the file flush failed, the directory is not flushed and the saved error counts, because
    // close may have changed errno. Otherwise errno is from the directory flush.
    if (!synced || !steps.syncDirectory(to.parent_path()))
        return Error::system(synced ? errno : syncError, to);
    return {};
}

// An error means the replacement was not made. The result of the directory flush is not part of
// what is returned.
Result<> renameDurably(const fs::path& from, const fs::path& to)
{
    SaveSteps& steps = systemSaveSteps();
    if (!steps.replace(from, to))
        return Error::system(errno, to);
    steps.syncDirectory(to.parent_path());
    return {};
}

Result<> makeFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    // What is there now decides, not the error code: a folder that already existed is a success,
    // while a symbolic link to a folder is refused because entryKind does not follow it.
    if (entryKind(folder) == EntryKind::Folder)
        return {};
    if (ec)
        return Error(ec.message(), 0, folder);
    return Error(entryKind(folder) == EntryKind::Link ? "it is a symbolic link, not a folder"
                                                      : "something else than a folder is there",
                 0, folder);
}

// A folder that is already missing counts as removed. Symbolic links inside are deleted
// themselves, not what they lead to.
Result<> removeFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec)
        return Error(ec.message(), 0, folder);
    return {};
}

std::vector<std::string> listFolders(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(resolveCase(folder), ec), end; !ec && it != end; it.increment(ec)) {
        // symlink_status does not follow links, so a link to a folder is left out.
        if (it->symlink_status(ec).type() == fs::file_type::directory)
            names.push_back(it->path().filename().string());
    }
    // Directory order is unspecified; sorting makes the result repeatable.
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

Result<> setLastWriteTime(const fs::path& path, fs::file_time_type time)
{
    std::error_code ec;
    fs::last_write_time(resolveCase(path), time, ec);
    if (ec)
        return Error(ec.message(), 0, path);
    return {};
}

// `*` stands for any run of bytes, even an empty one, and `?` for exactly one. On a mismatch only
// the latest star is retried, taking in one byte more. For *ab and aab, the star first takes
// nothing, `a` matches and `b` fails against the second `a`; the star then takes one byte and ab
// matches the rest.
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
    // Stars left over match the empty rest, so save* accepts save.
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
        // Unlike listFolders this follows links, so a link to a regular file is listed under its
        // own name.
        if (it->is_regular_file(ec) && wildcardMatch(pattern, name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

Result<> canReadFile(const fs::path& path) { return opens(path, O_RDONLY); }

Result<> canListFolder(const fs::path& path)
{
    if (path.empty())
        return Error::system(ENOENT, path);
    const fs::path real = resolveCase(path);
    std::error_code ec;
    const fs::file_status status = fs::status(real, ec);
    if (ec)
        return Error(ec.message(), 0, path);
    if (!fs::is_directory(status))
        return Error("it is a file, not a folder", 0, path);
    // Opening the listing is the real test: fs::status succeeds even on a folder this process may
    // not read.
    const fs::directory_iterator listing(real, ec);
    if (ec)
        return Error(ec.message(), 0, path);
    return {};
}

}  // namespace pondrel
