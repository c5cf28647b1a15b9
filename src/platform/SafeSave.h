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
#include "platform/StopSignals.h"

namespace pondrel {

// What a save of a level's files checks just before each file is replaced, changed in place or
// deleted, and is told once it has been: the level's files may have been changed by another
// program, or replaced by a link that leads elsewhere, while the save prepared what it writes.
class ChangeGuard {
public:
    virtual ~ChangeGuard() = default;
    // Whether `file` may be changed now, and if not, why: the step stops there.
    virtual Result<> beforeChanging(const std::filesystem::path& file) = 0;
    // `file` has been replaced or changed.
    virtual void changed(const std::filesystem::path& file) = 0;
};

class SafeSave {
public:
    explicit SafeSave(SaveSteps& steps = systemSaveSteps()) : steps_(steps) {}
    ~SafeSave();  // abandons an uncommitted save
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // Creates the temporary file beside `target` (beside the file a symbolic link leads to, unless
    // `links` refuses them: the link is then replaced), or says why it cannot be created. A
    // `guard` is asked before the temporary file is made and again just before the rename, and
    // told after it.
    Result<> open(const std::filesystem::path& target, Links links = Links::Follow, ChangeGuard* guard = nullptr);
    // The temporary file, open for binary writing; null before `open` and after `commit`/`abandon`.
    std::FILE* file() const { return file_; }
    // Flushes, closes and renames over the target. When any step fails, the old file stays as it
    // was and the temporary file is removed.
    Result<> commit();
    void abandon();

private:
    SaveSteps& steps_;
    ChangeGuard* guard_ = nullptr;
    std::filesystem::path named_;  // the target as the caller named it
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    RemovedOnStop removedOnStop_;  // the temporary file, should a stop signal end the program
    std::FILE* file_ = nullptr;
};

// Flushes a file that is updated in place (the texture pages) to disk: its buffered bytes, then
// the system's. Used so that data reaches the disk before a saved file that refers to it.
Result<> flushToDisk(std::FILE* file);

// Writes `size` bytes as the whole new contents of `target`, through a SafeSave.
Result<> saveFileWhole(const std::filesystem::path& target, const void* data, std::size_t size,
                       Links links = Links::Follow, ChangeGuard* guard = nullptr);

// Copies the file `from` to `to` through a SafeSave (asking `guard`): `to` is replaced only by a
// complete copy that is on disk. When the source cannot be read or the copy written, `to` is as
// it was.
Result<> copyFileWhole(const std::filesystem::path& from, const std::filesystem::path& to,
                       ChangeGuard* guard = nullptr);

// Gives the file `from` the second name `to` (a hard link), replacing a file of that name in one
// step: the link is made beside `to` under a temporary name, renamed over it, and the directory
// flushed. No byte is copied, and the data is already on disk. Fails when the file system cannot
// link (another file system, or one without hard links), or `guard` refuses just before the
// rename; `to` is then as it was.
Result<> linkFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                           ChangeGuard* guard = nullptr);

}  // namespace pondrel
