/*
 * Keeps a process-wide table of paths that the SIGTERM and SIGINT handler removes before it lets
 * the signal end the process. RemovedOnStop::set() claims a free slot, fills it and only then
 * marks it Set; the handler passes over slots in another state, so a path still being copied is
 * not used. clear() gives the slot back and leaves the disk alone. The handler runs only once
 * handleStopSignals() has installed it.
 */
#include "platform/StopSignals.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace pondrel {
namespace {

enum State : int { Free = 0, Writing = 1, Set = 2 };

struct Entry {
    std::atomic<int> state{Free};
    RemovedOnStop::Kind kind = RemovedOnStop::Kind::File;
    char path[PATH_MAX] = {};
};

Entry table[kMaxRemovedOnStop];

// The files of a folder, then the folder; only calls that are safe in a signal handler.
void removeFolder(const char* path)
{
    // O_NOFOLLOW: a symbolic link in the folder's place is not opened, so the files it leads to
    // stay.
    const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        alignas(8) char buffer[4096];
        for (long got; (got = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer)) > 0;) {
            for (long at = 0; at < got;) {
                struct Dirent {
                    ino64_t inode;
                    off64_t next;
                    unsigned short length;
                    unsigned char type;
                    char name[1];
                };
                const auto* entry = reinterpret_cast<const Dirent*>(buffer + at);
                // Flag 0 removes no directories: a subfolder stays, and the rmdir below then fails
                // and leaves the folder too.
                if (std::strcmp(entry->name, ".") != 0 && std::strcmp(entry->name, "..") != 0)
                    ::unlinkat(folder, entry->name, 0);
                at += entry->length;
            }
        }
        ::close(folder);
    }
    ::rmdir(path);
}

void onStop(int signal)
{
    const int saved = errno;
    for (Entry& entry : table) {
        if (entry.state.load() != Set)
            continue;
        if (entry.kind == RemovedOnStop::Kind::Folder)
            removeFolder(entry.path);
        else
            ::unlink(entry.path);
    }
    errno = saved;
    // The handler was reset to the default when it was entered: the signal, pending until it
    // returns, then ends the process as it would have.
    ::raise(signal);
}

}  // namespace

void handleStopSignals()
{
    struct sigaction stop {};
    stop.sa_handler = onStop;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESETHAND;
    for (int signal : {SIGTERM, SIGINT})
        ::sigaction(signal, &stop, nullptr);
}

void RemovedOnStop::set(const std::filesystem::path& path, Kind kind)
{
    clear();
    std::error_code error;
    // Made absolute now, so that a later change of working directory cannot lead the handler
    // elsewhere.
    const std::string text = std::filesystem::absolute(path, error).string();
    if (text.size() >= PATH_MAX)
        return;
    for (int i = 0; i < static_cast<int>(kMaxRemovedOnStop); ++i) {
        // A failed exchange overwrites `free` with the state it found, so each pass needs a fresh
        // one.
        int free = Free;
        if (!table[i].state.compare_exchange_strong(free, Writing))
            continue;
        table[i].kind = kind;
        std::memcpy(table[i].path, text.c_str(), text.size() + 1);
        table[i].state.store(Set);
        slot_ = i;
        return;
    }
}

void RemovedOnStop::clear()
{
    if (slot_ >= 0)
        table[slot_].state.store(Free);
    slot_ = -1;
}

}  // namespace pondrel
