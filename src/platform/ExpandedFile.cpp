/*
 * Opens a file and serves either its own bytes or, when it starts with the SZDD signature, the
 * expanded contents. ExpandedFile::open looks at the first bytes and either keeps the C stream or
 * reads the whole file and passes it to expandSzdd. That function checks the header's claimed
 * length before it allocates, then runs libmspack over callbacks that read from one vector and
 * append to another. Afterwards a null file_ tells read that the contents lie in memory, and read
 * and seek share position_ in both cases.
 */
#include "platform/ExpandedFile.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <mspack.h>

#include "platform/ByteIO.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pondrel {
namespace {

constexpr std::uint8_t kSzddMagic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr std::size_t kSzddHeaderSize = 14;

// Nothing the program reads is anywhere near this large; a header claiming more is refused
// before anything is allocated for it.
constexpr std::uint64_t kMaxExpandedLength = 1ull << 30;

// SZDD is LZSS with one control byte per eight items, an item being one literal byte or a
// two-byte match of at most 18 bytes: at best 17 input bytes give 144 output bytes. A header
// length beyond that ratio is a lie.
std::uint64_t largestExpansionOf(std::uint64_t bodySize) { return (bodySize / 17 + 1) * 144; }

// libmspack reads and writes through an mspack_system of ours, so the whole expansion happens
// in memory: the input is the file's bytes, the output a vector that may not grow past a cap.
struct MemoryFile {
    // Null in a handle opened for writing, as `output` is null in one opened for reading; the
    // callbacks tell the direction by that.
    const std::uint8_t* input = nullptr;  // reading
    std::size_t inputSize = 0;
    std::vector<std::uint8_t>* output = nullptr;  // writing
    std::uint64_t outputCap = 0;
    // Advanced by memRead and set by memSeek, which keeps it between 0 and the size.
    std::size_t position = 0;
};

// Lives on the stack of expandSzdd and only points at its vectors, so the decompressor must be
// destroyed before that function returns.
struct MemorySystem {
    mspack_system base;  // first member: libmspack hands this pointer back to us
    const std::vector<std::uint8_t>* input;
    std::vector<std::uint8_t>* output;
    std::uint64_t outputCap;
};

// The two names are not paths: they must match the strings expandSzdd passes to decompress. Any
// other name or mode gives null, which libmspack takes as a failed open. The handle belongs to the
// library until it calls memClose.
mspack_file* memOpen(mspack_system* self, const char* filename, int mode)
{
    auto* sys = reinterpret_cast<MemorySystem*>(self);
    auto* f = new MemoryFile;
    if (mode == MSPACK_SYS_OPEN_READ && std::strcmp(filename, "in") == 0) {
        f->input = sys->input->data();
        f->inputSize = sys->input->size();
    } else if (mode == MSPACK_SYS_OPEN_WRITE && std::strcmp(filename, "out") == 0) {
        f->output = sys->output;
        f->outputCap = sys->outputCap;
    } else {
        delete f;
        return nullptr;
    }
    return reinterpret_cast<mspack_file*>(f);
}

void memClose(mspack_file* file) { delete reinterpret_cast<MemoryFile*>(file); }

int memRead(mspack_file* file, void* buffer, int bytes)
{
    auto* f = reinterpret_cast<MemoryFile*>(file);
    if (f->input == nullptr || bytes < 0)
        return -1;
    // The inner min keeps the unsigned subtraction from wrapping round. With 20 bytes of input and
    // position 14, 6 are left; a request for 16 then copies 6, and the next one returns 0, which
    // is the end of the input to libmspack.
    const std::size_t left = f->inputSize - std::min(f->position, f->inputSize);
    const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(bytes));
    if (n > 0)
        std::memcpy(buffer, f->input + f->position, n);
    f->position += n;
    return static_cast<int>(n);
}

int memWrite(mspack_file* file, void* buffer, int bytes)
{
    auto* f = reinterpret_cast<MemoryFile*>(file);
    if (f->output == nullptr || bytes < 0)
        return -1;
    // With a cap of 100 and 90 bytes written, a block of 20 is refused as a whole and nothing of
    // it is appended. The -1 makes libmspack give up with a write error.
    if (f->output->size() + static_cast<std::size_t>(bytes) > f->outputCap)
        return -1;  // more than the header promised: stop the expansion
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    f->output->insert(f->output->end(), p, p + bytes);
    return bytes;
}

