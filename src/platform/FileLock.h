#pragma once
// An exclusive advisory lock on a small file, held by one program at a time. The kernel releases
// it when its holder ends in any way (a crash or a kill included), so a lock is never left behind
// by a program that is gone. The holder writes who it is into the file (program, process id,
// since when), so that another program that finds it taken can say who has it.
//
// The holder removes the file when it gives the lock up (a holder that crashed leaves it, locked
// by nobody). A program that locked the file just as it lost its name sees that the name now
// leads elsewhere, or nowhere, and tries again: two programs never hold locks on two files of
// one name.

#include <filesystem>
#include <string>

#include "platform/Result.h"

namespace pondrel {

// What the holder of a lock wrote about itself; empty fields when it wrote nothing readable
// (it may be between taking the lock and writing).
struct LockHolder {
    std::string program;
    long processId = 0;
    std::string since;  // local time, "YYYY-MM-DD HH:MM:SS"
};

class FileLock {
public:
    enum class Attempt { Taken, Busy };

    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock of `path`, making the file when it is missing (never through a symbolic
    // link), and writes `program`, this process's id and the time into it. Busy when another
    // program holds it (`holder()` says who); an error when the file cannot be made or locked.
    Result<Attempt> tryTake(const std::filesystem::path& path, const std::string& program);
    // Gives the lock up and removes the file.
    void release();
    bool held() const { return fd_ >= 0; }

    const LockHolder& holder() const { return holder_; }

private:
    int fd_ = -1;
    std::filesystem::path path_;
    LockHolder holder_;
};

// "pondrel-cli (process 4242) since 2024-05-02 10:11:12", or "another program" when the holder
// said nothing readable.
std::string describeHolder(const LockHolder& holder);

}  // namespace pondrel
