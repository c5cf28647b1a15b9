#pragma once
// File operations of the platform layer. Game data copied from Windows comes in any letter case
// while the program lower-cases directories and level names, so every lookup here resolves a
// path that does not exist as written by matching each component without regard to case, as
// the game's own platform would.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pondrel {

// The path as it exists on disk: each component that does not exist as written is matched
// without regard to (ASCII) letter case in its directory. Components that match nothing are
// kept as written, so the result of a path to a new file names it in its real directory.
std::filesystem::path resolveCase(const std::filesystem::path& path);

bool fileExists(const std::filesystem::path& path);  // an existing regular file that can be opened for reading
bool canOpenForWriting(const std::filesystem::path& path);  // read and write, without truncating
// Whether new files can be made (and renamed) in `directory`, as every whole-file save does.
bool canCreateFilesIn(const std::filesystem::path& directory);
bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to);  // overwrites
bool moveFile(const std::filesystem::path& from, const std::filesystem::path& to);  // replaces
// A second name for the file `from` (a hard link), or a copy where the file system has no links
// between the two places. `to` must not exist. The contents reach the disk before it returns.
bool linkOrCopyFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Renames a file or folder within one file system, replacing a file `to`; the folder holding
// `to` is flushed to disk afterwards, so that the rename survives a power cut.
bool renameDurably(const std::filesystem::path& from, const std::filesystem::path& to);
// Folders: made with their parents (true when it exists), removed with all they hold, listed
// by name (sorted).
bool makeFolder(const std::filesystem::path& folder);
bool removeFolder(const std::filesystem::path& folder);
std::vector<std::string> listFolders(const std::filesystem::path& folder);
bool deleteFile(const std::filesystem::path& path, std::string* error = nullptr);
// Whether any directory entry stands at the path, readable or not (a missing file is something
// else than a file that cannot be read).
bool pathExists(const std::filesystem::path& path);
// Whether the two paths name one file on disk (the same file, whatever the names).
bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b);
std::optional<std::filesystem::file_time_type> lastWriteTime(const std::filesystem::path& path);
bool setLastWriteTime(const std::filesystem::path& path, std::filesystem::file_time_type time);
// Names of the files in `directory` whose names match `pattern` ("*" and "?" wildcards, letter
// case ignored), sorted.
std::vector<std::string> listFiles(const std::filesystem::path& directory, const std::string& pattern);
bool wildcardMatch(const std::string& pattern, const std::string& name);

std::string toLowerAscii(std::string text);

// Why `path` cannot be read as a file, in the words a message continues with: "" when it can be;
// "it is a folder, not a file" for a folder; otherwise the system's reason (strerror), such as
// "No such file or directory" or "Permission denied".
std::string fileReadProblem(const std::filesystem::path& path);
// Why `path` cannot be listed as a folder: "" when it can be; "it is a file, not a folder" for
// anything else that is there; otherwise the system's reason.
std::string folderProblem(const std::filesystem::path& path);

}  // namespace pondrel
