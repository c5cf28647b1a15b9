/*
 * Reads a whole regular file, or just its beginning, into memory. readFileBytes takes the size
 * from fstat as a first guess, fills the buffer in one go and then reads on in blocks until the
 * end, holding the total to the caller's limit throughout. readFileStart uses pread for a fixed
 * count instead. Both open through openRegularFile and return nothing on a failure.
 */
#include "platform/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/FileSystem.h"

namespace pondrel {

template <class Bytes>
std::optional<Bytes> readFileBytes(const std::filesystem::path& path, std::uint64_t maxBytes, bool* tooLarge,
                                   Links links)
{
    const auto refuseAsTooLarge = [tooLarge] {
        if (tooLarge != nullptr)
            *tooLarge = true;
        return std::nullopt;
    };
    if (tooLarge != nullptr)
        *tooLarge = false;
    const Result<int> opened = openRegularFile(path, O_RDONLY, links);
    if (!opened)
        return std::nullopt;
    const int fd = *opened;
    // The stream owns the descriptor once fdopen succeeds. When it fails, the pointer is null, its
    // deleter does not run, and the descriptor must be closed by hand.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(fd, "rb"), &std::fclose);
    if (file == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    struct stat status {};
    const bool sized = ::fstat(fd, &status) == 0;
    // Zero when fstat fails; the block loop below then reads everything.
    const auto size = static_cast<std::uint64_t>(sized ? status.st_size : 0);
    if (size > maxBytes)
        return refuseAsTooLarge();
    // Straight into the buffer at the size the file has, then whatever it grew by meanwhile.
    Bytes bytes;
    if (size > 0) {
        bytes.resize(size);
        // Cut to what really arrived, in case the file shrank after fstat.
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    }
    typename Bytes::value_type block[65536];
    // Reading exactly the expected size does not set the end-of-file mark, so at least one more
    // read is made here, and it also picks up growth.
    while (!std::ferror(file.get()) && !std::feof(file.get())) {
        const std::size_t got = std::fread(block, 1, sizeof block, file.get());
        // Written as a subtraction because a sum could overflow when maxBytes is the largest
        // value. It cannot wrap, as the buffer never exceeds maxBytes: with a limit of 100 and 90
        // held, a block of 20 is too much.
        if (got > maxBytes - bytes.size())
            return refuseAsTooLarge();
        bytes.insert(bytes.end(), block, block + got);
    }
    if (std::ferror(file.get()))
        return std::nullopt;
    return bytes;
}

std::optional<std::vector<std::uint8_t>> readFileStart(const std::filesystem::path& path, std::size_t count)
{
    const Result<int> opened = openRegularFile(path, O_RDONLY);
    if (!opened)
        return std::nullopt;
    const int fd = *opened;
    std::vector<std::uint8_t> bytes(count);
    std::size_t done = 0;
    bool failed = false;
    while (done < count) {
        const ssize_t got = ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of a short file and keeps what was read; a negative result discards it.
        failed = got < 0;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (failed)
        return std::nullopt;
    bytes.resize(done);
    return bytes;
}

// The template's body is only in this file, so each type of `Bytes` in use needs its instantiation
// here, matching the extern declaration in the header.
template std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path&, std::uint64_t, bool*,
                                                                Links);
template std::optional<std::string> readFileBytes(const std::filesystem::path&, std::uint64_t, bool*, Links);

}  // namespace pondrel
