#pragma once
// Saving a file whole without ever leaving half of it: the new contents go to a temporary file
// in the target's directory, which is flushed to disk and renamed over the target, and then the
// directory is flushed so that the rename itself survives a power cut. Until `commit` succeeds,
// the old file is untouched; a save that is abandoned removes its temporary file.

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/FileSystem.h"
#include "platform/SaveSteps.h"

namespace pondrel {

class SafeSave {
public:
    explicit SafeSave(SaveSteps& steps = systemSaveSteps()) : steps_(steps) {}
    ~SafeSave();  // abandons an uncommitted save
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // Creates the temporary file beside `target` (beside the file a symbolic link leads to, unless
    // `links` refuses them: the link is then replaced), or says why it cannot be created.
    Result<> open(const std::filesystem::path& target, Links links = Links::Follow);
    // The temporary file, open for binary writing; null before `open` and after `commit`/`abandon`.
    std::FILE* file() const { return file_; }
    // Flushes, closes and renames over the target. When any step fails, the old file stays as it
    // was and the temporary file is removed.
    Result<> commit();
    void abandon();

private:
    SaveSteps& steps_;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
};

// Flushes a file that is updated in place (the texture pages) to disk: its buffered bytes, then
// the system's. Used so that data reaches the disk before a saved file that refers to it.
Result<> flushToDisk(std::FILE* file);

// Writes `size` bytes as the whole new contents of `target`, through a SafeSave.
Result<> saveFileWhole(const std::filesystem::path& target, const void* data, std::size_t size,
                       Links links = Links::Follow);

// Copies the file `from` to `to` through a SafeSave: `to` is replaced only by a complete copy
// that is on disk. When the source cannot be read or the copy written, `to` is as it was.
Result<> copyFileWhole(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the file `from` the second name `to` (a hard link), replacing a file of that name in one
// step: the link is made beside `to` under a temporary name, renamed over it, and the directory
// flushed. No byte is copied, and the data is already on disk. Fails when the file system cannot
// link (another file system, or one without hard links); `to` is then as it was.
Result<> linkFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace pondrel
