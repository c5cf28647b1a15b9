#pragma once
// A program without windows (pondrel-cli) stopped by SIGTERM or SIGINT (a kill, Ctrl-C) leaves
// nothing behind: what it registered here is removed, and it then ends by that signal, as it
// would have without a handler. Its reader child dies with it (a parent-death signal,
// Sandbox.h), and the kernel gives up the locks it held.
//
// The handler runs in the middle of whatever the program was doing, so it only makes calls that
// are safe there (unlink, rmdir, the entries of a folder read with getdents64) over paths written
// into a fixed table beforehand. The table is the process's, as the signal handlers are: at most
// kMaxRemovedOnStop entries at once; one beyond them is not registered and is left as before.

#include <cstddef>
#include <filesystem>

namespace pondrel {

inline constexpr std::size_t kMaxRemovedOnStop = 16;

// Handles SIGTERM and SIGINT from now on.
void handleStopSignals();

// A file, or a folder with the files in it, removed when a stop signal ends the process, from the
// object's making until it goes. It removes nothing itself.
class RemovedOnStop {
public:
    enum class Kind { File, Folder };

    RemovedOnStop() = default;
    RemovedOnStop(const std::filesystem::path& path, Kind kind) { set(path, kind); }
    ~RemovedOnStop() { clear(); }
    RemovedOnStop(const RemovedOnStop&) = delete;
    RemovedOnStop& operator=(const RemovedOnStop&) = delete;

    void set(const std::filesystem::path& path, Kind kind);
    void clear();

private:
    int slot_ = -1;
};

}  // namespace pondrel
