#pragma once
// The system's steps that decide what survives a crash when a file is replaced: flushing a file,
// renaming over another, flushing a directory. Safe saving (SafeSave.h) and the durable file
// operations (FileSystem.h) both take them from here.

#include <filesystem>

namespace pondrel {

// The steps of a save that decide what survives a crash, as the system performs them. A test
// puts a layer in their place that records them or makes one fail.
class SaveSteps {
public:
    virtual ~SaveSteps() = default;
    // Flushes what was written to the open file `fd` from the system's cache to the disk.
    virtual bool syncFile(int fd);
    // Renames `from` over `to`, replacing it in one step.
    virtual bool replace(const std::filesystem::path& from, const std::filesystem::path& to);
    // Flushes `directory` to the disk, so that a rename inside it survives a power cut.
    virtual bool syncDirectory(const std::filesystem::path& directory);
};

// The steps as the system performs them.
SaveSteps& systemSaveSteps();

}  // namespace pondrel