// Positions run from 0 to the size inclusive: in 20 bytes, offset -4 from the end gives 16, and
// offset 1 from the end is refused with the position unchanged. Zero means success, as with fseek.
int memSeek(mspack_file* file, off_t offset, int mode)
{
    auto* f = reinterpret_cast<MemoryFile*>(file);
    const std::int64_t size = f->input != nullptr ? static_cast<std::int64_t>(f->inputSize)
                                                  : static_cast<std::int64_t>(f->output->size());
    std::int64_t base = 0;
    if (mode == MSPACK_SYS_SEEK_CUR)
        base = static_cast<std::int64_t>(f->position);
    else if (mode == MSPACK_SYS_SEEK_END)
        base = size;
    const std::int64_t target = base + offset;
    if (target < 0 || target > size)
        return -1;
    f->position = static_cast<std::size_t>(target);
    return 0;
}

off_t memTell(mspack_file* file) { return static_cast<off_t>(reinterpret_cast<MemoryFile*>(file)->position); }

// The library's messages are dropped; failures reach the caller through the result of decompress.
void memMessage(mspack_file*, const char*, ...) {}

void* memAlloc(mspack_system*, std::size_t bytes) { return std::malloc(bytes); }

void memFree(void* ptr) { std::free(ptr); }

// libmspack passes the source first, the reverse of memmove, so the arguments are swapped here.
void memCopy(void* src, void* dest, std::size_t bytes) { std::memmove(dest, src, bytes); }

}  // namespace

// The size is compared first, so data shorter than the signature, or empty, is never read.
bool isSzdd(const std::uint8_t* data, std::size_t size)
{
    return size >= sizeof kSzddMagic && std::memcmp(data, kSzddMagic, sizeof kSzddMagic) == 0;
}

// The checks run from cheap to costly: signature and header size, the claimed length against both
// limits, then the library itself. The caller gets the complete contents or an error, never a part
// of them.
Result<std::vector<std::uint8_t>> expandSzdd(const std::vector<std::uint8_t>& compressed, std::uint64_t maxLength)
{
    std::vector<std::uint8_t> out;
    if (!isSzdd(compressed.data(), compressed.size()) || compressed.size() < kSzddHeaderSize) {
        return Error("not an SZDD file");
    }
    ByteReader header(compressed);
    // The expanded length fills the last four bytes of the 14-byte header, offsets 10 to 13, which
    // the size check above has shown to be there.
    header.seek(10);
    const std::uint64_t claimed = header.u32();
    if (claimed > maxLength) {
        return Error("SZDD header at offset 10 claims " + std::to_string(claimed) +
                            " expanded bytes, more than the " + std::to_string(maxLength) + " allowed");
    }
    // A body of 34 bytes may claim up to (34 / 17 + 1) * 144 = 432 bytes. The added group covers a
    // last one that is not full, so honest files are not refused by the rounding down.
    if (claimed > largestExpansionOf(compressed.size() - kSzddHeaderSize)) {
        return Error("SZDD header at offset 10 claims " + std::to_string(claimed) +
                            " expanded bytes, more than its body can hold");
    }

    // Compares the size of off_t here with the one the library was compiled with. If they
    // differed, the seek and tell callbacks would be called with arguments of the wrong width.
    int selftest = MSPACK_ERR_OK;
    MSPACK_SYS_SELFTEST(selftest);
    if (selftest != MSPACK_ERR_OK) {
        return Error("the SZDD library was built for another file offset size");
    }
    MemorySystem sys{};
    sys.base.open = memOpen;
    sys.base.close = memClose;
    sys.base.read = memRead;
    sys.base.write = memWrite;
    sys.base.seek = memSeek;
    sys.base.tell = memTell;
    sys.base.message = memMessage;
    sys.base.alloc = memAlloc;
    sys.base.free = memFree;
    sys.base.copy = memCopy;
    sys.input = &compressed;
    sys.output = &out;
    // The cap is the header's own length, not maxLength, so a body that expands to more than it
    // claimed fails in memWrite.
    sys.outputCap = claimed;

    msszdd_decompressor* szdd = mspack_create_szdd_decompressor(&sys.base);
    if (szdd == nullptr) {
        return Error("cannot start the SZDD decompressor");
    }
    // The claim has passed both limits by now. Since memWrite never goes beyond it, the vector
    // need not move while it fills.
    out.reserve(static_cast<std::size_t>(claimed));
    const int result = szdd->decompress(szdd, "in", "out");
    // Destroyed before the result is looked at, so that the failing paths release it too.
    mspack_destroy_szdd_decompressor(szdd);
    if (result != MSPACK_ERR_OK) {
        return Error("SZDD data cannot be expanded (error " + std::to_string(result) + ")");
    }
    // libmspack stops quietly where the body ends, so a truncated file only shows as an output
    // shorter than the header's length.
    if (out.size() != claimed) {
        return Error("SZDD data expands to " + std::to_string(out.size()) + " bytes, but its header says " +
                            std::to_string(claimed) + " (the file is truncated)");
    }
    return out;
}

