#pragma once
// File operations of the platform layer. Game data copied from Windows comes in any letter case
// while the program lower-cases directories and level names, so every lookup here resolves a
// path that does not exist as written by matching each component without regard to case, as
// the game's own platform would.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace pondrel {

// Whether a symbolic link at a path is followed to the file it names. A level's own files may be
// the user's links and are followed; what Pondrel keeps beside a level (its backups, their notes,
// its lock) is its own and never a link: a link found there came with a folder from elsewhere and
// would lead a write outside the level.
enum class Links { Follow, Refuse };

// The path as it exists on disk: each component that does not exist as written is matched
// without regard to (ASCII) letter case in its directory. Components that match nothing are
// kept as written, so the result of a path to a new file names it in its real directory.
std::filesystem::path resolveCase(const std::filesystem::path& path);

bool fileExists(const std::filesystem::path& path);  // an existing regular file that can be opened for reading
// Whether `path` is a regular file that can be opened to read and write (without truncating),
// and if not, why.
Result<> canOpenForWriting(const std::filesystem::path& path);
// Whether new files can be made (and renamed) in `directory`, as every whole-file save does.
Result<> canCreateFilesIn(const std::filesystem::path& directory);
Result<> copyFile(const std::filesystem::path& from, const std::filesystem::path& to);  // overwrites
Result<> moveFile(const std::filesystem::path& from, const std::filesystem::path& to);  // replaces
// A second name for the file `from` (a hard link), or a copy where the file system has no links
// between the two places. When `from` is a symbolic link, the file it leads to is the one given
// the second name (a link kept as a link would show whatever it leads to later, or nothing).
// `to` must not exist. The contents reach the disk before it returns.
Result<> linkOrCopyFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Renames a file or folder within one file system, replacing a file `to`; the folder holding
// `to` is flushed to disk afterwards, so that the rename survives a power cut.
Result<> renameDurably(const std::filesystem::path& from, const std::filesystem::path& to);
// Folders: made with their parents (ok when it exists as a folder), removed with all they hold
// (links inside are removed, never followed), listed by name (sorted; only real folders, not
// links to folders).
Result<> makeFolder(const std::filesystem::path& folder);
Result<> removeFolder(const std::filesystem::path& folder);
std::vector<std::string> listFolders(const std::filesystem::path& folder);

// What stands at a path itself, a symbolic link not followed.
enum class EntryKind { Missing, File, Folder, Link, Other };
EntryKind entryKind(const std::filesystem::path& path);

// The file a chain of symbolic links ends at (a link to a missing file: the path it names); any
// other path as it is.
std::filesystem::path followLinks(std::filesystem::path path);

// Opens `path` (resolved without regard to letter case) with the open flags `flags` (O_RDONLY,
// O_RDWR) only when it is a regular file; a named pipe, a device or a folder is refused at once
// rather than waited on or read. With Links::Refuse a symbolic link is refused too. The open file
// descriptor, or why there is none: "it is a folder, not a file", "it is not a regular file", "it
// is a symbolic link" or the system's reason.
Result<int> openRegularFile(const std::filesystem::path& path, int flags, Links links = Links::Follow);

// What tells one version of a file from another without reading it: the file (device and inode),
// its size and the time of its last change. A file replaced whole, or written to, gets another.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
// Nothing when no file stands at the path (links followed).
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);
// The size of a regular file, or nothing when no regular file stands at the path.
std::optional<std::uint64_t> regularFileSize(const std::filesystem::path& path);
Result<> deleteFile(const std::filesystem::path& path);
// Whether any directory entry stands at the path, readable or not (a missing file is something
// else than a file that cannot be read).
bool pathExists(const std::filesystem::path& path);
// Whether the two paths name one file on disk (the same file, whatever the names).
bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b);
std::optional<std::filesystem::file_time_type> lastWriteTime(const std::filesystem::path& path);
Result<> setLastWriteTime(const std::filesystem::path& path, std::filesystem::file_time_type time);
// Names of the files in `directory` whose names match `pattern` ("*" and "?" wildcards, letter
// case ignored), sorted.
std::vector<std::string> listFiles(const std::filesystem::path& directory, const std::string& pattern);
bool wildcardMatch(const std::string& pattern, const std::string& name);

std::string toLowerAscii(std::string text);

// Whether `path` can be read as a file, and if not, why, in the words a message continues with:
// "it is a folder, not a file" for a folder; "it is not a regular file" for a named pipe, a
// device or a socket (which could keep a reader waiting for ever); otherwise the system's reason
// (strerror), such as "No such file or directory" or "Permission denied".
Result<> canReadFile(const std::filesystem::path& path);
// Whether `path` can be listed as a folder, and if not, why: "it is a file, not a folder" for
// anything else that is there; otherwise the system's reason.
Result<> canListFolder(const std::filesystem::path& path);

}  // namespace pondrel