// Until the stream is handed to the result, each early return has to close it by hand: the
// destructor sees a null file_ and does nothing.
Result<std::unique_ptr<ExpandedFile>> ExpandedFile::open(const std::filesystem::path& path)
{
    const Result<int> fd = openRegularFile(path, O_RDONLY);
    if (!fd)
        return Error("cannot open: " + fd.error().message(), 0, path);
    std::FILE* file = ::fdopen(*fd, "rb");
    if (file == nullptr) {
        // Saved first because close may change errno.
        const int why = errno;
        ::close(*fd);
        return Error("cannot open", why, path);
    }
    std::unique_ptr<ExpandedFile> result(new ExpandedFile);
    if (std::fseek(file, 0, SEEK_END) != 0) {
        std::fclose(file);
        return Error("cannot seek in the file", 0, path);
    }
    const long size = std::ftell(file);
    std::rewind(file);
    if (size < 0) {
        std::fclose(file);
        return Error("cannot tell the file's length", 0, path);
    }

    // A file shorter than the signature, even an empty one, leaves `got` below 8 and is presented
    // as a plain file.
    std::uint8_t magic[sizeof kSzddMagic] = {};
    const std::size_t got = std::fread(magic, 1, sizeof magic, file);
    std::rewind(file);
    if (!isSzdd(magic, got)) {
        // From here the destructor closes the stream.
        result->file_ = file;
        result->length_ = size;
        return result;
    }

    // The rewind above matters here: the signature and header are part of what expandSzdd expects.
    std::vector<std::uint8_t> compressed(static_cast<std::size_t>(size));
    const bool readAll = std::fread(compressed.data(), 1, compressed.size(), file) == compressed.size();
    std::fclose(file);
    if (!readAll)
        return Error("cannot read the compressed file", 0, path);
    // expandSzdd knows no file name, so its message is wrapped again with the path.
    Result<std::vector<std::uint8_t>> expanded = expandSzdd(compressed, kMaxExpandedLength);
    if (!expanded)
        return Error(expanded.error().message(), 0, path);
    result->expanded_ = std::move(expanded).value();
    result->length_ = static_cast<std::int64_t>(result->expanded_.size());
    return result;
}

ExpandedFile::~ExpandedFile()
{
    if (file_ != nullptr)
        std::fclose(file_);
}

// The position moves only on success: an error after some blocks have been read returns -1 and
// leaves it where it was, though the buffer may have been partly written.
std::int64_t ExpandedFile::read(void* buffer, std::size_t count)
{
    if (file_ != nullptr) {
        // pread leaves the C library's buffer alone: each section is one system call.
        std::size_t done = 0;
        // pread may give fewer bytes than asked for, so it is repeated from where it stopped until
        // the count is reached or it returns 0 at the end of the file.
        while (done < count) {
            const ssize_t n = ::pread(::fileno(file_), static_cast<char*>(buffer) + done, count - done,
                                      static_cast<off_t>(position_ + static_cast<std::int64_t>(done)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        position_ += static_cast<std::int64_t>(done);
        return static_cast<std::int64_t>(done);
    }
    // seek allows a position past the end: at 120 in contents of 100 bytes the difference is -20,
    // which becomes 0, so nothing is copied.
    const std::int64_t left = std::max<std::int64_t>(0, length_ - position_);
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(count)));
    if (n > 0)
        std::memcpy(buffer, expanded_.data() + position_, n);
    position_ += static_cast<std::int64_t>(n);
    return static_cast<std::int64_t>(n);
}

// Only a negative target is refused, and then the position stays as it was. From position 10, an
// offset of -4 relative to the current position gives 6 and one of -11 gives -1. The length is not
// checked; a read past it returns 0.
std::int64_t ExpandedFile::seek(std::int64_t offset, SeekOrigin origin)
{
    const std::int64_t target = (origin == SeekOrigin::Start ? 0 : position_) + offset;
    if (target < 0)
        return -1;
    position_ = target;
    return position_;
}

}  // namespace pondrel
